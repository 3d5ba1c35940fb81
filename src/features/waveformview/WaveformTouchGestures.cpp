#include "features/waveformview/WaveformTouchGestures.h"

#include "model/Model.h"

namespace velmora::Lirado::Features::WaveformView
{
using Offsets = velmora::TouchGestures::ComponentWithAnimatableDragOffset;

WaveformTouchGestures::WaveformTouchGestures (velmora::ApplicationContext& applicationToUse, ZoomBoundsWaveformView& view)
    : CommonTouchGestures (applicationToUse, view, 2), application (applicationToUse), waveformView (view)
{
    setCustomBehaviour (this, false);
}

WaveformTouchGestures::~WaveformTouchGestures()
{
    setCustomBehaviour (nullptr, false);
}

void WaveformTouchGestures::setTimelineCalls (const MainView::TimelineCalls& callsToUse)
{
    calls = callsToUse;
    setCalls (callsToUse);
}

void WaveformTouchGestures::onGestureChanged (velmora::TouchGestureRecognizer& gesture)
{
    const auto state = gesture.getGestureState();

    if (application.getModel().getFile().engineState.isScrubbing() || state.isTap() || state.component.getComponent() != &waveformView)
        return;

    if (gesture.getTrackedSources().size() != 1 || getDragAxis() != horizontalDragAxis)
        return;

    // The axis locks only after the pointer has moved a little: the drag starts from the press point,
    // so that the waveform stays under the pointer.
    if (! waveformView.isBeingDragged())
        velmora::TouchGestures::updateDrag (&waveformView, { juce::Point<int> (state.startPosition.x, 0) }, Offsets::followHorizontal);

    velmora::TouchGestures::updateDrag (&waveformView, { juce::Point<int> (state.currentPosition.x, 0) }, Offsets::followHorizontal);
}

void WaveformTouchGestures::onGestureFinished (velmora::TouchGestureRecognizer& gesture)
{
    if (! waveformView.isBeingDragged())
        return;

    const auto offset = waveformView.getDragOffset();
    velmora::TouchGestures::endDrag (&waveformView);
    const auto state = gesture.getGestureState();
    auto& viewState = application.getModel().getFile().viewState;

    if (state.isDrag() || (state.isSwipe() && state.isMouse()))
    {
        // The preview showed the span that starts at x = -offset x width: the loop moves there, so
        // dragging to the right moves it earlier.
        const auto shownStart = waveformView.getTimeAtX (-static_cast<double> (offset.x) * waveformView.getWidth());
        calls.callShiftLoop (shownStart - waveformView.getTimeAtX (0.0));
    }
    else
    {
        viewState.zoomBoundsPreview = viewState.zoomBounds.get();
    }
}
} // namespace velmora::Lirado::Features::WaveformView
