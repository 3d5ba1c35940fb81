#pragma once

#include "dsp/vector/Vector.h"

/** Status codes of the frame features' process and result entries. */
enum : int
{
    vmrFeatureStatusOk = 0,
    /** The feature does not take this kind of input (or give this kind of result). */
    vmrFeatureStatusUnsupportedInput = 6
};

/** Common interface of the frame feature extractors: each turns one frame (samples or a magnitude
    spectrum) into a few numbers and keeps only the last frame's result.
    Every entry returns a status: vmrFeatureStatusOk, or vmrFeatureStatusUnsupportedInput from the base
    process entries for an input kind the feature does not take (nothing changes then). Input that a
    feature takes but cannot use (a null frame, more values than it was built for) throws
    std::invalid_argument naming the offending argument. A feature overrides the
    entries that suit its input and leaves the others to the base.
    Not thread-safe: each feature object belongs to one analysis thread. Construction allocates; the
    process and result entries do not. */
class CvmrFeatureBase
{
public:
    virtual ~CvmrFeatureBase() = default;

    /** Two-input frames (two vectors of equal length). No feature of this system takes them.
        Returns vmrFeatureStatusUnsupportedInput. */
    virtual int Process (const Vector<float>& first, const Vector<float>& second);

    /** Two-input frames of `count` values each. No feature of this system takes them.
        Returns vmrFeatureStatusUnsupportedInput. */
    virtual int Process (const float* first, const float* second, int count);

    /** One frame held in a vector. Returns vmrFeatureStatusUnsupportedInput. */
    virtual int Process (const Vector<float>& in);

    /** One frame of `count` values. Returns vmrFeatureStatusUnsupportedInput. */
    virtual int Process (const float* in, int count);

    /** Number of values that one frame gives; 0 in the base. */
    virtual int GetNumOfResults();

    /** Copies the last frame's result into `out`. The base has no result: it writes nothing and
        returns vmrFeatureStatusOk, matching its GetNumOfResults of 0. */
    virtual int GetResult (Vector<float>& out);

    /** Copies the last frame's result (GetNumOfResults values) to `out`. The base writes nothing and
        returns vmrFeatureStatusOk. */
    virtual int GetResult (float* out);

protected:
    CvmrFeatureBase() = default;
    CvmrFeatureBase (int inputLengthValue, float sampleRateHz) noexcept
        : inputLength (inputLengthValue), sampleRate (sampleRateHz)
    {
    }

    int inputLength = 0;    ///< number of bins or samples the feature expects; 0 when it needs none
    float sampleRate = 0.f; ///< Hz; 0 when the feature needs none
};
