/*
 * Checks an in-place real FFT of single-precision samples against closed forms and a
 * double-precision reference, which is itself first compared with a direct DFT. Each transform
 * call gets the data and two work tables that start zeroed; the first call on them, forward or
 * inverse, fills them and later calls reuse them. The spectrum is packed as bin 0, the half-length
 * bin, then real and imaginary parts of the bins between. The inverse is unscaled and returns n/2
 * times the signal.
 */
#include "dsp/vector/PortableFft.h"

#include "FftTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace fftobjtest;

namespace
{
// The arrays the generic FFT class gives the transform.
struct PortableTables
{
    // Both sizes depend on n: for n = 2048, ip gets sqrt(1024) + 2 = 34 entries and w gets 512 * 5
    // + 1 = 2561. The tables fit only the length they were made for.
    explicit PortableTables (int n)
        : ip (static_cast<std::size_t> (std::sqrt (static_cast<double> (n / 2))) + 2, 0),
          w (static_cast<std::size_t> (n / 4 * 5 + 1), 0.0f)
    {
    }
    std::vector<int> ip;
    std::vector<float> w;
};
} // namespace

TEST (PortableFft, DoubleReferenceAgreesWithTheDirectDft)
{
    const auto noise = seededNoise (11, 64);
    const std::vector<double> x (noise.begin(), noise.end());
    const auto fast = referenceRealDft (x);
    const auto direct = directRealDft (x);
    for (std::size_t k = 0; k < fast.size(); ++k)
        EXPECT_NEAR (std::abs (fast[k] - direct[k]), 0.0, 1e-12) << k;
}

TEST (PortableFft, FourPointsFollowTheirClosedForm)
{
    const float x0 = 1.5f, x1 = -2.0f, x2 = 0.25f, x3 = 4.0f;
    std::vector<float> a { x0, x1, x2, x3 };
    PortableTables tables (4);
    // Bin 1 is x0 - i*x1 - x2 + i*x3, so its real part is x0 - x2 = 1.25 and its imaginary part x3
    // - x1 = 6. With the opposite exponent sign a[3] would be -6.
    vmrfRealFft (4, 1, a.data(), tables.ip.data(), tables.w.data());
    EXPECT_FLOAT_EQ (a[0], x0 + x1 + x2 + x3);
    EXPECT_FLOAT_EQ (a[1], x0 - x1 + x2 - x3);
    EXPECT_FLOAT_EQ (a[2], x0 - x2);
    EXPECT_FLOAT_EQ (a[3], x3 - x1);
}

TEST (PortableFft, ImpulseAtSampleOneHasTheNegativeExponentSign)
{
    std::vector<float> a (8, 0.0f);
    a[1] = 1.0f;
    PortableTables tables (8);
    vmrfRealFft (8, 1, a.data(), tables.ip.data(), tables.w.data());
    const float c = static_cast<float> (std::cos (M_PI / 4.0));
    // Bin k of this impulse is e^(-2*pi*i*k/8): bin 1 is c - ic, bin 2 is -i and bin 3 is -c - ic.
    // The leading 1 and -1 are bins 0 and 4.
    const float expected[] = { 1.0f, -1.0f, c, -c, 0.0f, -1.0f, -c, -c };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (a[static_cast<std::size_t> (i)], expected[i], 1e-7f) << i;
}

// Every size from 4 to 2^16 against the double-precision transform, the inverse against n/2 times the
// input, and a second run on the same (already built) tables against the first.
TEST (PortableFft, MatchesTheDoubleReferenceAndInvertsToHalfLengthTimesTheSignal)
{
    for (int order = 2; order <= 16; ++order)
    {
        const int n = 1 << order;
        SCOPED_TRACE (n);
        const auto input = seededNoise (static_cast<std::uint32_t> (100 + order), n);
        const auto expected = referenceRealDft (std::vector<double> (input.begin(), input.end()));

        PortableTables tables (n);
        std::vector<float> a = input;
        vmrfRealFft (n, 1, a.data(), tables.ip.data(), tables.w.data());
        EXPECT_LT (relativeSpectrumError (a.data(), n, expected), fftTolerance (n));

        std::vector<float> again = input;
        vmrfRealFft (n, 1, again.data(), tables.ip.data(), tables.w.data());
        // Exact equality is intended: reusing the tables must change no value.
        EXPECT_EQ (again, a);

        vmrfRealFft (n, -1, a.data(), tables.ip.data(), tables.w.data());
        double worst = 0.0;
        for (int j = 0; j < n; ++j)
            worst = std::max (worst, std::fabs (a[static_cast<std::size_t> (j)] - 0.5 * n * input[static_cast<std::size_t> (j)]));
        // Dividing by n/2 turns the error back to the scale of the input.
        EXPECT_LT (worst / (0.5 * n), fftTolerance (n));
    }
}

TEST (PortableFft, AnInverseOnFreshTablesBuildsThemToo)
{
    for (const int n : { 4, 8, 16, 2048 })
    {
        SCOPED_TRACE (n);
        const auto input = seededNoise (77, n);
        std::vector<float> a = input;
        // Separate tables keep the inverse from leaning on what the forward call built.
        PortableTables forwardTables (n), inverseTables (n);
        vmrfRealFft (n, 1, a.data(), forwardTables.ip.data(), forwardTables.w.data());
        vmrfRealFft (n, -1, a.data(), inverseTables.ip.data(), inverseTables.w.data());
        for (int j = 0; j < n; ++j)
            ASSERT_NEAR (a[static_cast<std::size_t> (j)], 0.5f * n * input[static_cast<std::size_t> (j)], 0.5 * n * fftTolerance (n)) << j;
    }
}
