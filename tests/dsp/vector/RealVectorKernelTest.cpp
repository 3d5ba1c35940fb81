// Real-vector entries in every instruction-set build: argument checks, element-wise results against
// scalar IEEE arithmetic, exp/ln/modulus/phase against double-precision references on 10^6 seeded random
// inputs and dense sweeps around their special points, statistics, extremes and the packed product.

#include "KernelTestSupport.h"

#include "dsp/vector/kernels/VklDispatch.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

namespace
{
using namespace vkltest;

const float inf = std::numeric_limits<float>::infinity();
const float qnan = std::numeric_limits<float>::quiet_NaN();
// Offsets count floats from a 64-byte boundary. Only 0 is aligned to 16 bytes; 1 and 5 look alike
// modulo 16 bytes (4 and 20) but differ modulo 32, so 4-wide and 8-wide code both meet different
// lead-ins.
const int kOffsets[] = { 0, 1, 2, 3, 5, 7 };

// Lengths 1 to 40 give every remainder for blocks of 4, 8, 16 and 32 elements, with and without
// full blocks before the tail. The larger ones add long runs that end on, just before or just
// after a power of two.
std::vector<int> tailLengths()
{
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n)
        lengths.push_back (n);
    for (int n : { 63, 64, 65, 100, 257, 1000 })
        lengths.push_back (n);
    return lengths;
}

// Each test in this suite runs once per build and reaches the kernels only through build(). The
// inherited SetUp skips a build the processor cannot run before the test body executes any of its
// instructions.
class VklRealVectorKernels : public PerBuildTest
{
protected:
    /** Largest error in ulps over `count` inputs from `generate`, failing on the first above `bound`. */
    template <typename Generate, typename Kernel, typename Reference>
    double checkAgainstReference (const char* what, int count, Generate generate, Kernel kernel, Reference reference,
                                  double bound)
    {
        std::vector<float> inputs (static_cast<std::size_t> (count));
        for (auto& v : inputs)
            v = generate();
        // The kernel works in place, so the inputs are kept apart to feed the reference and the
        // failure message afterwards.
        std::vector<float> outputs = inputs;
        kernel (outputs.data(), count);

        double worst = 0.0;
        for (std::size_t i = 0; i < inputs.size(); ++i)
        {
            const double error = ulpError (outputs[i], reference (inputs[i]));
            if (error > bound)
            {
                ADD_FAILURE() << what << "(" << inputs[i] << ") = " << outputs[i] << ", expected " << reference (inputs[i])
                              << " (" << error << " ulp)";
                // Stopping at the first bad element keeps a broken kernel from printing up to a
                // million failures. The value returned is then that element's error, not the
                // overall worst.
                return error;
            }
            worst = std::max (worst, error);
        }
        std::cout << "[ accuracy ] " << build().name << " " << what << ": worst " << worst << " ulp over " << count << "\n";
        return worst;
    }
};

// ---- Argument checks --------------------------------------------------------------------------------

TEST_P (VklRealVectorKernels, EveryEntryChecksPointersBeforeTheCount)
{
    const auto& b = build();
    float data[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    const float src[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
    float out = 42.0f;
    int index = 42;

    // Each call gets (pointers valid or not, count).
    struct Entry
    {
        // With the flag false just one pointer of the call becomes null, and which one varies
        // between entries: the source for add, the destination for sub, the result for dot. The
        // others stay valid, so each entry proves one particular check.
        const char* name;
        std::function<vklStatus (bool, int)> call;
        // stdDev needs two values because it divides by n - 1, so its count of 1 must be refused
        // like 0 elsewhere.
        int smallestCount;
    };
    float* d = data;
    const std::vector<Entry> entries = {
        { "zero", [&] (bool ok, int n) { return b.zero (ok ? d : nullptr, n); }, 1 },
        { "thresholdLessThan", [&] (bool ok, int n) { return b.thresholdLessThan (ok ? d : nullptr, n, 1, 2); }, 1 },
        { "thresholdGreaterThan", [&] (bool ok, int n) { return b.thresholdGreaterThan (ok ? d : nullptr, n, 1, 2); }, 1 },
        { "addConstant", [&] (bool ok, int n) { return b.addConstant (2, ok ? d : nullptr, n); }, 1 },
        { "mulConstant", [&] (bool ok, int n) { return b.mulConstant (2, ok ? d : nullptr, n); }, 1 },
        { "add", [&] (bool ok, int n) { return b.add (ok ? src : nullptr, d, n); }, 1 },
        { "sub", [&] (bool ok, int n) { return b.sub (src, ok ? d : nullptr, n); }, 1 },
        { "mul", [&] (bool ok, int n) { return b.mul (ok ? src : nullptr, d, n); }, 1 },
        { "abs", [&] (bool ok, int n) { return b.abs (ok ? d : nullptr, n); }, 1 },
        { "magnitude", [&] (bool ok, int n) { return b.magnitude (src, ok ? d : nullptr, n); }, 1 },
        { "exp", [&] (bool ok, int n) { return b.exp (ok ? d : nullptr, n); }, 1 },
        { "ln", [&] (bool ok, int n) { return b.ln (ok ? d : nullptr, n); }, 1 },
        { "stdDev", [&] (bool ok, int n) { return b.stdDev (src, n, ok ? &out : nullptr, 1); }, 2 },
        { "maxIndex", [&] (bool ok, int n) { return b.maxIndex (ok ? src : nullptr, n, &out, &index); }, 1 },
        { "minIndex", [&] (bool ok, int n) { return b.minIndex (src, n, ok ? &out : nullptr, &index); }, 1 },
        { "maxElementwise", [&] (bool ok, int n) { return b.maxElementwise (ok ? src : nullptr, d, n); }, 1 },
        { "phase", [&] (bool ok, int n) { return b.phase (ok ? src : nullptr, d, n); }, 1 },
        { "dot", [&] (bool ok, int n) { return b.dot (src, src, n, ok ? &out : nullptr); }, 1 },
        { "mulPacked", [&] (bool ok, int n) { return b.mulPacked (src, ok ? d : nullptr, n); }, 1 },
        { "normL2", [&] (bool ok, int n) { return b.normL2 (ok ? src : nullptr, n, &out); }, 1 },
    };

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.name);
        // Null pointer and zero count are both wrong here, and the null status must win. This is
        // the call that fixes the order of the two checks.
        EXPECT_EQ (entry.call (false, 0), vklStsNullPtr);
        EXPECT_EQ (entry.call (false, 4), vklStsNullPtr);
        EXPECT_EQ (entry.call (true, 0), vklStsBadLength);
        EXPECT_EQ (entry.call (true, -7), vklStsBadLength);
        EXPECT_EQ (entry.call (true, entry.smallestCount - 1), vklStsBadLength);
        // None of the five failing calls may touch its outputs. The data still hold 1 to 8 and
        // both result variables still hold 42, and the next entry relies on that state too.
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (data[k], static_cast<float> (k + 1)) << "written on an error";
        EXPECT_EQ (out, 42.0f);
        EXPECT_EQ (index, 42);
    }

    // Null index pointer is allowed and writes only the value.
    EXPECT_EQ (b.maxIndex (src, 8, &out, nullptr), vklStsOk);
    // All sources are 1, so the maximum is 1. The index variable was not passed and keeps its 42.
    EXPECT_EQ (out, 1.0f);
    EXPECT_EQ (index, 42);
}

