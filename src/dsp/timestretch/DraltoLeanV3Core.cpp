/*
 * Runs a phase vocoder step by step and resamples its output by the pitch, so a vocoder pass
 * stretches by stretch × pitch and the resampler takes the pitch part back out of the duration.
 * SetStretchPitchFactor turns the two factors into a repeat count, integer hops and position
 * targets; ProcessStep then couples the input, steps the vocoder, advances the repeat cycle and,
 * on the completing step, decouples and resamples. Large stretches and freezing share repeatIndex
 * and repeatCount, where a nonzero index means a pass without new analysis. The gap between
 * outputPosition and expectedOutputPosition is worked off by bending the resampling ratio.
 */
#include "dsp/timestretch/DraltoLeanV3Core.h"

#include <algorithm>
#include <cmath>
#include <new>

CDraltoLeanV3Core::CDraltoLeanV3Core (int numChannels, float sampleRateToUse, float minStretchToUse)
    : CDraltoCoreBase (numChannels, sampleRateToUse, minStretchToUse),
      resampler (numChannels, 4096, 1)
{
    vocoder.SetSecondInputMode (0);
}

int CDraltoLeanV3Core::Init()
{
    try
    {
        // The base call chooses fftSize and, through InitProcessing, prepares the vocoder and
        // resets the state, so the resampler can be sized afterwards.
        const int result = CDraltoCoreBase::Init();
        if (result != 0)
            return result;
        if (resampler.Init (fftSize) != 0)
            return 1;
    }
    catch (const std::bad_alloc&)
    {
        return 1000001;
    }
    resampler.Reset();
    userCutOff = sampleRate * 0.5f;
    stepsPerFrame = CPhaseVocoderV3::GetStepsPerChannel() * channels;
    return 0;
}

int CDraltoLeanV3Core::InitProcessing()
{
    if (vocoder.Init (fftSize, analysisHop, synthesisHop, 1.0f, channels) != 0)
        return 1;
    resetBase();
    ResetProcessing();
    return 0;
}

void CDraltoLeanV3Core::ResetProcessing()
{
    vocoder.Reset();
    vocoder.SetSecondInputMode (1);
    vocoder.SetHopsAndStretch (fftSize, analysisHop, synthesisHop, 1.0f);
    vocoder.SetSecondInputMode (0);
    secondInputMode = 0;
}

int CDraltoLeanV3Core::Reset()
{
    resetBase();
    ResetProcessing();
    resampler.Reset();
    userCutOff = sampleRate * 0.5f;
    // resetBase has cleared stepsPerFrame to 0; without this, GetNumSteps (0) would report no
    // steps for the first frame.
    stepsPerFrame = CPhaseVocoderV3::GetStepsPerChannel() * channels;
    return 0;
}

int CDraltoLeanV3Core::ProcessStepSingle (float** input, float** output, int step)
{
    return ProcessStep (input, nullptr, output, step);
}

