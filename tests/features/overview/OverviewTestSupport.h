#pragma once

#include "../TimelineTestSupport.h"
#include "MessagePump.h"

#include "controllers/ControllerEngine.h"
#include "controllers/ControllerHost.h"
#include "controllers/SectionController.h"
#include "controllers/ViewStateController.h"
#include "features/mainview/WaveformDrawer.h"
#include "features/mainview/WaveformOverview.h"

#include <vector>

namespace overview_test
{
using velmora::Lirado::Features::MainView::WaveformOverview;
using TimeRange = juce::Range<juce::RelativeTime>;

inline TimeRange seconds (double start, double end)
{
    return { juce::RelativeTime (start), juce::RelativeTime (end) };
}

/** The application as the controllers and the overview see it, over a time-line test context:
    the view-state and section controllers over an engine that records the positions it is sent to;
    message boxes are ignored. [message thread] */
class OverviewHost : public velmora::Lirado::ControllerHost
{
public:
    explicit OverviewHost (timeline_test::TestContext& contextToUse) : context (contextToUse) {}
    ~OverviewHost() override { controllers.clear(); }

    /** Creates the controllers (after the song is opened, as the application does). */
    void createControllers()
    {
        controllers.add (new velmora::Lirado::ViewStateController (*this));
        controllers.add (new velmora::Lirado::SectionController (*this));
        context.undoManager.clearUndoHistory();
    }

    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    juce::Component& getMainWindowComponent() override { return context.mainWindow; }
    velmora::Lirado::Model::Model& getModel() override { return context.model; }
    juce::ApplicationCommandManager& getCommandManager() override { return context.commandManager; }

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
    juce::UndoManager& getUndoManager() override { return context.undoManager; }
    velmora::Lirado::ControllerEngine& getControllerEngine() override { return engine; }

    struct RecordingEngine : velmora::Lirado::ControllerEngine
    {
        void setPosition (juce::RelativeTime position) override { positions.push_back (position.inSeconds()); }
        juce::AudioDeviceManager& getDeviceManager() override { return devices; }

        std::vector<double> positions;
        juce::AudioDeviceManager devices;
    };

    timeline_test::TestContext& context;
    juce::ThreadPool pool { 1 };
    juce::OwnedArray<velmora::Lirado::ControllerBase> controllers;
    juce::AudioFormatManager formats;
    RecordingEngine engine;
};

/** Height of the expanded strip in the tests and pictures, and of the collapsed one. */
constexpr int expandedHeight = 138;
constexpr int collapsedHeight = 52;

/** The overview over the test song (60 s, 4/4 at 120 bpm, bars of 2 s, sections Intro 0 s, Verse
    16 s, Chorus 40 s, bookmarks Riff 8 s and Hook 40 s, loop 8 .. 24 s), expanded, 1920 px wide:
    32 px per second. Recalled bookmarks are recorded by label. */
struct OverviewFixture : ::testing::Test
{
    OverviewFixture() : OverviewFixture (velmora::MusicTheory::TimeSignature::fourFour) {}

    explicit OverviewFixture (velmora::MusicTheory::TimeSignature timeSignature)
    {
        lirado::test::openTestSong (context.model, timeSignature);
        host.createControllers();
        file().viewState.isOverviewExpanded = true;
        overview = std::make_unique<WaveformOverview> (host, drawer);
        overview->setBookmarkRecall ([this] (velmora::Lirado::Model::Bookmark& bookmark) { recalled.push_back (bookmark.label.get()); });
        overview->setBounds (0, 0, 1920, expandedHeight);
        overview->setVisible (true);
    }

    ~OverviewFixture() override
    {
        if (overview != nullptr && overview->isOnDesktop())
            overview->removeFromDesktop();
        overview = nullptr;
        lirado::test::pumpMessagesFor (5);
    }

    velmora::Lirado::Model::File& file() { return context.model.getFile(); }

    bool isShown (juce::Component& child) { return child.getParentComponent() == overview.get() && child.isVisible(); }

    /** The children of the strip among `components`. */
    template <typename T>
    std::vector<T*> shown (const std::vector<T*>& components)
    {
        std::vector<T*> result;
        for (auto* component : components)
            if (isShown (*component))
                result.push_back (component);
        return result;
    }

    /** Puts the strip on the desktop so that real mouse events and fades reach it. */
    juce::ComponentPeer& showOnDesktop()
    {
        overview->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        overview->setVisible (true);
        lirado::test::pumpMessagesUntil ([this] { return overview->isShowing(); }, 2000);
        return *overview->getPeer();
    }

    /** A left click at (x, y) through the strip's window, `time` ms on the event clock. */
    void click (juce::ComponentPeer& peer, int x, int y, juce::int64 time)
    {
        const juce::Point<float> at ((float) x, (float) y);
        for (const auto& [mods, dt] : { std::pair { juce::ModifierKeys(), 0 },
                                        std::pair { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 10 },
                                        std::pair { juce::ModifierKeys(), 20 } })
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, time + dt);
    }

    timeline_test::TestContext context;
    OverviewHost host { context };
    velmora::Lirado::Features::MainView::WaveformDrawer drawer { context };
    std::unique_ptr<WaveformOverview> overview;
    std::vector<juce::String> recalled;
};
} // namespace overview_test
