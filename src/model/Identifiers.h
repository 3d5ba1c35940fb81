#pragma once

#include <juce_core/juce_core.h>

/** Names of the nodes and properties of the stored document tree. Each C++ name equals the text
    stored in project and settings files, so renaming one changes the file format. */
namespace velmora::Lirado::Model::IDs
{
#define LIRADO_MODEL_DECLARE_ID(name) inline const juce::Identifier name { #name };

// Time-stamped list items.
LIRADO_MODEL_DECLARE_ID (timestamp)

// Beats.
LIRADO_MODEL_DECLARE_ID (BEATS)
LIRADO_MODEL_DECLARE_ID (BEAT)
LIRADO_MODEL_DECLARE_ID (indexInRelationToDownbeat)
LIRADO_MODEL_DECLARE_ID (firstBarNumber)

// Stored plug-in states and presets.
LIRADO_MODEL_DECLARE_ID (PluginState)
LIRADO_MODEL_DECLARE_ID (pluginDescription)
LIRADO_MODEL_DECLARE_ID (state)
LIRADO_MODEL_DECLARE_ID (stateHash)
LIRADO_MODEL_DECLARE_ID (PluginPreset)
LIRADO_MODEL_DECLARE_ID (name)
LIRADO_MODEL_DECLARE_ID (identifier)
LIRADO_MODEL_DECLARE_ID (pluginState)

#undef LIRADO_MODEL_DECLARE_ID
} // namespace velmora::Lirado::Model::IDs
