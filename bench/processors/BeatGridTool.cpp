// Runs the beats, sections and chords analysis of a song, or one beat-grid re-analysis operation on a saved
// analysis state, saves the state and prints the outcome.
//
//   beat_grid_tool analyse SONG NODE                    analyse an audio file, save its state to NODE
//   beat_grid_tool shift-downbeat NODE SHIFT N/D        move the first downbeat by SHIFT beats in N/D
//   beat_grid_tool time-signature NODE N/D              re-bar the grid in N/D
//   beat_grid_tool correct-beat NODE SECONDS BPM        re-track at BPM from the beat at SECONDS
//   beat_grid_tool reset NODE                           back to the first analysis
//   beat_grid_tool recalc-chords NODE KEY               chords again in KEY ("C|maj", "F#|min"; other text: no key)
//
// Prints "tempo", "beatsPerBar", "firstDownBeatIndex", "mettraResultEqualsInitial" (yes/no), one line per
// beat ("beat TIME INDEX"), section ("section TIME LABEL") and chord ("chord TIME ROOT:TYPE"), and "seconds"
// (time spent in the analysis or operation). Exit code 0, 1 on failure, 2 for bad arguments.

#include "dsp/harmony/QuiralIf.h"
#include "model/MusicTheoryStoredForms.h"
#include "processors/BeatsSectionsAndChordsIdentifiers.h"
#include "processors/BeatsSectionsAndChordsProcessor.h"
#include "processors/SongReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

namespace
{
using velmora::Lirado::BeatsSectionsAndChordsProcessor;
using velmora::Lirado::createSongReader;
namespace Ids = velmora::Lirado::BeatsSectionsAndChordsIdentifiers;
namespace MusicTheory = velmora::MusicTheory;

constexpr int blockSizeInFrames = 1024; // as the song analysis reads a song

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

void usage()
{
    std::fprintf (stderr, "usage: beat_grid_tool analyse SONG NODE\n"
                          "       beat_grid_tool shift-downbeat NODE SHIFT N/D\n"
                          "       beat_grid_tool time-signature NODE N/D\n"
                          "       beat_grid_tool correct-beat NODE SECONDS BPM\n"
                          "       beat_grid_tool reset NODE\n"
                          "       beat_grid_tool recalc-chords NODE KEY\n");
}

juce::File fileOf (const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path));
}

juce::ValueTree loadNode (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        throw Failure ("cannot read " + file.getFullPathName().toStdString());
    auto node = juce::ValueTree::readFromStream (in);
    if (! node.hasType (Ids::BeatsPartsAndChordsProcessor))
        throw Failure ("not a saved analysis state: " + file.getFullPathName().toStdString());
    return node;
}

/** Writes a temporary file beside the target and renames it over the target only when complete. */
void saveNode (const juce::ValueTree& node, const juce::File& file)
{
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            throw Failure ("cannot write " + file.getFullPathName().toStdString());
        node.writeToStream (out);
        out.flush();
        if (out.getStatus().failed())
            throw Failure ("cannot write " + file.getFullPathName().toStdString());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        throw Failure ("cannot replace " + file.getFullPathName().toStdString());
}

MusicTheory::TimeSignature parseTimeSignature (const char* text)
{
    const auto fields = juce::StringArray::fromTokens (juce::String (text), "/", "");
    if (fields.size() != 2 || ! fields[0].containsOnly ("-0123456789") || ! fields[1].containsOnly ("0123456789")
        || fields[1].getIntValue() <= 0)
        throw Failure ("time signature must read N/D, such as 3/4: " + std::string (text));
    return { fields[0].getIntValue(), MusicTheory::NoteValue (1.0f / static_cast<float> (fields[1].getIntValue())) };
}

double parseNumber (const char* text, const char* what)
{
    const juce::String value (text);
    if (value.isEmpty() || ! value.containsOnly ("-+.0123456789eE"))
        throw Failure (std::string (what) + " must be a number: " + text);
    return value.getDoubleValue();
}