// ---- Element-wise entries ---------------------------------------------------------------------------

std::vector<float> elementwiseInputs (Random& random, int n)
{
    // The specials cover signed zeros, infinities, both NaN signs, a subnormal and a value near
    // the top of the range. The last one makes the arithmetic overflow, for example 3e38 * -3.5
    // gives -inf.
    const float specials[] = { 0.0f, -0.0f, inf, -inf, qnan, -qnan, 1.0f, -1.0f, 1e-40f, 3e38f };
    std::vector<float> values (static_cast<std::size_t> (n));
    // About one element in eight is special, so a vector usually mixes special and ordinary lanes.
    // The rest span magnitudes from 2^-20 up to just below 2^21.
    for (auto& v : values)
        v = (random.next() % 8 == 0) ? specials[random.next() % std::size (specials)] : random.logUniform (-20, 20);
    return values;
}

TEST_P (VklRealVectorKernels, ElementwiseEntriesMatchScalarArithmeticBitForBit)
{
    const auto& b = build();
    Random random (15001);

    struct Unary
    {
        const char* name;
        std::function<vklStatus (float*, int)> run;
        std::function<float (float)> reference;
    };
    // The direction of each comparison decides what a NaN does, since any comparison with NaN is
    // false. thresholdLessThan tests 0.5 <= x and so replaces NaN with -9, while
    // thresholdGreaterThan tests x > 0.5 and so keeps it.
    const std::vector<Unary> unaries = {
        { "thresholdLessThan", [&] (float* x, int n) { return b.thresholdLessThan (x, n, 0.5f, -9.0f); },
          [] (float x) { return 0.5f <= x ? x : -9.0f; } },
        { "thresholdGreaterThan", [&] (float* x, int n) { return b.thresholdGreaterThan (x, n, 0.5f, 9.0f); },
          [] (float x) { return x > 0.5f ? 9.0f : x; } },
        { "addConstant", [&] (float* x, int n) { return b.addConstant (0.375f, x, n); }, [] (float x) { return x + 0.375f; } },
        { "mulConstant", [&] (float* x, int n) { return b.mulConstant (-3.5f, x, n); }, [] (float x) { return x * -3.5f; } },
        { "abs", [&] (float* x, int n) { return b.abs (x, n); },
          [] (float x) { return floatFromBits (bitsOf (x) & 0x7FFFFFFFu); } },
    };
    struct Binary
    {
        const char* name;
        std::function<vklStatus (const float*, float*, int)> run;
        std::function<float (float, float)> reference;
    };
    // Each operation combines a source with a destination that it overwrites. sub is destination
    // minus source. maxElementwise keeps the destination unless the source is strictly greater, so
    // a NaN on either side, or two zeros of different sign, leaves the destination element as it
    // was.
    const std::vector<Binary> binaries = {
        { "add", [&] (const float* s, float* x, int n) { return b.add (s, x, n); }, [] (float s, float x) { return x + s; } },
        { "sub", [&] (const float* s, float* x, int n) { return b.sub (s, x, n); }, [] (float s, float x) { return x - s; } },
        { "mul", [&] (const float* s, float* x, int n) { return b.mul (s, x, n); }, [] (float s, float x) { return x * s; } },
        { "maxElementwise", [&] (const float* s, float* x, int n) { return b.maxElementwise (s, x, n); },
          [] (float s, float x) { return s > x ? s : x; } },
    };

    // Apart from NaNs the bits must agree, so unlike a float comparison this tells -0.0 from 0.0.
    const auto sameBits = [] (float a, float c) {
        // NaN results must be NaNs; their payloads may differ between scalar and vector units.
        return (std::isnan (a) && std::isnan (c)) || bitsOf (a) == bitsOf (c);
    };

    for (int n : tailLengths())
    {
        for (int offset : kOffsets)
        {
            const auto a = elementwiseInputs (random, n);
            const auto s = elementwiseInputs (random, n);
            for (const auto& op : unaries)
            {
                // Every operation gets a fresh copy of the same inputs, because the one before has
                // overwritten its array. The guards are checked before the values, so a write past
                // either end is reported as such.
                GuardedArray x (n, offset);
                x.fill (a);
                ASSERT_EQ (op.run (x.data(), n), vklStsOk);
                ASSERT_TRUE (x.guardsIntact()) << op.name;
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (sameBits (x[i], op.reference (a[static_cast<std::size_t> (i)])))
                        << op.name << " of " << a[static_cast<std::size_t> (i)] << " gave " << x[i];
            }
            for (const auto& op : binaries)
            {
                // Shifting the source by 3 floats means that source and destination are never both
                // on a 16-byte boundary: destination offset 5 pairs with source offset 0, and 0
                // pairs with 3. An aligned load or store chosen from the other pointer's alignment
                // would fault.
                GuardedArray x (n, offset), source (n, (offset + 3) % 8);
                x.fill (a);
                source.fill (s);
                ASSERT_EQ (op.run (source.data(), x.data(), n), vklStsOk);
                ASSERT_TRUE (x.guardsIntact()) << op.name;
                for (int i = 0; i < n; ++i)
                {
                    const auto k = static_cast<std::size_t> (i);
                    ASSERT_TRUE (sameBits (x[i], op.reference (s[k], a[k]))) << op.name << " of " << s[k] << ", " << a[k];
                }
            }
        }
    }
}

