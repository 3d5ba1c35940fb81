#pragma once

/** A multichannel dynamics processor (compressor, limiter, expander, gate) with side-chain input,
    optional channel linking, look-ahead delay, make-up gain, per-channel meters and bypass. It stands
    beside the algorithm framework: create it with CreateInstance, destroy it with DestroyInstance.

    Scaling: samples are floats at full scale 1. Layout: one non-interleaved array per channel. Latency:
    the look-ahead time (parameter 5) in samples, (int)(lookAheadSeconds * sampleRate), also while
    bypassed. Detectors: a peak follower (attack and release times) and a 50 ms mean square; gain
    curves with a hard knee; modes 0, 2 and 3 smooth their gain, the limiter (mode 1) applies the
    peak-derived gain directly and clips its output to [-1, 1].

    Status codes: 0 success, 1 no instance created, 2 invalid argument. One thread drives an instance at a
    time; only CreateInstance allocates. */
class CDynamicsIf
{
public:
    /** Results of every operation that returns a status. */
    enum Status : int
    {
        statusOk = 0,
        statusNoInstance = 1,
        statusInvalidArgument = 2
    };

    /** Modes for SetMode. */
    enum Mode : int
    {
        modeCompressor = 0,
        modeLimiter = 1,
        modeExpander = 2,
        modeGate = 3
    };

    /** Parameter indexes for SetParameter and GetParameter (ranges inclusive). */
    enum Parameter : int
    {
        parameterThresholdDb = 0,     ///< -120 .. 0 dB, default -6
        parameterRatio = 1,           ///< 1 .. 100, default 2
        parameterAttackSeconds = 2,   ///< 1e-12 .. 0.1 s, default 0.001
        parameterReleaseSeconds = 3,  ///< 0.001 .. 4 s, default 0.2
        parameterMakeupGainDb = 4,    ///< -80 .. 80 dB, default 0
        parameterLookAheadSeconds = 5, ///< 0 .. 0.01 s, default 0
        numParameters = 6
    };

    /** Sets out to null, then creates a processor for sampleRate (Hz) and numChannels channels, in
        compressor mode, unlinked, not bypassed, with the default parameters: 0. A channel count below 1 or
        a sample rate that is not finite and above 0 (or so high that the 10 ms delay lines would not fit a
        ring) gives 2. Throws std::bad_alloc when memory cannot be had. [message thread] Allocates. */
    static int CreateInstance (CDynamicsIf*& out, float sampleRate, int numChannels);

    /** Destroys p and sets it to null: 0; null gives 2. [message thread] */
    static int DestroyInstance (CDynamicsIf*& p);

    /** Processes numFrames frames of every channel from input to output (the same arrays for in-place
        use); sideChain, when not null, feeds the detectors instead of input. Settings changed since the
        last call take effect first. Every array holds the channel count of channels of numFrames samples.
        Returns 2, touching nothing, when input or output (or one of their channels, or a channel of a
        given side chain) is null or numFrames is negative; else 0. [audio thread] Does not allocate. */
    virtual int Process (float** input, float** sideChain, float** output, int numFrames) noexcept = 0;

    /** The lowest gain (dB, <= 0) and highest level (dB) of the last processed block for channel: 0; 2
        for a channel outside 0 .. channel count - 1 (the outputs are then left as they are).
        [audio thread] */
    virtual int GetMeter (int channel, float& gainReductionDb, float& levelDb) noexcept = 0;

    /** Sets the mode (0 compressor, 1 limiter, 2 expander, 3 gate): 0; any other value gives 2 and keeps
        the mode. [message thread, before processing] */
    virtual int SetMode (int mode) noexcept = 0;
    /** The mode. [any thread] */
    virtual int GetMode() noexcept = 0;

    /** Turns the link option on (one detector and one gain for all channels) or off: 0. */
    virtual int SetOption (bool link) noexcept = 0;
    /** True when the link option is on. */
    virtual bool GetOption() noexcept = 0;

    /** Stores parameter index (see Parameter) and marks the working values for re-derivation: 0. An
        unknown index, a NaN or a value outside the index's range gives 2 and keeps the old value. */
    virtual int SetParameter (int index, float value) noexcept = 0;
    /** The value of parameter index; 0 for an unknown index. */
    virtual float GetParameter (int index) noexcept = 0;

    /** Bypass on or off: 0. Bypassed output is the input delayed by the look-ahead. */
    virtual int SetBypass (bool bypass) noexcept = 0;
    /** True when bypassed. */
    virtual bool GetBypass() noexcept = 0;

    /** Clears detectors, gain smoothers and meters; settings and delay lines stay: 0. Does not allocate. */
    virtual int Reset() noexcept = 0;

protected:
    CDynamicsIf() = default;
    virtual ~CDynamicsIf() = default;
};
