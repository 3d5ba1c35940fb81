/*
 * Keeps the positions, hops and factors that a derived core advances, and mixes channels before
 * analysis and unmixes them after synthesis. Init derives the FFT size and hops first because
 * InitProcessing builds on them, and Reset likewise restores the base state before ResetProcessing
 * runs. Rate limits are exclusive, so exactly 32000 Hz already gets 4096.
 */
#include "dsp/timestretch/DraltoCoreBase.h"

#include "dsp/vector/VectorOperations.h"

#include <cmath>

CDraltoCoreBase::CDraltoCoreBase (int numChannels, float sampleRateToUse, float minStretchToUse)
    : minStretch (minStretchToUse),
      sampleRate (sampleRateToUse),
      userCutOff (sampleRateToUse * 0.5f),
      channels (numChannels)
{
    vmrfInitDispatch (-1);
    fftSize = getFftSizeForSampleRate (sampleRate);
    halfFft = fftSize / 2;
    analysisHop = synthesisHop = inputHopInEffect = outputHopInEffect = primingAnalysisHop = fftSize / 8;
}

int CDraltoCoreBase::getFftSizeForSampleRate (float rate) noexcept
{
    if (rate < 32000.0f)
        return 2048;
    if (rate < 64000.0f)
        return 4096;
    if (rate < 128000.0f)
        return 8192;
    if (rate < 256000.0f)
        return 16384;
    return 32768;
}

int CDraltoCoreBase::Init()
{
    fftSize = getFftSizeForSampleRate (sampleRate);
    halfFft = fftSize / 2;
    analysisHop = synthesisHop = inputHopInEffect = outputHopInEffect = fftSize / 8;
    return InitProcessing();
}

void CDraltoCoreBase::resetBase()
{
    analysisHop = synthesisHop = inputHopInEffect = outputHopInEffect = fftSize / 8;
    primingAnalysisHop = analysisHop;
    halfFft = fftSize / 2;
    // Starts half an FFT early: with 4096 and a hop of 512 the position is -2048 and reaches 0
    // after four input hops.
    inputPosition = -static_cast<double> (fftSize / 2);
    firstFrame = 1;
    stepNumber = stepsPerFrame = skippedSteps = spareCounter = 0;
    latencyOffset = primingOffset = 0;
    freeze = consumeInputWhileFrozen = 0;
    repeatCount = 1;
    repeatIndex = 0;
    nominalOutputPosition = outputPosition = expectedOutputPosition = sparePosition = 0.0;
    primingPosition = 0;
    noResampling = 0;
    stretchPerPass = pitch = resamplingRatio = inversePitch = inverseStretchPerPass = spareFactor = 1.0f;
}

int CDraltoCoreBase::Reset()
{
    resetBase();
    ResetProcessing();
    return 0;
}

std::int64_t CDraltoCoreBase::GetInputPosition()
{
    const int count = repeatCount > 0 ? repeatCount : 1;
    // An index of 1 means the analysed pass has just finished, so it maps to offset 0. With a
    // count of 3, indices 1, 2 and 0 give 0, 1/3 and 2/3 of the input hop.
    const double cycle = static_cast<double> ((repeatIndex + count - 1) % count) / count;
    return static_cast<std::int64_t> (cycle * inputHopInEffect + inputPosition);
}

std::int64_t CDraltoCoreBase::GetLatencyPosition()
{
    return GetInputPosition() + latencyOffset;
}

int CDraltoCoreBase::GetRepeatCountForStretch (float stretch)
{
    // The negated comparison also sends NaN here instead of into the loop.
    if (! (stretch > maxStretchPerPass))
        return 1;
    for (int n = 2;; ++n)
    {
        const float perPass = stretch / static_cast<float> (n);
        // A stretch of 7 gives 2 passes of 3.5; a stretch of 8 skips 2, because 4.0 is whole, and
        // gives 3 passes of about 2.67.
        if (perPass <= 4.0f && perPass != std::floor (perPass))
            return n;
        if (n > 1 << 20)
            return n; // unreachable for finite stretches; keeps the loop bounded
    }
}

void CDraltoCoreBase::CoupleChannels (float** buffer, int numFrames)
{
    if (channels == 2)
    {
        if (stereoInputMode != 0)
            return;
        float* left = buffer[0];
        float* right = buffer[1];
        for (int i = 0; i < numFrames; ++i)
        {
            // Equal samples of 1 become 1.0 and 0.2; decoupling returns 1.2 / 1.2 and 0.8 / 0.8.
            const float l = 0.6f * left[i];
            const float r = 0.4f * right[i];
            left[i] = l + r;
            right[i] = l - r;
        }
    }
    else if (channels > 2)
    {
        // Runs downwards so that each channel adds a neighbour that is already accumulated: 1, 2,
        // 3 becomes 6, 5, 3.
        for (int c = channels - 2; c >= 0; --c)
            for (int i = 0; i < numFrames; ++i)
                buffer[c][i] += buffer[c + 1][i];
    }
}

void CDraltoCoreBase::DecoupleChannels (float** buffer)
{
    decoupleChannels (buffer, synthesisHop);
}

void CDraltoCoreBase::decoupleChannels (float** buffer, int numFrames)
{
    if (channels == 2)
    {
        if (stereoInputMode != 0)
            return;
        float* a = buffer[0];
        float* b = buffer[1];
        for (int i = 0; i < numFrames; ++i)
        {
            const float sum = a[i];
            const float difference = b[i];
            a[i] = (sum + difference) / 1.2f;
            b[i] = (sum - difference) / 0.8f;
        }
    }
    else if (channels > 2)
    {
        // Runs upwards because buffer[c] must still hold its running sum when it is subtracted: 6,
        // 5, 3 returns to 1, 2, 3.
        for (int c = 1; c < channels; ++c)
            for (int i = 0; i < numFrames; ++i)
                buffer[c - 1][i] -= buffer[c][i];
    }
}
