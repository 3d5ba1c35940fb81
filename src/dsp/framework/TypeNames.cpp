/*
 * Turns the mangled name held by a type_info into readable text through the C++ ABI's demangler.
 */
#include "dsp/framework/TypeNames.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <new>

namespace velmora
{
std::string readableTypeName (const std::type_info& type)
{
    int status = 0;
    // The demangler allocates with malloc, so free must release it.
    std::unique_ptr<char, decltype (&std::free)> demangled (
        abi::__cxa_demangle (type.name(), nullptr, nullptr, &status), &std::free);

    // Status -1 means an allocation failure.
    if (status == -1)
        throw std::bad_alloc();

    if (status != 0 || demangled == nullptr)
        return type.name();

    return demangled.get();
}
} // namespace velmora
