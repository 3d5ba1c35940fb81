#pragma once

#include "dsp/harmony/CvmrFeatureBase.h"

/** Logarithmic energy of the bass band of one magnitude spectrum: 2 log10 of the sum of the magnitudes
    of bins 0 .. lastBassBin (inclusive), where lastBassBin = (int) (numBins 80 / sampleRate), truncated
    (2048 bins at 11025 Hz give 14). A sum of exactly 0 gives 0 rather than minus infinity.
    Not thread-safe; nothing allocates after construction. */
class LogBassEnergy : public CvmrFeatureBase
{
public:
    /** For spectra of numBins magnitudes at sampleRate Hz. Throws std::invalid_argument when numBins < 1
        or sampleRate is not a positive finite number. [any thread] */
    LogBassEnergy (int numBins, float sampleRate);

    using CvmrFeatureBase::Process;
    using CvmrFeatureBase::GetResult;

    /** Bass energy of in[0 .. count-1]: only bins that the frame holds are summed (up to the smaller of
        lastBassBin and count - 1). Returns vmrFeatureStatusOk. Throws std::invalid_argument when count
        is negative, or in is null while count > 0. [one thread at a time] Does not allocate. */
    int Process (const float* in, int count) override;

    /** 1. */
    int GetNumOfResults() override;

    /** Writes the last value to out[0] (0 before the first frame). Throws std::invalid_argument for a
        null out. */
    int GetResult (float* out) override;

private:
    int lastBassBin = 0;
    float value = 0.f;
};
