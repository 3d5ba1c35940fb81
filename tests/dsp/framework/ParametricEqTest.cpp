/*
 * Tests the equalizer through its public interface: status codes, magnitude query, filtered audio,
 * bypass and the tiny noise it adds. The helpers create an instance, apply a design and filter a
 * signal in blocks while checking that nothing is allocated. A separate double-precision
 * calculation serves as the reference; it is first checked at points known from theory and then
 * compared with both the magnitude query and the gain measured with sines. Filter state lives in
 * the instance, so tests that compare responses use a fresh one for each case.
 */
#include "AllocationGuard.h"
#include "TestSignals.h"

#include "dsp/framework/ParametricEqIf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Instances come from CreateInstance and must go back through DestroyInstance, so the default
// delete would be wrong. A unique_ptr skips its deleter for null, so the null case, which
// DestroyInstance refuses, does not arise here.
struct EqDeleter
{
    void operator() (CParametricEqIf* p) const noexcept { CParametricEqIf::DestroyInstance (p); }
};
using EqPtr = std::unique_ptr<CParametricEqIf, EqDeleter>;

// EXPECT is used because the fatal ASSERT macros contain a plain return and do not compile in a
// function that returns a value.
EqPtr makeEq (float sampleRate, int numChannels)
{
    CParametricEqIf* p = nullptr;
    EXPECT_EQ (CParametricEqIf::CreateInstance (p, sampleRate, numChannels), 0);
    return EqPtr (p);
}

// One complete setting. The type runs from 0 to 12; in the reference below, the first-order types
// (0, 2, 5, 7 and 11) ignore q, and only the shelves and the peaking type (5 to 9) use the gain.
struct Design
{
    int type;
    float frequencyHz;
    float q;
    float gainDb;
};

// A failing ASSERT leaves only this helper, not the calling test, and the settings after it are
// then not applied.
void applyDesign (CParametricEqIf& eq, const Design& design)
{
    ASSERT_EQ (eq.SetFilterType (design.type), 0);
    ASSERT_EQ (eq.SetParameter (CParametricEqIf::parameterFrequencyHz, design.frequencyHz), 0);
    ASSERT_EQ (eq.SetParameter (CParametricEqIf::parameterQ, design.q), 0);
    ASSERT_EQ (eq.SetParameter (CParametricEqIf::parameterGainDb, design.gainDb), 0);
}

/** Filters one channel in place block by block, allocation-free. */
void renderInPlace (CParametricEqIf& eq, std::vector<float>& samples, int blockSize)
{
    EXPECT_NO_ALLOCATION ({
        for (std::size_t start = 0; start < samples.size(); start += static_cast<std::size_t> (blockSize))
        {
            // The address of this single pointer serves as the channel array for input and output
            // alike, so the equalizer must have been created with one channel.
            float* channel = samples.data() + start;
            // The last block may be shorter. With 16384 samples in blocks of 480, 34 full blocks
            // cover 16320 samples and the last one has 64.
            const int frames = static_cast<int> (std::min (static_cast<std::size_t> (blockSize), samples.size() - start));
            if (eq.Process (&channel, &channel, frames) != 0)
                ADD_FAILURE() << "Process refused a block";
        }
    });
}

/** Amplitude of the sinusoid of frequencyHz in samples[from..], by a least-squares fit of a sine and a
    cosine in double precision. */
double fitAmplitude (const std::vector<float>& samples, std::size_t from, double frequencyHz, double sampleRate)
{
    // These sums form the normal equations for x = a * sin + b * cos. Fitting both parts works
    // even if the range holds no whole number of periods, where a plain correlation would be off.
    double ss = 0.0, cc = 0.0, sc = 0.0, xs = 0.0, xc = 0.0;
    const double w = 2.0 * M_PI * frequencyHz / sampleRate;
    for (std::size_t i = from; i < samples.size(); ++i)
    {
        const double s = std::sin (w * static_cast<double> (i));
        const double c = std::cos (w * static_cast<double> (i));
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += samples[i] * s;
        xc += samples[i] * c;
    }
    // The two equations are solved by Cramer's rule. The determinant vanishes at 0 Hz and at half
    // the sample rate, where the sine is zero at every sample, so the frequency must lie strictly
    // between.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    // Combining both parts makes the result independent of the phase shift of the filter: a = 0.3
    // and b = 0.4 give 0.5.
    return std::hypot (a, b);
}

