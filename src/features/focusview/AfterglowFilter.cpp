/*
 * Blurs and dims a premultiplied ARGB picture into a second image with fixed-point arithmetic. The
 * constructor turns the gain into weights once; process() then walks down the image, turns each
 * source row into 16-bit horizontal sums and combines three neighbouring rows of sums into one
 * output row. Gain and fade enter only in the vertical step, so the horizontal sums keep their
 * full range. The row buffer is a member reused between calls, so one filter can't serve two
 * threads at once.
 */
#include "features/focusview/AfterglowFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace velmora::Lirado::Features::FocusView
{
namespace
{
// Weight of a direct neighbour relative to the centre: exp (-1 / 2).
double getSideToCentre() { return std::exp (-0.5); }

// ORs whole blocks together and tests once at the end, so the vector part has no early exit. The
// scalar loop goes on from the same i: a 10-pixel row has 40 bytes, two blocks of 16 and 8 left
// over.
bool isRowClear (const std::uint8_t* row, int numBytes)
{
    int i = 0;
#if defined(__SSE2__)
    auto any = _mm_setzero_si128();
    for (; i + 16 <= numBytes; i += 16)
        any = _mm_or_si128 (any, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (row + i)));
    // A byte of the OR is zero only if that column was zero in every block; 16 such bytes set all
    // 16 mask bits, 0xffff.
    if (_mm_movemask_epi8 (_mm_cmpeq_epi8 (any, _mm_setzero_si128())) != 0xffff)
        return false;
#endif
    for (; i < numBytes; ++i)
        if (row[i] != 0)
            return false;
    return true;
}
} // namespace

AfterglowFilter::AfterglowFilter (float gainToUse) : gain (juce::jlimit (0.0f, 1.0f, gainToUse))
{
    // exp (-0.5) is about 0.6065 and norm 2.2131, so the side weight is 0.2741 * 256, rounded to
    // 70, and the centre takes the rest, 256 - 140 = 116. Subtracting instead of rounding twice
    // keeps the sum exact.
    const auto side = getSideToCentre();
    const auto norm = 1.0 + 2.0 * side;
    // The horizontal weights sum to exactly 256, so a row of 255 stays below 65536.
    horizontalSide = static_cast<std::uint16_t> (std::lround (side / norm * 256.0));
    horizontalCentre = static_cast<std::uint16_t> (256 - 2 * horizontalSide);
    // These stay in double because process() still multiplies them by the fade before rounding.
    verticalSide = side / norm * static_cast<double> (gain);
    verticalCentre = 1.0 / norm * static_cast<double> (gain);
}

// Dividing by the sum of the raw weights, about 4.8976, normalises them before the gain is
// applied. process() works from the rounded one-dimensional weights instead, whose products only
// approximate this table.
std::array<float, 9> AfterglowFilter::getKernel() const
{
    std::array<double, 9> weights {};
    double sum = 0.0;

    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += weights[static_cast<size_t> ((dy + 1) * 3 + dx + 1)] = std::exp (-(dx * dx + dy * dy) / 2.0);

    std::array<float, 9> kernel {};
    for (size_t i = 0; i < kernel.size(); ++i)
        kernel[i] = static_cast<float> (weights[i] / sum * static_cast<double> (gain));
    return kernel;
}

float AfterglowFilter::getFadeForElapsedTime (float decayFactor, double elapsedMs)
{
    // Written as a negation so that NaN also gives 1.
    if (! (elapsedMs > 0.0))
        return 1.0f;
    // Fades multiply: two steps of 25 ms give the same as one of 50 ms, so this decay doesn't
    // depend on the frame rate. With 0.95, 100 ms keep 0.9025.
    return static_cast<float> (std::pow (static_cast<double> (decayFactor), elapsedMs / 50.0));
}

void AfterglowFilter::filterRow (const std::uint8_t* source, std::uint16_t* destination, int widthInPixels) const
{
    // Byte index i holds one channel; the same channel of the left and right neighbours lies at i -/+ 4.
    const int end = 4 * widthInPixels - 4;
    // The first and last pixel lack a neighbour on one side, so their entries stay unwritten; the
    // vertical loop in process() uses the same bounds and doesn't read them.
    int i = 4;
#if defined(__SSE2__)
    const auto zero = _mm_setzero_si128();
    const auto side = _mm_set1_epi16 (static_cast<short> (horizontalSide));
    const auto centre = _mm_set1_epi16 (static_cast<short> (horizontalCentre));

    // The load at i + 4 ends at i + 20, which this condition keeps within the 4 * width bytes of
    // the row.
    for (; i + 16 <= end; i += 16)
    {
        const auto left = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i - 4));
        const auto middle = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i));
        const auto right = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i + 4));

        // The low 16 bits of each product are enough: the largest values are 70 * 510 = 35700 and
        // 116 * 255 = 29580, together 65280.
        const auto low = _mm_add_epi16 (_mm_mullo_epi16 (_mm_add_epi16 (_mm_unpacklo_epi8 (left, zero), _mm_unpacklo_epi8 (right, zero)), side),
                                        _mm_mullo_epi16 (_mm_unpacklo_epi8 (middle, zero), centre));
        const auto high = _mm_add_epi16 (_mm_mullo_epi16 (_mm_add_epi16 (_mm_unpackhi_epi8 (left, zero), _mm_unpackhi_epi8 (right, zero)), side),
                                         _mm_mullo_epi16 (_mm_unpackhi_epi8 (middle, zero), centre));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + i), low);
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + i + 8), high);
    }
