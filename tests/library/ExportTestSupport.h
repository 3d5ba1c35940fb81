#pragma once

#include "library/ExportFileWriter.h"
#include "model/Model.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace lirado::test
{
/** A document model whose song the export tests shape: beats, chords, sections and notes are added
    directly, then `finish` computes the grids as loading a song does. */
class ExportSong
{
public:
    ExportSong();

    /** `count` eighth-note beats from `firstSeconds`, `secondsPerEighth` apart, the first at eighth index
        `firstIndex` of its bar (indices run modulo the time signature's eighths per bar). */
    void addEighthBeats (int count, double firstSeconds, double secondsPerEighth, int firstIndex = 0);

    /** Sets the time signature, tempo, key and length. */
    void setBasics (velmora::MusicTheory::TimeSignature timeSignature, double bpm, double lengthInSeconds);

    /** Recomputes the grids. */
    void finish();

    velmora::Lirado::Model::File& document() noexcept { return model.getFile(); }

private:
    juce::UndoManager undoManager;
    velmora::Lirado::Model::Model model { &undoManager };
};

/** A new empty folder under the system's temporary folder with a random name (test processes run in
    parallel), deleted with everything in it. */
class ExportFolder
{
public:
    ExportFolder();
    ~ExportFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

/** The file's bytes as text (the exports write UTF-8). */
std::string readBytes (const juce::File& file);

/** The names of every entry of `folder`, hidden ones included, sorted. */
std::vector<std::string> listFolder (const juce::File& folder);

/** Wraps a file stream and fails for good once `limitInBytes` bytes went through it; the bytes before
    the limit do reach the file, as with a disk that fills up. */
class FailingStream : public juce::OutputStream
{
public:
    FailingStream (juce::OutputStream& target, juce::int64 limitInBytes) : out (target), limit (limitInBytes) {}

    void flush() override { out.flush(); }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return written; }
    bool write (const void* data, size_t numBytes) override;

    /** A wrapper for ExportFileWriter that fails after `limitInBytes`. */
    static velmora::Lirado::ExportFileWriter::StreamWrapper after (juce::int64 limitInBytes);

private:
    juce::OutputStream& out;
    juce::int64 limit;
    juce::int64 written = 0;
};

/** One event of a MIDI file as mido reads it. */
struct MidoEvent
{
    long long tick = 0;
    std::string type;
    int note = -1;
    int velocity = -1;
    int channel = -1;
    std::string text;
    std::string bytes;
    long long tempo = -1;
};

/** A MIDI file as mido reads it: the header and the first track's events with absolute ticks. */
struct MidoFile
{
    bool read = false;
    std::string error;
    int type = -1;
    int tracks = -1;
    int ticksPerBeat = -1;
    std::vector<MidoEvent> events;

    /** The events of one type, in file order. */
    std::vector<MidoEvent> ofType (const std::string& eventType) const;
};

/** Reads `file` with Debian's python3-mido (not with JUCE) through tests/library/read_midi_file.py. */
MidoFile readWithMido (const juce::File& file);
} // namespace lirado::test
