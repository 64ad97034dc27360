#pragma once
// The full name of an object's run-time type, as the framework writes it in its log lines.
#include <string>
#include <typeinfo>

std::string demangledTypeName(const std::type_info& type);

template <class T>
std::string typeNameOf(const T& object) {
    return demangledTypeName(typeid(object));
}
