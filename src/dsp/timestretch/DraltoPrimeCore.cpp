/*
 * Runs each block of input through a band split, a PSOLA stretch on pitch marks, a phase vocoder
 * and a resampler, one numbered step per call. Split frames queue in splitFifo for the inner
 * driver, while the PSOLA result lies in workBuffer, where an inner frame reads its section as
 * second input and then overwrites it with its own output. The last step bends the resampling
 * ratio to pull the output position towards the expected one. Init must succeed before processing,
 * and setters that alter hops belong between frames, because they also recompute the step count
 * that locates the last step.
 */
#include "dsp/timestretch/DraltoPrimeCore.h"

#include "dsp/timestretch/FFTSplitV3.h"
#include "dsp/timestretch/PSOLAAnalysisIf.h"
#include "dsp/timestretch/PSOLASynthesisIf.h"
#include "dsp/timestretch/PitchMarksIf.h"

#include <algorithm>
#include <cmath>
#include <new>

using PSOLASynthForDraltoPrimeV3::CPSOLASynthesisIf;

namespace
{
constexpr float splitFrequencyHz = 1500.0f;
constexpr int markCapacity = 2048;
} // namespace

CDraltoPrimeCore::CDraltoPrimeCore (int numChannels, float sampleRateToUse, float minStretchToUse)
    : CDraltoCoreBase (numChannels, sampleRateToUse, minStretchToUse),
      resampler (numChannels, 4096, 1)
{
    splitBlock = fftSize / 4;
}

CDraltoPrimeCore::~CDraltoPrimeCore()
{
    release();
}

// Analysis and synthesis were created with the mark list, so they go before it. The lean pointer
// is only cleared, because the inner driver owns that core.
void CDraltoPrimeCore::release() noexcept
{
    CPSOLASynthesisIf::DestroyInstance (synthesis);
    synthesis = nullptr;
    CPSOLAAnalysisIf::DestroyInstance (analysis);
    analysis = nullptr;
    CPitchMarksIf::DestroyInstance (pitchMarks);
    pitchMarks = nullptr;
    if (split != nullptr)
        CFFTSplitV3::DestroyInstance (split);
    delete innerDriver; // deletes the inner lean core too
    innerDriver = nullptr;
    lean = nullptr;
}

void CDraltoPrimeCore::Exit()
{
    release();
}

// Resets only the base class state. The queued split frames, pitch marks and inner core keep their
// contents; Reset clears those as well.
int CDraltoPrimeCore::InitProcessing()
{
    resetBase();
    ResetProcessing();
    return 0;
}

// Builds the parts in order of dependency and ends in the reset state. Returns 0 on success, 1 if
// the base class or the resampler fails, and 1000001 for other failures. After the base class has
// succeeded, a failure releases whatever was built.
int CDraltoPrimeCore::Init()
{
    if (CDraltoCoreBase::Init() != 0)
        return 1;
    try
    {
        auto* innerCore = new CDraltoLeanV3Core (channels, sampleRate, minStretch);
        try
        {
            innerDriver = new CDraltoV3Direct (innerCore, channels);
        }
        catch (const std::bad_alloc&)
        {
            // The driver owns the core only once its constructor has finished. Until then no
            // member points to the core, so release() in the outer handler could not free it.
            delete innerCore;
            throw;
        }
        lean = innerCore;
        if (innerDriver->Init() != 0)
        {
            release();
            return 1000001;
        }

        // Computed again because the base Init has run since the constructor, so the block matches
        // the FFT size now in force.
        splitBlock = fftSize / 4;
        // Room for the largest output hop of a prime frame (1.5 FFT at a per-pass stretch of 6).
        workBuffer.Allocate (channels, 2 * fftSize);
        splitBuffer.Allocate (channels, 2 * fftSize);
        if (! splitFifo.Init (channels, 2 * fftSize, 0, true))
        {
            release();
            return 1000001;
        }
        maxFramesPerFrame = GetMaxFramesPerFrame();

        // The mark list must exist first: analysis and synthesis are both created with it and
        // share it, one filling the marks that the other reads.
        if (CPitchMarksIf::CreateInstance (pitchMarks) != 0 || pitchMarks->Allocate (markCapacity) != 0)
        {
            release();
            return 1000001;
        }
        if (resampler.Init (2 * fftSize) != 0)
        {
            release();
            return 1;
        }
        if (CPSOLAAnalysisIf::CreateInstance (analysis, pitchMarks, sampleRate, -1, channels, 0, 1, maxFramesPerFrame) != 0
            || CPSOLASynthesisIf::CreateInstance (synthesis, pitchMarks, synthesisHop, channels, 4 * maxFramesPerFrame) != 0)
        {
            release();
            return 1000001;
        }
        synthesis->SetGrainResamplingOff (1);
        synthesis->SetOnsetThreshold (0.7f);
        if (CFFTSplitV3::CreateInstance (split, static_cast<int> (sampleRate), channels, splitFrequencyHz, splitBlock, maxFramesPerFrame) != 0)
        {
            release();
            return 1000001;
        }
    }
    catch (const std::bad_alloc&)
    {
        release();
        return 1000001;
    }
    resetInternal();
    return 0;
}

