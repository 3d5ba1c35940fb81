#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace velmora::Lirado::Scripting
{
/** The application commands that a script may wait for, by the names scripts use ("PlayPause",
    "ToggleMetronome", "ScrollLeft", "ScrollRight", "ExpandLoopLengthLeft",
    "ApplyStepSizeToLoopLength", "SetHalfSpeed", "ToggleFocusState"), with their command ids. The
    ids are the application's fixed command ids, which stored key mappings and scripts rely on.
    Built once, on first use. [any thread] */
const std::map<juce::String, int>& scriptCommandIds();

/** The command id of a script command name, compared case-sensitively; 0 for a name that the
    table does not know (the table stays as it is). [any thread] */
int findScriptCommandId (const juce::String& scriptName);
} // namespace velmora::Lirado::Scripting
