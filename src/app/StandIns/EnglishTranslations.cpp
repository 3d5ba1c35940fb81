/*
 * Holds the English texts as one table and makes it the program-wide JUCE mapping that TRANS looks
 * keys up in. A lookup yields the text installed at that moment, so the table must be in place
 * before components that store their texts, such as the placeholders of the features, are built.
 */
#include "app/StandIns/EnglishTranslations.h"

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
namespace
{
// JUCE parses the language line and then one quoted key and text per line. A closing bracket
// directly before a double quote ends the raw string, so a text such as "Loop (A)" would cut the
// table short.
const char englishText[] = R"(language: English

"labelOk" = "OK"
"labelCancel" = "Cancel"
"errorError" = "Error"
"labelCurrentProject" = "Current project"
"labelProjectHistory" = "Project history"
"labelOpen" = "Open"
"labelSettings" = "Settings"
"labelExport" = "Export"
"labelProject" = "Project"
"labelAudioLoop" = "Audio loop"
"labelMidiNotes" = "MIDI notes"
"labelMidiNotesSong" = "Whole song"
"labelMidiNotesLoop" = "Loop"
"labelMidiNotesLoopAndOpen" = "Loop, and open it"
"labelMidiChords" = "MIDI chords"
"labelMidiChordsSong" = "Whole song"
"labelMidiChordsLoop" = "Loop"
"labelLeadSheet" = "Lead sheet"
"labelLeadSheetSong" = "Whole song"
"labelLeadSheetLoop" = "Loop"
"labelSelectedProject" = "Selected project"
"labelRemove" = "Remove"
"labelLoadingDemoProject" = "Loading the demo project..."
"labelExportingAudioLoop" = "Exporting audio loop"
"labelUpdateLibrary" = "Update the library"
"msgLibraryMustBeUpdated" = "The song library must be updated before it can be used."
"errorLibraryCouldNotBeOpened" = "The song library at % could not be opened."
"errorLibraryTooNew" = "The song library was made by a newer version of Lirado."
"labelAudioSettings" = "Audio settings"
"msgInitialAudioSettings" = "Choose the audio device that Lirado plays through."
"labelWhatsNew" = "What's new"
"msgWhatsNew" = "This version brings a new application frame."
"labelAmplitube" = "Guitar amplifier"
"msgAmplitubeFound" = "An amplifier plug-in was found."
"msgAmplitubeDefect" = "An amplifier plug-in was found but could not be loaded."
"msgAmplitubeNotFound" = "No amplifier plug-in was found."
"labelWelcome" = "Welcome to Lirado"
"msgWelcome" = "Open a song to start learning it by ear."
"labelNewVersion" = "A new version is available"
"msgAbout" = "Learn songs by ear."
"msgDropAudioFile" = "Drop an audio file here, or open one from the menu."
)";
} // namespace

void installEnglishTranslations()
{
    // JUCE takes ownership of the new object and deletes the mapping it replaces. The `false`
    // makes keys case-sensitive.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (englishText, false));
}
} // namespace velmora::Lirado
