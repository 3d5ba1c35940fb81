#pragma once

#include "dsp/framework/RGBColor.h"
#include "dsp/framework/SecondOrderHighPassFilter.h"
#include "dsp/framework/SecondOrderLowPassFilter.h"
#include "dsp/vector/Vector.h"

/** Gives one block of one channel's source samples a colour. [one thread per object] */
class ColorExtractor
{
public:
    virtual ~ColorExtractor() = default;

    /** The colour of `block`, components in [0, 1]. May advance internal state (filters). Does not
        allocate. */
    virtual RGBColor extract (const Vector<float>& block) noexcept = 0;
};

/** Always white (1, 1, 1). */
class MonochromeColorExtractor : public ColorExtractor
{
public:
    RGBColor extract (const Vector<float>& block) noexcept override;
};

/** Red, green and blue from the low (low-pass 150 Hz), middle (high-pass 200 Hz then low-pass 2000 Hz)
    and high (high-pass 2000 Hz) bands, all second-order Butterworth.

    Per sample the three rectified band values are weighted (middle x 2/3), scaled to sum to 1 (when not
    all zero), multiplied by 1.5 and clipped at 1; the colour is their mean over the block, so a block
    dominated by one band shows that band's primary colour at full strength and silence is black. The
    filter states carry over between blocks: each channel is filtered as one continuous signal.
    Construction allocates (filters and work vectors); extract does not. */
class MulticoloredColorExtractor : public ColorExtractor
{
public:
    /** Designs the four filters for `sampleRateHz`. Throws std::bad_alloc. Allocates. */
    explicit MulticoloredColorExtractor (float sampleRateHz);

    RGBColor extract (const Vector<float>& block) noexcept override;

private:
    SecondOrderLowPassFilter lowPass150;
    SecondOrderHighPassFilter highPass200;
    SecondOrderLowPassFilter lowPass2000;
    SecondOrderHighPassFilter highPass2000;
    Vector<float> bands;       // low, middle, high of the current sample
    Vector<float> accumulator; // sum of the per-sample values over the block
};
