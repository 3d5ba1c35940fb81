#pragma once

#include "features/mainview/TimelineCalls.h"
#include "kit/ApplicationContext.h"
#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace velmora::Lirado::Features::MainView
{
/** The thin strip over the loop view on which the user drags out a temporary loop within the visible
    range, or clicks to set where playback starts. It shows the temporary loop (the view state's
    "selectedLoopBounds") as two triangular handles that can be dragged, highlights the region while
    loop playback is on, shows time labels while the pointer is over it or a drag runs, draws guide
    lines down across the followed view while a handle moves, and opens the loop pause popup beside
    a finished temporary loop. Nothing is written while dragging; the loop is written once, on
    release, through `TimelineCalls::setSelectedLoopBounds`. A loop is never shorter than 1.6 strip
    heights in pixels at the current zoom; below that it stays an empty range. [message thread] */
class TemporaryLoopMarkers : public juce::Component
{
public:
    /** The shortest loop a drag across a bar-number strip makes, in heights of the strip. */
    static constexpr double minimumLoopInStripHeights = 1.6;

    /** A strip that follows `followedView` (the loop view's main view, whose bottom the guide lines
        reach). Its time labels and guide lines live in the main window's content. [allocates] */
    TemporaryLoopMarkers (velmora::ApplicationContext& application, juce::Component& followedView);
    ~TemporaryLoopMarkers() override;

    /** The calls to the view-state controller and the main window. */
    void setCalls (const TimelineCalls& calls);

    /** The strip's vertical offset inside the loop-view content, and that content: the pause popup's
        anchor lies that far below the content's top. */
    void setTopOffset (int offset, juce::Component* content);

    /** "mm:ss", or "h:mm:ss" from one hour on, of the time rounded to whole seconds (negative times
        show as 00:00). */
    static juce::String formatTime (double seconds);

    /** The temporary loop shown or being edited. */
    std::optional<juce::Range<juce::RelativeTime>> getRange() const;

    /** 0 none, 1 creating, 2 dragging the start handle, 3 dragging the end handle. */
    int getDragMode() const;

    /** Minimum loop length in pixels: 1.6 x the strip's height, rounded. */
    int getDragWidth() const;

    /** Parts shown, for tests and help texts. */
    juce::Component& getStartHandle();
    juce::Component& getEndHandle();
    juce::Component& getStartGuide();
    juce::Component& getEndGuide();
    juce::Component& getRegionBox();
    juce::Label& getStartLabel();
    juce::Label& getEndLabel();
    juce::Label& getStartPositionLabel();

    /** The stroke and fill colours of a handle (as last placed). */
    juce::Colour getHandleStrokeColour (bool endHandle) const;
    juce::Colour getHandleFillColour (bool endHandle) const;

    /** The open pause popup's token (empty when none was opened). */
    velmora::OverlayPlacer::HideToken getPausePopup() const;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void resized() override;
    void parentHierarchyChanged() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (TemporaryLoopMarkers)
};
} // namespace velmora::Lirado::Features::MainView
