#pragma once

#include "dsp/harmony/KeyAnalysisResult.h"

#include <memory>

/** The result of QuiralIf::GetResult: owns one KeyAnalysisResult (none while empty). Every accessor that
    hands out a candidate hands out a new, separately owned copy. Not thread-safe; accessors that copy
    allocate. */
class QuiralResultIf
{
public:
    /** An empty result (no analysis yet). */
    QuiralResultIf() = default;
    virtual ~QuiralResultIf() = default;

    QuiralResultIf (const QuiralResultIf&) = delete;
    QuiralResultIf& operator= (const QuiralResultIf&) = delete;

    /** The estimated tuning frequency in Hz (the A above middle C; about 440 for standard tuning), within
        440 x 2^(-1/24) .. 440 x 2^(1/24); 440 for an empty result. */
    [[nodiscard]] float getTuningFrequency() const noexcept;

    /** A new copy of the best candidate; null for an empty result. Allocates. */
    [[nodiscard]] std::unique_ptr<KeyCandidate> getBestCandidate() const;

    /** Whether at least one block of the song passed the silence threshold, so the candidates say
        something about the song; false for an empty result, for silence and for a song shorter than one
        analysis block. */
    [[nodiscard]] bool hasKey() const noexcept;

    /** The whole analysis (all 24 ranked candidates), read-only; null for an empty result. */
    [[nodiscard]] const KeyAnalysisResult* getAnalysisResult() const noexcept { return analysis.get(); }

    /** Replaces the held analysis (null empties the result). */
    void setAnalysisResult (std::unique_ptr<KeyAnalysisResult> newAnalysis) noexcept { analysis = std::move (newAnalysis); }

private:
    std::unique_ptr<KeyAnalysisResult> analysis;
};
