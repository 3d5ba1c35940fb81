/*
 * Resolves a parameter key from the most specific entry to the most general, with one search
 * behind all the find overloads. scopedKey builds the same instance form that the search tries
 * first.
 */
#include "dsp/framework/Parameters.h"

#include "dsp/framework/AlgorithmBase.h"
#include "dsp/framework/ParameterBase.h"

namespace velmora
{
Parameters::const_iterator Parameters::findScoped (const std::string& key, const AlgorithmBase* scope,
                                                   const std::type_info* requiredType) const
{
    // A null requiredType accepts any value. Otherwise the types must match exactly: an entry
    // holding a float is passed over when an int is wanted, and the search goes on.
    const auto accepts = [requiredType] (const_iterator position)
    { return requiredType == nullptr || position->second.type() == *requiredType; };

    if (scope != nullptr)
    {
        for (const auto& prefix : { scope->getInstanceName(), scope->getTypeId() })
        {
            const auto position = entries.find (prefix + keySeparator + key);
            if (position != entries.end() && accepts (position))
                return position;
        }
    }

    const auto position = entries.find (key);
    if (position != entries.end() && accepts (position))
        return position;

    // After a typed search, end() can also mean that the key exists but holds another type.
    return entries.end();
}

Parameters::const_iterator Parameters::find (const std::string& key, const AlgorithmBase* scope) const
{
    return findScoped (key, scope, nullptr);
}

Parameters::iterator Parameters::find (const std::string& key, const AlgorithmBase* scope)
{
    // Erasing an empty range removes nothing, and it is valid for end() too.
    const auto position = findScoped (key, scope, nullptr);
    // A const position of this very map turns into a mutable one without another lookup.
    return entries.erase (position, position);
}

std::string Parameters::scopedKey (const ParameterBase& parameter, const AlgorithmBase& scope)
{
    return scope.getInstanceName() + keySeparator + parameter.getName();
}
} // namespace velmora
