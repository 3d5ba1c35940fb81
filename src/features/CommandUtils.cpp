#include "features/CommandUtils.h"

namespace velmora::Lirado::CommandUtils
{
void addDefaultKeyPresses (juce::ApplicationCommandInfo& info, const std::vector<DefaultKeyPress>& keys)
{
    for (const auto& key : keys)
        info.addDefaultKeypress (key.keyCode, juce::ModifierKeys (key.modifiers));
}

std::unique_ptr<StdFunctionCommand> createCommand (int commandId, const juce::String& nameKey, const juce::String& descriptionKey,
                                                   const juce::String& categoryKey, const std::vector<DefaultKeyPress>& defaultKeys,
                                                   std::function<void()> perform)
{
    jassert (perform != nullptr);

    juce::ApplicationCommandInfo info (commandId);
    info.categoryName = juce::translate (categoryKey);
    info.description = juce::translate (descriptionKey);
    info.shortName = juce::translate (nameKey);
    addDefaultKeyPresses (info, defaultKeys);

    return std::make_unique<StdFunctionCommand> (
        info,
        [f = std::move (perform)] {
            f();
            return true;
        },
        [] { return true; });
}
} // namespace velmora::Lirado::CommandUtils
