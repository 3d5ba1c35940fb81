/*
 * Drives the core one frame at a time: PutInput loads a hop, RunStep is called GetNumSteps times,
 * and GetOutput copies the result out. Prime replaces that sequence for the first frame after a
 * reset, and Flush feeds what is left, then silence, once the input has ended. Input and output
 * share frameBuffer, and lastOutputCount carries the length of the result from the steps to
 * GetOutput, so the order of these calls matters.
 */
#include "dsp/timestretch/DraltoV3Direct.h"

#include <algorithm>
#include <cstring>
#include <new>

CDraltoV3Direct::CDraltoV3Direct (CDraltoCoreBase* coreToOwn, int numChannels)
    : channels (numChannels), core (coreToOwn)
{
}

// Deletes the core without calling its Exit; the owner has to do that beforehand.
CDraltoV3Direct::~CDraltoV3Direct()
{
    delete core;
}

int CDraltoV3Direct::Init()
{
    if (core == nullptr || core->Init() != 0)
        return 1000001;
    try
    {
        const int maxPerFrame = std::max (core->GetMaxFramesPerFrame(), core->GetFFTSize());
        if (! inputFifo.Init (channels, maxPerFrame, 0, false) || ! secondInputFifo.Init (channels, maxPerFrame, 0, false))
            return 1000001;
        // One frame's input or output, whichever is larger.
        frameBuffer.Allocate (channels, std::max (maxPerFrame, core->GetMaxOutputFramesPerFrame()));
        secondFrameBuffer.Allocate (channels, maxPerFrame);
    }
    catch (const std::bad_alloc&)
    {
        return 1000001;
    }
    resetDriver();
    return 0;
}

void CDraltoV3Direct::resetDriver()
{
    inputFifo.Reset (false);
    secondInputFifo.Reset (false);
    // The frame buffers are not cleared here: every frame writes what it reads first, and clearing them
    // (up to a megabyte) made a seek cost a fifth of a block.
    flushRemaining = -1;
    lastOutputCount = 0;
    primed = 0;
    positionOffset = 0;
    flushPending = 1;
    analysisHopAtReset = core->GetAnalysisHop();
    // Starts below zero so that position 0 falls on the first frame after the start-up output:
    // with 2048 priming frames it runs from -2048 to 0 while they are delivered.
    outputPosition = -GetPrimingOutputFrames();
}

void CDraltoV3Direct::Reset()
{
    // The core goes first because resetDriver reads its hop and priming length.
    core->Reset();
    resetDriver();
}

int CDraltoV3Direct::GetFramesNeededForFrameAhead (int framesAhead)
{
    // A frame that repeats earlier input needs none, so callers must ask for each frame ahead
    // instead of multiplying one hop.
    return core->FrameNeedsInput (framesAhead) != 0 ? core->GetInputHop() : 0;
}

int CDraltoV3Direct::RunStep()
{
    // The same buffer is passed as input and output, so the input is gone once output is written.
    // Each step overwrites the count, leaving the last step's value for GetOutput.
    lastOutputCount = core->ProcessStep (frameBuffer.channels, secondFrameBuffer.channels, frameBuffer.channels,
                                         core->GetStepNumber());
    return 0;
}

void CDraltoV3Direct::runFrameSteps()
{
    // Cleared so that a frame without steps reports no output instead of the previous frame's
    // count.
    lastOutputCount = 0;
    const int steps = GetNumSteps();
    for (int i = 0; i < steps; ++i)
        RunStep();
}

int CDraltoV3Direct::PutInput (float** input, int numFrames)
{
    // Input given without priming counts as a start, so a later Prime does nothing until the next
    // reset.
    primed = 1;
    const int hop = GetFramesNeededForFrame();
    inputFifo.SetInput (input, numFrames);
    // Too little input turns the whole hop into silence, so the steps never read stale samples
    // from the previous frame.
    if (! inputFifo.GetBlock (frameBuffer.channels, hop))
        for (int c = 0; c < channels; ++c)
            std::memset (frameBuffer.channels[c], 0, sizeof (float) * static_cast<std::size_t> (hop));
    inputFifo.StoreInput();
    return 0;
}

int CDraltoV3Direct::PutInputWithSecond (float** input, float** secondInput, int numFrames)
{
    // The second input is read by the synthesis hop, independent of numFrames, which describes the
    // first input only.
    const int hop = core->GetSynthesisHop();
    secondInputFifo.SetInput (secondInput, hop);
    secondInputFifo.GetBlock (secondFrameBuffer.channels, hop);
    secondInputFifo.StoreInput();
    return PutInput (input, numFrames);
}

int CDraltoV3Direct::GetOutput (float** output)
{
    // Call once per frame: the count is not cleared, so a second call would copy the same frames
    // and advance outputPosition again.
    const int count = lastOutputCount;
    for (int c = 0; c < channels; ++c)
        std::memcpy (output[c], frameBuffer.channels[c], sizeof (float) * static_cast<std::size_t> (count));
    outputPosition += count;
    return count;
}

