#pragma once

#include "dsp/framework/ParametricEqIf.h"

#include <vector>

namespace vParamEQ
{
/** The equaliser behind CParametricEqIf (see there for types, scaling and status codes). Coefficients
    are designed in float; the feedback pair is stored negated (A1 = -a1, A2 = -a2) so that the filter
    loop only adds. */
class CParametricEq final : public CParametricEqIf
{
public:
    /** Allocates the filter states and fills the noise table. Arguments are checked by
        CParametricEqIf::CreateInstance. [message thread] Allocates. */
    CParametricEq (float sampleRate, int numChannels);
    ~CParametricEq() override;

    int Process (float** input, float** output, int numFrames) noexcept override;
    int SetFilterType (int type) noexcept override;
    int GetFilterType() noexcept override;
    int SetParameter (int index, float value) noexcept override;
    float GetParameter (int index) noexcept override;
    float GetMagnitudeDb (float frequencyHz) noexcept override;
    int SetNoise (bool noise) noexcept override;
    bool GetNoise() noexcept override;
    int SetBypass (bool bypass) noexcept override;
    bool GetBypass() noexcept override;
    int Reset() noexcept override;

    /** Entries of the anti-denormal noise table, repeated every so many frames of a block. */
    static constexpr int noiseTableSize = 512;

private:
    struct FilterState
    {
        float z1 = 0.0f;
        float z2 = 0.0f;
    };

    void computeCoefficients() noexcept;

    const float sampleRate;
    const int numChannels;
    float parameters[numParameters] = { 1000.0f, 1.0f, 0.0f };
    int filterType = typeLowPass;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, A1 = 0.0f, A2 = 0.0f;
    bool coefficientsChanged = true;
    bool noiseOn = true;
    bool bypassed = false;
    std::vector<FilterState> states;
    float noise[noiseTableSize] = {};
};
} // namespace vParamEQ