TEST_P (VklRealVectorKernels, ThresholdAndConstantCases)
{
    const auto& b = build();
    const auto check = [] (const std::vector<float>& got, const std::vector<float>& expected) {
        ASSERT_EQ (got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE (bitsOf (got[i]) == bitsOf (expected[i]) || (std::isnan (got[i]) && std::isnan (expected[i])))
                << i << ": " << got[i] << " vs " << expected[i];
    };

    // The element equal to the limit 1 stays in both calls, as the thresholds are strict. NaN
    // turns into 5 in the less-than form and survives in the greater-than form.
    std::vector<float> v { 0, 1, 2, qnan };
    EXPECT_EQ (b.thresholdLessThan (v.data(), 4, 1.0f, 5.0f), vklStsOk);
    check (v, { 5, 1, 2, 5 });
    v = { 0, 1, 2, qnan };
    EXPECT_EQ (b.thresholdGreaterThan (v.data(), 4, 1.0f, 5.0f), vklStsOk);
    check (v, { 0, 1, 5, qnan });

    v = { 1, inf, qnan };
    EXPECT_EQ (b.mulConstant (0.0f, v.data(), 3), vklStsOk);
    // A real multiplication would turn inf * 0 and NaN * 0 into NaN. A factor of 0 must instead
    // give plain zeros whatever the inputs hold.
    check (v, { 0.0f, 0.0f, 0.0f });

    // c = 1 and c = 0 write nothing: a signalling NaN keeps its payload, -0.0 keeps its sign.
    const float signalling = floatFromBits (0x7F800001u);
    v = { signalling, -0.0f, 3.0f };
    EXPECT_EQ (b.mulConstant (1.0f, v.data(), 3), vklStsOk);
    EXPECT_EQ (bitsOf (v[0]), 0x7F800001u);
    // Adding 0.0 arithmetically would turn -0.0 into +0.0 and set the quiet bit of the signalling
    // NaN, so both bit checks that follow fail if the addition is carried out.
    EXPECT_EQ (b.addConstant (0.0f, v.data(), 3), vklStsOk);
    EXPECT_EQ (bitsOf (v[0]), 0x7F800001u);
    EXPECT_EQ (bitsOf (v[1]), 0x80000000u);
    EXPECT_EQ (b.addConstant (-0.0f, v.data(), 3), vklStsOk);
    EXPECT_EQ (bitsOf (v[1]), 0x80000000u);
}

TEST_P (VklRealVectorKernels, ZeroFillOfEveryLengthAndAboveTheStreamingThreshold)
{
    const auto& b = build();
    std::vector<int> lengths = tailLengths();
    // In bytes this is 131075 * 4 = 524300, which is 12 above 512 KiB; the three extra floats also
    // leave a tail. The next length is 2400000 bytes against 2097152 for 2 MiB.
    lengths.push_back (131072 + 3);  // above 512 KiB
    lengths.push_back (600000);      // above 2 MiB
    for (int n : lengths)
    {
        for (int offset : { 0, 1, 3 })
        {
            GuardedArray x (n, offset);
            // Filling with -1 first makes any skipped element visible. The later check is on bits,
            // so -0.0 would fail too.
            for (int i = 0; i < n; ++i)
                x[i] = -1.0f;
            ASSERT_EQ (b.zero (x.data(), n), vklStsOk);
            ASSERT_TRUE (x.guardsIntact()) << n;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (bitsOf (x[i]), 0u) << "n " << n << " i " << i;
        }
    }
}

// ---- Exponential ------------------------------------------------------------------------------------

TEST_P (VklRealVectorKernels, ExponentialSpecialValues)
{
    const auto& b = build();
    struct Case
    {
        float x;
        double expected; // NaN: any NaN; otherwise within 4 ulps, or exact for 0 and inf
    };
    // The two constants are neighbouring floats, and the logarithm of the largest finite float
    // lies between them. The first must therefore give a finite result and the second infinity.
    const float largestFinite = floatFromBits (0x42B17217u); // 88.7228317: e^x just below FLT_MAX
    const float smallestOverflowing = floatFromBits (0x42B17218u);
    const Case cases[] = {
        { 0.0f, 1.0 },  { -0.0f, 1.0 },   { 1.0f, std::exp (1.0) },   { -100.0f, 0.0 }, { -inf, 0.0 }, { inf, HUGE_VAL },
        { 88.0f, std::exp (88.0) }, { 87.5f, std::exp (87.5) }, { largestFinite, std::exp (static_cast<double> (largestFinite)) },
        { smallestOverflowing, HUGE_VAL }, { 100.0f, HUGE_VAL }, { -87.3365021f, 0.0 }, { -87.0f, std::exp (-87.0) },
        { -qnan, qnan },
    };
    // The cases run as one vector, so ordinary and special arguments share blocks. Results are cut
    // to zero at the low end: e^-100 is about 3.7e-44, which a subnormal float could hold, yet
    // exactly 0 is expected.
    const int n = static_cast<int> (std::size (cases));
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = cases[i].x;
    ASSERT_EQ (b.exp (x.data(), n), vklStsOk);
    for (int i = 0; i < n; ++i)
    {
        SCOPED_TRACE (cases[i].x);
        const float got = x[static_cast<std::size_t> (i)];
        // NaN is tested first because it equals nothing. Zero and infinity must match exactly, and
        // every other result may be off by up to 6 ulps.
        if (std::isnan (cases[i].expected))
            EXPECT_TRUE (std::isnan (got));
        else if (cases[i].expected == 0.0 || std::isinf (cases[i].expected))
            EXPECT_EQ (static_cast<double> (got), cases[i].expected);
        else
            EXPECT_LE (ulpError (got, cases[i].expected), 6.0) << got;
    }

    // Positive NaNs, quiet or signalling, give the quiet NaN 0x7FC00000.
    float nans[3] = { qnan, floatFromBits (0x7F800001u), floatFromBits (0x7FFFFFFFu) };
    ASSERT_EQ (b.exp (nans, 3), vklStsOk);
    for (float v : nans)
        EXPECT_EQ (bitsOf (v), 0x7FC00000u);
}

TEST_P (VklRealVectorKernels, ExponentialAgainstDoublePrecision)
{
    const auto& b = build();
    // The kernel is wrapped in the in-place form that checkAgainstReference expects. The reference
    // computes in double, whose 29 extra mantissa bits make its own error negligible beside an ulp
    // of float.
    const auto kernel = [&] (float* x, int n) { ASSERT_EQ (b.exp (x, n), vklStsOk); };
    const auto reference = [] (float x) { return std::exp (static_cast<double> (x)); };
    // The once-refined 12-bit reciprocal of the Pade denominator costs up to about 2 ulps on its own.
    constexpr double bound = 6.0;

    Random random (15002);
    // The limits stay just inside the range where the result is neither cut to zero nor infinite.
    // Outside it the comparison with the true exponential would report huge errors for results
    // that are intended.
    checkAgainstReference ("exp random", 1000000, [&] { return static_cast<float> (random.uniform (-87.33, 88.72)); },
                           kernel, reference, bound);
    // Magnitudes from 2^-40 to below 1, with both signs, bring in arguments so small that the
    // result rounds to 1.
    checkAgainstReference ("exp small", 100000, [&] { return random.logUniform (-40, -1); }, kernel, reference, bound);

    // Dense sweeps: around 0, the ends of the range and the points where the rounding of x / ln 2 flips.
    std::vector<float> sweepCentres { 0.0f, -87.3365021f, 88.7228317f, 0.34657359f, -0.34657359f, 10.0f * 0.6931472f + 0.34657359f };
    int sweepCount = 0;
    for (float centre : sweepCentres)
    {
        std::uint32_t bits = bitsOf (centre);
        float value = centre;
        for (int step = -20000; step <= 20000; ++step, ++sweepCount)
        {
            // Stepping the integer bit pattern moves to the neighbouring float. The sign bit is
            // set aside first and put back later, so a step up always increases the magnitude, for
            // negative centres too. At centre 0 the negative steps have no pattern and are
            // skipped.
            const auto stepped = static_cast<std::int64_t> (bits & 0x7FFFFFFF) + step;
            if (stepped < 0)
                continue;
            value = floatFromBits (static_cast<std::uint32_t> (stepped) | (bits & 0x80000000u));
            // Arguments at or below the lower cut-off give 0 and those above the upper one give
            // infinity. The special-value test covers them, so the sweep drops them.
            if (value <= -87.3365021f || value > 88.7228317f)
                continue;
            // Each value goes through alone, as a vector of length 1, which exercises the path for
            // the shortest input.
            float v = value;
            ASSERT_EQ (b.exp (&v, 1), vklStsOk);
            ASSERT_LE (ulpError (v, reference (value)), bound) << "exp " << value;
        }
    }
    // Skipped steps count as well: 6 centres times 40001 steps make 240006. The check therefore
    // guards the size of the sweep, not the number of values compared.
    EXPECT_GT (sweepCount, 200000);
}

// ---- Logarithm --------------------------------------------------------------------------------------

TEST_P (VklRealVectorKernels, LogarithmSpecialValuesAndStatus)
{
    const auto& b = build();
    {
        float v[4] = { 1.0f, 0.0f, -1.0f, 0.0f };
        // The status comes from the first special element, here the zero at index 1, although a
        // negative follows. Processing still goes on to the end, and every element gets its own
        // result.
        EXPECT_EQ (b.ln (v, 4), vklStsLnOfZero);
        EXPECT_EQ (v[0], 0.0f);
        EXPECT_EQ (v[1], -inf);
        EXPECT_EQ (bitsOf (v[2]), 0xFFC00000u);
        EXPECT_EQ (v[3], -inf);
    }
    {
        float v[2] = { -1.0f, 0.0f };
        EXPECT_EQ (b.ln (v, 2), vklStsLnOfNegative);
        EXPECT_EQ (bitsOf (v[0]), 0xFFC00000u);
        EXPECT_EQ (v[1], -inf);
    }
    // Indices 0, 3, 4, 7 and 8 lie at the edges of 4-wide and 8-wide blocks, 255 and 256 around a
    // longer run, and 299 is the last element. For 299 no second special fits, so the zero stands
    // alone.
    for (int specialIndex : { 0, 3, 4, 7, 8, 255, 256, 280, 299 })
    {
        SCOPED_TRACE (specialIndex);
        for (int offset : { 0, 1, 2 })
        {
            GuardedArray v (300, offset);
            for (int i = 0; i < 300; ++i)
                v[i] = 1.0f + static_cast<float> (i);
            v[specialIndex] = 0.0f;
            if (specialIndex + 5 < 300)
                v[specialIndex + 5] = -2.0f; // later specials do not change the status
            EXPECT_EQ (b.ln (v.data(), 300), vklStsLnOfZero);
            EXPECT_EQ (v[specialIndex], -inf);
            // Index 1 is never planted with a special value: the planted indices are at least 3
            // apart from it or equal to 0. Its input stays 2, and the result shows that a special
            // neighbour does not disturb it.
            EXPECT_NEAR (v[1], std::log (2.0f), 1e-7f);
        }
    }

    // Across longer vectors, whose clean stretches take another path than the stretches around a special
    // value: the first zero or sign-set input still decides, wherever the later ones stand.
    for (const auto& [first, later] : { std::pair { 300, 900 }, std::pair { 511, 512 }, std::pair { 700, 1999 }, std::pair { 1024, 1030 } })
    {
        SCOPED_TRACE (testing::Message() << first << ", " << later);
        for (const bool zeroFirst : { true, false })
        {
            GuardedArray v (2000, 1);
            for (int i = 0; i < 2000; ++i)
                v[i] = 0.5f + static_cast<float> (i);
            // Swapping which special comes first also swaps the expected status, so a kernel that
            // always prefers one kind fails in one of the two rounds.
            v[first] = zeroFirst ? 0.0f : -3.0f;
            v[later] = zeroFirst ? -3.0f : 0.0f;
            EXPECT_EQ (b.ln (v.data(), 2000), zeroFirst ? vklStsLnOfZero : vklStsLnOfNegative);
            EXPECT_EQ (bitsOf (v[zeroFirst ? later : first]), 0xFFC00000u);
            EXPECT_EQ (v[zeroFirst ? first : later], -inf);
            // Position 1500 is never planted. Its logarithm is about 7.31, where one ulp is 2^-21
            // or about 4.8e-7, so the tolerance is roughly 4 ulps.
            EXPECT_NEAR (v[1500], std::log (1500.5f), 2e-6f);
        }
    }

    // Sign-set inputs of every kind give 0xFFC00000; +inf gives +inf; positive NaNs come back quiet.
    float v[7] = { -0.0f, -inf, -qnan, -1e-40f, inf, qnan, floatFromBits (0x7F800001u) };
    // The first element is -0.0, so this status shows that a zero with its sign set counts as
    // negative here. It gives NaN and not the -inf that std::log returns for it.
    EXPECT_EQ (b.ln (v, 7), vklStsLnOfNegative);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (bitsOf (v[i]), 0xFFC00000u) << i;
    EXPECT_EQ (v[4], inf);
    EXPECT_EQ (bitsOf (v[5]), 0x7FC00000u);
    // The logarithm only sets the quiet bit and keeps the payload: 0x7F800001 becomes 0x7FC00001.
    // The exponential, by contrast, gives 0x7FC00000 for the same input.
    EXPECT_EQ (bitsOf (v[6]), 0x7FC00001u);
}

TEST_P (VklRealVectorKernels, LogarithmAgainstDoublePrecision)
{
    const auto& b = build();
    const auto kernel = [&] (float* x, int n) { ASSERT_EQ (b.ln (x, n), vklStsOk); };
    const auto reference = [] (float x) { return std::log (static_cast<double> (x)); };
    constexpr double bound = 4.0;

    Random random (15003);
    // This draws from all normal exponents with positive sign, because zeros and negatives would
    // change the status that the wrapper asserts.
    checkAgainstReference ("ln random", 1000000, [&] { return random.logUniform (-126, 127, true); }, kernel, reference, bound);
    // Near 1 the logarithm approaches 0 and its ulp shrinks with it, so small absolute errors in
    // the reduction become large relative ones. This range therefore gets its own sample.
    checkAgainstReference ("ln near 1", 200000, [&] { return static_cast<float> (random.uniform (0.5, 2.0)); }, kernel,
                           reference, bound);
    // Subnormal inputs are scaled into the normal range first.
    checkAgainstReference ("ln subnormal", 100000,
                           [&] { return floatFromBits (1u + static_cast<std::uint32_t> (random.next() % 0x7FFFFFu)); },
                           kernel, reference, bound);

    // Dense sweeps around 1 (both sides), sqrt(2)/2 and sqrt(2) (the reduction's switch) and the
    // normal/subnormal boundary.
    for (float centre : { 1.0f, 0.70710677f, 1.41421354f, 1.17549435e-38f })
    {
        // Consecutive bit patterns are consecutive floats, so this visits 30000 neighbours on each
        // side. From the smallest normal number the downward steps enter the subnormals, and
        // around 1 the result changes sign.
        const auto bits = bitsOf (centre);
        std::vector<float> values;
        for (int step = -30000; step <= 30000; ++step)
            values.push_back (floatFromBits (static_cast<std::uint32_t> (static_cast<std::int64_t> (bits) + step)));
        // All 60001 values go through in a single call, and the untouched copy supplies the
        // reference arguments.
        auto results = values;
        ASSERT_EQ (b.ln (results.data(), static_cast<int> (results.size())), vklStsOk);
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_LE (ulpError (results[i], reference (values[i])), bound) << "ln " << values[i];
    }
}

TEST_P (VklRealVectorKernels, ExponentialAndLogarithmDoNotDependOnTheirNeighbours)
{
    // Blocks of ordinary arguments and blocks that hold a special value (or, for exp, an argument whose
    // 2^k needs two factors) are computed along different lines; each element must come out the same
    // whatever its neighbours are, and the same as when it is computed alone.
    const auto& b = build();
    Random random (15012);
    constexpr int n = 4096;
    constexpr int plantStride = 13; // not a multiple of any block length, so the planted values move along the lanes
    struct Function
    {
        const char* name;
        std::function<void (float*, int)> run;
        std::function<float()> argument;
        std::vector<float> planted;
    };
    // The exponential's range reaches slightly past both cut-offs, so some of the ordinary
    // arguments already give 0 or infinity. The planted 88.5 is the two-factor case: 88.5 / ln 2
    // is about 127.7, which rounds to 128, and 2^128 is no finite float. For the logarithm about
    // one argument in 64 is subnormal.
    const Function functions[] = {
        { "exp", [&] (float* x, int count) { b.exp (x, count); },
          [&] { return static_cast<float> (random.uniform (-87.4, 88.8)); }, { qnan, inf, -100.0f, 88.5f, -qnan } },
        { "ln", [&] (float* x, int count) { b.ln (x, count); },
          [&] { return random.next() % 64 == 0 ? random.logUniform (-149, -127, true) : random.logUniform (-126, 127, true); },
          { 0.0f, -1.0f, inf, qnan, 1e-40f } },
    };
    for (const auto& f : functions)
    {
        SCOPED_TRACE (f.name);
        std::vector<float> x (n);
        for (auto& v : x)
            v = f.argument();
        auto whole = x;
        f.run (whole.data(), n);
        auto mixed = x;
        // The positions 0, 13, 26 and so on fall in lanes 0, 5, 2, 7, 4, 1, 6, 3 of an 8-wide
        // vector before repeating, while the planted values cycle through the list of five. Every
        // value thus visits every lane.
        for (int i = 0; i < n; i += plantStride)
            mixed[static_cast<std::size_t> (i)] = f.planted[static_cast<std::size_t> (i / plantStride) % f.planted.size()];
        f.run (mixed.data(), n);
        // A few isolated special values, so that blocks with and without one alternate along the vector.
        constexpr int sparseStride = 700;
        auto sparse = x;
        // This plants six values, at 350, 1050, 1750, 2450, 3150 and 3850, which leaves long
        // ordinary stretches between them.
        for (int i = sparseStride / 2; i < n; i += sparseStride)
            sparse[static_cast<std::size_t> (i)] = f.planted[static_cast<std::size_t> (i / sparseStride) % f.planted.size()];
        f.run (sparse.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            // The result computed alone is the common yardstick for all three vectors. Comparing
            // bits and not ulps means that the different paths must round alike, not merely both
            // be accurate.
            float alone = x[k];
            f.run (&alone, 1);
            ASSERT_EQ (bitsOf (whole[k]), bitsOf (alone)) << f.name << "(" << x[k] << ") in a whole vector";
            // Planted positions are left out, since they no longer hold x[k] and have nothing to
            // be compared with.
            if (i % plantStride != 0)
            {
                ASSERT_EQ (bitsOf (mixed[k]), bitsOf (alone)) << f.name << "(" << x[k] << ") beside a special value";
            }
            if (i % sparseStride != sparseStride / 2)
            {
                ASSERT_EQ (bitsOf (sparse[k]), bitsOf (alone)) << f.name << "(" << x[k] << ") near a special value";
            }
        }
    }
}

// ---- Modulus and phase ------------------------------------------------------------------------------

TEST_P (VklRealVectorKernels, ModulusAgainstDoublePrecision)
{
    const auto& b = build();
    Random random (15004);
    const int n = 1000000;
    std::vector<float> complexValues (2 * static_cast<std::size_t> (n));
    // Exponents within 60 of zero keep both squares and their sum in the normal float range,
    // between 2^-120 and 2^123.
    for (auto& v : complexValues)
        v = random.logUniform (-60, 60);
    // Moduli whose squares overflow or underflow single precision.
    for (std::size_t i = 0; i < complexValues.size(); i += 97)
        complexValues[i] = random.logUniform (-140, 127);

    std::vector<float> moduli (static_cast<std::size_t> (n));
    // The input holds real and imaginary parts interleaved, so n counts complex values and the
    // source is twice as long as the result.
    ASSERT_EQ (b.magnitude (complexValues.data(), moduli.data(), n), vklStsOk);
    double worst = 0.0;
    for (std::size_t i = 0; i < moduli.size(); ++i)
    {
        // In double the reference neither overflows nor underflows for any float pair, even where
        // the squares would do so in single precision.
        const double re = complexValues[2 * i], im = complexValues[2 * i + 1];
        const double error = ulpError (moduli[i], std::hypot (re, im));
        // One Newton step on a 12-bit reciprocal square root estimate.
        ASSERT_LE (error, 5.0) << "|" << re << ", " << im << "| gave " << moduli[i];
        worst = std::max (worst, error);
    }
    std::cout << "[ accuracy ] " << b.name << " magnitude: worst " << worst << " ulp over " << n << "\n";

    struct Case
    {
        float re, im;
        double expected;
    };
    // The modulus of 1e20 + 1e20i is about 1.4e20 and fits although each square, 1e40, does not.
    // For 3e38 the true modulus of about 4.2e38 is itself out of range, so infinity is right. At
    // 1e-30 the square would vanish in single precision.
    const Case cases[] = {
        { 3, 4, 5 }, { 0, 0, 0 }, { -0.0f, 0, 0 }, { 1e20f, 1e20f, std::hypot (1e20, 1e20) }, { 3e38f, 3e38f, HUGE_VAL },
        { 1e-30f, 0, 1e-30f }, { 1e-40f, -1e-40f, std::hypot (1e-40f, 1e-40f) }, { inf, 1, HUGE_VAL }, { 2, -inf, HUGE_VAL },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.re << ", " << c.im);
        const float value[2] = { c.re, c.im };
        // -1 can never be a modulus, so a kernel that writes nothing is caught. The finite cases
        // are held to 2 ulps, tighter than the 5 of the random run.
        float modulus = -1;
        ASSERT_EQ (b.magnitude (value, &modulus, 1), vklStsOk);
        if (std::isinf (c.expected) || c.expected == 0.0)
            EXPECT_EQ (static_cast<double> (modulus), c.expected);
        else
            EXPECT_LE (ulpError (modulus, c.expected), 2.0) << modulus;
    }
    const float nanValue[2] = { qnan, 1 };
    float modulus = 0;
    ASSERT_EQ (b.magnitude (nanValue, &modulus, 1), vklStsOk);
    EXPECT_TRUE (std::isnan (modulus));
}

