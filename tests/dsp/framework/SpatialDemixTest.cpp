/*
 * Checks the spatial separation by synthesising sine tones at chosen stereo positions and
 * comparing what comes out with what went in. renderTones builds the signal, render feeds it
 * through a prepared algorithm one hop at a time, and the results are compared either with the
 * input shifted by the latency or with the gains of an AttenuationRange curve. Other tests cover
 * parameter refusals, prepare and process failures, the per-bin point data, and the same algorithm
 * inside a PullWrapper. The algorithm must be prepared before it accepts parameters or audio, and
 * the point data can be read only after a process call.
 */
#include "AllocationGuard.h"
#include "ExceptionText.h"

#include "dsp/framework/PullWrapper.h"
#include "dsp/framework/SpatialDemixAlgorithm.h"
#include "dsp/framework/SurroundChannelLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
using velmora::test::textOf;
namespace AE = velmora::AlgorithmExceptions;
using Block = MultiChannel<Vector<float>>;
using Rectangle = SpatialDemixIf::FrequencyAzimuthRectangle;

constexpr float sampleRate = 48000.0f;

/** A stereo signal, one std::vector per channel. */
struct Stereo
{
    std::vector<double> left, right;
};

/** A tone of `frequency` Hz placed at `azimuth`: left cos θ, right sin θ with θ = (azimuth + 1) · pi/4. */
struct Tone
{
    double frequency, azimuth, phase;
};

Stereo renderTones (const std::vector<Tone>& tones, int numFrames)
{
    Stereo signal { std::vector<double> (static_cast<std::size_t> (numFrames)),
                    std::vector<double> (static_cast<std::size_t> (numFrames)) };
    for (const auto& tone : tones)
    {
        // Maps azimuth -1 to angle 0 (left only), 0 to pi / 4 (both channels at about 0.707) and 1
        // to pi / 2 (right only). As cos² + sin² = 1, a tone has the same total power at every
        // position.
        const double theta = (tone.azimuth + 1.0) * M_PI / 4.0;
        for (int n = 0; n < numFrames; ++n)
        {
            const double s = 0.25 * std::sin (2.0 * M_PI * tone.frequency * n / sampleRate + tone.phase);
            // Tones add up in each channel, each with a peak of 0.25 before panning.
            signal.left[static_cast<std::size_t> (n)] += std::cos (theta) * s;
            signal.right[static_cast<std::size_t> (n)] += std::sin (theta) * s;
        }
    }
    return signal;
}

/** Runs `signal` through `algorithm` hop by hop (the algorithm's fixed block length). */
template <typename AlgorithmType>
Stereo render (AlgorithmType& algorithm, const Stereo& signal, int hop)
{
    const int numFrames = static_cast<int> (signal.left.size());
    Stereo result { std::vector<double> (signal.left.size()), std::vector<double> (signal.left.size()) };
    Block input, output;
    // Both blocks are allocated once, outside the loop, so that the guarded statement holds
    // nothing but the process call.
    input.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (hop));
    output.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (hop));
    // Only whole hops are processed; frames left over at the end would stay zero in the result, so
    // callers pass lengths that are multiples of the hop.
    for (int start = 0; start + hop <= numFrames; start += hop)
    {
        for (int i = 0; i < hop; ++i)
        {
            input.getChannel (0).data[i] = static_cast<float> (signal.left[static_cast<std::size_t> (start + i)]);
            input.getChannel (1).data[i] = static_cast<float> (signal.right[static_cast<std::size_t> (start + i)]);
        }
        EXPECT_NO_ALLOCATION (algorithm.process (input, output));
        for (int i = 0; i < hop; ++i)
        {
            result.left[static_cast<std::size_t> (start + i)] = output.getChannel (0).data[i];
            result.right[static_cast<std::size_t> (start + i)] = output.getChannel (1).data[i];
        }
    }
    return result;
}

