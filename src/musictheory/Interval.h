#pragma once

namespace velmora::MusicTheory
{
/** A spelled distance between two notes: a diatonic number (second, third, ...) with a size in semitones,
    so the augmented fourth (4, 6) and the diminished fifth (5, 6) are different intervals. Negative numbers
    and semitones go downwards. Nothing is checked on construction. Plain value; [any thread]; allocates nothing. */
class Interval
{
public:
    /** The diatonic number of an interval: 1 unison, 2 second ... 8 octave ... 13 thirteenth, 0 none,
        negative values the same number downwards (-2 a second down). Any int is accepted. */
    class Number
    {
    public:
        /** The number `value`. */
        constexpr explicit Number (int value) noexcept : numberValue (value) {}

        /** The number as an int. */
        constexpr int getValue() const noexcept { return numberValue; }

        /** Letter steps the number spans: value - 1 upwards, value + 1 downwards, 0 for none. */
        constexpr int getSteps() const noexcept
        {
            return numberValue > 0 ? numberValue - 1 : (numberValue < 0 ? numberValue + 1 : 0);
        }

        /** Replaces the number by the simple number of the same letter distance: (steps wrapped into 0..6) + 1.
            A ninth becomes a second, the octave a unison, a second down a seventh.
            Throws InvalidOperationException for none, leaving the number unchanged. */
        void mapToBaseOctave();

        /** A copy mapped as `mapToBaseOctave` does; same failure. */
        Number mappedToBaseOctave() const;

        /** Equal values. */
        constexpr bool operator== (const Number&) const noexcept = default;

        /** The numbers 0 (none) to 13 (thirteenth). */
        static const Number none, unison, second, third, fourth, fifth, sixth, seventh, octave, ninth, tenth, eleventh,
            twelfth, thirteenth;

    private:
        int numberValue;
    };

    /** The interval of `number` spanning `numSemitones` semitones (not checked against each other). */
    constexpr Interval (Number number, int numSemitones) noexcept : intervalNumber (number), semitones (numSemitones) {}

    /** The diatonic number. */
    constexpr Number getNumber() const noexcept { return intervalNumber; }

    /** The size in semitones (negative downwards). */
    constexpr int getNumSemitones() const noexcept { return semitones; }

    /** Equal number and equal semitones: the augmented fourth is not the diminished fifth. */
    constexpr bool operator== (const Interval&) const noexcept = default;

    /** Compares the semitones only. */
    constexpr bool operator< (const Interval& other) const noexcept { return semitones < other.semitones; }

    /** Compares the semitones only, so the augmented fourth and the diminished fifth are each <= the other. */
    constexpr bool operator<= (const Interval& other) const noexcept { return semitones <= other.semitones; }

    /** The interval taken `times` times: the perfect fifth x 2 is the major ninth (9, 14), x -1 the fifth down
        (-5, -7), x 0 the unison (1, 0). */
    Interval operator* (int times) const noexcept;

    /** Reduces the interval to one octave: the number as `Number::mapToBaseOctave`, the semitones wrapped into
        0..11. A fifth down (-5, -7) becomes the perfect fourth (4, 5). Throws InvalidOperationException when the
        number is none, leaving the interval unchanged. */
    void mapToBaseOctave();

    /** The 23 named intervals, from the unison (1, 0) to the major thirteenth (13, 21). */
    static const Interval unison, minorSecond, majorSecond, minorThird, majorThird, diminishedFourth, perfectFourth,
        augmentedFourth, diminishedFifth, perfectFifth, augmentedFifth, minorSixth, majorSixth, diminishedSeventh,
        minorSeventh, majorSeventh, octave, minorNinth, majorNinth, perfectEleventh, augmentedEleventh, minorThirteenth,
        majorThirteenth;

private:
    Number intervalNumber;
    int semitones;
};

inline constexpr Interval::Number Interval::Number::none { 0 };
inline constexpr Interval::Number Interval::Number::unison { 1 };
inline constexpr Interval::Number Interval::Number::second { 2 };
inline constexpr Interval::Number Interval::Number::third { 3 };
inline constexpr Interval::Number Interval::Number::fourth { 4 };
inline constexpr Interval::Number Interval::Number::fifth { 5 };
inline constexpr Interval::Number Interval::Number::sixth { 6 };
inline constexpr Interval::Number Interval::Number::seventh { 7 };
inline constexpr Interval::Number Interval::Number::octave { 8 };
inline constexpr Interval::Number Interval::Number::ninth { 9 };
inline constexpr Interval::Number Interval::Number::tenth { 10 };
inline constexpr Interval::Number Interval::Number::eleventh { 11 };
inline constexpr Interval::Number Interval::Number::twelfth { 12 };
inline constexpr Interval::Number Interval::Number::thirteenth { 13 };

inline constexpr Interval Interval::unison { Number::unison, 0 };
inline constexpr Interval Interval::minorSecond { Number::second, 1 };
inline constexpr Interval Interval::majorSecond { Number::second, 2 };
inline constexpr Interval Interval::minorThird { Number::third, 3 };
inline constexpr Interval Interval::majorThird { Number::third, 4 };
inline constexpr Interval Interval::diminishedFourth { Number::fourth, 4 };
inline constexpr Interval Interval::perfectFourth { Number::fourth, 5 };
inline constexpr Interval Interval::augmentedFourth { Number::fourth, 6 };
inline constexpr Interval Interval::diminishedFifth { Number::fifth, 6 };
inline constexpr Interval Interval::perfectFifth { Number::fifth, 7 };
inline constexpr Interval Interval::augmentedFifth { Number::fifth, 8 };
inline constexpr Interval Interval::minorSixth { Number::sixth, 8 };
inline constexpr Interval Interval::majorSixth { Number::sixth, 9 };
inline constexpr Interval Interval::diminishedSeventh { Number::seventh, 9 };
inline constexpr Interval Interval::minorSeventh { Number::seventh, 10 };
inline constexpr Interval Interval::majorSeventh { Number::seventh, 11 };
inline constexpr Interval Interval::octave { Number::octave, 12 };
inline constexpr Interval Interval::minorNinth { Number::ninth, 13 };
inline constexpr Interval Interval::majorNinth { Number::ninth, 14 };
inline constexpr Interval Interval::perfectEleventh { Number::eleventh, 17 };
inline constexpr Interval Interval::augmentedEleventh { Number::eleventh, 18 };
inline constexpr Interval Interval::minorThirteenth { Number::thirteenth, 20 };
inline constexpr Interval Interval::majorThirteenth { Number::thirteenth, 21 };
} // namespace velmora::MusicTheory
