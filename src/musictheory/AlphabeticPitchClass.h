#pragma once

#include "musictheory/Exceptions.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora::MusicTheory
{
/** A note letter C..B by its staff position (0 C, 1 D, 2 E, 3 F, 4 G, 5 A, 6 B), or -1 for no letter
    (`AlphabeticPitchClass::none`). Plain value; [any thread]; allocates nothing except `getName`. */
class AlphabeticPitchClass
{
public:
    /** The letter at `staffPosition`; throws OutOfRangeException ("iStaffPosition") outside -1..6. */
    constexpr explicit AlphabeticPitchClass (int staffPosition) : position (staffPosition)
    {
        if (staffPosition < -1 || staffPosition > 6)
            throw OutOfRangeException ("iStaffPosition");
    }

    /** -1 for none, 0 for C ... 6 for B. */
    constexpr int getStaffPosition() const noexcept { return position; }

    /** "none", "C", "D", "E", "F", "G", "A" or "B". */
    std::string getName() const;

    /** Semitones of the natural letter above C (C 0, D 2, E 4, F 5, G 7, A 9, B 11); -1 for none. */
    int getNaturalSemitone() const;

    /** The letter `steps` letters higher (negative: lower), wrapping around: E + 3 = A, C - 1 = B.
        Throws InvalidOperationException for the none letter. */
    AlphabeticPitchClass operator+ (int steps) const;

    /** Same staff position. */
    constexpr bool operator== (const AlphabeticPitchClass&) const noexcept = default;

    /** The eight letter constants in the order none, C, D, E, F, G, A, B. */
    static const std::vector<std::reference_wrapper<const AlphabeticPitchClass>>& getAll();

    /** No letter, and the letters C to B. */
    static const AlphabeticPitchClass none, C, D, E, F, G, A, B;

private:
    int position;
};

inline constexpr AlphabeticPitchClass AlphabeticPitchClass::none { -1 };
inline constexpr AlphabeticPitchClass AlphabeticPitchClass::C { 0 };
inline constexpr AlphabeticPitchClass AlphabeticPitchClass::D { 1 };
inline constexpr AlphabeticPitchClass AlphabeticPitchClass::E { 2 };
inline constexpr AlphabeticPitchClass AlphabeticPitchClass::F { 3 };
inline constexpr AlphabeticPitchClass AlphabeticPitchClass::G { 4 };
inline constexpr AlphabeticPitchClass AlphabeticPitchClass::A { 5 };
inline constexpr AlphabeticPitchClass AlphabeticPitchClass::B { 6 };
} // namespace velmora::MusicTheory
