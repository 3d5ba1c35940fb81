/*
 * Scores how well a chroma profile fits one key. The constructor does the costly part once,
 * building a rotated, normalised template per profile set, so score only compares twelve values
 * and adds a bonus for the tonic triad.
 */
#include "dsp/harmony/Key.h"

#include "dsp/harmony/KeyProfile.h"
#include "dsp/harmony/NormaliseL1.h"

#include <cmath>
#include <stdexcept>

Key::Key (velmora::MusicTheory::PitchClass tonicToUse, velmora::MusicTheory::KeyType typeToUse)
    : velmora::MusicTheory::Key (tonicToUse, typeToUse)
{
    if (tonicToUse == velmora::MusicTheory::PitchClass::none)
        throw std::invalid_argument ("tonic");
    minor = ! (getType() == velmora::MusicTheory::KeyType::major);
    tonicChroma = tonicToUse.getChromaIndex();

    for (int set = 0; set < KeyProfile::numSets; ++set)
    {
        KeyProfile profile = KeyProfile::getSet (set);
        profile.addHarmonics();
        const Vector<float>& source = minor ? profile.minor : profile.major;
        // Moves the source's index 0 to the tonic; adding 12 keeps the index from going negative.
        // For tonic 2, template value 2 reads source 0 and value 0 reads source 10.
        for (int j = 0; j < 12; ++j)
            templates[set].data[j] = source.data[(j - tonicChroma + 12) % 12];
        normaliseL1 (templates[set]);
    }
}

float Key::score (const Vector<float>& profile, int profileSet) const noexcept
{
    const Vector<float>& keyTemplate = templates[profileSet];
    float squaredDistance = 0.f;
    for (int j = 0; j < 12; ++j)
    {
        const float difference = profile.data[j] - keyTemplate.data[j];
        squaredDistance += difference * difference;
    }
    const float distance = std::sqrt (squaredDistance);
    float s = (1.f - distance) * (1.f - distance);

    // The modulo wraps past B: a minor key on chroma 9 has its third at 0 and its fifth at 4.
    const int third = (tonicChroma + (minor ? 3 : 4)) % 12;
    const int fifth = (tonicChroma + 7) % 12;
    s += 0.75f * profile.data[tonicChroma] + 0.5f * profile.data[third] + 0.5f * profile.data[fifth];
    return s;
}