/** Amplitude of the `frequency` component of x[first, first + 48000): a whole second, so integer-Hz tones
    are orthogonal. */
double amplitudeAt (const std::vector<double>& x, int first, double frequency)
{
    // Correlates the signal with a complex exponential. A real sine has half its amplitude at the
    // positive frequency, which the factor 2 restores: a peak of 0.25 gives a sum of magnitude
    // 6000, and 2 · 6000 / 48000 = 0.25. The vector must hold at least first + 48000 samples.
    std::complex<double> sum;
    const int length = static_cast<int> (sampleRate);
    for (int n = 0; n < length; ++n)
        sum += x[static_cast<std::size_t> (first + n)] * std::polar (1.0, -2.0 * M_PI * frequency * n / sampleRate);
    return 2.0 * std::abs (sum) / length;
}

// An algorithm prepared with its defaults at 48 kHz, ready for process parameters and audio. The
// hop is read after prepare because it follows from the prepared configuration.
struct Demix
{
    Demix()
    {
        algorithm.prepare (algorithm.getDefaultParameters (sampleRate), true);
        hop = algorithm.getInputRequirements().elements.getFixedNumElements();
    }
    SpatialDemixAlgorithm algorithm;
    int hop = 0;
};

TEST (SpatialDemix, FftLengthFollowsTheSampleRate)
{
    struct Case
    {
        float rate;
        int fftLength;
    };
    // The pair 31999 and 32000 pins the first threshold to the sample. NaN is expected to end up
    // at the largest length rather than being refused.
    const Case cases[] = { { 22050.0f, 2048 },   { 31999.0f, 2048 },  { 32000.0f, 4096 },   { 44100.0f, 4096 },
                           { 48000.0f, 4096 },   { 88200.0f, 8192 },  { 96000.0f, 8192 },   { 176400.0f, 16384 },
                           { 192000.0f, 16384 }, { 256000.0f, 32768 }, { 384000.0f, 32768 }, { NAN, 32768 } };
    SpatialDemixAlgorithm algorithm;
    for (const auto& c : cases)
    {
        const auto parameters = algorithm.getDefaultParameters (c.rate);
        EXPECT_EQ (any_cast<int> (parameters.find ("fftLength")->second), c.fftLength) << c.rate;
        EXPECT_EQ (any_cast<int> (parameters.find ("blockSize")->second), c.fftLength) << c.rate;
        EXPECT_EQ (any_cast<int> (parameters.find ("hopSize")->second), c.fftLength / 2) << c.rate;
    }
    for (const float rate : { 44100.0f, 96000.0f })
    {
        // The latency is half the FFT length: 2048 samples at 44100 Hz and 4096 at 96000 Hz.
        SpatialDemixAlgorithm prepared;
        prepared.prepare (prepared.getDefaultParameters (rate), true);
        EXPECT_EQ (prepared.getLatency(), SpatialDemixAlgorithm::getFftLengthFor (rate) / 2);
    }
}

