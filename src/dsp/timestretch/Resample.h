#pragma once

/** Band-limited sample-rate conversion of interleaved 32-bit float audio by a windowed-sinc interpolator
    (Kaiser window, beta 9, 256 table steps per zero crossing) whose ratio may change from block to block.

    Create through CreateInstance and destroy through DestroyInstance. Every block keeps its history, so
    consecutive blocks join without gaps. The last `guard` frames of each block are held back as right-hand
    filter context: the first block after creation or Reset yields about guard × factor frames fewer than
    later blocks, and output 0 lies at the instant of input frame 0.

    No locking: one thread uses an instance at a time. Only creation allocates. */
class CResampleBase
{
public:
    /** Status codes. */
    enum Status : int
    {
        statusOk = 0,
        statusOutOfMemory = 1000001,
        statusInvalidArgument = 5000003
    };

    /** Number of table steps between two zero crossings of the sinc. */
    static constexpr int stepsPerZeroCrossing = 256;

    /** Creates a converter with numZeroCrossings (1..120) per filter wing for blocks of up to
        maxInputFrames frames of up to numChannels channels. A zero-crossing count outside 1..120 gives
        5000003 and leaves out untouched; otherwise out is set to null first. type 0 builds the float
        converter, any other type gives 5000003; an Init failure gives 1000001. The sixth argument has
        no effect. maxInputFrames or numChannels below 1 give 5000003. Throws std::bad_alloc (after
        deleting the partial instance) when memory cannot be had. [any thread] Allocates. */
    static int CreateInstance (CResampleBase*& out, int numZeroCrossings, int maxInputFrames, int numChannels,
                               int type, int unused = 1);

    /** Deletes p (if any) and sets it to null; returns 0. [any thread] */
    static int DestroyInstance (CResampleBase*& p);

    virtual ~CResampleBase() = default;

    /** Converts numInputFrames interleaved frames of numChannels channels from `in` by the factor
        outRate / inRate into `out` and returns the number of frames written (GetNumOfOutputFrames gives it
        beforehand). in and out may be the same buffer when the output is not longer than the input.
        A call outside the creation's limits (frame or channel count, rates not positive, or
        inRate / outRate above 1000) writes nothing and returns 0. [owner thread] Does not allocate. */
    virtual int Process (const void* in, void* out, float inRate, float outRate, int numChannels,
                         int numInputFrames) = 0;

    /** Forgets all history (for a seek): the next block starts a new stream. Returns 0. [owner thread] */
    virtual int Reset() { return 0; }

    /** Copies numFrames interleaved frames to the start of the history and returns numChannels × numFrames;
        0 (nothing copied) outside the creation's limits. [owner thread] Does not allocate. */
    virtual int SetInputData (const void* in, int numChannels, int numFrames) = 0;

    /** The number of frames the next Process call with these arguments would produce; changes nothing.
        [owner thread] */
    virtual int GetNumOfOutputFrames (int numInputFrames, float inRate, float outRate) const = 0;

    /** Input frames needed for numOutputFrames output frames at these rates. [owner thread] */
    virtual int GetNumOfInputFramesNeeded (int numOutputFrames, float inRate, float outRate) const = 0;

protected:
    CResampleBase() = default;

    /** Allocates tables and history; 0 or 1000001. */
    virtual int Init() = 0;
    /** Frees everything Init allocated; safe to call twice. */
    virtual void Exit() = 0;
    /** Fills the filter and difference tables for `length` entries; returns 0. */
    virtual int CalcFilterTable (int length) = 0;
};
