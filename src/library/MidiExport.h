#pragma once

#include "library/ExportFileWriter.h"
#include "model/File.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::Lirado
{
/** What a MIDI export holds. */
enum MidiExportContent : int
{
    midiExportNotes = 0,         ///< the notes drawn in the piano roll
    midiExportChords = 1,        ///< the analysed or edited chords, voiced around the key
    midiExportNotesAndChords = 2 ///< both, the notes first
};

/** The file's resolution: one quarter-note beat of the song is this many ticks. */
inline constexpr int midiExportTicksPerQuarterNote = 960;

/** Builds the one track of a MIDI export of `document`: the whole song, or the loop (getExportedLoop)
    when `loopOnly` is set, with the notes, the chords or both (`content`, see MidiExportContent;
    another value writes no musical events). The time axis follows the song's beat grid: every
    quarter-note beat is 960 ticks, and the bar holding the range start begins at tick 0 (a pickup
    before the first bar line fills the end of an extra first bar). Notes are channel 1 at velocity
    102, chord notes velocity 100; at one tick the events keep the order notes, chords, then tempo,
    time signature, notice, the track name `trackName` and the section markers. With fewer than
    two quarter points every tick is 0; a tempo that is not positive writes no tempo event. Never
    throws. [message thread; allocates] */
juce::MidiMessageSequence createMidiExportTrack (Model::File& document, bool loopOnly, int content, const juce::String& trackName);

/** Writes the MIDI export of `document` (see createMidiExportTrack) into `target` as a format-1
    Standard MIDI File with one track and 960 ticks per quarter note; the track is named after the
    file name without extension. The target is replaced only by a complete file (ExportFileWriter);
    failures give the fixed English texts "Could not overwrite file: " + path + "\n" + reason (the
    target is a folder or a file without write permission, see ExportFileWriter::findWhyNotReplaceable),
    "Could not create directory: " + folder + "\n" + reason, "Could not open file: " +
    path + "\n" + reason and "Could not write file: " + path + "\n" + reason (the reason left out when the
    system gave none). `wrapper` is for tests (see
    ExportFileWriter::write). [message thread; blocks on the file system; allocates] */
juce::Result writeMidiFile (Model::File& document, const juce::File& target, bool loopOnly, int content,
                            const ExportFileWriter::StreamWrapper& wrapper = {});
} // namespace velmora::Lirado