TEST (ParametricEq, StatusCodes)
{
    // The pointer starts out non-null on purpose, so the null check after the refused call proves
    // that CreateInstance cleared it.
    CParametricEqIf* p = reinterpret_cast<CParametricEqIf*> (&p);
    EXPECT_EQ (CParametricEqIf::CreateInstance (p, 48000.0f, 0), 2);
    EXPECT_EQ (p, nullptr);
    for (const float rate : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        EXPECT_EQ (CParametricEqIf::CreateInstance (p, rate, 1), 2) << rate;
        EXPECT_EQ (p, nullptr);
    }
    CParametricEqIf* none = nullptr;
    EXPECT_EQ (CParametricEqIf::DestroyInstance (none), 2);

    auto eq = makeEq (48000.0f, 2);
    ASSERT_NE (eq, nullptr);
    // The rows run in order on one instance, so the value expected after a refused call is the one
    // an earlier row left behind.
    struct ParameterCase
    {
        int index;
        float value;
        int expectedStatus;
        float expectedAfterwards;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Index 0 shows this: 5 is refused and the initial 1000 stays, 10 and 20000 are accepted as
    // the limits, then 20001 and NaN are refused and 20000 remains. Index 1 accepts its limits 0.1
    // and 24 in the same way.
    const ParameterCase cases[] = {
        { 0, 5.0f, 2, 1000.0f },  { 0, 10.0f, 0, 10.0f },   { 0, 20000.0f, 0, 20000.0f }, { 0, 20001.0f, 2, 20000.0f },
        { 0, nan, 2, 20000.0f },  { 1, 24.0f, 0, 24.0f },   { 1, 0.1f, 0, 0.1f },         { 1, 0.09f, 2, 0.1f },
        { 2, -96.0f, 0, -96.0f }, { 2, 24.5f, 2, -96.0f },  { 2, nan, 2, -96.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "index " << c.index << " value " << c.value);
        EXPECT_EQ (eq->SetParameter (c.index, c.value), c.expectedStatus);
        EXPECT_EQ (eq->GetParameter (c.index), c.expectedAfterwards);
    }
    // Just outside the valid indices 0 to 2, setting is refused and reading gives 0 instead of an
    // error.
    for (const int index : { -1, 3 })
    {
        EXPECT_EQ (eq->SetParameter (index, 1.0f), 2);
        EXPECT_EQ (eq->GetParameter (index), 0.0f);
    }
    // 12 is the highest type, and the refused types after it must leave it in place.
    EXPECT_EQ (eq->SetFilterType (12), 0);
    for (const int type : { -1, 13, 1000 })
        EXPECT_EQ (eq->SetFilterType (type), 2) << type;
    EXPECT_EQ (eq->GetFilterType(), 12);

    // The output starts at 7, a value the input does not contain, so a write during a refused call
    // would be visible.
    std::vector<float> left (64, 0.5f), right (64, 0.5f), out (64, 7.0f);
    float* channels[] = { left.data(), right.data() };
    // Only the second channel is null. If the first were processed before the second was checked,
    // out[0] or left[0] would change.
    float* missing[] = { out.data(), nullptr };
    EXPECT_EQ (eq->Process (nullptr, channels, 64), 2);
    EXPECT_EQ (eq->Process (channels, nullptr, 64), 2);
    EXPECT_EQ (eq->Process (channels, missing, 64), 2);
    EXPECT_EQ (eq->Process (missing, channels, 64), 2);
    EXPECT_EQ (eq->Process (channels, channels, 0), 2);
    EXPECT_EQ (eq->Process (channels, channels, -3), 2);
    EXPECT_EQ (out[0], 7.0f);
    EXPECT_EQ (left[0], 0.5f);
    // The valid call comes last because it filters left and right in place, after which the checks
    // for untouched samples could no longer hold.
    EXPECT_EQ (eq->Process (channels, channels, 64), 0);
}

// Values that follow from the filter definitions alone, independent of the design code.
TEST (ParametricEq, MagnitudeAtCharacteristicPoints)
{
    const float fs = 48000.0f;
    struct Case
    {
        Design design;
        float frequencyHz;
        double expectedDb;
        double toleranceDb;
    };
    // About -3.01 dB. A second-order low-pass or high-pass has a gain equal to its Q at the design
    // frequency, so a Q of 1/sqrt(2) halves the power there.
    const double halfPower = 10.0 * std::log10 (0.5);
    // Each row gives a design, the frequency to query, and the level and tolerance in dB. 24000 Hz
    // is half the sample rate; the second-order shelves reach half their gain in dB at their own
    // frequency, so -9 dB becomes -4.5 dB.
    const Case cases[] = {
        { { 1, 1000.0f, 1.0f, 0.0f }, 0.0f, 0.0, 1e-4 },                     // default low-pass, DC
        { { 1, 1000.0f, 0.70710677f, 0.0f }, 1000.0f, halfPower, 0.005 },    // Butterworth corner
        { { 3, 2000.0f, 0.70710677f, 0.0f }, 2000.0f, halfPower, 0.005 },
        { { 3, 2000.0f, 0.70710677f, 0.0f }, 24000.0f, 0.0, 1e-3 },          // high-pass, Nyquist
        { { 0, 500.0f, 1.0f, 0.0f }, 0.0f, 0.0, 1e-4 },                      // first-order low-pass, DC
        { { 2, 500.0f, 1.0f, 0.0f }, 24000.0f, 0.0, 1e-4 },                  // first-order high-pass, Nyquist
        { { 4, 3000.0f, 2.0f, 0.0f }, 3000.0f, 0.0, 1e-3 },                  // band-pass, 0 dB peak
        { { 9, 1000.0f, 1.0f, 6.0f }, 1000.0f, 6.0, 1e-3 },                  // peaking at its centre
        { { 9, 1000.0f, 1.0f, -15.0f }, 1000.0f, -15.0, 1e-3 },
        { { 9, 1000.0f, 1.0f, 6.0f }, 0.0f, 0.0, 1e-4 },
        { { 6, 300.0f, 0.70710677f, 12.0f }, 0.0f, 12.0, 1e-3 },             // low shelf: full gain at DC,
        { { 6, 300.0f, 0.70710677f, 12.0f }, 300.0f, 6.0, 1e-3 },            // half of it at its frequency
        { { 6, 300.0f, 0.70710677f, 12.0f }, 24000.0f, 0.0, 1e-3 },
        { { 8, 5000.0f, 1.0f, -9.0f }, 24000.0f, -9.0, 1e-3 },               // high shelf
        { { 8, 5000.0f, 1.0f, -9.0f }, 5000.0f, -4.5, 1e-3 },
        { { 8, 5000.0f, 1.0f, -9.0f }, 0.0f, 0.0, 1e-3 },
        { { 7, 2000.0f, 1.0f, 6.0f }, 0.0f, 0.0, 1e-4 },                     // first-order high shelf, DC
        { { 7, 2000.0f, 1.0f, -20.0f }, 0.0f, 0.0, 1e-4 },
        { { 5, 100.0f, 1.0f, 6.0f }, 0.0f, 6.0, 0.2 },                       // first-order low shelf
        { { 5, 100.0f, 1.0f, 6.0f }, 24000.0f, 0.0, 0.2 },
        { { 11, 700.0f, 1.0f, 0.0f }, 123.0f, 0.0, 1e-4 },                   // all-passes
        { { 11, 700.0f, 1.0f, 0.0f }, 9000.0f, 0.0, 1e-4 },
        { { 12, 700.0f, 3.0f, 0.0f }, 700.0f, 0.0, 1e-3 },
        { { 12, 700.0f, 3.0f, 0.0f }, 15000.0f, 0.0, 1e-3 },
        { { 10, 1000.0f, 4.0f, 0.0f }, 0.0f, 0.0, 1e-4 },                    // notch away from its centre
        { { 10, 1000.0f, 4.0f, 0.0f }, 24000.0f, 0.0, 1e-3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.design.type << " at " << c.frequencyHz << " Hz");
        auto eq = makeEq (fs, 1);
        applyDesign (*eq, c.design);
        EXPECT_NEAR (eq->GetMagnitudeDb (c.frequencyHz), c.expectedDb, c.toleranceDb);
    }

    auto notch = makeEq (fs, 1);
    applyDesign (*notch, { 10, 1000.0f, 4.0f, 0.0f });
    // The ideal gain at the centre is zero, which has no finite dB value, so only an upper bound
    // is checked.
    EXPECT_LT (notch->GetMagnitudeDb (1000.0f), -60.0f);
}

/** The magnitude in dB of `design` at frequencyHz, from the filter definitions in double precision and a
    direct evaluation of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) on the unit circle: an
    independent reference for both the filter and its magnitude query. */
double referenceMagnitudeDb (const Design& design, double frequencyHz, double sampleRate)
{
    // Design frequency in radians per sample; the trigonometric and exponential terms below derive
    // from it.
    const double w0 = 2.0 * M_PI * design.frequencyHz / sampleRate;
    const double c = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * design.q);
    const double inv = 1.0 / (1.0 + alpha);
    // Dividing by 40 instead of 20 gives the square root of the linear gain. For 12 dB this is
    // about 1.995, and the peaking and second-order shelf formulas reach the full gain as its
    // square, about 3.98.
    const double a = std::pow (10.0, design.gainDb / 40.0);
    const double e = std::exp (-w0);
    // All coefficients are normalised to a leading denominator term of 1. The first-order types
    // leave b2 and a2 at zero.
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    // The first-order shelves: pole e1 and zero e2 on the positive real axis; one of them (the pole for a
    // positive gain, else the zero) at exp (-w0 * cornerScale), the other at exp (-w0).
    const auto shelfPoleAndZero = [&] (double cornerScale) {
        const double moved = std::exp (-w0 * cornerScale);
        // At a gain of 0 dB the scale is 1, so pole and zero coincide and cancel, which makes the
        // shelf flat.
        return design.gainDb > 0.0f ? std::pair { moved, e } : std::pair { e, moved };
    };
    switch (design.type)
    {
        // The numerator sums to 1.12 * b0 = 1 - e, the same as the denominator at 0 Hz, so the
        // gain there is exactly 1.
        case 0: b0 = (1.0 - e) / 1.12; b1 = 0.12 * b0; a1 = -e; break;
        case 1: b0 = b2 = (1.0 - c) / 2.0 * inv; b1 = (1.0 - c) * inv; a1 = -2.0 * c * inv; a2 = (1.0 - alpha) * inv; break;
        // b0 and b1 cancel at 0 Hz, while at half the sample rate numerator and denominator are
        // both 1 + e, giving a gain of 1.
        case 2: b0 = (1.0 + e) / 2.0; b1 = -b0; a1 = -e; break;
        case 3: b0 = b2 = (1.0 + c) / 2.0 * inv; b1 = -(1.0 + c) * inv; a1 = -2.0 * c * inv; a2 = (1.0 - alpha) * inv; break;
        // With b1 at zero and b2 = -b0, the response is zero at 0 Hz and at half the sample rate.
        case 4: b0 = alpha * inv; b2 = -b0; a1 = -2.0 * c * inv; a2 = (1.0 - alpha) * inv; break;
        case 5:
        {
            const auto [e1, e2] = shelfPoleAndZero (std::pow (10.0, -std::abs (design.gainDb) / 20.0));
            // The negative b0 flips the polarity. The gain is only close to nominal: at 100 Hz, +6
            // dB and 48 kHz, e1 is about 0.99346 and e2 about 0.98700, so 0 Hz gets about 5.97 dB.
            // That is why the table above allows 0.2 dB for this type.
            b0 = -1.0; b1 = e2; a1 = -e1;
            break;
        }
        case 7:
        {
            const auto [e1, e2] = shelfPoleAndZero (std::pow (10.0, std::abs (design.gainDb) / 20.0));
            // Scales the numerator so that its sum k * (e2 - 1) equals 1 - e1, the denominator at
            // 0 Hz; the gain there is 1 whatever the shelf gain.
            const double k = (1.0 - e1) / (e2 - 1.0);
            b0 = -k; b1 = e2 * k; a1 = -e1;
            break;
        }
        case 6:
        case 8:
        {
            // The high shelf (8) is the low shelf (6) with c negated and then b1 and a1 negated.
            const double cs = design.type == 6 ? c : -c;
            const double s = 2.0 * std::sqrt (a) * alpha;
            // Every coefficient is divided by this term. For the low shelf at 0 Hz the numerator
            // then reduces to 4 * a * a * (1 - c) and the denominator to 4 * (1 - c), over the
            // same a0, which leaves the full gain a * a.
            const double a0 = (a + 1.0) + (a - 1.0) * cs + s;
            b0 = a * ((a + 1.0) - (a - 1.0) * cs + s) / a0;
            b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cs) / a0;
            b2 = a * ((a + 1.0) - (a - 1.0) * cs - s) / a0;
            a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cs) / a0;
            a2 = ((a + 1.0) + (a - 1.0) * cs - s) / a0;
            if (design.type == 8)
            {
                // Flipping the odd coefficients replaces z by -z, which mirrors the response
                // around a quarter of the sample rate. The negated cosine moved the corner to the
                // mirrored place beforehand, so it ends up at the design frequency.
                b1 = -b1;
                a1 = -a1;
            }
            break;
        }
        case 9:
        {
            // At the centre frequency only the alpha terms remain, and their ratio (alpha * a) /
            // (alpha / a) is a * a, the full gain.
            const double a0 = 1.0 + alpha / a;
            b0 = (1.0 + alpha * a) / a0; b1 = -2.0 * c / a0; b2 = (1.0 - alpha * a) / a0;
            a1 = -2.0 * c / a0; a2 = (1.0 - alpha / a) / a0;
            break;
        }
        case 10: b0 = b2 = inv; b1 = a1 = -2.0 * c * inv; a2 = (1.0 - alpha) * inv; break;
        // The numerator is the denominator with its coefficients reversed, up to the sign, so the
        // magnitude is 1 at every frequency.
        case 11: b0 = e; b1 = -1.0; a1 = -e; break;
        // The same mirror symmetry in second order: b0 equals a2, b1 equals a1, and b2 works out
        // to 1.
        case 12: b0 = (1.0 - alpha) * inv; b1 = a1 = -2.0 * c * inv; b2 = (1.0 + alpha) * inv; a2 = (1.0 - alpha) * inv; break;
        default: ADD_FAILURE() << "no reference for type " << design.type; break;
    }
    // This is z to the power -1 on the unit circle, so the next line can evaluate both polynomials
    // by Horner's rule in powers of it.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * frequencyHz / sampleRate);
    const std::complex<double> h = (b0 + z1 * (b1 + z1 * b2)) / (1.0 + z1 * (a1 + z1 * a2));
    return 20.0 * std::log10 (std::abs (h));
}

