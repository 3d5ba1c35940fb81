/*
 * Turns a plug-in preset into one binary var and back, by way of a temporary property tree. The
 * plug-in state inside is converted by its own stored form first, so its binary data is nested
 * within that of the preset.
 */
#include "model/PluginPreset.h"

#include "model/Identifiers.h"

namespace velmora::Lirado::Model
{
PluginPreset::PluginPreset (const juce::String& presetName, const juce::String& presetIdentifier, const PluginState& state)
    : name (presetName),
      identifier (presetIdentifier),
      pluginState (state)
{
}
} // namespace velmora::Lirado::Model

namespace velmora
{
using Lirado::Model::PluginPreset;
using Lirado::Model::PluginState;
namespace IDs = Lirado::Model::IDs;

juce::var StoredForm<PluginPreset>::toVar (const PluginPreset& value)
{
    juce::ValueTree tree (IDs::PluginPreset);
    tree.setProperty (IDs::name, value.name, nullptr);
    tree.setProperty (IDs::identifier, value.identifier, nullptr);
    tree.setProperty (IDs::pluginState, StoredForm<PluginState>::toVar (value.pluginState), nullptr);

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

PluginPreset StoredForm<PluginPreset>::fromVar (const juce::var& stored)
{
    // Null for a var of another type, such as text or void, which then reads as the default
    // preset.
    const auto* data = stored.getBinaryData();

    if (data == nullptr)
        return {};

    const auto tree = juce::ValueTree::readFromData (data->getData(), data->getSize());

    // A missing property comes back as a void var, which gives an empty text or the default
    // plug-in state.
    return PluginPreset (tree.getProperty (IDs::name).toString(),
                         tree.getProperty (IDs::identifier).toString(),
                         StoredForm<PluginState>::fromVar (tree.getProperty (IDs::pluginState)));
}
} // namespace velmora
