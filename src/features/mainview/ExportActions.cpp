/*
 * Turns an export command id into a file written through the export controller, or into the
 * lead-sheet overlay. The MIDI commands that ask for a file run through exportMidi, which writes
 * it before returning and reports the outcome itself. The project and audio-loop exports instead
 * pass on a callback from makeCompletion. That callback may run after this object is gone, so it
 * reaches the application only through the shared lifetime pointer.
 */
#include "features/mainview/ExportActions.h"

#include "controllers/ControllerHost.h"
#include "controllers/ExportController.h"
#include "features/CommandIds.h"
#include "library/MidiExport.h"
#include "model/Model.h"
#include "overlays/ExportLeadSheetOverlay.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
constexpr int songScope = 0;
constexpr int loopScope = ExportController::loopScope;
} // namespace

ExportActions::ExportActions (ControllerHost& applicationToUse, OverlayKeeper keeper)
    : application (applicationToUse),
      keepOverlay (std::move (keeper)),
      lifetime (std::make_shared<ControllerHost*> (&applicationToUse))
{
}

// The callbacks hold weak pointers, so dropping the last owner already makes their lock fail.
// Clearing the pointee as well covers a callback that still holds a locked pointer: it then reads
// null.
ExportActions::~ExportActions()
{
    *lifetime = nullptr;
}

bool ExportActions::isExportCommand (int commandId) noexcept
{
    // Relies on the export ids being consecutive, with exportProject the lowest and
    // exportLoopLeadSheet the highest. A new export id outside that span would be refused by
    // perform.
    return commandId >= CommandUtils::exportProject && commandId <= CommandUtils::exportLoopLeadSheet;
}

ExportController* ExportActions::getExportController()
{
    return application.getController<ExportController>();
}

bool ExportActions::isActive (int commandId)
{
    switch (commandId)
    {
        case CommandUtils::exportProject:
        case CommandUtils::exportLoop:
        case CommandUtils::exportSongNotesToMidi:
        case CommandUtils::exportLoopNotesToMidi:
        case CommandUtils::exportLoopNotesToMidiAndOpen:
            // An empty piano roll does not disable the note exports here; the user is told about
            // it when the command runs.
            return application.getModel().getFile().isReady();

        case CommandUtils::exportSongChordsToMidi:
        case CommandUtils::exportLoopChordsToMidi:
        case CommandUtils::exportSongLeadSheet:
        case CommandUtils::exportLoopLeadSheet:
            return true;

        default:
            return false;
    }
}

bool ExportActions::perform (int commandId)
{
    if (! isExportCommand (commandId))
        return false;

    // May be null, in which case the branches below export nothing. The command still counts as
    // handled, so perform returns true then, as it does after a cancelled dialog.
    auto* exports = getExportController();

    switch (commandId)
    {
        case CommandUtils::exportProject:
            if (exports != nullptr)
                if (const auto file = chooseExportFile (songScope, ".Lirado", {}); file != juce::File())
                    exports->exportProject (file, makeCompletion());
            break;

        case CommandUtils::exportLoop:
            if (exports != nullptr)
                if (const auto file = chooseExportFile (ExportController::audioLoopScope, ".wav", {}); file != juce::File())
                    exports->exportAudioLoop (file, makeCompletion());
            break;

        case CommandUtils::exportSongNotesToMidi:
            exportMidi (songScope, midiExportNotes);
            break;

        case CommandUtils::exportLoopNotesToMidi:
            exportMidi (loopScope, midiExportNotes);
            break;

        case CommandUtils::exportLoopNotesToMidiAndOpen:
            // The note check stands first, so its message appears even when there is no export
            // controller.
            if (checkNotesForMidiExport() && exports != nullptr)
                exports->exportLoopNotesToMidiAndOpen();
            break;

        case CommandUtils::exportSongChordsToMidi:
            exportMidi (songScope, midiExportChords);
            break;

        case CommandUtils::exportLoopChordsToMidi:
            exportMidi (loopScope, midiExportChords);
            break;

        case CommandUtils::exportSongLeadSheet:
        case CommandUtils::exportLoopLeadSheet:
        {
            // The main window keeps the overlay's token; this copy goes at once.
            const auto token = ExportLeadSheetOverlay::show (application, commandId == CommandUtils::exportLoopLeadSheet);

            if (keepOverlay)
                keepOverlay (token);
            break;
        }

        default:
            break;
    }

    return true;
}

juce::File ExportActions::chooseExportFile (int scope, const juce::String& extension, const juce::String& suffix)
{
    if (auto* exports = getExportController())
        return exports->chooseExportFile (scope, extension, suffix);

    return {};
}

bool ExportActions::checkNotesForMidiExport()
{
    if (! application.getModel().getFile().analysis.notes.isEmpty())
        return true;

    application.showMessage (TRANS ("labelMidiExport"), TRANS ("msgMidiExportDrawNotes"));
    return false;
}

void ExportActions::exportMidi (int scope, int content)
{
    // Checked before the dialog opens, so the user does not choose a file for an export that
    // cannot happen. Chords have no such check.
    if (content == midiExportNotes && ! checkNotesForMidiExport())
        return;

    auto* exports = getExportController();

    if (exports == nullptr)
        return;

    const auto file = chooseExportFile (scope, ".mid", content == midiExportChords ? "chords" : "");

    if (file == juce::File())
        return;

    // The write is finished when this returns, so its result is handled right here and not through
    // makeCompletion.
    const auto result = exports->writeMidiFile (file, scope == loopScope, content);

    if (result.failed())
        application.showErrorMessage (result.getErrorMessage());
    else
        exports->reportExportFinished (file);
}

std::function<void (juce::Result)> ExportActions::makeCompletion()
{
    // Captures a weak pointer and not this, because the export may finish after these actions are
    // destroyed.
    return [weak = std::weak_ptr<ControllerHost*> (lifetime)] (juce::Result result)
    {
        if (result.wasOk())
            return;

        // Called from a pool thread as well: the message box is shown on the message thread only.
        juce::MessageManager::callAsync ([weak, message = result.getErrorMessage()]
                                         {
                                             // Tested when the posted message runs, not when it is
                                             // posted, since the actions can be destroyed in
                                             // between; the message is then dropped.
                                             if (const auto host = weak.lock(); host != nullptr && *host != nullptr)
                                                 (*host)->showErrorMessage (message);
                                         });
    };
}
} // namespace velmora::Lirado::Features::MainView
