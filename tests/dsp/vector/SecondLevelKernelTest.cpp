// Second-level kernels and their entries in every instruction-set build: results against scalar and
// double-precision references at every alignment and many lengths, status codes and check order,
// special values, and the SSE control register around the square root.

#include "KernelTestSupport.h"

#include <xmmintrin.h>

#include <algorithm>
#include <iostream>
#include <cmath>
#include <numeric>

namespace
{
using namespace vkltest;

// Start offsets for the guarded arrays. Tests with several operands add a different constant to
// each, modulo 16, so that the operands do not share one offset.
const int kOffsets[] = { 0, 1, 2, 3, 5, 7, 8, 13 };
// Divides the square-root special values into those that must match bit for bit (below it, or
// infinite) and those that get an ulp tolerance.
constexpr float kSmallestNormal = 1.17549435e-38f;

// Lengths 1 to 70 cover short inputs and many leftover counts after whole vectors. The longer ones
// sit around powers of two and around the point where 12 n passes 32768: 12 * 2730 = 32760, 12 *
// 2731 = 32772.
std::vector<int> testLengths()
{
    std::vector<int> lengths;
    for (int n = 1; n <= 70; ++n)
        lengths.push_back (n);
    for (int n : { 127, 128, 129, 255, 1000, 2730, 2731, 2732, 2733, 8191, 8192, 8193 })
        lengths.push_back (n);
    return lengths;
}

// Draws from the caller's generator, so the values depend on the calls made before it. Adding or
// reordering calls in a test changes its later data.
std::vector<float> randomVector (Random& random, int n, int minExponent, int maxExponent, bool positiveOnly = false)
{
    std::vector<float> values (static_cast<std::size_t> (n));
    for (auto& v : values)
        v = random.logUniform (minExponent, maxExponent, positiveOnly);
    return values;
}

// Each TEST_P on this fixture runs once per entry of allBuilds(), through the instantiation near
// the end, and reaches the kernels under test through build().
class VklSecondLevelKernels : public PerBuildTest
{
};

// ---- Argument checks --------------------------------------------------------------------------------

TEST_P (VklSecondLevelKernels, EntriesCheckPointersBeforeCountsAndWriteNothingOnError)
{
    const auto& b = build();
    float data[4] = { 4, 9, 16, 25 };
    const float other[4] = { 1, 2, 3, 4 };
    float out = 123.0f;

    // The counts 0 and -3 are wrong as well, so the null status must win over the length status.
    // With 5 the null pointer is the only error.
    for (int n : { 0, -3, 5 })
    {
        SCOPED_TRACE (n);
        const vklStatus nullStatus = vklStsNullPtr;
        EXPECT_EQ (b.mulAdd (nullptr, other, data, n), nullStatus);
        EXPECT_EQ (b.mulAdd (other, nullptr, data, n), nullStatus);
        EXPECT_EQ (b.mulAdd (other, other, nullptr, n), nullStatus);
        EXPECT_EQ (b.div (nullptr, data, n), nullStatus);
        EXPECT_EQ (b.div (other, nullptr, n), nullStatus);
        EXPECT_EQ (b.sqrt (nullptr, n), nullStatus);
        EXPECT_EQ (b.mean (nullptr, n, &out, 1), nullStatus);
        EXPECT_EQ (b.mean (other, n, nullptr, 1), nullStatus);
        EXPECT_EQ (b.copy (nullptr, data, n), nullStatus);
        EXPECT_EQ (b.copy (other, nullptr, n), nullStatus);
    }

    // All pointers are valid here, so the count alone decides the status.
    for (int n : { 0, -1, -1000 })
    {
        SCOPED_TRACE (n);
        EXPECT_EQ (b.mulAdd (other, other, data, n), vklStsBadLength);
        EXPECT_EQ (b.div (other, data, n), vklStsBadLength);
        EXPECT_EQ (b.sqrt (data, n), vklStsBadLength);
        EXPECT_EQ (b.mean (other, n, &out, 1), vklStsBadLength);
        EXPECT_EQ (b.copy (other, data, n), vklStsBadLength);
    }

    // Holds after all the failing calls above, several of which were given these buffers as a
    // valid destination.
    EXPECT_EQ (out, 123.0f);
    EXPECT_EQ (data[0], 4.0f);
    EXPECT_EQ (data[3], 25.0f);
}

// ---- Multiply-add -----------------------------------------------------------------------------------

TEST_P (VklSecondLevelKernels, MulAddMatchesSeparatelyRoundedScalarArithmetic)
{
    const auto& b = build();
    Random random (14001);
    for (int n : testLengths())
    {
        for (int offset : kOffsets)
        {
            const auto av = randomVector (random, n, -20, 20);
            const auto bv = randomVector (random, n, -20, 20);
            const auto accv = randomVector (random, n, -20, 20);
            // Three different offsets, for example 3, 6 and 0, so no two operands are placed alike
            // and a kernel cannot rely on aligning them together.
            GuardedArray a (n, (offset + 3) % 16), bb (n, (offset + 6) % 16), acc (n, offset);
            a.fill (av);
            bb.fill (bv);
            acc.fill (accv);

            ASSERT_EQ (b.mulAdd (a.data(), bb.data(), acc.data(), n), vklStsOk);
            ASSERT_TRUE (acc.guardsIntact()) << "n " << n << " offset " << offset;
            for (int i = 0; i < n; ++i)
            {
                // The product is rounded to float before it is added, which makes two roundings. A
                // kernel using a fused multiply-add would round once and could differ in the last
                // bit, which the bitwise comparison would catch.
                const float product = av[static_cast<std::size_t> (i)] * bv[static_cast<std::size_t> (i)];
                const float expected = accv[static_cast<std::size_t> (i)] + product;
                ASSERT_EQ (bitsOf (acc[i]), bitsOf (expected)) << "n " << n << " offset " << offset << " i " << i;
            }
        }
    }
}

TEST_P (VklSecondLevelKernels, MulAddGivesTheSameResultsWithAndWithoutPrefetching)
{
    const auto& b = build();
    Random random (14002);
    for (int n : { 2731, 2732, 4096, 10000 }) // 12 n just above 32768 and beyond
    {
        for (int offset : { 0, 8, 3 })
        {
            const auto av = randomVector (random, n, -10, 10);
            const auto bv = randomVector (random, n, -10, 10);
            const auto accv = randomVector (random, n, -10, 10);
            GuardedArray a (n, offset), bb (n, offset), plain (n, offset), prefetched (n, offset);
            a.fill (av);
            bb.fill (bv);
            plain.fill (accv);
            prefetched.fill (accv);

            // Both calls get equal inputs at equal offsets and differ only in the last three
            // arguments. These may change speed but not a single result bit.
            b.mulAddKernel (a.data(), bb.data(), plain.data(), n, 0, 0, 0);
            b.mulAddKernel (a.data(), bb.data(), prefetched.data(), n, 256, 256, 256);
            // Comparing bytes is stricter than comparing floats, as it tells -0 from +0.
            EXPECT_EQ (std::memcmp (plain.data(), prefetched.data(), static_cast<std::size_t> (n) * 4), 0);
            EXPECT_TRUE (prefetched.guardsIntact());
        }
    }
}

// ---- Division ---------------------------------------------------------------------------------------

TEST_P (VklSecondLevelKernels, DivisionIsWithinThreeUlpsOfTheExactQuotient)
{
    const auto& b = build();
    Random random (14003);
    double worst = 0.0;
    for (int n : testLengths())
    {
        for (int offset : kOffsets)
        {
            // The exponents keep divisors and quotients well inside the normal range. Values near
            // its limits are left to the special-case test, which expects exact quotients for
            // them.
            const auto divisors = randomVector (random, n, -60, 60);
            const auto dividends = randomVector (random, n, -60, 60);
            GuardedArray d (n, (offset + 5) % 16), x (n, offset);
            d.fill (divisors);
            // x is both dividend and destination, so the original dividends have to be kept in
            // their own vector for the check.
            x.fill (dividends);
            ASSERT_EQ (b.div (d.data(), x.data(), n), vklStsOk);
            ASSERT_TRUE (x.guardsIntact());
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<std::size_t> (i);
                // The double quotient is off by a tiny fraction of a float ulp, which does not
                // matter beside the limit of 3.
                const double exact = static_cast<double> (dividends[k]) / static_cast<double> (divisors[k]);
                const double error = ulpError (x[i], exact);
                worst = std::max (worst, error);
                // One refinement step from a 12-bit estimate, each operation rounded: about 2 ulps.
                ASSERT_LE (error, 3.0) << dividends[k] << " / " << divisors[k] << " gave " << x[i];
            }
        }
    }
    // Keeps the worst error in the test report as well as on the console, so that a loss of
    // accuracy can be seen before it reaches the limit.
    RecordProperty ("worstUlp", std::to_string (worst));
    std::cout << "[ worst    ] " << worst << " ulp\n";
}

