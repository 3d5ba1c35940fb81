#pragma once

#include "features/mainview/LoopViewContentImplBase.h"
#include "features/mainview/TimelineCalls.h"
#include "features/mainview/WaveformDrawer.h"
#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado::Features::WaveformView
{
class WaveformTouchGestures;
class ZoomBoundsWaveformView;

/** The waveform form of the main view's loop view: the zoomed waveform with the layers every
    loop-view content shares (bar numbers, grid, chords, temporary loop markers, play cursor,
    navigation buttons). Its children exist only while the view state's "loopViewContent" is the
    waveform and a song is opened. Help: "tooltipWaveformView", a region. [message thread] */
class LoopViewContent : public juce::Component
{
public:
    /** A content over `application`'s song, drawing with the main view's `drawer` (both must outlive
        it). [allocates] */
    LoopViewContent (velmora::ApplicationContext& application, MainView::WaveformDrawer& drawer);
    ~LoopViewContent() override;

    /** The calls of the gestures and the loop markers to the controllers, the engine and the main
        window. */
    void setCalls (const MainView::TimelineCalls& calls);

    /** The shared layers. */
    LoopViewContentImplBase& getLayers() noexcept;

    /** The zoomed waveform. */
    ZoomBoundsWaveformView& getWaveformView() noexcept;

    /** The waveform's gestures. */
    WaveformTouchGestures& getGestures() noexcept;

    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (LoopViewContent)
};
} // namespace velmora::Lirado::Features::WaveformView
