// The assembled main view at 1920 x 1080 while a song plays: the whole application in this process, its
// audio on an offline device that renders at the pace of the wall clock, a generated 40 s song opened and
// analysed through the file controller, the waveform in the loop view. The loop (and with it the loop
// view) is set to 4 s .. 12 s first, a zoom at which the play cursor travels more than a pixel per
// displayed frame, so that a cursor that keeps up with the display moves at every painted frame. For
// 20 s of playback it records how long each painted frame of the window's content took (software
// renderer under Xvfb), how often the loop view's play cursor moved, and, 10 s in, how many steps and
// painted frames one animated loop change (to 12 s .. 20 s) took. The figures are printed against a
// 60 Hz frame (Xvfb's displays refresh at 100 Hz); the loop animation's rate and length, which follow
// the processor's speed, are printed beside them. Last, one line per goal, "goal <name> <measured>
// <limit> <met|missed>": cursor moves per painted frame at least 0.95, frames painted per second at
// least 55, the paint's 99th percentile at most half a 60 Hz frame; a missed goal, or a run that
// painted nothing, makes the bench exit with 1.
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
const juce::Range<juce::RelativeTime> firstLoop { juce::RelativeTime (4.0), juce::RelativeTime (12.0) };
const juce::Range<juce::RelativeTime> secondLoop { juce::RelativeTime (12.0), juce::RelativeTime (20.0) };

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

/** The tallest component of type T below `parent` that shows, or null: of the play cursors, the loop
    view's (the overview's is a thin strip above it). */
template <typename T>
T* findTallestShowing (juce::Component& parent)
{
    T* tallest = nullptr;
    for (auto* child : parent.getChildren())
    {
        auto* found = dynamic_cast<T*> (child);
        if (found == nullptr || ! found->isShowing())
            found = findTallestShowing<T> (*child);
        if (found != nullptr && (tallest == nullptr || found->getHeight() > tallest->getHeight()))
            tallest = found;
    }
    return tallest;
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

            // The first loop, its animation ended, before playing from its start.
            if (auto* viewController = app.getController<ViewStateController>())
                viewController->setLoopBounds (firstLoop);
            lirado::test::pumpMessagesUntil (
                [&] { return view.zoomBoundsPreview.get() == view.zoomBounds.get() && view.zoomBounds.get().getLength().inSeconds() < 20.0; }, 5000);
            lirado::test::pumpMessagesFor (500);

            app.getCommandManager().invokeDirectly (CommandUtils::playPause, false);
            lirado::test::pumpMessagesUntil ([&] { return engineState.isPlaying(); }, 5000);
            Features::MainView::CursorLine* cursor = nullptr;
            // The loop view's cursor shows once the play position is inside the loop view.
            lirado::test::pumpMessagesUntil ([&] { return (cursor = findTallestShowing<Features::MainView::CursorLine> (*content)) != nullptr && cursor->getHeight() > 200; },
                                             2000);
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
                viewController->setLoopBounds (secondLoop);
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
            const auto zoom = view.zoomBounds.get();
            const int cursorAreaWidth = cursor != nullptr && cursor->getParentComponent() != nullptr ? cursor->getParentComponent()->getWidth() : 0;
            const double pixelsPerSecond = cursorAreaWidth / juce::jmax (1.0e-9, zoom.getLength().inSeconds());
            const double framesPerSecond = (double) durations.size() / seconds;
            const double movesPerFrame = durations.empty() ? 0.0 : (double) cursorMoves.moves / (double) durations.size();
            std::printf ("play cursor moves: %d (%.1f per second; %.2f per painted frame), over %d px showing %.2f s .. %.2f s: %.1f px per second, "
                         "%.2f px per painted frame\n",
                         cursorMoves.moves, cursorMoves.moves / seconds, movesPerFrame, cursorAreaWidth, zoom.getStart().inSeconds(), zoom.getEnd().inSeconds(),
                         pixelsPerSecond, pixelsPerSecond / juce::jmax (1.0e-9, framesPerSecond));
            std::printf ("loop animation: %d steps of the shown range over %.0f ms, %d frames painted meanwhile "
                         "(animation timing here: %d frames per second for %.3f s, at most %d steps)\n",
                         animationSteps, animationEndMs > 0.0 ? animationEndMs - animationStartMs : -1.0, animationFrames,
                         timingOfAnimation.frameRate, timingOfAnimation.duration,
                         (int) std::ceil (timingOfAnimation.frameRate * timingOfAnimation.duration) + 1);

            bool missed = false;
            const auto printGoal = [&missed] (const char* name, double measured, double limit, bool atLeast)
            {
                const bool met = atLeast ? measured >= limit : measured <= limit;
                missed = missed || ! met;
                std::printf ("goal %-32s %8.3f %8.3f %s\n", name, measured, limit, met ? "met" : "missed");
            };
            printGoal ("cursor-moves-per-painted-frame", movesPerFrame, 0.95, true);
            printGoal ("frames-painted-per-second", framesPerSecond, 55.0, true);
            printGoal ("paint-p99-of-60hz-frame", p99 / frameMs, 0.5, false);
            if (pixelsPerSecond / juce::jmax (1.0e-9, framesPerSecond) < 1.0)
                std::printf ("(the cursor travelled less than a pixel per painted frame: the moves per frame cannot reach 1)\n");

            if (cursor != nullptr)
                cursor->removeComponentListener (&cursorMoves);
            content->setCachedComponentImage (nullptr);
            app.getCommandManager().invokeDirectly (CommandUtils::playPause, false);
            result = durations.empty() || missed ? 1 : 0;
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
