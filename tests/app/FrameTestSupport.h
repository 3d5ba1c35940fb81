#pragma once

#include "OfflineAudioDevice.h"
#include "OrdinaryUser.h"
#include "app/Application.h"
#include "app/Views/MainWindow.h"
#include "kit/OverlayPlacer.h"
#include "model/LibraryItem.h"
#include "model/Settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <vector>

namespace juce
{
/** Lets failed expectations show string lists as text. */
inline void PrintTo (const StringArray& lines, std::ostream* out)
{
    *out << "[" << lines.joinIntoString (" | ") << "]";
}
} // namespace juce

namespace lirado::test
{
/** The application with the process-level actions replaced: quitting only notes the request (the
    test runs its own message loop), a restart starts nothing, and the program's parameters are set
    by the test. */
class TestApplication : public velmora::Lirado::Application
{
public:
    juce::StringArray getProgramParameters() const override { return parameters; }

    juce::StringArray parameters;
    int quitCalls = 0;
    int restartStarts = 0;
    bool restartStartSucceeds = true;
    /** When set, stands for the start of the new process (after it is counted) and says whether it
        started, in place of `restartStartSucceeds`. */
    std::function<bool()> startInsteadOfRestartedProcess;

protected:
    void quitMessageLoop() override { ++quitCalls; }
    bool startRestartedProcess() override
    {
        ++restartStarts;
        return startInsteadOfRestartedProcess ? startInsteadOfRestartedProcess() : restartStartSucceeds;
    }
    void endProcessWithJobsRunning() override { ADD_FAILURE() << "a background job did not stop"; }
};

/** Gives each test process a private home, configuration and runtime folder, so that settings files
    and the instance socket never touch the user's or another test's. */
class FrameFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Writes a settings file as a later start would find it; `edit` changes the defaults first. By
        default every start-up overlay is switched off. */
    void writeSettingsFile (const std::function<void (velmora::Lirado::Model::Settings&)>& edit = {});

    /** Builds the application (not initialised) with the offline audio devices of `audioDevices`. */
    std::unique_ptr<TestApplication> makeApplication();

    /** Builds and initialises the application, then waits until the start-up sequence has ended. */
    TestApplication& startApplication (bool waitForStartup = true);

    /** Shuts the application down and destroys it. */
    void stopApplication();

    /** True once the pool has no jobs left. */
    bool waitForIdlePool (int timeoutMs = 60000);
    /** True once the main window shows the main view. */
    bool waitForMainView();

    /** Presses the left button at `position` of `component` through the peer of the desktop window
        that holds it, and releases it `holdMs` later (event time). */
    void click (juce::Component& component, juce::Point<int> position, int holdMs = 500);
    /** Clicks the centre of `component`. */
    void click (juce::Component& component) { click (component, component.getLocalBounds().getCentre()); }
    /** The first button whose text is `text`: `root` itself or one below it; with `onlyVisible`, only
        among components that are visible themselves and whose parents are. Null when there is none. */
    static juce::Button* findButtonWithText (juce::Component& root, const juce::String& text, bool onlyVisible = false);
    /** Brings the main window to the front and waits until it has the keyboard focus. */
    bool focusMainWindow();
    /** Sends a key press to the main window's peer; true when something used it. */
    bool pressKey (int keyCode);

    /** The first overlay of type T shown over the main window, or null. */
    template <typename T>
    T* findOverlay() const
    {
        auto* content = app->getMainWindow().getContentComponent();
        if (content == nullptr)
            return nullptr;
        for (auto* child : content->getChildren())
        {
            if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child))
            {
                if (auto* overlay = dynamic_cast<T*> (container->getOverlay()))
                    return overlay;
            }
        }
        return nullptr;
    }

    /** Creates the song library in its default folder holding items with `ids`; a `version` other than
        the current one is then stored in place of it. */
    static void seedLibrary (const juce::StringArray& ids, const char* version = nullptr);
    /** Creates the song library in its default folder holding `items`. */
    static void seedLibraryItems (const std::vector<velmora::Lirado::LibraryItem>& items);

    /** The lines of the call log that start with `prefix`. */
    static juce::StringArray logLinesStartingWith (const juce::String& prefix);

    /** The audio devices the application finds, offered under the name of the system's device type;
        tests change them before starting the application. */
    std::vector<OfflineDeviceDescription> audioDevices { OfflineDeviceDescription {} };
    OfflineTypeOptions audioDeviceOptions;
    /** Notes "perform <id>" in the call log for every command the command manager carries out
        (startApplication also puts "open dialog" in place of the open-file command's modal dialog,
        which then cancels). */
    class CommandLogger : public juce::ApplicationCommandManagerListener
    {
    public:
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override;
        void applicationCommandListChanged() override {}
    };

    juce::File root;
    std::unique_ptr<TestApplication> app;
    std::unique_ptr<CommandLogger> commandLogger;
    juce::int64 eventTimeMs = 1000;
};
/** A base, placed before the frame fixture, that makes the test's thread (and every thread it starts
    later, the application's among them) an ordinary user (OrdinaryUser) once the X display is open:
    the display's authority file may be readable by root alone. The application then meets the
    permission bits of the files and folders the test closes as an ordinary user does. */
class OrdinaryUserWithDisplay
{
public:
    /** False when the test runs as root and could not become an ordinary user. */
    bool isOrdinary() const { return user.isOrdinary(); }

private:
    static bool openDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

    bool displayOpen = openDisplay();
    OrdinaryUser user;
};

/** The frame fixture with the running application's model holding the 60 s test song (4/4 at
    120 bpm, three sections, a chord per bar, two bookmarks, a waveform summary and spectrogram
    frames; see TestSong.h), opened after the start-up sequence has ended. Defined in
    SongTestSupport.cpp; tests that use it link lirado_test_song. */
class SongFixture : public FrameFixture
{
protected:
    void SetUp() override;

    /** Set before SetUp: the song opens with openTestSongAsFromDisk. */
    bool openAsFromDisk = false;
};

/** Opens the test song (openTestSong) and then picks the waveform for the loop view, as opening a file
    from disk does; without that the loop view shows its drop hint. Defined in SongTestSupport.cpp. */
void openTestSongAsFromDisk (velmora::Lirado::Model::Model& model);
} // namespace lirado::test
