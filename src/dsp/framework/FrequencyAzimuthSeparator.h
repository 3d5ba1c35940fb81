#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/AttenuationRange.h"
#include "dsp/framework/HalfOpenRange.h"
#include "dsp/framework/Parameter.h"
#include "dsp/framework/ReferenceWrapper.h"
#include "dsp/framework/SpatialDemixIf.h"
#include "dsp/framework/StereoEstimators.h"

#include <vector>

namespace velmora
{
/** Spectral masking of a stereo spectrum by frequency and azimuth: estimates each bin's azimuth and mono
    amplitude, takes a real gain per bin (1 inside the selected band and azimuth range, the attenuation
    curve's gain around and beyond it, 0 outside the band; the complement when inverted) and writes both
    channels' bins with that gain, keeping their phases. Type identifier "FrequencyAzimuthSeparator".

    Prepare parameters "channelLayout" (the standard Stereo layout object itself), "sampleRate" (> 0),
    "fftLength" (> 0); spectra hold fftLength/2 + 1 bins. Process parameters "selection"
    (SpatialDemixIf::FrequencyAzimuthRectangle), "selectionShouldBeInverted" (bool), "attenuationInDb" and
    "transitionLength" (float); wrong types throw velmora::bad_any_cast, values out of range
    std::invalid_argument, leaving the state as it was. Aux output "frequencyAndAzimuthPointInfos": a
    pointer to the per-bin list of the last block, rewritten by every query.
    Prepare allocates; process, reset, parameters and the aux output do not. [one thread at a time] */
class FrequencyAzimuthSeparator : public Algorithm<MultiChannel<ComplexVector>, MultiChannel<ComplexVector>>
{
public:
    using Spectra = MultiChannel<ComplexVector>;
    using PointInfos = std::vector<SpatialDemixIf::FrequencyAzimuthPointInfo>;

    static const Parameter<ReferenceWrapper<const MultiChannelLayout>> channelLayoutParameter;
    static const Parameter<float> sampleRateParameter;
    static const Parameter<int> fftLengthParameter;
    static const Parameter<SpatialDemixIf::FrequencyAzimuthRectangle> selectionParameter;
    static const Parameter<bool> selectionShouldBeInvertedParameter;
    static const Parameter<float> attenuationInDbParameter;
    static const Parameter<float> transitionLengthParameter;
    static const Parameter<const PointInfos*> pointInfosAuxOutput;

    /** Unprepared; empty band (nothing selected) until reset or a "selection". [message thread] Allocates. */
    FrequencyAzimuthSeparator();
    ~FrequencyAzimuthSeparator() override;

    /** Stereo layout, exactly fftLength/2 + 1 bins per channel. [any thread] */
    [[nodiscard]] Specification<Spectra> getInputRequirements() const override;
    /** As getInputRequirements. */
    [[nodiscard]] Specification<Spectra> getOutputRequirements() const override;

    /** The current azimuth curve (range, attenuation, transition, inversion). [any thread] */
    [[nodiscard]] const AttenuationRange& getAttenuation() const noexcept { return attenuation; }
    /** The current frequency band in Hz. [any thread] */
    [[nodiscard]] HalfOpenRange getBand() const noexcept { return band; }

protected:
    [[nodiscard]] ValidationResult validateChildPrepareParameters (const Parameters& parameters,
                                                                   AlgorithmBase& child) override;
    void prepareChild (const Parameters& parameters, AlgorithmBase& child) override;
    void onPrepare (const Parameters& parameters) override;
    ValidationResult onSetProcessParameter (const std::string& name, const any& value, bool& forward) override;
    [[nodiscard]] any computeAuxOutput (const std::string& name) override;
    /** The default selection: whole band, azimuth [-1, 1), 20 dB, transition 0.5, not inverted. */
    void reset() override;
    void releaseResources() override;
    void processImpl (const Spectra& input, Spectra& output) override;

private:
    [[nodiscard]] static Parameters amplitudeEstimatorParameters (int fftLength);

    float sampleRate = 0.0f;
    int binCount = 0;
    MultiChannel<Vector<float>> magnitudes;
    AzimuthEstimator azimuthEstimator;
    Vector<float> azimuths;
    MonoAmplitudeEstimator amplitudeEstimator;
    Vector<float> amplitudes;
    Vector<float> weights;
    HalfOpenRange band { 0.0f, 0.0f };
    bool inverted = false;
    Vector<float> binFrequencies;
    AttenuationRange attenuation;
    PointInfos pointInfos;
    Vector<float> leftMagnitudes;
    Vector<float> rightMagnitudes;
    Vector<float> phases;
};
} // namespace velmora
