/*
 * Turns the intervals of a chord type into 12 values indexed by semitones above the root. Each
 * method clears the output and then writes one value per interval, while a type without intervals
 * gets a flat template instead. The two generators differ only in their treble values and share
 * the bass template.
 */
#include "dsp/harmony/ChordTemplateGenerator.h"

namespace mt = velmora::MusicTheory;

namespace Ferlo
{
namespace
{
int semitoneIndex (const mt::Interval& interval)
{
    // The remainder in C++ keeps the sign of the dividend, so 12 is added before the second one:
    // -3 gives 9, and 14 gives 2.
    return ((interval.getNumSemitones() % 12) + 12) % 12;
}
} // namespace

void ChordTemplateGenerator::makeBassTemplate (const mt::ChordType& type, ChordTemplate& out) const
{
    // A type without intervals would otherwise leave all zeros, and a template of zeros can match
    // nothing.
    if (type.getNumIntervals() == 0)
    {
        out.fill (1.f);
        return;
    }
    out.fill (0.f);
    for (const auto& interval : type.getIntervals())
        out[static_cast<size_t> (semitoneIndex (interval))] = interval == mt::Interval::unison ? 1.f : 0.5f;
}

void BinaryChordTemplateGenerator::makeTrebleTemplate (const mt::ChordType& type, ChordTemplate& out) const
{
    if (type.getNumIntervals() == 0)
    {
        out.fill (1.f);
        return;
    }
    out.fill (0.f);
    for (const auto& interval : type.getIntervals())
        out[static_cast<size_t> (semitoneIndex (interval))] = 1.f;
}

void WeightedChordTemplateGenerator::makeTrebleTemplate (const mt::ChordType& type, ChordTemplate& out) const
{
    if (type.getNumIntervals() == 0)
    {
        out.fill (1.f);
        return;
    }
    out.fill (0.f);
    for (const auto& interval : type.getIntervals())
    {
        const int number = interval.getNumber().getValue();
        const bool isChordCore = number == 1 || number == 3 || number == 5;
        // A minor seventh chord gets 1 at 0, 3 and 7, and 1.5 at 10, which sets it apart from its
        // plain triad.
        out[static_cast<size_t> (semitoneIndex (interval))] = isChordCore ? 1.f : 1.5f;
    }
}
} // namespace Ferlo
