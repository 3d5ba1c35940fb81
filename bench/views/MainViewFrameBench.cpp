// The assembled main view at 1920 x 1080 while a song plays: the whole application in this process, its
// audio on an offline device that renders at the pace of the wall clock, a generated 40 s song opened and
// analysed through the file controller, the waveform in the loop view. For 20 s of playback it records
// how long each painted frame of the window's content took (software renderer under Xvfb), how often the
// loop view's play cursor moved, and, 10 s in, how many steps and painted frames one animated loop change
// (from the whole song to 8 s .. 24 s) took. The figures are printed against a 60 Hz frame; what the
// program's own rates allow (the engine copies the play position every 25 ms; the loop animation's rate
// and length follow the processor's speed) is printed beside them.
//
//   main_view_frame_bench   (needs an X display of at least 1920 x 1080)
#include "MessagePump.h"
#include "OfflineAudioDevice.h"
#include "SyntheticSong.h"
#include "UniqueTemporaryFolder.h"

#include "app/Application.h"
#include "app/Views/MainWindow.h"
#include "controllers/AudioDeviceController.h"
#include "controllers/FileController.h"
#include "controllers/ViewStateController.h"
#include "engine/Engine.h"
#include "features/CommandIds.h"
#include "features/mainview/PlayCursorLayer.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <sys/stat.h>
#include <vector>

namespace
{
using namespace velmora::Lirado;

constexpr int width = 1920, height = 1080;
constexpr double frameMs = 1000.0 / 60.0;
constexpr int playMs = 20000;

/** The application as the program runs it, without quitting the process's message loop. */
class BenchApplication : public Application
{
protected:
    void quitMessageLoop() override {}
    bool startRestartedProcess() override { return false; }
};

/** Stands in for the content's own painting: times each paint of the component and its children. */
class TimedPaint : public juce::CachedComponentImage
{
public:
    explicit TimedPaint (juce::Component& ownerToUse) : owner (ownerToUse) {}

    void paint (juce::Graphics& g) override
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        owner.paintEntireComponent (g, false);
        const auto end = juce::Time::getMillisecondCounterHiRes();

        if (recording)
            frames.push_back ({ start, end - start });
    }

    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

    struct Frame
    {
        double startMs, durationMs;
    };

    juce::Component& owner;
    std::vector<Frame> frames;
    bool recording = false;
};

/** Counts the moves of a component. */
struct MoveCounter : juce::ComponentListener
{
    void componentMovedOrResized (juce::Component&, bool moved, bool) override
    {
        if (moved && recording)
            ++moves;
    }

    int moves = 0;
    bool recording = false;
};

/** The first component of type T below `parent` that shows, or null. */
template <typename T>
T* findShowing (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child); found != nullptr && found->isShowing())
            return found;
        if (auto* below = findShowing<T> (*child))
            return below;
    }
    return nullptr;
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto index = std::min (values.size() - 1, (size_t) std::ceil (fraction * (double) values.size()) - 1);
    return values[index];
}