int CDraltoLeanV3Core::ProcessStep (float** input, float** secondInput, float** output, int step)
{
    const int stepsPerCycle = CPhaseVocoderV3::GetStepsPerChannel() * channels;
    stepNumber = step;
    if (step == 0)
    {
        inputPosition += inputHopInEffect;
        CoupleChannels (input, analysisHop);
        if (secondInput != nullptr)
            CoupleChannels (secondInput, synthesisHop);
    }
    // Repeated passes begin at step skippedSteps, so the input work tied to step 0 has to happen
    // here for them.
    if (consumeInputWhileFrozen != 0 && repeatIndex != 0 && step == skippedSteps)
    {
        // A frozen frame that still consumes input shifts the histories without analysing them.
        CoupleChannels (input, analysisHop);
        inputPosition += inputHopInEffect;
        for (int c = 0; c < channels; ++c)
            vocoder.ProcessStep (input, nullptr, nullptr, -c - 1);
    }

    vocoder.ProcessStep (input, secondInput, output, step);

    // Advancing the cycle on the last step comes before the skip logic below, which must already
    // describe the next frame. With a count of 3 the index runs 0, 1, 2, 0; a frozen core stays at
    // 1.
    if (step % stepsPerCycle == stepsPerCycle - 1)
        repeatIndex = freeze != 0 ? 1 : (repeatIndex + 1) % std::max (1, repeatCount);
    // In a repeated pass, jumps over the leading steps of the next channel, or of the first
    // channel of the next frame.
    if (repeatIndex != 0 && step % CPhaseVocoderV3::GetStepsPerChannel() == 4)
        stepNumber += skippedPerChannel;
    skippedSteps = repeatIndex != 0 ? skippedPerChannel : 0;

    stepNumber = (stepNumber + 1) % stepsPerCycle;
    // The wrapped step number equals the starting step of the next frame exactly when this frame
    // has finished.
    if (stepNumber != skippedSteps)
        return 0;

    // The frame is complete.
    stepsPerFrame = (CPhaseVocoderV3::GetStepsPerChannel() - skippedSteps) * channels;
    resamplingRatio = pitch;
    // Truncation ignores a drift of less than one frame.
    const auto drift = static_cast<int> (outputPosition - expectedOutputPosition);
    if (drift != 0)
    {
        // The 1.25 factor keeps the correction between 0.2 and 1.8 times the pitch. With an FFT
        // size of 4096 and a drift of 512, m is 2048 and the ratio rises by a quarter, so a hop of
        // 1024 at pitch 1 advances outputPosition by 819.2 instead of 1024 and closes part of the
        // gap.
        const double m = std::max (static_cast<double> (fftSize / 2), std::abs (drift) * 1.25);
        resamplingRatio = static_cast<float> ((m + drift) / m * pitch);
    }
    firstFrame = 0;
    const int h = outputHopInEffect;
    nominalOutputPosition += h / static_cast<double> (pitch);
    expectedOutputPosition += h / static_cast<double> (pitch);
    outputPosition += h / static_cast<double> (resamplingRatio);

    // Channels are separated before resampling, so an owner that does its own resampling also
    // receives plain channels.
    DecoupleChannels (output);
    if (noResampling != 0)
        return h;
    return Resample (output, h, output, resamplingRatio);
}

int CDraltoLeanV3Core::Resample (float** input, int numFrames, float** output, float ratio)
{
    return resampler.Process (input, numFrames, output, ratio);
}

void CDraltoLeanV3Core::SkipFrame (float** input)
{
    // Moves the input position and vocoder histories only; the repeat cycle and output positions
    // stay as they were.
    CoupleChannels (input, analysisHop);
    inputPosition += inputHopInEffect;
    for (int c = 0; c < channels; ++c)
        vocoder.ProcessStep (input, nullptr, nullptr, -c - 1);
}

int CDraltoLeanV3Core::GetNumSteps (int numFrames)
{
    if (numFrames == 0)
        return stepsPerFrame;
    int steps = 0;
    // Predicts the cycle without changing it: with a count of 3 and an index of 1, frames 0 and 1
    // are repeated and frame 2 is a full one.
    for (int k = 0; k < numFrames; ++k)
        steps += (freeze == 0 && (k + repeatIndex) % std::max (1, repeatCount) == 0) ? GetStepsOfFullFrame()
                                                                                      : GetStepsOfRepeatedFrame();
    return steps;
}

int CDraltoLeanV3Core::SetHopsForStretch (float* stretch)
{
    // Larger stretches get smaller analysis hops, which keeps the synthesis hop a small part of
    // the FFT size. repeatCount must be up to date, since repeated passes take fftSize / 32
    // whatever the stretch.
    analysisHop = fftSize / 4;
    const float s = *stretch;
    if (repeatCount > 1 || s > maxStretchPerPass)
        analysisHop = fftSize / 32;
    else if (s <= 2.2f)
        analysisHop = fftSize / 8;
    else if (s <= 3.2f)
        analysisHop = fftSize / 16;
    else if (s <= 5.2f)
        analysisHop = fftSize / 32;
    else if (s <= 10.0f)
        analysisHop = fftSize / 64;
    // Truncating to whole frames quantises the stretch: an analysis hop of 512 at 1.3 gives 665,
    // so the caller gets back about 1.2988.
    synthesisHop = static_cast<int> (static_cast<float> (analysisHop) * s);
    *stretch = static_cast<float> (synthesisHop) / static_cast<float> (analysisHop);
    return synthesisHop;
}

