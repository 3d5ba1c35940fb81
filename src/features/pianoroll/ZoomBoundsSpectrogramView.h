#pragma once

#include "CachedSpectrogramImage.h"
#include "PianoRollActions.h"
#include "kit/ApplicationContext.h"
#include "kit/ComponentWithAnimatableDragOffset.h"

#include <memory>
#include <utility>

namespace velmora::Lirado::Features::PianoRoll
{
/** The piano roll's spectrogram: time along x over the view state's zoom bounds, pitch upward on
    a logarithmic axis over its spectrogram range, every spectral peak a short bar whose opacity is
    its energy, all shifted by the playback transposition so that the bars sit at the pitches heard.

    While the previews equal the stored ranges it draws the analysis frames directly (the
    high-resolution frames when there are some); while a gesture previews other ranges, or while
    its own content is dragged, it stretches the cached whole-song image instead. The cache is
    rebuilt on the thread pool each time a song is opened: the message thread copies what the
    rebuild needs, the worker renders without touching the model, and only installing the finished
    image takes the image lock. Painting only tries that lock, so it never waits for a rebuild.
    Closing a song drops a rebuild of it that is queued or running (the finished image of a closed
    song is never installed) without waiting for the rendering; the destructor removes a queued
    rebuild and waits for a running one.

    Dragged by the piano-roll gestures (vertical and horizontal offset, vertical scale): a timer
    publishes the ranges shown as the view state's previews; the gestures commit or discard them.
    As a time position manager it answers like its time axis, so that the time line's common
    gestures (taps, scrubbing, the loop under a double tap) map its x positions to song times.
    [message thread] */
class ZoomBoundsSpectrogramView : public velmora::TouchGestures::ComponentWithAnimatableDragOffset,
                                  public Lirado::TimePositionManager
{
public:
    /** Colour ids of the application's scheme. */
    enum ColourIds
    {
        spectrogramColourId = 0x3000002,
        focusedSpectrogramColourId = 0x3000010
    };

    /** A view of `application`'s open song, rebuilding its cache on `threadPool` and constraining
        drags through `actions` (both must outlive the view). Queues a cache rebuild at once when a
        song is already open. [allocates] */
    ZoomBoundsSpectrogramView (velmora::ApplicationContext& application, juce::ThreadPool& threadPool, PianoRollActions& actions);
    ~ZoomBoundsSpectrogramView() override;

    /** Interval of the preview timer during a drag: 10 + 15 (MHz - 1500) / 1500 ms (integer
        division), at least 10 ms, and 25 ms when the processor speed is unknown (0 or less). */
    static int getDragTimerIntervalMs (int cpuSpeedMegahertz);

    /** The time and frequency spans the view shows for content displayed at `displayedBounds` (the
        drag-offset component's displayed bounds): the times that slide in for the horizontal offset,
        the spectrogram range scaled about its centre by the inverse vertical drag scale and moved by
        the vertical drag offset. */
    std::pair<juce::Range<juce::RelativeTime>, juce::Range<MusicTheory::Frequency>>
        getDisplayedRanges (juce::Rectangle<float> displayedBounds) const;

    /** 0 .. width, as the time axis. */
    juce::Range<int> getPixelRange() const override;

    /** The view state's zoom bounds, as the time axis. */
    juce::Range<juce::RelativeTime> getTimeRange() const override;

    /** The view's time axis (0 .. width over the zoom bounds). */
    const Lirado::TimePositionManager& getTimeAxis() const noexcept;

    /** The view's pitch axis (0 .. height over the spectrogram range, the analysis's tuning). */
    const Lirado::FrequencyPositionManager& getFrequencyAxis() const noexcept;

    /** The lock that guards the cached image. */
    juce::CriticalSection& getImageLock() noexcept;

    /** The cached image; hold the image lock while using it. */
    CachedSpectrogramImage& getCachedImage() noexcept;

    /** Rebuilds queued or running for this view (0 when the cache is up to date). [any thread] */
    int getNumPendingRebuilds() const noexcept;

    /** Writes the ranges shown now as the previews: the zoom-bounds preview always, the
        spectrogram-range preview only when an end moved by more than 0.001 Hz; then repaints.
        Called by the drag timer. */
    void publishDisplayedRanges();

    /** Draws the dragged content: the cache stretched to the displayed ranges, or nothing when the
        image lock is held elsewhere (painting never waits). */
    void paintDragged (juce::Graphics& g, juce::Rectangle<float> displayedBounds);

    void paint (juce::Graphics& g) override;

protected:
    void dragStarted() override;
    void dragEnded() override;
    void constrainDrag (juce::Point<float>& offset, juce::Point<float>& scale) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (ZoomBoundsSpectrogramView)
};
} // namespace velmora::Lirado::Features::PianoRoll
