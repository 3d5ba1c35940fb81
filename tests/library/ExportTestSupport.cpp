/*
 * Shared helpers for export tests: they fill a song document, provide a temporary folder, make a
 * stream fail after a set number of bytes, and read results back as raw bytes, file names or MIDI
 * events. A song is built in order: the basics first, because adding beats reads the time
 * signature from the document, then the beats, and last the update of the grids. MIDI files are
 * read by a Python script in a child process, whose JSON output is turned into plain structs.
 */
#include "ExportTestSupport.h"

#include "kit/EnglishTranslations.h"

#include <algorithm>

namespace lirado::test
{
ExportSong::ExportSong()
{
    velmora::Lirado::installEnglishTranslations();
}

void ExportSong::addEighthBeats (int count, double firstSeconds, double secondsPerEighth, int firstIndex)
{
    auto& analysis = document().analysis;
    // At least 1, since the value is used as a divisor below.
    const auto eighthsPerBar = std::max (1, velmora::MusicTheory::getNumEighthNotesInBar (analysis.timeSignature.get()));

    // The index wraps at the bar line: with eight eighths per bar, four beats from index 6 get 6,
    // 7, 0 and 1. The first index must not be negative, as the remainder would then be negative
    // too.
    for (int i = 0; i < count; ++i)
        analysis.beats.addBeat (juce::RelativeTime (firstSeconds + i * secondsPerEighth), (firstIndex + i) % eighthsPerBar);
}

void ExportSong::setBasics (velmora::MusicTheory::TimeSignature timeSignature, double bpm, double lengthInSeconds)
{
    auto& file = document();
    file.analysis.timeSignature = timeSignature;
    file.analysis.tempo = velmora::Lirado::Model::Tempo (bpm);
    file.analysis.key = velmora::MusicTheory::Key (velmora::MusicTheory::PitchClass::C, velmora::MusicTheory::KeyType::major);
    file.length = juce::RelativeTime (lengthInSeconds);
}

void ExportSong::finish()
{
    document().updateGrids();
}

// The random part of the name gives each instance a folder of its own, so tests running at the
// same time do not share files.
ExportFolder::ExportFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("LiradoExportTest-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

ExportFolder::~ExportFolder()
{
    folder.deleteRecursively();
}

std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    // The size is passed along because the data may contain zero bytes, which would otherwise end
    // the string early.
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

std::vector<std::string> listFolder (const juce::File& folder)
{
    std::vector<std::string> names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.push_back (entry.getFile().getFileName().toStdString());

    // The order in which a directory is listed depends on the file system; sorting lets tests
    // compare with a fixed list.
    std::sort (names.begin(), names.end());
    return names;
}

// Passes on what still fits below the limit and reports failure if that is not everything. With a
// limit of 10 and 8 bytes written, a write of 5 passes on 2 bytes and returns false; after that
// any write of at least one byte fails.
bool FailingStream::write (const void* data, size_t numBytes)
{
    const auto room = std::max<juce::int64> (0, limit - written);
    const auto passed = std::min<juce::int64> (room, static_cast<juce::int64> (numBytes));

    if (passed > 0)
        out.write (data, static_cast<size_t> (passed));

    written += passed;
    return passed == static_cast<juce::int64> (numBytes);
}

// The limit is copied into the returned function, but the new stream writes into the file stream
// it is given, which must therefore outlive it.
velmora::Lirado::ExportFileWriter::StreamWrapper FailingStream::after (juce::int64 limitInBytes)
{
    return [limitInBytes] (juce::OutputStream& fileStream) -> std::unique_ptr<juce::OutputStream>
    { return std::make_unique<FailingStream> (fileStream, limitInBytes); };
}

std::vector<MidoEvent> MidoFile::ofType (const std::string& eventType) const
{
    std::vector<MidoEvent> result;

    for (const auto& event : events)
        if (event.type == eventType)
            result.push_back (event);

    return result;
}

MidoFile readWithMido (const juce::File& file)
{
    MidoFile result;
    juce::ChildProcess python;

    // Debian's interpreter, which sees the python3-mido package.
    const juce::StringArray arguments { LIRADO_DEBIAN_PYTHON3, LIRADO_READ_MIDI_SCRIPT, file.getFullPathName() };

    if (! python.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        result.error = "could not start " LIRADO_DEBIAN_PYTHON3;
        return result;
    }

    // The output is read before waiting for the end: a child that fills the pipe while nobody
    // reads it would block and never finish.
    const auto output = python.readAllProcessOutput();
    python.waitForProcessToFinish (60000);

    if (python.getExitCode() != 0)
    {
        // Standard error was requested as well, so this text includes the script's own error
        // messages.
        result.error = output.toStdString();
        return result;
    }

    const auto parsed = juce::JSON::parse (output);

    if (! parsed.isObject())
    {
        result.error = "no JSON: " + output.toStdString();
        return result;
    }

    // Set only once the output has parsed as an object; the early returns above fill in the error
    // instead.
    result.read = true;
    result.type = parsed["type"];
    result.tracks = parsed["tracks"];
    result.ticksPerBeat = parsed["ticksPerBeat"];

    if (const auto* events = parsed["events"].getArray())
    {
        for (const auto& item : *events)
        {
            MidoEvent event;
            event.tick = static_cast<juce::int64> (item["tick"]);
            event.type = item["type"].toString().toStdString();
            // -1 marks a missing property, which keeps it apart from a real 0, such as note 0 or
            // channel 0.
            event.note = item.hasProperty ("note") ? static_cast<int> (item["note"]) : -1;
            event.velocity = item.hasProperty ("velocity") ? static_cast<int> (item["velocity"]) : -1;
            event.channel = item.hasProperty ("channel") ? static_cast<int> (item["channel"]) : -1;
            // Some events carry their text under "name"; "text" wins if both are there, and with
            // neither the string stays empty.
            event.text = item.hasProperty ("text") ? item["text"].toString().toStdString()
                                                   : (item.hasProperty ("name") ? item["name"].toString().toStdString() : std::string());
            event.bytes = item["bytes"].toString().toStdString();
            event.tempo = item.hasProperty ("tempo") ? static_cast<juce::int64> (item["tempo"]) : -1;
            result.events.push_back (event);
        }
    }

    return result;
}
} // namespace lirado::test
