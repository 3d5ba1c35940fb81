#pragma once

#include "features/mainview/CommonTouchGestures.h"
#include "features/waveformview/ZoomBoundsWaveformView.h"

namespace velmora::Lirado::Features::WaveformView
{
/** Touch and mouse input on the zoomed waveform: one finger or the mouse dragged sideways slides the
    waveform (the view's drag offset previews the shift); at the end of a drag, or of a mouse swipe,
    the loop is shifted so that the zoom bounds land on the span last shown, through
    `TimelineCalls::shiftLoop`. A tap or any other gesture drops the preview. Everything else is the
    time line's common gesture handling, which this object installs itself into. [message thread] */
class WaveformTouchGestures : public MainView::CommonTouchGestures,
                              public MainView::CommonTouchGestures::CustomBehaviour
{
public:
    /** Gestures on `view` (which must outlive this). [allocates] */
    WaveformTouchGestures (velmora::ApplicationContext& application, ZoomBoundsWaveformView& view);
    ~WaveformTouchGestures() override;

    /** The calls of the common handling and of the loop shift. */
    void setTimelineCalls (const MainView::TimelineCalls& calls);

protected:
    void onGestureChanged (velmora::TouchGestureRecognizer&) override;
    void onGestureFinished (velmora::TouchGestureRecognizer&) override;

private:
    velmora::ApplicationContext& application;
    ZoomBoundsWaveformView& waveformView;
    MainView::TimelineCalls calls;

    JUCE_DECLARE_NON_COPYABLE (WaveformTouchGestures)
};
} // namespace velmora::Lirado::Features::WaveformView
