#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lirado::test
{
/** Acts in a file dialog (JUCE's own dialog box, modal) from inside its modal loop, as a user at the
    keyboard: the keys arrive through the dialog window's peer, as the X server hands them over. Types
    `text` as soon as the window has the keyboard (no click), or puts the focus into the file field (as a
    click does) and presses Escape, or presses Ctrl+Q. Gives up (and closes the dialog itself) when a
    step has not come about 10 s after the dialog showed or the keys were pressed. [message thread] */
class FileDialogUser : private juce::Timer
{
public:
    enum class Action
    {
        /** Types `text` as soon as the dialog's window has the keyboard, without a click. */
        type,
        /** Puts the focus into the file field (as a click does), then presses Escape. */
        escapeFromTheField,
        /** Presses Ctrl+Q. */
        quit
    };

    FileDialogUser (Action actionToTake, juce::String textToType) : action (actionToTake), text (std::move (textToType)) { startTimer (20); }
    ~FileDialogUser() override { stopTimer(); }

    bool shown = false, pressed = false, gaveUp = false;
    juce::String proposedName, fieldText;

private:
    static juce::TextEditor* findField (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && ! field->isReadOnly())
                return field;
            if (auto* inside = findField (*child))
                return inside;
        }
        return nullptr;
    }

    void timerCallback() override
    {
        auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
        auto* field = dialog != nullptr && dialog->isShowing() && dialog->getPeer() != nullptr ? findField (*dialog) : nullptr;
        if (field == nullptr)
            return;

        const auto now = juce::Time::getMillisecondCounter();
        if (! shown)
        {
            shown = true;
            since = now;
            proposedName = field->getText();
        }

        if (now - since > 10000)
        {
            gaveUp = true;
            dialog->exitModalState (0);
            return;
        }

        if (pressed)
            return;

        auto* peer = dialog->getPeer();
        switch (action)
        {
            case Action::type:
                if (! peer->isFocused())
                    return;
                for (auto character : text)
                    peer->handleKeyPress (juce::KeyPress ((int) character, juce::ModifierKeys(), character));
                fieldText = field->getText();
                pressed = true;
                dialog->exitModalState (0);
                return;

            case Action::escapeFromTheField:
                if (! field->hasKeyboardFocus (false))
                {
                    field->grabKeyboardFocus();
                    return;
                }
                peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
                break;

            case Action::quit:
                peer->handleKeyPress (juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0));
                break;
        }

        pressed = true;
        since = now;
    }

    const Action action;
    const juce::String text;
    juce::uint32 since = 0;
};
} // namespace lirado::test
