#pragma once

#include "model/PluginState.h"

namespace velmora::Lirado::Model
{
/** A named preset of a plug-in: its display name, its identity among the plug-in's presets (also
    its file name) and the plug-in state. [any thread] */
struct PluginPreset
{
    /** Empty texts and the default plug-in state. */
    PluginPreset() = default;

    /** A preset of the three values. */
    PluginPreset (const juce::String& presetName, const juce::String& presetIdentifier, const PluginState& state);

    juce::String name;
    juce::String identifier;
    PluginState pluginState;
};
} // namespace velmora::Lirado::Model

namespace velmora
{
/** A preset is stored as binary data: the stream form of a "PluginPreset" tree with "name",
    "identifier" and "pluginState" (the plug-in state's stored form). A var without binary data
    reads as the default preset. Preset files hold this var in JUCE's var stream format. */
template <>
struct StoredForm<Lirado::Model::PluginPreset>
{
    static juce::var toVar (const Lirado::Model::PluginPreset& value);
    static Lirado::Model::PluginPreset fromVar (const juce::var& stored);
};
} // namespace velmora
