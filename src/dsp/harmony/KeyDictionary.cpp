/*
 * Ranks the 24 major and minor keys against a chroma. The constructor stores the twelve major keys
 * first and the minor keys twelve places later, and the index arithmetic in getCandidates depends
 * on that layout. A chroma is scaled to unit sum, scored by each key, smoothed over related keys,
 * scaled again and sorted. The caller's chroma stays untouched because the work happens on a copy.
 */
#include "dsp/harmony/KeyDictionary.h"

#include "dsp/harmony/KeyProfile.h"
#include "dsp/harmony/NormaliseL1.h"

#include <stdexcept>

namespace
{
namespace mt = velmora::MusicTheory;

int dictionaryIndex (int chromaIndex, bool minor) noexcept
{
    // A C++ remainder keeps the sign of its dividend, so one modulo is not enough: for -3 it gives
    // -3, adding 12 gives 9, and a minor key then lands at 21.
    return ((chromaIndex % 12) + 12) % 12 + (minor ? 12 : 0);
}
} // namespace

KeyDictionary::KeyDictionary()
{
    const mt::PitchClass tonics[12] { mt::PitchClass::C,  mt::PitchClass::DFlat, mt::PitchClass::D,  mt::PitchClass::EFlat,
                                      mt::PitchClass::E,  mt::PitchClass::F,     mt::PitchClass::GFlat, mt::PitchClass::G,
                                      mt::PitchClass::AFlat, mt::PitchClass::A,  mt::PitchClass::BFlat, mt::PitchClass::B };
    keys.reserve (numKeys);
    for (const mt::KeyType* type : { &mt::KeyType::major, &mt::KeyType::minor })
        for (const auto& tonic : tonics)
            keys.emplace_back (tonic, *type);
}

std::vector<KeyCandidate> KeyDictionary::getCandidates (const Vector<float>& chroma, int profileSet) const
{
    if (profileSet < 0 || profileSet >= KeyProfile::numSets)
        throw std::invalid_argument ("iProfileSet");

    Vector<float> profile (12);
    for (int j = 0; j < 12; ++j)
        profile.data[j] = chroma.data[j];
    // An all-zero chroma has no sum to scale to 1 and is scored as it is.
    if (profile.sum() != 0.f)
        normaliseL1 (profile);

    Vector<float> scores (numKeys);
    for (int i = 0; i < numKeys; ++i)
        scores.data[i] = keys[static_cast<size_t> (i)].score (profile, profileSet);

    // Related keys share most of their notes: smoothing over them steadies close calls.
    const float weightSum = 1.f + 0.1f + 0.1f + 0.05f;
    const float own = 1.f / weightSum, dominant = 0.1f / weightSum, subdominant = 0.1f / weightSum, relative = 0.05f / weightSum;
    // The loop overwrites scores in place, so neighbours must be read from this unsmoothed copy;
    // otherwise later keys would mix in already smoothed values.
    const Vector<float> old (scores);
    for (int i = 0; i < numKeys; ++i)
    {
        const int tonic = i % 12;
        const bool minor = i >= 12;
        // The relative major lies three semitones above a minor tonic: A minor (i = 21, tonic 9)
        // gives 12, which wraps to 0, C major.
        const int relativeIndex = minor ? dictionaryIndex (tonic + 3, false) : dictionaryIndex (tonic - 3, true);
        scores.data[i] = own * old.data[i] + dominant * old.data[dictionaryIndex (tonic + 7, minor)]
                         + subdominant * old.data[dictionaryIndex (tonic - 7, minor)] + relative * old.data[relativeIndex];
    }
    normaliseL1 (scores);

    std::vector<KeyCandidate> candidates;
    candidates.reserve (numKeys);
    for (int i = 0; i < numKeys; ++i)
        candidates.emplace_back (CandidateKey (i % 12, i >= 12 ? 1 : 0), scores.data[i]);

    // Insertion sort that moves an entry only past strictly smaller scores, so ties keep dictionary order.
    for (size_t i = 1; i < candidates.size(); ++i)
    {
        // A copy is needed because the first shift overwrites slot i.
        KeyCandidate moving = candidates[i];
        size_t j = i;
        while (j > 0 && candidates[j - 1].getScore() < moving.getScore())
        {
            candidates[j] = candidates[j - 1];
            --j;
        }
        candidates[j] = moving;
    }
    return candidates;
}
