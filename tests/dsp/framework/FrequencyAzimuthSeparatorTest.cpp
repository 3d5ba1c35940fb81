/*
 * These tests feed chosen stereo spectra to a separator that scales each frequency bin by a gain
 * depending on the bin's frequency and on its azimuth, the balance between left and right
 * magnitude. A fixture prepares the separator, writes a few probe bins, processes once and reads
 * the gain back from the output. The tests vary the selected rectangle, its inversion and its
 * transition, then inspect the per-bin point data left by the last process call. A final test
 * sends a full random spectrum through the default selection.
 */
#include "AllocationGuard.h"

#include "dsp/framework/FrequencyAzimuthSeparator.h"
#include "dsp/framework/SurroundChannelLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using namespace velmora;
using Spectra = MultiChannel<ComplexVector>;
using Rectangle = SpatialDemixIf::FrequencyAzimuthRectangle;

constexpr int fftLength = 4096;
// With 4096 samples at 48 kHz the bins lie 11.71875 Hz apart, and the 2049th bin, index 2048,
// falls on 24000 Hz.
constexpr int binCount = fftLength / 2 + 1;
constexpr float sampleRate = 48000.0f;

// The real and imaginary parts are reached through separate pointers, so a bin is assembled here
// instead of being read as one std::complex.
std::complex<float> binOf (const Spectra& spectra, int channel, int k)
{
    const auto element = spectra.getChannel (channel).getElementPointers (k);
    return { *element.re, *element.im };
}

void setBin (Spectra& spectra, int channel, int k, std::complex<float> value)
{
    const auto element = spectra.getChannel (channel).getElementPointers (k);
    *element.re = value.real();
    *element.im = value.imag();
}

/** One bin with its left and right values; the gain the separator applies is read back per channel. */
struct Probe
{
    int bin;
    std::complex<float> left, right;
};

struct SeparatorFixture
{
    SeparatorFixture()
    {
        Parameters parameters;
        parameters.set ("channelLayout", ReferenceWrapper<const MultiChannelLayout> (SurroundChannelLayout::Stereo));
        parameters.set ("sampleRate", sampleRate);
        parameters.set ("fftLength", fftLength);
        // Preparing once is enough: the selection parameters are set afterwards as process
        // parameters, without another prepare.
        separator.prepare (parameters, true);
        input.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (binCount));
        output.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (binCount));
    }

    /** The gain applied to each probe (checked equal on both channels, phases kept). */
    std::vector<float> gainsOf (const std::vector<Probe>& probes)
    {
        // Only the probe bins are written. The others keep their state from allocation, which the
        // test for silent bins relies on.
        for (const auto& p : probes)
        {
            setBin (input, 0, p.bin, p.left);
            setBin (input, 1, p.bin, p.right);
        }
        EXPECT_NO_ALLOCATION (separator.process (input, output));
        std::vector<float> gains;
        for (const auto& p : probes)
        {
            // The gain is taken from the louder channel, since the other may be zero: bin 100 has
            // no right signal and bin 102 no left. The two checks that follow then require this
            // same gain on both channels.
            const auto l = binOf (output, 0, p.bin), r = binOf (output, 1, p.bin);
            const float gain = std::abs (p.left) > std::abs (p.right) ? std::abs (l) / std::abs (p.left)
                                                                       : std::abs (r) / std::abs (p.right);
            EXPECT_NEAR (std::abs (l), gain * std::abs (p.left), 1e-5f) << "bin " << p.bin;
            EXPECT_NEAR (std::abs (r), gain * std::abs (p.right), 1e-5f) << "bin " << p.bin;
            // The angle of a value near zero is mostly rounding noise, so the phase is compared
            // only where enough of the left channel remains.
            if (std::abs (l) > 1e-3f)
            {
                EXPECT_NEAR (std::arg (l), std::arg (p.left), 1e-5f) << "bin " << p.bin;
            }
            gains.push_back (gain);
        }
        return gains;
    }

    FrequencyAzimuthSeparator separator;
    Spectra input, output;
};

