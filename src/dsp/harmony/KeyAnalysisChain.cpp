/*
 * Accumulates a song's pitch salience block by block and finally turns it into a tuning estimate
 * and a chroma vector. init comes first, then optionally setNumThreads, then process for
 * successive input. process cuts the resampled signal into overlapping blocks, which are either
 * analysed at once or queued in a batch that flush spreads over the worker threads; both ways end
 * in addToSums. With a batch, flush must run after the last process so that finish sees the queued
 * blocks.
 */
#include "dsp/harmony/KeyAnalysisChain.h"

#include "dsp/harmony/NormaliseL1.h"
#include "dsp/harmony/SimpleChroma.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>

namespace
{
// Conversion to float rounds to nearest and can land just outside the bound; one nextafter step
// brings it back in. The targets 1000 and 0 give the right direction for bounds between them, here
// about 427.5 and 452.9 Hz.
float roundedInward (double bound, bool isLowerBound) noexcept
{
    float value = static_cast<float> (bound);
    if (isLowerBound && static_cast<double> (value) < bound)
        value = std::nextafter (value, 1000.f);
    if (! isLowerBound && static_cast<double> (value) > bound)
        value = std::nextafter (value, 0.f);
    return value;
}
} // namespace

float KeyAnalysisChain::getLowestTuningFrequency() noexcept
{
    return roundedInward (440.0 * std::pow (2.0, -1.0 / 24.0), true);
}

float KeyAnalysisChain::getHighestTuningFrequency() noexcept
{
    return roundedInward (440.0 * std::pow (2.0, 1.0 / 24.0), false);
}

void KeyAnalysisChain::init (float inputRate, int maxInputFramesToUse)
{
    constexpr int numBins = PitchExtraction::numBins;
    maxInputFrames = maxInputFramesToUse;
    // Order matters from here: the bin frequencies come from the extraction, the resampler
    // determines the size of its output buffer, and the tuning estimator needs the first bin
    // frequency.
    pitchExtraction = std::make_unique<PitchExtraction>();
    binFrequencies = pitchExtraction->getBinFrequencies();
    frameSalience = Vector<float> (numBins);
    rawSum = Vector<float> (numBins);
    normalisedSum = Vector<float> (numBins);
    block = Vector<float> (blockLength);
    resample = std::make_unique<Resample> (inputRate, PitchExtraction::sampleRate, maxInputFrames);
    resampled = Vector<float> (resample->getMaxNumOfOutputFrames());
    tuning = std::make_unique<TuningFrequencyEstimation> (binFrequencies.data[0], PitchExtraction::binsPerSemitone, numBins);
    // 2048 zeros in front of the song centre the first block on its start.
    fifo.Init (1, blockLength, blockLength / 2, true);
    numAnalysedBlocks = 0;
    batch.reset();
}