// The reference itself, at points that follow from the definitions alone.
TEST (ParametricEq, ReferenceHoldsAtCharacteristicPoints)
{
    const double fs = 48000.0;
    // The tolerance is wider than in the lines below because the float Q differs from 1/sqrt(2) by
    // about 1e-8, which shifts the level by more than 1e-9 dB.
    EXPECT_NEAR (referenceMagnitudeDb ({ 1, 1000.0f, 0.70710677f, 0.0f }, 1000.0, fs), 10.0 * std::log10 (0.5), 1e-6);
    EXPECT_NEAR (referenceMagnitudeDb ({ 4, 3000.0f, 2.0f, 0.0f }, 3000.0, fs), 0.0, 1e-9);
    EXPECT_NEAR (referenceMagnitudeDb ({ 9, 1000.0f, 1.0f, -15.0f }, 1000.0, fs), -15.0, 1e-9);
    EXPECT_NEAR (referenceMagnitudeDb ({ 6, 300.0f, 0.70710677f, 12.0f }, 0.0, fs), 12.0, 1e-9);
    EXPECT_NEAR (referenceMagnitudeDb ({ 6, 300.0f, 0.70710677f, 12.0f }, 300.0, fs), 6.0, 1e-9);
    EXPECT_NEAR (referenceMagnitudeDb ({ 8, 5000.0f, 1.0f, -9.0f }, 24000.0, fs), -9.0, 1e-9);
    EXPECT_NEAR (referenceMagnitudeDb ({ 8, 5000.0f, 1.0f, -9.0f }, 5000.0, fs), -4.5, 1e-9);
    EXPECT_NEAR (referenceMagnitudeDb ({ 7, 2000.0f, 1.0f, -20.0f }, 0.0, fs), 0.0, 1e-9);
    EXPECT_NEAR (referenceMagnitudeDb ({ 0, 500.0f, 1.0f, 0.0f }, 0.0, fs), 0.0, 1e-9);
    for (const double f : { 0.0, 777.0, 24000.0 })
        EXPECT_NEAR (referenceMagnitudeDb ({ 12, 700.0f, 3.0f, 0.0f }, f, fs), 0.0, 1e-9);
}