TEST_P (VklSecondLevelKernels, DivisionSpecialCases)
{
    const auto& b = build();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormMin = std::numeric_limits<float>::denorm_min();
    const float maxFloat = std::numeric_limits<float>::max();
    const float minNormal = std::numeric_limits<float>::min();

    struct Case
    {
        float dividend, divisor;
        // Selects the rule for the row. A zero divisor gives an infinity with the sign of the
        // dividend alone: 3 / -0 is expected to be +infinity, where IEEE division would give
        // -infinity.
        bool zeroDivisor;
    };
    // Out-of-range divisors, subnormal, infinite and NaN operands and quotients near overflow or
    // underflow all have to come out as the correctly rounded quotient.
    const Case cases[] = {
        { 3.0f, 0.0f, true },          { -3.0f, 0.0f, true },          { 3.0f, -0.0f, true },
        { -3.0f, -0.0f, true },        { 0.0f, 0.0f, true },           { -0.0f, -0.0f, true },
        { nan, 0.0f, true },           { inf, 0.0f, true },            { -inf, -0.0f, true },
        { 1.0f, denormMin, false },    { 1e-30f, 1e-40f, false },      { 1.0f, 1e38f, false },
        { 1.0f, 9e37f, false },        { 3e38f, 8.6e37f, false },      { 1e-42f, 2.0f, false },
        { 1e-42f, 1e-3f, false },      { inf, 2.0f, false },           { -inf, 0.5f, false },
        { 5.0f, inf, false },          { nan, 2.0f, false },           { 2.0f, nan, false },
        { maxFloat, 0.99999994f, false }, { maxFloat * 0.999f, 0.99903f, false },
        { minNormal, 3.0f, false },    { minNormal * 4.0f, 5.0f, false }, { 3.0f, 4.0f, false },
        { 0.0f, 7.0f, false },         { -0.0f, 7.0f, false },         { 1.0f, minNormal, false },
    };

    const int n = static_cast<int> (std::size (cases));
    for (int offset : kOffsets)
    {
        // The divisors stay at offset 0 while the destination moves, so the relative alignment of
        // the two changes with each round.
        GuardedArray d (n, 0), x (n, offset);
        for (int i = 0; i < n; ++i)
        {
            d[i] = cases[i].divisor;
            x[i] = cases[i].dividend;
        }
        // One zero divisor sets the status for the whole call, yet the other elements must still
        // be divided, as the loop below checks.
        ASSERT_EQ (b.div (d.data(), x.data(), n), vklStsDivByZero);
        for (int i = 0; i < n; ++i)
        {
            SCOPED_TRACE (testing::Message() << cases[i].dividend << " / " << cases[i].divisor);
            const float got = x[i];
            if (cases[i].zeroDivisor)
            {
                // Zero or NaN over zero must give exactly this quiet NaN with a clear sign bit. A
                // check with isnan would also accept 0xFFC00000, which x86 division produces for 0
                // / 0.
                if (cases[i].dividend == 0.0f || std::isnan (cases[i].dividend))
                    EXPECT_EQ (bitsOf (got), 0x7FC00000u);
                else
                    EXPECT_EQ (got, std::copysign (inf, cases[i].dividend));
            }
            else
            {
                const float exact = cases[i].dividend / cases[i].divisor; // IEEE division, correctly rounded
                // NaN results may carry different bits, so only their kind is checked. The rest
                // are compared as bits, which also makes -0 / 7 keep its sign.
                if (std::isnan (exact))
                    EXPECT_TRUE (std::isnan (got));
                else
                    EXPECT_EQ (bitsOf (got), bitsOf (exact)) << "got " << got << " expected " << exact;
            }
        }
    }

    // A short array without a zero divisor gets the plain Ok status. The quotients are powers of
    // two and must come out exactly, not just within the ulp limit.
    float dividend[3] = { 6.0f, 1.0f, -2.0f };
    const float divisor[3] = { 3.0f, 4.0f, 8.0f };
    EXPECT_EQ (b.div (divisor, dividend, 3), vklStsOk);
    EXPECT_EQ (dividend[0], 2.0f);
    EXPECT_EQ (dividend[1], 0.25f);
    EXPECT_EQ (dividend[2], -0.25f);
}

