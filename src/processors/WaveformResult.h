#pragma once

#include "dsp/framework/WaveformContainer.h"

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
};
} // namespace velmora::Lirado
