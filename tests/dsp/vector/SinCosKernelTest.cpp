// Vector sine and cosine in every instruction-set build: argument checks in each build's order, special
// values, the invalid-operation flag and the control register, and accuracy against double precision
// on 10^6 seeded random inputs, dense sweeps around multiples of pi/2 and arguments up to 3e38.

#include "KernelTestSupport.h"

#include <xmmintrin.h>

#include <cmath>
#include <iostream>

namespace
{
using namespace vkltest;

const float inf = std::numeric_limits<float>::infinity();
const float qnan = std::numeric_limits<float>::quiet_NaN();
constexpr unsigned int kInvalidFlag = 0x1u;

class VklSinCosKernel : public PerBuildTest
{
protected:
    /** Worst error in ulps of sine and cosine over `x`, failing on the first above `bound`. */
    double checkAccuracy (const char* what, const std::vector<float>& x, double bound)
    {
        const int n = static_cast<int> (x.size());
        std::vector<float> s (x.size()), c (x.size());
        const vklStatus status = build().sinCos (x.data(), s.data(), c.data(), n);
        EXPECT_EQ (status, vklStsOk) << what;
        double worst = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const double value = static_cast<double> (x[i]);
            const double sinError = ulpError (s[i], std::sin (value));
            const double cosError = ulpError (c[i], std::cos (value));
            if (sinError > bound || cosError > bound)
            {
                ADD_FAILURE() << what << ": x = " << x[i] << " sin " << s[i] << " (" << sinError << " ulp), cos " << c[i]
                              << " (" << cosError << " ulp)";
                return std::max (sinError, cosError);
            }
            worst = std::max ({ worst, sinError, cosError });
        }
        std::cout << "[ accuracy ] " << build().name << " sincos " << what << ": worst " << worst << " ulp over " << n << "\n";
        return worst;
    }
};

TEST_P (VklSinCosKernel, ArgumentChecksInTheBuildsOrder)
{
    const auto& b = build();
    const float x[2] = { 1, 2 };
    float s[2] = { 7, 7 }, c[2] = { 7, 7 };

    // The AVX build tests the count first, the four-lane builds the pointers first.
    const vklStatus nullAndEmpty = b.sinCos (nullptr, s, c, 0);
    EXPECT_EQ (nullAndEmpty, b.countCheckedFirstBySinCos ? vklStsBadLength : vklStsNullPtr);
    EXPECT_EQ (b.sinCos (x, nullptr, c, 0), b.countCheckedFirstBySinCos ? vklStsBadLength : vklStsNullPtr);

    EXPECT_EQ (b.sinCos (nullptr, s, c, 2), vklStsNullPtr);
    EXPECT_EQ (b.sinCos (x, nullptr, c, 2), vklStsNullPtr);
    EXPECT_EQ (b.sinCos (x, s, nullptr, 2), vklStsNullPtr);
    EXPECT_EQ (b.sinCos (x, s, c, 0), vklStsBadLength);
    EXPECT_EQ (b.sinCos (x, s, c, -4), vklStsBadLength);
    EXPECT_EQ (s[0], 7.0f);
    EXPECT_EQ (c[1], 7.0f);
}

