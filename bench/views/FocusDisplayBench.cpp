// The focus display's after-glow per frame on a 578 x 600 ARGB picture (the display's size in the
// default window): our fade and smear against the framework's ImageConvolutionKernel::applyToImage
// with the same 3 x 3 kernel, measured in the same run on the same pictures. Pictures: "glow" is
// what the display shows after two seconds of a busy song (120 random dots per frame, faded and
// smeared frame by frame), "full" has every pixel set (nothing to skip). After the table, one line
// per picture: "RATIO <picture> <framework time / our time>".
#include "features/focusview/AfterglowFilter.h"
#include "features/focusview/AnimatedFocusDisplay.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace
{
using velmora::Lirado::Features::FocusView::AfterglowFilter;
using velmora::Lirado::Features::FocusView::AnimatedFocusDisplay;

constexpr int width = 578, height = 600;
constexpr float decay = 0.95f;

juce::Image makeImage()
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

juce::Image makeGlowPicture()
{
    std::mt19937 random (73);
    std::uniform_real_distribution<double> octave (0.0, std::log2 (160.0));
    std::uniform_real_distribution<float> azimuth (-1.0f, 1.0f);
    std::uniform_real_distribution<double> levelDb (-50.0, -12.0);

    AnimatedFocusDisplay::FrameSettings settings;
    settings.width = width;
    settings.height = height;
    settings.referenceLevelDb = -20.0;
    settings.topColour = juce::Colour (0xffdbe7ff);
    settings.bottomColour = juce::Colour (0xff4d88ff);

    AfterglowFilter filter (decay);
    auto front = makeImage();
    auto back = makeImage();

    for (int frame = 0; frame < 40; ++frame)
    {
        filter.process (front, back, decay);
        std::vector<velmora::Lirado::FocusPoint> points;
        for (int i = 0; i < 120; ++i)
        {
            velmora::Lirado::FocusPoint point;
            point.frequency = velmora::MusicTheory::Frequency (50.0 * std::exp2 (octave (random)));
            point.azimuth = azimuth (random);
            point.amplitude = static_cast<float> (juce::Decibels::decibelsToGain (levelDb (random)));
            points.push_back (point);
        }
        juce::Graphics g (back);
        AnimatedFocusDisplay::Renderer::paintPoints (g, points, settings, 55);
        std::swap (front, back);
    }
    return front;
}

juce::Image makeFullPicture()
{
    std::mt19937 random (74);
    std::uniform_int_distribution<int> channel (1, 255);
    auto image = makeImage();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto alpha = static_cast<juce::uint8> (channel (random));
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (channel (random)), static_cast<juce::uint8> (channel (random)),
                                                  static_cast<juce::uint8> (channel (random)), alpha));
        }
    return image;
}

const juce::Image& getPicture (int which)
{
    static const juce::Image glow = makeGlowPicture();
    static const juce::Image full = makeFullPicture();
    return which == 0 ? glow : full;
}

void ourAfterglow (benchmark::State& state)
{
    const auto& source = getPicture (static_cast<int> (state.range (0)));
    auto destination = makeImage();
    AfterglowFilter filter (decay);

    for (auto _ : state)
    {
        filter.process (source, destination, 0.93f); // a frame 70 ms after the last
        benchmark::DoNotOptimize (destination.getPixelAt (width / 2, height / 2));
    }
}

void frameworkConvolution (benchmark::State& state)
{
    const auto& source = getPicture (static_cast<int> (state.range (0)));
    auto destination = makeImage();
    const auto weights = AfterglowFilter (decay).getKernel();
    juce::ImageConvolutionKernel kernel (3);
    for (int i = 0; i < 9; ++i)
        kernel.setKernelValue (i % 3, i / 3, weights[static_cast<size_t> (i)]);

    for (auto _ : state)
    {
        kernel.applyToImage (destination, source, source.getBounds());
        benchmark::DoNotOptimize (destination.getPixelAt (width / 2, height / 2));
    }
}

BENCHMARK (ourAfterglow)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (frameworkConvolution)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);

/** Keeps the median real time of every case while printing the usual table. */
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.str()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns (runs);
    }

    std::map<std::string, double> medians;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    const std::pair<const char*, const char*> pictures[] { { "glow", "0" }, { "full", "1" } };
    for (const auto& [name, arg] : pictures)
    {
        const auto ours = reporter.medians.find (std::string ("ourAfterglow/") + arg + "/repeats:5");
        const auto theirs = reporter.medians.find (std::string ("frameworkConvolution/") + arg + "/repeats:5");
        if (ours != reporter.medians.end() && theirs != reporter.medians.end() && ours->second > 0.0)
            std::printf ("RATIO %s %.2f (framework %.1f us, ours %.1f us per frame)\n", name, theirs->second / ours->second,
                         theirs->second, ours->second);
    }
    benchmark::Shutdown();
    return 0;
}
