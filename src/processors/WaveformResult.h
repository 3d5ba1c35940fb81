#pragma once

#include "dsp/framework/WaveformContainer.h"
#include "dsp/framework/WaveformExtremes.h"

#include <memory>

namespace velmora::Lirado
{
/** The waveform summary of a song with the gain that scales its peak to full height. */
struct WaveformResult
{
    /** Minimum and maximum of the mono mix per group of source samples; null until written. */
    std::unique_ptr<::WaveformContainer> container;

    /** 1 / the largest absolute sample of the mono mix; 1 for a silent song. */
    float gain = 1.0f;

    /** The extremes levels of `container` for drawing, built with it on the analysing thread. */
    std::shared_ptr<const ::WaveformExtremes> extremes;
};
} // namespace velmora::Lirado