/** The key and tuning of the song, as the analysis job finds them. */
struct KeyAndTuning
{
    MusicTheory::Key key { MusicTheory::PitchClass::none, MusicTheory::KeyType::major };
    MusicTheory::Frequency tuning { 440.0 };
};

KeyAndTuning keyAndTuningOf (QuiralIf& detector)
{
    QuiralResultIf result;
    detector.GetResult (result, 1);
    KeyAndTuning found;
    found.tuning = MusicTheory::Frequency (static_cast<double> (result.getTuningFrequency()));
    if (const auto best = result.getBestCandidate())
    {
        const auto key = best->getKey();
        const auto& type = key->isMinor() != 0 ? MusicTheory::KeyType::minor : MusicTheory::KeyType::major;
        found.key = MusicTheory::Key::fromChromaIndex (key->getChromaIndex(), type, true);
    }
    return found;
}

/** Analyses the song block by block, as the per-file analysis job does, and returns the processor's
    state. */
juce::ValueTree analyse (const juce::File& song, BeatsSectionsAndChordsProcessor::Result& result)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Opened as the program opens a song: a WAV whose sizes were left at 0 is read whole.
    std::unique_ptr<juce::AudioFormatReader> reader (createSongReader (formats, song));
    if (reader == nullptr)
        throw Failure ("cannot read audio from " + song.getFullPathName().toStdString());

    const auto numChannels = static_cast<int> (reader->numChannels);
    BeatsSectionsAndChordsProcessor processor (reader->sampleRate, numChannels, static_cast<juce::uint64> (reader->lengthInSamples));

    QuiralIf* createdDetector = nullptr;
    if (QuiralIf::CreateInstance (createdDetector, static_cast<float> (reader->sampleRate), numChannels) != 0 || createdDetector == nullptr)
        throw Failure ("cannot create the key detector");
    std::unique_ptr<QuiralIf, void (*) (QuiralIf*)> detector (createdDetector, [] (QuiralIf* d) { QuiralIf::DestroyInstance (d); });

    juce::AudioBuffer<float> buffer (numChannels, blockSizeInFrames);
    for (juce::int64 position = 0; position < reader->lengthInSamples; position += blockSizeInFrames)
    {
        const auto frames = static_cast<int> (std::min<juce::int64> (blockSizeInFrames, reader->lengthInSamples - position));
        if (! reader->read (&buffer, 0, frames, position, true, true))
            throw Failure ("cannot read audio from " + song.getFullPathName().toStdString());
        const juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, frames);
        processor.process (block);
        if (detector->Process (const_cast<float**> (buffer.getArrayOfWritePointers()), frames) != 0)
            throw Failure ("the key detector refused a block");
    }

    const auto found = keyAndTuningOf (*detector);
    processor.finishAnalysis (result, found.tuning, found.key);

    juce::ValueTree state (Ids::BeatsPartsAndChordsProcessor);
    processor.saveState (state);
    return state;
}

void print (const juce::ValueTree& node, const BeatsSectionsAndChordsProcessor::Result& result, double seconds)
{
    const auto* current = node[Ids::mettraResult].getBinaryData();
    const auto* initial = node[Ids::initialMettraResult].getBinaryData();
    const bool equal = current != nullptr && initial != nullptr && *current == *initial;

    std::printf ("tempo %.4f\n", result.tempo.getBpm());
    std::printf ("beatsPerBar %d\n", result.beatsPerBar);
    std::printf ("firstDownBeatIndex %d\n", static_cast<int> (node[Ids::firstDownBeatIndex]));
    std::printf ("mettraResultEqualsInitial %s\n", equal ? "yes" : "no");
    for (const auto& [time, index] : result.beats)
        std::printf ("beat %.6f %d\n", time.inSeconds(), index);
    for (const auto& [time, section] : result.sections)
        std::printf ("section %.6f %s\n", time.inSeconds(), section.label.toRawUTF8());
    for (const auto& [time, chord] : result.chords)
        std::printf ("chord %.6f %s:%s\n", time.inSeconds(), chord.getRoot().getName().c_str(), chord.getType().getName().c_str());
    std::printf ("seconds %.6f\n", seconds);
}