// Bins near 1.2 kHz: 100 (left only), 101 (centre: on the start of the upper transition of a range ending
// at 0, so still 0 dB), 102 (right only, azimuth +1), 103 (azimuth 0.6);
// bin 2048 sits exactly at sampleRate/2.
const std::vector<Probe> probes = {
    { 100, { 0.5f, 0.2f }, { 0.0f, 0.0f } },
    { 101, { 0.3f, -0.4f }, { -0.5f, 0.0f } },
    { 102, { 0.0f, 0.0f }, { 0.0f, 0.7f } },
    { 103, { std::cos (1.6f * 0.7853982f), 0.0f }, { 0.0f, -std::sin (1.6f * 0.7853982f) } },
    { 2048, { 1.0f, 0.0f }, { 1.0f, 0.0f } },
};

TEST (FrequencyAzimuthSeparator, GainsPerBinFollowTheSelection)
{
    struct Case
    {
        const char* name;
        // Empty means that the separator's own default selection stays in force, so the default
        // itself is under test.
        std::optional<Rectangle> selection;
        bool inverted;
        float transitionLength;
        std::vector<float> gains; // for the probes above
    };
    // Outside the azimuth range but inside the band a bin drops to 0.1, while outside the band it
    // drops to 0. Inversion yields one minus the gain, so 0.1 becomes 0.9 and 0 becomes 1. A
    // transition softens the azimuth edge: the probe at +1 keeps gain 1 with length 0.5 and falls
    // to 0.1 with length 0. A band whose start lies above its end selects nothing.
    const std::vector<Case> cases = {
        { "default selection", std::nullopt, false, 0.5f, { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f } },
        { "no transition", std::nullopt, false, 0.0f, { 1.0f, 1.0f, 0.1f, 1.0f, 0.0f } },
        { "left half", Rectangle { { 0.0f, 24000.0f }, { -1.0f, 0.0f } }, false, 0.5f, { 1.0f, 1.0f, 0.1f, 0.1f, 0.0f } },
        { "left half inverted", Rectangle { { 0.0f, 24000.0f }, { -1.0f, 0.0f } }, true, 0.5f, { 0.0f, 0.0f, 0.9f, 0.9f, 1.0f } },
        { "band above the probes", Rectangle { { 2000.0f, 24000.0f }, { -1.0f, 1.0f } }, false, 0.5f, { 0, 0, 0, 0, 0 } },
        { "band above, inverted", Rectangle { { 2000.0f, 24000.0f }, { -1.0f, 1.0f } }, true, 0.5f, { 1, 1, 1, 1, 1 } },
        { "reversed band", Rectangle { { 5000.0f, 100.0f }, { -1.0f, 1.0f } }, false, 0.5f, { 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new fixture for each case keeps the parameters of one case from leaking into the next.
        SeparatorFixture fixture;
        if (c.selection.has_value())
        {
            ASSERT_TRUE (fixture.separator.setProcessParameter ("selection", any (*c.selection)).isValid());
        }
        ASSERT_TRUE (fixture.separator.setProcessParameter ("selectionShouldBeInverted", any (c.inverted)).isValid());
        ASSERT_TRUE (fixture.separator.setProcessParameter ("transitionLength", any (c.transitionLength)).isValid());
        const auto gains = fixture.gainsOf (probes);
        for (std::size_t i = 0; i < probes.size(); ++i)
            EXPECT_NEAR (gains[i], c.gains[i], 1e-5f) << "bin " << probes[i].bin;
    }
}

TEST (FrequencyAzimuthSeparator, SilentBinsStaySilentAndPointsDescribeEveryBin)
{
    SeparatorFixture fixture;
    (void) fixture.gainsOf (probes);
    // Bin 7 is not among the probes, so its input is silent. Its azimuth has no meaning, and the
    // output must still be an exact zero and not a NaN from dividing by its magnitude.
    EXPECT_EQ (binOf (fixture.output, 0, 7), std::complex<float>());
    EXPECT_EQ (binOf (fixture.output, 1, 7), std::complex<float>());

    const auto value = fixture.separator.computeAuxOutputRecursive ("frequencyAndAzimuthPointInfos");
    // The value holds a pointer to the list, not a copy, so the fixture must stay alive while the
    // points are read.
    const auto* points = any_cast<const FrequencyAzimuthSeparator::PointInfos*> (value);
    ASSERT_EQ (points->size(), static_cast<std::size_t> (binCount));
    // A silent bin is reported at the left edge, azimuth -1, with amplitude 0.
    EXPECT_EQ ((*points)[7].m_Azimuth, -1.0f);
    EXPECT_EQ ((*points)[7].m_Amplitude, 0.0f);
    EXPECT_FLOAT_EQ ((*points)[100].m_Frequency, 100.0f * sampleRate / fftLength);
    EXPECT_EQ ((*points)[2048].m_Frequency, sampleRate / 2.0f);
    // The upper frequency limit is exclusive: the default band ends at 24000 Hz, exactly where
    // this bin lies.
    EXPECT_FALSE ((*points)[2048].m_IsSelected);
    EXPECT_TRUE ((*points)[101].m_IsSelected);
    EXPECT_FALSE ((*points)[102].m_IsSelected); // azimuth +1 lies outside [-1, 1)
    // Azimuth follows from the angle between the channel magnitudes: the probe was built with the
    // angle 1.6 * pi / 4, and dividing by pi / 4 and subtracting 1 gives 0.6. Equal magnitudes
    // give 0, a silent left channel +1.
    EXPECT_NEAR ((*points)[103].m_Azimuth, 0.6f, 1e-5f);
    // Amplitude combines both channels as a root of summed squares: both have magnitude 0.5 here,
    // giving about 0.707.
    EXPECT_NEAR ((*points)[101].m_Amplitude, std::sqrt (0.25f + 0.25f), 1e-6f);
}
} // namespace

// With the default selection every bin passes with gain 1: random bins, exact zeros on one or both
// channels, and values too small to square come out as they went in, phases included. (A silent channel
// beside a sounding one keeps the residue of cos (pi/2) in single precision, 4.4e-8 of the bin.)
TEST (FrequencyAzimuthSeparator, DefaultSelectionReturnsEveryKindOfBinUnchanged)
{
    SeparatorFixture fixture;
    std::mt19937 random (1602);
    std::uniform_real_distribution<float> part (-2.0f, 2.0f);
    for (int k = 0; k < binCount; ++k)
    {
        std::complex<float> left { part (random), part (random) }, right { part (random), part (random) };
        // The periods overlap on purpose: bin 77 is silent on both channels, bin 7 only on the
        // left. At bin 13 the left value shrinks to about 1e-25, whose square underflows to zero
        // in single precision.
        if (k % 7 == 0)
            left = 0.0f;
        if (k % 11 == 0)
            right = 0.0f;
        if (k % 13 == 0)
            left *= 1e-25f;
        setBin (fixture.input, 0, k, left);
        setBin (fixture.input, 1, k, right);
    }
    EXPECT_NO_ALLOCATION (fixture.separator.process (fixture.input, fixture.output));
    // The last bin is left out because it lies on the excluded upper frequency limit and gets gain
    // 0.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < binCount - 1; ++k)
        {
            const auto in = binOf (fixture.input, c, k), out = binOf (fixture.output, c, k);
            // Exact zeros and the scaled-down values both land here, where a relative comparison
            // would be pointless. The output may hold a residue of at most 1e-7 of the two
            // magnitudes together; when both channels are zero, that bound is 0 and the output
            // must be exactly zero.
            if (std::abs (in) < 1e-18f)
            {
                const float bin = std::abs (binOf (fixture.input, 0, k)) + std::abs (binOf (fixture.input, 1, k));
                EXPECT_LE (std::abs (out), 1e-7f * bin) << c << " " << k;
                continue;
            }
            EXPECT_NEAR (std::abs (out), std::abs (in), 3e-6f * std::abs (in)) << c << " " << k;
            EXPECT_NEAR (std::arg (out), std::arg (in), 1e-6f) << c << " " << k;
        }
}