int run()
{
    // A home of the bench's own: settings, library and the song.
    const auto home = lirado::test::createUniqueTemporaryFolder ("main-view-frame-bench");
    if (home == juce::File())
        return 1;
    lirado::test::usePrivateHome (home);

    const auto song = home.getChildFile ("song.wav");
    int result = 1;

    {
        juce::UndoManager undo;
        Model::Model model (&undo);
        auto& settings = model.getSettings();
        settings.showWhatsNewScreenOnStartup = false;
        settings.showWelcomeScreenOnStartup = false;
        settings.searchForAmplitubeOnStartup = false;
        settings.lastMainWindowBounds = juce::Rectangle<int> (0, 0, width, height);
        if (! settings.saveToFile (Model::Settings::getSettingsFile(), model.getMixer()) || ! lirado::bench::writeSyntheticSong (song, 40.0 / 60.0))
        {
            home.deleteRecursively();
            return 1;
        }
    }

    {
        BenchApplication app;
        lirado::test::OfflineDeviceDescription device;
        device.renderOnRealTimeThread = true;
        lirado::test::OfflineTypeOptions options;
        options.typeName = AudioDeviceController::systemDeviceTypeName;
        app.getEngine().getDeviceManager().addAudioDeviceType (
            std::make_unique<lirado::test::OfflineAudioDeviceType> (std::vector<lirado::test::OfflineDeviceDescription> { device }, options));
        app.initialise ({});
        auto& file = app.getModel().getFile();

        const auto started = juce::Time::getMillisecondCounterHiRes();
        if (auto* files = app.getController<FileController>())
            files->openFile (juce::URL (song));
        const auto ready = lirado::test::pumpMessagesUntil ([&] { return file.isReady(); }, 180000);
        std::printf ("song open and analysed: %s after %.1f s\n", ready ? "yes" : "no", (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);

        auto& window = app.getMainWindow();
        window.setBounds (0, 0, width, height);
        lirado::test::pumpMessagesFor (2000);
        auto* content = window.getContentComponent();

        if (ready && content != nullptr)
        {
            TimedPaint* timing = new TimedPaint (*content);
            content->setCachedComponentImage (timing);
            MoveCounter cursorMoves;

            auto& view = file.viewState;
            auto& engineState = file.engineState;
            int animationSteps = 0;
            double animationStartMs = 0.0, animationEndMs = 0.0;
            struct PreviewListener : velmora::ModelPropertyListener
            {
                PreviewListener (velmora::ModelProperty<juce::Range<juce::RelativeTime>>& property, std::function<void()> callback)
                    : onChange (std::move (callback))
                {
                    listenTo (property);
                }
                void modelPropertyChanged (velmora::ModelPropertySpec&) override { onChange(); }
                std::function<void()> onChange;
            } previewListener (view.zoomBoundsPreview, [&] {
                if (animationStartMs > 0.0 && animationEndMs == 0.0)
                {
                    ++animationSteps;
                    if (view.zoomBoundsPreview.get() == view.zoomBounds.get())
                        animationEndMs = juce::Time::getMillisecondCounterHiRes();
                }
            });

            app.getCommandManager().invokeDirectly (CommandUtils::playPause, false);
            lirado::test::pumpMessagesUntil ([&] { return engineState.isPlaying(); }, 5000);
            Features::MainView::CursorLine* cursor = nullptr;
            lirado::test::pumpMessagesUntil ([&] { return (cursor = findShowing<Features::MainView::CursorLine> (*content)) != nullptr; }, 2000);
            if (cursor != nullptr)
                cursor->addComponentListener (&cursorMoves);

            const auto from = juce::Time::getMillisecondCounterHiRes();
            timing->recording = true;
            cursorMoves.recording = true;
            lirado::test::pumpMessagesFor (playMs / 2);

            // One animated change of the loop, as a loop step or a click on a section sets it.
            animationStartMs = juce::Time::getMillisecondCounterHiRes();
            const auto framesBefore = timing->frames.size();
            if (auto* viewController = app.getController<ViewStateController>())
                viewController->setLoopBounds ({ juce::RelativeTime (8.0), juce::RelativeTime (24.0) });
            lirado::test::pumpMessagesFor (playMs / 2);
            timing->recording = false;
            cursorMoves.recording = false;
            const auto seconds = (juce::Time::getMillisecondCounterHiRes() - from) / 1000.0;

            int animationFrames = 0;
            for (auto i = framesBefore; i < timing->frames.size(); ++i)
                if (animationEndMs > 0.0 && timing->frames[i].startMs <= animationEndMs + frameMs)
                    ++animationFrames;

            std::vector<double> durations;
            for (const auto& frame : timing->frames)
                durations.push_back (frame.durationMs);
            const auto mean = durations.empty() ? 0.0 : std::accumulate (durations.begin(), durations.end(), 0.0) / (double) durations.size();
            const auto p99 = percentile (durations, 0.99);

            const auto timingOfAnimation = app.getController<ViewStateController>() != nullptr
                                               ? app.getController<ViewStateController>()->getAnimatedRange().getTiming()
                                               : AnimatedRange::Timing {};

            std::printf ("played %.1f s (still playing: %s), window %d x %d\n", seconds, engineState.isPlaying() ? "yes" : "no",
                         window.getWidth(), window.getHeight());
            std::printf ("frames painted: %zu (%.1f per second)\n", durations.size(), (double) durations.size() / seconds);
            std::printf ("paint time per frame: mean %.2f ms = %.3f of a 60 Hz frame (goal 0.25), 99th percentile %.2f ms = %.3f (goal 0.5), longest %.2f ms\n",
                         mean, mean / frameMs, p99, p99 / frameMs, durations.empty() ? 0.0 : *std::max_element (durations.begin(), durations.end()));
            std::printf ("play cursor moves: %d (%.1f per second; the engine copies the position every 25 ms, at most 40 per second)\n",
                         cursorMoves.moves, cursorMoves.moves / seconds);
            std::printf ("loop animation: %d steps of the shown range over %.0f ms, %d frames painted meanwhile "
                         "(animation timing here: %d frames per second for %.3f s, at most %d steps)\n",
                         animationSteps, animationEndMs > 0.0 ? animationEndMs - animationStartMs : -1.0, animationFrames,
                         timingOfAnimation.frameRate, timingOfAnimation.duration,
                         (int) std::ceil (timingOfAnimation.frameRate * timingOfAnimation.duration) + 1);

            if (cursor != nullptr)
                cursor->removeComponentListener (&cursorMoves);
            content->setCachedComponentImage (nullptr);
            app.getCommandManager().invokeDirectly (CommandUtils::playPause, false);
            result = durations.empty() ? 1 : 0;
        }

        app.shutdown();
        lirado::test::pumpMessagesFor (100);
    }

    home.deleteRecursively();
    return result;
}
} // namespace

int main()
{
    // Xlib thread-safe and tolerant of X errors before JUCE opens the display, as in the GUI tests: the
    // application's windows set properties that Xvfb without a window manager refuses.
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = run();
        juce::DeletedAtShutdown::deleteAll();
    }
    return result;
}
