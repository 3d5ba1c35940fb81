#pragma once

#include "model/StoredForm.h"

#include "musictheory/Chord.h"
#include "musictheory/Frequency.h"
#include "musictheory/Key.h"
#include "musictheory/Pitch.h"
#include "musictheory/TimeSignature.h"

/** Stored forms of the music-theory values held by model properties. Every reader accepts what the
    writer writes ("none" names the missing pitch class) and reads a malformed text as its stated
    fallback instead of throwing, since it runs inside tree listeners. */
namespace velmora
{
/** A frequency is stored as a double var of hertz. */
template <>
struct StoredForm<MusicTheory::Frequency>
{
    static juce::var toVar (const MusicTheory::Frequency& value) { return value.getHz(); }
    static MusicTheory::Frequency fromVar (const juce::var& stored) { return MusicTheory::Frequency (static_cast<double> (stored)); }
};

/** A key is stored as "<tonic>|maj" for a major key and "<tonic>|min" for any other key type,
    the tonic named as PitchClass::getName does ("none" for no tonic). Read: exactly two fields give
    the tonic and the key type (minor only for exactly "min"); any other text, or a tonic that does
    not parse, reads as (none, major). */
template <>
struct StoredForm<MusicTheory::Key>
{
    static juce::var toVar (const MusicTheory::Key& value);
    static MusicTheory::Key fromVar (const juce::var& stored);
};

/** A chord is stored as "<root>|<type name>" followed by "|<number>,<semitones>" for each interval
    of its type. Read: fewer than two fields or the root "none" give the no-chord value
    (none, major); otherwise the type is rebuilt from its name and the well-formed interval fields.
    A root that does not parse or intervals that make no valid chord type also read as the
    no-chord value. */
template <>
struct StoredForm<MusicTheory::Chord>
{
    static juce::var toVar (const MusicTheory::Chord& value);
    static MusicTheory::Chord fromVar (const juce::var& stored);

    /** The length of the longest text `toVar` gives for a chord the program makes: a type of
        MusicTheory::ChordType::getAll on any named root. A longer stored text is no chord of the
        program's own. [any thread] */
    static int getLongestStoredLength();

    /** The stored text of the no-chord value. [any thread; allocates] */
    static juce::var getNoChordText();
};

/** A pitch is stored as "<pitch class>|<octave>". Read: exactly two fields give the pitch; any other
    text, a pitch class that does not parse, or an octave below -1 reads as the default pitch
    (none, octave 0). */
template <>
struct StoredForm<MusicTheory::Pitch>
{
    static juce::var toVar (const MusicTheory::Pitch& value);
    static MusicTheory::Pitch fromVar (const juce::var& stored);
};

/** A time signature is stored as "<numerator>/<denominator>". Read: a numerator of 1 to 64 over 4 or 8
    reads back; anything else reads as 4/4, so no bar ever has zero beats. */
template <>
struct StoredForm<MusicTheory::TimeSignature>
{
    static juce::var toVar (const MusicTheory::TimeSignature& value);
    static MusicTheory::TimeSignature fromVar (const juce::var& stored);

    /** The largest numerator that reads back. */
    static constexpr int maximumNumerator = 64;
};
} // namespace velmora
