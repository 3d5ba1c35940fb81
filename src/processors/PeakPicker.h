#pragma once

#include "processors/PeakSpectrum.h"

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/Parameter.h"
#include "dsp/harmony/PeakSpectrum.h"

namespace velmora::Lirado
{
/** Turns one block of mono audio into its list of spectral peaks: a Hann-windowed FFT of the block
    (no zero padding), the local maxima of the magnitudes from 0 Hz up to half the sample rate, each
    refined by quadratic interpolation (the harmony library's peak analyser). Peaks come in ascending
    frequency; at most (blockSize / 2 - 1) / 2 of them. No latency. Type identifier "PeakPicker".

    Prepare parameters "sampleRate" (float, Hz) and "blockSize" (int, a power of two of at least 4),
    both required; prepare with reset sets up the analyser. Input: exactly blockSize samples. Output: a
    list whose maximum number of peaks is the analyser's. Prepare and reset allocate; process does not.
    [one thread at a time] */
class PeakPicker : public Algorithm<Vector<float>, PeakSpectrum>
{
public:
    /** "sampleRate": in Hz, required. */
    static const Parameter<float> sampleRateParameter;
    /** "blockSize": samples per block, required. */
    static const Parameter<int> blockSizeParameter;

    /** Unprepared. [any thread] Allocates. */
    explicit PeakPicker (const std::string& instanceName);
    ~PeakPicker() override;

    /** Exactly the analyser's block length (0 before the analyser was set up). [any thread] */
    [[nodiscard]] NumElementsSpecification getInputRequirements() const override;

    /** A list with exactly the analyser's maximum number of peaks. [any thread] */
    [[nodiscard]] PeakSpectrumSpecification getOutputRequirements() const override;

protected:
    /** Sets the analyser up for the stored "sampleRate" and "blockSize". Allocates. */
    void reset() override;
    /** Frees the analyser's FFT until the next reset. */
    void releaseResources() override;
    void processImpl (const Vector<float>& input, PeakSpectrum& output) override;

private:
    ::PeakSpectrum analyser;
};
} // namespace velmora::Lirado
