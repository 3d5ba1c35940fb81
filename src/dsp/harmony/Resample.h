#pragma once

class CResampleBase;

/** A mono sample-rate conversion stage for blocks of at most maxInputFrames frames, keeping its state
    between blocks so consecutive blocks form one continuous signal (the windowed-sinc resampler at
    quality 6). Not thread-safe. Construction allocates; process does not. */
class Resample
{
public:
    /** Throws std::invalid_argument ("fInputSampleRate", "fOutputSampleRate",
        "iMaximumNumberOfInputFrames") for a rate or frame limit that is not positive (or a rate that is
        not finite), std::bad_alloc when the resampler cannot be created. Allocates. */
    Resample (float inputRate, float outputRate, int maxInputFrames);
    ~Resample();

    Resample (const Resample&) = delete;
    Resample& operator= (const Resample&) = delete;

    /** Converts numFrames frames of `in` into `out` (room for getMaxNumOfOutputFrames) and returns the
        number of output frames. Does not allocate. */
    int process (const float* in, int numFrames, float* out) noexcept;

    /** (int) (maxInputFrames x outputRate / inputRate) + 256. */
    [[nodiscard]] int getMaxNumOfOutputFrames() const noexcept;

private:
    float inputRate;
    float outputRate;
    int maxInputFrames;
    CResampleBase* resampler = nullptr;
};
