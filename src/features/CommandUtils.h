#pragma once

#include "features/CommandIds.h"
#include "features/StdFunctionCommand.h"

#include <concepts>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::Lirado::CommandUtils
{
/** One default key of a command: a JUCE key code (the lower-case character for printable keys, a
    `juce::KeyPress` constant such as `F1Key` for the others) and `juce::ModifierKeys` flags (1 Shift,
    2 Ctrl, 4 Alt, 0 none). */
struct DefaultKeyPress
{
    int keyCode = 0;
    int modifiers = 0;

    bool operator== (const DefaultKeyPress&) const = default;
};

/** Adds each of `keys`, in order, as a default key press (no text character) of `info`. */
void addDefaultKeyPresses (juce::ApplicationCommandInfo& info, const std::vector<DefaultKeyPress>& keys);

/** The key listener through which a window runs the application's commands by key: the key mappings
    decide, except for a character that the keyboard layout makes with Shift. Such a press (a digit or
    a symbol, `+` on US and UK layouts say) arrives with the Shift modifier, which only made the
    character; when no command is mapped to the press with Shift, the command of the same character
    without Shift runs, so that `+` does what `+` is mapped to on every layout. A press whose key code
    is not the symbol it types (the keypad's `-`, whose code is a soft hyphen) runs the command of that
    symbol when none is mapped to the press itself. Letters and named keys (Space, Return, arrows,
    function keys) keep Shift as part of the press.
    `mappings` must outlive the listener. [message thread] */
class CommandKeyListener : public juce::KeyListener
{
public:
    explicit CommandKeyListener (juce::KeyPressMappingSet& mappings);

    /** `key` as the key mappings see it: the symbol it types for a key whose code is another (the
        keypad's `-`), without Shift for a digit or symbol that came with Shift and that no command
        takes with Shift, else unchanged. */
    juce::KeyPress toMappedKeyPress (const juce::KeyPress& key) const;

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

private:
    juce::KeyPressMappingSet& mappings;
};

/** A command whose texts and keys never change and which is always active: the category, description
    and name keys are translated once, here, and `perform` is run on every invocation. Never null.
    [message thread; allocates] */
std::unique_ptr<StdFunctionCommand> createCommand (int commandId, const juce::String& nameKey, const juce::String& descriptionKey,
                                                   const juce::String& categoryKey, const std::vector<DefaultKeyPress>& defaultKeys,
                                                   std::function<void()> perform);

/** A command whose texts, keys and active and ticked state are computed at every query by an info
    function, for the state of the moment; its `perform` runs the perform function and always reports
    the command as carried out.

    The two functions receive the application they were made with. The application type is that of
    the caller (the application object or an interface of it); the command only hands it on.
    [message thread] */
class AppCommand : public velmora::CommandBase
{
public:
    /** Command `commandId` with `infoFunction (application, info)` and `performFunction (application)`.
        `infoFunction` calls, in order: `setInfo` with the translated texts and flags 0, one
        `addDefaultKeypress` per default key, `setTicked` where the command shows an on or off state,
        and last `setActive` where it can be inactive; it only reads state. */
    template <typename ApplicationType, typename InfoFunction, typename PerformFunction>
        requires std::invocable<InfoFunction&, ApplicationType&, juce::ApplicationCommandInfo&>
                 && std::invocable<PerformFunction&, ApplicationType&>
    AppCommand (int commandId, ApplicationType& application, InfoFunction infoFunction, PerformFunction performFunction)
        : commandID (commandId),
          fillInfo ([&application, f = std::move (infoFunction)] (juce::ApplicationCommandInfo& info) mutable { f (application, info); }),
          performAction ([&application, f = std::move (performFunction)]() mutable { f (application); })
    {
    }

    /** The id given at construction. */
    int getCommandID() const override { return commandID; }

    /** Runs the info function on `result`. */
    void getCommandInfo (juce::ApplicationCommandInfo& result) const override { fillInfo (result); }

    /** Runs the perform function; true whatever it did. */
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&) override
    {
        performAction();
        return true;
    }

private:
    int commandID;
    std::function<void (juce::ApplicationCommandInfo&)> fillInfo;
    std::function<void()> performAction;
};
} // namespace velmora::Lirado::CommandUtils