TEST (SpatialDemix, DefaultSelectionPassesBandLimitedAudioDelayed)
{
    // Parameters made by one composite prepare another identically (the analysis window is keyed by type).
    SpatialDemixAlgorithm maker;
    SpatialDemixAlgorithm algorithm;
    algorithm.prepare (maker.getDefaultParameters (sampleRate), true);
    const int hop = algorithm.getInputRequirements().elements.getFixedNumElements();
    const int latency = algorithm.getLatency();
    ASSERT_EQ (latency, 2048);

    // A fixed seed keeps the tones the same from run to run. The highest possible frequency is
    // 21600 Hz, which stays below the default band's upper edge at 24000 Hz.
    std::mt19937 random (2201);
    std::uniform_real_distribution<double> frequency (20.0, 0.45 * sampleRate), azimuth (-1.0, 1.0), phase (0.0, 6.28);
    std::vector<Tone> tones;
    // Braced initialisers are evaluated from left to right, so the draws come in the order
    // frequency, azimuth, phase. Reordering them would produce another signal.
    for (int i = 0; i < 40; ++i)
        tones.push_back ({ frequency (random), azimuth (random), phase (random) });
    tones.push_back ({ 440.0, -1.0, 0.0 }); // left only
    tones.push_back ({ 660.0, 1.0, 0.0 });  // right only
    const int numFrames = 24 * hop;
    const auto input = renderTones (tones, numFrames);
    const auto output = render (algorithm, input, hop);

    double signalEnergy = 0.0, errorEnergy = 0.0;
    // Starts at the latency because earlier output samples have no input counterpart; output n is
    // compared with input n - 2048.
    for (int n = latency; n < numFrames; ++n)
        for (const auto* channel : { &input.left, &input.right })
        {
            const auto& out = channel == &input.left ? output.left : output.right;
            const double expected = (*channel)[static_cast<std::size_t> (n - latency)];
            signalEnergy += expected * expected;
            errorEnergy += (out[static_cast<std::size_t> (n)] - expected) * (out[static_cast<std::size_t> (n)] - expected);
        }
    // -80 dB is an energy ratio of 1e-8, so the error may reach about 1/10000 of the signal in RMS
    // terms.
    EXPECT_LT (10.0 * std::log10 (errorEnergy / signalEnergy), -80.0);
}

TEST (SpatialDemix, PannedTonesGetTheCurvesGains)
{
    // Whole-number frequencies let amplitudeAt separate the tones. None sits at azimuth -1 or 1,
    // so both channels contain each tone and the gain quotient below never divides by a vanishing
    // amplitude. The tone at -0.15 lies a little outside two of the selections, where the curve's
    // transition matters.
    const std::vector<Tone> tones = { { 1000.0, -0.8, 0.3 }, { 3000.0, 0.6, 1.1 }, { 5000.0, -0.15, 2.0 } };
    struct Case
    {
        const char* name;
        Rectangle selection;
        bool inverted;
    };
    const Case cases[] = {
        { "left selection", { { 0.0f, 24000.0f }, { -1.0f, -0.4f } }, false },
        { "left selection inverted", { { 0.0f, 24000.0f }, { -1.0f, -0.4f } }, true },
        { "band below 2 kHz", { { 0.0f, 2000.0f }, { -1.0f, 1.0f } }, false },
        { "band below 2 kHz inverted", { { 0.0f, 2000.0f }, { -1.0f, 1.0f } }, true },
        { "right half, 20 dB", { { 500.0f, 10000.0f }, { 0.0f, 1.0f } }, false },
    };
    const int numFrames = 2048 * 30;
    const auto input = renderTones (tones, numFrames);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Demix demix;
        ASSERT_TRUE (demix.algorithm.setProcessParameter ("selection", any (c.selection)).isValid());
        ASSERT_TRUE (demix.algorithm.setProcessParameter ("selectionShouldBeInverted", any (c.inverted)).isValid());
        const auto output = render (demix.algorithm, input, demix.hop);

        // 20 dB and 0.5 repeat the algorithm's default attenuation and transition length, which
        // this test leaves unset. If those defaults change, this curve has to follow.
        const AttenuationRange curve (HalfOpenRange { c.selection.m_AzimuthRange.start, c.selection.m_AzimuthRange.end },
                                      20.0f, 0.5f, c.inverted);
        for (const auto& tone : tones)
        {
            // The band includes its lower edge and excludes its upper one.
            const bool inBand = tone.frequency >= c.selection.m_FrequencyRange.start &&
                                tone.frequency < c.selection.m_FrequencyRange.end;
            // Outside the band the azimuth plays no part: the tone is removed, or kept at full
            // level when inverted. With the band below 2 kHz, the 3000 Hz tone is expected at 0,
            // and at 1 when inverted.
            const double expectedGain = inBand ? curve.getGainAt (static_cast<float> (tone.azimuth)) : (c.inverted ? 1.0 : 0.0);
            // Skips the latency and another 4096 samples of start-up. The window then runs from
            // 6144 to 54144, within the 61440 rendered frames.
            const int first = demix.algorithm.getLatency() + 4096;
            // Left and right must show the same gain, otherwise the tone would move in the stereo
            // image.
            for (const auto* channel : { &input.left, &input.right })
            {
                const auto& out = channel == &input.left ? output.left : output.right;
                // The 2048 taken off is the latency at this sample rate, so both windows cover the
                // same stretch of the signal.
                const double gain = amplitudeAt (out, first, tone.frequency) / amplitudeAt (*channel, first - 2048, tone.frequency);
                EXPECT_NEAR (gain, expectedGain, 2e-3) << tone.frequency << " Hz";
            }
        }
    }
}

