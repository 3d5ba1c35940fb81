#pragma once

#include "dsp/harmony/Key.h"
#include "dsp/harmony/KeyCandidate.h"

#include <cstddef>
#include <vector>

/** The 24 keys the key detector chooses from, in the order the scoring relies on: the major keys on C,
    Db, D, Eb, E, F, Gb, G, Ab, A, Bb, B, then the minor keys on the same tonics (entry i has chroma index
    i mod 12 and is minor when i >= 12).

    Scoring a chroma: each key's raw score (Key::score), then smoothing over related keys (0.8 the key,
    0.08 its dominant, 0.08 its subdominant, 0.04 its relative), normalised to unit sum and sorted by
    descending score; equal scores keep dictionary order.

    Not thread-safe. Construction allocates; so does getCandidates (the list). */
class KeyDictionary
{
public:
    /** Number of keys. */
    static constexpr int numKeys = 24;

    /** Builds the 24 keys with their templates. Throws std::bad_alloc. Allocates. */
    KeyDictionary();

    /** The 24 candidates for a 12-value `chroma` (C = 0) scored against template set `profileSet`, best
        first. Throws std::invalid_argument ("iProfileSet") for a set other than 0 or 1, std::bad_alloc.
        Allocates. */
    [[nodiscard]] std::vector<KeyCandidate> getCandidates (const Vector<float>& chroma, int profileSet) const;

    /** Key `index` in dictionary order. */
    [[nodiscard]] const Key& getKey (int index) const noexcept { return keys[static_cast<std::size_t> (index)]; }

private:
    std::vector<Key> keys;
};
