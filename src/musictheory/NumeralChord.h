#pragma once

#include "musictheory/ChordType.h"
#include "musictheory/Numeral.h"

#include <utility>

namespace velmora::MusicTheory
{
/** A chord named relative to a key, such as the minor chord on II. Value; [any thread]; copying allocates. */
class NumeralChord
{
public:
    /** The chord of `chordType` on `numeralToUse`. */
    NumeralChord (Numeral numeralToUse, ChordType chordType) : numeral (numeralToUse), type (std::move (chordType)) {}

    /** The numeral the chord stands on. */
    Numeral getNumeral() const noexcept { return numeral; }

    /** The chord type. */
    const ChordType& getType() const noexcept { return type; }

private:
    Numeral numeral;
    ChordType type;
};
} // namespace velmora::MusicTheory
