#pragma once

#include "dsp/vector/Vector.h"
#include "musictheory/Key.h"

/** One of the key detector's 24 keys: a music-theory key with two chroma templates (C = 0), one per key
    profile set, each the set's profile for the key type with its harmonics added, rotated onto the tonic
    and normalised to unit sum. Value; copying allocates. */
class Key : public velmora::MusicTheory::Key
{
public:
    /** The key of `tonic` and `type` with both templates built. Throws std::invalid_argument ("tonic")
        for a none tonic, std::bad_alloc. Allocates. */
    Key (velmora::MusicTheory::PitchClass tonicToUse, velmora::MusicTheory::KeyType typeToUse);

    /** The raw score of the key for a chroma `profile` (12 values, unit sum) against template
        `profileSet` (0 or 1): (1 - d)^2 with d the Euclidean distance between profile and template, plus
        0.75, 0.5 and 0.5 times the profile's values at the tonic triad's root, third and fifth.
        Does not allocate. */
    [[nodiscard]] float score (const Vector<float>& profile, int profileSet) const noexcept;

    /** Template `profileSet` (0 or 1): 12 values indexed by chroma. */
    [[nodiscard]] const Vector<float>& getTemplate (int profileSet) const noexcept { return templates[profileSet]; }

    /** Whether the key type is minor (anything but "maj"). */
    [[nodiscard]] bool isMinor() const noexcept { return minor; }

    /** Chroma index of the tonic, 0..11. */
    [[nodiscard]] int getTonicChromaIndex() const noexcept { return tonicChroma; }

private:
    Vector<float> templates[2] { Vector<float> (12), Vector<float> (12) };
    bool minor = false;
    int tonicChroma = 0;
};
