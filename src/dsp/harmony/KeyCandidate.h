#pragma once

#include "dsp/harmony/CandidateKey.h"

#include <memory>

/** One ranked key of a key analysis: the key and its score (the 24 scores of one result are
    non-negative and sum to 1). Copies are deep. [any thread] Copying allocates. */
class KeyCandidate
{
public:
    /** A candidate for `key` with `score`. Allocates. */
    KeyCandidate (const CandidateKey& key, float scoreToUse) : candidateKey (std::make_unique<CandidateKey> (key)), score (scoreToUse) {}
    KeyCandidate (const KeyCandidate& other) : KeyCandidate (*other.candidateKey, other.score) {}
    KeyCandidate& operator= (const KeyCandidate& other)
    {
        candidateKey = std::make_unique<CandidateKey> (*other.candidateKey);
        score = other.score;
        return *this;
    }
    virtual ~KeyCandidate() = default;

    /** A new, separately owned copy of the key. Allocates. */
    [[nodiscard]] std::unique_ptr<CandidateKey> getKey() const { return std::make_unique<CandidateKey> (*candidateKey); }

    /** The candidate's score. */
    [[nodiscard]] float getScore() const noexcept { return score; }

private:
    std::unique_ptr<CandidateKey> candidateKey;
    float score;
};
