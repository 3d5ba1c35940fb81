#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora::Lirado::Model
{
/** Checks the values of a project document read from a file before anything uses them.

    Later code draws, plays and sizes buffers from the stored times, so a damaged or crafted file must
    not hand it an infinite, negative or absurd value, nor lists so long that opening them takes
    minutes. The check, on the "FILE" node as read (without its stamps):
    - the song length must be a finite number of seconds from 0 to maximumSongLengthInSeconds;
    - every item of the beat, section, chord, note and bookmark lists must have a finite time stamp;
      stamps (and note and bookmark lengths) are brought into [0, the song's length], and each list
      is sorted by its stamps, as the lists keep them; children of another type are removed;
    - each list may hold at most getMaximumNumItems items (notes: maximumNotesPerGridPoint times
      that);
    - any other number (or number in an array) that is not finite is removed, so it reads as its
      default; the stored time ranges are brought into [0, the song's length] and ordered.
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

    /** Most items one of the lists may hold for a song of `lengthInSeconds` (a document without a
        length counts as the longest song): twice the points of the densest grid (room for corrected
        grids), plus 64. [any thread] */
    static juce::int64 getMaximumNumItems (double lengthInSeconds) noexcept;

    /** Checks `fileNode` and corrects it in place (outside any undo history). [any thread] */
    static juce::Result checkAndCorrect (juce::ValueTree& fileNode);
};
} // namespace velmora::Lirado::Model