void CDraltoPrimeCore::resetInternal()
{
    resampler.Reset();
    innerDriver->Reset();
    pitchMarks->Clear();
    analysis->Reset();
    split->Reset();
    synthesis->Reset();
    splitFifo.Reset (false);
    workBuffer.Clear();
    splitBuffer.Clear();
    // The inner core must deliver its stretched frames unresampled, because the last step of
    // ProcessStepSingle applies the pitch to the combined signal.
    lean->SetNoResampling (1);
    lean->SetReplacementFrequency (splitFrequencyHz);
    hopScale = 1.0f;
    splitOutputCount = outputOffset = endOfInput = innerFramesDone = frameInput = psolaFailed = 0;
    subStepBase = 3;
    // The frame of a reset core spans the split block, as after any factor setting.
    updateHops();
}

int CDraltoPrimeCore::Reset()
{
    resetBase();
    ResetProcessing();
    resetInternal();
    return 0;
}

// Number of inner analysis hops that fit into one input hop, at least 1. A hop of 256 in a block
// of 1024 gives 4.
int CDraltoPrimeCore::innerFramesPerFrame() const noexcept
{
    return std::max (1, inputHopInEffect / std::max (1, analysisHop));
}

// Tells whether the inner frame that many places ahead begins a new set of repeated passes and so
// needs a fresh analysis. With 3 passes and repeat index 1, the frame 2 ahead does: (2 + 1) % 3 is
// 0. While frozen, only the current frame can, and only at index 0.
bool CDraltoPrimeCore::innerFrameStartsCycle (int innerFramesAhead)
{
    if (lean->GetFreeze() != 0)
        return innerFramesAhead == 0 && lean->GetRepeatIndex() == 0;
    return (innerFramesAhead + lean->GetRepeatIndex()) % std::max (1, lean->GetRepeatCount()) == 0;
}

// Adds up the steps of the inner frames in the next prime frame, with one more for each to collect
// its output. The driver knows the count for frame 0; later ones are predicted from the repeat
// cycle. Four full stereo frames of 10 steps give 4 × 11 = 44, or 48 with ownSteps.
void CDraltoPrimeCore::computeSubSteps()
{
    const int f = innerFramesPerFrame();
    subSteps = 0;
    for (int k = 0; k < f; ++k)
    {
        const int steps = k == 0 ? innerDriver->GetNumSteps()
                                 : (innerFrameStartsCycle (k) ? lean->GetStepsOfFullFrame() : lean->GetStepsOfRepeatedFrame());
        subSteps += steps + 1;
    }
}

