#pragma once

#include "appearance/IconButton.h"
#include "appearance/TextButtons.h"
#include "app/Overlays/StartupOverlayParts.h"
#include "app/VersionChecker.h"

namespace velmora::Lirado
{
/** Announces a published version newer than the running one, once per version: the logo, a link
    "Lirado <version> is available!" to the download page, and a close button. [message thread] */
class NewVersionOverlay : public FullWindowOverlay
{
public:
    /** Decides from the cached latest version whether to show the overlay: only when it is newer
        than the running version and differs from the setting `lastShownLatestVersion`, which then
        becomes it. Always asks the service again, which only refreshes the cache for the next start.
        Returns the overlay's token, empty when nothing was shown. Allocates. */
    static velmora::OverlayPlacer::HideToken showIfNewer (Application& application);

    /** Shows the overlay over the whole main window, hands its token to the main window and returns
        it. Allocates. */
    static velmora::OverlayPlacer::HideToken show (Application& application);

    /** Builds the overlay from the cached latest version. */
    explicit NewVersionOverlay (Application& application);
    ~NewVersionOverlay() override;

    WebLinkButton& getLink() noexcept { return link; }
    juce::Button& getCloseButton() noexcept { return closeButton; }

    void resized() override;
    /** Escape without Shift, Ctrl or Alt hides the overlay at once. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    Appearance::IconButton logo;
    WebLinkButton link;
    Appearance::OverlayButton closeButton;

    JUCE_DECLARE_NON_COPYABLE (NewVersionOverlay)
};
} // namespace velmora::Lirado
