#pragma once

#include "overlays/FullWindowOverlay.h"
#include "overlays/LinkButton.h"
#include "plugins/PluginController.h"

#include <functional>
#include <memory>

namespace velmora::Lirado
{
class ShowOnStartupButton;

/** Reports the start-up search for the amplifier plug-in: not installed (with a link to get it),
    installation defect, search stopped at its time limit, or found (with the question whether to
    make it the default plug-in of new projects). All but the last carry the switch that turns the
    search at start-up off. Escape (without
    Shift, Ctrl or Alt) and every button hide it at once; it hides itself when the application shuts
    down. [message thread] */
class AmplitubeScanResultOverlay : public FullWindowOverlay
{
public:
    /** The address that the link of the not-installed outcome opens. */
    static const char* getVendorLinkAddress() noexcept;

    /** Shows the overlay for `result` over the whole main window and returns its token; `onHidden`
        runs once it is hidden (by a button, Escape, or the application quitting), and the vendor
        link hands its address to `openLink` (the application's opener of web addresses). The
        caller hands the token to the main window. Allocates. */
    static velmora::OverlayPlacer::HideToken show (velmora::ApplicationContext& application, AmplitubeScanResult result,
                                                   std::function<void()> onHidden, std::function<void (const juce::URL&)> openLink);

    /** The overlay for `result`, not yet shown, its vendor link opening through `openLink`. Allocates. */
    static std::unique_ptr<AmplitubeScanResultOverlay> create (velmora::ApplicationContext& application, AmplitubeScanResult result,
                                                               std::function<void (const juce::URL&)> openLink);

    AmplitubeScanResultOverlay (velmora::ApplicationContext& application, AmplitubeScanResult result);
    ~AmplitubeScanResultOverlay() override;

    juce::Label& getTitleLabel() noexcept;
    juce::Label& getDetailLabel() noexcept;
    LinkButton& getVendorLink() noexcept;
    juce::Label& getToggleCaption() noexcept;
    ShowOnStartupButton& getStartupToggle() noexcept;
    juce::Button& getYesButton() noexcept;
    juce::Button& getCloseButton() noexcept;

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (AmplitubeScanResultOverlay)
};
} // namespace velmora::Lirado