TEST_P (VklSecondLevelKernels, DivisionKernelWritesToASeparateDestination)
{
    const auto& b = build();
    const float divisor[5] = { 2.0f, 0.0f, 4.0f, 8.0f, 0.5f };
    const float dividend[5] = { 1.0f, 1.0f, 2.0f, 4.0f, 3.0f };
    float dst[5] = {};
    // The kernel reports the zero divisor as 1 rather than as a vklStatus. With one zero among the
    // five divisors, this call cannot tell a flag from a count.
    EXPECT_EQ (b.divKernel (divisor, dividend, dst, 5), 1);
    EXPECT_EQ (dst[0], 0.5f);
    EXPECT_EQ (dst[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ (dst[2], 0.5f);
    EXPECT_EQ (dst[3], 0.5f);
    EXPECT_EQ (dst[4], 6.0f);
    // This dividend met the zero divisor; it must keep its value because results go to dst alone.
    EXPECT_EQ (dividend[1], 1.0f);
}

// ---- Square root ------------------------------------------------------------------------------------

TEST_P (VklSecondLevelKernels, SquareRootIsWithinFourUlpsAtEveryAlignment)
{
    const auto& b = build();
    Random random (14004);
    double worst = 0.0;
    for (int n : testLengths())
    {
        for (int offset : kOffsets)
        {
            // Covers the normal float range. The values must be positive, since one negative input
            // would change the status from Ok.
            const auto values = randomVector (random, n, -126, 127, true);
            GuardedArray x (n, offset);
            x.fill (values);
            ASSERT_EQ (b.sqrt (x.data(), n), vklStsOk) << "n " << n;
            ASSERT_TRUE (x.guardsIntact());
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<std::size_t> (i);
                // The reference root is taken in double, so its own rounding is negligible against
                // the limit of 4 ulps.
                const double error = ulpError (x[i], std::sqrt (static_cast<double> (values[k])));
                worst = std::max (worst, error);
                // One Newton step from a 12-bit estimate: a sweep of [1, 4) measured 3.3 ulps at worst.
                ASSERT_LE (error, 4.0) << "sqrt " << values[k] << " gave " << x[i];
            }
        }
    }
    RecordProperty ("worstUlp", std::to_string (worst));
    std::cout << "[ worst    ] " << worst << " ulp\n";
}

TEST_P (VklSecondLevelKernels, SquareRootSpecialValues)
{
    const auto& b = build();
    const float inf = std::numeric_limits<float>::infinity();
    const float denormMin = std::numeric_limits<float>::denorm_min();

    {
        // One negative element decides the status, but the others still get their roots. Negative
        // zero does not count as negative: its root is -0, hence the comparison of bits below, as
        // -0 == +0 would hold.
        float values[4] = { 4.0f, -1.0f, 0.0f, -0.0f };
        EXPECT_EQ (b.sqrt (values, 4), vklStsSqrtOfNegative);
        // An ordinary input takes the vector path, whose refined estimate is within four ulps (its
        // last bit depends on the processor's estimate table).
        EXPECT_LE (ulpError (values[0], 2.0), 4.0);
        EXPECT_TRUE (std::isnan (values[1]));
        EXPECT_EQ (bitsOf (values[2]), 0u);
        EXPECT_EQ (bitsOf (values[3]), 0x80000000u);
    }

    // Special values in every position of a vector long enough for the vector body, at every alignment:
    // subnormal inputs get their exact roots instead of the estimate's flushed ones.
    const float specials[] = { 0.0f, -0.0f, inf, denormMin, 1e-40f, 3e-39f, 1.17549435e-38f, 1.0f, 1e38f, 3.4e38f };
    for (int offset : kOffsets)
    {
        // Positions 0, 3, 6 up to 39. As 3 shares no factor with 4 or 8, the special value visits
        // each lane of vectors of those widths.
        for (std::size_t position = 0; position < 40; position += 3)
        {
            for (float special : specials)
            {
                GuardedArray x (40, offset);
                for (int i = 0; i < 40; ++i)
                    x[i] = static_cast<float> (i + 1);
                x[static_cast<int> (position)] = special;
                ASSERT_EQ (b.sqrt (x.data(), 40), vklStsOk);
                const float got = x[static_cast<int> (position)];
                const float exact = std::sqrt (special);
                // Both zeros, the subnormals and infinity need the exact bits. 1.17549435e-38
                // equals the limit and is not below it, so it falls under the ulp rule with the
                // ordinary values.
                if (special < kSmallestNormal || std::isinf (special))
                    ASSERT_EQ (bitsOf (got), bitsOf (exact)) << "sqrt " << special << " at " << position;
                else
                    ASSERT_LE (ulpError (got, std::sqrt (static_cast<double> (special))), 4.0) << "sqrt " << special;
            }

            // Rebuilt from ordinary values, so that the single negative element is the only cause
            // of the status.
            GuardedArray x (40, offset);
            for (int i = 0; i < 40; ++i)
                x[i] = static_cast<float> (i + 1);
            x[static_cast<int> (position)] = -2.0f;
            ASSERT_EQ (b.sqrt (x.data(), 40), vklStsSqrtOfNegative) << "negative at " << position;
            EXPECT_TRUE (std::isnan (x[static_cast<int> (position)]));
        }
    }
}

/** Runs the square root with the thread's control register set to `callerMxcsr` and returns the register
    as the call left it; the register is put back to the default afterwards. */
unsigned int mxcsrAfterSqrt (const KernelBuild& b, unsigned int callerMxcsr, float* values, int n, vklStatus& status)
{
    const unsigned int original = _mm_getcsr();
    // The compiler does not treat the control register as an input of floating-point code. These
    // empty statements keep it from moving memory accesses across the register changes.
    __asm__ volatile ("" ::: "memory");
    _mm_setcsr (callerMxcsr);
    __asm__ volatile ("" ::: "memory");
    status = b.sqrt (values, n);
    __asm__ volatile ("" ::: "memory");
    // Read straight after the call, before other floating-point work can raise flags of its own.
    const unsigned int after = _mm_getcsr();
    // Puts back the value read on entry before any assertion runs. With exceptions still unmasked,
    // ordinary floating-point code in the test framework could trap.
    _mm_setcsr (original);
    __asm__ volatile ("" ::: "memory");
    return after;
}

TEST_P (VklSecondLevelKernels, SquareRootRestoresTheCallersControlRegister)
{
    const auto& b = build();
    struct Case
    {
        const char* name;
        unsigned int callerMxcsr;
    };
    // Two of these settings leave the invalid-operation exception unmasked, while the data
    // contains negative numbers. The call must therefore finish without a trap and still hand back
    // the caller's masks, rounding mode and flush bits.
    const Case cases[] = {
        { "default", 0x1F80u },
        { "invalid and divide-by-zero flags already raised", 0x1F85u },
        { "invalid operation unmasked", 0x1F00u },
        { "all exceptions unmasked, flush to zero and denormals are zero", 0x8040u },
        { "round toward zero", 0x7F80u },
    };
    // Bits 1, 3, 4 and 5, which the call may change. Bits 0 and 2, invalid and divide-by-zero, are
    // left out, so they must return as the caller had them even though negative roots were
    // requested.
    constexpr unsigned int flagsTakenFromTheCall = 0x3Au; // denormal, overflow, underflow, precision

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int n : { 3, 40, 100 })
        {
            std::vector<float> values (static_cast<std::size_t> (n));
            // Each fifth element from index 2 is negative, so even the length of 3 contains one:
            // the values are 2, 3 and -3.
            for (int i = 0; i < n; ++i)
                values[static_cast<std::size_t> (i)] = (i % 5 == 2) ? -1.0f - static_cast<float> (i) : 2.0f + static_cast<float> (i);

            vklStatus status = vklStsOk;
            const unsigned int after = mxcsrAfterSqrt (b, c.callerMxcsr, values.data(), n, status);
            EXPECT_EQ (status, vklStsSqrtOfNegative);
            // For a caller value of 0x1F80, a result of 0x1FA0 passes, as it adds only the
            // precision flag; 0x1F81 fails because of the invalid flag.
            EXPECT_EQ (after & ~flagsTakenFromTheCall, c.callerMxcsr & ~flagsTakenFromTheCall)
                << std::hex << "caller " << c.callerMxcsr << " after " << after;
            EXPECT_TRUE (std::isnan (values[2]));
            EXPECT_LE (ulpError (values[0], std::sqrt (2.0)), 4.0);
        }
    }
}

