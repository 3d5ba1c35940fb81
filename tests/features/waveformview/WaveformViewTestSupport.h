#pragma once

#include "../TimelineTestSupport.h"
#include "GestureTestSupport.h"
#include "features/mainview/WaveformDrawer.h"
#include "features/waveformview/LoopViewContent.h"
#include "features/waveformview/WaveformTouchGestures.h"
#include "features/waveformview/ZoomBoundsWaveformView.h"

#include <vector>

namespace waveformview_test
{
using velmora::Lirado::Model::ViewState;

/** The waveform loop-view content over the test context, chosen as the loop view's content, with a
    loop shift that moves both zoom bounds by the offset (as the view-state controller would,
    without snapping) and records each offset in seconds. The song is not opened. */
struct ContentFixture
{
    ContentFixture()
    {
        file().viewState.loopViewContent = ViewState::LoopViewContent::waveform;
        velmora::Lirado::Features::MainView::TimelineCalls calls;
        calls.shiftLoop = [this] (juce::RelativeTime offset)
        {
            shifts.push_back (offset.inSeconds());
            auto& viewState = file().viewState;
            const auto moved = viewState.zoomBounds.get() + offset;
            viewState.zoomBounds = moved;
            viewState.zoomBoundsPreview = moved;
        };
        content.setCalls (calls);
    }

    velmora::Lirado::Model::File& file() { return context.model.getFile(); }
    velmora::Lirado::Features::WaveformView::ZoomBoundsWaveformView& view() { return content.getWaveformView(); }
    velmora::Lirado::LoopViewContentImplBase& layers() { return content.getLayers(); }

    timeline_test::TestContext context;
    velmora::Lirado::Features::MainView::WaveformDrawer drawer { context };
    velmora::Lirado::Features::WaveformView::LoopViewContent content { context, drawer };
    std::vector<double> shifts;
};
} // namespace waveformview_test