// Each type's response measured with sines, block by block, against the reference; the magnitude query
// against the reference too. Within 0.05 dB where the response is above -40 dB and within 1 dB down to
// -60 dB, leaving out a third of an octave around a notch's centre.
TEST (ParametricEq, MeasuredResponseAndMagnitudeQueryMatchTheReference)
{
    const float fs = 48000.0f;
    const Design designs[] = {
        { 0, 800.0f, 1.0f, 0.0f },       { 1, 1000.0f, 0.70710677f, 0.0f }, { 1, 150.0f, 5.0f, 0.0f },
        { 2, 800.0f, 1.0f, 0.0f },       { 3, 2000.0f, 0.70710677f, 0.0f }, { 4, 3000.0f, 2.0f, 0.0f },
        { 4, 250.0f, 0.5f, 0.0f },       { 5, 400.0f, 1.0f, 9.0f },         { 5, 400.0f, 1.0f, -9.0f },
        { 6, 300.0f, 0.70710677f, 12.0f }, { 6, 2000.0f, 2.0f, -6.0f },     { 7, 2000.0f, 1.0f, 6.0f },
        { 7, 2000.0f, 1.0f, -12.0f },    { 8, 5000.0f, 1.0f, -9.0f },       { 8, 800.0f, 0.5f, 15.0f },
        { 9, 1000.0f, 2.0f, 6.0f },      { 9, 250.0f, 0.5f, -18.0f },       { 10, 1000.0f, 4.0f, 0.0f },
        { 11, 700.0f, 1.0f, 0.0f },      { 12, 700.0f, 3.0f, 0.0f },
    };
    // The first half of each sine lets the start-up transient die away before measuring. For the
    // low-pass at 150 Hz with Q 5 the time constant is about 510 samples, so 8192 frames are some
    // 16 of them.
    const std::size_t settleFrames = 8192;
    const std::size_t measureFrames = 8192;
    int compared = 0;
    for (const auto& design : designs)
    {
        // Third-octave steps from 25 Hz give 30 frequencies, the last near 20.3 kHz.
        for (double frequency = 25.0; frequency < 21000.0; frequency *= std::pow (2.0, 1.0 / 3.0))
        {
            SCOPED_TRACE (testing::Message() << "type " << design.type << " at " << design.frequencyHz << " Hz, Q " << design.q
                                             << ", gain " << design.gainDb << ", measured at " << frequency << " Hz");
            // For the 1000 Hz notch this excludes about 891 to 1122 Hz, where the level changes
            // steeply; of the measured frequencies only the one near 1008 Hz falls in there.
            if (design.type == CParametricEqIf::typeNotch && std::abs (std::log2 (frequency / design.frequencyHz)) < 1.0 / 6.0)
                continue;
            const double expectedDb = referenceMagnitudeDb (design, frequency, fs);
            if (expectedDb < -60.0)
                continue;
            const double toleranceDb = expectedDb > -40.0 ? 0.05 : 1.0;

            // A new instance for each frequency keeps the ringing of the previous sine out of the
            // measurement.
            auto eq = makeEq (fs, 1);
            applyDesign (*eq, design);
            EXPECT_NEAR (eq->GetMagnitudeDb (static_cast<float> (frequency)), expectedDb, toleranceDb) << "magnitude query";

            const auto input = lirado::test::makeSine (frequency, fs, settleFrames + measureFrames, 0.5f);
            auto output = input;
            renderInPlace (*eq, output, 480);
            // Dividing by the fitted input amplitude cancels the level of 0.5, and both fits use
            // the same range and phase reference.
            const double measuredDb = 20.0 * std::log10 (fitAmplitude (output, settleFrames, frequency, fs)
                                                         / fitAmplitude (input, settleFrames, frequency, fs));
            EXPECT_NEAR (measuredDb, expectedDb, toleranceDb) << "measured";
            ++compared;
        }
    }
    // 20 designs at 30 frequencies allow 600 comparisons. The lower bound keeps the two skip
    // conditions from quietly emptying the test.
    EXPECT_GT (compared, 450);
}

