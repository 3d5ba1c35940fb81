/*
 * Provides the fixture that the shell tests share: the main view's content in a visible window,
 * with a fake engine and a command target that records ids instead of acting. The constructor
 * registers the commands and controllers, fills the connections, and only then builds the content
 * and shows the window. Tests then call openSong, change the model or the engine, and read the
 * controls through the accessors. Overlay tokens handed out by the view collect in kept, and the
 * destructor hides them before the window goes.
 */
#pragma once

#include "../overview/OverviewTestSupport.h"
#include "Screenshot.h"

#include "controllers/BookmarkController.h"
#include "features/CommandIds.h"
#include "features/mainview/MainWindowContent.h"
#include "features/mainview/MixerMenu.h"

#include <algorithm>
#include <vector>

namespace shell_test
{
using velmora::Lirado::Features::MainView::BottomBar;
using velmora::Lirado::Features::MainView::Main;
using velmora::Lirado::Features::MainView::MainViewConnections;
using velmora::Lirado::Features::MainView::MainWindowContent;
using velmora::Lirado::Features::MainView::MixerMenu;
using velmora::Lirado::Features::MainView::RightBar;
using namespace velmora::Lirado::CommandUtils;

/** An engine whose answers the test sets; it tells its listeners when asked. */
struct FakeEngine : velmora::Lirado::Features::MainView::MainViewEngine
{
    bool isStartPositionAtLoopStart() override { return startAtLoopStart; }
    bool isLiveInputPluginLoaded() override { return pluginLoaded; }
    void addListener (velmora::Lirado::Engine::Listener* listener) override { listeners.push_back (listener); }
    void removeListener (velmora::Lirado::Engine::Listener* listener) override
    {
        // Removes every entry for this listener; one that was not registered leaves the list as it
        // is.
        listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
    }

    void setStartAtLoopStart (bool atStart)
    {
        // Stored before the listeners are called, so that one asking isStartPositionAtLoopStart
        // from its callback gets the new value.
        startAtLoopStart = atStart;
        for (auto* listener : listeners)
            listener->startPositionAtLoopStartChanged();
    }

    // Tests may write these two fields directly, but that notifies no listener. By default the
    // start lies at the loop start and no plug-in is loaded.
    bool startAtLoopStart = true;
    bool pluginLoaded = false;
    std::vector<velmora::Lirado::Engine::Listener*> listeners;
};

/** The command ids the play bar and the right bar trigger. */
inline const std::vector<int> shellCommandIds { showWaveformInLoopView, showPianoRollInLoopView, toggleShowHidePluginWindow, toggleFocusState,
                                                playPause, toggleMetronome, increaseTempo1Bpm, decreaseTempo1Bpm, transposeUp,
                                                transposeDown, transposeReset, toggleOneOctaveUp, setQuarterSpeed, setHalfSpeed,
                                                setThreeQuarterSpeed, setOriginalSpeed, toggleBookmark, applyStepSizeToLoopLength };

/** The main view's window content in a 1600 x 1000 window (no title bar) over a closed file, with the
    view-state and bookmark controllers, a recording command target for every command the bars
    trigger, a fake engine and two plain components standing for the loop-view and focus view
    contents. */
struct ShellFixture : ::testing::Test
{
    ShellFixture()
    {
        // Each command appends its own id to context.performed when invoked, which is what
        // performed and the tests' comparisons read.
        for (int id : shellCommandIds)
            context.target.addCommand (velmora::Lirado::CommandUtils::createCommand (id, "cmdName" + juce::String (id), "cmdDescription" + juce::String (id),
                                                                                     "cmdCategoryPlayback", {},
                                                                                     [this, id] { context.performed.push_back (id); }));
        // Comes after the loop because the manager registers the commands the target lists at the
        // time of this call.
        context.commandManager.registerAllCommandsForTarget (&context.target);
        host.createControllers();
        host.controllers.add (new velmora::Lirado::BookmarkController (host));

        loopView.setComponentID ("LoopViewStandIn");
        focusView.setComponentID ("FocusViewStandIn");

        // The connections have to be complete before createContent receives them below.
        connections.engine = &engine;
        connections.getFocusViewContent = [this] { return &focusView; };
        connections.keepOverlay = [this] (const velmora::OverlayPlacer::HideToken& token) { kept.push_back (token); };

        content.createContent (host, drawer, connections);

        window = std::make_unique<juce::DocumentWindow> ("main view", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        content.setSize (1600, 1000);
        // The content stays a member of the fixture, so the window must not delete it. The last
        // argument makes the window take the content's size.
        window->setContentNonOwned (&content, true);
        window->setTopLeftPosition (0, 0);
        window->setVisible (true);
        lirado::test::pumpMessagesUntil ([this] { return window->isShowing(); }, 2000);
        lirado::test::pumpMessagesFor (20); // the command buttons learn their commands' state
    }

    ~ShellFixture() override
    {
        // Overlays are hidden while the window and the content still exist. The window goes next,
        // and the short pumping delivers messages still queued before the members are destroyed.
        for (auto& token : kept)
            token.hide (false, true);
        window = nullptr;
        lirado::test::pumpMessagesFor (10);
    }

    /** Opens the test song as the application does: opening, then opened. */
    void openSong()
    {
        // The opening state is set first so that the view passes through the same states as in
        // real use, and the loop-view content is put in once the song is open.
        file().setLoadState (velmora::Lirado::Model::File::State::opening);
        lirado::test::openTestSong (context.model);
        content.setLoopViewContent (&loopView);
    }

    velmora::Lirado::Model::File& file() { return context.model.getFile(); }
    Main& main() { return *content.getMain(); }
    BottomBar& bar() { return *content.getBottomBar(); }
    RightBar& rightBar() { return main().getRightBar(); }

    // True only for a direct child of Main. It looks at the child's own visible flag, not at
    // whether its parents are showing.
    bool isShown (juce::Component& child) { return child.getParentComponent() == &main() && child.isVisible(); }

    /** The visible children of Main, by component id or name. */
    juce::StringArray shownChildren()
    {
        juce::StringArray names;
        for (auto* child : main().getChildren())
            if (child->isVisible())
                names.add (child->getComponentID().isNotEmpty() ? child->getComponentID() : child->getName());
        return names;
    }

    // Tells whether the id was recorded since the list was last cleared, however often.
    bool performed (int id) { return std::count (context.performed.begin(), context.performed.end(), id) > 0; }

    // The order of these members matters. The host and the drawer are built from the context, and
    // the content is given the host, the drawer and the connections, so it is declared after them
    // and destroyed before them.
    timeline_test::TestContext context;
    overview_test::OverviewHost host { context };
    velmora::Lirado::Features::MainView::WaveformDrawer drawer { context };
    FakeEngine engine;
    MainViewConnections connections;
    std::vector<velmora::OverlayPlacer::HideToken> kept;
    juce::Component loopView, focusView;
    MainWindowContent content;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace shell_test