int CDraltoLeanV3Core::SetStretchPitchFactor (float* stretch, float* pitchToUse, int pitchAdjusted, int smooth)
{
    const float s = *stretch;
    const float t = *pitchToUse;
    // Beyond these limits one frame's output would not fit the buffers sized at creation, or a block
    // would need more input than GetMaxFramesNeeded promised.
    if (! std::isfinite (s) || ! std::isfinite (t) || ! (s > 0.0f) || ! (t >= minPitch) || ! (t <= maxPitch))
        return 2;
    // Two finite factors can still overflow when multiplied, hence the finite test on the product.
    // Refusal happens before any member changes.
    const float product = s * t;
    if (product < minStretch || s < minStretch || ! std::isfinite (product))
        return 2;

    int g = 1;
    if (product > maxStretchPerPass)
    {
        // A stretch of 4 at pitch 2 needs 3 passes of about 2.667. Hops of 128 and 341 (FFT size
        // 4096) make that 2.6641, so the stretch written back is about 3.9961.
        g = GetRepeatCountForStretch (product);
        if (g != repeatCount)
        {
            // A different cycle length restarts at an analysed frame; the old index might not fit
            // the new count.
            repeatIndex = stepNumber = 0;
            stepsPerFrame = CPhaseVocoderV3::GetStepsPerChannel() * channels;
        }
    }
    else if (freeze == 0 && repeatCount != 1)
    {
        // The count of 2 that a frozen core carries is not a real repeat cycle, so it must not
        // trigger this restart.
        repeatIndex = stepNumber = 0;
        stepsPerFrame = CPhaseVocoderV3::GetStepsPerChannel() * channels;
    }
    repeatCount = g;

    pitch = t;
    inversePitch = 1.0f / t;
    stretchPerPass = t * s / static_cast<float> (g);
    SetHopsForStretch (&stretchPerPass);
    inverseStretchPerPass = 1.0f / stretchPerPass;

    if (pitchAdjusted != 0)
    {
        pitch = stretchPerPass * static_cast<float> (g) / s;
        inversePitch = 1.0f / pitch;
        *pitchToUse = pitch;
    }
    else
    {
        *stretch = stretchPerPass * inversePitch * static_cast<float> (g);
    }

    // Until a frame has run, the priming values follow the new hop. Later they stay fixed, so the
    // offsets below measure the hop change since the start.
    if (firstFrame != 0)
    {
        spareCounter = 0;
        primingAnalysisHop = analysisHop;
        inputPosition = -static_cast<double> (fftSize / 2);
        primingPosition = -(fftSize / 2);
    }
    vocoder.SetHopsAndStretch (fftSize, analysisHop, synthesisHop, stretchPerPass);
    // Resampling raises frequencies by the pitch, so bins above Nyquist / pitch would alias: at
    // 48000 Hz and pitch 2 the limit is 12000 Hz. Passing 1 keeps userCutOff intact for later
    // pitch changes.
    SetCutOffFrequency (std::min (userCutOff, sampleRate * 0.5f * inversePitch), 1);
    vocoder.SetFreeze (repeatCount > 6 || freeze != 0 ? 1 : 0);
    inputHopInEffect = analysisHop;
    outputHopInEffect = synthesisHop;

    const double a = fftSize / 2 + analysisHop - primingAnalysisHop;
    const double target = nominalOutputPosition - (a * inversePitch - a);
    // latencyOffset subtracts this truncated value from the same expression, so it is 0 before the
    // first frame.
    if (firstFrame != 0)
        primingOffset = static_cast<int> (a - (fftSize / 2) * inverseStretchPerPass);
    latencyOffset = static_cast<int> (a - (fftSize / 2) * inverseStretchPerPass - primingOffset);
    if (smooth != 0 && firstFrame == 0)
    {
        // Leaves outputPosition where it is and moves the expectation; ProcessStep then removes
        // the difference over the following frames.
        const double d = outputPosition - target;
        const double m = std::max (static_cast<double> (fftSize / 2), std::abs (d) * 1.25);
        resamplingRatio = static_cast<float> ((m + d) / m * pitch);
        expectedOutputPosition = target;
    }
    else
    {
        // Jumping sets both positions to the same value, so no drift remains to correct.
        outputPosition = expectedOutputPosition = target;
        resamplingRatio = pitch;
    }

    // The pass count was needed for choosing the hops above; a frozen core goes back to its count
    // of 2 afterwards.
    if (freeze != 0)
        repeatCount = 2;
    return 0;
}

namespace
{
/** frequency / sampleRate limited to [0, 1]; NaN gives 0 (std::clamp would pass it on to an int conversion). */
float fractionOfSampleRate (float frequency, float sampleRate) noexcept
{
    const float ratio = frequency / sampleRate;
    return ratio >= 0.0f ? std::min (ratio, 1.0f) : 0.0f;
}
} // namespace

