#pragma once

#include "dsp/vector/Vector.h"

#include <memory>
#include <vector>

class CvmrfFFT_If;

/** Magnitude spectrum on a logarithmic frequency axis with a fixed number of bins per semitone.

    One block of `blockLength` samples is Hann-windowed, transformed by a real FFT, and its magnitudes
    (scaled by 2 / blockLength, so a full-scale sine centred on an FFT bin reads about 0.5) are folded onto
    log-spaced bins. Each log bin has a raised-cosine kernel in log frequency, one bin wide on each side of
    its centre, weighted by the density of log bins per hertz; the kernel is sampled on a grid
    `oversampling` times finer than the FFT bins and interpolated back onto the FFT bins once at Init.
    Instances with the same Params share their kernels (read-only): an Init while another instance of
    the same settings exists takes that one's kernels instead of building them again.

    Not thread-safe: one analysis thread per instance; Init may run on several threads at once.
    Init allocates; Process does not. Needs the vector-operation table (vmrfInitDispatch). */
class LogFreqSpectrum
{
public:
    /** Settings of the log-frequency axis. */
    struct Params
    {
        float sampleRate = -1.f;   ///< Hz of the blocks; must be set
        float minFrequency = 110.f; ///< Hz, centre of bin 0
        float numOctaves = 3.f;    ///< span of the axis
        int binsPerSemitone = 3;
        int blockLength = 16384;   ///< FFT length in samples: a power of two of at least 4
        int oversampling = 80;     ///< fine grid steps per FFT bin used to build the kernels

        /** (int) (numOctaves x 12 x binsPerSemitone + 0.5). */
        [[nodiscard]] int getNumOfBins() const noexcept;

        /** Fractional bin of `frequencyHz`: 12 binsPerSemitone log2 (f / minFrequency). */
        [[nodiscard]] float getBinOfFrequency (float frequencyHz) const noexcept;
    };

    LogFreqSpectrum() = default;
    virtual ~LogFreqSpectrum();

    LogFreqSpectrum (const LogFreqSpectrum&) = delete;
    LogFreqSpectrum& operator= (const LogFreqSpectrum&) = delete;

    /** Drops earlier kernels and FFT, then builds them for `params`. Throws std::invalid_argument
        ("blockLength") when the FFT cannot be created for the block length, std::bad_alloc when memory
        runs out. Returns true. Allocates. */
    bool Init (const Params& params);

    /** Writes the numOfBins log-frequency magnitudes of `block` (blockLength samples) to `out` (at least
        numOfBins values). Does not allocate. */
    void Process (Vector<float>& out, const Vector<float>& block);

    /** Number of log-frequency bins (0 before Init). */
    [[nodiscard]] int getNumOfBins() const noexcept { return numBins; }

private:
    struct Kernel
    {
        int firstFftBin = 0;
        int numFftBins = 0;
        Vector<float> weights;
    };
    using Kernels = std::vector<Kernel>;

    /** The kernels of `params`: those of a living instance with the same settings, else new ones.
        [any thread] Allocates. */
    static std::shared_ptr<const Kernels> findOrBuildKernels (const Params& params);
    static std::shared_ptr<const Kernels> buildKernels (const Params& params);

    void release() noexcept;

    int numBins = 0;
    int blockLength = 0;
    std::shared_ptr<const Kernels> kernels;
    CvmrfFFT_If* fft = nullptr;
    Vector<float> magnitudes;
};
