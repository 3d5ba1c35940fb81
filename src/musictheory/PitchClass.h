#pragma once

#include "musictheory/AlphabeticPitchClass.h"
#include "musictheory/Interval.h"

#include <string>

namespace velmora::MusicTheory
{
/** A spelled pitch class: a letter with an accidental in semitones (-1 flat, +1 sharp, -2 double flat ...),
    so D sharp and E flat are different values that sound the same. Any accidental can be constructed;
    transposition yields accidentals in -5..+6. Plain value; [any thread]; allocates only for names. */
class PitchClass
{
public:
    /** `PitchClass::none`: no letter, accidental 0. */
    constexpr PitchClass() noexcept : letter (AlphabeticPitchClass::none), accidental (0) {}

    /** `letterToUse` raised by `accidentalInSemitones` (not checked). */
    constexpr PitchClass (AlphabeticPitchClass letterToUse, int accidentalInSemitones) noexcept
        : letter (letterToUse), accidental (accidentalInSemitones)
    {
    }

    /** Parses a name as `getName` writes it (letter in either case, then only "b"s or only "#"s); the empty
        text gives `PitchClass::none`. Throws InvalidArgumentException ("name") for any other text, "none"
        included. */
    explicit PitchClass (const std::string& name);

    /** The letter. */
    constexpr AlphabeticPitchClass getAlphabeticPitchClass() const noexcept { return letter; }

    /** Semitones added to the letter: negative flats, positive sharps. */
    constexpr int getAccidental() const noexcept { return accidental; }

    /** The letter's natural semitone plus the accidental, wrapped into 0..11: C 0, C#/Db 1 ... B 11
        (B# gives 0, Cb 11, `none` 11). */
    int getChromaIndex() const;

    /** The letter followed by one "b" per flat or one "#" per sharp (C, F#, Bb, Ebb); "none" for none. */
    std::string getName() const;

    /** Whether both have the same chroma index. */
    bool isEnharmonicTo (const PitchClass& other) const;

    /** Equal letter and equal accidental: D sharp != E flat. */
    constexpr bool operator== (const PitchClass&) const noexcept = default;

    /** Transposed up by `interval`, spelled by the interval's number (G# + major third = B#).
        Throws InvalidOperationException for a none letter. */
    PitchClass operator+ (const Interval& interval) const;

    /** Transposed down by `interval` (C - minor second = B). Throws like `operator+`. */
    PitchClass operator- (const Interval& interval) const;

    /** The interval from `other` up to this one, reduced to one octave: C - A is the minor third. */
    Interval operator- (const PitchClass& other) const;

    /** No pitch class (letter none, accidental 0); the stored name is "none". */
    static const PitchClass none;
    /** Each letter with a double flat, flat, no accidental, sharp and double sharp. */
    static const PitchClass CDoubleFlat, CFlat, C, CSharp, CDoubleSharp;
    static const PitchClass DDoubleFlat, DFlat, D, DSharp, DDoubleSharp;
    static const PitchClass EDoubleFlat, EFlat, E, ESharp, EDoubleSharp;
    static const PitchClass FDoubleFlat, FFlat, F, FSharp, FDoubleSharp;
    static const PitchClass GDoubleFlat, GFlat, G, GSharp, GDoubleSharp;
    static const PitchClass ADoubleFlat, AFlat, A, ASharp, ADoubleSharp;
    static const PitchClass BDoubleFlat, BFlat, B, BSharp, BDoubleSharp;

private:
    AlphabeticPitchClass letter;
    int accidental;
};

inline constexpr PitchClass PitchClass::none {};

#define VELMORA_MUSICTHEORY_PITCH_CLASSES_OF_LETTER(L)                                                                 \
    inline constexpr PitchClass PitchClass::L##DoubleFlat { AlphabeticPitchClass::L, -2 };                             \
    inline constexpr PitchClass PitchClass::L##Flat { AlphabeticPitchClass::L, -1 };                                   \
    inline constexpr PitchClass PitchClass::L { AlphabeticPitchClass::L, 0 };                                          \
    inline constexpr PitchClass PitchClass::L##Sharp { AlphabeticPitchClass::L, 1 };                                   \
    inline constexpr PitchClass PitchClass::L##DoubleSharp { AlphabeticPitchClass::L, 2 };

VELMORA_MUSICTHEORY_PITCH_CLASSES_OF_LETTER (C)
VELMORA_MUSICTHEORY_PITCH_CLASSES_OF_LETTER (D)
VELMORA_MUSICTHEORY_PITCH_CLASSES_OF_LETTER (E)
VELMORA_MUSICTHEORY_PITCH_CLASSES_OF_LETTER (F)
VELMORA_MUSICTHEORY_PITCH_CLASSES_OF_LETTER (G)
VELMORA_MUSICTHEORY_PITCH_CLASSES_OF_LETTER (A)
VELMORA_MUSICTHEORY_PITCH_CLASSES_OF_LETTER (B)

#undef VELMORA_MUSICTHEORY_PITCH_CLASSES_OF_LETTER
} // namespace velmora::MusicTheory