// ---- Sums and mean ----------------------------------------------------------------------------------

TEST_P (VklSecondLevelKernels, SumsAreWithinTheirRoundingBounds)
{
    const auto& b = build();
    Random random (14005);
    std::vector<int> lengths = testLengths();
    // Around one block of 32768 elements, and 70001, which is two full blocks and 4465 more.
    for (int n : { 32767, 32768, 32769, 70001 })
        lengths.push_back (n);

    for (int n : lengths)
    {
        for (int offset : { 0, 1, 3, 7 })
        {
            std::vector<float> values (static_cast<std::size_t> (n));
            // About a quarter of the values are a thousand times larger, so single-precision
            // partial sums lose low bits of the small ones.
            for (auto& v : values)
                v = static_cast<float> (random.uniform (-1.0, 1.0)) * (random.next() % 4 == 0 ? 1000.0f : 1.0f);
            GuardedArray x (n, offset);
            x.fill (values);

            // The sum of absolute values sets the scale for the error bounds. Signed terms can
            // cancel to nearly 0, and a bound relative to the sum itself would then be too tight.
            double exact = 0.0, magnitude = 0.0;
            for (float v : values)
            {
                exact += static_cast<double> (v);
                magnitude += std::fabs (static_cast<double> (v));
            }

            // Double accumulation throughout: only the final rounding to float remains.
            double doubleSum = 0.0;
            b.sumDouble (x.data(), n, &doubleSum);
            EXPECT_NEAR (doubleSum, exact, 1e-12 * magnitude) << "n " << n;
            // Half an ulp is the cost of the final rounding to float. The second term widens the
            // limit when cancellation makes the sum small, and the 1e-30 avoids a division by
            // zero.
            EXPECT_LE (ulpError (b.sumKernel (x.data(), n, 0), exact), 0.5 + 1e-6 * magnitude / std::max (std::fabs (exact), 1e-30));

            // Blocked: single-precision partial sums of at most (block / vector step) terms per lane.
            double blockedSum = 0.0;
            b.sumBlocked (x.data(), n, &blockedSum);
            // An upper estimate of the additions in one lane: 100 elements give 14.25, and from
            // 32768 on it stays at 2056, because partial sums do not run past a block.
            const double termsPerLane = std::min (n, 32768) / 16.0 + 8.0;
            // Each single-precision addition can be off by a relative 2^-24, so the bound is that
            // times the additions per lane and the magnitude.
            EXPECT_NEAR (blockedSum, exact, termsPerLane * 0x1p-24 * magnitude) << "n " << n;
            EXPECT_EQ (b.sumKernel (x.data(), n, 1), static_cast<float> (blockedSum));
        }
    }
}

