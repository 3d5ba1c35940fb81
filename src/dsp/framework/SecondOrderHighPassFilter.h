#pragma once

#include "dsp/framework/Filter.h"
#include "dsp/framework/SecondOrderFilterBase.h"

/** A second-order Butterworth high-pass filter (12 dB per octave, -3 dB at the cutoff), designed by the
    bilinear transform with pre-warping; single precision, transposed direct form II, zero state at start.
    Not thread-safe. Construction allocates; process does not. */
class SecondOrderHighPassFilter : public Filter, public SecondOrderFilterBase
{
public:
    /** Designs the filter for `sampleRateHz` and a cutoff of `cutoffHz` (0 < cutoff < sampleRate / 2
        for a meaningful response). Throws std::bad_alloc. [any thread] Allocates. */
    SecondOrderHighPassFilter (float sampleRateHz, float cutoffHz);
};
