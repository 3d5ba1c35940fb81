#pragma once

#include "dsp/harmony/KeyCandidate.h"

#include <memory>
#include <vector>

/** The outcome of a key analysis: the tuning frequency and the 24 major and minor keys ranked by score,
    best first; `hasKey` is false when no block of the song was loud enough to be analysed (the candidates
    then reflect only the key templates). [any thread] */
struct KeyAnalysisResult
{
    float tuningFrequency = 440.f; ///< Hz of the A above middle C as the song is tuned
    std::vector<std::unique_ptr<KeyCandidate>> candidates; ///< best first
    bool hasKey = false; ///< at least one block passed the silence threshold
};
