#pragma once

#include <cstdint>

/** The time-stretch and pitch-shift engine: changes the speed of a multichannel float signal without
    changing its pitch, and its pitch without changing its speed, block by block in real time.

    Stretch is output duration over input duration (2.0 plays at half speed), pitch a frequency ratio
    (2.0 is an octave up). Buffers are arrays of per-channel float pointers. Positions count input frames
    from the last reset. The output has no latency: its first frame is the first input frame's processed
    signal.

    Status codes: 0 success; 2 factors refused; 5000003 invalid argument, too little input or freeze
    refused; 5000004 sample rate outside 8000 .. 384000 Hz; 5000005 channels outside 1 .. 48; 1000001
    out of memory or failed initialisation; -1 block size too large or nothing left to flush.

    Create with CreateInstance, destroy with DestroyInstance (both allocate or free: not on the audio
    thread). Every other operation runs on one thread at a time (the audio thread), never allocates,
    locks or throws. */
class CDraltoPrimeV3If
{
public:
    /** Builds an engine. instance is set to null first and on every failure. maxFramesPerCall (1 ..
        1024): largest output block and the initial block size; numChannels 1 .. 48; sampleRate in Hz
        (chooses the FFT size: 2048 below 32 kHz, 4096 below 64 kHz, ... 32768 from 256 kHz); mode 0 the
        prime core, 1 the lean core; minStretch (> 0): the smallest stretch × pitch (and stretch) that will
        be accepted, which sizes the input side. Returns a status. [message thread] Allocates. */
    static int CreateInstance (CDraltoPrimeV3If*& instance, int maxFramesPerCall, int numChannels, float sampleRate,
                               int mode, float minStretch);
    /** Releases and deletes instance (null is fine) and sets it to null. Returns 0. [message thread] */
    static int DestroyInstance (CDraltoPrimeV3If*& instance);

    virtual ~CDraltoPrimeV3If() = default;

    /** Takes all numInputFrames frames (at least GetFramesNeeded; what is not used yet stays inside) and
        writes exactly the output block size to output. 0, or 5000003 (nothing consumed) when the input is
        short or more than the engine can keep; a negative priming status is passed on. [audio thread] */
    virtual int ProcessData (float** input, int numInputFrames, float** output) noexcept = 0;
    /** Spreads the work of a block over earlier calls: takes input as ProcessData does (at least
        GetFramesNeeded frames; later calls may pass none) and runs at most maxFrames (>= 1) of the frames
        that the next output block needs, the start-up priming after a reset counting as one, without
        delivering output. The next ProcessData then runs only what is left and delivers exactly the
        audio it would have delivered without this call. Returns 0 once that block is ready, 1 while frames
        are left, 5000003 (nothing taken) for too little input or maxFrames below 1, or a negative priming
        status. [audio thread] */
    virtual int ProcessAhead (float** input, int numInputFrames, int maxFrames) noexcept = 0;
    /** Input frames that the next ProcessData needs, never negative. [audio thread] */
    virtual int GetFramesNeeded() noexcept = 0;
    /** Makes numOutputFrames (0 .. maxFramesPerCall) the output block size and returns GetFramesNeeded;
        -1 (no change) outside that range. [audio thread] */
    virtual int SetOutputBlockSize (int numOutputFrames) noexcept = 0;
    /** Largest number of input frames one call can need; size input buffers with it. [any thread] */
    virtual int GetMaxFramesNeeded() noexcept = 0;
    /** Applies pitch exactly and writes the quantised stretch used back. 0, or 2 (nothing changes) for
        factors that are not finite and positive, a stretch or stretch × pitch below minStretch, or a pitch
        outside 0.25 .. 4. smoothPosition lets the position converge instead of jumping. [audio thread] */
    virtual int SetStretchQPitchFactor (float& stretch, float pitch, bool smoothPosition) noexcept = 0;
    /** Applies stretch exactly and writes the adjusted pitch used back; results as above. [audio thread] */
    virtual int SetStretchPitchQFactor (float stretch, float& pitch, bool smoothPosition) noexcept = 0;
    /** Formant shift factor for the prime core's spectral envelope (1.0: none). Returns 0. */
    virtual int SetFormantShiftFactor (float factor) noexcept = 0;
    /** Smoothing width of the prime core's spectral envelope. Returns 0. */
    virtual int SetEnvelopeWidth (int width) noexcept = 0;
    /** Empties every buffer and returns to position 0 with factors 1.0 (the stereo input mode stays);
        the next ProcessData primes again. [audio thread] Does not allocate. */
    virtual void Reset() noexcept = 0;
    /** After the input ended: writes a block (or the shorter last one) of what remains and returns its
        length, or -1 when nothing is left. [audio thread] */
    virtual int FlushBuffer (float** output) noexcept = 0;
    /** Frames waiting in the output FIFO. */
    virtual int GetNumOfBufferedOutputFrames() noexcept = 0;
    /** 0 (default): two channels are analysed as a weighted sum and difference; nonzero: channel 0 alone
        decides peaks and transients. Returns 0. */
    virtual int SetStereoInputMode (int mode) noexcept = 0;
    /** Source position (input frames since the last reset) reached by the output delivered so far. */
    virtual std::int64_t GetSourcePosition() noexcept = 0;
    /** Freeze: re-synthesise the last analysed frame; consumeInput false needs no input meanwhile. 0, or
        5000003 when the stretch already needs repeated frames. */
    virtual int SetFreezeMode (bool freeze, bool consumeInput) noexcept = 0;
};
