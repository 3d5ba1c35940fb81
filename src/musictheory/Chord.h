#pragma once

#include "musictheory/ChordType.h"
#include "musictheory/PitchClass.h"

namespace velmora::MusicTheory
{
/** A root pitch class with a chord type. A chord has no bass note of its own; a chord of type "N" has no
    pitch classes. Value; [any thread]; copying allocates (the type's intervals). */
class Chord
{
public:
    /** The chord of `type` on `root`. */
    Chord (PitchClass root, ChordType type);

    /** The root as spelled. */
    PitchClass getRoot() const noexcept { return root; }

    /** The chord type. */
    const ChordType& getType() const noexcept { return type; }

    /** The type's interval count (0 for "N"). */
    int getNumPitchClasses() const noexcept { return type.getNumIntervals(); }

    /** The root transposed up by the type's interval at `index` (index 0 is the root). Throws
        OutOfRangeException ("iAtIndex") outside 0..count-1 and InvalidOperationException for a none root. */
    PitchClass getPitchClass (int index) const;

    /** Equal root (letter and accidental, not enharmonic: D# major != Eb major) and equal type (by intervals). */
    bool operator== (const Chord& other) const noexcept { return root == other.root && type == other.type; }

private:
    PitchClass root;
    ChordType type;
};
} // namespace velmora::MusicTheory
