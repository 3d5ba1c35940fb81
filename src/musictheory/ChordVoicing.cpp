#include "musictheory/ChordVoicing.h"

namespace velmora::MusicTheory
{
Pitch voicePitchClassNearKey (const PitchClass& pitchClass, const Key& key)
{
    if (pitchClass == PitchClass::none)
        return {};

    // A key of "none" has no chroma: voice around C.
    const auto tonic = key.getTonic() == PitchClass::none ? PitchClass::C : key.getTonic();
    const auto centre = Pitch (tonic, 4).getMidiNoteNumber();

    auto octave = 2;
    while (Pitch (pitchClass, octave).getMidiNoteNumber() < centre - 6)
        ++octave;

    // Starting two octaves below, the pitch never lies above the window before it reaches it.
    return Pitch (pitchClass, octave);
}
} // namespace velmora::MusicTheory
