#pragma once

#include "appearance/IconButton.h"
#include "appearance/TextButtons.h"
#include "app/Overlays/HyperlinkList.h"
#include "overlays/ShowOnStartupButton.h"
#include "app/Overlays/StartupOverlayParts.h"
#include "app/Overlays/TutorialVideos.h"
#include "app/VersionChecker.h"

#include <memory>
#include <vector>

namespace velmora::Lirado
{
/** Greets the user: the logo, a link to a newer version when there is one, the tutorial videos in
    columns of links (the remote list, else the cached or built-in one), the switch for showing the
    overlay at start-up, and the buttons What's new, First steps and Close. [message thread] */
class WelcomeOverlay : public FullWindowOverlay
{
public:
    /** Shows the overlay over the whole main window, hands its token to the main window and returns
        it. Allocates. */
    static velmora::OverlayPlacer::HideToken show (Application& application);

    /** Builds the overlay; the tutorial list is created and asked for by a posted call, the version
        checker is asked at once. */
    explicit WelcomeOverlay (Application& application);
    ~WelcomeOverlay() override;

    /** Rebuilds the link columns from the tutorial list. */
    void tutorialListUpdated();

    juce::Component& getLogo() noexcept { return logo; }
    WebLinkButton& getNewVersionLink() noexcept { return newVersionLink; }
    juce::Label& getTutorialsLabel() noexcept { return tutorialsLabel; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    ShowOnStartupButton& getStartupSwitch() noexcept { return startupSwitch; }
    juce::Button& getWhatsNewButton() noexcept { return whatsNewButton; }
    juce::Button& getFirstStepsButton() noexcept { return firstStepsButton; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    TutorialVideos* getTutorialList() noexcept { return tutorialList.get(); }
    /** The link columns, one per group (empty groups included; only those with rows are shown). */
    const std::vector<std::unique_ptr<HyperlinkList>>& getLinkLists() const noexcept { return linkLists; }

    void resized() override;
    /** Escape without Shift, Ctrl or Alt hides the overlay at once. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void showNewerVersion (const VersionChecker::LatestVersion& latest);
    void showWhatsNew();

    Application& application;
    VersionChecker versionChecker;
    std::unique_ptr<TutorialVideos> tutorialList;
    juce::Label welcomeLabel;
    Appearance::IconButton logo;
    WebLinkButton newVersionLink;
    juce::Label tutorialsLabel;
    std::vector<std::unique_ptr<HyperlinkList>> linkLists;
    juce::Label statusLabel, startupLabel;
    ShowOnStartupButton startupSwitch;
    Appearance::OverlayButton whatsNewButton, firstStepsButton, closeButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WelcomeOverlay)
    JUCE_DECLARE_NON_COPYABLE (WelcomeOverlay)
};
} // namespace velmora::Lirado