TEST (SpatialDemix, ProcessParametersAndTheirRefusals)
{
    SpatialDemixAlgorithm unprepared;
    // Before prepare, a parameter is turned down through the returned result and not by an
    // exception, unlike the out-of-range values further down.
    const auto early = unprepared.setProcessParameter ("selectionShouldBeInverted", any (true));
    EXPECT_FALSE (early.isValid());
    EXPECT_EQ (early.getMessage(), "is not prepared");

    Demix demix;
    auto& algorithm = demix.algorithm;
    const std::string frequencyText = "m_FrequencyRange must lie entirely within [0, sampleRate/2]";
    const std::string azimuthText = "m_AzimuthRange must lie entirely within [-1, 1]";
    const auto selectionText = [&] (Rectangle r) {
        return textOf<std::invalid_argument> ([&] { (void) algorithm.setProcessParameter ("selection", any (r)); });
    };
    EXPECT_EQ (selectionText ({ { 0.0f, 24001.0f }, { -1.0f, 1.0f } }), frequencyText);
    EXPECT_EQ (selectionText ({ { -1.0f, 100.0f }, { -1.0f, 1.0f } }), frequencyText);
    EXPECT_EQ (selectionText ({ { 0.0f, 100.0f }, { -1.5f, 0.0f } }), azimuthText);
    // With both ranges out of bounds the frequency message appears, which fixes the order of the
    // two checks.
    EXPECT_EQ (selectionText ({ { 0.0f, 24001.0f }, { -1.5f, 0.0f } }), frequencyText);
    EXPECT_EQ (textOf<std::invalid_argument> ([&] { (void) algorithm.setProcessParameter ("attenuationInDb", any (-1.0f)); }),
               "fAttenuationInDb must be greater or equal than 0");
    // NaN must be refused like a negative number. It compares false with everything, so a test
    // written as "less than 0" would let it through.
    EXPECT_EQ (textOf<std::invalid_argument> ([&] { (void) algorithm.setProcessParameter ("transitionLength", any (NAN)); }),
               "fTransitionLength must be greater or equal than 0");
    // The stored type has to match exactly, with no conversion: an int is not taken for a bool,
    // nor the double 20.0 for a float.
    EXPECT_THROW ((void) algorithm.setProcessParameter ("selectionShouldBeInverted", any (1)), bad_any_cast);
    EXPECT_THROW ((void) algorithm.setProcessParameter ("attenuationInDb", any (20.0)), bad_any_cast);

    // The refusals above changed nothing: the default selection is still in place.
    const auto& separator = algorithm.getSeparator();
    EXPECT_EQ (separator.getBand().upper, 24000.0f);
    EXPECT_EQ (separator.getAttenuation().getRange().lower, -1.0f);
    EXPECT_EQ (separator.getAttenuation().getAttenuationInDb(), 20.0f);
    EXPECT_EQ (separator.getAttenuation().getTransitionLength(), 0.5f);

    // A reversed range is accepted, not refused: the end is raised to the start, so 5000 to 100
    // becomes an empty range at 5000 and 0.5 to -0.5 an empty one at 0.5.
    EXPECT_TRUE (algorithm.setProcessParameter ("selection", any (Rectangle { { 5000.0f, 100.0f }, { 0.5f, -0.5f } })).isValid());
    EXPECT_EQ (separator.getBand().upper, 5000.0f); // reversed ranges become empty
    EXPECT_EQ (separator.getAttenuation().getRange().upper, 0.5f);
    EXPECT_TRUE (algorithm.setProcessParameter ("attenuationInDb", any (120.0f)).isValid());
    EXPECT_TRUE (algorithm.setProcessParameter ("transitionLength", any (0.0f)).isValid());
    EXPECT_FALSE (algorithm.setProcessParameter ("noSuchParameter", any (1.0f)).isValid());
}

