#pragma once

#include "kit/OverlayPlacer.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace velmora::Lirado
{
class ControllerHost;
class ExportController;
} // namespace velmora::Lirado

namespace velmora::Lirado::Features::MainView
{
/** What the main view's nine export commands (100017 to 100025) do and when they are active: they ask
    for the target file where one is needed, check that there is something to export, and hand the work
    to the export controller or to the lead-sheet export overlay. Failures are shown as error messages
    on the message thread, also when an export reports from a pool thread. The command framework
    registers the commands' texts and keys and calls `isActive` and `perform`. [message thread] */
class ExportActions
{
public:
    /** Keeps a shown overlay's token where quitting hides it (the main window). */
    using OverlayKeeper = std::function<void (const velmora::OverlayPlacer::HideToken&)>;

    /** Actions on `application`'s song and export controller; `keepOverlay` may be empty. */
    explicit ExportActions (ControllerHost& application, OverlayKeeper keepOverlay = {});
    ~ExportActions();

    /** True for the ids 100017 to 100025. [any thread] */
    static bool isExportCommand (int commandId) noexcept;

    /** Whether the command can run now: the project, audio-loop and note exports need a ready song;
        the chord and lead-sheet exports are always active. False for other ids. */
    bool isActive (int commandId);

    /** Runs the command; false for an id that is not an export command. */
    bool perform (int commandId);

    /** The save dialog in the export folder, proposing the export controller's name for the song or
        the loop (`scope`, 1 the loop), `extension` (with its dot) and `suffix`; stores the chosen
        folder. The empty file when the user cancelled. */
    juce::File chooseExportFile (int scope, const juce::String& extension, const juce::String& suffix);

    /** True when the piano roll holds a note; otherwise shows "Please draw some notes in the piano roll
        first." and returns false. */
    bool checkNotesForMidiExport();

    /** Exports the notes (content 0; after the note check) or the chords (1) of the song or the loop
        (`scope`) into a MIDI file chosen in the save dialog; a failure is shown. */
    void exportMidi (int scope, int content);

    /** The completion of a project or audio-loop export: a failed result is shown as an error message,
        posted to the message thread. [the returned function: any thread] */
    std::function<void (juce::Result)> makeCompletion();

private:
    ExportController* getExportController();

    ControllerHost& application;
    OverlayKeeper keepOverlay;
    /** Points at the application until these actions are destroyed, for completions that come later. */
    std::shared_ptr<ControllerHost*> lifetime;
};
} // namespace velmora::Lirado::Features::MainView
