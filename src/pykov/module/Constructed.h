#pragma once
// Objects of the module's classes reach an operation only once they are
// constructed.
//
// `pykov.Node.__new__(pykov.Node)` makes an instance whose `__init__` never
// ran: it holds no object. pybind11 would hand such an instance to a binding
// as a reference to memory it allocates on the spot and never constructs, and
// the operation would run on it. The caster below refuses such an instance as
// an argument that does not fit (TypeError), whether it is the receiving
// object or any other class-typed argument. It applies to every class declared
// in namespace pykov (not to templates of other namespaces over them), and
// must be seen before any binding is defined (Adapt.h includes it).

#include <type_traits>

#include <pybind11/pybind11.h>

#include "pykov/module/Pybind11Internals.h"

namespace pykov {

// Found by argument-dependent lookup for the classes of this namespace only.
std::true_type declaredInPykov(const volatile void*);

namespace module::detail {

std::false_type declaredInPykov(...);

// Templates such as std::vector<pykov::...> have casters of their own.
template <class T>
struct IsTypeTemplate : std::false_type {};
template <template <class...> class C, class... A>
struct IsTypeTemplate<C<A...>> : std::true_type {};

template <class T>
inline constexpr bool kDeclaredInPykov =
    !IsTypeTemplate<T>::value && decltype(declaredInPykov(static_cast<T*>(nullptr)))::value;

}  // namespace module::detail

}  // namespace pykov

namespace pybind11::detail {

template <class T>
class type_caster<T, std::enable_if_t<pykov::module::detail::kDeclaredInPykov<T>>> : public type_caster_base<T> {
public:
    bool load(handle src, bool convert) {
        return pykov::module::internals::isConstructed(src) && type_caster_base<T>::load(src, convert);
    }
};

}  // namespace pybind11::detail
