#include "controllers/SpectrogramController.h"

#include "controllers/PianoRollLimits.h"
#include "processors/HighResSpectrogramProcessor.h"

#include <cmath>

namespace velmora::Lirado
{
namespace
{
using MusicTheory::Frequency;
using FrequencyRange = juce::Range<Frequency>;
using Positions = SpectrogramController::Positions;

/** The most bar lines a loop may hold for its high-resolution spectrogram to be computed. */
constexpr int maxBarLinesForHighResSpectrogram = 9;

/** How far outside the loop a bar line still counts as one of its own. */
const juce::RelativeTime barLineMargin (0.1);

/** Below this ratio of its two positions a window is widened. */
const double minimumSpanRatio = std::pow (2.0, 3.0 / 12.0);

/** The ratio each way around its middle that a widened window gets. */
const double widenedHalfSpanRatio = std::pow (2.0, 1.5 / 12.0);

/** The high-resolution spectrogram thread. */
class ThreadProcessor final : public SpectrogramController::Processor
{
public:
    explicit ThreadProcessor (HighResSpectrogramHost& host) : processor (host) {}

    void stop() override { processor.stop(); }
    void restart() override { processor.restart(); }

private:
    HighResSpectrogramProcessor processor;
};

std::unique_ptr<SpectrogramController::Processor> createThreadProcessor (HighResSpectrogramHost& host)
{
    return std::make_unique<ThreadProcessor> (host);
}

/** `window` moved, keeping its width, so that it lies within `limits` (it is not wider). */
Positions shiftInside (Positions window, Positions limits)
{
    if (window.getEnd() > limits.getEnd())
        window = window - (window.getEnd() - limits.getEnd());

    if (window.getStart() < limits.getStart())
        window = window + (limits.getStart() - window.getStart());

    return window;
}
} // namespace

SpectrogramController::SpectrogramController (ControllerHost& host)
    : SpectrogramController (host, createThreadProcessor)
{
}

SpectrogramController::SpectrogramController (ControllerHost& host, const ProcessorFactory& createProcessor)
    : ControllerBase (host),
      processor (createProcessor (*this))
{
    auto& file = model.getFile();
    listenTo (file.viewState.zoomBounds);
    listenTo (file.viewState.spectrogramRange);
    listenTo (file.viewState.loopViewContent);
    listenTo (file.engineState.focus.state);
    file.addListener (this);
}

SpectrogramController::~SpectrogramController()
{
    model.getFile().removeListener (this);

    // The thread calls back into this object: it ends before anything of it goes.
    processor.reset();
}

//==============================================================================
double SpectrogramController::toPosition (Frequency frequency)
{
    return std::log2 (frequency.getHz() / 10.0);
}

Frequency SpectrogramController::toFrequency (double position)
{
    return Frequency (10.0 * std::exp2 (position));
}

Positions SpectrogramController::getLimitPositions()
{
    const auto limits = getPianoRollFrequencyLimits();
    return { toPosition (limits.getStart()), toPosition (limits.getEnd()) };
}

Positions SpectrogramController::getCurrentPositions (FrequencyRange current)
{
    const auto low = current.getStart().getHz();
    const auto high = current.getEnd().getHz();

    // A new song's range is 0 Hz .. 0 Hz: it has no positions, so the limits stand in for it.
    if (! std::isfinite (low) || ! std::isfinite (high) || low <= 0.0 || high <= low)
        return getLimitPositions();

    return { toPosition (current.getStart()), toPosition (current.getEnd()) };
}

Positions SpectrogramController::getWindow (Positions current, ZoomState state)
{
    const auto width = current.getLength() / state.zoom;
    const auto middle = (current.getStart() + current.getEnd()) / 2.0;
    const auto low = middle + width * (state.centre - 0.5);
    const auto high = middle + width * (state.centre + 0.5);
    return { low, std::max (low, high) };
}

SpectrogramController::ZoomState SpectrogramController::getZoomState (Positions current, Positions window)
{
    const auto middle = (current.getStart() + current.getEnd()) / 2.0;
    const auto width = window.getLength();
    return { current.getLength() / width, (window.getStart() - middle) / width + 0.5 };
}

Positions SpectrogramController::constrainWindow (Positions window)
{
    const auto limits = getLimitPositions();
    auto low = window.getStart();
    auto high = window.getEnd();

    if (high - low >= limits.getLength())
    {
        low = limits.getStart();
        high = limits.getEnd();
    }
    else
    {
        const auto width = high - low;
        low = low >= limits.getStart() ? std::min (low, limits.getEnd() - width) : limits.getStart();
        high = std::max (low + width, low);
    }

    // Both positions lie above 0 here (the limits do), so their ratio is a measure of the span.
    if (high / low < minimumSpanRatio)
    {
        const auto middle = (low + high) / 2.0;
        low = middle / widenedHalfSpanRatio;
        high = std::max (middle * widenedHalfSpanRatio, low);

        // Widening may push the window past a limit; it is far narrower than the limits, so moving
        // it back keeps its width.
        return shiftInside ({ low, high }, limits);
    }

    return { low, high };
}

bool SpectrogramController::isUsable (ZoomState state)
{
    return std::isfinite (state.zoom) && std::isfinite (state.centre) && state.zoom > 0.0;
}

void SpectrogramController::constrainZoom (double& zoom, double& centre)
{
    if (! isUsable ({ zoom, centre }))
        return;

    const auto current = getCurrentPositions (model.getFile().viewState.spectrogramRange.get());
    const auto window = constrainWindow (getWindow (current, { zoom, centre }));
    const auto state = getZoomState (current, window);
    zoom = state.zoom;
    centre = state.centre;
}

FrequencyRange SpectrogramController::getRangeForZoom (ZoomState state)
{
    const auto current = getCurrentPositions (model.getFile().viewState.spectrogramRange.get());
    const auto window = getWindow (current, state);
    const auto low = toFrequency (window.getStart());
    return { low, std::max (low, toFrequency (window.getEnd())) };
}

void SpectrogramController::setZoomPreview (double zoom, double centre)
{
    if (isUsable ({ zoom, centre }))
        model.getFile().viewState.spectrogramRangePreview = getRangeForZoom ({ zoom, centre });
}

void SpectrogramController::setZoom (double zoom, double centre)
{
    if (! isUsable ({ zoom, centre }))
        return;

    app.beginUndoTransaction ("Zoom pitch range");
    model.getFile().viewState.spectrogramRange = getRangeForZoom ({ zoom, centre });
}

//==============================================================================
bool SpectrogramController::isPianoRollShown()
{
    return model.getFile().viewState.loopViewContent.get() == Model::ViewState::LoopViewContent::pianoRoll;
}

bool SpectrogramController::hasTiles()
{
    const auto& analysis = model.getFile().analysis;
    return ! analysis.highResSpectrogramPeaks.empty() || ! analysis.highResSpectrogramHarmonicSums.empty();
}

void SpectrogramController::stopAndClear()
{
    processor->stop();
    readerFactory = nullptr;

    if (hasTiles())
    {
        auto& analysis = model.getFile().analysis;
        analysis.highResSpectrogramPeaks.clear();
        analysis.highResSpectrogramHarmonicSums.clear();
        analysis.notifyHighResSpectrogramChanged();
    }
}

int SpectrogramController::countBarLinesInLoop()
{
    auto& file = model.getFile();
    const auto loop = file.viewState.zoomBounds.get();

    Model::Grid::Key key;
    key.resolution = Model::Grid::Resolution::bar;
    key.anchor = 1;
    key.includeStart = 0;
    key.includeEnd = 1;
    key.tupletMode = Model::Grid::TupletMode::straight;
    const auto barLines = file.grids.computeGrid (file, key);

    const auto first = loop.getStart() - barLineMargin;
    const auto end = loop.getEnd() + barLineMargin;
    int count = 0;

    for (const auto& point : barLines.getPoints())
        if (first <= point.timestamp && point.timestamp < end)
            ++count;

    return count;
}

void SpectrogramController::updateHighResSpectrogram()
{
    stopAndClear();

    auto& file = model.getFile();

    // Without an open song there is nothing to read (and while it closes, its audio is going).
    if (! file.isReady() || ! isPianoRollShown() || countBarLinesInLoop() > maxBarLinesForHighResSpectrogram)
        return;

    readerFactory = file.getReaderFactory();
    processor->restart();
}

std::unique_ptr<juce::AudioFormatReader> SpectrogramController::createWorkingCopyReader()
{
    auto* factory = readerFactory.load();
    return factory != nullptr ? factory->createWorkingCopyReader() : nullptr;
}

//==============================================================================
void SpectrogramController::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& file = model.getFile();
    auto& view = file.viewState;

    if (property == view.zoomBounds || property == file.engineState.focus.state)
    {
        if (isPianoRollShown())
            updateHighResSpectrogram();
        else
            stopAndClear();
    }
    else if (property == view.spectrogramRange)
    {
        view.spectrogramRangePreview = view.spectrogramRange.get();
    }
    else if (property == view.loopViewContent)
    {
        if (! isPianoRollShown())
            stopAndClear();
        else if (file.isReady() && ! hasTiles())
            updateHighResSpectrogram();
    }
}

void SpectrogramController::fileOpened()
{
    if (isPianoRollShown() && ! hasTiles())
        updateHighResSpectrogram();
}

void SpectrogramController::fileClosing()
{
    // The song's audio is about to be replaced: no pass may go on reading it.
    stopAndClear();
}
} // namespace velmora::Lirado
