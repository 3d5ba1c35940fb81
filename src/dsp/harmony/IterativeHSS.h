#pragma once

#include "dsp/harmony/CvmrFeatureBase.h"

#include <functional>
#include <limits>
#include <vector>

/** Iterative harmonic summation on a log-frequency spectrum: each iteration finds the fundamental bin
    whose weighted harmonics hold the most energy, takes from each of its harmonics a share of the energy
    (1 - kept fraction) and credits what it took to that fundamental. It stops when less than `threshold`
    of the total energy is left or after `maxIterations` iterations.

    Result (GetResult): energy collected per fundamental bin. Residual (GetResidual): what the iterations
    left of the input. Harmonic h lies (int) (12 binsPerSemitone log2 (h) + 0.5) bins above its
    fundamental; no harmonic above the last harmonic bin is used.

    Not thread-safe: one analysis thread. Init allocates; Process does not. Needs the vector-operation
    table (vmrfInitDispatch). */
class IterativeHSS : public CvmrFeatureBase
{
public:
    /** A weight or fraction per harmonic index (0 for the fundamental). */
    using HarmonicFunction = std::function<float (int)>;

    /** Settings; the frequency of bin i is minFrequency x 2^(i / (12 binsPerSemitone)). */
    struct Params
    {
        float minFrequency = 0.f; ///< Hz of bin 0
        int binsPerSemitone = 0;
        int numBins = 0;
        float minF0 = 0.f;                                               ///< Hz; 0 means no lower limit
        float maxF0 = std::numeric_limits<float>::max();                 ///< Hz
        float maxHarmonicFrequency = std::numeric_limits<float>::max(); ///< Hz
        int numHarmonics = 20;
        float threshold = 0.01f; ///< fraction of the total energy at which the iterations stop
        int maxIterations = 30;
        HarmonicFunction harmonicWeight; ///< empty: 1 / (index + 1)
        HarmonicFunction keepFraction;   ///< empty: 0.5

        /** minFrequency x 2^(i / (12 binsPerSemitone)). */
        [[nodiscard]] float getBinFrequency (int bin) const noexcept;
    };

    /** Status of Init for invalid params. */
    static constexpr int statusInvalidParams = 3;

    IterativeHSS() = default;

    /** Validates `params` (3 when invalid, nothing changed) and builds the tables; returns 0. Throws
        std::bad_alloc. Allocates. */
    int Init (const Params& params);

    /** Runs the iterations over numBins spectrum values; returns 0. Does not allocate. */
    int Process (const Vector<float>& spectrum) override;
    using CvmrFeatureBase::Process;

    /** numBins. */
    int GetNumOfResults() override { return params.numBins; }

    /** Copies the collected energy per fundamental bin; resizes `out` when its size differs (allocates
        then). */
    int GetResult (Vector<float>& out) override;
    using CvmrFeatureBase::GetResult;

    /** Copies the residual spectrum; resizes `out` when its size differs (allocates then). */
    int GetResidual (Vector<float>& out);

private:
    Params params;
    int firstF0Bin = 0;
    int lastF0Bin = -1;
    int lastHarmonicBin = -1;
    Vector<float> residual;
    Vector<float> salience;
    Vector<float> result;
    std::vector<float> weights;
    std::vector<int> offsets;
    std::vector<float> keptFractions;
    std::vector<int> harmonicCounts;
};
