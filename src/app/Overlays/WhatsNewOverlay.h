#pragma once

#include "appearance/TextButtons.h"
#include "overlays/ShowOnStartupButton.h"
#include "app/Overlays/StartupOverlayParts.h"

#include <functional>
#include <memory>

namespace velmora::Lirado
{
/** The page of version 1.2: a title, a summary, a link to the amplifier plug-in and how to get the
    ChordPro program for lead-sheet export. [message thread] */
class WhatsNew_1_2_0 : public juce::Component
{
public:
    WhatsNew_1_2_0();
    ~WhatsNew_1_2_0() override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    WebLinkButton& getAmplifierLink() noexcept { return amplifierLink; }
    WebLinkButton& getChordProLink() noexcept { return chordProLink; }

    void resized() override;

private:
    juce::Label titleLabel, summaryLabel, leadSheetLabel, installNote;
    WebLinkButton amplifierLink, chordProLink;

    JUCE_DECLARE_NON_COPYABLE (WhatsNew_1_2_0)
};

/** What the running version brought: the version page above a close button and the switch that
    says whether the overlay shows at start-up. [message thread] */
class WhatsNewOverlay : public FullWindowOverlay
{
public:
    /** Shows the overlay over the whole main window and hands its token to the main window;
        `onClosed` runs once when it is hidden, by whatever means. Allocates. */
    static velmora::OverlayPlacer::HideToken show (Application& application, std::function<void()> onClosed);

    explicit WhatsNewOverlay (Application& application);
    ~WhatsNewOverlay() override;

    WhatsNew_1_2_0& getPage() noexcept { return *page; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    ShowOnStartupButton& getStartupSwitch() noexcept { return startupSwitch; }

    void resized() override;
    /** Escape without Shift, Ctrl or Alt hides the overlay at once. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    std::unique_ptr<WhatsNew_1_2_0> page;
    juce::Label startupLabel;
    ShowOnStartupButton startupSwitch;
    Appearance::OverlayButton closeButton;

    JUCE_DECLARE_NON_COPYABLE (WhatsNewOverlay)
};
} // namespace velmora::Lirado
