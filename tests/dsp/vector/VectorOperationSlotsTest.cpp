// Every slot of the vector-operation table at every dispatch level the processor offers, against scalar
// or double-precision references and the edge cases the table's users rely on.

#include "KernelTestSupport.h"
#include "VectorOperationsTestSupport.h"

#include "dsp/vector/VectorOperationsCommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using vmrftest::isAlignedTo;
using vmrftest::LevelBlock;
using vmrftest::PerLevelTest;
using vkltest::bitsOf;
using vkltest::ulpError;

// The float nearest to pi, which lies slightly above the true value. A phase wrapped to exactly
// this float therefore counts as in range.
constexpr float kPiF = 3.1415927f;
// Lies outside the random input ranges used here and is exactly representable in float, so an
// untouched element can be recognised with ==.
constexpr float kSentinel = -12345.5f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::vector<float> randomValues (std::uint64_t seed, int n, double low, double high)
{
    // The caller chooses the seed, so a test that uses the same seeds at each level feeds them the
    // same inputs.
    vkltest::Random random (seed);
    std::vector<float> values (static_cast<std::size_t> (n));
    for (auto& v : values)
        v = static_cast<float> (random.uniform (low, high));
    return values;
}

/** Lengths that cover empty vector loops, every tail length of both vector widths and long bodies. */
std::vector<int> testLengths()
{
    // With vectors of 4 and 8 floats, 1 to 40 gives bodies of zero to several vectors with all
    // possible tails. 257 is 32 * 8 + 1 and leaves a tail of one, while 1000 is 125 * 8 and leaves
    // none.
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n)
        lengths.push_back (n);
    lengths.push_back (257);
    lengths.push_back (1000);
    return lengths;
}

// Tests on this fixture run once per dispatch level and reach the slots through ops(), so a level
// is tested without changing the process-wide table.
class VectorOperationSlots : public PerLevelTest
{
};

// ---- Allocation ---------------------------------------------------------------------------------------

TEST_P (VectorOperationSlots, AllocFloatCarriesTheLevelsAlignment)
{
    // The alignment matches the register width: 32 bytes for AVX and 16 for the SSE levels, while
    // generic code needs only 8.
    const std::size_t expected = level() == vmrfLevelAvx ? 32 : (level() == vmrfLevelGeneric ? 8 : 16);
    EXPECT_EQ (vmrf::getAlignmentForLevel (level()), expected);

    for (const int n : { 0, 1, 3, 8, 1023, 4096 })
    {
        // The argument counts floats, not bytes, and 0 must still give a block.
        float* block = ops().vmrfAllocFloat (n);
        ASSERT_NE (block, nullptr);
        EXPECT_TRUE (isAlignedTo (block, expected)) << n;
        for (int i = 0; i < n; ++i)
            block[i] = static_cast<float> (i);
        // Takes the address of the caller's pointer and sets it to null, so a stale pointer cannot
        // be used or freed again by accident.
        ops().vmrfFreeFloat (&block);
        EXPECT_EQ (block, nullptr);
    }

    // Both a pointer that holds null and a null address are accepted.
    float* none = nullptr;
    ops().vmrfFreeFloat (&none);
    ops().vmrfFreeFloat (nullptr);

    // The byte size is four times the count. For the smallest int, that product would wrap to 0 in
    // 32 bits and look like a valid empty request, so the count itself has to be rejected.
    EXPECT_THROW (ops().vmrfAllocFloat (-1), std::bad_alloc);
    EXPECT_THROW (ops().vmrfAllocFloat (std::numeric_limits<int>::min()), std::bad_alloc);
}

// ---- Element-wise slots -------------------------------------------------------------------------------

struct ElementwiseCase
{
    const char* name;
    // Shared by a, b and c. Div starts at 0.5 to keep the divisor away from zero, and LogFloor
    // starts at -1 so that some inputs fall below its threshold.
    double low, high;                                                             // range of every input
    // On entry dst already holds a, and the slot overwrites it with the result. Slots that take
    // fewer operands ignore b or c.
    std::function<void (const vmrfOperationTable&, float* dst, const float* b, const float* c, int n)> run;
    // Works out one element from the original inputs, with a being the value dst held before the
    // call.
    std::function<double (float a, float b, float c)> reference;                  // result for dst = a
    double toleranceUlp;                                                          // 0: bit-exact
};

