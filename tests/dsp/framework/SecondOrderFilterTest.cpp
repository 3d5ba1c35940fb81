// Second-order Butterworth low- and high-pass filters and the filter they build on.

#include "dsp/framework/Filter.h"
#include "dsp/framework/SecondOrderHighPassFilter.h"
#include "dsp/framework/SecondOrderLowPassFilter.h"

#include "AllocationGuard.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
enum class Kind
{
    lowPass,
    highPass
};

// Returns either kind through the base class, so one test body can serve both. The filter starts
// with fresh state at each call, which the gain measurements below rely on.
std::unique_ptr<Filter> makeFilter (Kind kind, float sampleRateHz, float cutoffHz)
{
    if (kind == Kind::lowPass)
        return std::make_unique<SecondOrderLowPassFilter> (sampleRateHz, cutoffHz);
    return std::make_unique<SecondOrderHighPassFilter> (sampleRateHz, cutoffHz);
}

// The magnitude of the analogue Butterworth prototype mapped through the bilinear transform with
// pre-warping at the cutoff: |H|^2 = 1 / (1 + (W / K)^4) for the low-pass and 1 / (1 + (K / W)^4) for the
// high-pass, W = tan (pi f / fs), K = tan (pi fc / fs).
double analyticMagnitude (Kind kind, double sampleRateHz, double cutoffHz, double frequencyHz)
{
    // Frequencies have to stay below half the sample rate, where the tangent has its pole; both
    // callers keep to that.
    const double w = std::tan (std::numbers::pi * frequencyHz / sampleRateHz);
    const double k = std::tan (std::numbers::pi * cutoffHz / sampleRateHz);
    // The high-pass is the low-pass mirrored around the cutoff, so inverting the ratio is enough.
    // At the cutoff the ratio is 1 for both kinds and the result is 1 / sqrt (2), about 0.7071.
    const double ratio = kind == Kind::lowPass ? w / k : k / w;
    return 1.0 / std::sqrt (1.0 + std::pow (ratio, 4.0));
}

// The steady-state gain for a sine of `frequencyHz`: RMS of the output after the filter has settled over
// the RMS of the matching input section, both over a whole number of periods (as near as samples allow).
double measureGain (Filter& filter, double sampleRateHz, double frequencyHz)
{
    // Half a second of output is left out of the measurement so that the start-up transient does
    // not count; at 44100 Hz that is 22050 samples.
    const auto settle = static_cast<std::size_t> (sampleRateHz * 0.5);
    // Above 80 Hz this covers about a quarter of a second, below it at least 20 periods. For 150
    // Hz, ceil (37.5) gives 38 periods, or 11172 samples at 44100 Hz; for 15 Hz the floor of 20
    // applies.
    const auto periods = std::max (20.0, std::ceil (0.25 * frequencyHz));
    const auto measured = static_cast<std::size_t> (std::round (periods * sampleRateHz / frequencyHz));
    const auto input = lirado::test::makeSine (frequencyHz, sampleRateHz, settle + measured, 0.5f);

    std::vector<float> output (input.size());
    // The output vector is sized before this statement, because its own allocation would otherwise
    // fall inside the guarded loop.
    EXPECT_NO_ALLOCATION (for (std::size_t i = 0; i < input.size(); ++i) output[i] = filter.process (input[i]));

    // Both tails cover the same sample indices. Over whole periods the RMS does not depend on
    // phase, so the filter's phase shift leaves the ratio unaffected.
    const std::vector<float> inTail (input.begin() + static_cast<std::ptrdiff_t> (settle), input.end());
    const std::vector<float> outTail (output.begin() + static_cast<std::ptrdiff_t> (settle), output.end());
    return lirado::test::measureRms (outTail) / lirado::test::measureRms (inTail);
}

struct ResponseCase
{
    Kind kind;
    float sampleRateHz;
    float cutoffHz;
};

class SecondOrderFilterResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P (SecondOrderFilterResponse, MeasuredGainFollowsTheAnalyticButterworthMagnitude)
{
    const auto& c = GetParam();
    for (const double relative : { 0.1, 0.25, 0.5, 1.0, 2.0, 4.0, 10.0 })
    {
        const double frequencyHz = c.cutoffHz * relative;
        // Multiples of the cutoff that come close to half the sample rate are left out. With a
        // 5000 Hz cutoff at 22050 Hz the limit is 9922.5 Hz, so the factors 2, 4 and 10 are
        // skipped.
        if (frequencyHz >= 0.45 * c.sampleRateHz)
            continue;
        // A new filter for each frequency keeps the state left by one sine out of the next
        // measurement.
        auto filter = makeFilter (c.kind, c.sampleRateHz, c.cutoffHz);
        const double expected = analyticMagnitude (c.kind, c.sampleRateHz, c.cutoffHz, frequencyHz);
        const double measured = measureGain (*filter, c.sampleRateHz, frequencyHz);
        // Relative error of the RMS estimate over whole periods, plus a floor for deep stop-band values.
        EXPECT_NEAR (measured, expected, 0.01 * expected + 2.0e-4)
            << "fs " << c.sampleRateHz << " fc " << c.cutoffHz << " f " << frequencyHz;
    }
}

