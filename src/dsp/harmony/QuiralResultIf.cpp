/*
 * Reads the stored key analysis, falling back to 440 Hz, no candidate and no key when none is
 * held.
 */
#include "dsp/harmony/QuiralResultIf.h"

float QuiralResultIf::getTuningFrequency() const noexcept
{
    return analysis != nullptr ? analysis->tuningFrequency : 440.f;
}

std::unique_ptr<KeyCandidate> QuiralResultIf::getBestCandidate() const
{
    if (analysis == nullptr || analysis->candidates.empty())
        return nullptr;
    // The list is ranked, so its first entry is the best.
    return std::make_unique<KeyCandidate> (*analysis->candidates.front());
}

bool QuiralResultIf::hasKey() const noexcept
{
    return analysis != nullptr && analysis->hasKey;
}
