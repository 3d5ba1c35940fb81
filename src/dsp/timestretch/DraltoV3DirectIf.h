#pragma once

#include <cstdint>

/** Abstract frame-exact driver of a time-stretch processing core: hands the core one analysis hop of
    input per frame, runs the frame's steps and collects the frame's output. See CDraltoV3Direct. */
class CDraltoV3DirectIf
{
public:
    virtual ~CDraltoV3DirectIf() = default;

    /** Consumes the core's priming input from `input` (numFrames frames) and runs the first frame;
        writes its output to `output` (may be null) and returns the frames written; 0 when already primed. */
    virtual int Prime (float** input, int numFrames, float** output) = 0;
    /** Output frames that precede the first input frame's output. */
    virtual int GetPrimingOutputFrames() = 0;
    /** Runs one step of the frame in progress. Returns 0. */
    virtual int RunStep() = 0;
    /** Takes the next frame's input hop from `input` (numFrames frames, the rest kept). Returns 0. */
    virtual int PutInput (float** input, int numFrames) = 0;
    /** Copies the last frame's output to `output`; returns its frame count. */
    virtual int GetOutput (float** output) = 0;
    /** Core steps of the frame in progress. */
    virtual int GetNumSteps() = 0;
    /** Output frames of the last frame. */
    virtual int GetNumOutputFrames() = 0;
    /** Input frames the priming needs; 0 once primed. */
    virtual int GetPrimingInputFrames() = 0;
    /** Input frames of the next frame (0 for a repeated or frozen frame). */
    virtual int GetFramesNeededForFrame() = 0;
    /** The core's largest frame. */
    virtual int GetMaxFramesPerFrame() = 0;
    /** Sets the factors, keeping the pitch exact; the stretch used is written back. 0 or 2. */
    virtual int SetStretchQPitchFactor (float& stretch, float pitch, bool smooth) = 0;
    /** Sets the factors, keeping the stretch exact; the pitch used is written back. 0 or 2. */
    virtual int SetStretchPitchQFactor (float stretch, float& pitch, bool smooth) = 0;
    /** Core reset, then the driver's own. */
    virtual void Reset() = 0;
    /** Source position (input frames) reached by the output delivered so far. */
    virtual std::int64_t GetSourcePosition() = 0;
    /** After the input ended: runs one more frame on what is left (silence when nothing) and writes its
        output; returns the frames written, or -1 when nothing is left. */
    virtual int Flush (float** output) = 0;
    /** Forwarded to the core. Returns 0. */
    virtual int SetStereoInputMode (int mode) = 0;
    /** The user's cut-off frequency (Hz), forwarded to the core. Returns 0. */
    virtual int SetCutOffFrequency (float frequency) = 0;
    /** Forwarded to the core: 0 or 5000003. */
    virtual int SetFreezeMode (bool freeze, bool consumeInput) = 0;
    /** Input position + FFT size + position offset into *input, FFT size + output position into *output;
        returns the output value. */
    virtual int GetPositions (int* input, int* output) = 0;
    /** The core's target-reached test. */
    virtual bool IsTargetReached() = 0;
};