TEST_P (SecondOrderFilterResponse, CoefficientsGiveTheAnalyticTransferFunctionOnTheUnitCircle)
{
    const auto& c = GetParam();
    auto filter = makeFilter (c.kind, c.sampleRateHz, c.cutoffHz);
    const auto& b = filter->getCoefficientsB();
    const auto& a = filter->getCoefficientsA();
    // These are assertions rather than expectations because the loops below read three entries
    // from each list.
    ASSERT_EQ (b.size, 3);
    ASSERT_EQ (a.size, 3);
    EXPECT_EQ (a.data[0], 1.0f);

    // Steps 1 to 63 sample the open interval between 0 and half the sample rate, so neither end
    // point reaches the tangents. At 44100 Hz, step 32 is 11025 Hz, where omega is pi / 2.
    for (int step = 1; step < 64; ++step)
    {
        const double frequencyHz = 0.5 * c.sampleRateHz * step / 64.0;
        const double omega = 2.0 * std::numbers::pi * frequencyHz / c.sampleRateHz;
        double numRe = 0, numIm = 0, denRe = 0, denIm = 0;
        for (int k = 0; k < 3; ++k)
        {
            // Evaluates both polynomials at z = e^(j omega). The term z^-k equals cos (k omega) -
            // j sin (k omega), hence the subtraction in the imaginary parts.
            numRe += b.data[k] * std::cos (k * omega);
            numIm -= b.data[k] * std::sin (k * omega);
            denRe += a.data[k] * std::cos (k * omega);
            denIm -= a.data[k] * std::sin (k * omega);
        }
        const double magnitude = std::hypot (numRe, numIm) / std::hypot (denRe, denIm);
        const double expected = analyticMagnitude (c.kind, c.sampleRateHz, c.cutoffHz, frequencyHz);
        EXPECT_NEAR (magnitude, expected, 1.0e-4 + 1.0e-3 * expected) << "f " << frequencyHz;
    }
}

INSTANTIATE_TEST_SUITE_P (BandSplitAndOtherRates, SecondOrderFilterResponse,
                          ::testing::Values (ResponseCase { Kind::lowPass, 44100.0f, 150.0f },
                                             ResponseCase { Kind::highPass, 44100.0f, 200.0f },
                                             ResponseCase { Kind::lowPass, 44100.0f, 2000.0f },
                                             ResponseCase { Kind::highPass, 44100.0f, 2000.0f },
                                             ResponseCase { Kind::lowPass, 48000.0f, 1000.0f },
                                             ResponseCase { Kind::highPass, 96000.0f, 500.0f },
                                             ResponseCase { Kind::lowPass, 22050.0f, 5000.0f }),
                          [] (const ::testing::TestParamInfo<ResponseCase>& paramInfo)
                          {
                              // Test names must be unique and free of punctuation, so the rates
                              // are cut to integers, as in LowPass150HzAt44100. Two cases of one
                              // kind and rate whose cutoffs share the integer part would collide.
                              const auto& c = paramInfo.param;
                              return std::string (c.kind == Kind::lowPass ? "LowPass" : "HighPass")
                                     + std::to_string (static_cast<int> (c.cutoffHz)) + "HzAt"
                                     + std::to_string (static_cast<int> (c.sampleRateHz));
                          });

TEST (SecondOrderFilter, LowPassHasUnitDcGainAndHalfPowerAtTheCutoff)
{
    SecondOrderLowPassFilter filter (44100.0f, 150.0f);
    const auto& b = filter.getCoefficientsB();
    const auto& a = filter.getCoefficientsA();
    // At 0 Hz each power of z is 1, so the gain is the sum of b over the sum of a. The 1.0f stands
    // for a[0], and equal sums mean unit gain.
    EXPECT_NEAR (b.data[0] + b.data[1] + b.data[2], 1.0f + a.data[1] + a.data[2], 1.0e-6f);
    EXPECT_NEAR (measureGain (filter, 44100.0, 150.0), std::sqrt (0.5), 0.005);
}

TEST (SecondOrderFilter, HighPassRemovesAConstantAndHasHalfPowerAtTheCutoff)
{
    SecondOrderHighPassFilter filter (44100.0f, 2000.0f);
    float y = 1.0f;
    // The last of 4410 outputs, a tenth of a second in, is the one checked, long after the step's
    // transient has died away. Starting y at 1 means the check cannot pass on the initial value.
    for (int i = 0; i < 4410; ++i)
        y = filter.process (0.75f);
    EXPECT_NEAR (y, 0.0f, 1.0e-6f);

    SecondOrderHighPassFilter fresh (44100.0f, 2000.0f);
    EXPECT_NEAR (measureGain (fresh, 44100.0, 2000.0), std::sqrt (0.5), 0.005);
}

