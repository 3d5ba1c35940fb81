#pragma once

#include "appearance/TextButtons.h"
#include "kit/ProcessingAnimation.h"
#include "overlays/FullWindowOverlay.h"

#include <functional>

namespace velmora::Lirado
{
/** Covers the main window while a task runs that the user must wait for: one line of the caller's
    text, the busy animation and, only when the caller can cancel the task, a cancel button. The
    caller hides it through the returned token when the task ends; the overlay never hides itself,
    except when the application shuts down. [message thread] */
class ProgressOverlay : public FullWindowOverlay
{
public:
    /** Shows an overlay with `text` (already translated, shown as it is) over the whole main window
        and returns its token, which only the caller holds. `onCancel`, when set, runs on the message
        thread for each click on the cancel button or Escape; it does not hide the overlay.
        Allocates. */
    static velmora::OverlayPlacer::HideToken show (velmora::ApplicationContext& application, const juce::String& text,
                                                   std::function<void()> onCancel = {});

    /** An overlay for `text`, not yet shown; without `onCancel` it has no cancel button. Allocates. */
    ProgressOverlay (velmora::ApplicationContext& application, const juce::String& text, std::function<void()> onCancel);
    ~ProgressOverlay() override;

    /** The cancel button, or null without a cancel action. */
    juce::Button* getCancelButton() noexcept;
    /** Replaces the text (already translated), as a task tells how far it has come. */
    void setText (const juce::String& text) { textLabel.setText (text, juce::dontSendNotification); }
    /** The text label. */
    const juce::Label& getTextLabel() const noexcept { return textLabel; }
    /** The busy animation. */
    velmora::ProcessingAnimation& getAnimation() noexcept { return animation; }

    /** Lays out one column: the text, the 150-unit busy animation and the 50-unit cancel-button row
        (kept, empty, without a cancel action) between flexible spacers. */
    void resized() override;
    /** Escape without Shift, Ctrl or Alt calls the cancel action when there is one, and is consumed
        either way; other keys are not. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void cancelTask();

    std::function<void()> onCancel;
    juce::Label textLabel;
    velmora::ProcessingAnimation animation;
    Appearance::OverlayButton cancel;

    JUCE_DECLARE_NON_COPYABLE (ProgressOverlay)
};
} // namespace velmora::Lirado
