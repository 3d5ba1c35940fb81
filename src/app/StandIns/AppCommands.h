#pragma once

// Stand-in until the command catalogue of the features lands: the ids the application frame invokes
// or binds to its buttons.
namespace velmora::Lirado::CommandUtils
{
/** Application command ids. */
enum AppCommand
{
    openFileFromDisk = 100000,
    showMainView = 100001,
    showPreferencesView = 100002,
    deleteSelectedLibraryItem = 100003,
    showHelpOverlay = 100004,
    showProjectHistory = 100007,
    toggleFullscreen = 100016,
    exportProject = 100017,
    exportLoop = 100018,
    exportSongNotesToMidi = 100019,
    exportLoopNotesToMidi = 100020,
    exportLoopNotesToMidiAndOpen = 100021,
    exportSongChordsToMidi = 100022,
    exportLoopChordsToMidi = 100023,
    exportSongLeadSheet = 100024,
    exportLoopLeadSheet = 100025
};
} // namespace velmora::Lirado::CommandUtils
