#pragma once

class CPitchMarksIf;

namespace PSOLASynthForDraltoPrimeV3
{
/** PSOLA synthesis: builds time-stretched output from the input signal and the analysis marks of a
    CPitchMarksIf store. A virtual analysis time walks through the marks at 1 / stretch input samples per
    output sample; at each step the mark nearest to it is taken and the signal around it is joined to the
    output with a sin^3 / (1 - sin^3) crossfade over one output period, so a stretch of 2 uses every mark
    (every period) twice. Output periods equal analysis periods divided by the pitch factor.

    Create through CreateInstance; per block SetNumOfOutputFrames and Process; ShiftMarkIndices whenever the
    owner drops marks at the front of the store. No locking: one thread at a time (the audio thread of the
    time-stretch core); only creation allocates. */
class CPSOLASynthesisIf
{
public:
    /** Status codes. */
    enum Status : int
    {
        statusOk = 0,
        statusOutOfMemory = 1000001,
        statusInvalidArgument = 5000003
    };

    /** Creates the synthesis reading marks from `marks` (not owned; it must outlive the synthesis), for
        numChannels channels (1 .. 64), delivering outputCount frames per Process. capacity (frames per
        channel; 0 gives 131072) sizes the input and output buffers, each with 8192 further frames of
        history. out is null first; 0, 5000003 for invalid arguments, or 1000001 when memory cannot be had.
        [any thread] Allocates. */
    static int CreateInstance (CPSOLASynthesisIf*& out, CPitchMarksIf* marks, int outputCount, int numChannels,
                               int capacity);
    /** Deletes p (may be null); 0. [any thread] */
    static int DestroyInstance (CPSOLASynthesisIf* p);

    virtual ~CPSOLASynthesisIf() = default;

    /** Starts at the mark nearest to position (input samples; a negative position starts there without a
        mark). Returns the start time as int. [owner thread] Does not allocate. */
    virtual int SetStartPosition (int position) = 0;
    /** All positions, counts and indices to 0, stretch and pitch 1, output cleared. Returns 0. */
    virtual int Reset() = 0;
    /** Moves the mark indices by delta (negative after the owner dropped -delta marks at the store's
        front) when delta is below the last mark index. Returns 0. */
    virtual int ShiftMarkIndices (int delta) = 0;
    /** Appends numIn frames of in (one pointer per channel; the buffer keeps the newest frames when it
        would overflow), synthesises grains until the output count is ready and delivers the output count
        into out. Returns 0, or -1 when no mark can be found (out then holds silence). [owner thread] Does
        not allocate. */
    virtual int Process (float** in, int numIn, float** out) = 0;
    /** Sets the output count (clamped to 0 .. capacity) and returns GetNumOfInputFramesNeeded. */
    virtual int SetNumOfOutputFrames (int n) = 0;
    /** Estimate of the further input frames needed before the next Process can deliver: 0 or more, -1
        when the store is empty or the placement finds no mark. [owner thread] Does not allocate. */
    virtual int GetNumOfInputFramesNeeded() = 0;
    /** Sets the pitch factor (frequency ratio, above 0) and returns the interpolation filter step. */
    virtual int SetPitchFactor (float pitch) = 0;
    /** Nonzero switches grain resampling off. Returns 0. */
    virtual int SetGrainResamplingOff (int flag) = 0;
    /** Sets the stretch factor (output over input duration, above 0) and returns 1 / stretch. */
    virtual float SetStretchFactor (float stretch) = 0;
    /** Onset mode on (nonzero) or off. */
    virtual void SetOnsetMode (int mode) = 0;
    /** Onset search length in samples. */
    virtual void SetOnsetSearchLength (int length) = 0;
    /** Onset threshold (0 .. 1). */
    virtual void SetOnsetThreshold (float threshold) = 0;
    /** Output frames final and ready to deliver. */
    virtual int GetNumOfReadyFrames() = 0;
    /** Period of the mark nearest to the current time when it is voiced, else -1. */
    virtual float GetCurrentPeriod() = 0;
    /** Energy of the current mark. */
    virtual float GetCurrentEnergy() = 0;
    /** Absolute peak shape of the current mark. */
    virtual float GetCurrentPeakShape() = 0;
    /** Nonzero stops the time (the current period repeats); 0 lets it run at 1 / stretch again. */
    virtual void SetFreeze (int flag) = 0;
    /** The analysis time of the next output frame to be delivered (input samples). */
    virtual double GetOutputStartTime() = 0;
    /** Sets the analysis time of the next frame to be delivered to t (input samples) and returns the time
        that the not yet delivered output spans, output end / stretch. */
    virtual float SetTime (double t) = 0;
    /** Output count = n (clamped to 0 .. capacity). */
    virtual void SetOutputBlockSize (int n) = 0;
    /** Index of the mark used last. */
    virtual int GetLastMarkIndex() = 0;
};
} // namespace PSOLASynthForDraltoPrimeV3
