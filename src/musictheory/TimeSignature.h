#pragma once

#include "musictheory/NoteValue.h"

namespace velmora::MusicTheory
{
/** Beats per bar and the note value of one beat (4/4 holds 4 and 0.25). Nothing is checked.
    Plain value; [any thread]; allocates nothing. */
class TimeSignature
{
public:
    /** 0 beats of whole notes: the value of a time signature that was never set. */
    constexpr TimeSignature() noexcept = default;

    /** `numerator` beats of `noteValue` each. */
    constexpr TimeSignature (int numerator, NoteValue noteValue) noexcept : numBeats (numerator), beatValue (noteValue) {}

    /** Beats per bar. */
    constexpr int getNumerator() const noexcept { return numBeats; }

    /** The note value of one beat. */
    constexpr NoteValue getNoteValue() const noexcept { return beatValue; }

    /** 1 / note value, rounded half away from zero (0.25 gives 4, 0.125 gives 8, 0.3 gives 3). A note value
        whose reciprocal is not a finite int (0 included) gives 0. */
    int getDenominator() const noexcept;

    /** Equal numerators and note values equal within 1e-5. */
    bool operator== (const TimeSignature& other) const noexcept = default;

    /** 4 beats of quarter notes. */
    static const TimeSignature fourFour;

private:
    int numBeats = 0;
    NoteValue beatValue { 1.0f };
};

inline constexpr TimeSignature TimeSignature::fourFour { 4, NoteValue::quarter };

/** The number of eighth notes in one bar of `timeSignature`: (note value / 0.125) x numerator in float,
    rounded to the nearest integer with ties to even (4/4 gives 8, 6/8 gives 6, 7/8 gives 7). A result that
    does not fit an int gives 0. [any thread] */
int getNumEighthNotesInBar (const TimeSignature& timeSignature) noexcept;
} // namespace velmora::MusicTheory