std::vector<ElementwiseCase> elementwiseCases()
{
    // References with tolerance 0 do their arithmetic in float and widen the result, so they round
    // as the slot does; MulAdd rounds its product to float before adding. Div, Exp, Sqrt and
    // LogFloor are computed in double and get a tolerance. LogFloor replaces inputs below 0.01 by
    // 0.5 before the logarithm, so -0.3 gives log 0.5, about -0.693. ComplexAdd counts pairs, so
    // it receives n / 2, and odd lengths go to the plain Add slot. WrapPhase runs in place.
    return {
        { "Add", -100, 100, [] (auto& t, float* d, const float* b, const float*, int n) { t.vmrfAdd (d, b, n); }, [] (float a, float b, float) { return static_cast<double> (a + b); }, 0 },
        { "Sub", -100, 100, [] (auto& t, float* d, const float* b, const float*, int n) { t.vmrfSub (d, b, n); }, [] (float a, float b, float) { return static_cast<double> (a - b); }, 0 },
        { "Mul", -100, 100, [] (auto& t, float* d, const float* b, const float*, int n) { t.vmrfMul (d, b, n); }, [] (float a, float b, float) { return static_cast<double> (a * b); }, 0 },
        { "Div", 0.5, 100, [] (auto& t, float* d, const float* b, const float*, int n) { t.vmrfDiv (d, b, n); }, [] (float a, float b, float) { return static_cast<double> (a) / b; }, 2 },
        { "AddC", -100, 100, [] (auto& t, float* d, const float*, const float*, int n) { t.vmrfAddC (d, 0.75f, n); }, [] (float a, float, float) { return static_cast<double> (a + 0.75f); }, 0 },
        { "MulC", -100, 100, [] (auto& t, float* d, const float*, const float*, int n) { t.vmrfMulC (d, -1.5f, n); }, [] (float a, float, float) { return static_cast<double> (a * -1.5f); }, 0 },
        { "MulAdd", -100, 100, [] (auto& t, float* d, const float* b, const float* c, int n) { t.vmrfMulAdd (d, b, c, n); }, [] (float a, float b, float c) { const float p = b * c; return static_cast<double> (a + p); }, 0 },
        { "MaxElementwise", -100, 100, [] (auto& t, float* d, const float* b, const float*, int n) { t.vmrfMaxElementwise (d, b, n); }, [] (float a, float b, float) { return static_cast<double> (a > b ? a : b); }, 0 },
        { "Abs", -100, 100, [] (auto& t, float* d, const float*, const float*, int n) { t.vmrfAbs (d, n); }, [] (float a, float, float) { return std::fabs (static_cast<double> (a)); }, 0 },
        { "ThresholdLT", -1, 1, [] (auto& t, float* d, const float*, const float*, int n) { t.vmrfThresholdLT (d, 0.1f, -7.0f, n); }, [] (float a, float, float) { return a < 0.1f ? -7.0 : a; }, 0 },
        { "ThresholdGT", -1, 1, [] (auto& t, float* d, const float*, const float*, int n) { t.vmrfThresholdGT (d, 0.1f, 7.0f, n); }, [] (float a, float, float) { return a > 0.1f ? 7.0 : a; }, 0 },
        { "Exp", -20, 20, [] (auto& t, float* d, const float*, const float*, int n) { t.vmrfExp (d, n); }, [] (float a, float, float) { return std::exp (static_cast<double> (a)); }, 8 },
        { "Sqrt", 0, 1000, [] (auto& t, float* d, const float*, const float*, int n) { t.vmrfSqrt (d, n); }, [] (float a, float, float) { return std::sqrt (static_cast<double> (a)); }, 4 },
        { "LogFloor", -1, 50, [] (auto& t, float* d, const float*, const float*, int n) { t.vmrfLogFloor (d, 0.01f, 0.5f, n); }, [] (float a, float, float) { return std::log (a < 0.01f ? 0.5 : static_cast<double> (a)); }, 8 },
        { "ComplexAdd", -100, 100, [] (auto& t, float* d, const float* b, const float*, int n) { if (n % 2 == 0) t.vmrfComplexAdd (d, b, n / 2); else t.vmrfAdd (d, b, n); }, [] (float a, float b, float) { return static_cast<double> (a + b); }, 0 },
        { "WrapPhase", -40, 40, [] (auto& t, float* d, const float*, const float*, int n) { t.vmrfWrapPhase (d, d, n); }, [] (float a, float, float) { return static_cast<double> (vmrf::wrapPhaseScalar (a)); }, 0 },
    };
}

bool matches (float got, double reference, double toleranceUlp)
{
    // With == on the widened value, 0 and -0 count as equal. Two NaNs are accepted explicitly
    // because NaN never equals itself.
    if (toleranceUlp == 0)
        return static_cast<double> (got) == reference || (std::isnan (got) && std::isnan (reference));
    return ulpError (got, reference) <= toleranceUlp;
}

