/*
 * Parses, names, compares and transposes spelled pitch classes. Both transposing operators go
 * through one helper, which moves the letter by the interval's number and then picks the
 * accidental that makes the semitones fit. Sounding equality and the distance between two pitch
 * classes work on the wrapped chroma index instead.
 */
#include "musictheory/PitchClass.h"

#include "musictheory/Wrapping.h"

#include <cstdlib>

namespace velmora::MusicTheory
{
namespace
{
    AlphabeticPitchClass parseLetter (const std::string& name)
    {
        char first = name[0];
        if (first >= 'a' && first <= 'z')
            first = static_cast<char> (first - 'a' + 'A');

        // With the range limited to A..G, the subtraction below stays positive: A is 65 - 60 = 5.
        if (first < 'A' || first > 'G')
            throw InvalidArgumentException ("name",
                                            "'name' must be empty or one of C, D, E, F, G, A, B, c, d, e, f, g, a, b");

        // 'C' is character 67, so (code - 60) mod 7 maps C to 0 ... B to 6.
        return AlphabeticPitchClass ((first - 60) % 7);
    }

    int parseAccidental (const std::string& name)
    {
        if (name.size() < 2)
            return 0;

        const char symbol = name[1];
        std::size_t count = 0;
        if (symbol == 'b' || symbol == '#')
            while (1 + count < name.size() && name[1 + count] == symbol)
                ++count;

        // The run must reach the end of the name. "C#b" stops at 1 of 2 characters, and "C4"
        // counts 0 of 1, so both throw.
        if (count != name.size() - 1)
            throw InvalidArgumentException ("name", "'name' must be a string as returned by PitchClass::getName()");

        const int amount = static_cast<int> (count);
        return symbol == 'b' ? -amount : amount;
    }

    PitchClass transpose (const PitchClass& pitchClass, const Interval& interval)
    {
        const auto oldLetter = pitchClass.getAlphabeticPitchClass();
        const int steps = interval.getNumber().getSteps();
        const auto newLetter = oldLetter + steps; // throws for the none letter
        const int target = wrapInto (oldLetter.getNaturalSemitone() + interval.getNumSemitones() + pitchClass.getAccidental(), 0, 11);
        // G# plus a major third: 7 + 4 + 1 = 12 wraps to 0, the new letter B is 11, and 0 - 11
        // wraps to +1, giving B#.
        return { newLetter, wrapInto (target - newLetter.getNaturalSemitone(), -5, 6) };
    }
} // namespace

PitchClass::PitchClass (const std::string& name) : PitchClass()
{
    if (name.empty())
        return;

    const auto parsedLetter = parseLetter (name);
    const int parsedAccidental = parseAccidental (name);
    letter = parsedLetter;
    accidental = parsedAccidental;
}

int PitchClass::getChromaIndex() const { return wrapInto (letter.getNaturalSemitone() + accidental, 0, 11); }

std::string PitchClass::getName() const
{
    std::string name = letter.getName();
    // Widening to long long first keeps the negation of the smallest int from overflowing.
    name.append (static_cast<std::size_t> (std::llabs (accidental)), accidental < 0 ? 'b' : '#');
    return name;
}

bool PitchClass::isEnharmonicTo (const PitchClass& other) const { return getChromaIndex() == other.getChromaIndex(); }

PitchClass PitchClass::operator+ (const Interval& interval) const { return transpose (*this, interval); }

PitchClass PitchClass::operator- (const Interval& interval) const
{
    // Number and semitones must change sign together, or letter and sound would move in opposite
    // directions.
    return transpose (*this, Interval (Interval::Number (-interval.getNumber().getValue()), -interval.getNumSemitones()));
}

Interval PitchClass::operator- (const PitchClass& other) const
{
    const int letterDistance = letter.getStaffPosition() - other.letter.getStaffPosition();
    // Interval numbers skip 0, hence the shift away from it. C - A starts as number -6 with -9
    // semitones and folds to the minor third.
    Interval result (Interval::Number (letterDistance >= 0 ? letterDistance + 1 : letterDistance - 1),
                     getChromaIndex() - other.getChromaIndex());
    result.mapToBaseOctave();
    return result;
}
} // namespace velmora::MusicTheory