int CDraltoV3Direct::Prime (float** input, int numFrames, float** output)
{
    if (primed != 0)
        return 0;
    const int b = GetPrimingOutputFrames();
    const int hop = core->GetInputHop();
    // Number of whole hops in the priming input. With 2048 priming frames and a hop of 512, k is
    // 4: three hops are only passed to SkipFrame and the fourth is processed as a full frame. A
    // hop of 0 gives k = 0 and avoids the division.
    const int k = hop > 0 ? GetPrimingInputFrames() / hop : 0;
    analysisHopAtReset = core->GetAnalysisHop();
    outputPosition = -b;

    inputFifo.SetInput (input, numFrames);
    for (int i = 0; i < k - 1; ++i)
        if (inputFifo.GetBlock (frameBuffer.channels, hop))
            core->SkipFrame (frameBuffer.channels);
    if (! inputFifo.GetBlock (frameBuffer.channels, hop))
        for (int c = 0; c < channels; ++c)
            std::memset (frameBuffer.channels[c], 0, sizeof (float) * static_cast<std::size_t> (hop));
    inputFifo.StoreInput();

    runFrameSteps();
    flushPending = 1;
    const int r = output != nullptr ? GetOutput (output) : 0;

    // The output still to be discarded, converted to input frames, places the source position.
    const double outputPerFrame = static_cast<double> (core->GetSynthesisHop()) * core->GetInversePitch();
    // A repeated frame advances the input by only its share of the hop; the lower bound of 1
    // prevents a division by zero.
    const double inputPerFrame = static_cast<double> (core->GetAnalysisHop()) / std::max (1, core->GetRepeatCount());
    // Example: b = 2048, r = 512, 512 output and 256 input frames per frame. The 1536 frames still
    // to be discarded equal 768 input frames, so the core's input position plus this offset gives
    // -768, that far before the source start.
    positionOffset = static_cast<int> (-((b - r) / outputPerFrame * inputPerFrame) - static_cast<double> (core->GetInputPosition()));
    primed = 1;
    return r;
}

int CDraltoV3Direct::Flush (float** output)
{
    if (flushPending != 0)
    {
        const int fft = core->GetFFTSize();
        const int hs = std::max (1, core->GetSynthesisHop());
        // Worked out once per ending, in input frames. With an FFT of 4096, a synthesis hop of
        // 1024 and an analysis hop of 512 it is (2 + 1) * 512 + 2048 = 3584, plus what the FIFO
        // holds.
        flushRemaining = ((fft / 2) / hs + 1) * core->GetAnalysisHop() + fft / 2 + inputFifo.GetNumFramesAvailable();
        flushPending = 0;
    }
    // Tested before the hop is subtracted, so the frame that takes the count below zero still
    // runs: 3584 with a hop of 512 gives eight frames, then -1.
    if (flushRemaining < 0)
        return -1;
    // Silence is the default input and stays in place when the FIFO holds less than a hop.
    frameBuffer.Clear();
    const int hop = GetFramesNeededForFrame();
    flushRemaining -= hop;
    if (inputFifo.GetNumFramesAvailable() >= hop)
        inputFifo.GetBlock (frameBuffer.channels, hop);
    primed = 1;
    runFrameSteps();
    return GetOutput (output);
}

int CDraltoV3Direct::SetStretchQPitchFactor (float& stretch, float pitch, bool smooth)
{
    // The core may change both factors through the pointers. The copy keeps its pitch change from
    // the caller, and the 0 selects stretch as the adjusted factor; the method below does the
    // reverse with 1.
    float p = pitch;
    return core->SetStretchPitchFactor (&stretch, &p, 0, smooth ? 1 : 0);
}

int CDraltoV3Direct::SetStretchPitchQFactor (float stretch, float& pitch, bool smooth)
{
    float s = stretch;
    return core->SetStretchPitchFactor (&s, &pitch, 1, smooth ? 1 : 0);
}

int CDraltoV3Direct::SetStereoInputMode (int mode)
{
    core->SetStereoInputMode (mode);
    return 0;
}

int CDraltoV3Direct::SetCutOffFrequency (float frequency)
{
    core->SetCutOffFrequency (frequency, 0);
    return 0;
}

int CDraltoV3Direct::SetFreezeMode (bool freeze, bool consumeInput)
{
    // The core can refuse a freeze, so its status is returned, unlike in the two setters above.
    return core->SetFreezeMode (freeze ? 1 : 0, consumeInput ? 1 : 0);
}

int CDraltoV3Direct::GetPositions (int* input, int* output)
{
    const int fft = core->GetFFTSize();
    // Both positions carry the same FFT-length shift, which cancels when they are compared. Either
    // pointer may be null, and the output position is returned in any case.
    const int in = static_cast<int> (core->GetInputPosition()) + fft + positionOffset;
    const int out = fft + outputPosition;
    if (input != nullptr)
        *input = in;
    if (output != nullptr)
        *output = out;
    return out;
}
