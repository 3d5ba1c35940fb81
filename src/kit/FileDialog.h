#pragma once

#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora
{
/** The application's file and folder dialogs: the open dialog, the save dialogs of the exports, the
    folder and program choosers of the preferences, the search for a moved song file.

    With the desktop's file dialog program (zenity or kdialog) available and `preferDesktopDialog` set,
    that program's window asks. Otherwise JUCE's own file browser does, in a window of its own that
    takes its keys by the rule of the main window under a covering dialog: of the application's key
    commands only quitting (Ctrl+Q) answers there, and none reaches a window behind; its file name
    field has the keyboard focus once the dialog is on screen, and a character typed before that goes
    to the field; Escape closes the dialog unanswered, also from the field; in the open dialog Return
    on the path of an existing file opens it at once; a save dialog asks before a file is overwritten.
    A quit request closes the dialog unanswered. [message thread] */
class FileDialog
{
public:
    /** What the dialog asks for. */
    enum class Kind
    {
        openFile,   ///< an existing file
        saveFile,   ///< a file to write, existing or not
        chooseFolder ///< an existing folder
    };

    /** One dialog: its kind, title, the folder (or, for a save dialog, the proposed file) it starts
        at, the ";"-separated wildcards of the files it lists (empty: every file) and whether the
        desktop's dialog program may ask instead. */
    struct Request
    {
        Kind kind = Kind::openFile;
        juce::String title;
        juce::File start;
        juce::String patterns;
        bool preferDesktopDialog = true;
    };

    /** Shows the dialog and waits until it is closed: the chosen file or folder, or nothing when it
        was cancelled or closed by a quit. [message thread; runs a modal loop] */
    static std::optional<juce::File> choose (ApplicationContext& application, const Request& request);

    /** Shows the dialog and returns at once; `onClosed` receives the choice (nothing when cancelled
        or closed by a quit) once, on the message thread, unless the returned dialog was deleted
        before: deleting it closes the dialog unanswered. [message thread] */
    static std::unique_ptr<FileDialog> launch (ApplicationContext& application, const Request& request,
                                               std::function<void (std::optional<juce::File>)> onClosed);

    virtual ~FileDialog() = default;

protected:
    FileDialog() = default;
};
} // namespace velmora
