#pragma once

#include "appearance/TextButtons.h"
#include "kit/ProcessingAnimation.h"
#include "model/File.h"
#include "model/ModelPropertyListener.h"
#include "overlays/FullWindowOverlay.h"

#include <functional>

namespace velmora::Lirado
{
/** Covers the main window while a song opens: "Opening song", the song's title and its artist (and
    album) as soon as the tags are read, the busy animation and a cancel button. It hides itself when
    the document's load state becomes closed or opened, on Escape and at shutdown. [message thread] */
class LoadingOverlay : public FullWindowOverlay,
                       private Model::File::Listener,
                       private velmora::ModelPropertyListener
{
public:
    /** Shows a loading overlay over the whole main window; it hides itself. `onCancel` runs for the
        cancel button and for Escape. Allocates. */
    static void show (velmora::ApplicationContext& application, std::function<void()> onCancel);

    /** An overlay for `application`'s document, not yet shown. Allocates. */
    LoadingOverlay (velmora::ApplicationContext& application, std::function<void()> onCancel);
    ~LoadingOverlay() override;

    /** The labels (title, track, artist and album, processing), the animation and the button. */
    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const juce::Label& getTrackLabel() const noexcept { return trackLabel; }
    const juce::Label& getArtistLabel() const noexcept { return artistLabel; }
    const juce::Label& getProcessingLabel() const noexcept { return processingLabel; }
    velmora::ProcessingAnimation& getAnimation() noexcept { return animation; }
    juce::Button& getCancelButton() noexcept { return cancel; }

    /** One column: the title, the track and artist lines, "Processing", the animation and the
        150 × 50 cancel button between flexible spacers. */
    void resized() override;
    /** Escape without Shift, Ctrl or Alt cancels and hides the overlay (deferred); consumed. Other
        keys are not. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void loadStateChanged (Model::File::State state) override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void cancelLoading();

    Model::File& document;
    std::function<void()> onCancel;
    juce::Label titleLabel;
    juce::Label trackLabel;
    juce::Label artistLabel;
    juce::Label processingLabel;
    velmora::ProcessingAnimation animation;
    Appearance::OverlayButton cancel;

    JUCE_DECLARE_NON_COPYABLE (LoadingOverlay)
};
} // namespace velmora::Lirado
