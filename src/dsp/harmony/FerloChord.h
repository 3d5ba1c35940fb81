#pragma once

#include "dsp/harmony/ChordTemplateGenerator.h"
#include "musictheory/Chord.h"

namespace Ferlo
{
/** One chord state of the chord decoder: a music-theory chord with its treble and bass chroma templates
    (index 0 = C ... 11 = B) and a weight that multiplies its observation score.
    Templates: the generator's templates for the chord type, both scaled by 1 / |treble| (so the treble
    template has unit length), then rotated onto the root; the no-chord keeps its flat templates.
    Value; copying allocates (the chord type). */
class Chord : public velmora::MusicTheory::Chord
{
public:
    /** The state for `root` and `type` with templates from `generator` and `weight`. */
    Chord (velmora::MusicTheory::PitchClass rootToUse, const velmora::MusicTheory::ChordType& typeToUse,
           const ChordTemplateGenerator& generator, float weight);

    /** Treble template, indexed by pitch class (C = 0). */
    [[nodiscard]] const ChordTemplate& getTrebleTemplate() const noexcept { return treble; }

    /** Bass template, indexed by pitch class (C = 0). */
    [[nodiscard]] const ChordTemplate& getBassTemplate() const noexcept { return bass; }

    /** The weight of the state. */
    [[nodiscard]] float getWeight() const noexcept { return weight; }

    /** Whether this is the no-chord state (type "N"). */
    [[nodiscard]] bool isNoChord() const noexcept { return getType().getNumIntervals() == 0; }

private:
    ChordTemplate treble {};
    ChordTemplate bass {};
    float weight = 1.f;
};
} // namespace Ferlo
