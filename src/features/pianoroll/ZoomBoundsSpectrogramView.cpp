/*
 * Shows the song's spectrogram in one of two ways: from the analysis peaks while the view rests on
 * its stored ranges, and from a cached image, stretched to fit, while it is dragged or the
 * previews differ. The image is rendered by pool jobs that share a lock, a cache and a generation
 * number with the view, and a job installs its result only if its generation is still current.
 * During a drag a timer turns the drag offset and scale into time and frequency ranges and
 * publishes them as previews, which other layers can follow. The stored ranges stay the fixed base
 * of that calculation until a commit changes them.
 */
#include "ZoomBoundsSpectrogramView.h"

#include "PitchEnergies.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

#include <atomic>
#include <cmath>

namespace velmora::Lirado::Features::PianoRoll
{
using MusicTheory::Frequency;

namespace
{
/** What the view shares with its rebuild jobs; a job keeps it alive, so a job that outlives the
    view (it never does: the destructor waits) would still touch valid memory. */
struct CacheState
{
    // Guards `cache`, which pool threads replace while the message thread draws it. Rendering
    // happens outside the lock, so it is held only briefly by a job.
    juce::CriticalSection imageLock;
    CachedSpectrogramImage cache;
    /** Bumped by every opening and closing: a job installs its image only while it is current. */
    std::atomic<int> generation { 0 };
    // Counts jobs from construction to destruction, so queued jobs and those removed before
    // running are included.
    std::atomic<int> pendingRebuilds { 0 };
};

// One rendering of the cached image for one generation. The generation is checked twice: before
// rendering, to save the work, and again under the lock, because the song may have closed in the
// meantime.
class RebuildJob final : public juce::ThreadPoolJob
{
public:
    RebuildJob (std::shared_ptr<CacheState> stateToUse, CachedSpectrogramImage::Source sourceToDraw, juce::Colour colourToUse,
                int generationToInstall, juce::Component::SafePointer<juce::Component> viewToRepaint)
        : juce::ThreadPoolJob ("Spectrogram cache"), state (std::move (stateToUse)), source (std::move (sourceToDraw)),
          colour (colourToUse), generation (generationToInstall), view (std::move (viewToRepaint))
    {
        ++state->pendingRebuilds;
    }

    ~RebuildJob() override { --state->pendingRebuilds; }

    JobStatus runJob() override
    {
        if (shouldExit() || state->generation.load() != generation)
            return jobHasFinished;

        auto image = CachedSpectrogramImage::render (source, colour);

        {
            const juce::ScopedLock lock (state->imageLock);

            // Checked with the lock held: `dropRebuilds` raises the generation and then takes the
            // same lock, so once it returns no outdated image can be installed.
            if (shouldExit() || state->generation.load() != generation)
                return jobHasFinished;

            state->cache.setContent (std::move (image), source.length);
        }

        // Components may only be repainted on the message thread, and the safe pointer is null
        // there if the view has gone by then.
        juce::MessageManager::callAsync ([target = std::move (view)]
                                         {
                                             if (target != nullptr)
                                                 target->repaint();
                                         });
        return jobHasFinished;
    }

    const CacheState* getOwner() const noexcept { return state.get(); }

private:
    std::shared_ptr<CacheState> state;
    CachedSpectrogramImage::Source source;
    juce::Colour colour;
    int generation;
    juce::Component::SafePointer<juce::Component> view;
};

// The pool can hold other work, so jobs are matched by type and then by the shared state they
// belong to; another view's rebuilds are left running.
struct JobsOf final : juce::ThreadPool::JobSelector
{
    explicit JobsOf (const CacheState* ownerToMatch) : owner (ownerToMatch) {}

    bool isJobSuitable (juce::ThreadPoolJob* job) override
    {
        const auto* rebuild = dynamic_cast<RebuildJob*> (job);
        return rebuild != nullptr && rebuild->getOwner() == owner;
    }

