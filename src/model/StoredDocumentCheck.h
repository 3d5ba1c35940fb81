#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace velmora::Lirado::Model
{
/** Checks the values of a project document read from a file before anything uses them.

    Later code draws, plays and sizes buffers from the stored times, so a damaged or crafted file must
    not hand it an infinite, negative or absurd value, nor lists so long that opening them takes
    minutes. The song's length that bounds times and lists is the length of its audio when the caller
    knows it (the audio a package carries, the audio a stored song opens with), or the length the
    document states when that is shorter: a document cannot make itself room by claiming a longer
    song. Without the audio's length, the length the document states is used; a document that states none has its times bounded by maximumSongLengthInSeconds
    and its lists by getMaximumNumItems (0), 64 items each. The check, on the "FILE" node as read
    (without its stamps):
    - the stated song length must be a finite number of seconds from 0 to maximumSongLengthInSeconds;
      when the audio is shorter, it is brought down to the audio's length;
    - every item of the beat, section, chord, note and bookmark lists must have a finite time stamp;
      stamps (and note and bookmark lengths) are brought into [0, the song's length], and each list
      is sorted by its stamps, as the lists keep them; children of another type are removed;
    - each list may hold at most getMaximumNumItems items (notes: maximumNotesPerGridPoint times
      that);
    - any other number (or number in an array) that is not finite is removed, so it reads as its
      default; the stored time ranges are brought into [0, the song's length] and ordered;
    - when the audio is shorter than the length the document states (the song's file was cut, or
      other audio adopted with the song's corrections), nothing lies past the audio's end: list items
      that start at or after it are left out (a bookmark wholly past it among them), notes and
      bookmarks that run past it end there, and a time range ends there, one wholly past it keeping
      its length;
    - each number of getStoredRanges (counts, indices, transpositions, pauses: the numbers that size
      a list, a loop or a time) that lies outside the range the program itself gives it, or is not
      a number, is removed, so it reads as its default;
    - the view's loop (`zoomBounds`) left without length reads as the loop a newly opened song
      starts with: from 0 to the start of the second section, or to the song's end; the playing
      loop (the engine state's `loopBounds`) left without length reads as the view's loop (the
      drawn selection when it has a length, else the view's loop), as the program keeps it: a loop
      of nothing is drawn blank and plays nothing;
    - a chord text longer than any the program writes reads as no chord, like any other chord text
      that is no chord of the program's own.
    A refused document gives a failed result with the reason in English (for the log).
    [any thread; allocates] */
struct StoredDocumentCheck
{
    /** The longest song a document may describe: one day. */
    static constexpr double maximumSongLengthInSeconds = 24.0 * 60.0 * 60.0;

    /** The shortest distance between two beat marks that the beat tracker gives (an eighth note
        at its fastest tempo of 400 quarters per minute), in seconds. */
    static constexpr double densestGridSpacingInSeconds = 30.0 / 400.0;

    /** Notes that may start on one point of the densest grid (every MIDI pitch). */
    static constexpr int maximumNotesPerGridPoint = 128;

    /** Most items one of the lists may hold for a song of `lengthInSeconds`: twice the points of the
        densest grid (room for corrected grids), plus 64; 64 for a length of 0 (a document without
        a length). [any thread] */
    static juce::int64 getMaximumNumItems (double lengthInSeconds) noexcept;

    /** A stored number and the range the program itself gives it. */
    struct StoredRange
    {
        /** The node that holds the number. */
        enum class Where
        {
            document,    ///< the "FILE" node
            engineState, ///< its "ENGINESTATE"
            viewState,   ///< its "VIEWSTATE"
            bookmark,    ///< every "BOOKMARK" of its "BOOKMARKS"
            beats,       ///< the analysis' "BEATS"
            beat,        ///< every "BEAT" of those
            section,     ///< every "PART" of the analysis' "PARTS"
            chord        ///< every "CHORD" of the analysis' "CHORDS"
        };

        /** What the range bounds. */
        enum class Kind
        {
            number,      ///< a number
            wholeNumber, ///< a whole number: read as the typed property reads it, its fraction dropped
            timeRange,   ///< both ends of a time range (seconds), which must have a length
            textLength   ///< the number of characters of a text
        };

        Where where;
        juce::Identifier property;
        /** The range, ends included (seconds for a time). */
        double minimum, maximum;
        Kind kind;
    };

    /** The stored values that size a list, a loop or a time, or that the program reads in a time
        that grows with their size, with their ranges for a song of `lengthInSeconds` (0: a
        document without a length). [any thread; allocates] */
    static std::vector<StoredRange> getStoredRanges (double lengthInSeconds);

    /** Checks `fileNode` and corrects it in place (outside any undo history). `audioLengthInSeconds`:
        the length of the song's audio, when known (a value that is not a positive finite number
        counts as unknown). [any thread] */
    static juce::Result checkAndCorrect (juce::ValueTree& fileNode, std::optional<double> audioLengthInSeconds = std::nullopt);
};
} // namespace velmora::Lirado::Model
