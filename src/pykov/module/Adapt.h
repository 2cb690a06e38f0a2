#pragma once
// The calling conventions shared by every binding of the module.
//
// pybind11 hands None to a pointer parameter as a null pointer: a method whose
// receiving object is a pointer would run on null when called through its class
// with None, a `const char*` parameter would receive null, and so would a
// parameter of a class type. The adaptors here wrap an operation of the object
// model so that the binding takes
//   - the receiving object by reference, typed as the class the binding is
//     registered on (not the class that declares the operation),
//   - every class-typed pointer parameter by reference,
//   - every `const char*` parameter as a string (str, bytes or bytearray),
// and hands the operation the pointers it expects. pybind11 then refuses None
// with a TypeError before anything runs, and the visible signatures are the
// same as those of the unwrapped operation registered on that class
// (references and pointers to a class render alike, and a string renders as
// "str"). Every other parameter and the result pass through unchanged.
//
//   cls.def("getName", adapt::method(&Node::getName));
//   cls.def("addBlock", adapt::methodTakingNone(&PBRNode::addBlock));
//   cls.def(adapt::init<Node, const char*>());
//   m.def("log_info", adapt::function(&logInfo), "Writes info message to log.");
//
// Inherited operations. An operation declared on a C++ base class binds like
// any other: `adapt::method(&ILight::setColor)` given to `py::class_<OmniLight,
// ILight>::def` takes its receiving object as an `OmniLight`, so the signature
// shows `self: pykov.OmniLight`, an explicit call through the class accepts
// only an OmniLight (or a Python subclass of it), and the call works even when
// the declaring base is not registered with Python at all. The class can also
// be named, which gives the same binding and is the form to use where no
// `py::class_` receives the callable:
//
//   cls.def("setColor", adapt::method<OmniLight>(&ILight::setColor));
//
// The named class must derive from the class declaring the operation (checked
// when compiling). A method registered on a Python base class and reached
// through a Python subclass keeps the base's signature, as pybind11 renders it.

#include <string>
#include <type_traits>
#include <utility>

#include <pybind11/pybind11.h>

#include "pykov/module/Constructed.h"
#include "pykov/module/IntegerCaster.h"

namespace pykov::adapt {

// How one parameter of an operation is received by the binding and passed on.
template <class T, class = void>
struct Param {
    using type = T;
    static T&& pass(T&& value) { return std::forward<T>(value); }
};

// Texts: received as a string, passed on as its zero-terminated text, valid
// for the duration of the call.
template <>
struct Param<const char*> {
    using type = const std::string&;
    static const char* pass(const std::string& text) { return text.c_str(); }
};

// Objects of a class: received by reference, passed on as their address.
template <class C>
struct Param<C*, std::enable_if_t<std::is_class_v<C>>> {
    using type = C&;
    static C* pass(C& object) { return &object; }
};

template <class T>
using ParamType = typename Param<T>::type;

template <class T>
decltype(auto) pass(ParamType<T>&& value) {
    return Param<T>::pass(std::forward<ParamType<T>>(value));
}

namespace detail {

// The declaring class, the result and the parameters of a member function,
// and the binding that calls it on a receiving object of class Registered.
template <class F>
struct Member;
template <class C, class R, class... A>
struct Member<R (C::*)(A...)> {
    template <class Wrap, class Registered>
    static auto wrap(R (C::*f)(A...)) {
        static_assert(std::is_base_of_v<C, Registered>,
                      "the class a method is registered on must derive from the class declaring it");
        return Wrap::template apply<Registered, R, A...>(f);
    }
};
template <class C, class R, class... A>
struct Member<R (C::*)(A...) const> {
    template <class Wrap, class Registered>
    static auto wrap(R (C::*f)(A...) const) {
        static_assert(std::is_base_of_v<C, Registered>,
                      "the class a method is registered on must derive from the class declaring it");
        return Wrap::template apply<const Registered, R, A...>(f);
    }
};
template <class C, class R, class... A>
struct Member<R (C::*)(A...) noexcept> {
    template <class Wrap, class Registered>
    static auto wrap(R (C::*f)(A...) noexcept) {
        R (C::*plain)(A...) = f;
        return Member<R (C::*)(A...)>::template wrap<Wrap, Registered>(plain);
    }
};
template <class C, class R, class... A>
struct Member<R (C::*)(A...) const noexcept> {
    template <class Wrap, class Registered>
    static auto wrap(R (C::*f)(A...) const noexcept) {
        R (C::*plain)(A...) const = f;
        return Member<R (C::*)(A...) const>::template wrap<Wrap, Registered>(plain);
    }
};

// Every parameter adapted.
struct AllParams {
    template <class Self, class R, class... A, class F>
    static auto apply(F f) {
        return [f](Self& self, ParamType<A>... args) -> R {
            return (self.*f)(pass<A>(std::forward<ParamType<A>>(args))...);
        };
    }
};

// Receiving object by reference, parameters as the operation declares them.
struct SelfOnly {
    template <class Self, class R, class... A, class F>
    static auto apply(F f) {
        return [f](Self& self, A... args) -> R { return (self.*f)(std::forward<A>(args)...); };
    }
};

// A member function whose binding is made once the class it is registered on
// is known: `py::class_<T>::def` passes every callable through
// `method_adaptor<T>`, and the overload below, found by argument-dependent
// lookup, is chosen over pybind11's own for this type.
template <class F, class Wrap>
struct Deferred {
    F f;
};

template <class Registered, class F, class Wrap>
auto method_adaptor(Deferred<F, Wrap> deferred) {
    return Member<F>::template wrap<Wrap, Registered>(deferred.f);
}

template <class Registered, class Wrap, class F>
auto member(F f) {
    if constexpr (std::is_void_v<Registered>)
        return Deferred<F, Wrap>{f};
    else
        return Member<F>::template wrap<Wrap, Registered>(f);
}

}  // namespace detail

// A member function of the object model as a binding: receiving object and
// class-typed parameters by reference, texts as strings. Registered names the
// class of the receiving object; left out, it is the class whose `def`
// receives the binding.
template <class Registered = void, class F>
auto method(F f) {
    return detail::member<Registered, detail::AllParams>(f);
}

// The same, but every parameter as the operation declares it, so a pointer
// parameter takes None as null. Only for the operations that are meant to
// accept None; the receiving object is still taken by reference.
template <class Registered = void, class F>
auto methodTakingNone(F f) {
    return detail::member<Registered, detail::SelfOnly>(f);
}

// A free function as a binding, parameters adapted as for method().
template <class R, class... A>
auto function(R (*f)(A...)) {
    return [f](ParamType<A>... args) -> R { return f(pass<A>(std::forward<ParamType<A>>(args))...); };
}
template <class R, class... A>
auto function(R (*f)(A...) noexcept) {
    R (*plain)(A...) = f;
    return function(plain);
}

// A constructor of T taking A..., parameters adapted as for method().
template <class T, class... A>
auto init() {
    return pybind11::init([](ParamType<A>... args) {
        return new T(pass<A>(std::forward<ParamType<A>>(args))...);
    });
}

}  // namespace pykov::adapt