void CDraltoLeanV3Core::SetCutOffFrequency (float frequency, int internal)
{
    if (internal == 0)
        userCutOff = frequency;
    const float fraction = fractionOfSampleRate (frequency, sampleRate);
    // Converts Hz to bins, capped at half the FFT size: 12000 Hz at 48000 Hz and 4096 gives 1024.
    vocoder.SetNumBins (std::min (fftSize / 2, static_cast<int> (fraction * static_cast<float> (fftSize))));
}

void CDraltoLeanV3Core::SetReplacementFrequency (float frequency)
{
    const float fraction = fractionOfSampleRate (frequency, sampleRate);
    vocoder.SetReplacementBin (static_cast<int> (fraction * static_cast<float> (fftSize)));
}

int CDraltoLeanV3Core::SetFreezeMode (int freezeToUse, int consumeInput)
{
    const int on = freezeToUse != 0 ? 1 : 0;
    if (on != freeze)
    {
        freeze = on;
        if (on != 0 && repeatCount > 1)
        {
            // Freezing is refused while a stretch is using the repeat cycle, and the flag set just
            // above is taken back.
            freeze = consumeInputWhileFrozen = 0;
            return 5000003;
        }
        if (on != 0)
        {
            vocoder.SetFreeze (1);
            repeatCount = 2;
        }
        else
        {
            vocoder.SetFreeze (0);
            // Restarts at step 0 so that the next frame analyses fresh input.
            repeatIndex = skippedSteps = stepNumber = 0;
            repeatCount = 1;
        }
        stepsPerFrame = (CPhaseVocoderV3::GetStepsPerChannel() - skippedSteps) * channels;
    }
    // Sits outside the change test, so input consumption can be switched while the core is already
    // frozen.
    consumeInputWhileFrozen = (on != 0 && consumeInput != 0) ? 1 : 0;
    return 0;
}

void CDraltoLeanV3Core::ScaleHops (float factor)
{
    // Sets the hops in effect too, so the next frame advances its positions by the scaled amounts.
    synthesisHop = outputHopInEffect = static_cast<int> (static_cast<float> (synthesisHop) * factor);
    analysisHop = inputHopInEffect = static_cast<int> (static_cast<float> (analysisHop) * factor);
    vocoder.SetHopsAndStretch (fftSize, analysisHop, synthesisHop, stretchPerPass);
}

int CDraltoLeanV3Core::GetPrimingOutputFrames()
{
    const int lag = noResampling != 0 ? 0 : 2;
    // Exact equality works because a jump assigns one value to both positions and frames without
    // drift advance them equally. At pitch 2 and an FFT size of 4096 this gives 1024 frames plus
    // the lag.
    if (expectedOutputPosition == outputPosition)
        return lag + static_cast<int> (static_cast<float> (fftSize / 2) * inversePitch);
    return lag + fftSize / 2;
}

int CDraltoLeanV3Core::GetMaxFramesPerFrame()
{
    const int savedAnalysis = analysisHop, savedSynthesis = synthesisHop;
    float s = minStretch;
    // This call overwrites the hop members, so they are saved before and restored after; the
    // vocoder is not told of the temporary values.
    SetHopsForStretch (&s);
    // With 4096 and a minimum stretch of 0.25 the hops are 512 and 128, so perFrame is 2176 / 128
    // + 1 = 18 and the result 9216.
    const double perFrame = static_cast<double> (fftSize / 2 + synthesisHop) / (analysisHop * static_cast<double> (minStretch)) + 1.0;
    const int result = static_cast<int> (analysisHop * perFrame);
    analysisHop = savedAnalysis;
    synthesisHop = savedSynthesis;
    return result;
}

int CDraltoLeanV3Core::FrameNeedsInput (int framesAhead)
{
    // A frozen core repeats every frame after the one in progress.
    if (freeze != 0)
        return (framesAhead == 0 && repeatIndex == 0) ? 1 : consumeInputWhileFrozen;
    // With a count of 3 and an index of 1, the frame two ahead is the next to be analysed.
    if ((framesAhead + repeatIndex) % std::max (1, repeatCount) == 0)
        return 1;
    return consumeInputWhileFrozen;
}

int CDraltoLeanV3Core::SetResetMarker (int position, int enable)
{
    vocoder.SetResetPosition (position, enable != 0);
    // Rounds to the nearest whole hop: position 1000 at a hop of 512 gives 2 frames.
    return (position + analysisHop / 2) / analysisHop;
}
