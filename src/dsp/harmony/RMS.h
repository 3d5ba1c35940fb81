#pragma once

#include "dsp/harmony/CvmrFeatureBase.h"

/** Loudness of one frame of samples: 10 log10 (sqrt (mean of the squares)), i.e. the RMS level in dB
    with a factor of 10 (not 20), so a full-scale square wave gives 0 and a constant 0.1 gives -10.
    Silence (a sum of squares of exactly 0) gives 0.
    Not thread-safe; construction allocates a scratch row of maxFrames floats, processing does not. */
class RMS : public CvmrFeatureBase
{
public:
    /** For frames of up to maxFrames samples at sampleRate Hz (the rate is only stored). Throws
        std::invalid_argument when maxFrames < 1; std::bad_alloc when memory runs out. [any thread]
        Allocates. */
    RMS (int maxFrames, float sampleRate);

    using CvmrFeatureBase::Process;
    using CvmrFeatureBase::GetResult;

    /** Level of in[0 .. count-1]; a frame of 0 samples counts as silence. Returns vmrFeatureStatusOk.
        Throws std::invalid_argument when count is negative or above maxFrames, or in is null while
        count > 0. [one thread at a time] Does not allocate. */
    int Process (const float* in, int count) override;

    /** 1. */
    int GetNumOfResults() override;

    /** Writes the last value to out[0] (0 before the first frame). Throws std::invalid_argument for a
        null out. */
    int GetResult (float* out) override;

private:
    Vector<float> squares; // maxFrames
    float value = 0.f;
};