    const CacheState* owner;
};

Frequency absoluteDifference (Frequency a, Frequency b)
{
    return Frequency (std::abs (a.getHz() - b.getHz()));
}
} // namespace

//==============================================================================
class ZoomBoundsSpectrogramView::Impl final : public Model::File::Listener,
                                              public Model::Analysis::Listener,
                                              public velmora::ModelPropertyListener,
                                              public juce::Timer
{
public:
    Impl (ZoomBoundsSpectrogramView& viewToUse, velmora::ApplicationContext& application, juce::ThreadPool& pool,
          PianoRollActions& actionsToUse)
        : view (viewToUse), file (application.getModel().getFile()), threadPool (pool), actions (actionsToUse),
          cpuSpeedMegahertz (juce::SystemStats::getCpuSpeedInMegahertz())
    {
        auto& viewState = file.viewState;
        listenTo (viewState.zoomBounds, viewState.zoomBoundsPreview, viewState.spectrogramRange, viewState.spectrogramRangePreview);
        listenTo (file.engineState.transpose, file.engineState.octaveUp);
        file.addListener (this);
        file.analysis.addListener (this);
    }

    ~Impl() override
    {
        // The timer and the listeners go first, so nothing can publish ranges or queue another
        // rebuild while the pool is being emptied. Running jobs are told to stop and are waited
        // for, up to 10 seconds.
        stopTimer();
        file.analysis.removeListener (this);
        file.removeListener (this);

        JobsOf selector (state.get());
        threadPool.removeAllJobs (true, 10000, &selector);
    }

    void queueRebuild()
    {
        // Raising the generation makes every earlier job outdated. The source and the colour are
        // collected here, on the calling thread, so the job need not read the song or the
        // component; the final `true` lets the pool delete the job.
        const auto generation = ++state->generation;
        auto source = CachedSpectrogramImage::takeSource (file);
        threadPool.addJob (new RebuildJob (state, std::move (source), view.findColour (spectrogramColourId), generation,
                                           juce::Component::SafePointer<juce::Component> (&view)),
                           true);
    }

    void dropRebuilds()
    {
        // The generation must rise before the lock is taken, or a running job could pass its last
        // check afterwards. The timeout of 0 removes waiting jobs and signals a running one
        // without waiting for it.
        ++state->generation;
        JobsOf selector (state.get());
        threadPool.removeAllJobs (true, 0, &selector);
        // Waits at most for a finished image being installed, never for its rendering.
        const juce::ScopedLock lock (state->imageLock);
    }

    void loadStateChanged (Model::File::State newState) override
    {
        if (newState == Model::File::State::opened)
            queueRebuild();
        else if (newState == Model::File::State::closing)
            dropRebuilds();
    }

    void highResSpectrogramChanged() override { view.repaint(); }
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { view.repaint(); }
    void timerCallback() override { view.publishDisplayedRanges(); }

    // The frequency factor for the playback transposition: 3 semitones with the octave switch on
    // make 15, and 2 to the power 15 / 12 is about 2.38.
    double getPitchShift() const
    {
        const auto semitones = file.engineState.transpose.get() + (file.engineState.octaveUp.get() ? 12 : 0);
        return std::pow (2.0, semitones / 12.0);
    }

    // Maps the stored zoom bounds, not their preview, over the view's width. It therefore stands
    // still during a drag, and the dragged ranges can be computed from it without feeding back
    // into themselves.
    struct TimeAxis final : Lirado::TimePositionManager
    {
        explicit TimeAxis (Impl& o) : owner (o) {}
        juce::Range<int> getPixelRange() const override { return { 0, juce::jmax (0, owner.view.getWidth()) }; }
        juce::Range<juce::RelativeTime> getTimeRange() const override { return owner.file.viewState.zoomBounds.get(); }
        Impl& owner;
    };

    // The pitch counterpart, tied to the stored spectrogram range for the same reason.
    struct FrequencyAxis final : Lirado::FrequencyPositionManager
    {
        explicit FrequencyAxis (Impl& o) : owner (o) {}
        juce::Range<int> getPixelRange() const override { return { 0, juce::jmax (0, owner.view.getHeight()) }; }
        juce::Range<Frequency> getFrequencyRange() const override { return owner.file.viewState.spectrogramRange.get(); }
        Frequency getTuningFrequency() const override { return owner.file.analysis.tuningFrequency.get(); }
        Impl& owner;
    };

    ZoomBoundsSpectrogramView& view;
    Model::File& file;
    juce::ThreadPool& threadPool;
    PianoRollActions& actions;
    const int cpuSpeedMegahertz;
    std::shared_ptr<CacheState> state = std::make_shared<CacheState>();
    TimeAxis timeAxis { *this };
    FrequencyAxis frequencyAxis { *this };
};

//==============================================================================
ZoomBoundsSpectrogramView::ZoomBoundsSpectrogramView (velmora::ApplicationContext& application, juce::ThreadPool& threadPool,
                                                      PianoRollActions& actions)
    : ComponentWithAnimatableDragOffset (followVertical | followHorizontal | zoomVertical, false, false),
      impl (std::make_unique<Impl> (*this, application, threadPool, actions))
{
    // The component's rendering is kept and reused until `repaint` is called, so each change that
    // affects the picture has to ask for one.
    setBufferedToImage (true);

