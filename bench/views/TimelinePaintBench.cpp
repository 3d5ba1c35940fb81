// Paint costs of the time-line foundations at 1920 px with the software renderer, over the 60 s test
// song: the beat-mark strip laid out and painted once per 1 px zoom step, and the waveform drawer
// drawing the whole song; the piano roll's spectrogram at 1920 x 1080 drawn directly for a 10 s view
// and stretched from its cache for a drag frame, and the cache rebuilt for 4- and 60-minute analyses;
// the waveform loop view under the expanded overview in a 1920 x 1080 window repainted as its zoom
// bounds move 1 px a frame.
// Run under an X display (Xvfb). After the table, one line per case:
// "budget <case> <fraction of a 60 Hz frame>" from the median of five runs' real time per iteration.
#include "TestSong.h"
#include "appearance/ColourScheme.h"
#include "appearance/Icons.h"
#include "appearance/RobotoTypefaceLookAndFeel.h"
#include "controllers/ControllerBase.h"
#include "controllers/ControllerEngine.h"
#include "controllers/ControllerHost.h"
#include "controllers/PianoRollLimits.h"
#include "features/mainview/BeatMarks.h"
#include "features/mainview/WaveformDrawer.h"
#include "features/mainview/WaveformOverview.h"
#include "features/pianoroll/PitchEnergies.h"
#include "features/pianoroll/ZoomBoundsSpectrogramView.h"
#include "features/waveformview/LoopViewContent.h"
#include "kit/ApplicationContext.h"
#include "model/Model.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace
{
using namespace velmora::Lirado::Features::MainView;

constexpr int viewWidth = 1920;
constexpr int overviewHeight = 138;
constexpr double frameSeconds = 1.0 / 60.0;

// The application as the views and the overview's mouse helper see it; no controllers run.
class BenchContext : public velmora::Lirado::ControllerHost
{
public:
    BenchContext() { lirado::test::openTestSong (model); }

    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    juce::Component& getMainWindowComponent() override { return window; }
    velmora::Lirado::Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commands; }

    juce::ThreadPool& getThreadPool() override { return pool; }
    juce::OwnedArray<velmora::Lirado::ControllerBase>& getControllers() override { return controllers; }
    juce::AudioFormatManager& getAudioFormatManager() override { return formats; }
    juce::AudioFormatManager& getReaderFormatManager() override { return formats; }
    void showMessage (const juce::String&, const juce::String&, const juce::String&) override {}
    void showQuestion (const juce::String&, const juce::String&, velmora::Function<void (bool)>, const juce::String&,
                       const juce::String&) override {}
    void showWarning (const juce::String&, const juce::String&) override {}
    void showWarningQuestion (const juce::String&, const juce::String&, velmora::Function<void (bool)>, const juce::String&,
                              const juce::String&) override {}
    void showErrorMessage (const juce::String&) override {}
    juce::UndoManager& getUndoManager() override { return undo; }
    velmora::Lirado::ControllerEngine& getControllerEngine() override { return engine; }

    struct SilentEngine : velmora::Lirado::ControllerEngine
    {
        void setPosition (juce::RelativeTime) override {}
        juce::AudioDeviceManager& getDeviceManager() override { return devices; }
        juce::AudioDeviceManager devices;
    };

    juce::UndoManager undo;
    velmora::Lirado::Model::Model model { &undo };
    juce::ApplicationCommandManager commands;
    juce::Component window;
    juce::ThreadPool pool { 1 };
    juce::OwnedArray<velmora::Lirado::ControllerBase> controllers;
    juce::AudioFormatManager formats;
    SilentEngine engine;
};

BenchContext* context = nullptr;

// A spectrogram as dense as the analysis makes: about 43 frames per second (a 1024-sample hop at
// 44.1 kHz), 30 peaks each spread log-uniformly over the piano roll's range, energies from an
// exponential distribution. Seeded.
std::vector<velmora::Lirado::Model::TimedIndexSet> makeSpectrogram (double seconds)
{
    std::mt19937 random (71);
    std::uniform_real_distribution<float> logHz (std::log (30.0f), std::log (2100.0f));
    std::exponential_distribution<float> energy (1.0f);
    const double hopSeconds = 1024.0 / 44100.0;
    std::vector<velmora::Lirado::Model::TimedIndexSet> frames;
    std::vector<float> frequencies (30), magnitudes (30);

    for (double start = 0.0; start < seconds; start += hopSeconds)
    {
        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            frequencies[i] = std::exp (logHz (random));
            magnitudes[i] = energy (random);
        }
        frames.emplace_back (juce::RelativeTime (start), juce::RelativeTime (hopSeconds), frequencies, magnitudes);
    }

    return frames;
}

void useDenseSpectrogram (double seconds)
{
    auto& file = context->model.getFile();
    file.analysis.spectrogram = makeSpectrogram (seconds);
    file.length = juce::RelativeTime (seconds);
}

struct SpectrogramFixture
{
    SpectrogramFixture()
    {
        useDenseSpectrogram (lirado::test::TestSong::lengthInSeconds);
        auto& viewState = context->model.getFile().viewState;
        viewState.spectrogramRange = velmora::Lirado::getPianoRollFrequencyLimits();
        viewState.spectrogramRangePreview = viewState.spectrogramRange.get();
        viewState.zoomBounds = { juce::RelativeTime (20.0), juce::RelativeTime (30.0) };
        viewState.zoomBoundsPreview = viewState.zoomBounds.get();
        view.setBounds (0, 0, viewWidth, 1080);

        // The view queued a rebuild of its own; let it finish so that it does not share the cores.
        for (int i = 0; i < 10000 && view.getNumPendingRebuilds() > 0; ++i)
            juce::Thread::sleep (1);
    }