TEST_P (VklSecondLevelKernels, MeanCases)
{
    const auto& b = build();
    // The value 7 is neither of the two hints used elsewhere; it must be accepted and give a mean
    // by the same formula.
    for (int hint : { 1, 0, 7 })
    {
        SCOPED_TRACE (hint);
        float out = 0.0f;
        const float single[1] = { -3.25f };
        EXPECT_EQ (b.mean (single, 1, &out, hint), vklStsOk);
        EXPECT_EQ (out, -3.25f);

        // The sum 8192 is exact in float under either way of summing, so the mean must be exactly
        // 1.
        const std::vector<float> ones (8192, 1.0f);
        EXPECT_EQ (b.mean (ones.data(), 8192, &out, hint), vklStsOk);
        EXPECT_EQ (out, 1.0f);

        const float three[3] = { 1.0f, 2.0f, 3.0f };
        EXPECT_EQ (b.mean (three, 3, &out, hint), vklStsOk);
        EXPECT_EQ (out, 2.0f);

        // 0.1 repeated: the double division of the rounded float sum by n.
        const std::vector<float> tenths (1000, 0.1f);
        EXPECT_EQ (b.mean (tenths.data(), 1000, &out, hint), vklStsOk);
        // Taken with the same hint, so the expected mean includes whatever rounding that way of
        // summing causes. Only the division by 1000 and the final rounding are then under test.
        const float sum = b.sumKernel (tenths.data(), 1000, hint);
        EXPECT_EQ (out, static_cast<float> (static_cast<double> (sum) / 1000.0));
        EXPECT_NEAR (out, 0.1f, 1e-6f);
    }
}

