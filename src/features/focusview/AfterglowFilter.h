#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace velmora::Lirado::Features::FocusView
{
/** The after-glow of the focus display: fades a picture by the time that passed and smears it with a
    3 x 3 Gaussian kernel of radius 1 (weights exp (-(dx² + dy²) / 2), scaled to sum to 1, times the
    gain), in one pass from a source image into a destination image of the same size.

    Both images are premultiplied ARGB; every channel is filtered alike. Each written pixel is the
    weighted sum of its source neighbourhood times the fade, truncated per channel (fixed point: the
    result may lie one step below the exact truncation). Columns 0 and width - 1 and rows 0 and
    height - 1 of the destination become transparent, so nothing drawn at the edges lingers. Rows
    whose neighbourhood is wholly transparent are cleared without filtering.

    The kernel is separable: a horizontal pass into 16-bit rows (kept for the three source rows a
    destination row needs) and a vertical pass; SSE2 where the compiler targets it.
    [one thread at a time; allocates only when the width grows] */
class AfterglowFilter
{
public:
    /** A filter whose nine weights sum to `gain` (0 .. 1). */
    explicit AfterglowFilter (float gain);

    /** The nine weights, row by row from dy = -1, in floating point (they sum to the gain). */
    std::array<float, 9> getKernel() const;

    /** Fills `destination` from `source` faded by `fade` (clamped to 0 .. 1). Both must be valid ARGB
        images of the same size; otherwise nothing happens. The source is only read, so another thread
        may read it at the same time. */
    void process (const juce::Image& source, juce::Image& destination, float fade);

    /** decayFactor ^ (elapsedMs / 50): the brightness kept after `elapsedMs` milliseconds when
        `decayFactor` is kept per 50 ms; 1 for no (or negative) elapsed time. */
    static float getFadeForElapsedTime (float decayFactor, double elapsedMs);

private:
    void filterRow (const std::uint8_t* source, std::uint16_t* destination, int widthInPixels) const;

    float gain;
    std::uint16_t horizontalSide = 0, horizontalCentre = 0;
    double verticalSide = 0.0, verticalCentre = 0.0;
    std::vector<std::uint16_t> rows;
};
} // namespace velmora::Lirado::Features::FocusView
