#pragma once

#include "dsp/framework/TypeNames.h"

#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

namespace velmora
{
/** Writes `value` as validator messages show it: what a std::ostringstream with default formatting writes
    (integers in decimal, floats with six significant digits, layout references as a pointer), function
    pointers as the stream writes a pointer (not as a bool), and a type without stream output as its type
    name in angle brackets. [any thread] Allocates. */
template <typename T>
std::string formatValueText (const T& value)
{
    std::ostringstream stream;
    if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
        stream << reinterpret_cast<const void*> (value);
    else if constexpr (requires (std::ostream & s, const T& v) { s << v; })
        stream << value;
    else
        stream << "<" << readableTypeName (typeid (T)) << ">";
    return stream.str();
}
} // namespace velmora
