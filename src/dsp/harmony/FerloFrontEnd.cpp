/*
 * Turns blocks of multichannel audio into pitch and bass frames over time, a tuning estimate and,
 * on request, a chroma of 24 values per frame. Process sums the channels, resamples the sum to the
 * analysis rate and cuts it into windows hopSize apart, which are analysed at once or, with
 * several threads, queued and analysed in batches. Both paths append to the same two series and
 * advance the same frameCount. Finish has to follow the last Process: it analyses what is still
 * queued, pads the tail and estimates the tuning that ComputeChroma folds with.
 */
#include "dsp/harmony/FerloFrontEnd.h"

#include "dsp/harmony/SimpleChroma.h"
#include "dsp/timestretch/Resample.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace
{
constexpr float outputRate = Ferlo::PitchExtraction::sampleRate;
constexpr int frameLength = Ferlo::PitchExtraction::frameLength;
// Beyond about 13 hours of audio the series grow instead of reserving everything up front.
constexpr double largestReservedCapacity = 1 << 20;

std::unique_ptr<CTimeSeries<float>> makeSeries (int capacity, int growthStep, int dimension, const float* axis)
{
    auto series = std::make_unique<CTimeSeries<float>>();
    series->Init (capacity, growthStep, dimension);
    series->SetInfo (std::make_unique<PitchResultInfo> (std::vector<float> (axis, axis + dimension)));
    return series;
}

// Folds one frame's bins into 12 chroma values at `out` and scales them by the sum of their
// magnitudes. Signs are kept: a chroma of 3 and -1 with zeros elsewhere becomes 0.75 and -0.25.
void foldGroup (SimpleChroma& folding, const float* values, int count, float* out)
{
    const Vector<float>::Section in (const_cast<float*> (values), count);
    folding.Process (in);
    Vector<float>::Section chroma (out, 12);
    folding.GetResult (chroma);
    float sum = 0.f;
    double absoluteSum = 0.0;
    for (int i = 0; i < 12; ++i)
    {
        sum += out[i];
        absoluteSum += std::fabs (static_cast<double> (out[i]));
    }
    // A sum of zero skips the scaling, which avoids dividing by zero for an empty frame. Values
    // that cancel exactly, such as 1 and -1, therefore stay unscaled too.
    if (sum != 0.f)
    {
        const float factor = 1.f / static_cast<float> (absoluteSum);
        for (int i = 0; i < 12; ++i)
            out[i] *= factor;
    }
}
} // namespace

FerloFrontEnd::FerloFrontEnd (float sampleRate, int fileSizeInFrames, int numChannelsToUse)
    : inputRate (sampleRate), numChannels (numChannelsToUse)
{
    // The negated comparison also refuses NaN; isfinite refuses infinity.
    if (! (sampleRate > 0.f) || ! std::isfinite (sampleRate))
        throw std::invalid_argument ("fSampleRate");
    if (fileSizeInFrames < 1)
        throw std::invalid_argument ("iFileSizeInFrames");
    if (numChannels < 1)
        throw std::invalid_argument ("iNumOfChannels");

    // Worked out in double before anything is allocated: a tiny input rate would ask for an
    // enormous buffer, and the limit keeps the int conversion of the buffer size below in range.
    const double resampledFrames = static_cast<double> (outputRate) * maxBlockFrames / inputRate + 256.0;
    if (resampledFrames > 1.0e9)
        throw std::bad_alloc();

    if (CResampleBase::CreateInstance (resampler, 6, maxBlockFrames, 1, 0, 1) != CResampleBase::statusOk || resampler == nullptr)
    {
        CResampleBase::DestroyInstance (resampler);
        throw std::bad_alloc();
    }
    // The destructor does not run when a constructor throws, so the resampler, a raw pointer, has
    // to be released by the handler below.
    try
    {
        resampled = Vector<float> (static_cast<int> (outputRate * static_cast<float> (maxBlockFrames) / inputRate) + 256);
        if (! blockSource.Init (1, frameLength, frameLength / 2, true))
            throw std::bad_alloc();
        pitchExtraction.init();

        // Length of the whole file at the analysis rate. Divided by the hop it gives the number of
        // frames to reserve, so that a file of the announced length need not make the series grow.
        const double expected = std::ceil (static_cast<double> (outputRate / inputRate) * fileSizeInFrames);
        // Finish adds the frames of the last window's remainder: reserved too, so that the series are
        // not copied into larger ones at the very end, when they are largest.
        const double finishFrames = static_cast<double> (frameLength / hopSize) + 2.0;
        const int capacity = static_cast<int> (std::min (std::floor (expected / hopSize) + 1.0 + finishFrames, largestReservedCapacity));
        // Five seconds' worth of frames.
        const int growthStep = static_cast<int> (std::lround (outputRate * 5.0 / hopSize));
        const float* axis = pitchExtraction.getBinFrequencies().data;
        pitchSeries = makeSeries (capacity, growthStep, Ferlo::PitchExtraction::numPitchBins, axis);
        // makeSeries copies the first `dimension` frequencies, so the bass axis is the beginning
        // of the pitch axis.
        bassSeries = makeSeries (capacity, growthStep, Ferlo::PitchExtraction::numBassBins, axis);
        tuning = std::make_unique<TuningFrequencyEstimation> (Ferlo::PitchExtraction::getLowestBinFrequency(),
                                                              Ferlo::PitchExtraction::binsPerSemitone, Ferlo::PitchExtraction::numPitchBins);
    }
    catch (...)
    {
        CResampleBase::DestroyInstance (resampler);
        throw;
    }
}

