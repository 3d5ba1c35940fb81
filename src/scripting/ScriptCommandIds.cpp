#include "scripting/ScriptCommandIds.h"

namespace velmora::Lirado::Scripting
{
const std::map<juce::String, int>& scriptCommandIds()
{
    // The ids are the application's command ids; the scripting library sits beside the features
    // that declare them and may not use them, so it names the eight values itself.
    static const std::map<juce::String, int> table {
        { "PlayPause", 100026 },
        { "ToggleMetronome", 100028 },
        { "ScrollLeft", 100053 },
        { "ScrollRight", 100054 },
        { "ExpandLoopLengthLeft", 100051 },
        { "ApplyStepSizeToLoopLength", 100044 },
        { "SetHalfSpeed", 100038 },
        { "ToggleFocusState", 100012 },
    };

    return table;
}

int findScriptCommandId (const juce::String& scriptName)
{
    const auto& table = scriptCommandIds();
    const auto found = table.find (scriptName);
    return found != table.end() ? found->second : 0;
}
} // namespace velmora::Lirado::Scripting
