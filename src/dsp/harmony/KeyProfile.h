#pragma once

#include "dsp/vector/Vector.h"

/** A pair of 12-value key profiles, `major` and `minor`, indexed by scale degree in semitones above the
    tonic (element 0 is the tonic). Two process-wide sets exist: set 1 is the Krumhansl-Kessler probe-tone
    profile pair, set 0 the same pair with the degrees outside the scale (major 1, 3, 6, 8, 10; minor 1, 4,
    6, 9) set to zero. Value; copying allocates. */
class KeyProfile
{
public:
    /** Number of profile sets. */
    static constexpr int numSets = 2;

    /** The profile set `set` (0 or 1), built once at program start. Throws std::invalid_argument
        ("iProfileSet") for any other value. [any thread] */
    static const KeyProfile& getSet (int set);

    /** Adds the overtones of the profile's own entries in place, both profiles:
        out[m] = 2.75 p[m] + 0.2 p[m - 4] + 0.5 p[m - 7] (indices mod 12), the weights of harmonics 1 to 6
        at 1/h folded onto unison, major third and fifth. Does not allocate. */
    void addHarmonics() noexcept;

    Vector<float> major { 12 }; ///< degree 0..11 of the major key
    Vector<float> minor { 12 }; ///< degree 0..11 of the minor key

private:
    KeyProfile (const float (&majorValues)[12], const float (&minorValues)[12]);
};