// Must run after any change to the inner core's hops or freeze state, since the hops and step
// counts cached here steer ProcessStepSingle. An analysis hop of 256 with a block of 1024 gives an
// input hop of 1024 and an output hop of 4 synthesis hops.
void CDraltoPrimeCore::updateHops()
{
    analysisHop = lean->GetAnalysisHop();
    synthesisHop = lean->GetSynthesisHop();
    inputHopInEffect = std::max (analysisHop, splitBlock);
    outputHopInEffect = synthesisHop * std::max (1, inputHopInEffect / std::max (1, analysisHop));
    innerSteps = innerDriver->GetNumSteps();
    computeSubSteps();
}

void CDraltoPrimeCore::pushSplitOutput (int numFrames)
{
    if (numFrames > 0 && splitFifo.SetInput (splitBuffer.channels, numFrames))
        splitFifo.StoreInput();
}

// A prime frame made up only of repeated passes needs no input. If one of its inner frames starts
// a cycle, input is needed unless the queue already covers all frames up to and including this
// one. Consuming input while frozen forces a 1.
int CDraltoPrimeCore::FrameNeedsInput (int framesAhead)
{
    if (lean->GetConsumeInput() != 0)
        return 1;
    const int f = innerFramesPerFrame();
    for (int k = framesAhead * f; k < (framesAhead + 1) * f; ++k)
        if (innerFrameStartsCycle (k))
            return splitFifo.GetNumFramesAvailable() < (framesAhead + 1) * inputHopInEffect ? 1 : 0;
    return 0;
}

int CDraltoPrimeCore::GetInputHop()
{
    return FrameNeedsInput (0) != 0 ? std::max (analysisHop, inputHopInEffect) : 0;
}

std::int64_t CDraltoPrimeCore::GetInputPosition()
{
    return innerDriver->GetInputPosition() - splitBlock;
}

std::int64_t CDraltoPrimeCore::GetLatencyPosition()
{
    return innerDriver->GetSourcePosition() - splitBlock;
}

// Moves the split, pitch marks and inner core forward without producing output. The synthesis is
// asked for zero frames so that it still takes in the signal. A remainder shorter than one
// analysis hop stays queued for the next call.
void CDraltoPrimeCore::SkipFrame (float** input)
{
    const int count = split->Process (input, splitBuffer.channels, workBuffer.channels, inputHopInEffect, 0.0f);
    pushSplitOutput (count);
    analysis->Process (workBuffer.channels, count);
    synthesis->SetNumOfOutputFrames (0);
    synthesis->Process (workBuffer.channels, count, workBuffer.channels);
    const int hop = lean->GetAnalysisHop();
    while (splitFifo.GetNumFramesAvailable() >= hop)
    {
        splitFifo.GetBlock (splitBuffer.channels, hop);
        lean->SkipFrame (splitBuffer.channels);
    }
}

int CDraltoPrimeCore::ProcessStep (float** input, float**, float** output, int step)
{
    return ProcessStepSingle (input, output, step);
}