TEST_P (VklSinCosKernel, SpecialValues)
{
    const auto& b = build();
    const float x[] = { 0.0f, -0.0f, 1.57079637f, 1e4f, 1e5f, inf, qnan, -inf, 3.0e38f };
    const int n = static_cast<int> (std::size (x));
    std::vector<float> s (static_cast<std::size_t> (n)), c (static_cast<std::size_t> (n));

    _mm_setcsr (_mm_getcsr() & ~0x3Fu);
    EXPECT_EQ (b.sinCos (x, s.data(), c.data(), n), vklStsDomainWarning);
    EXPECT_NE (_mm_getcsr() & kInvalidFlag, 0u) << "an infinite argument raises invalid";
    _mm_setcsr (_mm_getcsr() & ~0x3Fu);

    EXPECT_EQ (bitsOf (s[0]), 0u);
    EXPECT_EQ (c[0], 1.0f);
    EXPECT_EQ (bitsOf (s[1]), 0x80000000u);
    EXPECT_EQ (c[1], 1.0f);
    EXPECT_EQ (s[2], 1.0f);
    EXPECT_NEAR (c[2], -4.371139e-8f, 1e-14f);
    for (int i : { 3, 4, 8 })
    {
        EXPECT_LE (ulpError (s[static_cast<std::size_t> (i)], std::sin (static_cast<double> (x[i]))), 1.0) << x[i];
        EXPECT_LE (ulpError (c[static_cast<std::size_t> (i)], std::cos (static_cast<double> (x[i]))), 1.0) << x[i];
    }
    for (int i : { 5, 7 })
    {
        EXPECT_EQ (bitsOf (s[static_cast<std::size_t> (i)]), 0xFFC00000u);
        EXPECT_EQ (bitsOf (c[static_cast<std::size_t> (i)]), 0xFFC00000u);
    }
    EXPECT_TRUE (std::isnan (s[6]));
    EXPECT_TRUE (std::isnan (c[6]));

    // A NaN alone gives NaNs and no warning.
    float nanOnly = qnan, sinOut = 0, cosOut = 0;
    EXPECT_EQ (b.sinCos (&nanOnly, &sinOut, &cosOut, 1), vklStsOk);
    EXPECT_TRUE (std::isnan (sinOut) && std::isnan (cosOut));
}

TEST_P (VklSinCosKernel, ControlRegisterIsRestored)
{
    const auto& b = build();
    const float x[6] = { 1e-40f, 0.5f, 2.0f, 20000.0f, -3.0f, 1.0e-3f };
    struct Case
    {
        const char* name;
        unsigned int callerMxcsr;
    };
    const Case cases[] = {
        { "default", 0x1F80u },
        { "flush to zero and denormals are zero", 0x9FC0u },
        { "round toward zero", 0x7F80u },
        { "round up", 0x5F80u },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        float s[6], co[6];
        const unsigned int original = _mm_getcsr();
        __asm__ volatile ("" ::: "memory");
        _mm_setcsr (c.callerMxcsr);
        __asm__ volatile ("" ::: "memory");
        const vklStatus status = b.sinCos (x, s, co, 6);
        __asm__ volatile ("" ::: "memory");
        const unsigned int after = _mm_getcsr();
        _mm_setcsr (original);
        __asm__ volatile ("" ::: "memory");

        EXPECT_EQ (status, vklStsOk);
        EXPECT_EQ (after & ~0x3Fu, c.callerMxcsr & ~0x3Fu) << std::hex << after;
        if (! b.countCheckedFirstBySinCos)
        {
            // The four-lane builds compute with round-to-nearest and subnormals kept, whatever the caller set.
            EXPECT_EQ (bitsOf (s[0]), bitsOf (1e-40f));
            for (int i = 0; i < 6; ++i)
            {
                EXPECT_LE (ulpError (s[i], std::sin (static_cast<double> (x[i]))), 1.0) << x[i];
                EXPECT_LE (ulpError (co[i], std::cos (static_cast<double> (x[i]))), 1.0) << x[i];
            }
        }
    }
}

TEST_P (VklSinCosKernel, WithinOneUlpOnRandomArguments)
{
    Random random (15101);
    std::vector<float> x (1000000);
    for (auto& v : x)
        v = static_cast<float> (random.uniform (-10000.0, 10000.0));
    checkAccuracy ("main range", x, 1.0);

    std::vector<float> small (200000);
    for (auto& v : small)
        v = random.logUniform (-149, 2);
    checkAccuracy ("small", small, 1.0);

    std::vector<float> large (200000);
    for (auto& v : large)
        v = random.logUniform (13, 127);
    checkAccuracy ("large", large, 1.0);
}

