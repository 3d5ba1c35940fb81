/*
 * Builds a chord state's two templates once, in the constructor: generated with the root at C,
 * scaled, then rotated into place.
 */
#include "dsp/harmony/FerloChord.h"

#include <cmath>

namespace Ferlo
{
Chord::Chord (velmora::MusicTheory::PitchClass rootToUse, const velmora::MusicTheory::ChordType& typeToUse,
              const ChordTemplateGenerator& generator, float weightToUse)
    : velmora::MusicTheory::Chord (rootToUse, typeToUse), weight (weightToUse)
{
    ChordTemplate trebleAtC {}, bassAtC {};
    generator.makeTrebleTemplate (typeToUse, trebleAtC);
    generator.makeBassTemplate (typeToUse, bassAtC);

    double sumOfSquares = 0.0;
    for (const float value : trebleAtC)
        sumOfSquares += static_cast<double> (value) * value;
    const float length = std::sqrt (static_cast<float> (sumOfSquares));
    // A silent treble template gives scale 0 instead of a division by zero, and the bass template
    // then becomes zero too.
    const float scale = length > 0.f ? 1.f / length : 0.f;
    for (size_t i = 0; i < 12; ++i)
    {
        trebleAtC[i] *= scale;
        bassAtC[i] *= scale;
    }

    // For a root of chroma index 7, value 0 lands on index 7 and value 5 wraps to index 0.
    const int rotation = isNoChord() ? 0 : rootToUse.getChromaIndex();
    for (int i = 0; i < 12; ++i)
    {
        treble[static_cast<size_t> ((i + rotation) % 12)] = trebleAtC[static_cast<size_t> (i)];
        bass[static_cast<size_t> ((i + rotation) % 12)] = bassAtC[static_cast<size_t> (i)];
    }
}
} // namespace Ferlo