TEST (ParametricEq, FirstOrderLowShelfInvertsThePolarity)
{
    auto eq = makeEq (48000.0f, 1);
    applyDesign (*eq, { 5, 100.0f, 1.0f, 6.0f });
    std::vector<float> samples (48000, 0.25f);
    // One second is far longer than the shelf needs to settle, so the last sample, about -0.497
    // for an input of 0.25, stands for the gain at 0 Hz. The sign is visible here, unlike in the
    // magnitude tests.
    renderInPlace (*eq, samples, 512);
    // A constant settles at -10^(6/20) times itself (within the shelf's small error at 0 Hz).
    EXPECT_NEAR (samples.back() / 0.25f, -std::pow (10.0, 6.0 / 20.0), 0.05);
}

TEST (ParametricEq, BypassCopiesOrLeavesTheSamples)
{
    auto eq = makeEq (48000.0f, 2);
    eq->SetBypass (true);
    const auto noiseLeft = lirado::test::makeNoise (11u, 1000);
    const auto noiseRight = lirado::test::makeNoise (12u, 1000);

    // Working copies are filtered so that the original noise remains as the expected result.
    auto left = noiseLeft, right = noiseRight;
    float* inPlace[] = { left.data(), right.data() };
    ASSERT_EQ (eq->Process (inPlace, inPlace, 1000), 0);
    EXPECT_EQ (left, noiseLeft);
    EXPECT_EQ (right, noiseRight);

    std::vector<float> outLeft (1000), outRight (1000);
    float* separate[] = { outLeft.data(), outRight.data() };
    // The in-place arrays still hold the unchanged noise and serve as input again. Exact equality
    // also shows that bypass adds no anti-denormal noise.
    ASSERT_EQ (eq->Process (inPlace, separate, 1000), 0);
    EXPECT_EQ (outLeft, noiseLeft);
    EXPECT_EQ (outRight, noiseRight);
}

