// Paint costs of the time-line foundations at 1920 px with the software renderer, over the 60 s test
// song: the beat-mark strip laid out and painted once per 1 px zoom step, and the waveform drawer
// drawing the whole song. Run under an X display (Xvfb). After the table, one line per case:
// "budget <case> <fraction of a 60 Hz frame>" from the median of five runs' real time per iteration.
#include "TestSong.h"
#include "app/Appearance/ColourScheme.h"
#include "app/Appearance/Icons.h"
#include "app/Appearance/RobotoTypefaceLookAndFeel.h"
#include "features/mainview/BeatMarks.h"
#include "features/mainview/WaveformDrawer.h"
#include "kit/ApplicationContext.h"
#include "model/Model.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{
using namespace velmora::Lirado::Features::MainView;

constexpr int viewWidth = 1920;
constexpr int overviewHeight = 138;
constexpr double frameSeconds = 1.0 / 60.0;

class BenchContext : public velmora::ApplicationContext
{
public:
    BenchContext() { lirado::test::openTestSong (model); }

    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    juce::Component& getMainWindowComponent() override { return window; }
    velmora::Lirado::Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commands; }

    juce::UndoManager undo;
    velmora::Lirado::Model::Model model { &undo };
    juce::ApplicationCommandManager commands;
    juce::Component window;
};

BenchContext* context = nullptr;

// One zoom step of 1 px: the visible span grows by the time of one pixel, from 16 s to the whole
// song and back; each step lays the strip out (repainting the bars that moved) and paints it.
void beatMarks (benchmark::State& state)
{
    BeatMarks strip (*context, { true, true, true });
    strip.setBounds (0, 0, viewWidth, strip.getStripHeight (22));
    juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true, juce::SoftwareImageType());

    double endInSeconds = 16.0;
    double direction = 1.0;

    for (auto _ : state)
    {
        endInSeconds += direction * endInSeconds / viewWidth;
        if (endInSeconds > lirado::test::TestSong::lengthInSeconds || endInSeconds < 16.0)
            direction = -direction;

        strip.setTimeRange ({ juce::RelativeTime (0.0), juce::RelativeTime (endInSeconds) }, true);
        juce::Graphics g (image);
        strip.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

// The whole song into a 1920 x 138 image (the expanded overview's height), two-sided, as an opaque
// window's backing image (RGB) holds it. Each drawing covers the last one; clearing the image is
// the view background's cost, not the drawer's.
void waveformDrawer (benchmark::State& state)
{
    WaveformDrawer drawer (*context);
    juce::Image image (juce::Image::RGB, viewWidth, overviewHeight, true, juce::SoftwareImageType());
    const juce::Range<juce::RelativeTime> song (juce::RelativeTime (0.0), juce::RelativeTime (lirado::test::TestSong::lengthInSeconds));

    for (auto _ : state)
    {
        juce::Graphics g (image);
        drawer.draw (g, image.getBounds(), song, juce::Colours::darkblue, juce::Colours::lightblue, false);
        benchmark::DoNotOptimize (image.getPixelAt (viewWidth / 2, overviewHeight / 2));
    }
}

// Five runs each; the budget lines use the median, which other work on the machine disturbs least.
BENCHMARK (beatMarks)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (waveformDrawer)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Prints the usual table and keeps each case's median real time per iteration.
class BudgetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0)
                secondsPerIteration[run.run_name.function_name] = run.real_accumulated_time / static_cast<double> (run.iterations);
    }

    std::map<std::string, double> secondsPerIteration;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    velmora::RobotoTypefaceLookAndFeel lookAndFeel (true);
    velmora::Lirado::Appearance::selectIconSet (false);
    velmora::Lirado::Appearance::applyColourScheme (0, lookAndFeel);

    {
        BenchContext benchContext;
        context = &benchContext;

        BudgetReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);

        for (const auto& [name, seconds] : reporter.secondsPerIteration)
            std::printf ("budget %s %.4f\n", name.c_str(), seconds / frameSeconds);

        context = nullptr;
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    benchmark::Shutdown();
    return 0;
}
