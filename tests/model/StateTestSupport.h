#pragma once

#include "model/ModelPropertySpec.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <string>
#include <vector>

// Helpers shared by the tests of the engine, focus, mixer, edit, view and bookmark state.
namespace state_test
{
/** The properties of `node` as name -> text of the stored value, sorted by name. */
inline std::map<std::string, std::string> propertiesOf (const juce::ValueTree& node)
{
    std::map<std::string, std::string> result;

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        const auto& value = node.getProperty (name);
        result[name.toString().toStdString()] = value.isVoid() ? std::string ("<void>") : value.toString().toStdString();
    }

    return result;
}

/** The names of the properties of `node`, sorted. */
inline std::vector<std::string> propertyNamesOf (const juce::ValueTree& node)
{
    std::vector<std::string> names;

    for (const auto& entry : propertiesOf (node))
        names.push_back (entry.first);

    return names;
}

/** Records the names of the properties reported to a listener, in call order. */
struct PropertyLog
{
    void add (const velmora::ModelPropertySpec& property) { names.push_back (property.getName().toString().toStdString()); }

    std::vector<std::string> names;
};
} // namespace state_test