void KeyAnalysisChain::setNumThreads (int numThreads)
{
    const int count = std::clamp (numThreads, 1, 16);
    if (count == 1)
    {
        batch.reset();
        return;
    }

    // Assembled aside, so a failed allocation or thread start leaves batch as it was. Replacing a
    // batch drops blocks still queued in it, hence the call before the first process.
    auto newBatch = std::make_unique<Batch>();
    newBatch->extractions.reserve (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        newBatch->extractions.push_back (std::make_unique<PitchExtraction>());
    newBatch->team = std::make_unique<WorkerTeam> (count);
    batch = std::move (newBatch);
}

void KeyAnalysisChain::flush() noexcept
{
    if (batch == nullptr || batch->numQueued == 0)
        return;

    auto& b = *batch;
    b.team->run (b.numQueued, [&b] (int index, int participant)
                 {
                     Vector<float>::Section samples (b.blocks.data + static_cast<size_t> (index) * blockLength, blockLength);
                     float rms = 0.f;
                     vmrfRms (samples.data, &rms, blockLength);
                     // Each index writes only its own element, and separate char elements may be
                     // written by different threads at once, which packed bools would not allow. A
                     // 0 also tells the summing loop that this salience slot was not filled.
                     b.loud[static_cast<size_t> (index)] = rms >= silenceThreshold ? 1 : 0;
                     if (rms < silenceThreshold)
                         return;
                     Vector<float>::Section salience (b.saliences.data + static_cast<size_t> (index) * PitchExtraction::numBins,
                                                      PitchExtraction::numBins);
                     b.extractions[static_cast<size_t> (participant)]->process (samples, salience);
                 });

    // Summed in the order of the blocks, as one thread would have.
    for (int i = 0; i < b.numQueued; ++i)
        if (b.loud[static_cast<size_t> (i)] != 0)
        {
            // Float addition depends on its order, so adding inside the workers would let the sums
            // vary with thread scheduling.
            Vector<float>::Section salience (b.saliences.data + static_cast<size_t> (i) * PitchExtraction::numBins, PitchExtraction::numBins);
            addToSums (salience);
        }
    b.numQueued = 0;
}

void KeyAnalysisChain::process (const float* mono, int numFrames) noexcept
{
    if (numFrames <= 0 || resample == nullptr)
        return;

    // The buffer was sized for maxInputFrames, so numFrames must not exceed that.
    const int numResampled = std::clamp (resample->process (mono, numFrames, resampled.data), 0, resampled.size);
    float* input = resampled.data;
    if (! fifo.SetInput (&input, numResampled))
        return;

    float* blockData = block.data;
    // Reading a whole block but advancing by only hopSize lets neighbouring blocks share 3584
    // samples.
    while (fifo.GetNumFramesAvailable() >= blockLength)
    {
        if (batch != nullptr)
        {
            float* slot = batch->blocks.data + static_cast<size_t> (batch->numQueued) * blockLength;
            fifo.PeekBlock (&slot, blockLength);
            fifo.Advance (hopSize);
            // Flushing at the 64th block resets the queue before the next slot would lie past the
            // end of the batch buffers.
            if (++batch->numQueued == Batch::maxBlocks)
                flush();
            continue;
        }
        fifo.PeekBlock (&blockData, blockLength);
        fifo.Advance (hopSize);
        analyseBlock();
    }
    // The resampled buffer is overwritten by the next call: keep the unconsumed rest in the ring.
    fifo.StoreInput();
}

// The single-thread counterpart of the work in flush; threshold and steps must stay the same in
// both for the sums to agree.
void KeyAnalysisChain::analyseBlock() noexcept
{
    float rms = 0.f;
    vmrfRms (block.data, &rms, blockLength);
    if (rms < silenceThreshold)
        return;

    pitchExtraction->process (block, frameSalience);
    addToSums (frameSalience);
}

void KeyAnalysisChain::addToSums (Vector<float>& salience) noexcept
{
    // The raw sum must come first, because normaliseL1 rewrites salience in place. Two blocks with
    // sums 4 and 1 add 4 and 1 to rawSum but 1 each to normalisedSum, so strong blocks do not
    // dominate the chroma.
    vmrfAdd (rawSum.data, salience.data, salience.size);
    if (salience.sum() != 0.f)
        normaliseL1 (salience);
    vmrfAdd (normalisedSum.data, salience.data, salience.size);
    ++numAnalysedBlocks;
}

float KeyAnalysisChain::finish (Vector<float>& chroma) const
{
    float tuningFrequency = tuning->Estimate (rawSum);
    // Replaced before the clamp, because std::clamp would pass a NaN through.
    if (! std::isfinite (tuningFrequency))
        tuningFrequency = 440.f;
    tuningFrequency = std::clamp (tuningFrequency, getLowestTuningFrequency(), getHighestTuningFrequency());

    SimpleChroma folding (binFrequencies, tuningFrequency);
    folding.Process (normalisedSum);
    folding.GetResult (chroma);
    if (chroma.sum() != 0.f)
        normaliseL1 (chroma);
    return tuningFrequency;
}
