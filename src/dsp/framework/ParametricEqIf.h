#pragma once

/** A one-band parametric equaliser: one second-order section per channel in transposed direct form II,
    with thirteen filter types (see FilterType), frequency, Q and gain parameters, a magnitude-response
    query, bypass, and a tiny noise (at most 2e-20 in magnitude) added to the input against denormal
    numbers. It stands beside the algorithm framework: create it with CreateInstance, destroy it with
    DestroyInstance.

    Scaling: floats, unity gain in the pass band of the pass filters. Layout: one non-interleaved array
    per channel. Latency: none (the phase of the chosen filter only). Types 1, 3, 4, 6, 8, 9, 10 and 12 are
    the usual cookbook biquads with alpha = sin (w0) / (2 Q) and A = 10^(gain / 40); the design frequency
    is held just below half the sample rate.

    Status codes: 0 success, 1 no instance created, 2 invalid argument. One thread drives an instance at a
    time; only CreateInstance allocates. */
class CParametricEqIf
{
public:
    /** Results of every operation that returns a status. */
    enum Status : int
    {
        statusOk = 0,
        statusNoInstance = 1,
        statusInvalidArgument = 2
    };

    /** Filter types for SetFilterType; the unmarked second-order ones are biquads. */
    enum FilterType : int
    {
        typeFirstOrderLowPass = 0,
        typeLowPass = 1,
        typeFirstOrderHighPass = 2,
        typeHighPass = 3,
        typeBandPass = 4,             ///< constant 0 dB peak
        typeFirstOrderLowShelf = 5,   ///< inverts the polarity
        typeLowShelf = 6,
        typeFirstOrderHighShelf = 7,
        typeHighShelf = 8,
        typePeaking = 9,
        typeNotch = 10,
        typeFirstOrderAllPass = 11,
        typeAllPass = 12,
        numFilterTypes = 13
    };

    /** Parameter indexes for SetParameter and GetParameter (ranges inclusive). */
    enum Parameter : int
    {
        parameterFrequencyHz = 0, ///< 10 .. 20000 Hz, default 1000
        parameterQ = 1,           ///< 0.1 .. 24, default 1
        parameterGainDb = 2,      ///< -96 .. 24 dB, default 0
        numParameters = 3
    };

    /** Sets out to null, then creates an equaliser for sampleRate (Hz) and numChannels channels: a
        second-order low-pass at 1000 Hz, Q 1, gain 0 dB, noise on, not bypassed: 0. A channel count below
        1 or a sample rate that is not finite and above 0 gives 2. Throws std::bad_alloc when memory cannot
        be had. Draws 1024 values from std::rand for its noise table (entries in [-2e-20, 0]). [message thread] Allocates. */
    static int CreateInstance (CParametricEqIf*& out, float sampleRate, int numChannels);

    /** Destroys p and sets it to null: 0; null gives 2. [message thread] */
    static int DestroyInstance (CParametricEqIf*& p);

    /** Filters numFrames frames of every channel from input to output (the same arrays for in-place use),
        after recomputing the coefficients when a setting changed. Returns 2, leaving the output untouched,
        when input or output (or one of their channels) is null or numFrames is below 1; else 0.
        [audio thread] Does not allocate. */
    virtual int Process (float** input, float** output, int numFrames) noexcept = 0;

    /** Sets the filter type (see FilterType): 0; any other value gives 2 and keeps the type. */
    virtual int SetFilterType (int type) noexcept = 0;
    /** The filter type. */
    virtual int GetFilterType() noexcept = 0;

    /** Stores parameter index (see Parameter) and marks the coefficients for recomputation: 0. An unknown
        index, a NaN or a value outside the index's range gives 2 and keeps the old value. */
    virtual int SetParameter (int index, float value) noexcept = 0;
    /** The value of parameter index; 0 for an unknown index. */
    virtual float GetParameter (int index) noexcept = 0;

    /** The magnitude response in dB of the current filter at frequencyHz, from its float coefficients
        (recomputed first when a setting changed); held within -200 .. +200 dB, never NaN or infinite. */
    virtual float GetMagnitudeDb (float frequencyHz) noexcept = 0;

    /** Turns the anti-denormal noise on or off: 0. */
    virtual int SetNoise (bool noise) noexcept = 0;
    /** True when the noise is on. */
    virtual bool GetNoise() noexcept = 0;

    /** Bypass on or off: 0. Bypassed output is the input unchanged. */
    virtual int SetBypass (bool bypass) noexcept = 0;
    /** True when bypassed. */
    virtual bool GetBypass() noexcept = 0;

    /** Clears the filter states of every channel and marks the coefficients for recomputation: 0. */
    virtual int Reset() noexcept = 0;

protected:
    CParametricEqIf() = default;
    virtual ~CParametricEqIf() = default;
};