#endif
    for (; i < end; ++i)
        destination[i] = static_cast<std::uint16_t> (horizontalSide * (source[i - 4] + source[i + 4]) + horizontalCentre * source[i]);
}

void AfterglowFilter::process (const juce::Image& source, juce::Image& destination, float fade)
{
    if (! source.isValid() || ! destination.isValid() || source.getFormat() != juce::Image::ARGB
        || destination.getFormat() != juce::Image::ARGB || source.getBounds() != destination.getBounds())
        return;

    const int width = source.getWidth();
    const int height = source.getHeight();
    const int rowBytes = 4 * width;
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (destination, juce::Image::BitmapData::writeOnly);

    const auto clearRow = [&] (int y) { std::memset (out.getLinePointer (y), 0, static_cast<size_t> (rowBytes)); };

    if (width < 3 || height < 3)
    {
        for (int y = 0; y < height; ++y)
            clearRow (y);
        return;
    }

    const auto f = static_cast<double> (juce::jlimit (0.0f, 1.0f, fade));
    // Scaled by 65536 for the high half of a 16-bit product; the rows carry 8 more bits.
    const auto side = static_cast<std::uint16_t> (std::min (65535L, std::lround (verticalSide * f * 65536.0)));
    // With gain 0.95 and fade 1, side is 17063 and centre 28133. A flat area of 200 has row sums
    // of 51200, giving 13330 + 13330 + 21978 = 48638 and, after the shift by 8, 189.
    const auto centre = static_cast<std::uint16_t> (std::min (65535L, std::lround (verticalCentre * f * 65536.0)));

    if (rows.size() < static_cast<size_t> (3 * rowBytes))
        rows.resize (static_cast<size_t> (3 * rowBytes));

    // Flags and row sums share the index y % 3. Preparing row y + 1 replaces row y - 2, so the
    // three slots then hold exactly y - 1, y and y + 1.
    std::array<bool, 3> isClear {};
    const auto slot = [&] (int y) { return rows.data() + (y % 3) * rowBytes; };
    const auto prepareSourceRow = [&] (int y)
    {
        const auto* line = in.getLinePointer (y);
        auto& clear = isClear[static_cast<size_t> (y % 3)];
        clear = isRowClear (line, rowBytes);

        // A clear row must still overwrite its slot, or the sums of an older row would leak into
        // the output next to a row that isn't clear.
        if (clear)
            std::fill_n (slot (y), rowBytes, std::uint16_t { 0 });
        else
            filterRow (line, slot (y), width);
    };

    prepareSourceRow (0);
    prepareSourceRow (1);
    // Source and destination have to be separate images: the last row is cleared here before the
    // loop has read its source row.
    clearRow (0);
    clearRow (height - 1);

    for (int y = 1; y < height - 1; ++y)
    {
        prepareSourceRow (y + 1);

        if (isClear[0] && isClear[1] && isClear[2])
        {
            clearRow (y);
            continue;
        }

        const auto* above = slot (y - 1);
        const auto* middle = slot (y);
        const auto* below = slot (y + 1);
        auto* target = out.getLinePointer (y);
        const int end = rowBytes - 4;
        int i = 4;

        std::memset (target, 0, 4);
#if defined(__SSE2__)
        const auto sideWeight = _mm_set1_epi16 (static_cast<short> (side));
        const auto centreWeight = _mm_set1_epi16 (static_cast<short> (centre));
        const auto filterEight = [&] (int at)
        {
            const auto load = [at] (const std::uint16_t* row) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (row + at)); };
            // The high halves must be unsigned because row sums reach 65280, beyond a signed
            // 16-bit value. The three weights add up to about 65536 at most, so the additions
            // don't wrap.
            const auto sum = _mm_add_epi16 (_mm_add_epi16 (_mm_mulhi_epu16 (load (above), sideWeight), _mm_mulhi_epu16 (load (below), sideWeight)),
                                            _mm_mulhi_epu16 (load (middle), centreWeight));
            return _mm_srli_epi16 (sum, 8);
        };

        for (; i + 16 <= end; i += 16)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (target + i), _mm_packus_epi16 (filterEight (i), filterEight (i + 8)));
#endif
        // Truncates each product before adding, as the vector path does, so both give the same
        // bytes.
        for (; i < end; ++i)
        {
            const auto sum = ((static_cast<std::uint32_t> (above[i]) * side) >> 16) + ((static_cast<std::uint32_t> (below[i]) * side) >> 16)
                             + ((static_cast<std::uint32_t> (middle[i]) * centre) >> 16);
            target[i] = static_cast<std::uint8_t> (std::min<std::uint32_t> (255, sum >> 8));
        }
        std::memset (target + end, 0, 4);
    }
}
} // namespace velmora::Lirado::Features::FocusView
