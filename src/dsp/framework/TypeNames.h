#pragma once

#include <string>
#include <typeinfo>

namespace velmora
{
/** The readable name of a type as the compiler's type information spells it, with namespaces and
    template arguments: GCC's mangled name demangled ("velmora::Specification<velmora::MultiChannel<Vector<float> > >",
    "int", "void"). Falls back to the mangled name when it cannot be demangled. [any thread] Allocates. */
std::string readableTypeName (const std::type_info& type);
} // namespace velmora
