#pragma once

namespace velmora::FftNormalizationMethod
{
/** How the forward FFT scales its analysis window (w: the window as its function produced it):
    None leaves it, WindowSum multiplies it by 2 / sum (w) (a full-scale sine then peaks at its amplitude),
    WindowEnergy by 2 / sqrt (fftLength · sum (w²)). Any other value behaves like None. The inverse FFT
    divides the gain out again. */
enum Enum : int
{
    None = 0,
    WindowSum = 1,
    WindowEnergy = 2
};
} // namespace velmora::FftNormalizationMethod
