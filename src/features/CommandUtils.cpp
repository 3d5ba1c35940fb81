/*
 * Builds commands with fixed texts and turns key presses into the form under which the mappings
 * know them. `createCommand` fills one info, default keys included, and hands it to the command
 * together with the action. At run time the listener passes a press through `toMappedKeyPress`,
 * which may swap the key code for the typed symbol and then drop Shift, before the mapping set
 * looks for the command.
 */
#include "features/CommandUtils.h"

namespace velmora::Lirado::CommandUtils
{
void addDefaultKeyPresses (juce::ApplicationCommandInfo& info, const std::vector<DefaultKeyPress>& keys)
{
    // The text character stays 0, which `juce::KeyPress` matches with any typed character.
    for (const auto& key : keys)
        info.addDefaultKeypress (key.keyCode, juce::ModifierKeys (key.modifiers));
}

CommandKeyListener::CommandKeyListener (juce::KeyPressMappingSet& mappingsToUse) : mappings (mappingsToUse) {}

// Both steps give way to an exact mapping. A `+` that arrives with Shift, code 43 and text 43
// skips the first step; with no command on Shift and `+`, the second returns code 43 without
// Shift.
juce::KeyPress CommandKeyListener::toMappedKeyPress (const juce::KeyPress& pressed) const
{
    auto key = pressed;
    const auto typed = key.getTextCharacter();

    // The keypad's minus arrives as a soft hyphen (its X key symbol's code) that types '-': the
    // character it types is the key of the table.
    if (typed > ' ' && typed < 0x10000 && key.getKeyCode() != (int) typed && ! juce::CharacterFunctions::isLetter (typed)
        && mappings.findCommandForKeyPress (key) == 0)
        key = juce::KeyPress ((int) typed, key.getModifiers(), typed);

    // Read from `key`, not `pressed`: a symbol put in above still has its Shift examined, under
    // its new code.
    const auto code = key.getKeyCode();
    const auto modifiers = key.getModifiers();

    // Named keys carry codes outside the characters (or below the space); a letter's Shift is its own.
    const auto isShiftedCharacter = modifiers.isShiftDown() && code > ' ' && code < 0x10000
                                    && ! juce::CharacterFunctions::isLetter (static_cast<juce::juce_wchar> (code));

    if (! isShiftedCharacter || mappings.findCommandForKeyPress (key) != 0)
        return key;

    return juce::KeyPress (code, modifiers.withoutFlags (juce::ModifierKeys::shiftModifier), key.getTextCharacter());
}

bool CommandKeyListener::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    return mappings.keyPressed (toMappedKeyPress (key), originatingComponent);
}

bool CommandKeyListener::keyStateChanged (bool isKeyDown, juce::Component* originatingComponent)
{
    return mappings.keyStateChanged (isKeyDown, originatingComponent);
}

std::unique_ptr<StdFunctionCommand> createCommand (int commandId, const juce::String& nameKey, const juce::String& descriptionKey,
                                                   const juce::String& categoryKey, const std::vector<DefaultKeyPress>& defaultKeys,
                                                   std::function<void()> perform)
{
    // An empty function would otherwise show only when the command is invoked and calling `f`
    // throws.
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
