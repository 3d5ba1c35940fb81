/*
 * Renders the demo song and checks the samples themselves: that two renderings agree bit for bit,
 * that length and peak are as expected, and that the lead voice's band is louder on the right in
 * the solo only. For the last check a helper filters each channel, adds up the energy per bar, and
 * the test compares the two sides bar by bar.
 */
#include "library/tools/DemoSong.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
namespace Demo = velmora::Lirado::DemoSong;

/** The energy of each channel in each bar, after a band pass around the lead voice (350 Hz to
    4 kHz, two second-order sections each way). */
std::vector<std::pair<double, double>> leadBandEnergyPerBar (const juce::AudioBuffer<float>& audio)
{
    // In each pair, first is the left channel and second the right.
    std::vector<std::pair<double, double>> bars ((size_t) Demo::numBars);

    for (int channel = 0; channel < 2; ++channel)
    {
        // Filters keep state from sample to sample, so each channel gets its own fresh set and
        // nothing carries over from left to right.
        std::vector<juce::IIRFilter> filters (4);
        filters[0].setCoefficients (juce::IIRCoefficients::makeHighPass (Demo::sampleRate, 350.0));
        filters[1].setCoefficients (juce::IIRCoefficients::makeHighPass (Demo::sampleRate, 350.0));
        filters[2].setCoefficients (juce::IIRCoefficients::makeLowPass (Demo::sampleRate, 4000.0));
        filters[3].setCoefficients (juce::IIRCoefficients::makeLowPass (Demo::sampleRate, 4000.0));

        const auto* samples = audio.getReadPointer (channel);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            // Samples outside the bars are filtered too, before they are skipped below, so that
            // the filters have already settled when the first bar begins.
            auto value = samples[i];
            for (auto& filter : filters)
                value = filter.processSingleSampleRaw (value);

            // Rounding down matters before the first downbeat: a position of -0.2 bars becomes -1
            // and is skipped, while a plain cast would count it in bar 0.
            const auto bar = (int) std::floor ((i / Demo::sampleRate - Demo::firstDownbeatInSeconds) / Demo::secondsPerBar);
            if (bar < 0 || bar >= Demo::numBars)
                continue;

            auto& energy = channel == 0 ? bars[(size_t) bar].first : bars[(size_t) bar].second;
            energy += (double) value * value;
        }
    }

    return bars;
}

TEST (DemoSong, TheSameStereoSamplesOfAFixedLengthBelowTheHeadroomOnEveryCall)
{
    const auto first = Demo::renderAudio();
    const auto second = Demo::renderAudio();

    EXPECT_NEAR (Demo::lengthInSeconds, 36.51, 1.0e-9);
    ASSERT_EQ (first.getNumChannels(), 2);
    EXPECT_EQ (first.getNumSamples(), (int) std::lround (36.51 * 22050.0));
    // The comparison below reads as many samples from the second buffer as the first one has, so
    // the sizes must agree first.
    ASSERT_EQ (second.getNumChannels(), first.getNumChannels());
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (first.getReadPointer (channel), second.getReadPointer (channel),
                                sizeof (float) * (size_t) first.getNumSamples()),
                   0)
            << "channel " << channel;

    // The largest absolute sample value over both channels.
    const auto peak = first.getMagnitude (0, first.getNumSamples());
    EXPECT_LE (peak, 0.9f);
    EXPECT_GT (peak, 0.5f) << "the song is brought up to its headroom, not left quiet";
}

TEST (DemoSong, TheLeadBandLeansRightInTheSoloOnly)
{
    // The stored focus keeps the right side of the lead voice's band: in the solo (the last four
    // bars) that band is clearly louder on the right, before it no side stands out.
    const auto bars = leadBandEnergyPerBar (Demo::renderAudio());

    for (int bar = 0; bar < Demo::numBars; ++bar)
    {
        const auto [left, right] = bars[(size_t) bar];
        // The left energy is the divisor of the ratio, so it must not be zero.
        ASSERT_GT (left, 0.0) << "bar " << bar;
        const auto ratio = right / left;

        // The solo begins after two sections. The ratio compares energies, so 2.0 means about 1.41
        // times the amplitude, or 3 dB.
        if (bar >= 2 * Demo::barsPerSection)
            EXPECT_GT (ratio, 2.0) << "solo bar " << bar;
        else
            EXPECT_LT (ratio, 1.25) << "bar " << bar;
    }
}
} // namespace
