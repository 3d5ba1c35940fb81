#pragma once

#include "dsp/timestretch/CFFT.h"
#include "dsp/timestretch/SpectralEnvelopeV3.h"

#include <memory>
#include <vector>

/** Divides every channel into two signals by a windowed FFT overlap-add at 50 % overlap (sine analysis
    and synthesis windows, whose squares add up to 1): the whole band, optionally with its spectral envelope
    warped by a factor, and the band above a split frequency (bins below split bin - f/2 removed, a linear
    ramp over the f/2 bins below the split bin, f = 16 for N >= 1088, else N / 64).

    Latency N / 2 frames: with warp factor 1 the whole band is the input delayed by N / 2. Output comes in
    hops of N / 2 frames. Create, Reset, then Process block by block. No locking: one thread at a time;
    only creation allocates. */
class CFFTSplitV3
{
public:
    /** Status codes. */
    enum Status : int
    {
        statusOk = 0,
        statusOutOfMemory = 1000001,
        statusInvalidArgument = 5000003,
        statusInvalidSampleRate = 5000004,
        statusInvalidChannels = 5000005
    };

    /** Largest channel count. */
    static constexpr int maxChannels = 48;

    /** Creates a split for sampleRate (Hz, at least 8000), numChannels (1 .. 48), split frequency splitHz,
        FFT length fftLength (a power of two, 8 .. 65536) and an input buffer of bufferLength frames (0:
        32 N; raised to at least 2 N). out is null first. 0, 5000004 for the rate, 5000005 for the channel
        count, 5000003 for another invalid argument, 1000001 when memory cannot be had. Call Reset before
        the first Process. [any thread] Allocates. */
    static int CreateInstance (CFFTSplitV3*& out, int sampleRate, int numChannels, float splitHz, int fftLength,
                               int bufferLength);
    /** Deletes p and sets it to null: 0, or 5000003 for null. [any thread] */
    static int DestroyInstance (CFFTSplitV3*& p);

    virtual ~CFFTSplitV3();
    CFFTSplitV3 (const CFFTSplitV3&) = delete;
    CFFTSplitV3& operator= (const CFFTSplitV3&) = delete;

    /** Input and output start with N / 2 frames of silence (the latency); warp factor 1. [owner thread] Does
        not allocate. */
    void Reset() noexcept;

    /** Appends numFrames frames of every channel of `in` (each value plus offset), or N / 2 frames of
        silence when in is null, and writes every completed hop of both bands to outWhole and outUpper (one
        pointer per channel; either may be null) from their start. Returns the frames written per channel,
        a multiple of N / 2 and at most numFrames + N / 2 (N / 2 without input), which the outputs must hold.
        Input beyond the buffer is taken in pieces. [owner thread] Does not allocate. */
    int Process (float** in, float** outWhole, float** outUpper, int numFrames, float offset) noexcept;

    /** N / 2 frames. */
    [[nodiscard]] int GetLatency() const noexcept { return fftLength / 2; }

    /** Envelope smoothing order: min (floor (max (order, 16) x sampleRate / 44100), N / 4). [owner thread]
        Does not allocate. */
    void SetEnvelopeOrder (int order) noexcept;
    /** Order in effect. */
    [[nodiscard]] int GetEnvelopeOrder() const noexcept { return envelopeOrder; }

    /** Factor by which the spectral envelope is stretched along frequency (1: none). A bin whose source bin
        lies outside 0 .. N / 2 - 1 (any bin for a NaN factor) gets no gain. */
    void SetWarpFactor (float factor) noexcept { warpFactor = factor; }
    /** Warp factor in effect. */
    [[nodiscard]] float GetWarpFactor() const noexcept { return warpFactor; }

    /** The split bin min (floor (N x splitHz / sampleRate), N / 2). */
    [[nodiscard]] int GetSplitBin() const noexcept { return splitBin; }

private:
    CFFTSplitV3 (int sampleRate, int numChannels, float splitHz, int fftLength, int bufferLength);
    int init();
    void applyOrder (int order) noexcept;
    void runFrame (int outputIndex, float** outWhole, float** outUpper) noexcept;
    void warpSpectrum() noexcept;
    void keepUpperBand() noexcept;
    float* row (std::vector<float>& rows, int channel, int length) noexcept
    {
        return rows.data() + static_cast<std::size_t> (channel) * static_cast<std::size_t> (length);
    }

    float sampleRate;
    float splitHz;
    float warpFactor = 1.0f;
    int numChannels;
    int fftLength;
    int hop;
    int bufferLength;
    int inputFill = 0;
    int outputFill = 0;
    int splitBin = 0;
    int envelopeOrder = 0;
    int binsPerOrder = 0;

    std::vector<float> input, wholeAccumulator, upperAccumulator;
    std::vector<float> work, magnitudes, envelope, whole, window;
    std::unique_ptr<CFFT> fft;
    CSpectralEnvelopeV3* estimator = nullptr;
};