TEST (SecondOrderFilter, ImpulseResponseMatchesTheDifferenceEquationInDoublePrecision)
{
    for (const auto kind : { Kind::lowPass, Kind::highPass })
    {
        auto filter = makeFilter (kind, 44100.0f, 1000.0f);
        const auto& b = filter->getCoefficientsB();
        const auto& a = filter->getCoefficientsA();

        // y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2], x the unit impulse.
        double y1 = 0.0, y2 = 0.0;
        // The reference recursion runs in double on the filter's own float coefficients, so the
        // comparison shows rounding in the filter's arithmetic and not errors in its design.
        for (int n = 0; n < 200; ++n)
        {
            const double x0 = n == 0 ? 1.0 : 0.0;
            const double x1 = n == 1 ? 1.0 : 0.0;
            const double x2 = n == 2 ? 1.0 : 0.0;
            const double y = b.data[0] * x0 + b.data[1] * x1 + b.data[2] * x2 - a.data[1] * y1 - a.data[2] * y2;
            EXPECT_NEAR (filter->process (static_cast<float> (x0)), y, 1.0e-6) << "n " << n;
            // y2 has to take the old y1 before y1 is overwritten; swapped, both would hold the
            // newest output.
            y2 = y1;
            y1 = y;
        }
    }

    auto filter = makeFilter (Kind::lowPass, 44100.0f, 1000.0f);
    const float b0 = filter->getCoefficientsB().data[0];
    const float b1 = filter->getCoefficientsB().data[1];
    const float a1 = filter->getCoefficientsA().data[1];
    // From a cleared state the first output is b0 times 1, so exact equality is expected. The
    // second combines a product and a difference, where rounding may vary, so it is compared
    // within a few units in the last place.
    EXPECT_EQ (filter->process (1.0f), b0);
    EXPECT_FLOAT_EQ (filter->process (0.0f), b1 - a1 * b0);
}

TEST (Filter, OrderFollowsTheLongerCoefficientList)
{
    // Without any coefficients set, the filter has order 0 and passes its input through unchanged.
    Filter plain;
    EXPECT_EQ (plain.getOrder(), 0);
    EXPECT_EQ (plain.process (0.3f), 0.3f);
    EXPECT_EQ (SecondOrderLowPassFilter (44100.0f, 150.0f).getOrder(), 2);
    EXPECT_EQ (SecondOrderHighPassFilter (44100.0f, 150.0f).getOrder(), 2);

    const float b[4] = { 1.0f, 0.0f, 0.0f, 0.5f };
    // Only b is replaced, so its four entries alone raise the order to 3. The coefficients are
    // exactly representable, which allows exact comparison of the impulse response.
    plain.setCoefficientsB (b, 4);
    EXPECT_EQ (plain.getOrder(), 3);
    // A pure delay-and-add: y[n] = x[n] + 0.5 x[n-3].
    const float expected[6] = { 1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f };
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ (plain.process (n == 0 ? 1.0f : 0.0f), expected[n]) << "n " << n;
}

TEST (Filter, SettingCoefficientsNormalisesByA0)
{
    Filter filter;
    const float b[3] = { 1.0f, 2.0f, 4.0f };
    const float a[3] = { 2.0f, 1.0f, 0.5f };
    // b goes in before a, so the later call must also rescale the b already stored: dividing by
    // a[0] = 2 turns { 1, 2, 4 } into { 0.5, 1, 2 }. Halving is exact in binary, hence the strict
    // equality.
    filter.setCoefficientsB (b, 3);
    filter.setCoefficientsA (a, 3);
    const float expectedA[3] = { 1.0f, 0.5f, 0.25f };
    const float expectedB[3] = { 0.5f, 1.0f, 2.0f };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (filter.getCoefficientsA().data[k], expectedA[k]);
        EXPECT_EQ (filter.getCoefficientsB().data[k], expectedB[k]);
    }
}

TEST (Filter, CoefficientsOfTheSameOrderKeepTheStateAndANewOrderClearsIt)
{
    // Feed a step, then swap in the same coefficients: the output continues as if nothing happened.
    SecondOrderLowPassFilter reference (44100.0f, 500.0f);
    SecondOrderLowPassFilter swapped (44100.0f, 500.0f);
    // Fifty identical samples give both filters the same non-zero state, so a state lost in the
    // swap would show as a difference at the next sample.
    for (int i = 0; i < 50; ++i)
    {
        reference.process (1.0f);
        swapped.process (1.0f);
    }
    const Vector<float> b (swapped.getCoefficientsB());
    swapped.setCoefficientsB (b);
    EXPECT_EQ (swapped.process (1.0f), reference.process (1.0f));

    // Dropping to order 0 (b = [1], a = [1]) clears the state: the output is the input.
    const float one = 1.0f;
    // The order reaches 0 only after both calls, since the longer list decides it and a still has
    // three entries after the first. A remnant of the earlier step would make the output differ
    // from 0.25.
    swapped.setCoefficientsB (&one, 1);
    swapped.setCoefficientsA (&one, 1);
    EXPECT_EQ (swapped.getOrder(), 0);
    EXPECT_EQ (swapped.process (0.25f), 0.25f);
}
} // namespace
