// The library's constants that hold lists (chord types, scales, key types). Letters, pitch classes, pitches,
// clefs, intervals, degrees and numerals are constant-initialised in their headers.
//
// These are built in this one file, in dependency order, and ahead of the ordinary static objects of every
// other file (init_priority), so static objects elsewhere in the program may copy them safely.

#include "musictheory/ChordType.h"
#include "musictheory/ChromaticScale.h"
#include "musictheory/DiatonicScale.h"
#include "musictheory/KeyType.h"
#include "musictheory/Mode.h"
#include "musictheory/PentatonicScale.h"

// A lower number is built earlier and an ordinary static object has the default 65535, so 200
// comes well before those; numbers up to 100 are reserved for the implementation. Objects that
// share a priority within one file are built from top to bottom, so moving a definition below
// changes when it is built.
#define VELMORA_MUSICTHEORY_EARLY __attribute__ ((init_priority (200)))

namespace velmora::MusicTheory
{
using I = Interval;
using N = Numeral;

// Has a name but no intervals, not even the unison that starts the lists of the other chord types
// here.
const ChordType ChordType::none VELMORA_MUSICTHEORY_EARLY { "N" };
// Has no third, so it is neither major nor minor: only 0 and 7 semitones.
const ChordType ChordType::fifth VELMORA_MUSICTHEORY_EARLY { "5", { I::unison, I::perfectFifth } };
const ChordType ChordType::major VELMORA_MUSICTHEORY_EARLY { "maj", { I::unison, I::majorThird, I::perfectFifth } };
const ChordType ChordType::minor VELMORA_MUSICTHEORY_EARLY { "min", { I::unison, I::minorThird, I::perfectFifth } };
// The fifth is the diminished fifth (5, 6), not the augmented fourth (4, 6). They are equally
// large but compare unequal, because the number is part of an interval.
const ChordType ChordType::diminished VELMORA_MUSICTHEORY_EARLY { "dim", { I::unison, I::minorThird, I::diminishedFifth } };
// Likewise the augmented fifth (5, 8) and not the minor sixth (6, 8), so the note still counts as
// a fifth.
const ChordType ChordType::augmented VELMORA_MUSICTHEORY_EARLY { "aug", { I::unison, I::majorThird, I::augmentedFifth } };
const ChordType ChordType::sus2 VELMORA_MUSICTHEORY_EARLY { "sus2", { I::unison, I::majorSecond, I::perfectFifth } };
const ChordType ChordType::sus4 VELMORA_MUSICTHEORY_EARLY { "sus4", { I::unison, I::perfectFourth, I::perfectFifth } };
const ChordType ChordType::majorSeventh VELMORA_MUSICTHEORY_EARLY { "maj7", { I::unison, I::majorThird, I::perfectFifth, I::majorSeventh } };
const ChordType ChordType::minorSeventh VELMORA_MUSICTHEORY_EARLY { "min7", { I::unison, I::minorThird, I::perfectFifth, I::minorSeventh } };
// A major third under a minor seventh, 0, 4, 7, 10 semitones; `majorSeventh` ends on 11 instead.
const ChordType ChordType::seventh VELMORA_MUSICTHEORY_EARLY { "7", { I::unison, I::majorThird, I::perfectFifth, I::minorSeventh } };
// Stacked minor thirds: 0, 3, 6, 9. The top is a seventh (7, 9), equal in size to the major sixth
// (6, 9) but a different interval.
const ChordType ChordType::diminishedSeventh VELMORA_MUSICTHEORY_EARLY { "dim7", { I::unison, I::minorThird, I::diminishedFifth, I::diminishedSeventh } };
// Differs from `diminishedSeventh` only in its top note, 10 semitones instead of 9.
const ChordType ChordType::halfDiminishedSeventh VELMORA_MUSICTHEORY_EARLY { "hdim7", { I::unison, I::minorThird, I::diminishedFifth, I::minorSeventh } };
const ChordType ChordType::majorSixth VELMORA_MUSICTHEORY_EARLY { "maj6", { I::unison, I::majorThird, I::perfectFifth, I::majorSixth } };
// "min" describes the third; the sixth is the major one, giving 0, 3, 7, 9.
const ChordType ChordType::minorSixth VELMORA_MUSICTHEORY_EARLY { "min6", { I::unison, I::minorThird, I::perfectFifth, I::majorSixth } };
// The ninth stays beyond the octave as (9, 14); reduced to one octave it would be the second (2,
// 2) that `sus2` uses.
const ChordType ChordType::ninth VELMORA_MUSICTHEORY_EARLY { "9", { I::unison, I::majorThird, I::perfectFifth, I::minorSeventh, I::majorNinth } };
const ChordType ChordType::majorNinth VELMORA_MUSICTHEORY_EARLY { "maj9", { I::unison, I::majorThird, I::perfectFifth, I::majorSeventh, I::majorNinth } };
// The ninth is major here too, 14 semitones and not 13; only the third separates this type from
// `ninth`.
const ChordType ChordType::minorNinth VELMORA_MUSICTHEORY_EARLY { "min9", { I::unison, I::minorThird, I::perfectFifth, I::minorSeventh, I::majorNinth } };

const Mode Mode::ionian VELMORA_MUSICTHEORY_EARLY { "ionian", { N::I, N::II, N::III, N::IV, N::V, N::VI, N::VII } };
const Mode Mode::dorian VELMORA_MUSICTHEORY_EARLY { "dorian", { N::I, N::II, N::IIIb, N::IV, N::V, N::VI, N::VIIb } };
const Mode Mode::phrygian VELMORA_MUSICTHEORY_EARLY { "phrygian", { N::I, N::IIb, N::IIIb, N::IV, N::V, N::VIb, N::VIIb } };
const Mode Mode::lydian VELMORA_MUSICTHEORY_EARLY { "lydian", { N::I, N::II, N::III, N::IVSharp, N::V, N::VI, N::VII } };
const Mode Mode::mixolydian VELMORA_MUSICTHEORY_EARLY { "mixolydian", { N::I, N::II, N::III, N::IV, N::V, N::VI, N::VIIb } };
const Mode Mode::aeolian VELMORA_MUSICTHEORY_EARLY { "aeolian", { N::I, N::II, N::IIIb, N::IV, N::V, N::VIb, N::VIIb } };
const Mode Mode::locrian VELMORA_MUSICTHEORY_EARLY { "locrian", { N::I, N::IIb, N::IIIb, N::IV, N::Vb, N::VIb, N::VIIb } };

const DiatonicScale DiatonicScale::major VELMORA_MUSICTHEORY_EARLY { "maj", { N::I, N::II, N::III, N::IV, N::V, N::VI, N::VII } };
const DiatonicScale DiatonicScale::minor VELMORA_MUSICTHEORY_EARLY { "min", { N::I, N::II, N::IIIb, N::IV, N::V, N::VIb, N::VIIb } };
// The natural minor with VII in place of VIIb, which leaves a half step below the octave.
const DiatonicScale DiatonicScale::harmonicMinor VELMORA_MUSICTHEORY_EARLY { "harmmin", { N::I, N::II, N::IIIb, N::IV, N::V, N::VIb, N::VII } };
// Takes VI as well as VII from the major scale, so only IIIb differs from `major`.
const DiatonicScale DiatonicScale::melodicMinor VELMORA_MUSICTHEORY_EARLY { "melomin", { N::I, N::II, N::IIIb, N::IV, N::V, N::VI, N::VII } };

const PentatonicScale PentatonicScale::major VELMORA_MUSICTHEORY_EARLY { "pentMaj", { N::I, N::II, N::III, N::V, N::VI } };
const PentatonicScale PentatonicScale::minor VELMORA_MUSICTHEORY_EARLY { "pentMin", { N::I, N::II, N::IIIb, N::V, N::VIb } };

const ChromaticScale ChromaticScale::chromatic VELMORA_MUSICTHEORY_EARLY {};

// Must stay below the diatonic scales: these two are initialised from them, which therefore have
// to be built already.
const KeyType KeyType::major VELMORA_MUSICTHEORY_EARLY { "maj", DiatonicScale::major };
// Built on the natural minor, so degree VII of A minor is G, not G#.
const KeyType KeyType::minor VELMORA_MUSICTHEORY_EARLY { "min", DiatonicScale::minor };
} // namespace velmora::MusicTheory
