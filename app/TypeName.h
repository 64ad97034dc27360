#pragma once
// The full name of an object's run-time type, as the framework writes it in its log lines.
#include <string>
#include <typeinfo>

#include "engine/core/text.h"

template <class T>
std::string typeNameOf(const T& object) {
    return engine::typeName(typeid(object));
}