// Runs each case in a block with guard floats on both sides, so it checks the results as well as
// writes outside the n elements.
TEST_P (VectorOperationSlots, ElementwiseSlotsAgainstScalarReferencesAtEveryLengthAndOffset)
{
    // Moves on with each array, so lengths and offsets get different data, yet it starts at 1 for
    // every level and so repeats the same sequence there.
    std::uint64_t seed = 1;
    for (const auto& c : elementwiseCases())
    {
        SCOPED_TRACE (c.name);
        for (const int n : testLengths())
        {
            // Offsets in floats from the aligned start of the block. 1 and 3 put dst 4 and 12
            // bytes further on, where an aligned vector access would fault.
            for (const int offset : { 0, 1, 3 })
            {
                const auto a = randomValues (seed++, n, c.low, c.high);
                const auto b = randomValues (seed++, n, c.low, c.high);
                const auto cc = randomValues (seed++, n, c.low, c.high);

                // Room for offset guard floats in front and 8 behind, the width of one AVX
                // register. With n 5 and offset 3 the block has 16 floats: 0 to 2 guard the front,
                // 3 to 7 hold data and 8 to 15 guard the end.
                LevelBlock block (ops(), n + offset + 8);
                float* dst = block.get() + offset;
                for (int i = 0; i < n + offset + 8; ++i)
                    block.get()[i] = kSentinel;
                // Must follow the sentinel fill, which covers the data range as well.
                std::memcpy (dst, a.data(), a.size() * sizeof (float));

                c.run (ops(), dst, b.data(), cc.data(), n);

                for (int i = 0; i < n; ++i)
                {
                    // Reads a from its own vector, because dst no longer holds the inputs after
                    // the call.
                    const double expected = c.reference (a[static_cast<std::size_t> (i)], b[static_cast<std::size_t> (i)], cc[static_cast<std::size_t> (i)]);
                    ASSERT_TRUE (matches (dst[i], expected, c.toleranceUlp))
                        << "n " << n << " offset " << offset << " i " << i << ": " << dst[i] << " vs " << expected;
                }
                // The guards must still hold the sentinel. A vector store that runs over the tail,
                // or a loop that steps back to an aligned address, would show here.
                for (int i = 0; i < offset; ++i)
                    ASSERT_EQ (block.get()[i], kSentinel);
                for (int i = n; i < n + 8; ++i)
                    ASSERT_EQ (dst[i], kSentinel);
            }
        }
    }
}

// A count of zero or less must make a slot return before it touches memory; a loop that treated
// the count as unsigned would run far past the buffers.
TEST_P (VectorOperationSlots, CountsBelowOneChangeNothing)
{
    for (const int n : { 0, -1, -100 })
    {
        // Eight floats let buffer serve as two outputs of four for the slots that write a pair of
        // arrays.
        std::vector<float> buffer (8, 2.0f), second (8, 3.0f), third (8, 4.0f);
        const std::vector<float> before = buffer;
        float out = kSentinel;
        int index = -7;

        // Arguments such as the factor 0 and the threshold 10 would change a buffer full of 2.0 if
        // a single element were processed.
        ops().vmrfZero (buffer.data(), n);
        ops().vmrfAdd (buffer.data(), second.data(), n);
        ops().vmrfAddC (buffer.data(), 1.0f, n);
        ops().vmrfSub (buffer.data(), second.data(), n);
        ops().vmrfMul (buffer.data(), second.data(), n);
        ops().vmrfMulC (buffer.data(), 0.0f, n);
        ops().vmrfDiv (buffer.data(), second.data(), n);
        ops().vmrfMulAdd (buffer.data(), second.data(), third.data(), n);
        ops().vmrfMaxElementwise (buffer.data(), second.data(), n);
        ops().vmrfAbs (buffer.data(), n);
        ops().vmrfExp (buffer.data(), n);
        ops().vmrfSqrt (buffer.data(), n);
        ops().vmrfLogFloor (buffer.data(), 1.0f, 1.0f, n);
        ops().vmrfThresholdLT (buffer.data(), 10.0f, 0.0f, n);
        ops().vmrfThresholdGT (buffer.data(), 0.0f, 0.0f, n);
        ops().vmrfComplexAdd (buffer.data(), second.data(), n);
        ops().vmrfComplexMul (buffer.data(), second.data(), n);
        ops().vmrfComplexMulAdd (buffer.data(), second.data(), third.data(), n);
        ops().vmrfWrapPhase (buffer.data(), second.data(), n);
        ops().vmrfSinCos (buffer.data(), buffer.data() + 4, second.data(), n);
        ops().vmrfMagnitude (buffer.data(), second.data(), n);
        ops().vmrfPhase (buffer.data(), second.data(), n);
        ops().vmrfPackSpectrum (buffer.data(), second.data(), third.data(), n);
        ops().vmrfUnpackSpectrum (buffer.data(), buffer.data() + 4, second.data(), n);
        ops().vmrfConjugateSpectrum (buffer.data(), n);
        EXPECT_EQ (buffer, before) << n;

        // The reductions write neither a value nor an index for an empty input, so a caller has to
        // initialise its outputs beforehand.
        ops().vmrfMaxIndex (second.data(), &out, &index, n);
        ops().vmrfMinIndex (second.data(), &out, &index, n);
        ops().vmrfMean (second.data(), &out, n);
        ops().vmrfRms (second.data(), &out, n);
        ops().vmrfDot (second.data(), third.data(), &out, n);
        ops().vmrfStdDev (second.data(), &out, n);
        EXPECT_EQ (out, kSentinel) << n;
        EXPECT_EQ (index, -7) << n;
    }

    // The standard deviation divides by n - 1, which is zero for a single value, so the output
    // stays untouched there too.
    float out = kSentinel;
    const float one = 5.0f;
    ops().vmrfStdDev (&one, &out, 1);
    EXPECT_EQ (out, kSentinel);
}

