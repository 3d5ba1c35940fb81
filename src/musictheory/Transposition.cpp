/*
 * Reduces a semitone count to a spelled interval within one octave and adds that to a key's tonic,
 * so -1 and 11 give the same result.
 */
#include "musictheory/Transposition.h"

#include "musictheory/Wrapping.h"

namespace velmora::MusicTheory
{
Interval getTranspositionInterval (int semitones)
{
    const auto tonic = Key::fromChromaIndex (wrapInto (semitones, 0, 11), KeyType::major, true).getTonic();
    return tonic - PitchClass::C;
}

Key transposeKey (const Key& key, int semitones)
{
    if (key.getTonic() == PitchClass::none)
        return key;

    const auto newTonic = key.getTonic() + getTranspositionInterval (semitones);

    // Twelve consecutive fifths cover the twelve chromas once each, so at most one candidate
    // sounds like the new tonic.
    for (int numberOfFifths = -5; numberOfFifths <= 6; ++numberOfFifths)
    {
        const auto candidate = Key::fromNumberOfFifths (numberOfFifths, key.getType());
        if (candidate.getTonic().isEnharmonicTo (newTonic))
            return Key (candidate.getTonic(), key.getType());
    }

    return Key (newTonic, key.getType());
}
} // namespace velmora::MusicTheory