TEST_P (VklRealVectorKernels, PhaseAgainstDoublePrecision)
{
    const auto& b = build();
    Random random (15005);
    const int n = 1000000;
    std::vector<float> complexValues (2 * static_cast<std::size_t> (n));
    // One part in 16 may have almost any exponent, subnormals included, so some ratios of the two
    // parts overflow or underflow in single precision.
    for (auto& v : complexValues)
        v = (random.next() % 16 == 0) ? random.logUniform (-149, 127) : random.logUniform (-20, 20);

    std::vector<float> phases (static_cast<std::size_t> (n));
    ASSERT_EQ (b.phase (complexValues.data(), phases.data(), n), vklStsOk);
    double worst = 0.0;
    for (std::size_t i = 0; i < phases.size(); ++i)
    {
        const double re = complexValues[2 * i], im = complexValues[2 * i + 1];
        // atan2 takes the imaginary part first, although it is stored second. For angles below the
        // float range, ulpError never uses a unit smaller than 2^-149, so a result of 0 for a true
        // angle of 2^-276 counts as almost no error.
        const double error = ulpError (phases[i], std::atan2 (im, re));
        // Refined 12-bit reciprocals for the ratio and the rational function's denominator.
        ASSERT_LE (error, 8.0) << "phase (" << re << ", " << im << ") gave " << phases[i];
        worst = std::max (worst, error);
    }
    std::cout << "[ accuracy ] " << b.name << " phase: worst " << worst << " ulp over " << n << "\n";

    struct Case
    {
        float re, im;
        std::uint32_t expectedBits;
    };
    const float pi = 3.14159274f, halfPi = 1.57079637f;
    // Signed zeros differ from atan2 in two places: (-0, -0) gives +0 and not -pi, and (inf, -1)
    // gives +0 and not -0. Two infinities give odd multiples of pi/4 as atan2 does. In the last
    // case the angle equals the tiny ratio and must stay subnormal, not become 0.
    const Case cases[] = {
        { 0, 1, bitsOf (halfPi) },           { -1, 0, bitsOf (pi) },             { -1, -0.0f, bitsOf (-pi) },
        { 0, 0, 0u },                        { -0.0f, -0.0f, 0u },               { inf, -1, 0u },
        { -inf, inf, 0x4016CBE4u },          { -inf, -inf, 0xC016CBE4u },        { inf, inf, 0x3F490FDBu },
        { inf, -inf, 0xBF490FDBu },          { -inf, 2, bitsOf (pi) },           { -inf, -2, bitsOf (-pi) },
        { 0, -5, bitsOf (-halfPi) },         { 3, inf, bitsOf (halfPi) },        { -3, -inf, bitsOf (-halfPi) },
        { 1e-10f, 1e30f, bitsOf (halfPi) },  { 1e-42f, 1, bitsOf (halfPi) },     { -1e-42f, -1, bitsOf (-halfPi) },
        { 1, 1e-42f, bitsOf (1e-42f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.re << ", " << c.im);
        const float value[2] = { c.re, c.im };
        float angle = -1;
        ASSERT_EQ (b.phase (value, &angle, 1), vklStsOk);
        EXPECT_EQ (bitsOf (angle), c.expectedBits) << angle;
    }

    // NaN parts give that NaN with its sign cleared.
    const float nanCases[][2] = { { -qnan, 1 }, { 1, -qnan }, { 0, -qnan }, { -inf, -qnan } };
    // A NaN part takes precedence even beside an infinity or a zero. All four inputs hold the
    // negative quiet NaN 0xFFC00000, which without its sign is 0x7FC00000.
    for (const auto& c : nanCases)
    {
        float angle = 0;
        ASSERT_EQ (b.phase (c, &angle, 1), vklStsOk);
        EXPECT_EQ (bitsOf (angle), 0x7FC00000u);
    }
}

TEST_P (VklRealVectorKernels, ModulusAndPhaseOfEveryTailLengthAndOffset)
{
    const auto& b = build();
    Random random (15006);
    for (int n : tailLengths())
    {
        for (int offset : kOffsets)
        {
            // Source and both results start at three different offsets, so no two of them share an
            // alignment. The source needs 2 * n floats for n complex values.
            GuardedArray src (2 * n, offset), magnitudes (n, (offset + 1) % 8), phases (n, (offset + 2) % 8);
            for (int i = 0; i < 2 * n; ++i)
                src[i] = static_cast<float> (random.uniform (-10.0, 10.0));
            ASSERT_EQ (b.magnitude (src.data(), magnitudes.data(), n), vklStsOk);
            ASSERT_EQ (b.phase (src.data(), phases.data(), n), vklStsOk);
            ASSERT_TRUE (magnitudes.guardsIntact() && phases.guardsIntact()) << n;
            for (int i = 0; i < n; ++i)
            {
                // The limits of 5 and 8 ulps are those of the million-element runs, so elements
                // handled in the tail must be as accurate as those in full blocks.
                ASSERT_LE (ulpError (magnitudes[i], std::hypot (static_cast<double> (src[2 * i]), static_cast<double> (src[2 * i + 1]))), 5.0);
                ASSERT_LE (ulpError (phases[i], std::atan2 (static_cast<double> (src[2 * i + 1]), static_cast<double> (src[2 * i]))), 8.0);
            }
        }
    }
}

// ---- Statistics -------------------------------------------------------------------------------------

TEST_P (VklRealVectorKernels, StandardDeviation)
{
    const auto& b = build();
    // Every expectation below holds for both hint values: the hint may change how the result is
    // computed but not which tolerance it meets.
    for (int hint : { 1, 0 })
    {
        SCOPED_TRACE (hint);
        const float values[8] = { 2, 4, 4, 4, 5, 5, 7, 9 };
        float out = 0;
        ASSERT_EQ (b.stdDev (values, 8, &out, hint), vklStsOk);
        // The mean is 5 and the squared deviations add up to 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 = 32.
        // Dividing by 7 and not by 8 makes this the sample deviation, about 2.138.
        EXPECT_NEAR (out, std::sqrt (32.0 / 7.0), 1e-6);
        EXPECT_EQ (b.stdDev (values, 1, &out, hint), vklStsBadLength);

        const std::vector<float> constant (1000, 0.25f);
        ASSERT_EQ (b.stdDev (constant.data(), 1000, &out, hint), vklStsOk);
        // 0.25 and the sum 250 are exact in binary, so the mean is exact, every deviation is 0 and
        // the result can be compared without a tolerance.
        EXPECT_EQ (out, 0.0f);

        Random random (15007);
        // The lengths go from the minimum of 2 through values on both sides of 8192 to vectors of
        // many thousands, where rounding in a long single-precision sum would start to show.
        for (int n : { 2, 3, 17, 100, 8191, 8192, 8193, 40000, 70001 })
        {
            for (int offset : { 0, 3 })
            {
                GuardedArray x (n, offset);
                double sum = 0.0;
                for (int i = 0; i < n; ++i)
                {
                    x[i] = static_cast<float> (random.uniform (-1.0, 1.0));
                    sum += x[i];
                }
                // The reference makes two passes in double: the mean has to be complete before the
                // squared deviations are summed.
                const double mean = sum / n;
                double squares = 0.0;
                for (int i = 0; i < n; ++i)
                    squares += (x[i] - mean) * (x[i] - mean);
                const double expected = std::sqrt (squares / (n - 1));
                ASSERT_EQ (b.stdDev (x.data(), n, &out, hint), vklStsOk);
                // For uniform values in [-1, 1) the deviation is near 0.577, so the allowance is
                // about 6e-5. The absolute part matters when two close samples make the expected
                // value tiny.
                EXPECT_NEAR (out, expected, 1e-4 * expected + 1e-6) << "n " << n;
            }
        }
    }
}

TEST_P (VklRealVectorKernels, DotAndNormWithinTheirRoundingBounds)
{
    const auto& b = build();
    Random random (15008);
    for (int n : { 1, 2, 3, 15, 16, 17, 31, 100, 1000, 4096, 65537 })
    {
        for (int offset : { 0, 1, 3 })
        {
            GuardedArray a (n, offset), c (n, (offset + 2) % 8);
            double dot = 0.0, magnitude = 0.0, squares = 0.0;
            for (int i = 0; i < n; ++i)
            {
                a[i] = static_cast<float> (random.uniform (-2.0, 2.0));
                c[i] = static_cast<float> (random.uniform (-2.0, 2.0));
                dot += static_cast<double> (a[i]) * c[i];
                // The products have mixed signs and can cancel, so the error is measured against
                // the sum of their absolute values. A bound relative to the dot product itself
                // would become impossible to meet when it falls near 0.
                magnitude += std::fabs (static_cast<double> (a[i]) * c[i]);
                squares += static_cast<double> (a[i]) * a[i];
            }
            float out = 0;
            ASSERT_EQ (b.dot (a.data(), c.data(), n, &out), vklStsOk);
            // The rounding error of a sum grows with the number of additions in each running
            // total. The bound allows n/8 of them plus 8 for combining: at n = 4096 that is 520 *
            // 2^-23, or about 6.2e-5 of the magnitude.
            const double termsPerSum = n / 8.0 + 8.0;
            EXPECT_NEAR (out, dot, termsPerSum * 0x1p-23 * magnitude) << "n " << n;
            ASSERT_EQ (b.normL2 (a.data(), n, &out), vklStsOk);
            // Squares cannot cancel, so the norm serves as its own scale. The extra 2^-23 allows
            // for rounding in the square root.
            EXPECT_NEAR (out, std::sqrt (squares), (termsPerSum * 0x1p-23 + 0x1p-23) * std::sqrt (squares)) << "n " << n;
        }
    }
    // The remaining 17 elements are zero. With 20 elements the NaN sits early in a longer vector,
    // and in the call with 3 it is the last element, so it must reach the result from either
    // place.
    const float withNaN[20] = { 1, 2, qnan };
    float out = 0;
    ASSERT_EQ (b.dot (withNaN, withNaN, 20, &out), vklStsOk);
    EXPECT_TRUE (std::isnan (out));
    ASSERT_EQ (b.normL2 (withNaN, 3, &out), vklStsOk);
    EXPECT_TRUE (std::isnan (out));
}

TEST_P (VklRealVectorKernels, ExtremesWithIndex)
{
    const auto& b = build();
    float value = 0;
    int index = -1;

    const float four[4] = { 3, 7, 7, 1 };
    ASSERT_EQ (b.maxIndex (four, 4, &value, &index), vklStsOk);
    EXPECT_EQ (value, 7.0f);
    // 7 stands at indices 1 and 2, and the first one is reported.
    EXPECT_EQ (index, 1);
    ASSERT_EQ (b.minIndex (four, 4, &value, &index), vklStsOk);
    EXPECT_EQ (value, 1.0f);
    EXPECT_EQ (index, 3);

    // Each extreme appears twice, far apart, so a vector search that merges its lanes must still
    // report the earlier position.
    std::vector<float> hundred (100, 0.5f);
    hundred[40] = hundred[90] = 9.0f;
    hundred[41] = hundred[95] = -9.0f;
    ASSERT_EQ (b.maxIndex (hundred.data(), 100, &value, &index), vklStsOk);
    EXPECT_EQ (index, 40);
    ASSERT_EQ (b.minIndex (hundred.data(), 100, &value, &index), vklStsOk);
    EXPECT_EQ (index, 41);

    index = 77;
    ASSERT_EQ (b.maxIndex (four, 1, &value, nullptr), vklStsOk);
    // The count of 1 limits the search to the first element, so the 7 behind it must not be seen.
    EXPECT_EQ (value, 3.0f);

    // Random vectors with repeated extremes, across block boundaries, against a plain scan.
    Random random (15009);
    for (int n : { 1, 2, 33, 34, 35, 100, 2047, 2048, 2049, 5000, 10000 })
    {
        for (int offset : { 0, 1, 3 })
        {
            GuardedArray x (n, offset);
            // Whole numbers from -1000 to 1000 are exact as floats and repeat often in long
            // vectors: with 10000 elements each value occurs about five times. Ties for the
            // extreme are therefore common.
            for (int i = 0; i < n; ++i)
                x[i] = static_cast<float> (static_cast<int> (random.next() % 2001) - 1000);
            int expectedMax = 0, expectedMin = 0;
            for (int i = 1; i < n; ++i)
            {
                // The strict comparison keeps the earlier index on a tie, which sets the rule the
                // kernels have to follow.
                if (x[i] > x[expectedMax])
                    expectedMax = i;
                if (x[i] < x[expectedMin])
                    expectedMin = i;
            }
            ASSERT_EQ (b.maxIndex (x.data(), n, &value, &index), vklStsOk);
            EXPECT_EQ (index, expectedMax) << "n " << n;
            EXPECT_EQ (value, x[expectedMax]);
            ASSERT_EQ (b.minIndex (x.data(), n, &value, &index), vklStsOk);
            EXPECT_EQ (index, expectedMin) << "n " << n;
            EXPECT_EQ (value, x[expectedMin]);
        }
    }
}

TEST_P (VklRealVectorKernels, PackedSpectrumProduct)
{
    const auto& b = build();
    {
        // With an even count the first two elements are independent real bins and multiply on
        // their own: 2 * 5 = 10 and 3 * 7 = 21. The rest is a complex pair, (1 + i)(1 + 2i) = -1 +
        // 3i.
        const float src[4] = { 2, 3, 1, 1 };
        float dst[4] = { 5, 7, 1, 2 };
        ASSERT_EQ (b.mulPacked (src, dst, 4), vklStsOk);
        EXPECT_EQ (dst[0], 10.0f);
        EXPECT_EQ (dst[1], 21.0f);
        EXPECT_EQ (dst[2], -1.0f);
        EXPECT_EQ (dst[3], 3.0f);
    }
    {
        // Odd count: only the real bin 0 in front, then complex pairs.
        const float src[5] = { 2, 1, 1, 0, 2 };
        float dst[5] = { 5, 1, 2, 3, 4 };
        ASSERT_EQ (b.mulPacked (src, dst, 5), vklStsOk);
        EXPECT_EQ (dst[0], 10.0f);
        EXPECT_EQ (dst[1], -1.0f); // (1 + i)(1 + 2i) = -1 + 3i
        EXPECT_EQ (dst[2], 3.0f);
        EXPECT_EQ (dst[3], -8.0f); // (0 + 2i)(3 + 4i) = -8 + 6i
        EXPECT_EQ (dst[4], 6.0f);
    }
    // A single element is just the real bin 0, with no pair behind it.
    float single[1] = { 3 };
    const float factor[1] = { -2 };
    ASSERT_EQ (b.mulPacked (factor, single, 1), vklStsOk);
    EXPECT_EQ (single[0], -6.0f);
}

// All builds are listed, not only the runnable ones, so a build this processor lacks shows up as
// skipped in the report. buildName makes the build's name the last part of each test name.
INSTANTIATE_TEST_SUITE_P (Builds, VklRealVectorKernels, ::testing::ValuesIn (allBuilds()), buildName);

// ---- Across builds and dispatch ---------------------------------------------------------------------

TEST (VklRealVectorKernelsAcrossBuilds, ElementwiseTranscendentalsAreBitIdenticalInEveryBuild)
{
    const auto runnable = runnableBuilds();
    if (runnable.size() < 2)
        GTEST_SKIP() << "fewer than two builds run on this processor";

    Random random (15010);
    // 4099 is 4096 + 3, so 4-wide and 8-wide builds both end with a three-element tail that has to
    // round like the blocks.
    const int n = 4099;
    std::vector<float> x (static_cast<std::size_t> (n)), complexValues (2 * static_cast<std::size_t> (n));
    for (auto& v : x)
        v = static_cast<float> (random.uniform (-80.0, 80.0));
    for (auto& v : complexValues)
        v = random.logUniform (-30, 30);

    std::vector<std::vector<float>> results;
    for (const auto* b : runnable)
    {
        std::vector<float> exps = x, lns = x, magnitudes (x.size()), phases (x.size());
        b->exp (exps.data(), n);
        // The logarithm gets absolute values, since negative inputs would give NaN and compare
        // nothing useful.
        for (auto& v : lns)
            v = std::fabs (v);
        b->ln (lns.data(), n);
        b->magnitude (complexValues.data(), magnitudes.data(), n);
        b->phase (complexValues.data(), phases.data(), n);
        std::vector<float> all;
        for (const auto* part : { &exps, &lns, &magnitudes, &phases })
            all.insert (all.end(), part->begin(), part->end());
        results.push_back (all);
    }
    // Every later build is compared with the first runnable one, and results[k] belongs to
    // runnable[k]. memcmp works on raw bytes, so even a zero of the other sign counts as a
    // difference.
    for (std::size_t k = 1; k < results.size(); ++k)
        EXPECT_EQ (std::memcmp (results[0].data(), results[k].data(), results[0].size() * 4), 0) << runnable[k]->name;
}

TEST (VklRealVectorKernelsAcrossBuilds, DispatchingModulusAndPhaseMatchTheAvxBuild)
{
    // The direct calls below go straight into the Avx build and would run illegal instructions on
    // a processor without it, so the test has to leave first.
    if (! __builtin_cpu_supports ("avx"))
        GTEST_SKIP() << "this processor cannot run the Avx build";

    Random random (15011);
    const int n = 1001;
    std::vector<float> complexValues (2 * static_cast<std::size_t> (n));
    for (auto& v : complexValues)
        v = random.logUniform (-30, 30);
    std::vector<float> dispatched (static_cast<std::size_t> (n)), direct (static_cast<std::size_t> (n));

    ASSERT_EQ (vklMagnitude (complexValues.data(), dispatched.data(), n), vklStsOk);
    ASSERT_EQ (vkl::avx::vklMagnitude (complexValues.data(), direct.data(), n), vklStsOk);
    // The test before this one requires equal bits from all builds, so equality here confirms the
    // dispatched result but not by itself which build was chosen.
    EXPECT_EQ (std::memcmp (dispatched.data(), direct.data(), direct.size() * 4), 0);

    ASSERT_EQ (vklPhase (complexValues.data(), dispatched.data(), n), vklStsOk);
    ASSERT_EQ (vkl::avx::vklPhase (complexValues.data(), direct.data(), n), vklStsOk);
    EXPECT_EQ (std::memcmp (dispatched.data(), direct.data(), direct.size() * 4), 0);

    // The argument statuses must also come back unchanged through the dispatching entries.
    EXPECT_EQ (vklMagnitude (nullptr, direct.data(), n), vklStsNullPtr);
    EXPECT_EQ (vklPhase (complexValues.data(), direct.data(), 0), vklStsBadLength);
}
} // namespace
