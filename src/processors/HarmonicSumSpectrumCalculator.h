#pragma once

#include "processors/PeakSpectrum.h"

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/OptionalParameter.h"
#include "dsp/harmony/HarmonicSumPeaks.h"

#include <memory>

namespace velmora::Lirado
{
/** Replaces the magnitudes of a list of peaks by their harmonic-sum salience: how much of the frame's
    peak energy each peak explains as a fundamental with its harmonics (iterative harmonic sum of the
    harmony library). The output lists the input's frequencies in the same order; a peak that never
    wins an iteration has salience 0. Type identifier "HarmonicSumSpectrumCalculator".

    Optional prepare parameters: "maxF0FrequencyInHz" (float, default 5000, negative counts as 0),
    "minF0FrequencyInHz" (float, default 20, lowered to the maximum when above it), "numIterations" (int,
    default 30) and "partialReduction" (float fraction, default 0.5). The output must hold at least as
    many peaks as the input has. Prepare allocates (about 6 MB of harmonic lists); process does not.
    [one thread at a time] */
class HarmonicSumSpectrumCalculator : public Algorithm<PeakSpectrum, PeakSpectrum>
{
public:
    /** "maxF0FrequencyInHz": the highest candidate fundamental in Hz. */
    static const OptionalParameter<float> maxF0Parameter;
    /** "minF0FrequencyInHz": the lowest candidate fundamental in Hz. */
    static const OptionalParameter<float> minF0Parameter;
    /** "numIterations": the most iterations per frame. */
    static const OptionalParameter<int> numIterationsParameter;
    /** "partialReduction": the fraction of a harmonic's remainder that the winner collects. */
    static const OptionalParameter<float> partialReductionParameter;

    /** Unprepared. [any thread] Allocates. */
    explicit HarmonicSumSpectrumCalculator (const std::string& instanceName);
    ~HarmonicSumSpectrumCalculator() override;

    /** The parameters of the last prepare (the defaults before). [any thread] */
    [[nodiscard]] const HarmonicSumPeaks::Params& getParams() const noexcept { return params; }

    /** The framework's checks, then "maximum number of output peaks is less than the number of input
        peaks. number of input peaks: N, maximum number of output peaks: M" when the output is too
        small. [audio thread] No allocation when the blocks fit. */
    [[nodiscard]] ValidationResult validateProcessArguments (const PeakSpectrum& input,
                                                             const PeakSpectrum& output) const override;

protected:
    void onPrepare (const Parameters& parameters) override;
    /** Nothing to clear: the harmonic sum keeps no history between frames, and setting it up again
        would cost as much as the prepare. */
    void reset() override {}
    void processImpl (const PeakSpectrum& input, PeakSpectrum& output) override;

private:
    std::unique_ptr<HarmonicSumPeaks> harmonicSum;
    HarmonicSumPeaks::Params params;
};
} // namespace velmora::Lirado