TEST_P (VklSecondLevelKernels, SumsAndExtremesOfSourcesThatAreNotFourByteAligned)
{
    const auto& b = build();
    Random random (14006);
    for (int n : { 1, 2, 5, 17, 100, 1001 })
    {
        std::vector<float> values (static_cast<std::size_t> (n));
        for (auto& v : values)
            v = static_cast<float> (random.uniform (-100.0, 100.0));
        // The copy starts one byte into the buffer, so no element lies on a four-byte boundary.
        // The pointer is only handed to the kernels and never read through here.
        std::vector<unsigned char> bytes (values.size() * 4 + 8);
        std::memcpy (bytes.data() + 1, values.data(), values.size() * 4);
        const auto* odd = reinterpret_cast<const float*> (bytes.data() + 1);

        double exact = 0.0;
        for (float v : values)
            exact += static_cast<double> (v);
        // For such a source both hints must give the double-precision sum rounded to float. With
        // the guarded arrays above, hint 1 gives the blocked sum, which may differ.
        for (int hint : { 0, 1 })
            EXPECT_EQ (b.sumKernel (odd, n, hint), static_cast<float> (exact));

        float extreme = 0.0f;
        b.maxKernel (odd, n, &extreme);
        EXPECT_EQ (extreme, *std::max_element (values.begin(), values.end()));
        b.minKernel (odd, n, &extreme);
        EXPECT_EQ (extreme, *std::min_element (values.begin(), values.end()));
    }
}