TEST (ParametricEq, SeparateArraysGiveTheSameResultAsInPlace)
{
    const auto input = lirado::test::makeNoise (21u, 4096, 0.5f);
    auto eqA = makeEq (44100.0f, 1);
    auto eqB = makeEq (44100.0f, 1);
    applyDesign (*eqA, { 9, 2500.0f, 1.5f, 8.0f });
    applyDesign (*eqB, { 9, 2500.0f, 1.5f, 8.0f });
    // The noise is off in both instances, so the exact comparison at the end depends on the signal
    // path alone.
    eqA->SetNoise (false);
    eqB->SetNoise (false);

    auto inPlace = input;
    renderInPlace (*eqA, inPlace, 512);

    std::vector<float> separate (input.size());
    // The input length of 4096 is a multiple of 512, so the fixed frame count stays within the
    // arrays on the last of the 8 blocks.
    for (std::size_t start = 0; start < input.size(); start += 512)
    {
        const float* in = input.data() + start;
        float* out = separate.data() + start;
        // Process takes non-const channel pointers for its input too, hence the cast. The input
        // vector is const, so Process must only read through this pointer.
        ASSERT_EQ (eqB->Process (const_cast<float**> (&in), &out, 512), 0);
    }
    EXPECT_EQ (inPlace, separate);
}