// Steps 0 to 2 are the split, the PSOLA analysis and the PSOLA synthesis; the inner frames follow,
// and the last step resamples. Only that last step returns a frame count, the others return 0. The
// steps must be called in order, since each relies on buffers and counters left by the one before.
int CDraltoPrimeCore::ProcessStepSingle (float** input, float** output, int step)
{
    const int totalSteps = subSteps + ownSteps;
    stepNumber = (step + 1) % std::max (1, totalSteps);

    if (step == 0)
    {
        frameInput = GetInputHop();
        splitOutputCount = split->Process (input, splitBuffer.channels, workBuffer.channels, frameInput, 0.0f);
        pushSplitOutput (splitOutputCount);
        // The PSOLA signal is not used for repeated passes, consumed input or enlarged hops. It is
        // switched back on only at repeat index 0, so a cycle already under way does not change
        // mode.
        if (lean->GetRepeatCount() > 1 || lean->GetConsumeInput() != 0 || hopScale > 1.0f)
            lean->SetSecondInputMode (0);
        else if (lean->GetRepeatIndex() == 0)
            lean->SetSecondInputMode (1);
        outputOffset = innerFramesDone = psolaFailed = 0;
        return 0;
    }
    if (step == 1)
    {
        analysis->Process (workBuffer.channels, splitOutputCount);
        // Drops the oldest 128 marks so that the list stays well below its capacity, and moves the
        // synthesis index by the same amount so it still refers to the same mark. With 300 marks
        // and index 150, 172 marks and index 22 remain.
        if (pitchMarks->GetNumOfMarks() > 256 && synthesis->GetLastMarkIndex() > 128)
        {
            pitchMarks->KeepLast (pitchMarks->GetNumOfMarks() - 128);
            synthesis->ShiftMarkIndices (-128);
        }
        return 0;
    }
    if (step == 2)
    {
        synthesis->SetTime (static_cast<double> (lean->GetAnalysisHop() + innerDriver->GetInputPosition()));
        synthesis->SetNumOfOutputFrames (outputHopInEffect);
        psolaFailed = synthesis->Process (workBuffer.channels, splitOutputCount, workBuffer.channels) < 0 ? 1 : 0;
        subStepBase = 3;
        splitOutputCount = 0;
        endOfInput = 0;
        return 0;
    }
    if (step < totalSteps - 1)
    {
        // Once the queue has run short or all inner frames are done, the remaining steps do
        // nothing, so the frame still takes the number of steps announced.
        if (endOfInput != 0 || innerFramesDone >= innerFramesPerFrame())
            return 0;
        // Position within the current inner frame: 0 feeds it and runs its first step, innerSteps
        // collects its output, and those between run one step each. With 10 inner steps, step 3
        // feeds, 4 to 12 run and 13 collects, after which the base moves to 14.
        const int e = (step - subStepBase) % (innerSteps + 1);
        for (int c = 0; c < channels; ++c)
            workBuffer.work[c] = workBuffer.channels[c] + outputOffset;
        if (e == 0)
        {
            const int need = innerDriver->GetFramesNeededForFrame();
            if (splitFifo.GetNumFramesAvailable() < need)
            {
                endOfInput = 1;
                return 0;
            }
            splitFifo.GetBlock (splitBuffer.channels, need);
            innerDriver->PutInputWithSecond (splitBuffer.channels, workBuffer.work, need);
            innerDriver->RunStep();
        }
        else if (e == innerSteps)
        {
            const int produced = innerDriver->GetOutput (workBuffer.work);
            subStepBase += innerSteps + 1;
            // Read again for each inner frame, because a repeated pass takes fewer steps than a
            // full one.
            innerSteps = innerDriver->GetNumSteps();
            outputOffset += produced;
            ++innerFramesDone;
        }
        else
        {
            innerDriver->RunStep();
        }
        return 0;
    }

    // The frame is complete.
    innerSteps = innerDriver->GetNumSteps();
    computeSubSteps();
    resamplingRatio = pitch;
    const auto drift = static_cast<int> (outputPosition + sparePosition - expectedOutputPosition);
    if (drift != 0)
    {
        // Spreads the correction over at least half an FFT and limits it to between 0.2 and 1.8
        // times the pitch. A drift of 100 with an FFT of 4096 gives 2148 / 2048, about 1.049 times
        // the pitch, so fewer frames come out and the lead shrinks.
        const double m = std::max (static_cast<double> (fftSize / 2), std::abs (drift) * 1.25);
        resamplingRatio = static_cast<float> ((m + drift) / m * pitch);
    }
    firstFrame = 0;
    const int h = outputHopInEffect;
    nominalOutputPosition += h / static_cast<double> (pitch);
    expectedOutputPosition += h / static_cast<double> (pitch);
    outputPosition += h / static_cast<double> (resamplingRatio);
    stepNumber = 0;
    return Resample (workBuffer.channels, outputOffset, output, resamplingRatio);
}

