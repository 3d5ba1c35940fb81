#pragma once

#include "musictheory/ChordType.h"

#include <array>

namespace Ferlo
{
/** 12 template values indexed by pitch class relative to the root (0 = root). */
using ChordTemplate = std::array<float, 12>;

/** Makes the treble and bass chroma templates of a chord type, relative to root C, before scaling.
    [any thread] Does not allocate. */
class ChordTemplateGenerator
{
public:
    virtual ~ChordTemplateGenerator() = default;

    /** The treble template of `type`. */
    virtual void makeTrebleTemplate (const velmora::MusicTheory::ChordType& type, ChordTemplate& out) const = 0;

    /** The bass template of `type`: 1 on the root, 0.5 on the other chord tones; all 1 for the no-chord. */
    virtual void makeBassTemplate (const velmora::MusicTheory::ChordType& type, ChordTemplate& out) const;
};

/** Treble: 1 on every chord tone (all 1 for the no-chord). Generator kind 0, used by every mode. */
class BinaryChordTemplateGenerator final : public ChordTemplateGenerator
{
public:
    void makeTrebleTemplate (const velmora::MusicTheory::ChordType& type, ChordTemplate& out) const override;
};

/** Treble: 1 on the unison, third and fifth, 1.5 on any other tone (sevenths, sixths); all 1 for the
    no-chord. Generator kind 1. */
class WeightedChordTemplateGenerator final : public ChordTemplateGenerator
{
public:
    void makeTrebleTemplate (const velmora::MusicTheory::ChordType& type, ChordTemplate& out) const override;
};
} // namespace Ferlo