TEST_P (VectorOperationSlots, SpecialValuesOfTheElementwiseSlots)
{
    // Compared by bits because -0 would pass an == test. Multiplying by zero would not do as an
    // implementation: infinity and NaN would turn into NaN.
    std::vector<float> zeroed = { 1.0f, kInf, -kInf, kNaN, -0.0f };
    ops().vmrfZero (zeroed.data(), 5);
    for (const float v : zeroed)
        EXPECT_EQ (bitsOf (v), 0u);

    // The comparison is strict: 1.0 equals the threshold and stays, while 2.0 is replaced by 5.0.
    // NaN compares false and passes through.
    std::vector<float> gt = { 0.0f, 1.0f, 2.0f, kNaN };
    ops().vmrfThresholdGT (gt.data(), 1.0f, 5.0f, 4);
    EXPECT_EQ (gt[0], 0.0f);
    EXPECT_EQ (gt[1], 1.0f);
    EXPECT_EQ (gt[2], 5.0f);
    EXPECT_TRUE (std::isnan (gt[3])); // NaNs stay at every level

    // Strict as well, so only 0.0 is replaced and the value equal to the threshold stays.
    std::vector<float> lt = { 0.0f, 1.0f, 2.0f };
    ops().vmrfThresholdLT (lt.data(), 1.0f, 5.0f, 3);
    EXPECT_EQ (lt, (std::vector<float> { 5.0f, 1.0f, 2.0f }));

    // Negative zero has to lose its sign bit, which a test of the form x < 0 would miss.
    std::vector<float> absolute = { -0.0f, -3.0f, -kInf, 2.0f };
    ops().vmrfAbs (absolute.data(), 4);
    EXPECT_EQ (bitsOf (absolute[0]), 0u);
    EXPECT_EQ (absolute[1], 3.0f);
    EXPECT_EQ (absolute[2], kInf);
    EXPECT_EQ (absolute[3], 2.0f);

    // No input lies below the threshold of -1, so the replacement is unused and zero reaches the
    // logarithm itself, giving minus infinity.
    std::vector<float> logs = { 1.0f, 0.0f, std::numbers::e_v<float> };
    ops().vmrfLogFloor (logs.data(), -1.0f, 1.0f, 3);
    EXPECT_EQ (logs[0], 0.0f);
    EXPECT_EQ (logs[1], -kInf);
    EXPECT_NEAR (logs[2], 1.0f, 2e-7f);

    // The exponential of -200 is about 1e-87, far below the smallest float, so it must come out as
    // exactly zero and not as garbage from an overflowing exponent.
    std::vector<float> exps = { 0.0f, -200.0f };
    ops().vmrfExp (exps.data(), 2);
    EXPECT_LE (ulpError (exps[0], 1.0), 4.0);
    EXPECT_EQ (exps[1], 0.0f);
}

TEST_P (VectorOperationSlots, SinCosAgainstDoublePrecision)
{
    for (const int n : testLengths())
    {
        // The seed depends only on the length, so all levels see the same angles.
        const auto x = randomValues (static_cast<std::uint64_t> (900 + n), n, -100.0, 100.0);
        std::vector<float> sines (static_cast<std::size_t> (n)), cosines (static_cast<std::size_t> (n));
        ops().vmrfSinCos (sines.data(), cosines.data(), x.data(), n);
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            // The references start from the float input widened to double, so rounding of the
            // input itself is not charged to the slot.
            const double s = std::sin (static_cast<double> (x[i])), c = std::cos (static_cast<double> (x[i]));
            // Two units in the last place, or 2^-24 absolute near the zeros.
            ASSERT_TRUE (ulpError (sines[i], s) <= 2 || std::fabs (sines[i] - s) <= 0x1p-24) << x[i];
            ASSERT_TRUE (ulpError (cosines[i], c) <= 2 || std::fabs (cosines[i] - c) <= 0x1p-24) << x[i];
        }
    }
}

