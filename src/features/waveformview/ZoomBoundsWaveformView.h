#pragma once

#include "features/mainview/TimePositionManager.h"
#include "features/mainview/WaveformDrawer.h"
#include "kit/ApplicationContext.h"
#include "kit/ComponentWithAnimatableDragOffset.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado::Features::WaveformView
{
/** The song's waveform over the view state's zoom bounds, as the loop view shows it. It slides
    horizontally under a drag: while the drag runs, a 30 ms timer publishes the span shown as the
    view state's zoom-bounds preview, which the waveform follows; the gestures commit the shift or
    drop the preview when the drag ends. A drag never slides the song's start past the left edge or
    its end past the right edge. While the song plays in a scrolling chord-bar mode the top of the
    view (32 px, 48 px in the XL mode) leaves its clicks to the scrolling chords above it.

    It paints straight into its parent's context, never into an image of its own: the waveform
    changes with every zoom and drag frame, so such an image would be redrawn each time and then
    blended over the whole view; a repaint of a small region (the play cursor) fills only the
    outline's pixels inside that region. [message thread] */
class ZoomBoundsWaveformView : public velmora::TouchGestures::ComponentWithAnimatableDragOffset,
                               public Lirado::TimePositionManager,
                               public juce::Timer
{
public:
    /** Colour ids of the waveform's gradient (bottom, top). */
    enum ColourIds
    {
        waveformBottomColourId = 0x3000044,
        waveformTopColourId = 0x3000045
    };

    /** Interval of the preview timer while dragged, in milliseconds. */
    static constexpr int previewIntervalMs = 30;

    /** A view of `application`'s song drawn with `drawer` (both must outlive the view). [allocates] */
    ZoomBoundsWaveformView (velmora::ApplicationContext& application, MainView::WaveformDrawer& drawer);
    ~ZoomBoundsWaveformView() override;

    /** The view's x in its parent to x + width. */
    juce::Range<int> getPixelRange() const override;

    /** The view state's zoom bounds. */
    juce::Range<juce::RelativeTime> getTimeRange() const override;

    /** The rectangle the waveform fills: below the 18 px bar-number strip and a further 26 px, above
        a bottom band of 26 px, an eighth of the rest left free above and below. */
    static juce::Rectangle<int> getWaveformArea (int width, int height);

    /** Whether a new preview waits to be published by the timer. */
    bool isPreviewPending() const noexcept;

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

    /** Publishes the span shown as the zoom-bounds preview, once per repaint. */
    void timerCallback() override;

protected:
    void dragStarted() override;
    void dragEnded() override;
    void constrainDrag (juce::Point<float>& offset, juce::Point<float>& scale) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (ZoomBoundsWaveformView)
};
} // namespace velmora::Lirado::Features::WaveformView
