/*
 * Turns a block of samples into a colour by splitting each sample into three bands, normalising
 * them against each other and averaging over the block. Because of the normalising, the colour
 * reflects the balance between bands and hardly the loudness.
 */
#include "dsp/framework/ColorExtractor.h"

#include "dsp/vector/VectorOperations.h"

namespace
{
float clampUnit (float value) noexcept
{
    if (value < 0.0f)
        return 0.0f;
    if (value > 1.0f)
        return 1.0f;
    return value;
}
} // namespace

RGBColor MonochromeColorExtractor::extract (const Vector<float>&) noexcept
{
    return { 1.0f, 1.0f, 1.0f };
}

MulticoloredColorExtractor::MulticoloredColorExtractor (float sampleRateHz)
    : lowPass150 (sampleRateHz, 150.0f),
      highPass200 (sampleRateHz, 200.0f),
      lowPass2000 (sampleRateHz, 2000.0f),
      highPass2000 (sampleRateHz, 2000.0f),
      bands (3),
      accumulator (3)
{
}

RGBColor MulticoloredColorExtractor::extract (const Vector<float>& block) noexcept
{
    // Returns before the division by block.size; the filter states stay as they were.
    if (block.size <= 0)
        return {};

    float* const band = bands.data;
    vmrfZero (accumulator.data, 3);
    for (int i = 0; i < block.size; ++i)
    {
        const float v = block.data[i];
        band[0] = lowPass150.process (v);
        band[1] = lowPass2000.process (highPass200.process (v));
        band[2] = highPass2000.process (v);
        vmrfAbs (band, 3);
        // Bands of 0.2, 0.3 and 0.1 become 0.2, 0.2 and 0.1, then 0.4, 0.4 and 0.2 after scaling,
        // and 0.6, 0.6 and 0.3 after the factor 1.5.
        band[1] *= 0.6666667f;

        // A silent sample skips the division by zero and adds black to the mean.
        if (band[0] + band[1] + band[2] > 0.0f)
        {
            const auto sum = static_cast<float> (static_cast<double> (band[0]) + static_cast<double> (band[1])
                                                 + static_cast<double> (band[2]));
            vmrfMulC (band, 1.0f / sum, 3);
        }
        vmrfMulC (band, 1.5f, 3);
        for (int k = 0; k < 3; ++k)
            if (band[k] > 1.0f)
                band[k] = 1.0f;
        vmrfAdd (accumulator.data, band, 3);
    }

    vmrfMulC (accumulator.data, 1.0f / static_cast<float> (block.size), 3);
    // Rounding in the sum and the reciprocal can push a mean of full-strength values slightly
    // above 1.
    return { clampUnit (accumulator.data[0]), clampUnit (accumulator.data[1]), clampUnit (accumulator.data[2]) };
}
