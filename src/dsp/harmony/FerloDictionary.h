#pragma once

#include "dsp/harmony/FerloGlobals.h"

#include <utility>
#include <vector>

/** A caller's chord list with weights (0..1) for the chord recogniser's dictionary mode: each chord becomes
    a chord state whose observation score is multiplied by its weight.
    Codes of AddChord: 0 added or updated; 2 weight outside 0..1; 3 a chord whose root and type disagree
    about being the no-chord (root index -1 goes with type index 0 only). Not thread-safe. */
class FerloDictionaryIf
{
public:
    /** 0 and a new empty dictionary in `out`; 1 and `out` null when memory runs out. The caller deletes it
        through the virtual destructor. [any thread] */
    static int CreateInstance (FerloDictionaryIf*& out);

    virtual ~FerloDictionaryIf() = default;

    /** Adds `chord` with `weight`, or, when an equal chord (same spelling, same type) is listed, replaces
        that entry; returns 0, or 2 / 3 as above (nothing changes then). Allocates. */
    virtual int AddChord (FerloGlobals::Chord chord, float weight) = 0;

    /** The number of entries. */
    virtual int GetNumChords() = 0;

    /** A copy of entry `index`'s chord; the no-chord outside 0 .. count - 1. Allocates. */
    virtual FerloGlobals::Chord GetChord (int index) = 0;

    /** Entry `index`'s weight; 0 outside 0 .. count - 1. */
    virtual float GetWeight (int index) = 0;
};

/** The dictionary behind FerloDictionaryIf: an ordered list of {chord, weight}. */
class FerloDictionary final : public FerloDictionaryIf
{
public:
    FerloDictionary() = default;

    /** A copy of every entry of `source`, in order, without checks and without removing duplicates.
        Allocates. */
    explicit FerloDictionary (FerloDictionaryIf& source);

    int AddChord (FerloGlobals::Chord chord, float weight) override;
    int GetNumChords() override;
    FerloGlobals::Chord GetChord (int index) override;
    float GetWeight (int index) override;

    /** Whether an entry equals the no-chord. */
    [[nodiscard]] bool containsNoChord() const noexcept;

private:
    std::vector<std::pair<FerloGlobals::Chord, float>> entries;
};
