#pragma once

#include "features/FeatureBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::Lirado
{
class FeatureHost;
}

namespace velmora::Lirado::Features::MainView
{
class MainWindowContent;
class WaveformDrawer;

/** The main view's feature: owns the main view's content (installed in the main window whenever the
    view state's "mainWindowContent" becomes the main view), the application's one waveform drawer,
    the 47 main-view commands of the command table (application, view, navigation, playback and
    export) plus Undo and Redo, and the project sidebar overlay. [message thread] */
class Feature : public FeatureBase
{
public:
    /** Id of the Undo command (Ctrl+Z), outside the command table. */
    static constexpr int undoCommandId = 100100;
    /** Id of the Redo command (Ctrl+Shift+Z, Ctrl+Y), outside the command table. */
    static constexpr int redoCommandId = 100101;
    /** Scroll commands run only when more than this has passed since the last one ran, in ms. */
    static constexpr juce::int64 scrollIntervalMs = 50;

    /** Builds the drawer, the empty content and the commands, and starts following the view state. */
    explicit Feature (FeatureHost& application);
    ~Feature() override;

    /** Builds the inside of the main view's content. */
    void initialise() override;

    /** The component in the main view's loop-view slot, or null. */
    juce::Component* getLoopViewContent() const;
    /** Puts `component` (not owned; null empties the slot) in the main view's loop-view slot. */
    void setLoopViewContent (juce::Component* component);

    /** The play bar's play and metronome buttons in screen coordinates. */
    juce::Rectangle<int> getPlayButtonScreenBounds() const;
    juce::Rectangle<int> getMetronomeButtonScreenBounds() const;

    /** The waveform drawer that the main view and the waveform loop view share. */
    WaveformDrawer& getWaveformDrawer() noexcept;

    /** The main view's content. */
    MainWindowContent& getContent() noexcept;

    /** Shows the project sidebar (238 px wide, from below the top bar to the content's bottom, at the
        top bar's left edge) when a song is ready; its hiding, by any means, clears the view state's
        "isProjectSidebarShowing". Replaces a sidebar that is shown already. */
    void showProjectSidebar();
    /** The project sidebar overlay while it is shown, else null. */
    juce::Component* getProjectSidebar() const;

    //==============================================================================
    // Replaceable calls (tests, and the subsystems that are plugged in later).

    /** Shows a modal open dialog titled `title` starting in `startFolder` offering `patterns`
        (";"-separated) and returns the chosen file, or nothing when the user cancelled. */
    using OpenFileChooser = std::function<std::optional<juce::File> (const juce::String& title, const juce::File& startFolder,
                                                                      const juce::String& patterns)>;
    /** Replaces the platform's native open dialog of the open-file command. */
    void setOpenFileChooser (OpenFileChooser chooser);

    /** A monotonic clock in milliseconds. */
    using Clock = std::function<juce::int64()>;
    /** Replaces the scroll throttle's clock (by default the system's monotonic millisecond counter). */
    void setClock (Clock clock);

    /** The bookmark calls of the toggle-bookmark command: toggling the current loop's bookmark and
        whether the current loop has one (by default the bookmark controller's). Empty members do
        nothing and answer false. */
    struct BookmarkCalls
    {
        std::function<void()> toggleBookmarkForLoop;
        std::function<bool()> hasBookmarkForLoop;
    };
    /** Connects the toggle-bookmark command to the bookmark handling. */
    void setBookmarkCalls (BookmarkCalls calls);

    /** What export command `commandId` (100017 .. 100025) does when performed; an empty action does
        nothing. */
    void setExportAction (int commandId, std::function<void()> action);

    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (Feature)
};
} // namespace velmora::Lirado::Features::MainView