    // A song that is already open will not report `opened` to this new listener, so its image is
    // requested here.
    if (impl->file.isReady())
        impl->queueRebuild();
}

ZoomBoundsSpectrogramView::~ZoomBoundsSpectrogramView() = default;

// Integer arithmetic with a floor of 10 ms: 1500 MHz gives 10 and 3000 MHz gives 25. An unknown
// speed, reported as 0 or less, gives 25 as well.
int ZoomBoundsSpectrogramView::getDragTimerIntervalMs (int cpuSpeedMegahertz)
{
    if (cpuSpeedMegahertz <= 0)
        return 25;

    return juce::jmax (10, 10 + (15 * (cpuSpeedMegahertz - 1500)) / 1500);
}

std::pair<juce::Range<juce::RelativeTime>, juce::Range<Frequency>>
    ZoomBoundsSpectrogramView::getDisplayedRanges (juce::Rectangle<float> displayedBounds) const
{
    // x is negated because moving the picture right reveals earlier times: bounds at x = 100 show
    // the range that begins 100 pixels left of the view.
    const auto times = impl->timeAxis.getTimeRangeOfBounds ({ -juce::roundToInt (displayedBounds.getX()), juce::roundToInt (displayedBounds.getY()),
                                                              juce::roundToInt (displayedBounds.getWidth()),
                                                              juce::roundToInt (displayedBounds.getHeight()) });

    const auto span = impl->frequencyAxis.getYRangeOfFrequencyRange (impl->file.viewState.spectrogramRange.get());
    const auto top = span.getStart();
    const auto bottom = span.getEnd();
    // Zooms about the middle and then shifts by the offset as a fraction of the zoomed height. For
    // y from 0 to 400, scale 2 and offset 0.1, the zoomed span is 100 to 300, the shift is -20 and
    // the result is 80 to 280. A scale of 0 counts as 1 to avoid dividing by it.
    const auto centre = top + (bottom - top) / 2.0;
    const auto scale = static_cast<double> (getDragScale().y);
    const auto inverse = scale != 0.0 ? 1.0 / scale : 1.0;
    const auto newTop = (top - centre) * inverse + centre;
    const auto newBottom = juce::jmax ((bottom - centre) * inverse, (top - centre) * inverse) + centre;
    const auto shift = -static_cast<double> (getDragOffset().y) * (newBottom - newTop);

    return { times, impl->frequencyAxis.getFrequencyRangeOfYRange (juce::Range<double> (newTop + shift, newBottom + shift)) };
}

juce::Range<int> ZoomBoundsSpectrogramView::getPixelRange() const { return impl->timeAxis.getPixelRange(); }

juce::Range<juce::RelativeTime> ZoomBoundsSpectrogramView::getTimeRange() const { return impl->timeAxis.getTimeRange(); }

const Lirado::TimePositionManager& ZoomBoundsSpectrogramView::getTimeAxis() const noexcept { return impl->timeAxis; }
const Lirado::FrequencyPositionManager& ZoomBoundsSpectrogramView::getFrequencyAxis() const noexcept { return impl->frequencyAxis; }
// To be held while using the image from `getCachedImage`, as a rebuild may replace its content
// from a pool thread.
juce::CriticalSection& ZoomBoundsSpectrogramView::getImageLock() noexcept { return impl->state->imageLock; }
CachedSpectrogramImage& ZoomBoundsSpectrogramView::getCachedImage() noexcept { return impl->state->cache; }
int ZoomBoundsSpectrogramView::getNumPendingRebuilds() const noexcept { return impl->state->pendingRebuilds.load(); }

void ZoomBoundsSpectrogramView::publishDisplayedRanges()
{
    auto& viewState = impl->file.viewState;
    const auto [times, frequencies] = getDisplayedRanges (getDisplayedBounds());
    viewState.zoomBoundsPreview = times;

    // Converting to pixels and back leaves tiny differences, so the pitch preview is written only
    // when an edge moves by more than 0.001 Hz. A horizontal scroll then does not set off the
    // listeners of that range.
    const auto current = viewState.spectrogramRangePreview.get();
    const Frequency tolerance (0.001);

    if (absoluteDifference (frequencies.getStart(), current.getStart()) > tolerance
        || absoluteDifference (frequencies.getEnd(), current.getEnd()) > tolerance)
        viewState.spectrogramRangePreview = frequencies;

    repaint();
}

void ZoomBoundsSpectrogramView::paintDragged (juce::Graphics& g, juce::Rectangle<float> displayedBounds)
{
    const auto [times, frequencies] = getDisplayedRanges (displayedBounds);
    // Painting never waits for a job. If the image is just being replaced, this pass draws
    // nothing, and the repaint the job posts after installing it fills the gap.
    const juce::ScopedTryLock lock (impl->state->imageLock);

    if (lock.isLocked())
        impl->state->cache.draw (g, getLocalBounds(), times, frequencies, MusicTheory::FrequencyRatio (impl->getPitchShift()));
}

void ZoomBoundsSpectrogramView::paint (juce::Graphics& g)
{
    if (isBeingDragged())
    {
        paintDragged (g, getDisplayedBounds());
        return;
    }

    const auto& viewState = impl->file.viewState;
    const auto pitchShift = impl->getPitchShift();
    const auto times = viewState.zoomBoundsPreview.get();
    const auto frequencies = viewState.spectrogramRangePreview.get();

    // Both ranges must match exactly for the slower but sharper drawing from the peaks; a preview
    // of either one takes the cached image below.
    if (frequencies == viewState.spectrogramRange.get() && times == viewState.zoomBounds.get())
    {
        const auto& analysis = impl->file.analysis;
        // Turns the factor back into semitones, the unit `drawPitchEnergies` expects: 2.38 becomes
        // 15 again.
        const auto semitones = 12.0 * std::log2 (pitchShift);
        // Fully transparent, so weak peaks fade out, the rows behind stay visible and the second
        // drawing does not cover the first.
        const auto base = juce::Colours::white.withAlpha (0.0f);

        // High-resolution peaks replace the basic spectrogram as soon as there are any, with the
        // harmonic sums laid over them. With neither available nothing is drawn.
        if (! analysis.highResSpectrogramPeaks.empty())
        {
            drawPitchEnergies (g, getLocalBounds(), times, analysis.highResSpectrogramPeaks, frequencies, semitones, base,
                               findColour (spectrogramColourId));

            if (! analysis.highResSpectrogramHarmonicSums.empty())
                drawPitchEnergies (g, getLocalBounds(), times, analysis.highResSpectrogramHarmonicSums, frequencies, semitones, base,
                                   findColour (focusedSpectrogramColourId).withMultipliedAlpha (0.65f));
        }
        else if (! analysis.spectrogram.empty())
        {
            drawPitchEnergies (g, getLocalBounds(), times, analysis.spectrogram.get(), frequencies, semitones, base,
                               findColour (spectrogramColourId));
        }

        return;
    }

    const juce::ScopedTryLock lock (impl->state->imageLock);

    if (lock.isLocked())
        impl->state->cache.draw (g, getLocalBounds(), times, frequencies, MusicTheory::FrequencyRatio (pitchShift));
}

void ZoomBoundsSpectrogramView::dragStarted()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // The ticks publish the dragged ranges at a steady rate, however often touch events arrive.
    impl->startTimer (getDragTimerIntervalMs (impl->cpuSpeedMegahertz));
}

