/*
 * Builds a panel with a line of text and an animation, plus a cancel button that joins it only
 * when the caller passed an action. A click and Escape both end in cancelTask, which runs that
 * action. Whether the button was added as a child is the only record of that choice, and both
 * getCancelButton and the layout rely on it.
 */
#include "overlays/ProgressOverlay.h"

namespace velmora::Lirado
{
ProgressOverlay::ProgressOverlay (velmora::ApplicationContext& application, const juce::String& text,
                                  std::function<void()> onCancelToUse)
    : FullWindowOverlay (application),
      onCancel (std::move (onCancelToUse))
{
    styleLabel (textLabel, 18.0f, juce::Justification::centred);
    textLabel.setText (text, juce::dontSendNotification);
    addAndMakeVisible (textLabel);
    addAndMakeVisible (animation);

    if (onCancel)
    {
        cancel.setButtonText (TRANS ("labelCancel").toUpperCase());
        cancel.onClick = [this] { cancelTask(); };
        cancel.setWantsKeyboardFocus (false);
        addAndMakeVisible (cancel);
    }
}

ProgressOverlay::~ProgressOverlay() = default;

velmora::OverlayPlacer::HideToken ProgressOverlay::show (velmora::ApplicationContext& application, const juce::String& text,
                                                         std::function<void()> onCancel)
{
    return showFullWindow (application, std::make_unique<ProgressOverlay> (application, text, std::move (onCancel)));
}

juce::Button* ProgressOverlay::getCancelButton() noexcept
{
    // The constructor adds the button as a child only when it was given an action, so testing the
    // parent needs no extra flag.
    return cancel.getParentComponent() == this ? &cancel : nullptr;
}

void ProgressOverlay::cancelTask()
{
    // A copy: the action may hide the overlay at once.
    if (auto action = onCancel)
        action();
}

bool ProgressOverlay::keyPressed (const juce::KeyPress& key)
{
    if (! isUnmodifiedKey (key, juce::KeyPress::escapeKey))
        return false;

    cancelTask();
    return true;
}

void ProgressOverlay::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    // The button row takes its fixed 50 units first and the flex factors share the rest: 8 + 0.5 +
    // 1 + 0.7 + 1 + 8 = 19.2. At a height of 1010, 960 units remain, 50 per factor, so the text
    // gets 25 and the animation 35.
    column.items.add (juce::FlexItem().withFlex (8.0f));
    column.items.add (juce::FlexItem (textLabel).withFlex (0.5f));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem (animation).withFlex (0.7f).withWidth (150.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withFlex (1.0f));

    // Without a cancel action the row stays, empty, so the text and the animation do not move.
    auto buttonItem = getCancelButton() != nullptr ? juce::FlexItem (cancel) : juce::FlexItem();
    column.items.add (buttonItem.withHeight (50.0f).withWidth (150.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));

    column.items.add (juce::FlexItem().withFlex (8.0f));
    column.performLayout (getLocalBounds());
}
} // namespace velmora::Lirado
