#pragma once

#include "musictheory/ChordType.h"
#include "musictheory/Degree.h"
#include "musictheory/Numeral.h"
#include "musictheory/NumeralChord.h"

#include <string>
#include <vector>

namespace velmora::MusicTheory
{
/** A named, ordered set of numerals, strictly ascending by semitones. Scales compare by their numerals,
    never by their names. Value; [any thread]; copying allocates. */
class Scale
{
public:
    /** A scale of `numerals`, checked numeral by numeral: no duplicate ("'numerals' contains multiple instances
        of the same numeral"), then semitones above the previous numeral's ("'numerals' must be sorted in
        ascending order"); each failure throws InvalidArgumentException ("numerals"). */
    Scale (std::string name, std::vector<Numeral> numerals);

    /** The scale's name, such as "maj" or "dorian". */
    const std::string& getName() const noexcept { return name; }

    /** The number of numerals. */
    int getNumNumerals() const noexcept { return static_cast<int> (numerals.size()); }

    /** The numeral at `index`; throws OutOfRangeException ("iIndex") outside 0..count-1. */
    Numeral getNumeral (int index) const;

    /** The numeral at index degree - 1; fails like `getNumeral (int)`. */
    Numeral getNumeral (Degree degree) const;

    /** Same number of numerals and each numeral of the one present in the other; names are ignored. */
    bool operator== (const Scale& other) const noexcept;

    /** The chord type of `numNotes` notes stacked in thirds of this scale on `degree`. Throws
        OutOfRangeException ("iIndex") when the scale lacks a needed numeral, and InvalidArgumentException
        ("One or more argument was invalid.") when no chord type has the stacked intervals. */
    ChordType getChordTypeOnDegree (Degree degree, int numNotes) const;

    /** The degree's numeral with its three-note chord type (fails as `getChordTypeOnDegree`). */
    NumeralChord getTriadOnDegree (Degree degree) const;

    /** The degree's numeral with its four-note chord type (fails as `getChordTypeOnDegree`). */
    NumeralChord getSeventhChordOnDegree (Degree degree) const;

protected:
    /** Throws InvalidArgumentException () unless the numerals have exactly the degrees `degrees` in order. */
    void checkDegrees (std::initializer_list<int> degrees) const;

private:
    std::string name;
    std::vector<Numeral> numerals;
};
} // namespace velmora::MusicTheory
