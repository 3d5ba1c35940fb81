#pragma once

#include "dsp/harmony/PeakPicking.h"
#include "dsp/harmony/QuadraticPeakInterpolation.h"
#include "dsp/vector/Vector.h"

class CvmrfFFT_If;

/** Spectral peaks of one block of mono audio, each with a refined frequency (Hz) and magnitude.

    Per block: a real FFT of N = blockLength x zeroPadFactor points (the block windowed, then zero-padded;
    unscaled, so a full-scale sine under a Hann window peaks near blockLength / 4), the magnitudes of bins
    0 .. numBins-1, the strict local maxima among them, and for each maximum the vertex of the parabola
    through it and its two neighbours (bin frequencies k x sampleRate / N against magnitudes).
    numBins = N / 2, or min (N / 2, (int) (N upper / sampleRate + 0.5) + 1) when the usable upper frequency
    upper = min (maxFrequency, sampleRate / 2) is above 0; the Nyquist bin is never included.
    Peaks come in ascending frequency order; at most (numBins - 1) / 2 per block. No latency.

    Not thread-safe: one object per analysis thread. Init allocates; Process does not. */
class PeakSpectrum
{
public:
    /** No FFT and empty buffers; Init must run before Process. Fills the vector-operation table.
        [any thread] */
    PeakSpectrum();

    /** Destroys the FFT and frees the buffers. */
    virtual ~PeakSpectrum();

    PeakSpectrum (const PeakSpectrum&) = delete;
    PeakSpectrum& operator= (const PeakSpectrum&) = delete;

    /** Sets up for blocks of blockLength samples at sampleRate Hz, with the window type of the FFT
        objects (0 none, 2 Hann, 4 Blackman, ...) and the highest frequency of interest in Hz (0 or less:
        up to half the sample rate). May run again: the old FFT and buffers are replaced.
        Throws std::invalid_argument "One or more arguments of vmrfFFTCreateInstance." when the FFT cannot
        be created (block length not a power of two of at least 4, zero-pad factor not a power of two,
        unknown window type); the object then holds no FFT and Process refuses to run until a successful
        Init. Throws std::bad_alloc when memory runs out (likewise leaving no FFT).
        [one thread at a time] Allocates. */
    void Init (float sampleRate, int blockLength, int zeroPadFactor, int windowType, float maxFrequency);

    /** Analyses block[0 .. blockLength-1]: returns the number of peaks p and writes their frequencies (Hz)
        and magnitudes to elements 0 .. p-1 of the outputs, in ascending order; every other element of
        the outputs is set to 0.
        Throws std::logic_error before a successful Init or after Exit; std::invalid_argument when an
        output holds fewer than GetMaxNumPeaks elements or block fewer than blockLength samples (nothing
        is written then). [one thread at a time] Does not allocate. */
    int Process (Vector<float>& peakFrequencies, Vector<float>& peakMagnitudes, const Vector<float>& block);

    /** (numBins - 1) / 2: the most peaks Process can return; 0 before the first Init. */
    [[nodiscard]] int GetMaxNumPeaks() const noexcept;

    /** The block length given to Init; 0 before the first Init. */
    [[nodiscard]] int GetBlockLength() const noexcept;

    /** Destroys the FFT (the buffers stay); Init must run again before the next Process. */
    void Exit() noexcept;

private:
    CvmrfFFT_If* fft = nullptr;
    Vector<float> spectrum;
    Vector<float> binFrequencies;
    Vector<float> magnitudes;
    PeakPicking peakPicking;
    Vector<int> peakIndices;
    QuadraticPeakInterpolation interpolation;
    int blockLength = 0;
};
