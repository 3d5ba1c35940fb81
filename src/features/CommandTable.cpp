/*
 * Holds the application's commands as one constant table and turns its rows into what JUCE's
 * command manager needs. A row joins a command id with the translation keys of its name,
 * description and category, its default key presses, a feature and a kind. Callers reach a row
 * through getCommandTable() or findCommandTableRow(), then pass it to setInfoFromTable() to
 * describe the command or to createCommand() to build one around an action. The functions here
 * never read a row's feature or kind; those are there for the table's users. The table is built
 * once and does not change afterwards.
 */
#include "features/CommandTable.h"

#include <algorithm>

namespace velmora::Lirado::CommandUtils
{
namespace
{
// Short names that keep the rows below readable. They are plain ints because a default key is a
// pair of key code and modifier flags, where 0 means that no modifier is held.
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// Builds the rows in the order in which users of the table will meet them. No pair of key and
// modifier appears in two rows, and a new row must keep it so, or one press would stand for two
// commands. The same key with another modifier is a different press: 'f' alone is
// toggleFocusState, 'f' with Alt is toggleMainMenu. A row may list several presses, as scrollLeft
// does with the left arrow and 'a', or none, as exportProject does; such a command has no default
// shortcut.
std::vector<CommandTableRow> makeTable()
{
    // "Restart" is no key of the translation table: translating it returns it unchanged.
    return {
        { restart, "Restart", "Restart", "cmdCategoryApplication", { { 'r', ctrl } }, CommandFeature::mainView, CommandKind::fixed },
        { openFileFromDisk, "cmdOpenFileFromDiskName", "cmdOpenFileFromDiskDescription", "cmdCategoryApplication", { { 'o', ctrl } }, CommandFeature::mainView, CommandKind::fixed },
        { showMainView, "cmdShowMainViewName", "cmdShowMainViewDescription", "cmdCategoryApplication", { { 't', ctrl } }, CommandFeature::mainView, CommandKind::fixed },
        { showPreferencesView, "cmdShowPreferencesViewName", "cmdShowPreferencesViewDescription", "cmdCategoryApplication", { { ',', ctrl } }, CommandFeature::preferences, CommandKind::fixed },
        { deleteSelectedLibraryItem, "cmdDeleteSelectedLibraryItemName", "cmdDeleteSelectedLibraryItemDescription", "cmdCategoryView", {  }, CommandFeature::libraryView, CommandKind::computed },
        { showHelpOverlay, "cmdShowHelpOverlayName", "cmdShowHelpOverlayDescription", "cmdCategoryApplication", { { juce::KeyPress::F1Key, 0 } }, CommandFeature::helpOverlays, CommandKind::computed },
        { showWaveformInLoopView, "cmdShowWaveformInLoopViewName", "cmdShowWaveformInLoopViewDescription", "cmdCategoryView", { { '1', ctrl } }, CommandFeature::waveformView, CommandKind::computed },
        { showPianoRollInLoopView, "cmdShowPianoRollInLoopViewName", "cmdShowPianoRollInLoopViewDescription", "cmdCategoryView", { { '2', ctrl } }, CommandFeature::pianoRollView, CommandKind::computed },
        { showProjectHistory, "cmdShowProjectHistoryName", "cmdShowProjectHistoryDescription", "cmdCategoryApplication", {  }, CommandFeature::libraryView, CommandKind::fixed },
        { toggleShowHidePluginWindow, "cmdToggleShowHidePluginWindow", "cmdToggleShowHidePluginWindowhDescription", "cmdCategoryView", {  }, CommandFeature::mainView, CommandKind::computed },
        { toggleNoteEditMode, "cmdToggleNoteEditModeName", "cmdToggleNoteEditModeDescription", "cmdCategoryView", { { 'p', 0 } }, CommandFeature::pianoRollView, CommandKind::computed },
        { switchLoopViewContent, "cmdSwitchLoopViewContentName", "cmdSwitchLoopViewContentDescription", "cmdCategoryView", { { juce::KeyPress::tabKey, ctrl } }, CommandFeature::mainView, CommandKind::computed },
        { toggleFocusState, "cmdToggleFocusStateName", "cmdToggleFocusStateDescription", "cmdCategoryPlayback", { { 'f', 0 } }, CommandFeature::focusView, CommandKind::computed },
        { toggleMainMenu, "cmdToggleMainMenuName", "cmdToggleMainMenuDescription", "cmdCategoryView", { { 'f', alt } }, CommandFeature::mainView, CommandKind::computed },
        { toggleProjectSidebar, "cmdToggleProjectSidebarName", "cmdToggleProjectSidebarDescription", "cmdCategoryView", { { 'b', ctrl } }, CommandFeature::mainView, CommandKind::computed },
        { toggleProjectEditSidebar, "cmdToggleProjectEditSidebarName", "cmdToggleProjectEditSidebarDescription", "cmdCategoryView", { { 'e', alt } }, CommandFeature::mainView, CommandKind::computed },
        { toggleFullscreen, "cmdToggleFullscreenName", "cmdToggleFullscreenDescription", "cmdCategoryView", { { juce::KeyPress::F11Key, 0 } }, CommandFeature::mainView, CommandKind::computed },
        { exportProject, "cmdExportProjectName", "cmdExportProjectDescription", "cmdCategoryExport", {  }, CommandFeature::mainView, CommandKind::computed },
        { exportLoop, "cmdExportLoopName", "cmdExportLoopDescription", "cmdCategoryExport", {  }, CommandFeature::mainView, CommandKind::computed },
        { exportSongNotesToMidi, "cmdExportSongNotesToMidiFileName", "cmdExportSongNotesToMidiFileDescription", "cmdCategoryExport", {  }, CommandFeature::mainView, CommandKind::computed },
        { exportLoopNotesToMidi, "cmdExportLoopNotesToMidiFileName", "cmdExportLoopNotesToMidiFileDescription", "cmdCategoryExport", {  }, CommandFeature::mainView, CommandKind::computed },
        { exportLoopNotesToMidiAndOpen, "cmdExportLoopNotesToMidiFileAndOpenName", "cmdExportLoopNotesToMidiFileAndOpenDescription", "cmdCategoryExport", {  }, CommandFeature::mainView, CommandKind::computed },
        { exportSongChordsToMidi, "cmdExportSongChordsToMidiFileName", "cmdExportSongChordsToMidiFileDescription", "cmdCategoryExport", {  }, CommandFeature::mainView, CommandKind::computed },
        { exportLoopChordsToMidi, "cmdExportLoopChordsToMidiFileName", "cmdExportLoopChordsToMidiFileDescription", "cmdCategoryExport", {  }, CommandFeature::mainView, CommandKind::computed },
        { exportSongLeadSheet, "cmdExportSongLeadSheetName", "cmdExportSongLeadSheetDescription", "cmdCategoryExport", {  }, CommandFeature::mainView, CommandKind::computed },
        { exportLoopLeadSheet, "cmdExportLoopLeadSheetName", "cmdExportLoopLeadSheetDescription", "cmdCategoryExport", {  }, CommandFeature::mainView, CommandKind::computed },
        { playPause, "cmdPlayPauseName", "cmdPlayPauseDescription", "cmdCategoryPlayback", { { juce::KeyPress::spaceKey, 0 } }, CommandFeature::mainView, CommandKind::computed },
        { playAlternate, "cmdPlayAlternateName", "cmdPlayAlternateDescription", "cmdCategoryPlayback", { { juce::KeyPress::spaceKey, shift } }, CommandFeature::mainView, CommandKind::computed },
        { toggleMetronome, "cmdToggleMetronomeName", "cmdToggleMetronomeDescription", "cmdCategoryPlayback", { { 'c', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { increaseTempo1Bpm, "cmdIncreaseTempo1BpmName", "cmdIncreaseTempo1BpmDescription", "cmdCategoryPlayback", {  }, CommandFeature::mainView, CommandKind::fixed },
        // '+' and '-' are the tempo's on every layout: where the character needs Shift, its press comes
        // with the Shift modifier and `CommandKeyListener` hands it to the unshifted key's command.
        { increaseTempo5Bpm, "cmdIncreaseTempo5BpmName", "cmdIncreaseTempo5BpmDescription", "cmdCategoryPlayback", { { 'l', 0 }, { '+', 0 } }, CommandFeature::mainView, CommandKind::fixed },
        { decreaseTempo1Bpm, "cmdDecreaseTempo1BpmName", "cmdDecreaseTempo1BpmDescription", "cmdCategoryPlayback", {  }, CommandFeature::mainView, CommandKind::fixed },
        { decreaseTempo5Bpm, "cmdDecreaseTempo5BpmName", "cmdDecreaseTempo5BpmDescription", "cmdCategoryPlayback", { { 'k', 0 }, { '-', 0 } }, CommandFeature::mainView, CommandKind::fixed },
        { transposeUp, "cmdTransposeUpName", "cmdTransposeUpDescription", "cmdCategoryPlayback", { { 'l', shift } }, CommandFeature::mainView, CommandKind::fixed },
        { transposeDown, "cmdTransposeDownName", "cmdTransposeDownDescription", "cmdCategoryPlayback", { { 'k', shift } }, CommandFeature::mainView, CommandKind::fixed },
        { transposeReset, "cmdTransposeResetName", "cmdTransposeResetDescription", "cmdCategoryPlayback", {  }, CommandFeature::mainView, CommandKind::fixed },
        { toggleOneOctaveUp, "cmdToggleOneOctaveUpName", "cmdToggleOneOctaveUpDescription", "cmdCategoryPlayback", { { 'o', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { setQuarterSpeed, "cmdSetQuarterSpeedName", "cmdSetQuarterSpeedDescription", "cmdCategoryPlayback", { { '1', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { setHalfSpeed, "cmdSetHalfSpeedName", "cmdSetHalfSpeedDescription", "cmdCategoryPlayback", { { '2', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { setThreeQuarterSpeed, "cmdSetThreeQuarterSpeedName", "cmdSetThreeQuarterSpeedDescription", "cmdCategoryPlayback", { { '3', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { setOriginalSpeed, "cmdSetOriginalSpeedName", "cmdSetOriginalSpeedDescription", "cmdCategoryPlayback", { { '4', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { toggleLiveInputEnablement, "cmdToggleLiveInputEnablement", "cmdToggleLiveInputEnablementDescription", "cmdCategoryPlayback", {  }, CommandFeature::mainView, CommandKind::computed },
        { toggleChordsEnablement, "cmdToggleChordsEnablement", "cmdToggleChordsEnablementDescription", "cmdCategoryPlayback", {  }, CommandFeature::mainView, CommandKind::computed },
        { toggleBookmark, "cmdToggleBookmarkName", "cmdToggleBookmarkDescription", "cmdCategoryNavigation", { { 'd', ctrl } }, CommandFeature::mainView, CommandKind::computed },
        { applyStepSizeToLoopLength, "cmdApplyStepSizeToLoopLengthName", "cmdApplyStepSizeToLoopLengthDescription", "cmdCategoryNavigation", { { '#', 0 }, { '\'', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { increaseZoomStepSize, "cmdIncreaseZoomStepSizeName", "cmdIncreaseZoomStepSizeDescription", "cmdCategoryNavigation", { { juce::KeyPress::upKey, shift }, { 'w', shift } }, CommandFeature::mainView, CommandKind::fixed },
        { increaseAndApplyZoomStepSize, "cmdIncreaseAndApplyZoomStepSizeName", "cmdIncreaseAndApplyZoomStepSizeDescription", "cmdCategoryNavigation", { { juce::KeyPress::upKey, 0 }, { 'w', 0 } }, CommandFeature::mainView, CommandKind::fixed },
        { decreaseZoomStepSize, "cmdDecreaseZoomStepSizeName", "cmdDecreaseZoomStepSizeDescription", "cmdCategoryNavigation", { { juce::KeyPress::downKey, shift }, { 's', shift } }, CommandFeature::mainView, CommandKind::fixed },
        { decreaseAndApplyZoomStepSize, "cmdDecreaseAndApplyZoomStepSizeName", "cmdDecreaseAndApplyZoomStepSizeDescription", "cmdCategoryNavigation", { { juce::KeyPress::downKey, 0 }, { 's', 0 } }, CommandFeature::mainView, CommandKind::fixed },
        { reduceLoopLengthLeft, "cmdReduceLoopLengthLeftName", "cmdReduceLoopLengthLeftDescription", "cmdCategoryNavigation", { { 'e', shift }, { 'm', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { reduceLoopLengthRight, "cmdReduceLoopLengthRightName", "cmdReduceLoopLengthRightDescription", "cmdCategoryNavigation", { { 'q', 0 }, { ',', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { expandLoopLengthLeft, "cmdExpandLoopLengthLeftName", "cmdExpandLoopLengthLeftDescription", "cmdCategoryNavigation", { { 'q', shift }, { 'n', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { expandLoopLengthRight, "cmdExpandLoopLengthRightName", "cmdExpandLoopLengthRightDescription", "cmdCategoryNavigation", { { 'e', 0 }, { '.', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { scrollLeft, "cmdScrollLeftName", "cmdScrollLeftDescription", "cmdCategoryNavigation", { { juce::KeyPress::leftKey, 0 }, { 'a', 0 } }, CommandFeature::mainView, CommandKind::computed },
        { scrollRight, "cmdScrollRightName", "cmdScrollRightDescription", "cmdCategoryNavigation", { { juce::KeyPress::rightKey, 0 }, { 'd', 0 } }, CommandFeature::mainView, CommandKind::computed },
    };
}
} // namespace

// Gives access to the one table that all callers share. The reference, and pointers to rows taken
// from it, stay valid until the program's static objects are destroyed, because the vector is
// const and so never grows or moves its rows.
const std::vector<CommandTableRow>& getCommandTable()
{
    // Built on the first call, not at program start, so code that runs during static
    // initialisation can use it too. The language makes this first build happen exactly once, even
    // when several threads arrive together.
    static const std::vector<CommandTableRow> table = makeTable();
    return table;
}

// Returns null for an id that has no row, so a caller must test the result before using it. The
// row belongs to the table: it must not be deleted, and it may be kept.
const CommandTableRow* findCommandTableRow (int commandId)
{
    const auto& table = getCommandTable();
    // A linear search from the first row, which is cheap for a table of this size. If an id were
    // listed twice, the first row would win and the second could never be found here, so each id
    // should have a single row.
    const auto found = std::find_if (table.begin(), table.end(), [commandId] (const CommandTableRow& row) { return row.commandId == commandId; });
    // The iterator is turned into a plain pointer only after the test against end(), which must
    // not be dereferenced.
    return found != table.end() ? &*found : nullptr;
}

// Fills in the part of a command's info that is the same whatever the application's state: texts
// and default keys. The id is not touched, so `info` must already have been made for this row's
// command.
void setInfoFromTable (const CommandTableRow& row, juce::ApplicationCommandInfo& info)
{
    // The texts are translated on each call, not when the table is built, so a change of language
    // shows the next time the info is asked for. The last argument replaces all of the info's
    // flags: with 0 the command is active and not ticked. A caller that wants it disabled or
    // ticked must therefore set that after this function, as an earlier setting would be lost.
    info.setInfo (juce::translate (row.nameKey), juce::translate (row.descriptionKey), juce::translate (row.categoryKey), 0);
    // The pairs go in as the row lists them. They are only defaults: the key mappings that JUCE
    // builds from them can be changed later without touching the table.
    addDefaultKeyPresses (info, row.defaultKeys);
}

// Makes a command from a row and the action it is to run; the caller owns the result. It takes the
// row by reference, so a pointer from findCommandTableRow() has to be checked for null before it
// is dereferenced for this call.
std::unique_ptr<StdFunctionCommand> createCommand (const CommandTableRow& row, std::function<void()> perform)
{
    // Calls the overload that takes the fields one by one, not itself; the number of arguments
    // tells them apart. The names go in as untranslated keys, unlike in setInfoFromTable().
    // Feature and kind are not passed on, so a caller that depends on them has to look at the row.
    // The action is moved, which spares a copy of whatever it has captured.
    return createCommand (row.commandId, row.nameKey, row.descriptionKey, row.categoryKey, row.defaultKeys, std::move (perform));
}
} // namespace velmora::Lirado::CommandUtils