TEST_P (VklSinCosKernel, DenseSweepsAroundMultiplesOfHalfPi)
{
    // Near the zeros of sine and cosine the result is tiny and only an accurate reduction keeps it right.
    std::vector<float> x;
    for (int k : { 1, 2, 3, 4, 7, 100, 1001, 6365, -6366 })
    {
        const float centre = static_cast<float> (k * 1.5707963267948966);
        const auto bits = bitsOf (centre);
        for (int step = -5000; step <= 5000; ++step)
            x.push_back (floatFromBits (static_cast<std::uint32_t> (static_cast<std::int64_t> (bits) + step)));
    }
    // Around the boundary of the main range.
    for (int step = -5000; step <= 5000; ++step)
        x.push_back (floatFromBits (static_cast<std::uint32_t> (static_cast<std::int64_t> (bitsOf (10000.0f)) + step)));
    checkAccuracy ("sweeps", x, 1.0);
}

TEST_P (VklSinCosKernel, LargeArgumentInAGroupOfSmallOnes)
{
    const auto& b = build();
    for (int position = 0; position < 8; ++position)
    {
        float x[11] = { 0.1f, -0.2f, 0.3f, 1.0f, -2.5f, 3.0f, 0.7f, 6.0f, 0.25f, 1e6f, -0.5f };
        x[position] = 1e6f;
        float s[11], c[11];
        ASSERT_EQ (b.sinCos (x, s, c, 11), vklStsOk);
        for (int i = 0; i < 11; ++i)
        {
            EXPECT_LE (ulpError (s[i], std::sin (static_cast<double> (x[i]))), 1.0) << x[i];
            EXPECT_LE (ulpError (c[i], std::cos (static_cast<double> (x[i]))), 1.0) << x[i];
        }
    }
}

TEST_P (VklSinCosKernel, TailLengthsAndOffsets)
{
    const auto& b = build();
    Random random (15102);
    for (int n = 1; n <= 40; ++n)
    {
        for (int offset : { 0, 1, 3 })
        {
            GuardedArray x (n, offset), s (n, (offset + 1) % 8), c (n, (offset + 2) % 8);
            for (int i = 0; i < n; ++i)
                x[i] = static_cast<float> (random.uniform (-20.0, 20.0));
            ASSERT_EQ (b.sinCos (x.data(), s.data(), c.data(), n), vklStsOk);
            ASSERT_TRUE (s.guardsIntact() && c.guardsIntact()) << n;
            for (int i = 0; i < n; ++i)
            {
                ASSERT_LE (ulpError (s[i], std::sin (static_cast<double> (x[i]))), 1.0);
                ASSERT_LE (ulpError (c[i], std::cos (static_cast<double> (x[i]))), 1.0);
            }
        }
    }
}

