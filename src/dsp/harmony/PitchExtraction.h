#pragma once

#include "dsp/harmony/IterativeHSS.h"
#include "dsp/harmony/LogFreqSpectrum.h"
#include "dsp/harmony/SpectralWhitening.h"

/** The key detector's pitch-salience front end for blocks of 4096 samples at 11025 Hz: a log-frequency
    spectrum of 256 bins at 3 bins per semitone from 49 semitones below 440 Hz (about 25.96 Hz) over
    7.11 octaves, whitened over half an octave, then iterative harmonic summation (20 harmonics, weight
    1/h^2, kept fraction 1 - 1/h^2); the salience plus what the summation left over, tapered by a Hann
    window across the bins.

    Not thread-safe. Construction allocates; process does not (once its output has 256 values). */
class PitchExtraction
{
public:
    static constexpr float sampleRate = 11025.f;     ///< Hz of the blocks
    static constexpr int blockLength = 4096;          ///< samples per block
    static constexpr int binsPerSemitone = 3;
    static constexpr int numBins = 256;

    /** Centre of bin 0 in Hz: 440 x 2^(-4.0833335). */
    static float getMinFrequency() noexcept;

    /** Builds the feature objects and tables. Throws std::bad_alloc. Allocates. */
    PitchExtraction();

    /** Turns one block of 4096 samples into 256 salience values in `out` (resized when its size differs).
        Returns true. Does not allocate once `out` has the right size. */
    bool process (const Vector<float>& block, Vector<float>& out);

    /** Centre frequency of every bin in Hz. */
    [[nodiscard]] const Vector<float>& getBinFrequencies() const noexcept { return binFrequencies; }

private:
    LogFreqSpectrum logFreqSpectrum;
    Vector<float> spectrum { numBins };
    SpectralWhitening whitening;
    IterativeHSS hss;
    Vector<float> binFrequencies { numBins };
    Vector<float> salience { numBins };
    Vector<float> residual { numBins };
    Vector<float> binWindow { numBins };
};
