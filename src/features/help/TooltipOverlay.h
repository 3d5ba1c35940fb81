#pragma once

#include "kit/ApplicationContext.h"
#include "kit/OverlayPlacer.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmora::Lirado::Features::HelpOverlays
{
class TooltipClientMarker;
class TooltipPopup;
class HelpButtonMarker;
class TutorialsButton;

/** What the help mode needs from the application frame beyond `velmora::ApplicationContext`. */
struct TooltipOverlayServices
{
    /** Hides every overlay that the main window keeps, at once and synchronously. May be empty. */
    std::function<void()> hideWindowOverlays;
    /** Shows the welcome overlay with its list of tutorials. May be empty. */
    std::function<void()> showWelcomeOverlay;
};

/** The help mode over the main window. In tooltip mode (helpMode 1) the window works as usual and a
    popup describes the control under the pointer; in help overlay mode (helpMode 2) the window is
    dimmed except for framed markers of the regions (overview) or the controls (detailed help),
    which show their popup when pointed at or tapped, and a double click swaps the two sets. Both
    modes show the help panel at the help button, take the keyboard focus and swallow every key;
    Escape and the help command's keys end the help mode. The markers are collected once, from the
    components visible when the overlay is created. [message thread] */
class TooltipOverlay : public juce::Component,
                       public velmora::OverlayPlacer::Overlay
{
public:
    /** An overlay explaining `window` (may be null: no markers, no panel). [allocates] */
    TooltipOverlay (velmora::ApplicationContext& application, juce::Component* window, bool tooltipMode,
                    TooltipOverlayServices services = {});
    ~TooltipOverlay() override;

    /** The markers of regions and of controls, in the order they were collected. */
    std::vector<TooltipClientMarker*> getOverviewMarkers() const;
    std::vector<TooltipClientMarker*> getDetailedMarkers() const;

    /** The highlighted marker, or null. */
    TooltipClientMarker* getHoveredMarker() const;
    /** The component the popup points at, or null. */
    juce::Component* getPopupTarget() const;

    TooltipPopup& getPopup();
    HelpButtonMarker& getPanel();
    TutorialsButton& getTutorialsButton();

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (TooltipOverlay)
};

/** Hides the overlays the main window keeps (through `services`), then shows a `TooltipOverlay` for
    the main window of `application` over the whole window with a backdrop that lets clicks through,
    and returns its hide token. `tooltipMode` selects helpMode 1's form, else the help overlay.
    [message thread, allocates] */
velmora::OverlayPlacer::HideToken showTooltipOverlay (velmora::ApplicationContext& application, bool tooltipMode,
                                                      TooltipOverlayServices services = {});
} // namespace velmora::Lirado::Features::HelpOverlays