TEST_P (VklSinCosKernel, RunsCutByLargeArgumentsKeepEveryElement)
{
    // Runs of in-range groups are computed in overlapping stages (or in whole chunks), and a large
    // argument, a NaN or an infinity ends a run; runs of every length are cut at every lane here, and in
    // the sparse rounds clean stretches of several hundred elements alternate with planted ones. An
    // element must come out bit for bit as when it is computed alone, except in a group of four that holds
    // such an argument, which is done element by element in double precision; nothing outside the vector
    // may be written.
    const auto& b = build();
    Random random (15122);
    const float planted[] = { 1e6f, -30000.0f, qnan, inf };
    for (int round = 0; round < 48; ++round)
    {
        const bool sparse = round % 8 >= 6;
        const int maxGap = sparse ? 300 * (round % 8 - 4) : 8 * (1 + round % 8);
        const int n = 64 + static_cast<int> (random.next() % 400) + (sparse ? 1500 : 0);
        const int offset = round % 4;
        GuardedArray x (n, offset), s (n, (offset + 1) % 8), c (n, (offset + 2) % 8);
        for (int i = 0; i < n; ++i)
            x[i] = static_cast<float> (random.uniform (-100.0, 100.0));
        std::vector<bool> groupHasPlanted (static_cast<std::size_t> (n / 4 + 1), false);
        bool hasInfinity = false;
        for (int i = static_cast<int> (random.next() % (sparse ? 600 : 50)); i < n; i += 1 + static_cast<int> (random.next() % static_cast<unsigned> (maxGap)))
        {
            x[i] = planted[random.next() % 4];
            hasInfinity = hasInfinity || std::isinf (x[i]);
            groupHasPlanted[static_cast<std::size_t> (i / 4)] = true;
        }
        ASSERT_EQ (b.sinCos (x.data(), s.data(), c.data(), n), hasInfinity ? vklStsDomainWarning : vklStsOk) << n;
        ASSERT_TRUE (s.guardsIntact() && c.guardsIntact()) << n;
        const int vectorPart = n - n % 8; // the last n mod 8 elements are always done one by one
        for (int i = 0; i < n; ++i)
        {
            float expectedSin = 0.0f, expectedCos = 0.0f;
            if (i < vectorPart && groupHasPlanted[static_cast<std::size_t> (i / 4)] && std::fabs (x[i]) <= 10000.0f)
            {
                expectedSin = static_cast<float> (std::sin (static_cast<double> (x[i])));
                expectedCos = static_cast<float> (std::cos (static_cast<double> (x[i])));
            }
            else
            {
                b.sinCos (&x[i], &expectedSin, &expectedCos, 1);
            }
            ASSERT_EQ (bitsOf (s[i]), bitsOf (expectedSin)) << "sin (" << x[i] << ") at " << i << " of " << n;
            ASSERT_EQ (bitsOf (c[i]), bitsOf (expectedCos)) << "cos (" << x[i] << ") at " << i << " of " << n;
        }
    }
}

/** Every float, opt-in (VKL_EXHAUSTIVE=1): sine and cosine within 1 ulp, exp and ln within their bounds. */
TEST_P (VklSinCosKernel, ExhaustiveSingleArgumentSweep)
{
    if (! exhaustiveSweepsRequested())
        GTEST_SKIP() << "set VKL_EXHAUSTIVE=1 to sweep every float";

    const auto& b = build();
    constexpr int chunk = 1 << 16;
    std::vector<float> x (chunk), s (chunk), c (chunk), e (chunk), l (chunk);
    double worstSin = 0, worstCos = 0, worstExp = 0, worstLn = 0;
    for (std::uint64_t start = 0; start < (1ull << 32); start += chunk)
    {
        for (int i = 0; i < chunk; ++i)
            x[static_cast<std::size_t> (i)] = floatFromBits (static_cast<std::uint32_t> (start + static_cast<std::uint64_t> (i)));
        b.sinCos (x.data(), s.data(), c.data(), chunk);
        e = x;
        b.exp (e.data(), chunk);
        l = x;
        b.ln (l.data(), chunk);
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const float v = x[i];
            if (! std::isfinite (v))
                continue;
            const double d = static_cast<double> (v);
            worstSin = std::max (worstSin, ulpError (s[i], std::sin (d)));
            worstCos = std::max (worstCos, ulpError (c[i], std::cos (d)));
            if (v > -87.3365021f && v <= 88.7228317f)
                worstExp = std::max (worstExp, ulpError (e[i], std::exp (d)));
            if (v > 0.0f)
                worstLn = std::max (worstLn, ulpError (l[i], std::log (d)));
        }
    }
    std::cout << "[ exhaustive ] " << b.name << ": sin " << worstSin << ", cos " << worstCos << ", exp " << worstExp
              << ", ln " << worstLn << " ulp\n";
    EXPECT_LE (worstSin, 1.0);
    EXPECT_LE (worstCos, 1.0);
    EXPECT_LE (worstExp, 6.0);
    EXPECT_LE (worstLn, 4.0);
}

INSTANTIATE_TEST_SUITE_P (Builds, VklSinCosKernel, ::testing::ValuesIn (allBuilds()), buildName);
} // namespace