TEST (SpatialDemix, PrepareAndProcessFailures)
{
    SpatialDemixAlgorithm algorithm;
    auto parameters = algorithm.getDefaultParameters (sampleRate);
    // This layout has the expected two channels and is still refused, because the condition asks
    // for equality with a particular layout, not for a channel count.
    parameters.set ("channelLayout", ReferenceWrapper<const MultiChannelLayout> (MultiChannelLayout::getDefault (2)));
    const auto layoutText = textOf<AE::CannotPrepare> ([&] { algorithm.prepare (parameters, true); });
    EXPECT_NE (layoutText.find ("violated condition: == "), std::string::npos) << layoutText;

    // Starts again from the defaults so that the sample rate is the only faulty entry.
    parameters = algorithm.getDefaultParameters (sampleRate);
    parameters.set ("sampleRate", 0.0f);
    EXPECT_NE (textOf<AE::CannotPrepare> ([&] { algorithm.prepare (parameters, true); }).find ("> 0"), std::string::npos);

    Block block;
    block.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (2048));
    Block wrong;
    wrong.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (2047));
    // Has to run before the successful prepare below; the two failed attempts above must leave the
    // algorithm unprepared.
    EXPECT_NE (textOf<AE::CannotProcess> ([&] { algorithm.process (block, block); }).find ("was not prepared"),
               std::string::npos);
    algorithm.prepare (algorithm.getDefaultParameters (sampleRate), true);
    // One frame short of the hop of 2048 is enough for a refusal, as the block length is fixed.
    EXPECT_NE (textOf<AE::CannotProcess> ([&] { algorithm.process (wrong, block); }).find ("invalid input"),
               std::string::npos);
    // The process call refused just before does not count as a call, so the point data is still
    // unavailable here.
    EXPECT_EQ (algorithm.checkAuxOutputRecursive ("frequencyAndAzimuthPointInfos",
                                                  typeid (const FrequencyAzimuthSeparator::PointInfos*)).getMessage(),
               "process() was not called yet");
}

TEST (SpatialDemix, PointInfosReportTheRectangleRegardlessOfInversion)
{
    const auto input = renderTones ({ { 1000.0, -0.8, 0.0 }, { 3000.0, 0.6, 0.0 } }, 4096 * 3);
    for (const bool inverted : { false, true })
    {
        Demix demix;
        (void) demix.algorithm.setProcessParameter ("selection", any (Rectangle { { 0.0f, 2000.0f }, { -1.0f, 0.0f } }));
        (void) demix.algorithm.setProcessParameter ("selectionShouldBeInverted", any (inverted));
        (void) render (demix.algorithm, input, demix.hop);
        const auto value = demix.algorithm.computeAuxOutputRecursive ("frequencyAndAzimuthPointInfos");
        const auto* points = any_cast<const FrequencyAzimuthSeparator::PointInfos*> (value);
        // A 4096-point FFT of real input has 4096 / 2 + 1 = 2049 bins, spaced 48000 / 4096 =
        // 11.71875 Hz apart. Bin 85 is therefore at about 996 Hz, bin 256 at 3000 Hz and the last
        // at 24000 Hz.
        ASSERT_EQ (points->size(), 2049u);
        EXPECT_EQ (points->back().m_Frequency, 24000.0f);
        const auto& at1000 = (*points)[85]; // 996 Hz, in the tone's main lobe
        EXPECT_NEAR (at1000.m_Azimuth, -0.8f, 1e-3f);
        // Expected to hold in both passes of the loop: the flag tells whether the point lies in
        // the rectangle, not whether it is audible.
        EXPECT_TRUE (at1000.m_IsSelected);
        const auto& at3000 = (*points)[256]; // exactly 3000 Hz
        EXPECT_NEAR (at3000.m_Azimuth, 0.6f, 1e-3f);
        EXPECT_FALSE (at3000.m_IsSelected);
        // A 0.25 tone, Hann-framed (mean 0.5) and scaled by 2/N: 0.25 · 0.5 = 0.125 at its bin.
        EXPECT_NEAR (at3000.m_Amplitude, 0.125f, 1e-3f);
    }
}

