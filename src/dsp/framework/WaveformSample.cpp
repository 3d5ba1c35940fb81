/*
 * Keeps every waveform sample's record in its own heap allocation, so copies are deep, while reads
 * and overwrites go straight to the existing record.
 */
#include "dsp/framework/WaveformSample.h"

WaveformSample::WaveformSample() : impl (new Impl()) {}

WaveformSample::WaveformSample (const Impl& record) : impl (new Impl (record)) {}

WaveformSample::WaveformSample (const WaveformSample& other) : impl (new Impl (*other.impl)) {}

// Copies into the record already owned, so the handle's pointer stays the same and nothing is
// freed.
WaveformSample& WaveformSample::operator= (const WaveformSample& other)
{
    if (this != &other)
        *impl = *other.impl;
    return *this;
}

WaveformSample::~WaveformSample()
{
    delete impl;
}

float WaveformSample::getMin() const noexcept
{
    return impl->amplitude.getLow();
}

float WaveformSample::getMax() const noexcept
{
    return impl->amplitude.getHigh();
}

RGBColor WaveformSample::getColor() const noexcept
{
    return impl->color;
}

void WaveformSample::set (const Range<float>& amplitude, const RGBColor& color) noexcept
{
    impl->amplitude = amplitude;
    impl->color = color;
}
