#pragma once

#include "musictheory/Chord.h"
#include "musictheory/Key.h"

#include <memory>

/** The chord recogniser's public chord and key values, given by small indices.

    Pitch class index: -1 none, 0 C, 1 C#, 2 D, 3 D#, 4 E, 5 F, 6 F#, 7 G, 8 G#, 9 A, 10 A#, 11 B (only these
    spellings have an index: Db or E# have none).
    Chord type index: 0 "N" (no chord), 1 "maj", 2 "min", 3 "dim", 4 "aug", 5 "maj7", 6 "min7", 7 "7",
    8 "dim7", 9 "hdim7", 10 "maj6", 11 "min6".
    Key type index: 0 "maj", 1 "min".

    Values; copies are deep. [any thread] Construction and copying allocate. */
namespace FerloGlobals
{
/** A chord: a root pitch class and a chord type. */
class Chord
{
public:
    /** The no-chord: pitch class -1, chord type 0. */
    Chord();

    /** The chord of pitch class index `pitchClass` (-1..11) and chord type index `chordType` (0..11).
        Throws std::invalid_argument ("pitchClass", "chordType") outside those ranges. */
    Chord (int pitchClass, int chordType);

    /** The chord of a music-theory chord as it is spelled (it may have no indices). */
    explicit Chord (const velmora::MusicTheory::Chord& chord);

    Chord (const Chord& other);
    Chord& operator= (const Chord& other);
    ~Chord();

    /** Pitch class index of the root (-1 for none). Throws std::invalid_argument ("pitchClass") for a
        spelling without an index. */
    [[nodiscard]] int getRootIndex() const;

    /** Chord type index. Throws std::invalid_argument ("chordType") for a type without an index. */
    [[nodiscard]] int getTypeIndex() const;

    /** The music-theory root and chord type. */
    [[nodiscard]] velmora::MusicTheory::PitchClass getRoot() const noexcept;
    [[nodiscard]] const velmora::MusicTheory::ChordType& getType() const noexcept;
    [[nodiscard]] const velmora::MusicTheory::Chord& getMusicTheoryChord() const noexcept;

    /** Equal music-theory chords: same root spelling and same chord type. */
    bool operator== (const Chord& other) const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** A key: a tonic pitch class and a key type. */
class Key
{
public:
    /** No tonic, major: pitch class -1, key type 0. */
    Key();

    /** The key of pitch class index `pitchClass` (-1..11) and key type index `keyType` (0 major, 1 minor).
        Throws std::invalid_argument ("pitchClass", "keyType") outside those ranges. */
    Key (int pitchClass, int keyType);

    Key (const Key& other);
    Key& operator= (const Key& other);
    ~Key();

    /** Pitch class index of the tonic (-1 for none). */
    [[nodiscard]] int getTonicIndex() const;

    /** Key type index: 0 major, 1 minor. */
    [[nodiscard]] int getTypeIndex() const;

    /** The music-theory tonic, key type and key. */
    [[nodiscard]] velmora::MusicTheory::PitchClass getTonic() const noexcept;
    [[nodiscard]] const velmora::MusicTheory::KeyType& getType() const noexcept;
    [[nodiscard]] const velmora::MusicTheory::Key& getMusicTheoryKey() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** The spelled pitch class of index -1..11 (none, C, C#, ... B); throws std::invalid_argument ("pitchClass")
    outside. */
velmora::MusicTheory::PitchClass pitchClassOfIndex (int pitchClass);

/** The index (-1..11) of a spelled pitch class; throws std::invalid_argument ("pitchClass") for a spelling
    without an index. */
int indexOfPitchClass (const velmora::MusicTheory::PitchClass& pitchClass);

/** The chord type of index 0..11; throws std::invalid_argument ("chordType") outside. */
const velmora::MusicTheory::ChordType& chordTypeOfIndex (int chordType);

/** The index 0..11 of a chord type; throws std::invalid_argument ("chordType") for another type. */
int indexOfChordType (const velmora::MusicTheory::ChordType& chordType);
} // namespace FerloGlobals
