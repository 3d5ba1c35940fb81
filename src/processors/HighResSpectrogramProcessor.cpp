/*
 * Turns the visible stretch of a song into columns of spectral peaks on a background thread. On
 * the message thread, a restart stops the old pass, copies range and focus into a snapshot and
 * only then starts the thread, so a pass works on values that hold still. The pass pulls audio hop
 * by hop through optional stereo separation, a mono mix, framing, peak picking and harmonic-sum
 * salience, building two parallel lists of columns. A finished pass travels back as a message
 * tagged with a generation number, which is compared on arrival so that an overtaken result is
 * discarded.
 */
#include "processors/HighResSpectrogramProcessor.h"

#include "processors/HarmonicSumSpectrumCalculator.h"
#include "processors/PeakPicker.h"
#include "processors/PeakSpectrum.h"

#include "model/Analysis.h"
#include "model/Focus.h"
#include "model/TimedIndexSet.h"
#include "model/ViewState.h"

#include "dsp/framework/Hopping.h"
#include "dsp/framework/PullWrapper.h"
#include "dsp/framework/SpatialDemixAlgorithm.h"
#include "dsp/framework/SpatialDemixIf.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace velmora::Lirado
{
namespace
{
using Columns = std::vector<Model::TimedIndexSet>;

// Column time offset: the column of a hop stands 1792 samples before the hop's end.
constexpr int columnTimeOffset = 1792;
// The pass starts reading this many samples before the visible range ...
constexpr int preRollSamples = 3840;
// ... and reads this many samples more than the visible range holds.
constexpr int extraSamples = 8192;
constexpr int harmonicsPerColumn = 8;
constexpr int harmonicsPerColumnInFocus = 1;
// 120 dB is an amplitude factor of one million, so what the separation rejects is practically
// silent.
constexpr float separationAttenuationDb = 120.0f;
} // namespace

//==============================================================================
/** The snapshot a pass works on, written by restart while the thread is stopped. */
struct HighResSpectrogramProcessor::Impl
{
    juce::RelativeTime start, end;
    bool focusEnabled = false;
    bool focusInverted = false;
    double lowFrequencyHz = 0.0, highFrequencyHz = 0.0;
    double lowAzimuth = 0.0, highAzimuth = 0.0;
    // Copy of the processor's counter for the pass to read, because the counter itself belongs to
    // the message thread.
    std::uint64_t generation = 0;

    /** One pass; false when it ended early (asked to exit, no reader) and has nothing to post. */
    bool computeColumns (juce::Thread& thread, HighResSpectrogramHost& host, Columns& peaks, Columns& harmonics);
};

// Sets up all stages afresh, so no audio state carries over from an earlier pass, then runs one
// loop turn per column. The stages are fed consecutive audio, so columns must be computed in order
// and none may be skipped.
bool HighResSpectrogramProcessor::Impl::computeColumns (juce::Thread& thread, HighResSpectrogramHost& host,
                                                        Columns& peaks, Columns& harmonics)
{
    const auto reader = host.createWorkingCopyReader();
    if (reader == nullptr)
        return false;

    const double sampleRate = reader->sampleRate;
    // Written as a negated comparison so that a NaN rate is rejected too; the rate is a divisor
    // further down.
    if (! (sampleRate > 0.0) || reader->numChannels < 1)
        return false;

    PullWrapper separation ("");
    auto* demix = new SpatialDemixAlgorithm();
    separation.setAlgorithm (demix, true);
    Hopping hopping ("");
    PeakPicker picker ("");
    HarmonicSumSpectrumCalculator calculator ("");

    const auto azimuthRange = getSelectionAzimuthRange (lowAzimuth, highAzimuth);
    // A band of zero width, including the 0 .. 0 of a fresh snapshot, stands for the whole
    // spectrum: at 44100 Hz it becomes 0 .. 22050 Hz. This must come before the focus values below
    // are derived from the band.
    if (lowFrequencyHz == highFrequencyHz)
    {
        lowFrequencyHz = 0.0;
        highFrequencyHz = sampleRate / 2.0;
    }

    auto separationParameters = demix->getDefaultParameters (static_cast<float> (sampleRate));
    // Limits a separated block to one hop, since each block yields one column.
    separationParameters.set ("maxOutputBlockSize", hopSize);
    separation.prepare (separationParameters, true);

    const bool focusSelectsFundamentals = focusEnabled && ! focusInverted;
    const double lowestFundamentalHz = getLowestFundamentalForFocus (lowFrequencyHz);

    Parameters parameters;
    parameters.set ("sampleRate", static_cast<float> (sampleRate));
    parameters.set ("blockSize", blockSize);
    parameters.set ("hopSize", hopSize);
    parameters.set ("maxF0FrequencyInHz", 1200.0f);
    parameters.set ("numIterations", 15);
    parameters.set ("partialReduction", 0.5f);
    // Without this entry the calculator keeps its own lower limit; only a focus that is on and not
    // inverted narrows the search for fundamentals.
    if (focusSelectsFundamentals)
        parameters.set ("minF0FrequencyInHz", static_cast<float> (lowestFundamentalHz));
    hopping.prepare (parameters, true);
    picker.prepare (parameters, true);
    calculator.prepare (parameters, true);

    if (focusEnabled)
    {
        // The separation accepts only bands inside 0 .. half the sample rate; a focus band reaching
        // beyond it (a low-rate song) selects up to the top of the song's spectrum.
        const double nyquist = sampleRate / 2.0;
        const double selectionLow = focusSelectsFundamentals ? lowestFundamentalHz : lowFrequencyHz;
        SpatialDemixIf::FrequencyAzimuthRectangle selection;
        // At a sample rate of 8000 Hz, for example, a band of 3000 .. 6000 Hz is cut to 3000 ..
        // 4000 Hz.
        selection.m_FrequencyRange = { static_cast<float> (std::clamp (selectionLow, 0.0, nyquist)),
                                       static_cast<float> (std::clamp (highFrequencyHz, 0.0, nyquist)) };
        selection.m_AzimuthRange = { static_cast<float> (azimuthRange.getStart()),
                                     static_cast<float> (azimuthRange.getEnd()) };
        (void) separation.setProcessParameter ("selection", any (selection));
        (void) separation.setProcessParameter ("selectionShouldBeInverted", any (focusInverted));
        (void) separation.setProcessParameter ("attenuationInDb", any (separationAttenuationDb));
    }

    // With the focus on, the separation decides how much input it wants for each block, so the
    // buffer is sized once for the largest request and the loop asks again for the current one.
    const int maxReadLength = focusEnabled ? separation.getMaxInputRequirements().elements.getFixedNumElements() : hopSize;
    juce::AudioBuffer<float> stereo (2, maxReadLength);
    PullWrapper::Block separationInput;
    PullWrapper::Block separationOutput;
    const auto outputRequirements = separation.getOutputRequirements();
    separationOutput.allocate (outputRequirements.getLayout(), outputRequirements.elements);
    const auto& inputLayout = separation.getMaxInputRequirements().getLayout();
    const int monoLength = focusEnabled ? separation.getOutputBlockSize() : hopSize;
    Vector<float> mono (monoLength);
    Vector<float> frame (blockSize);
    const int maxNumPeaks = picker.getOutputRequirements().maxNumPeaks;
    PeakSpectrum pickedPeaks (maxNumPeaks);
    PeakSpectrum salience (maxNumPeaks);
    PeakSpectrum strongest (maxNumPeaks);

    const auto window = getReadWindow (start, end, sampleRate);
    // Position 0 of this reader is the window's first sample. The last argument leaves ownership
    // of the source with `reader`, which therefore has to outlive it.
    juce::AudioSubsectionReader windowReader (reader.get(), window.firstSample, window.numSamples, false);

    const auto columnLength = juce::RelativeTime (hopSize / sampleRate);
    const int strongestPerColumn = focusSelectsFundamentals ? harmonicsPerColumnInFocus : harmonicsPerColumn;
    // Rounds up so that a partial last hop counts: one visible second at 44100 Hz gives 52292
    // samples and 205 columns. It only sizes the reservation; the loop ends by position.
    const auto numColumns = static_cast<std::size_t> ((window.numSamples + hopSize - 1) / hopSize);
    peaks.reserve (numColumns);
    harmonics.reserve (numColumns);

    juce::int64 position = 0;
    for (int column = 0; position < window.numSamples; ++column)
    {
        // Restart, stop and the destructor wait without a time limit, so this check per column is
        // what keeps the message thread's wait short.
        if (thread.threadShouldExit())
            return false;

        const int numRead = focusEnabled ? separation.getInputRequirements().elements.getFixedNumElements() : hopSize;
        // A read error would show stale samples as music: the pass fails instead.
        if (! windowReader.read (&stereo, 0, numRead, position, true, true))
            return false;

        if (focusEnabled)
        {
            separationInput.attach (inputLayout, numRead, const_cast<float**> (stereo.getArrayOfWritePointers()), false);
            separation.process (separationInput, separationOutput);
            const float* left = separationOutput.getChannel (0).data;
            const float* right = separationOutput.getChannel (1).data;
            for (int i = 0; i < monoLength; ++i)
                mono.data[i] = 0.5f * (left[i] + right[i]);
        }
        else
        {
            const float* left = stereo.getReadPointer (0);
            const float* right = stereo.getReadPointer (1);
            for (int i = 0; i < monoLength; ++i)
                mono.data[i] = 0.5f * (left[i] + right[i]);
        }

        // A frame of 4096 samples spans 16 hops, so the first 15 columns are computed before the
        // frame is filled with samples of this window. The pre-roll of 3840 samples is exactly
        // those 15 hops.
        hopping.process (mono, frame);
        picker.process (frame, pickedPeaks);
        calculator.process (pickedPeaks, salience);

        const auto time = getColumnTime (window.firstSample, column, sampleRate);

        const float* frequencies = pickedPeaks.getFrequencyBuffer().data;
        const int numPicked = pickedPeaks.getNumPeaks();
        // The binary search relies on the picked frequencies being in ascending order. It counts
        // those strictly below the limit, so a peak at exactly 3500 Hz is excluded.
        const int numBelowLimit = static_cast<int> (
            std::lower_bound (frequencies, frequencies + numPicked, maxPeakFrequencyHz) - frequencies);

        // A skipped column leaves a gap rather than shifting its successors, because times come
        // from the loop's column index and not from the list size.
        if (numBelowLimit > 0)
        {
            const auto count = static_cast<std::size_t> (numBelowLimit);
            peaks.emplace_back (time, columnLength, std::span<const float> (frequencies, count),
                                std::span<const float> (pickedPeaks.getMagnitudeBuffer().data, count));

            strongest.setNumPeaks (numBelowLimit);
            // The salience is addressed with the index range of the picked peaks, so both must
            // list peaks in the same order. The minimum caps the request at what exists: with 5
            // peaks below the limit 5 are asked for, with 40 only 8.
            salience.copyStrongestPeaks (0, numBelowLimit, std::min (strongestPerColumn, numBelowLimit), strongest);
            harmonics.emplace_back (time, columnLength,
                                    std::span<const float> (strongest.getFrequencyBuffer().data, count),
                                    std::span<const float> (strongest.getMagnitudeBuffer().data, count));
        }

        position += numRead;
    }

    // Catches an exit request that arrived during the last column, after that turn's check.
    return ! thread.threadShouldExit();
}

//==============================================================================
/** Carries a finished pass to the message thread and puts it into the analysis there. */
class HighResSpectrogramProcessor::CopyMessage : public juce::Message
{
public:
    CopyMessage (HighResSpectrogramProcessor& processorToUse, std::uint64_t passGeneration, Columns peaksToTake,
                 Columns harmonicsToTake)
        : processor (&processorToUse),
          generation (passGeneration),
          peaks (std::move (peaksToTake)),
          harmonics (std::move (harmonicsToTake))
    {
    }

    void messageCallback() override
    {
        // A result that a restart or stop has overtaken, or whose processor is gone, is dropped.
        if (processor == nullptr || processor->generation != generation)
            return;

        auto* analysis = processor->host.getAnalysis();
        if (analysis == nullptr)
            return;

        // Both lists are replaced before the notification, so listeners see peaks and harmonic
        // sums of the same pass.
        analysis->highResSpectrogramPeaks = std::move (peaks);
        analysis->highResSpectrogramHarmonicSums = std::move (harmonics);
        analysis->notifyHighResSpectrogramChanged();
    }

private:
    // Weak because a posted message can still be queued when the processor is destroyed.
    juce::WeakReference<HighResSpectrogramProcessor> processor;
    const std::uint64_t generation;
    Columns peaks;
    Columns harmonics;
};

//==============================================================================
HighResSpectrogramProcessor::HighResSpectrogramProcessor (HighResSpectrogramHost& hostToUse)
    : juce::Thread ("Update high-res spectrogram"), host (hostToUse), impl (std::make_unique<Impl>())
{
}

HighResSpectrogramProcessor::~HighResSpectrogramProcessor()
{
    // The thread has to end before `impl` goes, as the running pass works inside it; -1 means
    // waiting with no time limit. Clearing the master reference then turns the pointer in queued
    // messages to null.
    stopThread (-1);
    impl.reset();
    masterReference.clear();
}

void HighResSpectrogramProcessor::restart()
{
    // The snapshot has no lock: stopping the thread first is what makes the writes below free of
    // races.
    stopThread (-1);
    ++generation;

    // If the host has no view state, the previous range stays in force; the same holds for the
    // focus values below.
    if (auto* viewState = host.getViewState())
    {
        const auto visible = viewState->zoomBounds.get();
        impl->start = visible.getStart();
        impl->end = visible.getEnd();
    }

    if (auto* focus = host.getFocus())
    {
        impl->focusEnabled = focus->isEnabled();
        impl->focusInverted = focus->isInverted();
        const auto band = focus->untransposedFrequencyRange.get();
        impl->lowFrequencyHz = band.getStart().getHz();
        impl->highFrequencyHz = band.getEnd().getHz();
        const auto positions = focus->azimuthRange.get();
        impl->lowAzimuth = positions.getStart();
        impl->highAzimuth = positions.getEnd();
    }

    impl->generation = generation;
    startThread();
}

void HighResSpectrogramProcessor::stop()
{
    stopThread (-1);
    // Stopping the thread does not recall a message already posted; the new number makes that
    // message drop its result.
    ++generation;
}

void HighResSpectrogramProcessor::run()
{
    Columns peaks, harmonics;
    bool complete = false;

    // Nothing may leave the thread's entry point: a failed pass posts nothing and the last good
    // spectrogram stays on screen.
    try
    {
        complete = impl->computeColumns (*this, host, peaks, harmonics);
    }
    catch (const std::exception& error)
    {
        DBG ("High-res spectrogram pass failed: " << error.what());
        complete = false;
    }
    catch (...)
    {
        complete = false;
    }

    // An early end leaves half-filled lists, which must not replace a complete spectrogram.
    if (! complete || threadShouldExit())
        return;

    try
    {
        (new CopyMessage (*this, impl->generation, std::move (peaks), std::move (harmonics)))->post();
    }
    catch (...)
    {
        // Out of memory while posting: the pass is lost, as a failed one is.
    }
}

juce::Range<double> HighResSpectrogramProcessor::getSelectionAzimuthRange (double lowAzimuth, double highAzimuth) noexcept
{
    const double width = highAzimuth - lowAzimuth;
    if (width >= 2.0)
        return { -1.0, 1.0 };

    // Shifts the range without changing its width: 0.8 .. 1.3 becomes 0.5 .. 1.0, and -1.2 .. -0.8
    // becomes -1.0 .. -0.6.
    const double start = lowAzimuth < -1.0 ? -1.0 : std::min (lowAzimuth, 1.0 - width);
    return { start, start + width };
}

double HighResSpectrogramProcessor::getLowestFundamentalForFocus (double lowFrequencyHz) noexcept
{
    return lowFrequencyHz <= 60.0 ? 1.0 : lowFrequencyHz;
}

HighResSpectrogramProcessor::ReadWindow HighResSpectrogramProcessor::getReadWindow (juce::RelativeTime start,
                                                                                    juce::RelativeTime end,
                                                                                    double sampleRate) noexcept
{
    const auto startSample = static_cast<juce::int64> (std::llround (start.inSeconds() * sampleRate));
    ReadWindow window;
    // For 10 .. 12 s at 44100 Hz the visible range starts at sample 441000, so reading starts at
    // 437160 and takes 96392 samples, ending 4352 past the range. Near the song's start the first
    // sample is held at 0 while the count stays the same, so the reading reaches further beyond
    // the end.
    window.firstSample = std::max<juce::int64> (startSample - preRollSamples, 0);
    window.numSamples = std::max<juce::int64> (std::llround ((end - start).inSeconds() * sampleRate) + extraSamples, 0);
    return window;
}

juce::RelativeTime HighResSpectrogramProcessor::getColumnTime (juce::int64 firstSample, int columnIndex,
                                                               double sampleRate) noexcept
{
    // The time may be negative: reading from sample 0, column 0 stands at sample -1536 and column
    // 6 is the first at 0. The hop is widened before multiplying so that the product is formed in
    // 64 bits.
    const auto sample = static_cast<double> (firstSample + static_cast<juce::int64> (hopSize) * (columnIndex + 1) - columnTimeOffset);
    return juce::RelativeTime (sample / sampleRate);
}
} // namespace velmora::Lirado
