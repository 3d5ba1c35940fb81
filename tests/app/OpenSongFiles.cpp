/*
 * Builds on disk the songs that tests open, and reads back which audio an application's document
 * points at. The package and the library song both start from an empty document, a copy of the
 * audio and the checksum of that audio. Each writer reports failure by returning false, so a test
 * can assert on it before going on.
 */
#include "OpenSongFiles.h"

#include "app/Application.h"
#include "library/InternalLibrary.h"
#include "library/ProjectPackage.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"

#include <cmath>

namespace lirado::test
{
namespace
{
bool writeEmptyDocument (const juce::File& target)
{
    // The model is given a pointer to the undo manager, so the manager is declared first and
    // destroyed last.
    juce::UndoManager undo;
    velmora::Lirado::Model::Model model (&undo);
    // A FileOutputStream starts at the end of an existing file, so old content would stay in front
    // of the new document.
    target.deleteFile();
    juce::FileOutputStream out (target);
    return out.openedOk() && model.getFile().writeToStream (out);
}
} // namespace

bool writeSineWav (const juce::File& file, double seconds, double frequencyHz)
{
    const auto length = (int) (44100.0 * seconds);
    juce::AudioBuffer<float> buffer (1, length);

    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * i / 44100.0));

    file.deleteFile();
    file.getParentDirectory().createDirectory();
    auto out = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (out != nullptr ? wav.createWriterFor (out.get(), 44100.0, 1, 16, {}, 0) : nullptr);

    if (writer == nullptr)
        return false;

    // The writer owns the stream once it has been created; without this release the stream would
    // be deleted twice. When creation fails, `out` still owns it.
    out.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

bool writeProjectPackage (const juce::File& package, const juce::File& audio)
{
    const auto document = package.getSiblingFile (package.getFileNameWithoutExtension() + ".vvt");
    const auto copy = package.getSiblingFile ("audio" + audio.getFileExtension());

    if (! writeEmptyDocument (document) || ! audio.copyFileTo (copy))
        return false;

    const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (audio);
    const auto written = velmora::Lirado::ProjectPackage::write (document, checksum, copy, package);
    // The document and the audio copy are only input for the package, so they go whether or not it
    // was written.
    document.deleteFile();
    copy.deleteFile();
    return written;
}

bool seedSong (const juce::File& libraryFolder, const juce::String& id, const juce::File& audio)
{
    const auto folder = libraryFolder.getChildFile ("data").getChildFile (id);

    if (! folder.createDirectory() || ! writeEmptyDocument (folder.getChildFile (velmora::Lirado::StorageNames::projectDocumentFile))
        || ! audio.copyFileTo (folder.getChildFile ("audio" + audio.getFileExtension())))
        return false;

    velmora::Lirado::InternalLibrary database (libraryFolder.getChildFile (velmora::Lirado::StorageNames::libraryDatabaseFile));
    velmora::Lirado::LibraryItem item { id };
    item.fileChecksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (audio);
    // The save's outcome is judged by reading the row back by its id.
    database.saveItem (item);
    return database.getItemById (id).id == id;
}

juce::String getOpenedLocation (velmora::Lirado::Application& application)
{
    auto* factory = application.getModel().getFile().getReaderFactory();
    return factory != nullptr ? factory->getFile().toString (false) : juce::String();
}
} // namespace lirado::test