int CDraltoPrimeCore::Resample (float** input, int numFrames, float** output, float ratio)
{
    return resampler.Process (input, numFrames, output, ratio);
}

int CDraltoPrimeCore::GetNumSteps (int numFrames)
{
    const int perFrame = subSteps + ownSteps;
    return numFrames == 0 ? perFrame : numFrames * perFrame;
}

int CDraltoPrimeCore::SetStretchPitchFactor (float* stretch, float* pitchToUse, int pitchAdjusted, int smooth)
{
    const float s = *stretch;
    const float t = *pitchToUse;
    if (! std::isfinite (s) || ! std::isfinite (t) || ! (s > 0.0f) || ! (t >= CDraltoLeanV3Core::minPitch)
        || ! (t <= CDraltoLeanV3Core::maxPitch))
        return 2;
    const float product = s * t;
    if (product < minStretch || s < minStretch || ! std::isfinite (product))
        return 2;

    float perPass = t * s;
    const int savedMode = lean->GetSecondInputMode();
    lean->SetSecondInputMode (1);
    const int result = innerDriver->SetStretchQPitchFactor (perPass, 1.0f, false);
    lean->SetSecondInputMode (savedMode);
    if (result != 0)
        return 2;

    pitch = t;
    inversePitch = 1.0f / t;
    stretchPerPass = perPass;
    analysisHop = lean->GetAnalysisHop();
    synthesisHop = lean->GetSynthesisHop();
    inverseStretchPerPass = 1.0f / stretchPerPass;

    float stretchUsed = s;
    // If the inner driver settled on a slightly different product, one factor must absorb the
    // difference. For stretch 2 and pitch 1.5, a product of 3.03 instead of 3 gives either pitch
    // 1.515 or stretch 2.02, and the caller's value is updated to match.
    if (pitchAdjusted != 0)
    {
        pitch = stretchPerPass / s;
        inversePitch = 1.0f / pitch;
        *pitchToUse = pitch;
    }
    else
    {
        stretchUsed = stretchPerPass * inversePitch;
        *stretch = stretchUsed;
    }

    synthesis->SetStretchFactor (stretchPerPass);
    // Content above this limit would pass half the sample rate once resampled. At 48000 Hz and
    // pitch 2 the limit is 12000 Hz.
    SetCutOffFrequency (sampleRate * 0.5f * inversePitch, 0);
    updateHops();

    // Above a stretch of 2 the limit rises with the cube of stretch minus 1, leaving less of the
    // band to PSOLA. It starts at 1500 Hz without a jump, reaches 12000 Hz at stretch 3 and stops
    // at half the sample rate.
    const float replacementHz = stretchUsed > 2.0f ? std::min ((stretchUsed - 1.0f) * (stretchUsed - 1.0f) * (stretchUsed - 1.0f) * splitFrequencyHz,
                                                               sampleRate * 0.5f)
                                                   : splitFrequencyHz;
    lean->SetReplacementFrequency (replacementHz);

    const double a = fftSize / 2 + analysisHop - primingAnalysisHop;
    const double target = nominalOutputPosition - (a * inversePitch - a);
    // Without smoothing, or before the first frame, the position jumps to the new target.
    // Otherwise outputPosition stays put and the ratio is bent, so that the following frames close
    // the gap gradually.
    if (smooth == 0 || firstFrame != 0)
    {
        outputPosition = expectedOutputPosition = target;
        resamplingRatio = pitch;
    }
    else
    {
        const double d = outputPosition - target;
        const double m = std::max (static_cast<double> (fftSize / 2), std::abs (d) * 1.25);
        resamplingRatio = static_cast<float> ((m + d) / m * pitch);
        expectedOutputPosition = target;
    }

    innerSteps = innerDriver->GetNumSteps();
    computeSubSteps();
    // Up to here the field held the whole product, which the pitch, stretch and PSOLA settings
    // needed. From now on it holds the inner core's value for a single pass.
    stretchPerPass = lean->GetStretchPerPass();
    return 0;
}

