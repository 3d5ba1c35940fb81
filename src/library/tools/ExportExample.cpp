// lirado-export-example <folder>: writes the exports of a short example song into the folder, as
// song.cho and song.txt (whole-song lead sheets), loop.cho (the loop over bars 2 and 3) and song.mid
// (notes and chords of the whole song). Exits with 0 when every file was written.

#include "kit/EnglishTranslations.h"
#include "library/LeadSheetWriter.h"
#include "library/MidiExport.h"
#include "library/tools/ExportExampleSong.h"
#include "model/Model.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    using namespace velmora::Lirado;

    if (argc != 2)
    {
        std::cerr << "usage: lirado-export-example <folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceSystem;
    installEnglishTranslations();

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    juce::UndoManager undoManager;
    Model::Model model (&undoManager);
    auto& document = model.getFile();
    fillExportExampleSong (document, true);

    const std::pair<const char*, juce::Result> results[] = {
        { "song.cho", writeChordProLeadSheet (document, folder.getChildFile ("song.cho"), false) },
        { "song.txt", writePlainTextLeadSheet (document, folder.getChildFile ("song.txt"), false) },
        { "loop.cho", writeChordProLeadSheet (document, folder.getChildFile ("loop.cho"), true) },
        { "song.mid", writeMidiFile (document, folder.getChildFile ("song.mid"), false, midiExportNotesAndChords) },
    };

    int status = 0;

    for (const auto& [name, result] : results)
    {
        if (result.failed())
        {
            std::cerr << name << ": " << result.getErrorMessage() << "\n";
            status = 1;
        }
    }

    return status;
}