TEST_P (VectorOperationSlots, PhaseWrappingTableInEveryLane)
{
    // Four values from the table, shifted through every lane of both vector widths and the tail.
    const float pattern[] = { kPiF, -kPiF, 3.0f * kPiF / 2.0f, 0.0f };
    // Minus pi becomes plus pi because the range excludes its lower end, and 3 pi / 2 loses one
    // turn and becomes -pi / 2.
    const float expected[] = { kPiF, kPiF, -kPiF / 2.0f, 0.0f };
    for (int shift = 0; shift < 8; ++shift)
    {
        // 19 is 2 * 8 + 3 and also 4 * 4 + 3, so both vector widths get full blocks and a tail of
        // three.
        const int n = 19;
        std::vector<float> src (static_cast<std::size_t> (n)), dst (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            src[static_cast<std::size_t> (i)] = pattern[(i + shift) % 4];
        ops().vmrfWrapPhase (dst.data(), src.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_FLOAT_EQ (dst[static_cast<std::size_t> (i)], expected[(i + shift) % 4]) << "shift " << shift << " i " << i;
    }
}

TEST_P (VectorOperationSlots, PhaseWrappingLandsInRangeAndKeepsTheAngle)
{
    // Independent of the formula: the result lies in (-pi, pi] and differs from the input by whole turns.
    const auto phases = randomValues (77, 4099, -1000.0, 1000.0);
    // 4099 phases leave a tail of three at both vector widths. The result goes to a second buffer,
    // since the inputs are needed for the comparison.
    std::vector<float> wrapped (phases.size());
    ops().vmrfWrapPhase (wrapped.data(), phases.data(), static_cast<int> (phases.size()));
    for (std::size_t i = 0; i < phases.size(); ++i)
    {
        ASSERT_GT (wrapped[i], -kPiF) << phases[i];
        ASSERT_LE (wrapped[i], kPiF) << phases[i];
        // An input of 7.0 should wrap to about 0.7168, and the difference of 6.2832 is one turn.
        // The tolerance of 1e-4 turns leaves room for float spacing, about 6e-5 near 1000.
        const double turns = (static_cast<double> (phases[i]) - wrapped[i]) / (2.0 * std::numbers::pi);
        ASSERT_NEAR (turns, std::round (turns), 1e-4) << phases[i];
    }

    // Every level computes the very same floats.
    const auto& generic = vmrf::getGenericOperations();
    // Wraps the same phases with the generic set and compares bits, so a change to the formula at
    // one level has to be made at all of them.
    std::vector<float> reference (phases.size());
    generic.vmrfWrapPhase (reference.data(), phases.data(), static_cast<int> (phases.size()));
    for (std::size_t i = 0; i < phases.size(); ++i)
        ASSERT_EQ (bitsOf (wrapped[i]), bitsOf (reference[i])) << phases[i];
}

// ---- Reductions ---------------------------------------------------------------------------------------

TEST_P (VectorOperationSlots, MaxAndMinIndexTakeTheFirstOccurrence)
{
    struct Case
    {
        std::vector<float> values;
        float max;
        int maxIndex;
        float min;
        int minIndex;
    };
    // Ties go to the lowest index: in 2, 1, 1, 3 the minimum is at 1. The rows near 3e38 catch a
    // search that starts from zero or from too small a bound. In the row of minus infinities no
    // element exceeds the lowest finite float, so a search starting there would report a wrong
    // maximum.
    const Case cases[] = {
        { { 1, 3, 3, 2 }, 3, 1, 1, 0 },
        { { 3, 7, 7, 1 }, 7, 1, 1, 3 },
        { { 2, 1, 1, 3 }, 3, 3, 1, 1 },
        { { 5 }, 5, 0, 5, 0 },
        { { -2e38f, -3e38f }, -2e38f, 0, -3e38f, 1 },
        { { 2e38f, 3e38f, 3e38f }, 3e38f, 1, 2e38f, 0 },
        { { -kInf, -kInf }, -kInf, 0, -kInf, 0 },
    };
    for (const auto& c : cases)
    {
        // Both calls share these outputs, so the minimum search also has to overwrite what the
        // maximum search left.
        float value = kSentinel;
        int index = -1;
        ops().vmrfMaxIndex (c.values.data(), &value, &index, static_cast<int> (c.values.size()));
        EXPECT_EQ (value, c.max);
        EXPECT_EQ (index, c.maxIndex);
        ops().vmrfMinIndex (c.values.data(), &value, &index, static_cast<int> (c.values.size()));
        EXPECT_EQ (value, c.min);
        EXPECT_EQ (index, c.minIndex);
    }

    // The filler lies between 0 and 49, so the planted values are the extremes. Their two copies
    // are 50 apart and fall into different lanes, for example 40 % 8 = 0 and 90 % 8 = 2, so a
    // search by lanes must still settle on the earlier index.
    std::vector<float> hundred (100);
    for (std::size_t i = 0; i < hundred.size(); ++i)
        hundred[i] = static_cast<float> ((i * 37) % 50);
    hundred[40] = hundred[90] = 1000.0f;
    hundred[20] = hundred[70] = -1000.0f;
    float value = 0;
    int index = -1;
    ops().vmrfMaxIndex (hundred.data(), &value, &index, 100);
    EXPECT_EQ (index, 40);
    ops().vmrfMinIndex (hundred.data(), &value, &index, 100);
    EXPECT_EQ (index, 20);

    // The index output is optional: with null only the value is written.
    ops().vmrfMaxIndex (hundred.data(), &value, nullptr, 100);
    EXPECT_EQ (value, 1000.0f);
    ops().vmrfMinIndex (hundred.data(), &value, nullptr, 100);
    EXPECT_EQ (value, -1000.0f);

    for (const int n : testLengths())
    {
        const auto values = randomValues (static_cast<std::uint64_t> (n), n, -50.0, 50.0);
        // The scalar search uses strict comparisons, so it too keeps the first occurrence on a
        // tie.
        std::size_t best = 0, worst = 0;
        for (std::size_t i = 1; i < values.size(); ++i)
        {
            best = values[i] > values[best] ? i : best;
            worst = values[i] < values[worst] ? i : worst;
        }
        ops().vmrfMaxIndex (values.data(), &value, &index, n);
        ASSERT_EQ (index, static_cast<int> (best)) << n;
        ASSERT_EQ (value, values[best]);
        ops().vmrfMinIndex (values.data(), &value, &index, n);
        ASSERT_EQ (index, static_cast<int> (worst)) << n;
        ASSERT_EQ (value, values[worst]);
    }
}

TEST_P (VectorOperationSlots, StatisticsAgainstDoublePrecision)
{
    // The sum is 40 and the mean 5. The squared deviations add up to 32 and are divided by 7, not
    // 8, giving about 2.138, the sample standard deviation. The squares add up to 232, so the RMS
    // is the root of 29, about 5.385.
    const std::vector<float> textbook = { 2, 4, 4, 4, 5, 5, 7, 9 };
    float out = 0;
    ops().vmrfStdDev (textbook.data(), &out, 8);
    EXPECT_NEAR (out, std::sqrt (32.0 / 7.0), 1e-6);
    ops().vmrfMean (textbook.data(), &out, 8);
    EXPECT_EQ (out, 5.0f);
    ops().vmrfRms (textbook.data(), &out, 8);
    EXPECT_NEAR (out, std::sqrt (232.0 / 8.0), 1e-6);

    // One value is its own mean with the sign kept, while the RMS loses the sign.
    const float single = -3.5f;
    ops().vmrfMean (&single, &out, 1);
    EXPECT_EQ (out, -3.5f);
    ops().vmrfRms (&single, &out, 1);
    EXPECT_EQ (out, 3.5f);

    for (const int n : { 2, 3, 7, 16, 17, 33, 100, 1000, 10000 })
    {
        const auto x = randomValues (static_cast<std::uint64_t> (5000 + n), n, -1.0, 3.0);
        const auto y = randomValues (static_cast<std::uint64_t> (6000 + n), n, -2.0, 2.0);
        // The references add up in double. The sum of absolute products sets the tolerance for the
        // dot product, whose terms have mixed signs and can cancel to a small result.
        double sum = 0, sumOfSquares = 0, dot = 0, sumOfAbsProducts = 0;
        for (int i = 0; i < n; ++i)
        {
            const double xi = x[static_cast<std::size_t> (i)], yi = y[static_cast<std::size_t> (i)];
            sum += xi;
            sumOfSquares += xi * xi;
            dot += xi * yi;
            sumOfAbsProducts += std::fabs (xi * yi);
        }
        // The deviations need the finished mean, hence a second pass over x.
        const double mean = sum / n;
        double deviations = 0;
        for (const float v : x)
            deviations += (v - mean) * (v - mean);

        // Float partial sums may lose up to about n * 2^-24 of the summed magnitudes.
        const double relative = 4.0 * n * 0x1p-24;
        // For n 1000 the relative bound is about 2.4e-4. Adding 3.0, the largest input magnitude,
        // keeps the tolerance from vanishing when the mean is near zero.
        ops().vmrfMean (x.data(), &out, n);
        EXPECT_NEAR (out, mean, relative * (std::fabs (mean) + 3.0)) << n;
        ops().vmrfStdDev (x.data(), &out, n);
        EXPECT_NEAR (out, std::sqrt (deviations / (n - 1)), relative * 10.0) << n;
        ops().vmrfRms (x.data(), &out, n);
        EXPECT_NEAR (out, std::sqrt (sumOfSquares / n), relative * 10.0) << n;
        ops().vmrfDot (x.data(), y.data(), &out, n);
        // The added 1e-6 keeps a small absolute margin for short inputs.
        EXPECT_NEAR (out, dot, relative * sumOfAbsProducts + 1e-6) << n;
    }
}

// ---- Packed spectra -----------------------------------------------------------------------------------

TEST_P (VectorOperationSlots, MagnitudeAndPhaseOfPackedSpectra)
{
    // The first pair holds two real values, so bin 0 has magnitude |-2| = 2 and the 5 beside it
    // plays no part. Bin 1 is 3 + 4i with magnitude 5. The count is in bins, and n bins occupy 2n
    // floats.
    std::vector<float> spectrum = { -2, 5, 3, 4 };
    std::vector<float> magnitude (2);
    ops().vmrfMagnitude (magnitude.data(), spectrum.data(), 2);
    EXPECT_EQ (magnitude[0], 2.0f);
    EXPECT_LE (ulpError (magnitude[1], 5.0), 2.0);
    EXPECT_EQ (spectrum, (std::vector<float> { -2, 5, 3, 4 }));

    std::vector<float> phase (2);
    ops().vmrfPhase (phase.data(), spectrum.data(), 2);
    EXPECT_EQ (phase[0], kPiF);
    EXPECT_LE (ulpError (phase[1], std::atan2 (4.0, 3.0)), 4.0);
    EXPECT_EQ (spectrum, (std::vector<float> { -2, 5, 3, 4 }));

    // A bin with zero real part and negative imaginary part points down at every level.
    const std::vector<float> down = { 1, 0, 0, -1 };
    // The real part is 0 here, so the quotient of the two parts is not finite and its arctangent
    // alone cannot be relied on.
    ops().vmrfPhase (phase.data(), down.data(), 2);
    EXPECT_NEAR (phase[1], -std::numbers::pi / 2, 1e-7);
    const std::vector<float> up = { 1, 0, 0, 1 };
    ops().vmrfPhase (phase.data(), up.data(), 2);
    EXPECT_NEAR (phase[1], std::numbers::pi / 2, 1e-7);

    // In place, as the system computes magnitudes, over many bins.
    for (const int bins : { 1, 2, 5, 9, 16, 33, 513 })
    {
        // Bin k is read from floats 2k and 2k + 1 but written to float k, so in place the output
        // trails the input: bin 3 reads 6 and 7 and writes 3. A slot must load a bin's inputs
        // before storing over them.
        const auto packed = randomValues (static_cast<std::uint64_t> (bins), 2 * bins, -10.0, 10.0);
        auto inPlaceMagnitude = packed;
        ops().vmrfMagnitude (inPlaceMagnitude.data(), inPlaceMagnitude.data(), bins);
        auto inPlacePhase = packed;
        ops().vmrfPhase (inPlacePhase.data(), inPlacePhase.data(), bins);

        EXPECT_EQ (inPlaceMagnitude[0], std::fabs (packed[0]));
        // Bin 0 is expected to get pi whatever packed[0] holds; only the later bins follow atan2.
        EXPECT_EQ (inPlacePhase[0], kPiF);
        for (int k = 1; k < bins; ++k)
        {
            const double re = packed[static_cast<std::size_t> (2 * k)], im = packed[static_cast<std::size_t> (2 * k + 1)];
            ASSERT_LE (ulpError (inPlaceMagnitude[static_cast<std::size_t> (k)], std::hypot (re, im)), 4.0) << bins << " " << k;
            // An absolute bound, because a phase close to zero would make a relative one too
            // strict.
            ASSERT_LE (std::fabs (inPlacePhase[static_cast<std::size_t> (k)] - std::atan2 (im, re)), 1e-6) << bins << " " << k;
        }
        // Bins beyond n are not touched.
        for (std::size_t i = static_cast<std::size_t> (bins); i < packed.size(); ++i)
        {
            ASSERT_EQ (inPlaceMagnitude[i], packed[i]);
            ASSERT_EQ (inPlacePhase[i], packed[i]);
        }
    }
}

TEST_P (VectorOperationSlots, PackAndUnpackAreExactInverses)
{
    for (const int fftLength : { 4, 8, 16, 64, 1024 })
    {
        // The bins 0 to half have real parts, but the imaginary parts of the first and last are
        // zero and not stored. For length 8 that makes 5 + 3 = 8 floats, exactly filling the
        // packed array.
        const int half = fftLength / 2;
        const auto re = randomValues (static_cast<std::uint64_t> (fftLength), half + 1, -5.0, 5.0);
        const auto im = randomValues (static_cast<std::uint64_t> (fftLength + 1), half - 1, -5.0, 5.0);

        // Filled with the sentinel, so a position that packing leaves out shows up as a mismatch.
        std::vector<float> packed (static_cast<std::size_t> (fftLength), kSentinel);
        ops().vmrfPackSpectrum (packed.data(), re.data(), im.data(), fftLength);
        EXPECT_EQ (packed[0], re[0]);
        EXPECT_EQ (packed[1], re[static_cast<std::size_t> (half)]);
        for (int k = 1; k < half; ++k)
        {
            // The array im starts at bin 1, hence k - 1. For k 1, packed[2] is re[1] and packed[3]
            // is im[0].
            ASSERT_EQ (packed[static_cast<std::size_t> (ops().vmrfRealIndex (k, half))], re[static_cast<std::size_t> (k)]);
            ASSERT_EQ (packed[static_cast<std::size_t> (ops().vmrfImagIndex (k, half))], im[static_cast<std::size_t> (k - 1)]);
        }

        // Packing only moves values, so the round trip is compared exactly.
        std::vector<float> reBack (re.size(), kSentinel), imBack (im.size(), kSentinel);
        ops().vmrfUnpackSpectrum (reBack.data(), imBack.data(), packed.data(), fftLength);
        EXPECT_EQ (reBack, re);
        EXPECT_EQ (imBack, im);
    }

    // Below four points only the first pair is written.
    const float re[] = { 1, 2 };
    // With length 2 no bin lies between the first and the last, so this value must not reach the
    // packed array.
    const float im[] = { 9 };
    float packed[4] = { kSentinel, kSentinel, kSentinel, kSentinel };
    ops().vmrfPackSpectrum (packed, re, im, 2);
    EXPECT_EQ (packed[0], 1.0f);
    EXPECT_EQ (packed[1], 2.0f);
    EXPECT_EQ (packed[2], kSentinel);

    // The indices are 2k and 2k + 1; the second argument makes no difference in these calls.
    EXPECT_EQ (ops().vmrfRealIndex (0, 7), 0);
    EXPECT_EQ (ops().vmrfImagIndex (0, 7), 1);
    EXPECT_EQ (ops().vmrfRealIndex (5, 0), 10);
    EXPECT_EQ (ops().vmrfImagIndex (5, 0), 11);
    // Checks only that the slot can be called.
    ops().vmrfNoOp();
}

TEST_P (VectorOperationSlots, ConjugationFlipsOnlyTheImaginaryParts)
{
    // The count is in floats here, not pairs. Two floats are just the first pair, whose members
    // are both real, so nothing changes.
    std::vector<float> two = { 1, 2 };
    ops().vmrfConjugateSpectrum (two.data(), 2);
    EXPECT_EQ (two, (std::vector<float> { 1, 2 }));

    // Only indices 3, 5 and 7 flip. The zero at index 3 tells a true sign flip from the
    // subtraction 0 - x, which would give +0.
    std::vector<float> eight = { 1, 2, 3, 0.0f, 5, -6, 7, 8 };
    ops().vmrfConjugateSpectrum (eight.data(), 8);
    EXPECT_EQ (eight[0], 1.0f);
    EXPECT_EQ (eight[1], 2.0f);
    EXPECT_EQ (eight[2], 3.0f);
    EXPECT_EQ (bitsOf (eight[3]), 0x80000000u); // 0 becomes -0
    EXPECT_EQ (eight[4], 5.0f);
    EXPECT_EQ (eight[5], 6.0f);
    EXPECT_EQ (eight[6], 7.0f);
    EXPECT_EQ (eight[7], -8.0f);
}

TEST_P (VectorOperationSlots, PackedProductsAgainstComplexArithmetic)
{
    // The first pair is multiplied element by element, 2 * 4 = 8 and 3 * 5 = 15, because it holds
    // two real bins. The second is a complex product: (1 + i) * i = -1 + i.
    std::vector<float> dst = { 2, 3, 1, 1 };
    const std::vector<float> src = { 4, 5, 0, 1 };
    ops().vmrfComplexMul (dst.data(), src.data(), 2);
    EXPECT_EQ (dst, (std::vector<float> { 8, 15, -1, 1 }));

    // Adds the same products to ones: 1 + 8 = 9, 1 + 15 = 16, 1 - 1 = 0 and 1 + 1 = 2.
    std::vector<float> acc = { 1, 1, 1, 1 };
    const std::vector<float> a = { 2, 3, 1, 1 };
    ops().vmrfComplexMulAdd (acc.data(), a.data(), src.data(), 2);
    EXPECT_EQ (acc, (std::vector<float> { 9, 16, 0, 2 }));

    for (const int pairs : { 1, 2, 3, 8, 9, 17, 256 })
    {
        // One pair more than the slots are told about, to serve as a guard at the end.
        const auto x = randomValues (static_cast<std::uint64_t> (100 + pairs), 2 * pairs + 2, -4.0, 4.0);
        const auto y = randomValues (static_cast<std::uint64_t> (200 + pairs), 2 * pairs + 2, -4.0, 4.0);
        const auto start = randomValues (static_cast<std::uint64_t> (300 + pairs), 2 * pairs + 2, -4.0, 4.0);

        // The multiplication overwrites its first operand, so it works on a copy and x stays
        // available for the references.
        auto product = x;
        ops().vmrfComplexMul (product.data(), y.data(), pairs);
        auto accumulated = start;
        ops().vmrfComplexMulAdd (accumulated.data(), x.data(), y.data(), pairs);

        for (int k = 0; k < pairs; ++k)
        {
            const auto r = static_cast<std::size_t> (2 * k), i = r + 1;
            double expectedRe, expectedIm;
            // Pair 0 follows the real rule and the rest the complex one. A vector loop that treats
            // all pairs alike therefore has to correct the first pair.
            if (k == 0)
            {
                expectedRe = static_cast<double> (x[0]) * y[0];
                expectedIm = static_cast<double> (x[1]) * y[1];
            }
            else
            {
                expectedRe = static_cast<double> (x[r]) * y[r] - static_cast<double> (x[i]) * y[i];
                expectedIm = static_cast<double> (x[r]) * y[i] + static_cast<double> (x[i]) * y[r];
            }
            // Inputs up to 4 keep the results within 36 in magnitude, where neighbouring floats
            // are at most about 3.8e-6 apart, so 1e-5 allows for a few roundings.
            ASSERT_NEAR (product[r], expectedRe, 1e-5) << pairs << " " << k;
            ASSERT_NEAR (product[i], expectedIm, 1e-5) << pairs << " " << k;
            ASSERT_NEAR (accumulated[r], start[r] + expectedRe, 1e-5) << pairs << " " << k;
            ASSERT_NEAR (accumulated[i], start[i] + expectedIm, 1e-5) << pairs << " " << k;
        }
        // Exactly n pairs are touched.
        ASSERT_EQ (product[static_cast<std::size_t> (2 * pairs)], x[static_cast<std::size_t> (2 * pairs)]);
        ASSERT_EQ (accumulated[static_cast<std::size_t> (2 * pairs + 1)], start[static_cast<std::size_t> (2 * pairs + 1)]);
    }
}

// Without this line the TEST_P bodies would not run at all. The last argument names each instance
// after its level, so a failure shows which set is at fault.
INSTANTIATE_TEST_SUITE_P (AllLevels, VectorOperationSlots, ::testing::ValuesIn (vmrftest::allLevels()), vmrftest::levelParamName);
} // namespace
