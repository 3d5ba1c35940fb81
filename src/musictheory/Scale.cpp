/*
 * Validates and stores the numerals of a scale, compares scales and derives chords from them.
 * Chord building stacks every second degree, expresses each note as an interval from the chord's
 * base and looks the resulting list up among the known chord types. The triad and seventh chord
 * methods are that same path with three and four notes.
 */
#include "musictheory/Scale.h"

#include "musictheory/Exceptions.h"
#include "musictheory/Wrapping.h"

#include <algorithm>
#include <utility>

namespace velmora::MusicTheory
{
namespace
{
    void checkNumerals (const std::vector<Numeral>& numerals)
    {
        for (std::size_t i = 0; i < numerals.size(); ++i)
        {
            if (std::count (numerals.begin(), numerals.end(), numerals[i]) > 1)
                throw InvalidArgumentException ("numerals", "'numerals' contains multiple instances of the same numeral");

            // Equal semitones fail too, so IVSharp and Vb, both at 6, cannot share a scale
            // although they are different numerals.
            if (i > 0 && numerals[i].getNumSemitones() <= numerals[i - 1].getNumSemitones())
                throw InvalidArgumentException ("numerals", "'numerals' must be sorted in ascending order");
        }
    }
} // namespace

Scale::Scale (std::string scaleName, std::vector<Numeral> scaleNumerals)
{
    // Must run before the move below, which takes the numerals out of the parameter.
    checkNumerals (scaleNumerals);
    name = std::move (scaleName);
    numerals = std::move (scaleNumerals);
}

Numeral Scale::getNumeral (int index) const
{
    if (index < 0 || index >= getNumNumerals())
        throw OutOfRangeException ("iIndex");
    return numerals[static_cast<std::size_t> (index)];
}

Numeral Scale::getNumeral (Degree degree) const { return getNumeral (static_cast<int> (degree) - 1); }

bool Scale::operator== (const Scale& other) const noexcept
{
    if (numerals.size() != other.numerals.size())
        return false;
    // One direction is enough: the sizes match and the constructor rules out duplicates.
    return std::all_of (numerals.begin(), numerals.end(), [&other] (const Numeral& numeral)
    {
        return std::find (other.numerals.begin(), other.numerals.end(), numeral) != other.numerals.end();
    });
}

ChordType Scale::getChordTypeOnDegree (Degree degree, int numNotes) const
{
    const int degreeValue = degree;
    const Numeral base = getNumeral (degreeValue - 1);

    std::vector<Interval> stacked;
    for (int i = 0; i < numNotes; ++i)
    {
        // Degrees past VII wrap to the start: a triad on V visits 5, 7 and 9, which becomes 2.
        const int position = wrapInto (degreeValue + 2 * i, 1, 7);
        stacked.push_back (base.getIntervalTo (getNumeral (position - 1)));
    }

    if (const auto* type = ChordType::find (stacked))
        return *type;
    throw InvalidArgumentException();
}

NumeralChord Scale::getTriadOnDegree (Degree degree) const
{
    return NumeralChord (getNumeral (degree), getChordTypeOnDegree (degree, 3));
}

NumeralChord Scale::getSeventhChordOnDegree (Degree degree) const
{
    return NumeralChord (getNumeral (degree), getChordTypeOnDegree (degree, 4));
}

void Scale::checkDegrees (std::initializer_list<int> degrees) const
{
    // Equal sizes keep the iterator below from running past the end of the list.
    if (numerals.size() != degrees.size())
        throw InvalidArgumentException();

    auto expected = degrees.begin();
    for (const auto& numeral : numerals)
        if (static_cast<int> (numeral.getDegree()) != *expected++)
            throw InvalidArgumentException();
}
} // namespace velmora::MusicTheory