TEST (ParametricEq, AntiDenormalNoiseIsTinyAndCanBeSwitchedOff)
{
    auto eq = makeEq (48000.0f, 1);
    std::vector<float> silence (2048, 0.0f);
    renderInPlace (*eq, silence, 1024);
    // The noise is zero or negative, so the search compares magnitudes; a plain maximum could pick
    // the value nearest zero.
    const float largest = std::abs (*std::max_element (silence.begin(), silence.end(),
                                                       [] (float a, float b) { return std::abs (a) < std::abs (b); }));
    // Noise entries lie in [-2e-20, 0]; the default low-pass has unity gain at 0 Hz and a small peak.
    EXPECT_GT (largest, 1e-21f);
    EXPECT_LT (largest, 4e-20f);

    // The state still carries a tail of the earlier noise. It has to be cleared as well as the
    // noise switched off, or the outputs would not be exactly zero.
    eq->Reset();
    eq->SetNoise (false);
    EXPECT_FALSE (eq->GetNoise());
    std::vector<float> zeros (2048, 0.0f);
    renderInPlace (*eq, zeros, 1024);
    for (const float sample : zeros)
        ASSERT_EQ (sample, 0.0f);
}

// Designs at or above half the sample rate are held just below it: the query stays finite and the filter
// stays stable; no query returns NaN or an infinity, not even at a notch's centre.
TEST (ParametricEq, MagnitudeQueryAndFilterStayFiniteEverywhere)
{
    for (const float fs : { 8000.0f, 22050.0f, 48000.0f })
        for (int type = 0; type < CParametricEqIf::numFilterTypes; ++type)
            for (const float designHz : { 10.0f, 1000.0f, 3999.0f, 11025.0f, 20000.0f })
            {
                SCOPED_TRACE (testing::Message() << fs << " Hz, type " << type << ", design " << designHz << " Hz");
                auto eq = makeEq (fs, 1);
                // Q and gain both sit at 24, the highest Q the equalizer accepts, which gives the
                // sharpest resonances.
                applyDesign (*eq, { type, designHz, 24.0f, 24.0f });
                // The queries cover 0 Hz, the design frequency as given and limited to just below
                // half the rate, the half itself, and the full sample rate.
                for (const float f : { 0.0f, 10.0f, designHz, std::min (designHz, 0.499f * fs), 0.5f * fs, fs })
                {
                    const float db = eq->GetMagnitudeDb (f);
                    ASSERT_TRUE (std::isfinite (db)) << f;
                    ASSERT_GE (db, -200.0f);
                    ASSERT_LE (db, 200.0f);
                }
                auto samples = lirado::test::makeNoise (3u, 8192, 0.5f);
                renderInPlace (*eq, samples, 1024);
                // The input is noise with a level setting of 0.5, so a filter that became unstable
                // would soon grow past this generous limit or turn into NaN.
                for (const float s : samples)
                    ASSERT_TRUE (std::isfinite (s) && std::abs (s) < 1e4f);
            }
}
} // namespace
