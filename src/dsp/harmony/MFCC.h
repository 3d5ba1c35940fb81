#pragma once

#include "dsp/harmony/CvmrFeatureBase.h"

/** Mel-frequency cepstral coefficients of one magnitude spectrum: 40 triangular filters, the base-10
    logarithm of each filter's energy, and a DCT-II of the 40 log energies kept to 26 coefficients.

    Filter edges (Hz), 42 values: s = 133.3333 / frequencyDivisor, f[i] = s + 66.666664 i for i = 0..12,
    f[12 + j] = f[12] 1.0711703^j for j = 1..29. Filter j rises from f[j] / frequencyDivisor to its peak
    at f[j+1] / frequencyDivisor and falls to f[j+2] / frequencyDivisor, with the area-normalising height
    2 / (upper - lower). Bin k lies at k (sampleRate / 2) / numBins Hz.
    A filter whose energy is 0 or below keeps that value instead of a logarithm, so silence gives all-zero
    coefficients. DCT row r, column k: cos (r (2k + 1) pi / 80) / sqrt (20), row 0 times sqrt (2) / 2.

    Not thread-safe; construction allocates, processing does not. */
class MFCC : public CvmrFeatureBase
{
public:
    /** Number of filters and of coefficients per frame. */
    static constexpr int numFilters = 40;
    static constexpr int numCoefficients = 26;

    /** Builds the filter bank and DCT for spectra of numBins magnitudes covering 0 .. sampleRate / 2.
        Throws std::invalid_argument when numBins < 1, or frequencyDivisor or sampleRate is not a
        positive finite number; std::bad_alloc when memory runs out. [any thread] Allocates. */
    MFCC (int numBins, float frequencyDivisor, float sampleRate);

    using CvmrFeatureBase::Process;
    using CvmrFeatureBase::GetResult;

    /** Coefficients of the spectrum in[0 .. count-1] (bins beyond count count as 0). Returns
        vmrFeatureStatusOk. Throws std::invalid_argument when count is negative or above numBins, or
        in is null while count > 0. [one thread at a time] Does not allocate. */
    int Process (const float* in, int count) override;

    /** 26. */
    int GetNumOfResults() override;

    /** Copies the 26 coefficients of the last frame to out (zeros before the first frame). Throws
        std::invalid_argument for a null out. Does not allocate. */
    int GetResult (float* out) override;

private:
    float frequencyDivisor;
    Vector<float> filterWeights; // numFilters rows of inputLength weights
    Vector<float> dct;           // numCoefficients rows of numFilters values
    Vector<float> energies;      // numFilters
    Vector<float> coefficients;  // numCoefficients
};