// ---- Maximum and minimum ----------------------------------------------------------------------------

TEST_P (VklSecondLevelKernels, MaximumAndMinimumAtEveryAlignment)
{
    const auto& b = build();
    Random random (14007);
    for (int n : testLengths())
    {
        for (int offset : kOffsets)
        {
            std::vector<float> values (static_cast<std::size_t> (n));
            for (auto& v : values)
                v = static_cast<float> (random.uniform (-1000.0, 1000.0));
            // Put the extremes at the very start, the very end or anywhere in between.
            const auto where = static_cast<std::size_t> (random.next() % static_cast<std::uint64_t> (n));
            values[where] = 5000.0f;
            // This may overwrite the 5000: with n = 3, where * 7 + 3 always leads back to the same
            // index. The expected results are therefore searched for in the finished vector and
            // not assumed.
            values[(where * 7 + 3) % values.size()] = n == 1 ? 5000.0f : -5000.0f;

            GuardedArray x (n, offset);
            x.fill (values);
            float result = 0.0f;
            b.maxKernel (x.data(), n, &result);
            ASSERT_EQ (result, *std::max_element (values.begin(), values.end())) << "n " << n << " offset " << offset;
            b.minKernel (x.data(), n, &result);
            ASSERT_EQ (result, *std::min_element (values.begin(), values.end())) << "n " << n << " offset " << offset;
        }
    }

    // With only a negative value, a maximum that started from 0 would wrongly return 0.
    const float single[1] = { -7.5f };
    float result = 0.0f;
    b.maxKernel (single, 1, &result);
    EXPECT_EQ (result, -7.5f);
}

// ---- Byte copy --------------------------------------------------------------------------------------