TEST (SpatialDemix, PullWrapperDeliversTheSeparatedStreamWithoutDelay)
{
    PullWrapper wrapper ("spectrogram");
    auto* demix = new SpatialDemixAlgorithm();
    auto parameters = demix->getDefaultParameters (sampleRate);
    wrapper.setAlgorithm (demix, true);
    // The algorithm's own defaults prepare the wrapper too, with the output size set to 256 to
    // match outBlock, far less than one hop.
    parameters.set ("maxOutputBlockSize", 256);
    wrapper.prepare (parameters, true);

    std::mt19937 random (2202);
    std::uniform_real_distribution<double> frequency (20.0, 0.45 * sampleRate), azimuth (-1.0, 1.0), phase (0.0, 6.28);
    std::vector<Tone> tones;
    for (int i = 0; i < 20; ++i)
        tones.push_back ({ frequency (random), azimuth (random), phase (random) });
    const int numFrames = 40000;
    const auto input = renderTones (tones, numFrames);

    Block inBlock, outBlock;
    const int maxIn = wrapper.getMaxInputRequirements().elements.getFixedNumElements();
    // Sized once for the largest request; each round then uses a section of it, so varying input
    // lengths need no new block.
    inBlock.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (maxIn));
    outBlock.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (256));
    double signalEnergy = 0.0, errorEnergy = 0.0;
    int inPosition = 0, outPosition = 0;
    while (true)
    {
        // The amount of input wanted can change from call to call, so it is asked for anew each
        // round. The loop ends before a request would read past the rendered signal.
        const int inLength = wrapper.getInputRequirements().elements.getFixedNumElements();
        if (inPosition + inLength > numFrames)
            break;
        const auto in = inBlock.getSection (0, inLength);
        for (int i = 0; i < inLength; ++i)
        {
            in.getChannel (0).data[i] = static_cast<float> (input.left[static_cast<std::size_t> (inPosition + i)]);
            in.getChannel (1).data[i] = static_cast<float> (input.right[static_cast<std::size_t> (inPosition + i)]);
        }
        EXPECT_NO_ALLOCATION (wrapper.process (in, outBlock));
        inPosition += inLength;
        for (int i = 0; i < 256; ++i, ++outPosition)
        {
            // Output is compared with input at the same position, without a latency offset, unlike
            // the direct test above.
            const double l = input.left[static_cast<std::size_t> (outPosition)];
            const double r = input.right[static_cast<std::size_t> (outPosition)];
            signalEnergy += l * l + r * r;
            errorEnergy += std::pow (outBlock.getChannel (0).data[i] - l, 2) + std::pow (outBlock.getChannel (1).data[i] - r, 2);
        }
    }
    // Makes sure the error figure rests on a long stretch: more than 30000 samples means at least
    // 118 blocks of 256 were delivered.
    EXPECT_GT (outPosition, 30000);
    EXPECT_LT (10.0 * std::log10 (errorEnergy / signalEnergy), -80.0);
}
} // namespace
