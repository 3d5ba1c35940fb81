#pragma once

#include <cstdint>

/** Abstract block interface of the time-stretch engine: any output block length up to a maximum, input
    supplied as asked for. Arguments, results and units are those of CDraltoPrimeV3If; see CDraltoV3. */
class CDraltoV3If
{
public:
    virtual ~CDraltoV3If() = default;

    /** Takes the input, writes exactly the output block size. */
    virtual int ProcessData (float** input, int numInputFrames, float** output) = 0;
    /** Input frames the next ProcessData needs. */
    virtual int GetFramesNeeded() = 0;
    /** Sets the output block size; returns GetFramesNeeded or -1. */
    virtual int SetOutputBlockSize (int numOutputFrames) = 0;
    /** Largest input one call can need. */
    virtual int GetMaxFramesNeeded() = 0;
    /** Factors with the pitch kept exact; the stretch used is written back. */
    virtual int SetStretchQPitchFactor (float& stretch, float pitch, bool smoothPosition) = 0;
    /** Factors with the stretch kept exact; the pitch used is written back. */
    virtual int SetStretchPitchQFactor (float stretch, float& pitch, bool smoothPosition) = 0;
    /** Back to the state after initialisation. */
    virtual void Reset() = 0;
    /** Output of what remains after the input ended; frames written or -1. */
    virtual int FlushBuffer (float** output) = 0;
    /** Frames waiting in the output FIFO. */
    virtual int GetNumOfBufferedOutputFrames() = 0;
    /** Sum-and-difference coupling of two channels (0) or none. */
    virtual int SetStereoInputMode (int mode) = 0;
    /** Highest frequency (Hz) synthesised. Returns 0. */
    virtual int SetCutOffFrequency (float frequency) = 0;
    /** Source position reached by the delivered output, input frames. */
    virtual std::int64_t GetSourcePosition() = 0;
    /** Freeze on or off; 0 or 5000003. */
    virtual int SetFreezeMode (bool freeze, bool consumeInput) = 0;
};