void ZoomBoundsSpectrogramView::dragEnded()
{
    // Stopped first, so no later tick overwrites previews that a commit or reset has set.
    impl->stopTimer();
    repaint();
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

// Changes both arguments in place. The vertical part is left to the actions, which work on
// doubles, and is applied even when the view has no width yet.
void ZoomBoundsSpectrogramView::constrainDrag (juce::Point<float>& offset, juce::Point<float>& scale)
{
    auto verticalScale = static_cast<double> (scale.y);
    auto verticalOffset = static_cast<double> (offset.y);
    impl->actions.callConstrainZoom (verticalScale, verticalOffset);
    scale.y = static_cast<float> (verticalScale);
    offset.y = static_cast<float> (verticalOffset);

    const auto width = getWidth();

    if (width <= 0)
        return;

    // Keep the shown span inside the song: time 0 may reach the left edge, the song's end the right.
    const auto zoom = impl->file.viewState.zoomBounds.get();
    // Limits as fractions of the width. For a 60 s song showing 10 to 20 s over 800 pixels, time 0
    // is at x = -800 and 50 s at x = 3200, so the offset may run from -4 to 1.
    const auto upper = -impl->timeAxis.getRoundedXAtTime (juce::RelativeTime()) / static_cast<float> (width);
    const auto lower = -impl->timeAxis.getRoundedXAtTime (impl->file.length.get() - zoom.getLength()) / static_cast<float> (width);

    // If the song is shorter than the shown span, `lower` exceeds `upper`; taking the larger as
    // the ceiling then pins the offset to `lower`.
    if (offset.x < lower)
        offset.x = lower;
    else
        offset.x = juce::jmin (juce::jmax (upper, lower), offset.x);
}
} // namespace velmora::Lirado::Features::PianoRoll
