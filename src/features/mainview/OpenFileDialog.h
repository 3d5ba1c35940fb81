#pragma once

#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace velmora::Lirado::Features::MainView
{
/** The dialog of the open-file command. With the desktop's file dialog program (zenity or kdialog)
    available and `preferDesktopDialog` set, that program's window asks; otherwise JUCE's own file
    browser does, in a modal window of its own whose file name field has the keyboard focus (a typed
    path stands there, and Return on an existing file's path opens it), where of the application's key
    commands only Ctrl+Q answers (it quits), and which closes unanswered as soon as the application is
    asked to quit. [message thread; runs a modal loop until the dialog closes] */
class OpenFileDialog
{
public:
    /** Asks for a file matching `patterns` (";"-separated wildcards) under the title `title`, starting
        in `startFolder`; returns it, or nothing when the dialog was cancelled or closed by a quit. */
    static std::optional<juce::File> choose (velmora::ApplicationContext& application, const juce::String& title,
                                             const juce::File& startFolder, const juce::String& patterns,
                                             bool preferDesktopDialog = true);
};
} // namespace velmora::Lirado::Features::MainView
