#pragma once

#include "dsp/vector/Vector.h"

/** Spectral whitening along a log-frequency axis: every bin has the local mean of its neighbourhood
    subtracted (negative results become 0) and is divided by the local standard deviation. Mean and
    deviation are smoothed with a Hamming-shaped window whose cosine period is `widthOctaves` octaves;
    within half a window of either edge the first (last) value computed with the full window is reused.
    Output values are never negative.

    Not thread-safe: one analysis thread. Init allocates; Process does not. Needs the vector-operation
    table (vmrfInitDispatch). */
class SpectralWhitening
{
public:
    SpectralWhitening() = default;
    virtual ~SpectralWhitening() = default;

    /** Builds the window (period widthOctaves x 12 x binsPerSemitone bins) and buffers for numBins bins.
        Throws std::invalid_argument ("numBins", "widthOctaves", "binsPerSemitone") for values that give no
        window, std::bad_alloc when memory runs out. Returns true. Allocates. */
    bool Init (int numBins, float widthOctaves, int binsPerSemitone);

    /** Whitens the numBins values of `in` into `out` (which may be `in`). Does not allocate. */
    void Process (Vector<float>& out, const Vector<float>& in);

    /** Half width of the window in bins. */
    [[nodiscard]] int getHalfWidth() const noexcept { return halfWidth; }

private:
    void smooth (float* out, const float* in) const noexcept;

    int numBins = 0;
    int halfWidth = 0;
    Vector<float> window;
    float windowSum = 0.f;
    Vector<float> mean;
    Vector<float> deviation;
    Vector<float> scratch;
};
