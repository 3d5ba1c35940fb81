#pragma once

#include "dsp/timestretch/DraltoCoreBase.h"
#include "dsp/timestretch/DraltoV3DirectIf.h"
#include "dsp/vector/BlockSourceBuffer.h"
#include "dsp/vector/TBuffer.h"

/** Frame-exact driver over a processing core (which it owns and deletes): each frame takes exactly the
    core's input hop (none for a repeated or frozen frame), runs the core's steps and passes on the output
    the frame produced. It knows the input of the frames ahead, the priming (FFT/2 input frames whose
    first output precedes input frame 0 by GetPrimingOutputFrames), the flush, and the source position
    that the delivered output has reached.

    No locking: one thread. Only Init allocates; frames and resets do not. */
class CDraltoV3Direct : public CDraltoV3DirectIf
{
public:
    /** Takes ownership of core. [any thread] Does not allocate. */
    CDraltoV3Direct (CDraltoCoreBase* core, int numChannels);
    ~CDraltoV3Direct() override;

    CDraltoV3Direct (const CDraltoV3Direct&) = delete;
    CDraltoV3Direct& operator= (const CDraltoV3Direct&) = delete;

    /** Initialises the core and allocates the FIFOs and frame buffers, then resets. 0 or 1000001.
        [any thread] Allocates. */
    int Init();

    int Prime (float** input, int numFrames, float** output) override;
    int GetPrimingOutputFrames() override { return core->GetPrimingOutputFrames(); }
    int RunStep() override;
    int PutInput (float** input, int numFrames) override;
    int GetOutput (float** output) override;
    int GetNumSteps() override { return core->GetNumSteps (0); }
    int GetNumOutputFrames() override { return lastOutputCount; }
    int GetPrimingInputFrames() override { return primed != 0 ? 0 : core->GetPrimingInputFrames(); }
    int GetFramesNeededForFrame() override { return GetFramesNeededForFrameAhead (0); }
    int GetMaxFramesPerFrame() override { return core->GetMaxFramesPerFrame(); }
    int SetStretchQPitchFactor (float& stretch, float pitch, bool smooth) override;
    int SetStretchPitchQFactor (float stretch, float& pitch, bool smooth) override;
    void Reset() override;
    std::int64_t GetSourcePosition() override { return core->GetLatencyPosition() + positionOffset; }
    int Flush (float** output) override;
    int SetStereoInputMode (int mode) override;
    int SetCutOffFrequency (float frequency) override;
    int SetFreezeMode (bool freeze, bool consumeInput) override;
    int GetPositions (int* input, int* output) override;
    bool IsTargetReached() override { return core->IsTargetReached(); }

    /** PutInput with a second input stream, of which the core's synthesis hop is taken per frame. */
    int PutInputWithSecond (float** input, float** secondInput, int numFrames);
    /** The core's input position plus the position offset. */
    std::int64_t GetInputPosition() { return core->GetInputPosition() + positionOffset; }
    /** Input frames of the frame `framesAhead` frames ahead. */
    int GetFramesNeededForFrameAhead (int framesAhead);
    /** The owned core. */
    CDraltoCoreBase* GetCore() const noexcept { return core; }

private:
    void resetDriver();
    void runFrameSteps();

    int channels;
    CDraltoCoreBase* core;
    CBuffSrc inputFifo;
    CBuffSrc secondInputFifo;
    CTBuffer<float> frameBuffer;
    CTBuffer<float> secondFrameBuffer;
    int lastOutputCount = 0;
    int flushRemaining = -1;
    int positionOffset = 0;
    int analysisHopAtReset = 0;
    int outputPosition = 0;
    int primed = 0;
    int flushPending = 1;
};
