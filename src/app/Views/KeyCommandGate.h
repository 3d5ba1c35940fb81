#pragma once

#include "features/CommandUtils.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
class Application;
}

namespace velmora::Lirado::Views
{
/** Stands between a window of the application and the application's key mappings, so that a key acts
    only on what the main window shows, whichever window of the program it is pressed in (the main
    window, the plug-in window). While an overlay covers the whole main window (a dialog, a question, a
    message, a progress, loading or start-up overlay), no command but quitting is carried out, and
    while a question or message waits for its answer not even that: the key belongs to the overlay, and
    one pressed in the main window that did not reach it (the keyboard focus had gone to the view
    behind, as when a modal dialog of the system took it while the overlay appeared) is handed to it,
    which takes the focus back; one pressed in another window stays there, but for Return and Escape,
    which answer a waiting question or message there too.
    While the preferences or the library cover the song, only the commands that switch views (the loop
    view's waveform and piano roll return to the main view), open a file, toggle the full screen, the
    main menu or the help, and quit are carried out, and in the library its own: the preview's play key
    and removing the selected song. Menus and the tutorial, which cover nothing, pass the keys they leave
    as they did. Add it as a key listener of the window whose keys it guards. [message thread] */
class KeyCommandGate : public juce::KeyListener
{
public:
    /** Guards keys by what `mainWindow` shows; `commands` carries out the keys let through. Each must
        outlive the gate. */
    KeyCommandGate (Application& application, juce::Component& mainWindow, juce::KeyPressMappingSet& mappings,
                    CommandUtils::CommandKeyListener& commands);

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;

    /** The newest overlay that covers the whole main window and holds its keys, or null. */
    juce::Component* findCoveringOverlay() const;

private:
    juce::Component* getContent() const;
    void handToOverlay (juce::Component& overlay, const juce::KeyPress& key) const;
    void answerFromAnotherWindow (juce::Component& overlay, const juce::KeyPress& key) const;
    bool isAllowedInShownView (juce::CommandID command) const;

    Application& application;
    juce::Component& window;
    juce::KeyPressMappingSet& mappings;
    CommandUtils::CommandKeyListener& commands;
};
} // namespace velmora::Lirado::Views