TEST_P (VklSecondLevelKernels, CopyReproducesEveryByteAndNothingElse)
{
    const auto& b = build();
    // Sizes in bytes, mostly just below, at and just above powers of two, where a copy is likely
    // to change between its loops and its tail.
    const int sizes[] = { 1, 2, 3, 7, 8, 15, 16, 31, 32, 33, 127, 128, 200, 255, 256, 257, 1000,
                          16383, 16384, 16385, 32767, 32768, 32769, 100003 };
    // Byte offsets of source and destination. The pair 8 and 24 differs by 16, so both can reach a
    // 16-byte boundary together; 1 and 0 cannot.
    const int offsets[][2] = { { 0, 0 }, { 1, 0 }, { 0, 3 }, { 5, 13 }, { 8, 24 }, { 4, 12 }, { 2, 6 } };
    Random random (14008);

    for (int bytes : sizes)
    {
        for (const auto& offset : offsets)
        {
            std::vector<unsigned char> src (static_cast<std::size_t> (bytes) + 64);
            for (auto& v : src)
                v = static_cast<unsigned char> (random.next());
            // The marker bytes leave 32 before the destination and, with the largest offset of 24,
            // still 72 after it, so stray writes on both sides can be seen.
            std::vector<unsigned char> dst (static_cast<std::size_t> (bytes) + 128, 0xEE);

            const auto* from = src.data() + offset[0];
            auto* to = dst.data() + 32 + offset[1];
            ASSERT_EQ (b.copy (from, to, bytes), vklStsOk);
            ASSERT_EQ (std::memcmp (from, to, static_cast<std::size_t> (bytes)), 0) << "bytes " << bytes;
            for (auto* p = dst.data(); p < to; ++p)
                ASSERT_EQ (*p, 0xEE) << "written before the destination, bytes " << bytes;
            for (auto* p = to + bytes; p < dst.data() + dst.size(); ++p)
                ASSERT_EQ (*p, 0xEE) << "written after the destination, bytes " << bytes;
        }
    }

    unsigned char untouched[4] = { 1, 2, 3, 4 };
    const unsigned char source[4] = { 9, 9, 9, 9 };
    EXPECT_EQ (b.copy (source, untouched, 0), vklStsBadLength);
    EXPECT_EQ (b.copy (nullptr, untouched, 4), vklStsNullPtr);
    // The count is 0 as well, so this again shows the pointer check coming first.
    EXPECT_EQ (b.copy (source, nullptr, 0), vklStsNullPtr);
    EXPECT_EQ (untouched[0], 1);
}

// Runs every TEST_P above for each entry of allBuilds(), so a build added to that list is tested
// without changes here.
INSTANTIATE_TEST_SUITE_P (Builds, VklSecondLevelKernels, ::testing::ValuesIn (allBuilds()), buildName);

// ---- Across builds ----------------------------------------------------------------------------------

TEST (VklSecondLevelKernelsAcrossBuilds, ElementwiseResultsAreBitIdentical)
{
    std::vector<const KernelBuild*> runnable;
    // The pointers outlive this loop, so allBuilds() has to return a reference to a container that
    // stays in place.
    for (const auto& b : allBuilds())
        if (b.canRun())
            runnable.push_back (&b);
    if (runnable.size() < 2)
        GTEST_SKIP() << "fewer than two builds run on this processor";

    Random random (14009);
    const int n = 1003;
    const auto a = randomVector (random, n, -30, 30);
    const auto c = randomVector (random, n, -30, 30);
    // Zeros at every 17th element drift through the vector lanes, one further per 16 elements, and
    // bring the zero-divisor results into the comparison.
    auto withZeros = c;
    for (std::size_t i = 0; i < withZeros.size(); i += 17)
        withZeros[i] = 0.0f;

    for (int offset : { 0, 3 })
    {
        std::vector<std::vector<float>> mulAdds, quotients;
        for (const auto* b : runnable)
        {
            GuardedArray acc (n, offset), x (n, offset);
            acc.fill (a);
            b->mulAdd (c.data(), a.data(), acc.data(), n);
            mulAdds.push_back (acc.toVector());
            x.fill (a);
            // The status is not checked, as the zeros make it an error by design; only the stored
            // quotients matter.
            b->div (withZeros.data(), x.data(), n);
            quotients.push_back (x.toVector());
        }
        // Comparing each build with the first one is enough, since equality of bytes carries over
        // between the others.
        for (std::size_t k = 1; k < runnable.size(); ++k)
        {
            EXPECT_EQ (std::memcmp (mulAdds[0].data(), mulAdds[k].data(), n * 4u), 0) << runnable[k]->name;
            EXPECT_EQ (std::memcmp (quotients[0].data(), quotients[k].data(), n * 4u), 0) << runnable[k]->name;
        }
    }
}
} // namespace
