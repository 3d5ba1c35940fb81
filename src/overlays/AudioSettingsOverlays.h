#pragma once

#include "appearance/IconButton.h"
#include "appearance/TextButtons.h"
#include "kit/OverlayPlacer.h"
#include "overlays/preferences/AudioSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
class ControllerHost;

/** Shown at start-up when the audio device failed to open: the error, the audio page and Close,
    on the plain window background. The error and the hint under it go once a device plays again (the
    page's problem line is taken down). It lays itself out again when the page's height changes.
    [message thread] */
class ChangeAudioSettingsOverlay : public juce::Component,
                                   public velmora::OverlayPlacer::Overlay
{
public:
    /** `errorText`: the audio library's text of the failed initialisation (may be empty). */
    ChangeAudioSettingsOverlay (ControllerHost& application, const juce::String& errorText);
    ~ChangeAudioSettingsOverlay() override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    juce::Label& getHintLabel() noexcept { return hintLabel; }
    Features::Preferences::AudioSettings& getPage() noexcept { return page; }
    juce::Button& getCloseButton() noexcept { return closeButton; }

    /** The height of the message item: the font height times the number of lines the message takes
        once wrapped at the overlay's width. */
    int getMessageHeight() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label titleLabel, messageLabel, hintLabel;
    Features::Preferences::AudioSettings page;
    Appearance::OverlayButton closeButton;

    JUCE_DECLARE_NON_COPYABLE (ChangeAudioSettingsOverlay)
};

/** Shown on the first start: a welcome with the logo, the audio page and Next, on the plain window
    background. It lays itself out again when the page's height changes (the system-devices switch
    shows or hides the device rows). [message thread] */
class InitialAudioSettingsOverlay : public juce::Component,
                                    public velmora::OverlayPlacer::Overlay
{
public:
    explicit InitialAudioSettingsOverlay (ControllerHost& application);
    ~InitialAudioSettingsOverlay() override;

    Features::Preferences::AudioSettings& getPage() noexcept { return page; }
    juce::Button& getNextButton() noexcept { return nextButton; }
    juce::Component& getLogo() noexcept { return logo; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label welcomeLabel;
    Appearance::IconButton logo;
    juce::Label setupLabel, messageLabel;
    Features::Preferences::AudioSettings page;
    Appearance::OverlayButton nextButton;

    JUCE_DECLARE_NON_COPYABLE (InitialAudioSettingsOverlay)
};
} // namespace velmora::Lirado