    juce::ThreadPool pool { 1 };
    velmora::Lirado::Features::PianoRoll::PianoRollActions actions;
    velmora::Lirado::Features::PianoRoll::ZoomBoundsSpectrogramView view { *context, pool, actions };
    juce::Image image { juce::Image::ARGB, viewWidth, 1080, true, juce::SoftwareImageType() };
};

// The spectrogram of a 10 s view drawn from the analysis frames (no preview running).
void spectrogramDirect (benchmark::State& state)
{
    SpectrogramFixture fixture;

    for (auto _ : state)
    {
        juce::Graphics g (fixture.image);
        fixture.view.paint (g);
        benchmark::DoNotOptimize (fixture.image.getPixelAt (0, 0));
    }
}

// One frame of a scroll gesture: the preview differs from the stored range, so the cache is stretched.
void spectrogramCached (benchmark::State& state)
{
    SpectrogramFixture fixture;
    auto& viewState = context->model.getFile().viewState;
    viewState.zoomBoundsPreview = { juce::RelativeTime (20.5), juce::RelativeTime (30.5) };

    for (auto _ : state)
    {
        juce::Graphics g (fixture.image);
        fixture.view.paint (g);
        benchmark::DoNotOptimize (fixture.image.getPixelAt (0, 0));
    }

    viewState.zoomBoundsPreview = viewState.zoomBounds.get();
}

// The whole rebuild of the cache for an analysis of state.range (0) minutes: the copy taken on the
// message thread and the rendering done on the worker.
void spectrogramCacheRebuild (benchmark::State& state)
{
    useDenseSpectrogram (60.0 * static_cast<double> (state.range (0)));
    velmora::Lirado::Features::PianoRoll::CachedSpectrogramImage cache;

    for (auto _ : state)
    {
        auto source = velmora::Lirado::Features::PianoRoll::CachedSpectrogramImage::takeSource (context->model.getFile());
        cache.setContent (velmora::Lirado::Features::PianoRoll::CachedSpectrogramImage::render (source, juce::Colours::darkblue),
                          source.length);
        benchmark::DoNotOptimize (cache.getImage().getPixelAt (0, 0));
    }

    state.counters["imageMB"] = static_cast<double> (cache.getImageSizeInBytes()) / (1024.0 * 1024.0);
}

// The message thread's share of a rebuild: the reference energy and the copy of the frames drawn.
void spectrogramCacheSource (benchmark::State& state)
{
    useDenseSpectrogram (60.0 * static_cast<double> (state.range (0)));

    for (auto _ : state)
        benchmark::DoNotOptimize (velmora::Lirado::Features::PianoRoll::CachedSpectrogramImage::takeSource (context->model.getFile()));
}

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

// The window of the loop-view picture: the expanded overview (138 px) over the waveform loop view
// (bar numbers, grid, waveform, cursor, navigation buttons) in 1920 x 1080, fully repainted while
// the zoom bounds move 1 px a frame through the song and back, the song playing.
void loopView (benchmark::State& state)
{
    auto& file = context->model.getFile();
    file.viewState.loopViewContent = velmora::Lirado::Model::ViewState::LoopViewContent::waveform;
    file.viewState.isOverviewExpanded = true;
    WaveformDrawer drawer (*context);
    velmora::Lirado::Features::WaveformView::LoopViewContent content (*context, drawer);
    WaveformOverview overview (*context, drawer);

    // The window paints its own background, as a top-level window does.
    struct Window : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (findColour (0x3000000)); }
    } window;
    window.setOpaque (true);
    window.addAndMakeVisible (overview);
    window.addAndMakeVisible (content);
    window.setBounds (0, 0, viewWidth, 1080);
    overview.setBounds (0, 0, viewWidth, overviewHeight);
    content.setBounds (0, overviewHeight + 2, viewWidth, 1080 - overviewHeight - 2);

    file.engineState.setPlayPosition (juce::RelativeTime (12.0));
    file.engineState.setPlaying (true);
    juce::Image image (juce::Image::RGB, viewWidth, 1080, true, juce::SoftwareImageType());

    const auto length = juce::RelativeTime (16.0);
    const auto step = length.inSeconds() / viewWidth;
    double start = 0.0;
    double direction = 1.0;

    for (auto _ : state)
    {
        start += direction * step;
        if (start + length.inSeconds() > lirado::test::TestSong::lengthInSeconds || start < 0.0)
            direction = -direction;

        const juce::Range<juce::RelativeTime> range { juce::RelativeTime (start), juce::RelativeTime (start) + length };
        file.viewState.zoomBounds = range;
        file.viewState.zoomBoundsPreview = range;
        juce::Graphics g (image);
        window.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (viewWidth / 2, 540));
    }

    file.engineState.setPlaying (false);
    window.removeAllChildren();
}

// Five runs each; the budget lines use the median, which other work on the machine disturbs least.
BENCHMARK (beatMarks)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (loopView)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (waveformDrawer)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (spectrogramDirect)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (spectrogramCached)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (spectrogramCacheRebuild)->Arg (4)->Arg (60)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (spectrogramCacheSource)->Arg (60)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Prints the usual table and keeps each case's median real time per iteration.
class BudgetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0)
                secondsPerIteration[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.real_accumulated_time / static_cast<double> (run.iterations);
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
