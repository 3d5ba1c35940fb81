/*
 * Checks the window functions by value, at their edge cases and for allocations. windowOf runs a
 * function on a new vector and hands back a copy that the tests compare with a formula or with
 * fixed numbers. The functions write in place into a vector that the caller has sized.
 */
#include "AllocationGuard.h"

#include "dsp/framework/WindowFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using namespace velmora;

std::vector<float> windowOf (WindowFunction window, int numSamples)
{
    Vector<float> samples (numSamples);
    window (samples);
    return { samples.data, samples.data + samples.size };
}

TEST (WindowFunction, HannFollowsItsFormula)
{
    for (const int n : { 1, 2, 3, 4, 5, 16, 17, 1023, 4096 })
    {
        const auto window = windowOf (&hannWindow, n);
        ASSERT_EQ (static_cast<int> (window.size()), n);
        for (int j = 0; j < n; ++j)
        {
            // Using j + 1 over n + 1 keeps the zeros of the cosine shape just outside the window.
            // For n = 3 the angles are 90, 180 and 270 degrees, which give 0.5, 1 and 0.5.
            const double reference = 0.5 * (1.0 - std::cos (2.0 * std::numbers::pi * (j + 1) / (n + 1)));
            // Single-precision cosine of an argument rounded to float: a few ulps of the argument's size.
            EXPECT_NEAR (window[static_cast<std::size_t> (j)], reference, 4e-7 * (1.0 + 2.0 * std::numbers::pi))
                << "N " << n << ", j " << j;
            EXPECT_GT (window[static_cast<std::size_t> (j)], 0.0f) << "no sample is 0";
            EXPECT_NEAR (window[static_cast<std::size_t> (j)], window[static_cast<std::size_t> (n - 1 - j)], 1e-6)
                << "symmetric up to rounding";
        }
        if (n % 2 == 1)
        {
            // The middle sample has the angle pi: for n = 5 it is j = 2, and 3 / 6 is half a turn.
            EXPECT_EQ (window[static_cast<std::size_t> (n / 2)], 1.0f) << "odd lengths peak at exactly 1";
        }
    }
}

TEST (WindowFunction, HannSmallCases)
{
    EXPECT_EQ (windowOf (&hannWindow, 1), (std::vector<float> { 1.0f }));
    EXPECT_EQ (windowOf (&hannWindow, 3), (std::vector<float> { 0.5f, 1.0f, 0.5f }));

    const auto four = windowOf (&hannWindow, 4);
    const float expected[] = { 0.3455f, 0.9045f, 0.9045f, 0.3455f };
    for (std::size_t j = 0; j < 4; ++j)
        EXPECT_NEAR (four[j], expected[j], 5e-5f);
}

TEST (WindowFunction, RectangularIsAllOnes)
{
    // A vector without samples has a null data pointer, so the fill must not touch it.
    Vector<float> empty;
    rectangularWindow (empty);
    EXPECT_EQ (empty.size, 0);
    EXPECT_EQ (empty.data, nullptr);

    // Whatever the samples held before, NaN included, becomes 1.
    Vector<float> five (5);
    five.data[1] = std::numeric_limits<float>::quiet_NaN();
    five.data[3] = -7.0f;
    rectangularWindow (five);
    EXPECT_EQ (std::vector<float> (five.data, five.data + 5), std::vector<float> (5, 1.0f));

    // A window fills only its own samples.
    Vector<float> larger (8);
    // Starts at sample 2 and spans 4, so samples 2 to 5 change and the zeros around them stay.
    Vector<float>::Section middle (larger, 2, 4);
    rectangularWindow (middle);
    EXPECT_EQ (std::vector<float> (larger.data, larger.data + 8), (std::vector<float> { 0, 0, 1, 1, 1, 1, 0, 0 }));
}

TEST (WindowFunction, FillingAllocatesNothing)
{
    Vector<float> window (2048);
    EXPECT_NO_ALLOCATION ({
        hannWindow (window);
        rectangularWindow (window);
    });
}
} // namespace
