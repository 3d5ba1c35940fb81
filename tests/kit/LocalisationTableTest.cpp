// The English translation table: every key of the program's list is present, every text quoted for
// the program reads letter for letter as quoted, and lookups behave as the rest of the program expects.
#include "kit/EnglishTranslations.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace
{
using velmora::Lirado::getEnglishTranslationTable;
using velmora::Lirado::installEnglishTranslations;
using velmora::Lirado::replacePlaceholder;

/** Every key of the table, in the order of the program's key list: 68 tooltip keys, 60 errors, 52
    messages, 213 labels and 123 command keys. */
const char* const allKeys[] = {
    "tooltipOverviewTitle", "tooltipOverviewDescription", "tooltipRightBarTitle", "tooltipRightBarDescription",
    "tooltipBottomBarTitle", "tooltipBottomBarDescription", "tooltipWaveformViewTitle", "tooltipWaveformViewDescription",
    "tooltipPianoRollViewTitle", "tooltipPianoRollViewDescription", "tooltipEllipsisMenuTitle", "tooltipEllipsisMenuDescription",
    "tooltipMainMenuTitle", "tooltipMainMenuDescription", "tooltipProjectSidebarToggleButtonTitle", "tooltipProjectSidebarToggleButtonDescription",
    "tooltipProjectSidebarTitle", "tooltipProjectSidebarDescription", "tooltipKeyEditorTitle", "tooltipKeyEditorDescription",
    "tooltipTempoButtonsTitle", "tooltipTempoButtonsDescription", "tooltipTempoEditorTitle", "tooltipTempoEditorDescription",
    "tooltipStepSizeSpinnerTitle", "tooltipStepSizeSpinnerDescription", "tooltipMixerToggleTitle", "tooltipMixerToggleDescription",
    "tooltipMixerBalanceFaderTitle", "tooltipMixerBalanceFaderDescription", "tooltipExpandOverviewButtonTitle", "tooltipExpandOverviewButtonDescription",
    "tooltipBarNumbersTitle", "tooltipBarNumbersDescription", "tooltipChordBarTitle", "tooltipChordBarDescription",
    "tooltipFocusViewTitle", "tooltipFocusViewDescription", "tooltipExpandCollapseFocusViewTitle", "tooltipExpandCollapseFocusViewDescription",
    "tooltipPianoRollEditButtonTitle", "tooltipPianoRollEditButtonDescription", "tooltipPianoRollEditToolbarTitle", "tooltipPianoRollEditToolbarDescription",
    "tooltipMetadataTitle", "tooltipMetadataDescription", "tooltipKeyAndTempoTitle", "tooltipKeyAndTempoDescription",
    "tooltipShowChordsTitle", "tooltipShowChordsDescription", "tooltipBookmarkSectionsTabsTitle", "tooltipBookmarkSectionsTabsDescription",
    "tooltipBookmarksListTitle", "tooltipBookmarksListDescription", "tooltipSectionsListTitle", "tooltipSectionsListDescription",
    "tooltipCreateSectionTitle", "tooltipCreateSectionDescription", "tooltipEditKeyAndTimeTitle", "tooltipEditKeyAndTimeDescription",
    "tooltipKeyAndTimeEditorTitle", "tooltipKeyAndTimeEditorDescription", "tooltipDownbeatEditorTitle", "tooltipDownbeatEditorDescription",
    "tooltipEditBeatGridButtonTitle", "tooltipEditBeatGridButtonDescription", "tooltipResetKeyAndTimeButtonTitle", "tooltipResetKeyAndTimeButtonDescription",
    "errorError", "errorUnhandledException", "errorUnhandledExceptionApplicationWillQuitNow", "errorUnknownException",
    "errorCouldNotCompleteOperation", "errorCouldNotDeleteFile", "errorCouldNotOpenFile", "errorCouldNotOpenFile2",
    "errorCouldNotOpenFileSampleRate", "errorCouldNotDecodeFile", "errorSongFileNotRead", "errorCouldNotAnalyzeFile", "errorCouldNotChangeTimeSignature",
    "errorCouldNotShiftDownbeat", "errorCouldNotCorrectBeatDetection", "errorCouldNotResetBeatDetection", "errorCouldNotRecalculateChords",
    "errorCouldNotMoveLibraryContents", "errorMoveCopyLeft", "errorCouldNotDeleteOldLibraryContents", "errorCouldNotStoreOriginalAudioFileInLibraryTitle", "errorCouldNotStoreOriginalAudioFileInLibrary",
    "errorForSong", "errorNotTheSameAsOriginalAudioFile", "errorIncompatibleProjectVersion", "errorLibraryCouldNotBeOpened", "errorLibraryOutOfReach", "errorLibraryInUse", "errorCouldNotSaveProject", "errorLibraryCouldNotBeCreated",
    "errorLibraryCouldNotBeDeleted", "errorLibraryTooNew", "errorLibraryIsCorruptTitle", "errorLibraryIsCorruptMessage",
    "errorCouldNotImportProject", "errorCouldNotExportProject", "errorCouldNotExportLeadSheet", "errorCannotChangeLibraryDirectoryTo",
    "errorNewLibraryDirectoryNotEmpty", "errorCouldNotExecuteTutorial", "errorOpenAudioDevice", "errorInitializingAudioDevice",
    "errorOverwriteOriginalFile", "errorSongNotSaved", "errorDiskFull", "errorDiskTooFullAt", "errorImportNeedsFreeSpace", "errorOpenNeedsFreeSpace", "errorMoveNeedsFreeSpace", "errorCopyIncomplete", "errorDiskHasFreeSpace", "errorLibraryRowNotWritten", "errorLibraryEntryNotWritten", "errorLibraryLayout", "errorLibraryNotOpen", "errorSettingsNotSaved",
    "errorFileNotFound", "errorFileNotReadable", "errorFileNotDecodable", "errorFileNotRegular", "errorChainedStreamsDiffer", "errorSampleRateChanges", "errorPackageEmpty", "errorPackageNotZip", "errorPackageCutShort", "errorPackageHoldsNothing", "errorPackageWorkFolder", "errorPackageTooLarge", "errorPackageSymbolicLink", "errorPackageEntryOutside", "errorPackageAudioFormat", "errorPackageEntryTwice", "errorPackageEntryTooLarge", "errorPackageEntrySizeWrong", "errorPackageEntryNotRead", "errorPackageNoDocument", "errorPackageNoChecksum", "errorPackageChecksumInvalid", "errorPackageAudioNotDecodable", "errorPackageChecksumWrong", "errorPackageDocumentDamaged", "errorImplausibleLength", "errorImpossibleWavFormat", "errorUnsupportedWavFormat",
    "msgSelectFileToOpen", "msgSelectFileToSave", "msgSelectMissingFileToOpen", "msgSavingBeforeQuit", "msgFinishingBeforeQuit", "msgMovingLibrary", "msgSavingBeforeLibrarySwitch", "msgOpeningLibrary", "msgNoRestartWhileLibraryMoves", "msgLibraryMoveUndone", "msgLibraryMoveUndoneKept", "msgLibraryMoveNotNamed", "msgLibraryMoveUndoneLeft", "msgLibraryMoveFinished",
    "msgConfirmResetKeyAndTime", "msgChangedColourTheme", "msgLibraryWasDeleted", "msgLibraryMustBeUpdated",
    "msgConfigureAudioSetup", "msgAudioSetupProblem", "msgCheckAudioSetup", "msgNoSoundDeviceOpened", "msgTestSoundCannotPlay",
    "msgAudioDeviceStopped", "msgNoSoundServer", "msgMidiExportDrawNotes",
    "msgDowngradeProjectTitle", "msgDowngradeProject", "msgSongAudioReplacedTitle", "msgSongAudioReplaced", "msgSongAudioReplacedQuestion",
    "msgLocatedAudioDiffersTitle", "msgLocatedAudioDiffers", "msgLocatedAudioDiffersQuestion", "msgResettingKeyAndTime", "msgOrphanItemFolders", "msgSongNotReopened",
    "msgLibrarySetAside", "msgSettingsDamagedTitle", "msgSettingsDamaged", "msgSettingsDamagedKeptAs", "msgSettingsDamagedNotKept", "msgSettingsMissing", "msgSettingsDamagedLibraryKept", "msgSettingsLibraryOutOfReach", "msgSongFoldersKept", "msgRebuildLibraryQuestion", "msgRebuildingLibrary", "msgLibraryRebuilt", "msgLibraryRebuildSkipped",
    "msgExportFinishedTitle", "msgExportFinished", "msgNoChordProOpenedExport", "msgNothingOpenedLeadSheet", "msgNoProgramOpenedExport",
    "msgLinkNotOpenedTitle", "msgLinkNotOpened",
    "labelOk",
    "labelCancel", "labelClose", "labelYes", "labelNo", "labelOpenAsNewSong", "labelOpenWithCorrections",
    "labelInitialAudioSetup", "labelNext", "labelContinue", "labelTestAudioSetup",
    "labelOpenAudioControlPanel", "labelOpenPluginSettings", "labelUpdateLibrary", "labelWelcome",
    "labelTutorials", "labelShowTutorials", "labelDownloadingTutorialLinks", "labelNoTutorialsAvailable", "labelTutorialVideosNeedContentServer",
    "labelFirstSteps", "labelWhatsNew", "labelWhatsNewInLirado", "labelTooltipMode",
    "labelHelpMode", "labelMoreHelpAndTutorials", "labelHelpOverview", "labelDetailedHelp",
    "labelHelpClickToToggle", "labelDropAudioFileHere", "labelCurrentProject", "labelProjectHistory",
    "labelOpen", "labelSettings", "labelDeleteLibrary", "labelNewLibrary", "labelRebuildLibrary", "labelNotNow", "labelOpeningSong", "labelNotSaved",
    "labelProcessing", "labelLoadingDemoProject", "labelSondexs", "labelAddPluginSearchPath",
    "labelRemovePluginSearchPath", "labelScanningPlugins", "labelScanningForAmplitube", "labelAmplitubeNotInstalled",
    "labelGetAmplitube", "labelAmplitubeInstallationDefect", "labelTryReinstallingAmplitube", "labelAmplitubeFound",
    "labelShouldUseAmplitubeAsDefault", "labelAmplitubeSearchStopped", "labelAmplitubeSearchStoppedDetail", "labelScanningPluginsDone", "labelScanningPlugin", "labelFailedToLoadPlugin",
    "labelCancelledScanningPlugin", "labelExportingProject", "labelExportingAudioLoop", "labelExportLeadSheet",
    "labelExportAs", "labelChordPro", "labelPlainText", "labelOpenAfterExport",
    "labelConvertToPdfUsingChordPro", "labelGeneralSettings", "labelPluginSettings", "labelDefaultAppsSettings",
    "labelProjectLibrarySettings", "labelAudioSettings", "labelKeyboardShortcuts", "labelFollowPlayCursorOnStepSizeChange",
    "labelRestartPlaybackOnLoopStartChange", "labelRestoreAllParametersWhenLoadingBookmark", "labelUpdateAllParametersOfSelectedBookmark", "labelAutoPrelistenWhileChordEditing",
    "labelContinuePlaybackFromLastStopPosition", "labelColourTheme", "labelColourThemeLight", "labelColourThemeDark",
    "labelChangeColourTheme", "labelLanguage", "labelLanguageEnglish", "labelLanguageGerman",
    "labelShowWelcomeScreenOnStartup", "labelShowWhatsNewScreenOnStartup", "labelChordBarMode", "labelChordBarModeNormal",
    "labelChordBarModeScrolling", "labelChordBarModeScrollingXL", "labelTuningFrequency", "labelNoteLevelWhenScrubbing",
    "labelLibraryDirectory", "labelChooseLibraryDirectory", "labelOverwriteExistingLibraryTitle", "labelOverwriteExistingLibraryDescription",
    "labelChangeLibraryDirectoryTitle", "labelChangeLibraryDirectoryDescription", "labelChangeLibraryDirectoryButton", "labelChangeAndMoveLibraryDirectoryButton",
    "labelStoreOriginalAudioFileInLibrary", "labelDisableStoreOriginalAudioFileInLibrary", "labelConfirmDeleteOriginalAudioFileInLibrary", "labelConfirmDeleteOriginalAudioFileInLibraryOk",
    "labelConfirmDeleteOriginalAudioFileInLibraryCancel", "labelExportOriginalAudioFile", "labelOverwriteExistingProjectTitle", "labelOverwriteExistingProjectDescription",
    "labelOverwrite", "labelDefaultMidiApp", "labelChooseDefaultMidiApp", "labelChordProApp",
    "labelLocateChordProApp", "labelPluginSearchPath", "labelLocatePluginSearchPath", "labelDefaultInputPlugin",
    "labelInputPlugin", "labelPluginWindowAlwaysOnTopToggle", "labelSearchForAmplitubeOnStartupToggle", "labelPluginChangeWarning",
    "labelNoPlugin", "labelUseSystemAudioDevices", "labelAudioDeviceType", "labelSampleRate",
    "labelBufferSize", "labelOutputDeviceName", "labelOutputChannels", "labelInputDeviceName",
    "labelInputChannel", "labelAddKeyboardShortcut", "labelPressKeyboardShortcut", "labelChangeKeyboardShortcut",
    "labelRemoveKeyboardShortcut", "labelKeyboardShortcutAssignedTo", "labelConfirmReassignKeyboarShortcutTitle", "labelConfirmReassignKeyboarShortcutDescription",
    "labelDeleteLibraryItemTitle", "labelDeleteLibraryItemDescription", "labelExport", "labelProject",
    "labelAudioLoop", "labelMidiNotes", "labelMidiNotesSong", "labelMidiNotesLoop",
    "labelMidiNotesLoopAndOpen", "labelMidiChords", "labelMidiChordsSong", "labelMidiChordsLoop",
    "labelMidiChordsLoopAndOpen", "labelMidiExport", "labelLeadSheet", "labelLeadSheetSong",
    "labelLeadSheetLoop", "labelSelectedProject", "labelRemove", "labelCreateChord",
    "labelChangeChordsThisChordOnly", "labelChangeChordsAllInLoop", "labelChangeChordsAllInSection", "labelChangeChordsAllInSameSections",
    "labelChangeChordsEverywhere", "labelSongLevel", "labelPluginEnable", "labelInputLevel",
    "labelNoteSynthLevel", "labelChordsLevel", "labelMetronomeLevel", "labelInvert",
    "labelSection", "label4Bars", "labelBar", "labelBeat",
    "labelWave", "labelPiano", "labelOct", "labelMajor",
    "labelMinor", "labelEdit", "labelSnapToGrid", "labelGrid32",
    "labelGrid16", "labelGrid8", "labelGrid4", "labelGrid2",
    "labelTriplets", "labelDrawABar", "labelBarWasDrawn", "labelBarTooShort",
    "labelBarTooLong", "labelShowChords", "labelCreateNewSection", "labelNewSection",
    "labelRecent", "labelLastWeek", "labelLastMonth", "labelBefore",
    "labelBookmarks", "labelSections", "labelArtists", "labelAlbums",
    "labelSongs", "labelSaveButton", "labelDeleteButton", "labelSelectPluginLabel",
    "labelKey", "labelTime", "labelDownbeat", "labelTempo",
    "labelEditBeatGrid", "labelResetKeyAndTime", "labelFactoryPresetSubMenu", "cmdCategoryApplication",
    "cmdCategoryView", "cmdCategoryPlayback", "cmdCategoryNavigation", "cmdCategoryExport",
    "cmdShowMainViewName", "cmdShowMainViewDescription", "cmdShowHelpOverlayName", "cmdShowHelpOverlayDescription",
    "cmdToggleMainMenuName", "cmdToggleMainMenuDescription", "cmdToggleProjectSidebarName", "cmdToggleProjectSidebarDescription",
    "cmdToggleProjectEditSidebarName", "cmdToggleProjectEditSidebarDescription", "cmdToggleFullscreenName", "cmdToggleFullscreenDescription",
    "cmdToggleShowHidePluginWindow", "cmdToggleShowHidePluginWindowhDescription", "cmdToggleLiveInputEnablement", "cmdToggleLiveInputEnablementDescription",
    "cmdToggleChordsEnablement", "cmdToggleChordsEnablementDescription", "cmdToggleBookmarkName", "cmdToggleBookmarkDescription",
    "cmdToggleNoteEditModeName", "cmdToggleNoteEditModeDescription", "cmdShowProjectHistoryName", "cmdShowProjectHistoryDescription",
    "cmdShowLibraryName", "cmdShowLibraryDescription", "cmdShowPreferencesViewName", "cmdShowPreferencesViewDescription",
    "cmdShowWaveformInLoopViewName", "cmdShowWaveformInLoopViewDescription", "cmdShowPianoRollInLoopViewName", "cmdShowPianoRollInLoopViewDescription",
    "cmdToggleFocusStateName", "cmdToggleFocusStateDescription", "cmdSwitchLoopViewContentName", "cmdSwitchLoopViewContentDescription",
    "cmdOpenFileFromDiskName", "cmdOpenFileFromDiskDescription", "cmdExportProjectName", "cmdExportProjectDescription",
    "cmdExportLoopName", "cmdExportLoopDescription", "cmdExportSongNotesToMidiFileName", "cmdExportSongNotesToMidiFileDescription",
    "cmdExportLoopNotesToMidiFileName", "cmdExportLoopNotesToMidiFileDescription", "cmdExportLoopNotesToMidiFileAndOpenName", "cmdExportLoopNotesToMidiFileAndOpenDescription",
    "cmdExportSongChordsToMidiFileName", "cmdExportSongChordsToMidiFileDescription", "cmdExportLoopChordsToMidiFileName", "cmdExportLoopChordsToMidiFileDescription",
    "cmdExportSongLeadSheetName", "cmdExportSongLeadSheetDescription", "cmdExportLoopLeadSheetName", "cmdExportLoopLeadSheetDescription",
    "cmdDeleteSelectedLibraryItemName", "cmdDeleteSelectedLibraryItemDescription", "cmdToggleCorrectionModeName", "cmdToggleCorrectionModeDescription",
    "cmdShiftDownbeatLeftName", "cmdShiftDownbeatLeftDescription", "cmdShiftDownbeatRightName", "cmdShiftDownbeatRightDescription",
    "cmdTogglePinLoopLengthName", "cmdTogglePinLoopLengthDescription", "cmdApplyStepSizeToLoopLengthName", "cmdApplyStepSizeToLoopLengthDescription",
    "cmdIncreaseZoomStepSizeName", "cmdIncreaseZoomStepSizeDescription", "cmdIncreaseAndApplyZoomStepSizeName", "cmdIncreaseAndApplyZoomStepSizeDescription",
    "cmdDecreaseZoomStepSizeName", "cmdDecreaseZoomStepSizeDescription", "cmdDecreaseAndApplyZoomStepSizeName", "cmdDecreaseAndApplyZoomStepSizeDescription",
    "cmdReduceLoopLengthLeftName", "cmdReduceLoopLengthLeftDescription", "cmdReduceLoopLengthRightName", "cmdReduceLoopLengthRightDescription",
    "cmdExpandLoopLengthLeftName", "cmdExpandLoopLengthLeftDescription", "cmdExpandLoopLengthRightName", "cmdExpandLoopLengthRightDescription",
    "cmdScrollLeftName", "cmdScrollLeftDescription", "cmdScrollRightName", "cmdScrollRightDescription",
    "cmdPlayPauseName", "cmdPlayPauseDescription", "cmdPlayAlternateName", "cmdPlayAlternateDescription",
    "cmdToggleMetronomeName", "cmdToggleMetronomeDescription", "cmdIncreaseTempo1BpmName", "cmdIncreaseTempo1BpmDescription",
    "cmdIncreaseTempo5BpmName", "cmdIncreaseTempo5BpmDescription", "cmdDecreaseTempo1BpmName", "cmdDecreaseTempo1BpmDescription",
    "cmdDecreaseTempo5BpmName", "cmdDecreaseTempo5BpmDescription", "cmdTransposeUpName", "cmdTransposeUpDescription",
    "cmdTransposeDownName", "cmdTransposeDownDescription", "cmdTransposeResetName", "cmdTransposeResetDescription",
    "cmdToggleOneOctaveUpName", "cmdToggleOneOctaveUpDescription", "cmdSetQuarterSpeedName", "cmdSetQuarterSpeedDescription",
    "cmdSetHalfSpeedName", "cmdSetHalfSpeedDescription", "cmdSetThreeQuarterSpeedName", "cmdSetThreeQuarterSpeedDescription",
    "cmdSetOriginalSpeedName", "cmdSetOriginalSpeedDescription",
};

// One expected lookup: a translation key and the English text it must give. It is a plain
// aggregate, so the test tables are written as brace lists and the loops unpack a row with a
// structured binding. The binding goes by position, key first and text second, so swapping the two
// members would make the loops translate the text and compare it with the key, and it would still
// compile, as both have the same type.
struct QuotedText
{
    // Passed to TRANS as it stands, so its spelling and letter case must match the table entry
    // exactly. A misspelt key does not raise an error in the lookup: TRANS hands the key back, and
    // the test then fails because the key differs from the quoted text.
    const char* key;
    // Expected result after the table's escapes are resolved: the "\n" written here is a real line
    // break, and "\"" a real double quote. Spaces count too, which is why some rows keep a blank
    // before or after a line break, as in "Balance the original song audio (blue)\n and the
    // click".
    const char* text;
};

/** The English texts as the descriptions of the overlays, views, commands and preferences quote them
    (written here independently of the table). Keys whose wording nobody quotes are left out. */
const QuotedText quotedTexts[] = {
    { "tooltipOverviewTitle", "Overview" },
    { "tooltipOverviewDescription", "Navigate through the song\nand select your current loop region." },
    { "tooltipRightBarTitle", "Side bar" },
    { "tooltipRightBarDescription", "Control volume balance,\nselect loop view mode\nand dial the step size." },
    { "tooltipBottomBarTitle", "Play bar" },
    { "tooltipBottomBarDescription", "Control your playback, bookmarks,\nmetronome, filtering, speed and pitch." },
    { "tooltipWaveformViewTitle", "Waveform loop view" },
    { "tooltipWaveformViewDescription", "Shows the loop region you're working on.\nAlso shows the chords and can be toggled to piano roll view.\nUse the navigation controls to move forward or expand/shrink the loop both ways." },
    { "tooltipPianoRollViewTitle", "Piano roll loop view" },
    { "tooltipPianoRollViewDescription", "Shows the loop region you're working on.\nAlso shows the chords and can be toggled to waveform view.\nUse the navigation controls to move forward or expand/shrink the loop both ways." },
    { "tooltipEllipsisMenuTitle", "Export Menu" },
    { "tooltipEllipsisMenuDescription", "Export the project, the audio loop or\nmidi (only available if notes have been added in pianoroll)" },
    { "tooltipMainMenuTitle", "Main Menu" },
    { "tooltipMainMenuDescription", "Switch between the current project,\nproject history, open file dialog and settings" },
    { "tooltipProjectSidebarToggleButtonTitle", "Project side bar toggle" },
    { "tooltipProjectSidebarToggleButtonDescription", "Open and close project side bar.\nView and edit song info.\nManage bookmarks and edit sections" },
    { "tooltipProjectSidebarTitle", "Project side bar" },
    { "tooltipProjectSidebarDescription", "View and edit musical song information.\nView, select and manage bookmarks and edit sections.\n" },
    { "tooltipKeyEditorTitle", "Current playback key" },
    { "tooltipKeyEditorDescription", "Shows the current playback key.\nuse arrows or drag to pitch up and down." },
    { "tooltipTempoButtonsTitle", "Tempo shortcut buttons" },
    { "tooltipTempoButtonsDescription", "Quickly change the playback tempo." },
    { "tooltipTempoEditorTitle", "Current playback tempo" },
    { "tooltipTempoEditorDescription", "Shows the current playback tempo.\nuse arrows or drag to change the tempo." },
    { "tooltipStepSizeSpinnerTitle", "Step size dial" },
    { "tooltipStepSizeSpinnerDescription", "Choose the current stepsize. The step size\nis used for navigating through the song\nand for expanding or shrinking the current loop." },
    { "tooltipMixerToggleTitle", "Mixer" },
    { "tooltipMixerToggleDescription", "Opens the mixer" },
    { "tooltipMixerBalanceFaderTitle", "Balance Fader" },
    { "tooltipMixerBalanceFaderDescription", "Balance the original song audio (blue)\n and the click and synths (red)." },
    { "tooltipExpandOverviewButtonTitle", "Overview expansion" },
    { "tooltipExpandOverviewButtonDescription", "Expands the overview and shows \nthe full waveform and bookmarks (as little stars)." },
    { "tooltipBarNumbersTitle", "Time line" },
    { "tooltipBarNumbersDescription", "Shows the current bar number. Click here to set\na new playback start position or\ndrag to set a temporary loop." },
    { "tooltipChordBarTitle", "Chords" },
    { "tooltipChordBarDescription", "Shows the detected chords. Right click\n the chord to edit and long press to move or delete it." },
    { "tooltipFocusViewTitle", "Focus" },
    { "tooltipFocusViewDescription", "Draw an rectangle around what you want to focus on.\nx-axis is the left-right panning and y-axis is the frequency." },
    { "tooltipExpandCollapseFocusViewTitle", "Focus view toggle" },
    { "tooltipExpandCollapseFocusViewDescription", "Click to expand or collapse the Focus view if enabled." },
    { "tooltipPianoRollEditButtonTitle", "Piano roll edit" },
    { "tooltipPianoRollEditButtonDescription", "Draw notes in the pianoroll.\nClick to add a note, and click the note again to delete it.\nClick, hold and drag to add and resize a note.\n Drag a note at the left to move and at the right to resize it." },
    { "tooltipPianoRollEditToolbarTitle", "Edit quantization bar" },
    { "tooltipPianoRollEditToolbarDescription", "Shows the current quantization setting for piano roll editing.\nThe chosen quantization will apply to all notes added afterwards." },
    { "tooltipMetadataTitle", "Song info" },
    { "tooltipMetadataDescription", "Shows cover, album title\nand artist if available" },
    { "tooltipKeyAndTempoTitle", "Key & tempo" },
    { "tooltipKeyAndTempoDescription", "Shows detected key and tempo.\nCan be modified by clicking Edit Key & Tempo." },
    { "tooltipShowChordsTitle", "Show Chords Toggle" },
    { "tooltipShowChordsDescription", "Enable/Disable the display of chords" },
    { "tooltipBookmarkSectionsTabsTitle", "Bookmark & sections tabs" },
    { "tooltipBookmarkSectionsTabsDescription", "Switch between the list editors for\nbookmarks and sections below." },
    { "tooltipBookmarksListTitle", "Bookmark list editor" },
    { "tooltipBookmarksListDescription", "Shows all bookmarks sorted by position.\nClick to select bookmark, click again to rename bookmark.\nAdd and remove bookmarks with the Star icon in the Play bar.\n Bookmarks are also shown in the expanded Overview bar. " },
    { "tooltipSectionsListTitle", "Section list editor" },
    { "tooltipSectionsListDescription", "Shows all sections sorted by position.\nClick to select section, click again to rename section.\nEdit sections by setting the boundaries of the\nnew section in the loop view and click the 'Create New Section' button." },
    { "tooltipCreateSectionTitle", "Create a new section" },
    { "tooltipCreateSectionDescription", "Create a new section from the current loop view. Adjust the boundaries of the loop view\nso that they match the new section you want to define and hit the button.\nThe new section will overwrite enclosed existing sections and\n adjust the boundaries of the adjacent ones." },
    { "tooltipEditKeyAndTimeTitle", "Edit analysis results" },
    { "tooltipEditKeyAndTimeDescription", "In case the analysis failed the results can be edited here." },
    { "tooltipKeyAndTimeEditorTitle", "Edit key and time signature" },
    { "tooltipKeyAndTimeEditorDescription", "Correct the key and time signature analysis results.\n Editing the key will also recalculate the chords.\n Editing the time signature will readjust the change the beat grid." },
    { "tooltipDownbeatEditorTitle", "Shift the downbeat" },
    { "tooltipDownbeatEditorDescription", "In case the beat tracking is correct but\n the downbeat is wrong it can be shifted here." },
    { "tooltipEditBeatGridButtonTitle", "Open the beat grid editor" },
    { "tooltipEditBeatGridButtonDescription", "Allows to edit the beat & tempo tracking.\n Set the boundaries of the loop view to more than one bar.\n Open the beat grid editor and draw the real bar in the loop view.\n Adjust the bar until it loops perfectly and click the checkmark." },
    { "tooltipResetKeyAndTimeButtonTitle", "Reset Edits" },
    { "tooltipResetKeyAndTimeButtonDescription", "Reverts all edits to its original state after initial analysis." },
    { "errorError", "Error" },
    { "errorCouldNotCompleteOperation", "Could not complete the operation." },
    { "errorCouldNotDeleteFile", "Could not delete file" },
    { "errorCouldNotOpenFile", "Could not open file" },
    { "errorCouldNotOpenFileSampleRate", "Could not open file. Its sample rate is less than % Hz." },
    { "errorCouldNotDecodeFile", "Could not decode file" },
    { "errorSongFileNotRead", "Playback stopped: the song's audio file could not be read. Press Play to try again." },
    { "errorCouldNotMoveLibraryContents", "Could not move library contents" },
    { "errorCouldNotDeleteOldLibraryContents", "Library contents have been copied to the new location,\nbut some of the contents in the old location \n\"%\"\ncould not be deleted." },
    { "errorCouldNotStoreOriginalAudioFileInLibraryTitle", "Store original audio files in project library" },
    { "errorCouldNotStoreOriginalAudioFileInLibrary", "Could not store the original audio file in the library location." },
    { "errorForSong", "Song:" },
    { "errorNotTheSameAsOriginalAudioFile", "Could not load the audio file because it has not the same contents as the original file." },
    { "errorIncompatibleProjectVersion", "Could not open project because it was written by a\ndifferent version of Lirado with an incompatible project file format." },
    { "errorLibraryCouldNotBeOpened", "The Lirado library could not be opened:\n\"%\"\nYour work will not be saved." },
    { "errorLibraryCouldNotBeCreated", "The Lirado library could not be created:\n\"%\"\nYour work will not be saved." },
    { "errorLibraryCouldNotBeDeleted", "The Lirado library could not be deleted." },
    { "errorLibraryTooNew", "Your Lirado library is newer than your Lirado version and cannot be read. In order to use an older Lirado version in parallel you can set another library location in the settings." },
    { "errorLibraryIsCorruptTitle", "Lirado library is corrupt" },
    { "errorLibraryIsCorruptMessage", "The library is corrupt and cannot be read:\n\"%\"\n\nDo you want to start over with an empty library?\nThe damaged library file is not deleted: it is kept\nin the same folder under a new name." },
    { "errorCouldNotImportProject", "Could not import project." },
    { "errorCouldNotExportProject", "Could not export project." },
    { "errorCouldNotExportLeadSheet", "Could not export lead sheet." },
    { "errorCannotChangeLibraryDirectoryTo", "Cannot change project library location to:\n%" },
    { "errorNewLibraryDirectoryNotEmpty", "The new project library location is not empty!\nCannot change project library location to:\n%" },
    { "errorCouldNotExecuteTutorial", "Could not execute tutorial script." },
    { "errorOpenAudioDevice", "Error opening audio device" },
    { "errorInitializingAudioDevice", "Audio device initialization" },
    { "errorOverwriteOriginalFile", "Can't overwrite the original audio file of the project." },
    { "errorSongNotSaved", "\"%\" was not saved." },
    { "errorDiskFull", "The disk is full." },
    { "errorLibraryRowNotWritten", "The song's entry could not be written into the library database. Another program may be using the database." },
    { "errorLibraryEntryNotWritten", "The song's entry could not be written into the library database." },
    { "errorLibraryLayout", "The library database does not have the layout Lirado reads and writes (%), so the song list cannot be read from it or written into it." },
    { "errorLibraryNotOpen", "The library is not open." },
    { "errorSettingsNotSaved", "Your settings could not be saved: changes made to them will not be kept unless a later save works. The settings file:" },
    { "errorFileNotFound", "The file was not found." },
    { "errorFileNotReadable", "The file cannot be read: you have no permission to read it, or it is a folder." },
    { "errorFileNotDecodable", "It is not an audio file that Lirado can decode." },
    { "errorFileNotRegular", "It is not a regular file but a pipe, a device or a socket, which Lirado does not read." },
    { "errorSampleRateChanges", "Its sample rate changes part-way through, from % Hz to % Hz, which Lirado cannot play as one song." },
    { "errorImplausibleLength", "Its header claims a length that a file of its size cannot hold: the file is damaged." },
    { "errorImpossibleWavFormat", "Its header states a sample format that no WAV file has (a sample size or a frame size that cannot be true): the file is damaged." },
    { "errorUnsupportedWavFormat", "It is a WAV file in a sample format that Lirado does not read: %." },
    { "errorDiskTooFullAt", "The disk at \"%\" is too full." },
    { "errorImportNeedsFreeSpace", "The import needs % MB of free space on that disk." },
    { "errorOpenNeedsFreeSpace", "Opening this song needs % MB of free space on that disk." },
    { "errorDiskHasFreeSpace", "It has % MB free." },
    { "msgSettingsDamagedTitle", "Settings reset" },
    { "msgSettingsDamaged", "Your settings could not be read (the file is damaged) and were reset to their defaults." },
    { "msgSettingsDamagedKeptAs", "The damaged file was kept as:" },
    { "msgSettingsDamagedNotKept", "The damaged file could not be kept as:" },
    { "msgSettingsDamagedLibraryKept", "Your song library stays where it was:" },
    { "msgSettingsLibraryOutOfReach", "Your song library stays where it was, though it cannot be reached now (is the disk it lies on connected?):" },
    { "errorLibraryOutOfReach", "It cannot be reached: its folder holds nothing of the library now, as happens when the disk it lies on is not connected." },
    { "errorMoveCopyLeft", "What was copied so far could not be removed and stays in:" },
    { "msgSettingsMissing", "Your settings file was not found, so your settings were reset to their defaults." },
    { "msgLibraryMoveNotNamed", "The next start would not find your song library in its new folder, so it was not moved to:" },
    { "msgLibraryMoveUndoneLeft", "The move was undone. Some of the copy there could not be removed: the next start removes it. Your songs stay in:" },
    { "labelAmplitubeSearchStopped", "The search for Amplitube was stopped at its time limit" },
    { "labelAmplitubeSearchStoppedDetail", "Some plug-in files took too long to examine: press Scan in Preferences > Plug-ins to examine them." },
    { "msgSelectFileToOpen", "Please select the audio file you want to load..." },
    { "msgSelectFileToSave", "Please select the file you want to save to..." },
    { "msgSelectMissingFileToOpen", "The file \"%\" is missing. If you have moved or renamed it, please select the new location of the file..." },
    { "msgConfirmResetKeyAndTime", "This will reset all your changes to the song key, the beat grid, the chords and the time signature." },
    { "msgChangedColourTheme", "Lirado will restart now to apply the new colour theme." },
    { "msgLibraryWasDeleted", "The library was deleted and a new library was created successfully." },
    { "msgLibraryMustBeUpdated", "The library was written by an older version\nof Lirado and must be updated.\n\nIf you update the library you won't\nbe able to open it with older versions of Lirado.\n\nIf you don't update the library\nyour work in the current session won't be saved." },
    { "msgConfigureAudioSetup", "Please configure your audio setup now." },
    { "msgAudioSetupProblem", "There was a problem with your audio setup" },
    { "msgCheckAudioSetup", "Please check your audio setup." },
    { "msgNoSoundDeviceOpened", "No sound device could be opened" },
    { "msgTestSoundCannotPlay", "The test sound cannot play" },
    { "msgAudioDeviceStopped", "The device stopped (its sound server may have ended); it is opened again as soon as it is back." },
    { "msgMidiExportDrawNotes", "Please draw some notes in the piano roll first." },
    { "msgDowngradeProjectTitle", "Downgrade project?" },
    { "msgDowngradeProject", "This project was written using a newer version of Lirado.\nIf you open it, data that is used by new features in the new version will be reset." },
    { "msgResettingKeyAndTime", "Resetting key and time..." },
    { "msgOrphanItemFolders", "% song folders in the library have no entry in the library. They are kept here:" },
    { "msgSongNotReopened", "\"%\" was not opened again: the program ended while it was opening this song last time." },
    { "labelOk", "Ok" },
    { "labelCancel", "Cancel" },
    { "labelClose", "Close" },
    { "labelYes", "Yes" },
    { "labelNo", "No" },
    { "labelInitialAudioSetup", "Initial audio setup" },
    { "labelNext", "Next" },
    { "labelTestAudioSetup", "Test" },
    { "labelOpenAudioControlPanel", "Open control panel" },
    { "labelOpenPluginSettings", "Open plug-in settings" },
    { "labelUpdateLibrary", "Update library" },
    { "labelWelcome", "Welcome to" },
    { "labelTutorials", "Tutorials" },
    { "labelShowTutorials", "Show tutorials" },
    { "labelDownloadingTutorialLinks", "Updating tutorial list..." },
    { "labelNoTutorialsAvailable", "Currently no tutorials are available." },
    { "labelTutorialVideosNeedContentServer", "Tutorial videos need an internet connection and a content server,\nand none is set (dynamicContentEndpoint in the settings file)." },
    { "labelFirstSteps", "First steps" },
    { "labelWhatsNew", "What's new" },
    { "labelWhatsNewInLirado", "What's new in Lirado" },
    { "labelTooltipMode", "Tooltip mode" },
    { "labelHelpMode", "Help mode" },
    { "labelMoreHelpAndTutorials", "More Help & Tutorials" },
    { "labelHelpOverview", "Overview" },
    { "labelDetailedHelp", "Detailed Help" },
    { "labelHelpClickToToggle", "Please double-click anywhere or\nclick here to switch to" },
    { "labelDropAudioFileHere", "Drop audio file here." },
    { "labelDeleteLibrary", "Delete library" },
    { "labelNewLibrary", "New library" },
    { "labelOpeningSong", "Opening song" },
    { "labelNotSaved", "(not saved)" },
    { "labelProcessing", "Processing" },
    { "labelLoadingDemoProject", "Loading demo project" },
    { "labelSondexs", "Scan" },
    { "labelAddPluginSearchPath", "Add" },
    { "labelRemovePluginSearchPath", "Del" },
    { "labelScanningPlugins", "Scanning plug-ins..." },
    { "labelScanningForAmplitube", "Scanning for Amplitube..." },
    { "labelAmplitubeNotInstalled", "Amplitube is not installed" },
    { "labelGetAmplitube", "Get Amplitube" },
    { "labelAmplitubeInstallationDefect", "Amplitube installation seems to be defect" },
    { "labelTryReinstallingAmplitube", "Try to re-install amplitube or turn off the startup check." },
    { "labelAmplitubeFound", "Amplitube was found" },
    { "labelShouldUseAmplitubeAsDefault", "Use as default plug-in in new projects?" },
    { "labelScanningPluginsDone", "Available plug-ins" },
    { "labelScanningPlugin", "Scanning % ..." },
    { "labelFailedToLoadPlugin", "Failed to load %" },
    { "labelCancelledScanningPlugin", "Cancelled scanning %" },
    { "labelExportingProject", "Exporting project" },
    { "labelExportingAudioLoop", "Exporting audio loop" },
    { "labelExportLeadSheet", "Export lead sheet" },
    { "labelExportAs", "Export as" },
    { "labelChordPro", "ChordPro" },
    { "labelPlainText", "Plain text" },
    { "labelOpenAfterExport", "Open after export" },
    { "labelConvertToPdfUsingChordPro", "Convert to PDF using ChordPro" },
    { "labelGeneralSettings", "General settings" },
    { "labelPluginSettings", "Plug-in settings" },
    { "labelDefaultAppsSettings", "Default apps" },
    { "labelProjectLibrarySettings", "Project library settings" },
    { "labelAudioSettings", "Audio settings" },
    { "labelKeyboardShortcuts", "Keyboard shortcuts" },
    { "labelFollowPlayCursorOnStepSizeChange", "Follow play cursor on zoom step size change" },
    { "labelRestartPlaybackOnLoopStartChange", "Restart playback on loop start change" },
    { "labelRestoreAllParametersWhenLoadingBookmark", "Restore all parameters upon reloading a bookmark" },
    { "labelUpdateAllParametersOfSelectedBookmark", "Update all parameters of selected bookmark" },
    { "labelAutoPrelistenWhileChordEditing", "Auto-prelisten while editing chords" },
    { "labelContinuePlaybackFromLastStopPosition", "Continue playback from last stop position" },
    { "labelColourTheme", "Colour theme" },
    { "labelColourThemeLight", "Light" },
    { "labelColourThemeDark", "Dark" },
    { "labelChangeColourTheme", "Change colour theme" },
    { "labelShowWelcomeScreenOnStartup", "Show tutorial screen on startup" },
    { "labelShowWhatsNewScreenOnStartup", "Show this screen on startup" },
    { "labelChordBarMode", "Chord bar" },
    { "labelChordBarModeNormal", "S" },
    { "labelChordBarModeScrolling", "M" },
    { "labelChordBarModeScrollingXL", "L" },
    { "labelTuningFrequency", "Playback tuning frequency" },
    { "labelNoteLevelWhenScrubbing", "Note level when scrubbing" },
    { "labelLibraryDirectory", "Project library location" },
    { "labelChooseLibraryDirectory", "Choose project library location..." },
    { "labelOverwriteExistingLibraryTitle", "Overwrite existing library?" },
    { "labelOverwriteExistingLibraryDescription", "There already exists a Lirado library at\n\"%\"\nProceeding will overwrite it." },
    { "labelChangeLibraryDirectoryTitle", "Change project library location" },
    { "labelChangeLibraryDirectoryDescription", "Do you want to also move all library content to\n\"%\"?" },
    { "labelChangeLibraryDirectoryButton", "Change" },
    { "labelChangeAndMoveLibraryDirectoryButton", "Change & move" },
    { "labelStoreOriginalAudioFileInLibrary", "Store original audio files in project library" },
    { "labelDisableStoreOriginalAudioFileInLibrary", "Disable storing original audio files in library" },
    { "labelConfirmDeleteOriginalAudioFileInLibrary", "Do you also want to delete all copies\nof the original audio files in the library?" },
    { "labelConfirmDeleteOriginalAudioFileInLibraryOk", "Delete copies" },
    { "labelConfirmDeleteOriginalAudioFileInLibraryCancel", "Keep copies" },
    { "labelExportOriginalAudioFile", "Embed original audio file in exported projects" },
    { "labelOverwriteExistingProjectTitle", "Overwrite existing project" },
    { "labelOverwrite", "Overwrite" },
    { "labelDefaultMidiApp", "Default app to open MIDI files" },
    { "labelChooseDefaultMidiApp", "Choose default app to open MIDI files..." },
    { "labelChordProApp", "Path to ChordPro" },
    { "labelLocateChordProApp", "Locate chordpro or wxchordpro ..." },
    { "labelPluginSearchPath", "Plug-in search path" },
    { "labelLocatePluginSearchPath", "Select additional plug-in search path..." },
    { "labelDefaultInputPlugin", "Default input plug-in" },
    { "labelInputPlugin", "Input plug-in" },
    { "labelPluginWindowAlwaysOnTopToggle", "Pin plug-in window on top" },
    { "labelSearchForAmplitubeOnStartupToggle", "Search for Amplitube on startup" },
    { "labelPluginChangeWarning", "Changing the plug-in will remove all plug-in settings from the current project." },
    { "labelNoPlugin", "No plug-in" },
    { "labelUseSystemAudioDevices", "Use system default audio devices" },
    { "labelAudioDeviceType", "Audio device type" },
    { "labelSampleRate", "Sample rate" },
    { "labelBufferSize", "Buffer size" },
    { "labelOutputDeviceName", "Output device" },
    { "labelOutputChannels", "Output channels" },
    { "labelInputDeviceName", "Input device" },
    { "labelInputChannel", "Input channel" },
    { "labelAddKeyboardShortcut", "Add" },
    { "labelPressKeyboardShortcut", "Please press a combination now..." },
    { "labelChangeKeyboardShortcut", "Change" },
    { "labelRemoveKeyboardShortcut", "Remove" },
    { "labelKeyboardShortcutAssignedTo", "This combination is currently assigned to \"%\"." },
    { "labelConfirmReassignKeyboarShortcutTitle", "Re-assign shortcut" },
    { "labelConfirmReassignKeyboarShortcutDescription", "Do you want to re-assign it to \"%\"?" },
    { "labelDeleteLibraryItemTitle", "Remove project from library" },
    { "labelDeleteLibraryItemDescription", "Do you want to remove \"%\" from the library?\nAll your changes for this project will be lost." },
    { "labelExport", "Export" },
    { "labelMidiExport", "MIDI export" },
    { "labelCreateChord", "Create" },
    { "labelChangeChordsThisChordOnly", "This chord only" },
    { "labelChangeChordsAllInLoop", "All in loop" },
    { "labelChangeChordsAllInSection", "All in section" },
    { "labelChangeChordsAllInSameSections", "All in same sections" },
    { "labelChangeChordsEverywhere", "Everywhere" },
    { "labelSongLevel", "Song" },
    { "labelPluginEnable", "Fx" },
    { "labelInputLevel", "Input" },
    { "labelNoteSynthLevel", "Notes" },
    { "labelChordsLevel", "Chords" },
    { "labelMetronomeLevel", "Click" },
    { "labelSection", "Sect" },
    { "label4Bars", "4Bars" },
    { "labelBar", "Bar" },
    { "labelBeat", "Beat" },
    { "labelSnapToGrid", "Snap" },
    { "labelGrid32", "1/32" },
    { "labelGrid16", "1/16" },
    { "labelGrid8", "1/8" },
    { "labelGrid4", "1/4" },
    { "labelGrid2", "1/2" },
    { "labelTriplets", "Triplets" },
    { "labelDrawABar", "Draw a bar..." },
    { "labelBarWasDrawn", "Press play to hear the bar looped." },
    { "labelBarTooShort", "Too short!" },
    { "labelBarTooLong", "Too long!" },
    { "labelCreateNewSection", "Create new Section" },
    { "labelNewSection", "New" },
    { "labelRecent", "Recent" },
    { "labelLastWeek", "Last week" },
    { "labelLastMonth", "Last month" },
    { "labelBefore", "Before" },
    { "labelBookmarks", "Bookmarks" },
    { "labelArtists", "Artists" },
    { "labelAlbums", "Albums" },
    { "labelSongs", "Songs" },
    { "labelSaveButton", "SAVE" },
    { "labelDeleteButton", "DELETE" },
    { "labelSelectPluginLabel", "Plug-in Setup" },
    { "labelKey", "Key" },
    { "labelTime", "Time" },
    { "labelDownbeat", "Downbeat" },
    { "labelTempo", "Tempo" },
    { "labelEditBeatGrid", "Edit Beat Grid" },
    { "labelResetKeyAndTime", "Reset Key & Time" },
    { "cmdCategoryApplication", "Application" },
    { "cmdCategoryView", "View" },
    { "cmdCategoryPlayback", "Playback" },
    { "cmdCategoryNavigation", "Navigation" },
    { "cmdCategoryExport", "Export" },
    { "cmdShowMainViewName", "Main view" },
    { "cmdShowMainViewDescription", "Show main view" },
    { "cmdShowHelpOverlayName", "Toggle tooltips" },
    { "cmdShowHelpOverlayDescription", "Show/hide tooltips" },
    { "cmdToggleMainMenuName", "Main menu" },
    { "cmdToggleMainMenuDescription", "Toggle main menu" },
    { "cmdToggleProjectSidebarName", "Toggle project sidebar" },
    { "cmdToggleProjectSidebarDescription", "Toggle project sidebar" },
    { "cmdToggleProjectEditSidebarName", "Toggle project sidebar and edit key & time" },
    { "cmdToggleProjectEditSidebarDescription", "Toggle project sidebar and edit key & time" },
    { "cmdToggleFullscreenName", "Toggle fullscreen" },
    { "cmdToggleFullscreenDescription", "Toggle fullscreen" },
    { "cmdToggleShowHidePluginWindow", "Toggle Plug-in Window" },
    { "cmdToggleShowHidePluginWindowhDescription", "Toggle Plug-in Window" },
    { "cmdToggleLiveInputEnablement", "Toggle Live Input active/inactive" },
    { "cmdToggleLiveInputEnablementDescription", "Toggle Live Input active/inactive" },
    { "cmdToggleChordsEnablement", "Toggle Chords active/inactive" },
    { "cmdToggleChordsEnablementDescription", "Toggle Chords active/inactive" },
    { "cmdToggleBookmarkName", "Toggle bookmark" },
    { "cmdToggleBookmarkDescription", "Add/remove bookmark for current selected loop.\nSee left project bar for list of bookmarks." },
    { "cmdToggleNoteEditModeName", "Toggle note edit mode" },
    { "cmdToggleNoteEditModeDescription", "In edit mode click in pianoroll to\ndraw midi notes of selected length." },
    { "cmdShowProjectHistoryName", "Project history" },
    { "cmdShowProjectHistoryDescription", "Show project history" },
    { "cmdShowPreferencesViewName", "Preferences" },
    { "cmdShowPreferencesViewDescription", "Show preferences" },
    { "cmdShowWaveformInLoopViewName", "Waveform view" },
    { "cmdShowWaveformInLoopViewDescription", "Show waveform in loop view" },
    { "cmdShowPianoRollInLoopViewName", "Piano roll view" },
    { "cmdShowPianoRollInLoopViewDescription", "Show piano roll in loop view" },
    { "cmdToggleFocusStateName", "Toggle focus mode" },
    { "cmdToggleFocusStateDescription", "Switch between Focus On, Focus Inverse and Focus Off" },
    { "cmdSwitchLoopViewContentName", "Switch loop view content" },
    { "cmdSwitchLoopViewContentDescription", "Switch loop view content" },
    { "cmdOpenFileFromDiskName", "Open file" },
    { "cmdOpenFileFromDiskDescription", "Open file from disk" },
    { "cmdExportProjectName", "Export project" },
    { "cmdExportProjectDescription", "Export project" },
    { "cmdExportLoopName", "Export audio loop" },
    { "cmdExportLoopDescription", "Export audio loop" },
    { "cmdExportSongNotesToMidiFileName", "Export song notes to MIDI" },
    { "cmdExportSongNotesToMidiFileDescription", "Export song notes to MIDI file" },
    { "cmdExportLoopNotesToMidiFileName", "Export loop notes to MIDI" },
    { "cmdExportLoopNotesToMidiFileDescription", "Export loop notes to MIDI file" },
    { "cmdExportLoopNotesToMidiFileAndOpenName", "Export loop notes to MIDI & open" },
    { "cmdExportLoopNotesToMidiFileAndOpenDescription", "Export loop notes to MIDI file and open it" },
    { "cmdExportSongChordsToMidiFileName", "Export song chords to MIDI" },
    { "cmdExportSongChordsToMidiFileDescription", "Export song chords to MIDI file" },
    { "cmdExportLoopChordsToMidiFileName", "Export loop chords to MIDI" },
    { "cmdExportLoopChordsToMidiFileDescription", "Export loop chords to MIDI file" },
    { "cmdExportSongLeadSheetName", "Export song lead sheet" },
    { "cmdExportSongLeadSheetDescription", "Export song lead sheet" },
    { "cmdExportLoopLeadSheetName", "Export loop lead sheet" },
    { "cmdExportLoopLeadSheetDescription", "Export loop lead sheet" },
    { "cmdDeleteSelectedLibraryItemName", "Delete selected library item" },
    { "cmdDeleteSelectedLibraryItemDescription", "Delete selected library item" },
    { "cmdApplyStepSizeToLoopLengthName", "Apply step size to loop length" },
    { "cmdApplyStepSizeToLoopLengthDescription", "Set the loop length to the currently chosen step size" },
    { "cmdIncreaseZoomStepSizeName", "Increase step size" },
    { "cmdIncreaseZoomStepSizeDescription", "Increase the zoom step size" },
    { "cmdIncreaseAndApplyZoomStepSizeName", "Increase and apply step size" },
    { "cmdIncreaseAndApplyZoomStepSizeDescription", "Increase and apply the zoom step size" },
    { "cmdDecreaseZoomStepSizeName", "Decrease step size" },
    { "cmdDecreaseZoomStepSizeDescription", "Decrease the zoom step size" },
    { "cmdDecreaseAndApplyZoomStepSizeName", "Decrease and apply step size" },
    { "cmdDecreaseAndApplyZoomStepSizeDescription", "Decrease and apply the zoom step size" },
    { "cmdReduceLoopLengthLeftName", "Reduce loop length left" },
    { "cmdReduceLoopLengthLeftDescription", "Reduce the loop length by on the left by chosen step size\n(see step size dial in the right side bar)" },
    { "cmdReduceLoopLengthRightName", "Reduce loop length right" },
    { "cmdReduceLoopLengthRightDescription", "Reduce the loop length on the right by chosen step size\n(see step size dial in the right side bar)" },
    { "cmdExpandLoopLengthLeftName", "Expand loop length left" },
    { "cmdExpandLoopLengthLeftDescription", "Expand the loop length to the left by chosen step size\n(see step size dial in the right side bar)" },
    { "cmdExpandLoopLengthRightName", "Expand loop length right" },
    { "cmdExpandLoopLengthRightDescription", "Expand the loop length to the right by chosen step size\n(see step size dial in the right side bar)" },
    { "cmdScrollLeftName", "Move left" },
    { "cmdScrollLeftDescription", "Move loop backward by chosen step size\n(see step size dial in the right side bar)" },
    { "cmdScrollRightName", "Move right" },
    { "cmdScrollRightDescription", "Move loop forward by chosen step size\n(see step size dial in the right side bar)" },
    { "cmdPlayPauseName", "Play/stop" },
    { "cmdPlayPauseDescription", "Toggle between playing and stopped state. \nRight click to open options: play looped, play to end" },
    { "cmdPlayAlternateName", "Play using alternate mode" },
    { "cmdPlayAlternateDescription", "Play using alternate mode (play/play to end)" },
    { "cmdToggleMetronomeName", "Toggle metronome" },
    { "cmdToggleMetronomeDescription", "Activate Metronome. Right click to open options:\nloop count-in, 1 bar count in, 2 bar count in\n16th, 8th or 4th click" },
    { "cmdIncreaseTempo1BpmName", "Increase tempo by 1 bpm" },
    { "cmdIncreaseTempo1BpmDescription", "Increase tempo in 1 bpm steps" },
    { "cmdIncreaseTempo5BpmName", "Increase tempo by 5 bpm" },
    { "cmdIncreaseTempo5BpmDescription", "Increase tempo in 5 bpm steps" },
    { "cmdDecreaseTempo1BpmName", "Decrease tempo by 1 bpm" },
    { "cmdDecreaseTempo1BpmDescription", "Decrease tempo in 1 bpm steps" },
    { "cmdDecreaseTempo5BpmName", "Decrease tempo by 5 bpm" },
    { "cmdDecreaseTempo5BpmDescription", "Decrease tempo in 5 bpm steps" },
    { "cmdTransposeUpName", "Transpose up" },
    { "cmdTransposeUpDescription", "Transpose up by one semitone" },
    { "cmdTransposeDownName", "Transpose down" },
    { "cmdTransposeDownDescription", "Transpose down by one semitone" },
    { "cmdTransposeResetName", "Reset transposition" },
    { "cmdTransposeResetDescription", "Reset transposition" },
    { "cmdToggleOneOctaveUpName", "Toggle +1 octave" },
    { "cmdToggleOneOctaveUpDescription", "Shifting everything one octave up.\nGood for identifiying low bass lines." },
    { "cmdSetQuarterSpeedName", "1/4 speed" },
    { "cmdSetQuarterSpeedDescription", "Set playback speed to 1/4" },
    { "cmdSetHalfSpeedName", "1/2 speed" },
    { "cmdSetHalfSpeedDescription", "Set playback speed to 1/2" },
    { "cmdSetThreeQuarterSpeedName", "3/4 speed" },
    { "cmdSetThreeQuarterSpeedDescription", "Set playback speed to 3/4" },
    { "cmdSetOriginalSpeedName", "Original speed" },
    { "cmdSetOriginalSpeedDescription", "Set playback speed to the original speed" },
};

/** The table as a fresh parse, independent of what is installed. */
juce::LocalisedStrings parseTable()
{
    // The raw text is decoded as UTF-8 explicitly, because juce::String's constructor from a plain
    // char pointer is meant for 7-bit ASCII. The second argument is the parser's ignore-case
    // switch: false keeps "labelOk" and "labelok" apart, so the key checks built on this parse are
    // exact. Each call parses the whole text again and returns a new object that the caller owns.
    return juce::LocalisedStrings (juce::String::fromUTF8 (getEnglishTranslationTable()), false);
}

// Base for the tests that go through TRANS. TRANS reads one table shared by the whole process, so
// the table is put in place before the test body and removed after it, which lets the tests run in
// any order. Tests that look only at a parsed object or manage the installation themselves use
// plain TEST instead. TearDown runs even when a failed ASSERT leaves the body early.
class LocalisationTableTest : public ::testing::Test
{
protected:
    // Runs before each TEST_F body. Without it TRANS would return its argument, and comparisons
    // such as "labelOk" against "Ok" would fail.
    void SetUp() override { installEnglishTranslations(); }
    // Passing a null pointer removes the installed table, after which TRANS gives back the key it
    // was called with. Other tests in the same process thus do not depend on whether one from this
    // fixture ran before them. JUCE owns the installed object and deletes it here, so nothing may
    // still be translating at this point.
    void TearDown() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

// Compares the table's keys with allKeys as sets, in both directions: one loop finds listed keys
// that the table lacks, the other finds table keys that are not listed. Adding a key therefore
// means touching several places. For a new "msg" key these are a row in allKeys, both totals of
// 545 here, and the "msg" size in the family test, which goes from 57 to 58.
TEST (LocalisationTableKeys, HoldsExactlyTheKeysOfTheList)
{
    // Kept in a named local because the next line takes a reference into it. The check works on
    // this parse and not on the installed table, so it needs no fixture.
    const auto table = parseTable();
    // A reference to the map inside the local table object, not a copy. Binding it straight to the
    // result of parseTable() would leave it dangling, because the temporary table is destroyed at
    // the end of the statement.
    const auto& mappings = table.getMappings();

    // The number of rows in allKeys, duplicates included. Together with the next line it catches a
    // key listed twice: 545 rows with one repeat name 544 different keys, so a table of 545
    // entries must then hold a key that the second loop reports as unexpected.
    EXPECT_EQ (std::size (allKeys), 545u);
    // Entries after parsing, so a key that occurs twice in the table text counts once and an entry
    // with an empty text does not count. The literal has no "u" because JUCE's size() returns a
    // signed int, while std::size above returns an unsigned type.
    EXPECT_EQ (mappings.size(), 545);

    // EXPECT does not stop the test, so one run names every missing key. The key is streamed into
    // the message because the failed condition alone would only print "containsKey (key)" and not
    // tell which entry is meant.
    for (const auto* key : allKeys)
        EXPECT_TRUE (mappings.containsKey (key)) << key;

    // The opposite direction: each table key is searched for in allKeys from front to back. At
    // full size that is at most 545 times 545, or 297,025, string comparisons, which is small
    // enough for a test and spares building a set. The lambda compares characters, since comparing
    // a juce::String with a char pointer looks at the text and not at the address.
    for (const auto& key : mappings.getAllKeys())
        EXPECT_NE (std::find_if (std::begin (allKeys), std::end (allKeys), [&] (const char* k) { return key == k; }), std::end (allKeys))
            << "unexpected key " << key;
}

// Counts keys by their leading word. The five expected sizes add up to the total of the previous
// test: 68 + 84 + 57 + 213 + 123 = 545. When that total holds too, no key lies outside the five
// families, so a key with a new kind of prefix shows up here or there.
TEST (LocalisationTableKeys, FamiliesHaveTheirSizes)
{
    // No prefix is the beginning of another, so a key is counted for one family at most. The
    // second value is a signed int to match the counter it is compared with.
    const std::pair<const char*, int> families[] = { { "tooltip", 68 }, { "error", 84 }, { "msg", 57 }, { "label", 213 }, { "cmd", 123 } };
    // The missing "&" matters here. getAllKeys() returns a reference to an array inside the
    // temporary table, and plain auto copies that array before the temporary is destroyed at the
    // end of the line. With "const auto&" the loops below would read freed memory.
    const auto keys = parseTable().getMappings().getAllKeys();

    // One pass over all keys for each family, and the counter starts again at zero inside the loop
    // body. A wrong size in one family does not keep the others from being checked.
    for (const auto& [prefix, expected] : families)
    {
        // Declared inside the loop so that each family starts from zero. Moved outside, the second
        // family would be compared with 68 + 84 = 152 instead of 84.
        int count = 0;
        // startsWith is case-sensitive, so "labelOk" counts for "label" and a key spelt "LabelOk"
        // would count for no family. Only the beginning is tested: "tooltipBookmarksListTitle"
        // belongs to "tooltip" whatever words follow.
        for (const auto& key : keys)
            count += key.startsWith (prefix) ? 1 : 0;
        // The prefix in the message is what identifies the failing family, as the expression
        // prints only two numbers. A size one too high in one family and one too low in another
        // means a key was renamed across families, a change that leaves the total of 545 as it
        // was.
        EXPECT_EQ (count, expected) << prefix;
    }
}

// Checks the two header lines that come with the entries in the table text. They are not
// translations and do not count among the mappings, so the key tests would not notice if one were
// lost or misspelt.
TEST (LocalisationTableKeys, HeaderNamesTheLanguageAndCountries)
{
    // The header values are stored in the parsed object, so this test also works without an
    // installed table.
    const auto table = parseTable();
    // The parser trims the value after "language:", so blanks around the name in the table text
    // make no difference, while the letter case does.
    EXPECT_EQ (table.getLanguageName(), "English");
    // The array is compared element by element, so the order "uk" before "us" is part of the
    // expectation. The parentheses around the braced list are needed: the preprocessor does not
    // treat braces as grouping, so the comma between the two codes would otherwise split the
    // macro's second argument in two.
    EXPECT_EQ (table.getCountryCodes(), (juce::StringArray { "uk", "us" }));
}

// Runs every row of quotedTexts through TRANS, the same path the program's own lookups take, and
// not through a separate parse. It thereby checks the installation together with the wording. Keys
// that have no row there are covered by name in the key tests, and some of them by wording in the
// tests below.
TEST_F (LocalisationTableTest, EveryQuotedTextMatchesLetterForLetter)
{
    // Pins the number of rows so that a row lost in an edit is noticed, since the loop below would
    // pass just as well with fewer rows. Adding one quoted text raises the number to 435. EXPECT
    // and not ASSERT is used, so the texts are still compared when the number is off.
    EXPECT_EQ (std::size (quotedTexts), 434u);

    // The expected text is decoded as UTF-8, as the table itself is in parseTable, so a non-ASCII
    // character in both would compare equal. The comparison is exact: "Create new Section" passes
    // for "labelCreateNewSection", and "Create new section" would not.
    for (const auto& [key, text] : quotedTexts)
        EXPECT_EQ (TRANS (key), juce::String::fromUTF8 (text)) << key;
}

// Repeats the ten most basic texts, the dialog buttons and the command categories, in a short
// list. These rows also stand in quotedTexts, so a change of one of these wordings has to be made
// in both places.
TEST_F (LocalisationTableTest, BasicTextsAndCategories)
{
    // Local to the test and of the same row type as quotedTexts, so the loop below unpacks it in
    // the same way. No row count is asserted for this list.
    const QuotedText basics[] = {
        { "labelOk", "Ok" },
        { "labelCancel", "Cancel" },
        { "labelClose", "Close" },
        { "labelYes", "Yes" },
        { "labelNo", "No" },
        { "cmdCategoryApplication", "Application" },
        { "cmdCategoryView", "View" },
        { "cmdCategoryPlayback", "Playback" },
        { "cmdCategoryNavigation", "Navigation" },
        { "cmdCategoryExport", "Export" },
    };

    // The text is compared as a plain char pointer, without the fromUTF8 call of the larger test.
    // The rows hold ASCII characters only, for which both ways give the same result. The key goes
    // into the message because the button texts are short and two failures could look much alike.
    for (const auto& [key, text] : basics)
        EXPECT_EQ (TRANS (key), text) << key;
}

// Checks the placeholder texts from two sides. The list fixes the wording of 52 texts that contain
// a percent sign, and the count at the end shows that the table holds no further ones. Both must
// stay in step: a new text with "%" needs a row here and a final count of 53, and one that loses
// its "%" needs the reverse.
TEST_F (LocalisationTableTest, FortyTextsCarryThePlaceholder)
{
    // Some rows, such as "errorDiskHasFreeSpace", also stand in quotedTexts and must be changed in
    // both lists. Others, such as "errorLibraryInUse" and "msgExportFinished", have their wording
    // checked only here. The percent sign marks the place a caller fills in after translating, so
    // its position in the sentence is as much a part of the expectation as the words.
    const QuotedText placeholders[] = {
        { "errorCouldNotOpenFileSampleRate", "Could not open file. Its sample rate is less than % Hz." },
        { "errorCouldNotDeleteOldLibraryContents", "Library contents have been copied to the new location,\nbut some of the contents in the old location \n\"%\"\ncould not be deleted." },
        { "errorLibraryCouldNotBeOpened", "The Lirado library could not be opened:\n\"%\"\nYour work will not be saved." },
        { "errorLibraryCouldNotBeCreated", "The Lirado library could not be created:\n\"%\"\nYour work will not be saved." },
        { "errorLibraryInUse", "The Lirado library is in use by another program:\n\"%\"\nClose that program and start Lirado again. Until then your work will not be saved." },
        { "errorCouldNotSaveProject", "The project could not be saved into the library:\n\"%\"\nChanges made since the last successful save are not stored." },
        { "errorLibraryIsCorruptMessage", "The library is corrupt and cannot be read:\n\"%\"\n\nDo you want to start over with an empty library?\nThe damaged library file is not deleted: it is kept\nin the same folder under a new name." },
        { "errorCannotChangeLibraryDirectoryTo", "Cannot change project library location to:\n%" },
        { "errorNewLibraryDirectoryNotEmpty", "The new project library location is not empty!\nCannot change project library location to:\n%" },
        { "msgSelectMissingFileToOpen", "The file \"%\" is missing. If you have moved or renamed it, please select the new location of the file..." },
        { "labelScanningPlugin", "Scanning % ..." },
        { "labelFailedToLoadPlugin", "Failed to load %" },
        { "errorSongNotSaved", "\"%\" was not saved." },
        { "msgOrphanItemFolders", "% song folders in the library have no entry in the library. They are kept here:" },
        { "msgSongNotReopened", "\"%\" was not opened again: the program ended while it was opening this song last time." },
        { "labelCancelledScanningPlugin", "Cancelled scanning %" },
        { "labelOverwriteExistingLibraryDescription", "There already exists a Lirado library at\n\"%\"\nProceeding will overwrite it." },
        { "labelOverwriteExistingProjectDescription", "The project\n\"%\"\nalready exists in the library. Do you want to overwrite it?" },
        { "labelChangeLibraryDirectoryDescription", "Do you want to also move all library content to\n\"%\"?" },
        { "labelKeyboardShortcutAssignedTo", "This combination is currently assigned to \"%\"." },
        { "labelConfirmReassignKeyboarShortcutDescription", "Do you want to re-assign it to \"%\"?" },
        { "labelDeleteLibraryItemDescription", "Do you want to remove \"%\" from the library?\nAll your changes for this project will be lost." },
        { "msgExportFinished", "The export is done. The file was saved as:\n\"%\"" },
        { "msgNoChordProOpenedExport", "The lead sheet could not be opened: no ChordPro program is installed.\nYou can choose one under Settings, Default apps. The file was saved as:\n\"%\"" },
        { "msgNothingOpenedLeadSheet", "The lead sheet could not be opened: no program could open it.\nThe file was saved as:\n\"%\"" },
        { "msgNoProgramOpenedExport", "The file could not be opened: no program to open it is installed.\nThe file was saved as:\n\"%\"" },
        { "msgLibrarySetAside", "The damaged library file was kept as:\n\"%\"" },
        { "msgSongFoldersKept", "The folders of % songs were not deleted. They are here:" },
        { "msgRebuildingLibrary", "Rebuilding the song list: % song folders read" },
        { "msgLibraryRebuilt", "% songs were put back into the song list from their folders." },
        { "msgLibraryRebuildSkipped", "% song folders could not be read and were left as they are:" },
        { "errorLibraryLayout", "The library database does not have the layout Lirado reads and writes (%), so the song list cannot be read from it or written into it." },
        { "errorUnsupportedWavFormat", "It is a WAV file in a sample format that Lirado does not read: %." },
        { "errorDiskTooFullAt", "The disk at \"%\" is too full." },
        { "errorImportNeedsFreeSpace", "The import needs % MB of free space on that disk." },
        { "errorOpenNeedsFreeSpace", "Opening this song needs % MB of free space on that disk." },
        { "errorMoveNeedsFreeSpace", "Moving the library needs % MB of free space on that disk." },
        { "errorCopyIncomplete", "The copy of \"%\" does not have the size of the file: it was cut short, or the file changed while it was copied." },
        { "errorDiskHasFreeSpace", "It has % MB free." },
        { "msgNoSoundServer", "No JACK server named \"%\" is running. Start it, then choose JACK again or press Test." },
        { "errorPackageWorkFolder", "The folder to unpack it into could not be made: %" },
        { "errorPackageTooLarge", "Its entries unpack to % MB, more than a project package of its size can hold: it is damaged or made to fill the disk." },
        { "errorPackageSymbolicLink", "Its entry \"%\" is a symbolic link, which a project package never holds." },
        { "errorPackageEntryOutside", "Its entry \"%\" names a place outside the folder it is unpacked into." },
        { "errorPackageAudioFormat", "Its audio entry \"%\" is of no format that Lirado reads." },
        { "errorPackageEntryTwice", "It holds the entry \"%\" beside another of the same kind: a project package holds one of each." },
        { "errorPackageEntryTooLarge", "Its entry \"%\" is larger than any project package holds." },
        { "errorPackageEntrySizeWrong", "Its entry \"%\" does not unpack to the size the package states: it is damaged or made to fill the disk." },
        { "errorPackageEntryNotRead", "The unpacked entry could not be read: %" },
        { "errorPackageAudioNotDecodable", "Its audio entry \"%\" is not audio that Lirado can decode." },
        { "errorPackageChecksumWrong", "Its audio entry \"%\" does not match the checksum the package states: the package is damaged." },
        { "errorSampleRateChanges", "Its sample rate changes part-way through, from % Hz to % Hz, which Lirado cannot play as one song." },
    };

    // First half of the check: each listed key gives its listed text. Every row contains a percent
    // sign, so when this loop passes, at least 52 texts of the table have one, and the count below
    // only has to rule out a fifty-third.
    for (const auto& [key, text] : placeholders)
        EXPECT_EQ (TRANS (key), text) << key;

    // No other text holds a placeholder.
    int withPercent = 0;
    // The installed table cannot be listed through TRANS, so the keys come from a fresh parse
    // while the texts below come from the installed one. As in the family test, auto without "&"
    // copies the array out of the temporary table before it is destroyed.
    const auto keys = parseTable().getMappings().getAllKeys();
    // containsChar answers yes or no, so a text is counted once however many placeholders it has:
    // "errorSampleRateChanges" holds two and adds 1. If the installed table lacked a key, TRANS
    // would return the key itself, which has no percent sign, and the sum could fall short.
    for (const auto& key : keys)
        withPercent += TRANS (key).containsChar ('%') ? 1 : 0;
    // Equal to the number of rows in the list above. A larger number means that a text outside the
    // list has gained a percent sign. To find it, print the keys for which containsChar is true
    // and compare them with the list.
    EXPECT_EQ (withPercent, 52);
}

// Checks texts that contain the product's name. The list is a selection, not a full count:
// "errorLibraryCouldNotBeOpened" also has the name and is checked among the placeholder texts
// instead. No total is asserted, so a new text with the name does not make this test fail.
TEST_F (LocalisationTableTest, TextsThatNameTheProduct)
{
    // Of these rows only "msgNoRestartWhileLibraryMoves" has no counterpart in quotedTexts. For
    // the other eight a new wording has to be entered both here and there, or one of the two tests
    // fails.
    const QuotedText named[] = {
        { "errorIncompatibleProjectVersion", "Could not open project because it was written by a\ndifferent version of Lirado with an incompatible project file format." },
        { "errorLibraryCouldNotBeDeleted", "The Lirado library could not be deleted." },
        { "errorLibraryTooNew", "Your Lirado library is newer than your Lirado version and cannot be read. In order to use an older Lirado version in parallel you can set another library location in the settings." },
        { "errorLibraryIsCorruptTitle", "Lirado library is corrupt" },
        { "msgChangedColourTheme", "Lirado will restart now to apply the new colour theme." },
        { "msgNoRestartWhileLibraryMoves", "Lirado cannot restart while your song library is being moved. Please restart it once the move has finished." },
        { "msgLibraryMustBeUpdated", "The library was written by an older version\nof Lirado and must be updated.\n\nIf you update the library you won't\nbe able to open it with older versions of Lirado.\n\nIf you don't update the library\nyour work in the current session won't be saved." },
        { "msgDowngradeProject", "This project was written using a newer version of Lirado.\nIf you open it, data that is used by new features in the new version will be reset." },
        { "labelWhatsNewInLirado", "What's new in Lirado" },
    };

    // Line breaks inside the texts are compared like any other character. The update message has
    // single and double breaks, so moving one of them in the table fails here even when the words
    // stay the same.
    for (const auto& [key, text] : named)
        EXPECT_EQ (TRANS (key), text) << key;
}

// Covers the behaviour of a lookup as opposed to the wording of the table: unknown keys, letter
// case, resolved escapes, irregular entries in the table text, and filling in the placeholder. The
// first part expects TRANS to echo its argument, which is also what it does with no table
// installed, so those lines mean something only together with the lookup of "labelOk" that follows
// them.
TEST_F (LocalisationTableTest, LookupCases)
{
    // A key the table lacks comes back letter for letter; keys are case-sensitive.
    EXPECT_EQ (TRANS ("labelNotInTheTable"), "labelNotInTheTable");
    // Differs from a real key in one letter's case. With a parse that ignores case this would
    // return "Ok" and fail, so the line ties the installed table to the case-sensitive setting
    // that parseTable uses for its own copy.
    EXPECT_EQ (TRANS ("labelok"), "labelok");
    // The all-capitals form of the same key, which has to miss as well. Getting it back unchanged
    // also shows that a miss returns the caller's own spelling and not the nearest key of the
    // table.
    EXPECT_EQ (TRANS ("LABELOK"), "LABELOK");
    // The counterpart to the three misses above. They would also pass with no table in place,
    // because TRANS then returns its argument. This hit proves that a table is installed and that
    // the misses come from the keys.
    EXPECT_EQ (TRANS ("labelOk"), "Ok");

    // "\n" gives a line break, "\"" a literal double quote.
    EXPECT_EQ (juce::StringArray::fromLines (TRANS ("errorCannotChangeLibraryDirectoryTo")).size(), 2);
    // In the table text these quotes are escaped, because an unescaped one would end the entry at
    // that point. The result must contain the quotes without their backslashes, and the percent
    // sign between them, where a caller puts the command's name.
    EXPECT_EQ (TRANS ("labelKeyboardShortcutAssignedTo"), "This combination is currently assigned to \"%\".");

    // The entry written without "=" is read.
    EXPECT_EQ (TRANS ("msgResettingKeyAndTime"), "Resetting key and time...");

    // The twice-listed entries keep their text.
    EXPECT_EQ (TRANS ("labelBeat"), "Beat");
    // Checks the text that results, whichever of the duplicate entries supplied it. The rule for
    // duplicates with different texts is shown in the parser test below, where the later one wins.
    EXPECT_EQ (TRANS ("labelNoPlugin"), "No plug-in");

    // The caller fills in the placeholder after translating.
    EXPECT_EQ (replacePlaceholder (TRANS ("labelScanningPlugin"), "Room Verb"), "Scanning Room Verb ...");
    // Here the placeholder is the only character of the second line. The value goes in as given,
    // slashes included, and the line break before it stays, so the path begins on a line of its
    // own.
    EXPECT_EQ (replacePlaceholder (TRANS ("errorCannotChangeLibraryDirectoryTo"), "/home/me/Songs"),
               "Cannot change project library location to:\n/home/me/Songs");
    // One call replaces every percent sign with the same value, so "% of %" becomes "half of
    // half". A text whose two places need different values, such as "errorSampleRateChanges" with
    // its two rates, can therefore not be completed correctly by a single call.
    EXPECT_EQ (replacePlaceholder ("% of %", "half"), "half of half");
    // A text without a percent sign comes back unchanged, and the value is dropped without any
    // sign of it. A translation that lost its placeholder would thus hide the file name or number
    // from the user, which is why the placeholder test pins those texts.
    EXPECT_EQ (replacePlaceholder ("no value", "x"), "no value");
}

// Feeds JUCE's own parser a small text that has each irregularity once, so the rules the real
// table relies on are pinned apart from its contents. If a change of JUCE alters the parsing, this
// test points to the cause, while the table tests would show only wrong texts. It calls translate
// on its own object and leaves the installed table alone.
TEST (LocalisationTableParser, ReadsTheFormatsTheTableUses)
{
    // The backslashes are doubled because two languages read this text. The C++ compiler turns
    // "first\\nsecond" into a backslash followed by the letter n, and the translation parser then
    // turns that pair into a line break. A single "\n" at the end of a row is a real line end and
    // separates entries. The false at the end makes the keys case-sensitive, as in parseTable.
    const juce::LocalisedStrings parsed (juce::String (
        "\nlanguage: Test\ncountries: aa bb\n\n"
        "\"twoLines\" = \"first\\nsecond\"\n"
        "\"quoted\" = \"say \\\"%\\\"\"\n"
        "\"noEquals\" \"read anyway\"\n"
        "   \"indented\" = \"trimmed line\"   \n"
        "\"emptyText\" = \"\"\n"
        "\"twice\" = \"first\"\n"
        "\"twice\" = \"second\"\n"
        "not an entry = \"ignored\"\n"), false);

    // The header is recognised even though a blank line comes before it, so the real table may
    // also start with an empty line, as a raw string literal tends to do.
    EXPECT_EQ (parsed.getLanguageName(), "Test");
    // The two characters backslash and n in the entry have become one line break. Had the compiler
    // already produced the break, the entry would have been cut into two lines and the text would
    // have ended at "first".
    EXPECT_EQ (parsed.translate ("twoLines"), "first\nsecond");
    // An escaped quote does not close the text. After the compiler the entry reads "say \"%\""
    // with backslashes, and after the parser the quotes remain without them. If the parser stopped
    // at the first inner quote, the percent sign would be lost.
    EXPECT_EQ (parsed.translate ("quoted"), "say \"%\"");
    // The parser looks for the next quoted part after the key and does not insist on an equals
    // sign between the two. An entry that lacks the sign is therefore read normally and not
    // skipped.
    EXPECT_EQ (parsed.translate ("noEquals"), "read anyway");
    // Blanks before and after the entry are removed along with the rest of the line's margin, so
    // the table text may be indented. Blanks inside the quotes are part of the text and stay,
    // which entries such as "tooltipBookmarksListDescription" with its trailing blank rely on.
    EXPECT_EQ (parsed.translate ("indented"), "trimmed line");
    // An entry with an empty text is not stored, so the lookup misses and returns the key. In
    // practice this means an interface text cannot be blanked out through the table: the user
    // would see the key's name instead of nothing.
    EXPECT_EQ (parsed.translate ("emptyText"), "emptyText");
    // The later of two entries with the same key replaces the earlier one. When a key is listed
    // twice in the table, an edit to the first of the two has no effect.
    EXPECT_EQ (parsed.translate ("twice"), "second");
    // Confirms the false passed to the constructor: the lookup misses and echoes the capitals.
    // With true it would find the entry and return "second".
    EXPECT_EQ (parsed.translate ("TWICE"), "TWICE");
    // The sample has eight lines below its header that look like entries. One falls away for its
    // empty text, one because it does not begin with a quote, and the two for "twice" share a
    // single mapping, which leaves 8 - 1 - 1 - 1 = 5.
    EXPECT_EQ (parsed.getMappings().size(), 5);
}

// Shows the state before and after installation within a single test. It uses plain TEST because
// the fixture would already have installed the table before the body starts, so it has to set up
// and clear the shared state itself.
TEST (LocalisationTableInstall, WithoutATableEveryKeyShowsItself)
{
    // Starts from a known state: whatever table an earlier test may have left in the process is
    // removed first. Without this line the next expectation would depend on the order in which the
    // tests run.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    // With nothing installed, a translation call still works and gives the key. A screen drawn
    // before installation would therefore show key names and not blank labels, so the program has
    // to install the table before it builds its texts.
    EXPECT_EQ (TRANS ("labelOk"), "labelOk");

    // Takes effect at once for later TRANS calls. Strings that were translated earlier are
    // ordinary copies and keep what they had, so they do not change with the installation.
    installEnglishTranslations();
    EXPECT_EQ (TRANS ("labelOk"), "Ok");
    // Does by hand what the fixture's TearDown does for the other tests. The line is reached even
    // when an expectation above fails, because EXPECT carries on. An ASSERT in this body would
    // return early and leave the table installed for the tests that follow.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

// Lets a second thread and the message thread translate at the same time and expects the right
// text for each lookup on both. The table is installed before the worker starts and stays in place
// until after the join, so the test covers simultaneous reading, not replacing the table during a
// lookup.
TEST_F (LocalisationTableTest, WorkerTranslatesWhileTheMessageThreadDoes)
{
    // The first getInstance() call creates the message manager and makes the calling thread its
    // message thread, so this holds when the test's thread is that caller. ASSERT ends the test
    // here if not, since the remainder would then not test what its name says. It stands before
    // the worker is started, so the early return leaves no running thread behind.
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    // With 434 rows, 5000 rounds take the worker through the list 11 times (4774 lookups) and then
    // over 226 more rows. The same constant sets the message thread's minimum and, times 50, its
    // upper limit.
    constexpr int rounds = 5000;
    // Failures are counted and not reported from inside the loop, so a broken lookup gives one
    // number per thread instead of thousands of messages.
    std::atomic<int> workerMismatches { 0 };
    // Must be atomic because the message thread polls it while the worker may be writing it. With
    // a plain bool that would be a data race, and the compiler could assume that the value never
    // changes during the loop.
    std::atomic<bool> workerDone { false };

    // The lambda refers to the local counters by reference, so the thread has to be joined before
    // this function returns. A std::thread that is destroyed while still joinable ends the whole
    // process, so no ASSERT or early return may be placed between here and the join.
    std::thread worker ([&] {
        // A fixed number of rounds, independent of the other thread, so the worker ends by itself
        // and the join below cannot wait on the message thread's loop.
        for (int i = 0; i < rounds; ++i)
        {
            // Walks the rows in order and starts again after the last one: round 433 reads row
            // 433, and round 434 reads row 0. quotedTexts is constant and merely read, so both
            // threads may use it without a lock.
            const auto& [key, text] = quotedTexts[i % std::size (quotedTexts)];
            // The expected string is built inside the loop from the constant row, so the threads
            // share no juce::String object of the test's own. What they do share is the installed
            // table behind TRANS.
            if (TRANS (key) != juce::String::fromUTF8 (text))
                ++workerMismatches;
        }
        // Set after the last lookup. The message thread goes on translating until it sees this,
        // which keeps both sides busy for as long as the worker has lookups left.
        workerDone = true;
    });

    // A plain int is enough, as this thread alone reads and writes it.
    int mismatches = 0;
    // Runs for at least 5000 rounds and beyond that until the worker has finished. If the worker
    // is slow to start, a fixed count alone could be used up before its first lookup, and the two
    // threads would then hardly overlap.
    for (int i = 0; i < rounds || ! workerDone; ++i)
    {
        // Steps through the list seven rows at a time, so the two threads ask for different keys
        // in most rounds: in round 10 this one reads row 70 and the worker's tenth reads row 10.
        // As 434 is 7 times 62, the sequence returns to row 0 after 62 rounds. The largest
        // product, 250,001 times 7, is about 1.75 million and fits in an int.
        const auto& [key, text] = quotedTexts[(i * 7) % std::size (quotedTexts)];
        // The same comparison as in the worker, so a wrong or half-read text is noticed on
        // whichever side it turns up.
        if (TRANS (key) != juce::String::fromUTF8 (text))
            ++mismatches;
        // Upper limit of the polling: past round 250,000 the loop stops even if the worker has not
        // finished. This bounds the work of this loop only, since the join below still waits for
        // the worker to end.
        if (i > 50 * rounds)
            break;
    }

    // Has to come before the results are read. Once join returns, everything the worker wrote is
    // visible here and its references to the local variables are no longer in use. The fixture
    // removes the table only after this body has ended, so no lookup can meet a deleted one.
    worker.join();
    // The flag is the last thing the worker writes, so after the join it shows that all rounds
    // were run.
    EXPECT_TRUE (workerDone.load());
    // Checked separately from the message thread's count, so a failure tells on which side the
    // wrong texts appeared. The value says how many of the 5000 lookups differed.
    EXPECT_EQ (workerMismatches.load(), 0);
    // The number of rounds behind this count varies from run to run, as it depends on how long the
    // worker took, so zero is the only value that can be expected here.
    EXPECT_EQ (mismatches, 0);
}
} // namespace
