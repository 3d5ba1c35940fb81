#pragma once

#include "dsp/harmony/FerloChord.h"

#include <vector>

class FerloDictionary;

/** The chord states of the chord decoder, in state order, with the position of the no-chord.

    Mode 0: the major then the minor triads on C, C#, ... B, then the no-chord (25 states).
    Mode 1: the triads (maj, min, dim, aug), seventh chords (maj7, min7, 7, dim7, hdim7) and sixth chords
    (maj6, min6) in the music-theory type order, each on the 12 roots C .. B, then the no-chord
    (133 states). Mode 2: one state per dictionary entry, in dictionary order.
    Not thread-safe. Building allocates. */
class ChordTemplateSet
{
public:
    /** Template generator kinds. */
    enum GeneratorKind : int
    {
        binaryGenerator = 0,
        weightedGenerator = 1
    };

    ChordTemplateSet() = default;

    /** Replaces the states with those of mode 0 or 1 (any other mode gives no states) using the generator
        `kind`; every weight is 1. Throws std::bad_alloc. */
    void buildForMode (int mode, int kind);

    /** Replaces the states with one per entry of `dictionary`, weighted by the entry's weight. Entries
        without indices are skipped. Throws std::bad_alloc. */
    void buildFromDictionary (FerloDictionary& dictionary, int kind);

    /** The number of states. */
    [[nodiscard]] int getNumStates() const noexcept { return static_cast<int> (states.size()); }

    /** State `index` (0 .. count - 1, not checked). */
    [[nodiscard]] const Ferlo::Chord& getState (int index) const noexcept { return states[static_cast<size_t> (index)]; }

    /** Position of the no-chord state; -1 when there is none. */
    [[nodiscard]] int getNoChordIndex() const noexcept { return noChordIndex; }

private:
    std::vector<Ferlo::Chord> states;
    int noChordIndex = -1;
};
