/*
 * Holds the two constant pairs of key profiles and folds overtones into a pair on request. getSet
 * hands out shared read-only sets, so a caller that wants addHarmonics has to apply it to its own
 * copy.
 */
#include "dsp/harmony/KeyProfile.h"

#include <algorithm>
#include <stdexcept>

namespace
{
constexpr float majorSet0[12] { 6.35f, 0.f, 3.48f, 0.f, 4.38f, 4.09f, 0.f, 5.19f, 0.f, 3.66f, 0.f, 2.88f };
constexpr float minorSet0[12] { 6.33f, 0.f, 3.52f, 5.38f, 0.f, 3.53f, 0.f, 4.75f, 3.98f, 0.f, 3.34f, 3.17f };
constexpr float majorSet1[12] { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
constexpr float minorSet1[12] { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };

void addHarmonicsTo (Vector<float>& profile) noexcept
{
    // Each output mixes three inputs, so the originals are kept aside while the profile is
    // overwritten.
    float p[12];
    std::copy (profile.data, profile.data + 12, p);
    // Offsets 8 and 5 are -4 and -7 modulo 12. For the fifth (m = 7) of majorSet0 this gives 2.75
    // x 5.19 + 0.2 x 0 + 0.5 x 6.35 = 17.4475.
    for (int m = 0; m < 12; ++m)
        profile.data[m] = p[m] + 1.75f * p[m] + 0.2f * p[(m + 8) % 12] + 0.5f * p[(m + 5) % 12];
}
} // namespace

KeyProfile::KeyProfile (const float (&majorValues)[12], const float (&minorValues)[12])
{
    std::copy (majorValues, majorValues + 12, major.data);
    std::copy (minorValues, minorValues + 12, minor.data);
}

const KeyProfile& KeyProfile::getSet (int set)
{
    // Built on the first call; concurrent first calls wait until the initialisation has finished.
    static const KeyProfile sets[numSets] { KeyProfile (majorSet0, minorSet0), KeyProfile (majorSet1, minorSet1) };
    if (set < 0 || set >= numSets)
        throw std::invalid_argument ("iProfileSet");
    return sets[set];
}

void KeyProfile::addHarmonics() noexcept
{
    addHarmonicsTo (major);
    addHarmonicsTo (minor);
}
