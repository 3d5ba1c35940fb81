/*
 * Combines the zoomed waveform and its gestures with the shared loop-view layers. A resize lays
 * the shared layers over the full bounds, then places the waveform below their top inset. Timeline
 * calls are passed on to the gestures and, if present, to the temporary loop markers.
 */
#include "features/waveformview/LoopViewContent.h"

#include "features/waveformview/WaveformTouchGestures.h"
#include "features/waveformview/ZoomBoundsWaveformView.h"
#include "kit/TooltipIdAndMode.h"

namespace velmora::Lirado::Features::WaveformView
{
class LoopViewContent::Impl final : public LoopViewContentImplBase
{
public:
    Impl (LoopViewContent& ownerToUse, velmora::ApplicationContext& applicationToUse, MainView::WaveformDrawer& drawer)
        : LoopViewContentImplBase (ownerToUse, applicationToUse, static_cast<int> (Model::ViewState::LoopViewContent::waveform)),
          view (applicationToUse, drawer), gestures (applicationToUse, view)
    {
        createTemporaryLoopMarkers (view);
        setDragOffsetComponent (&view);
    }

    // The view member is destroyed before the base part, so the base must let go of its pointer to
    // it first.
    ~Impl() override { setDragOffsetComponent (nullptr); }

    ContentComponents getContentComponents() override { return { {}, { &view }, {} }; }

    ZoomBoundsWaveformView view;
    // Declared after the view it refers to, so it is built later and destroyed earlier.
    WaveformTouchGestures gestures;
};

LoopViewContent::LoopViewContent (velmora::ApplicationContext& application, MainView::WaveformDrawer& drawer)
{
    impl = std::make_unique<Impl> (*this, application, drawer);
    velmora::setTooltipIdAndMode (*this, "tooltipWaveformView", velmora::tooltipModeRegion);
    impl->updateChildComponents();
}

LoopViewContent::~LoopViewContent()
{
    impl = nullptr;
}

void LoopViewContent::setCalls (const MainView::TimelineCalls& calls)
{
    impl->gestures.setTimelineCalls (calls);

    if (auto* markers = impl->getTemporaryLoopMarkers())
        markers->setCalls (calls);
}

LoopViewContentImplBase& LoopViewContent::getLayers() noexcept
{
    return *impl;
}

ZoomBoundsWaveformView& LoopViewContent::getWaveformView() noexcept
{
    return impl->view;
}

WaveformTouchGestures& LoopViewContent::getGestures() noexcept
{
    return impl->gestures;
}

void LoopViewContent::resized()
{
    // A resize can arrive while Impl is still being built or is already being torn down; impl is
    // null at both times.
    if (impl == nullptr)
        return;

    const auto bounds = getLocalBounds();
    impl->layOutLayers (bounds);
    // The inset is capped at the height: 300 px with an inset of 40 gives a view 260 px high at y
    // = 40, while 30 px gives height 0.
    const auto inset = juce::jmin (bounds.getHeight(), impl->getMainViewTopInset());
    impl->view.setBounds (bounds.withTrimmedTop (inset).withHeight (juce::jmax (0, bounds.getHeight() - inset)));
}
} // namespace velmora::Lirado::Features::WaveformView