void CDraltoPrimeCore::SetCutOffFrequency (float frequency, int internal)
{
    if (internal == 0)
        userCutOff = frequency;
    innerDriver->SetCutOffFrequency (frequency);
}

// On failure nothing in this core changes. On success the state is copied back from the inner core
// rather than from the arguments, and the step counts are refreshed because freezing alters the
// repeat cycle.
int CDraltoPrimeCore::SetFreezeMode (int freezeToUse, int consumeInput)
{
    if (innerDriver->SetFreezeMode (freezeToUse != 0, consumeInput != 0) != 0)
        return 5000003;
    freeze = lean->GetFreeze();
    consumeInputWhileFrozen = lean->GetConsumeInput();
    updateHops();
    return 0;
}

int CDraltoPrimeCore::SetFormantShiftFactor (float factor)
{
    split->SetWarpFactor (factor);
    return 0;
}

float CDraltoPrimeCore::GetFormantShiftFactor()
{
    return split->GetWarpFactor();
}

int CDraltoPrimeCore::SetEnvelopeWidth (int width)
{
    split->SetEnvelopeOrder (width);
    return 0;
}

int CDraltoPrimeCore::GetEnvelopeWidth()
{
    return split->GetEnvelopeOrder();
}

// Turns the second input on for the scaling; for a factor above 1, step 0 of the next frame turns
// it off again.
void CDraltoPrimeCore::ScaleHops (float factor)
{
    lean->SetSecondInputMode (1);
    lean->ScaleHops (factor);
    hopScale = factor;
    updateHops();
}

int CDraltoPrimeCore::SetHopsForStretch (float* stretch)
{
    lean->SetHopsForStretch (stretch);
    updateHops();
    return synthesisHop;
}

// For example, FFT 4096, analysis hop 256, stretch and pitch 1 and a split latency of 512: 2560
// priming frames make k = 2, c0 is 1024 + 256 - 2048 = -768, the lead is 512 + 768 + 2048 = 3328,
// and the result is 3330.
int CDraltoPrimeCore::GetPrimingOutputFrames()
{
    // The priming feeds k frames of H input frames through the split (latency N/2); the inner core skips
    // inner frames for all but the last prime frame, whose f inner frames are analysed. The first analysed
    // inner frame is centred on split frame c0; its output starts FFT/2 output frames before its centre.
    const int hop = std::max (analysisHop, inputHopInEffect);
    const int k = GetPrimingInputFrames() / std::max (1, hop);
    const double c0 = static_cast<double> ((k - 1) * hop + analysisHop - fftSize / 2);
    const double stretchInUse = static_cast<double> (stretchPerPass) * inversePitch;
    const double lead = (split->GetLatency() - c0) * stretchInUse + (fftSize / 2) * static_cast<double> (inversePitch);
    return static_cast<int> (lead) + 2;
}

int CDraltoPrimeCore::GetMaxFramesPerFrame()
{
    return lean->GetMaxFramesPerFrame();
}

// The factor 30 is 1.5 divided by a ratio of 0.05, which is the lowest pitch of 0.25 times the
// strongest downward correction of 0.2.
int CDraltoPrimeCore::GetMaxOutputFramesPerFrame()
{
    // Output hop at most 1.5 FFT (a per-pass stretch of 6 on hop FFT/64, 16 inner frames), resampled at
    // down to a fifth of the lowest pitch.
    return 30 * fftSize + 16;
}

// Counts every inner frame as a full one at the hop bound. A block of 1024 with a bound of 64 in
// stereo gives 16 × 11 + 4 = 180 steps.
int CDraltoPrimeCore::GetStepsOfFullFrame()
{
    return (splitBlock / std::max (1, lean->GetHopBound())) * (lean->GetStepsOfFullFrame() + 1) + ownSteps;
}