FerloFrontEnd::~FerloFrontEnd()
{
    CResampleBase::DestroyInstance (resampler);
}

// The count is limited to 1..16, and 1 means analysis on the calling thread without a batch. The
// queue is part of the batch that is replaced here, so the count belongs to a moment when no
// frames are queued, such as before the first Process.
void FerloFrontEnd::setNumThreads (int numThreads)
{
    const int count = std::clamp (numThreads, 1, 16);
    if (count == 1)
    {
        batch.reset();
        return;
    }

    // Built completely before it replaces the current batch, so a failed allocation leaves the old
    // setup working.
    auto newBatch = std::make_unique<Batch>();
    newBatch->extractions.reserve (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
    {
        newBatch->extractions.push_back (std::make_unique<Ferlo::PitchExtraction>());
        newBatch->extractions.back()->init();
    }
    newBatch->team = std::make_unique<WorkerTeam> (count);
    batch = std::move (newBatch);
}

void FerloFrontEnd::queueFrame (const float* samples)
{
    // The samples are copied because the caller's frame buffer is filled again for the next
    // window. A full queue is analysed at once, which resets numQueued and keeps the slot index
    // below maxFrames.
    std::copy (samples, samples + frameLength, batch->frames.data + static_cast<size_t> (batch->numQueued) * frameLength);
    if (++batch->numQueued == Batch::maxFrames)
        analyseQueuedFrames();
}

void FerloFrontEnd::analyseQueuedFrames()
{
    // Nothing to do without a batch or with an empty queue, so Finish can call this in either
    // mode.
    if (batch == nullptr || batch->numQueued == 0)
        return;

    auto& b = *batch;
    // Each task writes only to the slots of its own frame index, and the participant number picks
    // the extraction object, so participants share no working state and need no lock.
    b.team->run (b.numQueued, [&b] (int index, int participant)
                 {
                     const Vector<float>::Section in (b.frames.data + static_cast<size_t> (index) * frameLength, frameLength);
                     Vector<float>::Section pitch (b.pitchFrames.data + static_cast<size_t> (index) * Ferlo::PitchExtraction::numPitchBins,
                                                   Ferlo::PitchExtraction::numPitchBins);
                     Vector<float>::Section bass (b.bassFrames.data + static_cast<size_t> (index) * Ferlo::PitchExtraction::numBassBins,
                                                  Ferlo::PitchExtraction::numBassBins);
                     b.extractions[static_cast<size_t> (participant)]->analyse (in, pitch, bass);
                 });

    // Appended in the order of the frames, as one thread would have.
    for (int i = 0; i < b.numQueued; ++i)
    {
        // The time comes from the frame count rather than from adding up hops, so rounding errors
        // do not accumulate. analyseFrame uses the same formula, which keeps times alike in both
        // modes.
        const float time = static_cast<float> (hopSize * frameCount) / outputRate;
        pitchSeries->Append (b.pitchFrames.data + static_cast<size_t> (i) * Ferlo::PitchExtraction::numPitchBins, time);
        bassSeries->Append (b.bassFrames.data + static_cast<size_t> (i) * Ferlo::PitchExtraction::numBassBins, time);
        ++frameCount;
    }
    b.numQueued = 0;
}

void FerloFrontEnd::analyseFrame()
{
    pitchExtraction.analyse (frame, pitchFrame, bassFrame);
    const float time = static_cast<float> (hopSize * frameCount) / outputRate;
    pitchSeries->Append (pitchFrame.data, time);
    bassSeries->Append (bassFrame.data, time);
    ++frameCount;
}

bool FerloFrontEnd::Process (float* const* channels, int numFrames)
{
    if (numFrames > maxBlockFrames || numFrames < 0)
        return false;
    if (numFrames == 0)
        return true;

    // The channels are added up without dividing by their number, unlike in Downmix.
    vmrfZero (mono.data, numFrames);
    for (int c = 0; c < numChannels; ++c)
        vmrfAdd (mono.data, channels[c], numFrames);

    // The clamp turns a negative result into 0 and keeps the count within the output buffer.
    const int produced = std::clamp (resampler->Process (mono.data, resampled.data, inputRate, outputRate, 1, numFrames), 0, resampled.size);
    float* input = resampled.data;
    if (! blockSource.SetInput (&input, produced))
        return true;
    // Points at the member `frame` because analyseFrame reads its input from there.
    float* frameData = frame.data;
    while (blockSource.PeekBlock (&frameData, frameLength))
    {
        if (batch != nullptr)
            queueFrame (frameData);
        else
            analyseFrame();
        blockSource.Advance (hopSize);
    }
    // The next call overwrites the resampled buffer, so samples not yet used have to be taken over
    // by the block source before this one returns.
    blockSource.StoreInput();
    return true;
}

void FerloFrontEnd::Finish()
{
    // The queued frames come first; otherwise the tail frames below would be appended ahead of
    // them with the wrong times.
    analyseQueuedFrames();
    blockSource.StoreInput();
    float* frameData = frame.data;
    const int remaining = std::clamp (blockSource.GetRemaining (&frameData), 0, frameLength);
    // Zeros replace whatever an earlier window left behind the remaining samples.
    std::fill (frame.data + remaining, frame.data + frameLength, 0.f);

    // Counts the windows that still hold at least half a frame of real samples. If frameLength
    // were 8 and hopSize 2, 7 remaining samples would give floor(3 / 2) + 1 = 2 windows, holding 7
    // and 5 samples. With 3 samples the count is 0, yet the loop still analyses one window.
    const int count = static_cast<int> (std::floor (static_cast<float> (remaining - frameLength / 2) / static_cast<float> (hopSize))) + 1;
    for (int i = 1;; ++i)
    {
        analyseFrame();
        if (i >= count)
            break;
        // Slides the window on by one hop. Copying towards the front is well defined for
        // overlapping ranges, and the gap at the end is filled with zeros.
        std::copy (frame.data + hopSize, frame.data + frameLength, frame.data);
        std::fill (frame.data + frameLength - hopSize, frame.data + frameLength, 0.f);
    }

    const int frames = pitchSeries->GetNumFrames();
    const int dimension = pitchSeries->GetDimension();
    // The average spectrum over all frames; the additions rely on it starting at zero.
    Vector<float> mean (dimension);
    for (int k = 0; k < frames; ++k)
        vmrfAdd (mean.data, pitchSeries->GetFrame (k), dimension);
    if (frames > 0)
        vmrfMulC (mean.data, 1.f / static_cast<float> (frames), dimension);
    // The estimator was built for numPitchBins values. Series put in by ReplaceSeries may have
    // another dimension, and then the tuning stays as it is.
    if (dimension == Ferlo::PitchExtraction::numPitchBins)
        tuningFrequency = tuning->Estimate (mean);
}

// Accepts a quarter tone either side of 440 Hz, about 427.5 to 452.9 Hz. NaN fails the comparison
// and is refused, and a refused value leaves the current tuning in place.
bool FerloFrontEnd::SetTuningFrequency (float hertz) noexcept
{
    const double lowest = 440.0 * std::pow (2.0, -1.0 / 24.0);
    const double highest = 440.0 * std::pow (2.0, 1.0 / 24.0);
    const auto value = static_cast<double> (hertz);
    if (! (value >= lowest && value <= highest))
        return false;
    tuningFrequency = hertz;
    return true;
}

std::vector<float> FerloFrontEnd::GetAxis (const CTimeSeries<float>& series) const
{
    if (const auto* info = dynamic_cast<const PitchResultInfo*> (series.GetInfo()))
        return info->getFrequencies();
    const Vector<float>& own = pitchExtraction.getBinFrequencies();
    std::vector<float> axis (static_cast<size_t> (series.GetDimension()));
    // Without axis info the extraction's own frequencies are used, continued past their end at 36
    // bins per octave: the first extra bin is the last frequency times 2^(1/36), the 36th is twice
    // it.
    for (int i = 0; i < series.GetDimension(); ++i)
        axis[static_cast<size_t> (i)] = i < own.size ? own.data[i] : own.data[own.size - 1] * std::pow (2.f, static_cast<float> (i - own.size + 1) / 36.f);
    return axis;
}

std::unique_ptr<CTimeSeries<float>> FerloFrontEnd::ComputeChroma() const
{
    // Without a tuning of its own (a chunk without one, never finished) the chroma is folded at 440 Hz.
    const float foldingTuning = tuningFrequency > 0.f ? tuningFrequency : 440.f;
    const auto pitchAxisValues = GetAxis (*pitchSeries);
    const auto bassAxisValues = GetAxis (*bassSeries);
    Vector<float> pitchAxis (static_cast<int> (pitchAxisValues.size())), bassAxis (static_cast<int> (bassAxisValues.size()));
    std::copy (pitchAxisValues.begin(), pitchAxisValues.end(), pitchAxis.data);
    std::copy (bassAxisValues.begin(), bassAxisValues.end(), bassAxis.data);
    SimpleChroma trebleFolding (pitchAxis, foldingTuning);
    SimpleChroma bassFolding (bassAxis, foldingTuning);

    // The shorter series sets the length, so both GetFrame calls below stay in range.
    const int frames = std::min (pitchSeries->GetNumFrames(), bassSeries->GetNumFrames());
    auto chroma = std::make_unique<CTimeSeries<float>>();
    // One spare frame: a series grows once its frame count + 1 reaches the capacity, and the last append
    // would otherwise copy the whole chroma into a larger store.
    chroma->Init (frames + 1, pitchSeries->GetGrowthStep(), 24);
    float values[24];
    for (int k = 0; k < frames; ++k)
    {
        // Treble goes to values 0 to 11 and bass to 12 to 23. Each half is scaled on its own, so a
        // loud bass does not shrink the treble.
        foldGroup (trebleFolding, pitchSeries->GetFrame (k), pitchSeries->GetDimension(), values);
        foldGroup (bassFolding, bassSeries->GetFrame (k), bassSeries->GetDimension(), values + 12);
        chroma->Append (values, pitchSeries->GetTime (k));
    }
    return chroma;
}

// `pitch` must not be null, as its length is read here. Taking frameCount from it lets frames
// analysed later continue the times of the new series.
void FerloFrontEnd::ReplaceSeries (std::unique_ptr<CTimeSeries<float>> pitch, std::unique_ptr<CTimeSeries<float>> bass) noexcept
{
    pitchSeries = std::move (pitch);
    bassSeries = std::move (bass);
    frameCount = pitchSeries->GetNumFrames();
}
