#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/Parameter.h"

namespace velmora
{
/** Per-bin stereo position from a pair of magnitude spectra: channel 0 left (L), channel 1 right (R);
    output[i] = atan2 (R[i], L[i]) · 4/pi - 1, from -1 (left only, also when both are 0) through 0 (centre)
    to +1 (right only). Input: exactly 2 channels of any common length; output as long as the input
    section. Type identifier "AzimuthEstimator"; no parameters. Allocates nothing after construction.
    [one thread at a time] */
class AzimuthEstimator : public Algorithm<MultiChannel<Vector<float>>, Vector<float>>
{
public:
    using Input = MultiChannel<Vector<float>>;

    /** [message thread] Allocates. */
    AzimuthEstimator();
    ~AzimuthEstimator() override;

    /** Exactly 2 channels, any length, no layout. */
    [[nodiscard]] Specification<Input> getInputRequirements() const override;
    /** Any length. */
    [[nodiscard]] NumElementsSpecification getOutputRequirements() const override;
    /** The default checks, then "number of samples in of input and output must match" when the output's
        length differs from the input section's. [audio thread] No allocation when valid. */
    [[nodiscard]] ValidationResult validateProcessArguments (const Input& input, const Vector<float>& output) const override;

protected:
    void processImpl (const Input& input, Vector<float>& output) override;

private:
    const float scaleFactor = 1.2732395f; // 4/pi: maps atan2 of two magnitudes, [0, pi/2], onto [0, 2]
};

/** Per-bin combined amplitude from a pair of magnitude spectra: output[i] = sqrt (L[i]² + R[i]²).
    Prepare parameter "magnitudeVectorLength" (int, required, > 0): n, the exact length of both input
    channels and of the output; exactly 2 input channels. Type identifier "MonoAmplitudeEstimator".
    Prepare allocates a scratch of n values; process allocates nothing. [one thread at a time] */
class MonoAmplitudeEstimator : public Algorithm<MultiChannel<Vector<float>>, Vector<float>>
{
public:
    using Input = MultiChannel<Vector<float>>;

    /** "magnitudeVectorLength": bins per channel, required, > 0. */
    static const Parameter<int> magnitudeVectorLengthParameter;

    /** Unprepared, no scratch. [message thread] Allocates. */
    MonoAmplitudeEstimator();
    ~MonoAmplitudeEstimator() override;

    /** Exactly 2 channels of exactly n values, no layout (n = 0 while unprepared). */
    [[nodiscard]] Specification<Input> getInputRequirements() const override;
    /** Exactly n values. */
    [[nodiscard]] NumElementsSpecification getOutputRequirements() const override;

protected:
    void onPrepare (const Parameters& parameters) override;
    void releaseResources() override;
    void processImpl (const Input& input, Vector<float>& output) override;

private:
    Vector<float> scratch;
};
} // namespace velmora