/** The time signature of the node's current grid: its eighth notes per bar (4/4 when it has no bar). */
MusicTheory::TimeSignature currentTimeSignatureOf (const juce::ValueTree& node)
{
    const auto* grid = node[Ids::mettraResult].getBinaryData();
    // The beats per bar sit after the tag, the downbeat index and the tempo.
    const auto tagLength = std::strlen ("MettraResult") + 1;
    if (grid != nullptr && grid->getSize() >= tagLength + 12)
    {
        juce::MemoryInputStream in (*grid, false);
        in.skipNextBytes (static_cast<juce::int64> (tagLength + 8));
        const int eighths = in.readInt();
        if (eighths > 0)
            return { eighths, MusicTheory::NoteValue::eighth };
    }
    return MusicTheory::TimeSignature::fourFour;
}

int run (int argc, char** argv)
{
    if (argc < 3)
        return usage(), 2;

    const juce::String command (argv[1]);
    BeatsSectionsAndChordsProcessor::Result result;
    using Clock = std::chrono::steady_clock;

    if (command == "analyse")
    {
        if (argc != 4)
            return usage(), 2;
        const auto started = Clock::now();
        const auto state = analyse (fileOf (argv[2]), result);
        const double seconds = std::chrono::duration<double> (Clock::now() - started).count();
        saveNode (state, fileOf (argv[3]));
        print (state, result, seconds);
        return 0;
    }

    const auto nodeFile = fileOf (argv[2]);
    auto node = loadNode (nodeFile);
    auto started = Clock::now();

    if (command == "shift-downbeat" && argc == 5)
    {
        const auto shift = static_cast<int> (parseNumber (argv[3], "SHIFT"));
        const auto timeSignature = parseTimeSignature (argv[4]);
        started = Clock::now();
        BeatsSectionsAndChordsProcessor::shiftDownbeat (node, shift, timeSignature, result);
    }
    else if (command == "time-signature" && argc == 4)
    {
        result.beatsPerBar = MusicTheory::getNumEighthNotesInBar (parseTimeSignature (argv[3]));
        started = Clock::now();
        BeatsSectionsAndChordsProcessor::changeTimeSignature (node, result);
    }
    else if (command == "correct-beat" && argc == 5)
    {
        const auto position = juce::RelativeTime::seconds (parseNumber (argv[3], "SECONDS"));
        const velmora::Lirado::Model::Tempo tempo (parseNumber (argv[4], "BPM"));
        const auto timeSignature = currentTimeSignatureOf (node);
        started = Clock::now();
        BeatsSectionsAndChordsProcessor::correctBeatDetection (node, position, tempo, timeSignature, result);
    }
    else if (command == "reset" && argc == 3)
    {
        BeatsSectionsAndChordsProcessor::resetBeatDetection (node, result);
    }
    else if (command == "recalc-chords" && argc == 4)
    {
        const auto key = velmora::StoredForm<MusicTheory::Key>::fromVar (juce::String (argv[3]));
        started = Clock::now();
        BeatsSectionsAndChordsProcessor::recalculateChords (node, key, result);
    }
    else
    {
        return usage(), 2;
    }

    const double seconds = std::chrono::duration<double> (Clock::now() - started).count();
    saveNode (node, nodeFile);
    print (node, result, seconds);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        return run (argc, argv);
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "beat_grid_tool: %s\n", failure.what());
    }
    catch (const std::exception&)
    {
        std::fprintf (stderr, "beat_grid_tool: the analysis libraries refused the song or the saved state\n");
    }
    return 1;
}
