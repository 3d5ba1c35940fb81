#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/AlgorithmExtensions.h"
#include "dsp/framework/FftDomainAlgorithmWrapper.h"
#include "dsp/framework/FrequencyAzimuthSeparator.h"
#include "dsp/framework/WeightedOverlapAddWrapper.h"

namespace velmora
{
/** Stereo source separation: everything whose frequency and stereo position lie inside the selection
    passes, the rest is attenuated (or the reverse, inverted). A short-time Fourier chain: hops of N/2
    frames, Hann-windowed frames of N, a forward FFT per channel, the FrequencyAzimuthSeparator, an inverse
    FFT and Hann-weighted overlap-add. Latency N/2 frames. Type identifier "SpatialDemixAlgorithm".

    Prepare with getDefaultParameters (plus the keys of any wrapper around it); prepare parameter
    "sampleRate" (float). The separator's process parameters and aux output are reachable through this
    composite. Prepare allocates; process does not. [one thread at a time] */
class SpatialDemixAlgorithm : public Algorithm<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>,
                              public AlgorithmExtensions::IntroducesLatency
{
public:
    using Block = MultiChannel<Vector<float>>;

    /** "sampleRate": in Hz, required. */
    static const Parameter<float> sampleRateParameter;

    /** Builds the whole chain, unprepared. [message thread] Allocates. */
    SpatialDemixAlgorithm();
    ~SpatialDemixAlgorithm() override;

    /** The FFT length chosen for a sample rate: 2048 below 32 kHz, 4096 below 64 kHz, 8192 below 128 kHz,
        16384 below 256 kHz, else (and for NaN) 32768. [any thread] */
    [[nodiscard]] static int getFftLengthFor (float sampleRate) noexcept;

    /** A parameter set that prepares the whole chain for `sampleRate`: stereo layout, blockSize N, hopSize
        N/2, Hann analysis window for the overlap-add wrappers (key "WeightedOverlapAddWrapper::analysisWindow"),
        Hann synthesis window, rectangular FFT window scaled by 2/sum (normalization 1), zeroPadFactor 1,
        sampleRate and fftLength N. [any thread] Allocates. */
    [[nodiscard]] Parameters getDefaultParameters (float sampleRate) const;

    /** Stereo, exactly N/2 frames (after prepare; throws InvalidState before). [any thread] */
    [[nodiscard]] Specification<Block> getInputRequirements() const override;
    /** As getInputRequirements. */
    [[nodiscard]] Specification<Block> getOutputRequirements() const override;
    /** N/2 frames once prepared. [any thread] */
    [[nodiscard]] int getLatency() const override;

    /** The separator inside the chain. [any thread] */
    [[nodiscard]] const FrequencyAzimuthSeparator& getSeparator() const noexcept { return *separator; }

protected:
    void processImpl (const Block& input, Block& output) override;

private:
    WeightedOverlapAddWrapper overlapAdd;
    FrequencyAzimuthSeparator* separator = nullptr; // owned by the FFT-domain wrapper inside overlapAdd
};
} // namespace velmora
