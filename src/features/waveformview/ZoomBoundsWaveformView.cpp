/*
 * Draws the previewed time span of the song's waveform and keeps that preview in step with a
 * horizontal drag. Starting a drag starts a timer; a tick that finds a preview pending turns the
 * displayed bounds into a time range and writes it to the view state. That change repaints the
 * view, and painting marks the next preview as pending. Ending a drag stops the timer but leaves
 * the preview as it stands.
 */
#include "features/waveformview/ZoomBoundsWaveformView.h"

#include "model/Model.h"
#include "model/ModelPropertyListener.h"

#include <atomic>

namespace velmora::Lirado::Features::WaveformView
{
class ZoomBoundsWaveformView::Impl final : public Model::File::Listener,
                                           public velmora::ModelPropertyListener
{
public:
    Impl (ZoomBoundsWaveformView& viewToUse, velmora::ApplicationContext& application, MainView::WaveformDrawer& drawerToUse)
        : view (viewToUse), model (application.getModel()), file (model.getFile()), drawer (drawerToUse)
    {
        listenTo (file.viewState.zoomBounds, file.viewState.zoomBoundsPreview);
        file.addListener (this);
    }

    ~Impl() override { file.removeListener (this); }

    void fileOpened() override { view.repaint(); }
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { view.repaint(); }

    ZoomBoundsWaveformView& view;
    Model::Model& model;
    Model::File& file;
    MainView::WaveformDrawer& drawer;
    std::atomic<bool> previewPending { false };
};

ZoomBoundsWaveformView::ZoomBoundsWaveformView (velmora::ApplicationContext& application, MainView::WaveformDrawer& drawer)
    : ComponentWithAnimatableDragOffset (followHorizontal, false, false)
{
    impl = std::make_unique<Impl> (*this, application, drawer);
}

ZoomBoundsWaveformView::~ZoomBoundsWaveformView()
{
    // The timer callback dereferences impl, which is destroyed before the Timer base, so the ticks
    // must end here.
    stopTimer();
}

juce::Range<int> ZoomBoundsWaveformView::getPixelRange() const
{
    return { getX(), getX() + juce::jmax (0, getWidth()) };
}

juce::Range<juce::RelativeTime> ZoomBoundsWaveformView::getTimeRange() const
{
    return impl->file.viewState.zoomBounds.get();
}

juce::Rectangle<int> ZoomBoundsWaveformView::getWaveformArea (int width, int height)
{
    // At height 300, usable is 230 and margin 28, giving a rectangle at y = 72 that is 174 high.
    // Heights of 70 or less give an empty one at y = 44.
    const auto usable = juce::jmax (0, juce::jmax (0, height - 26) - 44);
    const auto margin = usable / 8;
    return { 0, 44 + margin, juce::jmax (0, width), usable - 2 * margin };
}

bool ZoomBoundsWaveformView::isPreviewPending() const noexcept
{
    return impl->previewPending.load();
}

void ZoomBoundsWaveformView::paint (juce::Graphics& g)
{
    impl->drawer.draw (g, getWaveformArea (getWidth(), getHeight()), impl->file.viewState.zoomBoundsPreview.get(),
                       findColour (waveformBottomColourId), findColour (waveformTopColourId), false);
    // Lets the next tick publish again, which limits the timer to one preview per paint.
    impl->previewPending = true;
}

bool ZoomBoundsWaveformView::hitTest (int, int y)
{
    if (impl->file.engineState.isPlaying())
    {
        const auto mode = impl->model.getSettings().chordBarMode.get();

        if (mode == Model::Settings::ChordBarMode::scrolling)
            return y > 32;
        if (mode == Model::Settings::ChordBarMode::scrollingXL)
            return y > 48;
    }

    // Row 0 is excluded here too; the deeper limits above apply only during playback.
    return y > 0;
}

void ZoomBoundsWaveformView::timerCallback()
{
    if (! impl->previewPending.load())
        return;

    const auto shown = getDisplayedBounds();
    // x is negated because content moved to the right uncovers earlier time at the left edge.
    impl->file.viewState.zoomBoundsPreview = getTimeRangeOfBounds ({ -juce::roundToInt (shown.getX()), juce::roundToInt (shown.getY()),
                                                                     juce::roundToInt (shown.getWidth()), juce::roundToInt (shown.getHeight()) });
    repaint();
    // Clearing the flag last is fine because repaint() only queues a paint, which sets it again
    // later.
    impl->previewPending = false;
}

void ZoomBoundsWaveformView::dragStarted()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // The first tick can then publish without waiting for a paint.
    impl->previewPending = true;
    startTimer (previewIntervalMs);
}

void ZoomBoundsWaveformView::dragEnded()
{
    stopTimer();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ZoomBoundsWaveformView::constrainDrag (juce::Point<float>& offset, juce::Point<float>&)
{
    const auto width = getWidth();

    if (width <= 0)
        return;

    // The shown span stays inside the song: time 0 may reach the left edge, the song's end the right.
    const auto zoom = impl->file.viewState.zoomBounds.get();
    // Offsets are fractions of the width. If 1000 px show 10 s to 20 s of a 60 s song, time 0 lies
    // at x = -1000 and 50 s at x = 4000, so the offset may run from -4 to 1.
    const auto upper = -static_cast<float> (getRoundedXAtTime (juce::RelativeTime())) / static_cast<float> (width);
    const auto lower = -static_cast<float> (getRoundedXAtTime (impl->file.length.get() - zoom.getLength())) / static_cast<float> (width);

    // When the zoom span is longer than the song, lower exceeds upper; both branches then yield
    // lower, pinning the offset to that one value.
    if (offset.x < lower)
        offset.x = lower;
    else
        offset.x = juce::jmin (juce::jmax (upper, lower), offset.x);
}
} // namespace velmora::Lirado::Features::WaveformView
