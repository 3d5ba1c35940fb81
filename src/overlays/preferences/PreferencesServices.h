#pragma once

#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace velmora::Lirado
{
class ControllerHost;

namespace Features::Preferences
{
/** What the preferences use of the application beyond its model, command manager and main window:
    leaving the view, restarting the program, moving the song library and asking the user for a file.
    Whoever installs the view fills it; an empty member does nothing (an empty chooser chooses
    nothing). [message thread] */
struct Services
{
    /** See `chooseFile`. */
    using Chooser = std::function<std::optional<juce::File> (const juce::String& title, const juce::File& start, bool chooseDirectory)>;

    /** Returns to the main-window content shown before the preferences. */
    std::function<void()> returnFromPreferences;

    /** Writes the settings, starts the program again and quits. */
    std::function<void()> restart;

    /** Asks the song library to move to `folder` (it may refuse or ask the user first). */
    std::function<void (const juce::File& folder)> changeLibraryDirectory;

    /** Shows a chooser titled `title` that starts at `start` and picks a folder when
        `chooseDirectory` is set, else an existing file; waits until it is closed and returns the
        choice, or nothing when the user cancelled. */
    Chooser chooseFile;

    /** Services over `application`: the library move goes to its library controller and the chooser
        is `makeChooser`'s; `returnFromPreferences` and `restart` stay empty for the caller to fill. */
    static Services makeDefault (ControllerHost& application);

    /** The application's modal file or folder dialog (`velmora::FileDialog`, which takes its keys as
        the main window does under a dialog) as a `chooseFile`; `application` must outlive it. */
    static Chooser makeChooser (velmora::ApplicationContext& application);
};
} // namespace Features::Preferences
} // namespace velmora::Lirado
