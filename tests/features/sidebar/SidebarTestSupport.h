#pragma once

#include "../TimelineTestSupport.h"
#include "MessagePump.h"
#include "Screenshot.h"

#include "controllers/BookmarkController.h"
#include "controllers/ControllerEngine.h"
#include "controllers/ControllerHost.h"
#include "controllers/SectionController.h"
#include "controllers/ViewStateController.h"
#include "features/mainview/CorrectionServices.h"
#include "kit/AlternatingList.h"
#include "kit/EnglishTranslations.h"

#include <functional>
#include <string>
#include <vector>

namespace sidebar_test
{
namespace MV = velmora::Lirado::Features::MainView;
using TimeSpan = juce::Range<juce::RelativeTime>;

inline TimeSpan seconds (double start, double end) { return { juce::RelativeTime (start), juce::RelativeTime (end) }; }

/** The application as the sidebar sees it, over a time-line test context: the view-state, section
    and bookmark controllers over an engine that ignores positions, a real list of life-cycle
    listeners, message boxes ignored. [message thread] */
class SidebarHost : public velmora::Lirado::ControllerHost
{
public:
    explicit SidebarHost (timeline_test::TestContext& contextToUse) : context (contextToUse) {}
    ~SidebarHost() override { controllers.clear(); }

    /** Creates the controllers (after the song is opened, as the application does). */
    void createControllers()
    {
        controllers.add (new velmora::Lirado::ViewStateController (*this));
        controllers.add (new velmora::Lirado::SectionController (*this));
        controllers.add (new velmora::Lirado::BookmarkController (*this));
        context.undoManager.clearUndoHistory();
    }

    /** Tells every life-cycle listener that the application shuts down. */
    void shutDown()
    {
        for (auto* listener : juce::Array<Listener*> (listeners))
            if (listeners.contains (listener))
                listener->applicationShuttingDown();
    }

    void addListener (Listener* listener) override
    {
        if (listener != nullptr)
            listeners.addIfNotAlreadyThere (listener);
    }
    void removeListener (Listener* listener) override { listeners.removeFirstMatchingValue (listener); }
    /** The view-state controller's call when "isProjectSidebarShowing" turns on. */
    void showProjectSidebar() override
    {
        if (onShowProjectSidebar)
            onShowProjectSidebar();
    }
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

    struct QuietEngine : velmora::Lirado::ControllerEngine
    {
        void setPosition (juce::RelativeTime) override {}
        juce::AudioDeviceManager& getDeviceManager() override { return devices; }
        juce::AudioDeviceManager devices;
    };

    timeline_test::TestContext& context;
    juce::ThreadPool pool { 1 };
    juce::OwnedArray<velmora::Lirado::ControllerBase> controllers;
    juce::AudioFormatManager formats;
    QuietEngine engine;
    juce::Array<Listener*> listeners;
    std::function<void()> onShowProjectSidebar;
};

/** Key and time edits, recorded by name. */
struct RecordingEditing : MV::KeyAndTimeEditing
{
    void correctBeats (juce::RelativeTime, velmora::Lirado::Model::Tempo) override { calls.push_back ("correctBeats"); }
    void setSelectedRange (TimeSpan) override { calls.push_back ("setSelectedRange"); }
    void changeTimeSignature (velmora::MusicTheory::TimeSignature) override { calls.push_back ("changeTimeSignature"); }
    void shiftDownbeat (int) override { calls.push_back ("shiftDownbeat"); }
    void resetKeyAndTime() override { calls.push_back ("resetKeyAndTime"); }

    std::vector<std::string> calls;
};

/** A main view without loop view and play bar. */
struct EmptyShell : MV::MainViewShellParts
{
    juce::Component* getLoopViewContent() override { return nullptr; }
    juce::Rectangle<int> getPlayButtonScreenBounds() override { return {}; }
    juce::Rectangle<int> getMetronomeButtonScreenBounds() override { return {}; }
};

/** True when `component` takes clicks itself or for its children. */
inline bool interceptsClicks (const juce::Component& component)
{
    bool self = false, children = false;
    component.getInterceptsMouseClicks (self, children);
    return self || children;
}

/** The test song (sections Intro 0 s, Verse 16 s, Chorus 40 s; bookmarks Riff 8 .. 16 s and Hook
    40 .. 44 s; loop 8 .. 24 s) with its controllers and English texts. */
struct SidebarFixture : ::testing::Test
{
    SidebarFixture()
    {
        velmora::Lirado::installEnglishTranslations();
        lirado::test::openTestSong (context.model);
        host.createControllers();
    }

    ~SidebarFixture() override
    {
        for (auto& window : windows)
            if (window != nullptr && window->isOnDesktop())
                window->removeFromDesktop();

        lirado::test::pumpMessagesFor (5);
    }

    velmora::Lirado::Model::File& file() { return context.model.getFile(); }

    /** Puts `component` on the desktop at `bounds` so that real mouse events reach it. */
    juce::ComponentPeer& showOnDesktop (juce::Component& component, juce::Rectangle<int> bounds)
    {
        component.setBounds (bounds);
        component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        component.setVisible (true);
        windows.emplace_back (&component);
        lirado::test::pumpMessagesUntil ([&component] { return component.isShowing(); }, 2000);
        return *component.getPeer();
    }

    /** A left click at `at` (in `window`'s coordinates) with `mods` held; each click later on the
        event clock than the one before, far enough apart never to count as a double click. */
    void click (juce::Component& window, juce::Point<int> at, juce::ModifierKeys mods = {})
    {
        auto& peer = *window.getPeer();
        const auto position = at.toFloat();
        clock += 2000;
        // Mouse events take their keyboard modifiers from the current state, as the window's own
        // event handling sets it.
        const juce::ScopedValueSetter<juce::ModifierKeys> held (juce::ModifierKeys::currentModifiers, mods);

        for (const auto& [buttons, dt] : { std::pair { juce::ModifierKeys(), 0 },
                                           std::pair { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 10 },
                                           std::pair { juce::ModifierKeys(), 20 } })
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                   mods.withFlags (buttons.getRawFlags()), juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, clock + dt);
    }

    /** The centre of row `index` of `list`, in `window`'s coordinates. */
    static juce::Point<int> rowCentre (juce::Component& window, velmora::AlternatingList& list, int index)
    {
        auto* row = list.getList().getRow (index);
        return window.getLocalPoint (row, row->getLocalBounds().getCentre());
    }

    /** Indices of the rows of `list` that show as selected. */
    static std::vector<int> selectedRows (velmora::AlternatingList& list)
    {
        std::vector<int> result;
        for (int i = 0; i < list.getList().getNumRows(); ++i)
            if (list.getList().getRow (i)->selected)
                result.push_back (i);
        return result;
    }

    timeline_test::TestContext context;
    SidebarHost host { context };
    RecordingEditing editing;
    EmptyShell shell;
    std::vector<juce::Component::SafePointer<juce::Component>> windows;
    juce::int64 clock = 1000;
};
} // namespace sidebar_test
