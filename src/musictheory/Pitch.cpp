/*
 * Turns a spelled pitch into a MIDI number, frequency or name, and transposes it by letter steps.
 */
#include "musictheory/Pitch.h"

#include "musictheory/Wrapping.h"

#include <cmath>

namespace velmora::MusicTheory
{
int Pitch::getMidiNoteNumber() const
{
    return pitchClass.getAlphabeticPitchClass().getNaturalSemitone() + pitchClass.getAccidental() + 12 * octave + 12;
}

Frequency Pitch::getFrequency (Frequency referenceA4) const
{
    // A4 lies 57 semitones above C0.
    const int semitonesAboveA4 = 12 * octave + pitchClass.getAlphabeticPitchClass().getNaturalSemitone() + pitchClass.getAccidental() - 57;
    return referenceA4 * std::pow (2.0, static_cast<double> (semitonesAboveA4) / 12.0);
}

std::string Pitch::getName() const { return pitchClass.getName() + std::to_string (octave); }

Pitch Pitch::operator+ (const Interval& interval) const
{
    const auto newPitchClass = pitchClass + interval;
    const int steps = interval.getNumber().getSteps();
    // B3 plus a second is (6 + 21 + 1) / 7 = 4. Flooring matters below C0: B-1 sits at position
    // -1, which truncation would put in octave 0.
    const int newOctave = floorDivide (pitchClass.getAlphabeticPitchClass().getStaffPosition() + 7 * octave + steps, 7);
    return Pitch (newPitchClass, newOctave);
}
} // namespace velmora::MusicTheory
