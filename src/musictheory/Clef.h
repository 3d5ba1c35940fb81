#pragma once

#include "musictheory/Pitch.h"

namespace velmora::MusicTheory
{
/** A clef: the pitch its symbol marks and the staff line it sits on (0 the lowest) of a five-line staff.
    Plain value; [any thread]; allocates nothing. */
class Clef
{
public:
    /** The clef marking `referencePitchToUse` on `lineIndex`. */
    constexpr Clef (Pitch referencePitchToUse, int lineIndex) noexcept : referencePitch (referencePitchToUse), line (lineIndex) {}

    /** The pitch that the clef's symbol marks. */
    constexpr Pitch getReferencePitch() const noexcept { return referencePitch; }

    /** The staff line of the reference pitch, 0 being the lowest. */
    constexpr int getLine() const noexcept { return line; }

    /** Always 5. */
    constexpr int getNumLines() const noexcept { return numLines; }

    /** The ten usual clefs (G, C and F clefs on their lines). */
    static const Clef frenchViolin, treble, soprano, mezzoSoprano, alto, tenor, baritoneC, baritoneF, bass, subBass;

private:
    Pitch referencePitch;
    int line;
    int numLines = 5;
};

inline constexpr Clef Clef::frenchViolin { Pitch::G4, 0 };
inline constexpr Clef Clef::treble { Pitch::G4, 1 };
inline constexpr Clef Clef::soprano { Pitch::C4, 0 };
inline constexpr Clef Clef::mezzoSoprano { Pitch::C4, 1 };
inline constexpr Clef Clef::alto { Pitch::C4, 2 };
inline constexpr Clef Clef::tenor { Pitch::C4, 3 };
inline constexpr Clef Clef::baritoneC { Pitch::C4, 4 };
inline constexpr Clef Clef::baritoneF { Pitch::F3, 2 };
inline constexpr Clef Clef::bass { Pitch::F3, 3 };
inline constexpr Clef Clef::subBass { Pitch::F3, 4 };
} // namespace velmora::MusicTheory
