#pragma once
// The __repr__ of the module's classes: "pykov::", the backing class name,
// "(", a content naming the object, and ")".

#include <string>

namespace pykov::module {

// A __repr__ binding for T: className is the backing class name, content
// gives the text between the parentheses.
template <class T, class Content>
auto repr(const char* className, Content content) {
    return [className, content](const T& object) -> std::string {
        std::string text = "pykov::";
        text += className;
        text += '(';
        text += content(object);
        text += ')';
        return text;
    };
}

// The __repr__ of a render-node builder T: the names of its model render
// nodes (getNodeNames only reads the builder).
template <class T>
auto renderNodeRepr(const char* className) {
    return repr<T>(className, [](const T& node) { return const_cast<T&>(node).getNodeNames(); });
}

}  // namespace pykov::module
