/*
 * Wraps one streaming resampler with a fixed pair of rates. The constructor validates the rates
 * and the frame limit and either obtains the resampler or throws, so process can use it without a
 * null test.
 */
#include "dsp/harmony/Resample.h"

#include "dsp/timestretch/Resample.h"

#include <cmath>
#include <new>
#include <stdexcept>

Resample::Resample (float inputRateHz, float outputRateHz, int maxInputFramesToUse)
    : inputRate (inputRateHz), outputRate (outputRateHz), maxInputFrames (maxInputFramesToUse)
{
    // The negated comparison also refuses NaN, for which a plain "<= 0" test would be false.
    if (! (inputRate > 0.f) || ! std::isfinite (inputRate))
        throw std::invalid_argument ("fInputSampleRate");
    if (! (outputRate > 0.f) || ! std::isfinite (outputRate))
        throw std::invalid_argument ("fOutputSampleRate");
    if (maxInputFrames <= 0)
        throw std::invalid_argument ("iMaximumNumberOfInputFrames");

    // An output buffer beyond the int range cannot be had (a tiny input rate upsamples enormously).
    if (static_cast<double> (maxInputFrames) * outputRate / inputRate + 256.0 > 1.0e9)
        throw std::bad_alloc();

    if (CResampleBase::CreateInstance (resampler, 6, maxInputFrames, 1, 0, 1) != CResampleBase::statusOk || resampler == nullptr)
    {
        // A constructor that throws gets no destructor call, so the cleanup has to happen here.
        CResampleBase::DestroyInstance (resampler);
        throw std::bad_alloc();
    }
}

Resample::~Resample()
{
    CResampleBase::DestroyInstance (resampler);
}

int Resample::process (const float* in, int numFrames, float* out) noexcept
{
    if (numFrames <= 0)
        return 0;
    return resampler->Process (in, out, inputRate, outputRate, 1, numFrames);
}

int Resample::getMaxNumOfOutputFrames() const noexcept
{
    // For 4096 frames from 44100 to 11025 Hz this gives 1024 + 256 = 1280.
    return static_cast<int> (static_cast<float> (maxInputFrames) * outputRate / inputRate) + 256;
}
