#pragma once

#include "dsp/harmony/ChordTemplateSet.h"
#include "dsp/harmony/FerloGlobals.h"
#include "dsp/harmony/FerloResult.h"
#include "dsp/harmony/Viterbi.h"

#include <memory>
#include <vector>

class CMettraResultIf;
class FerloDictionary;

/** Decodes a series of 24-value chroma frames (12 treble values, then 12 bass values, C = 0) into a chord
    sequence with a hidden Markov model over the chord states of a mode (ChordTemplateSet):

    - observation score of a state: trebleWeight x cosine between treble chroma and treble template plus
      (1 - trebleWeight) x bass chroma . bass template / |treble chroma|, times the state's weight, times 0.7
      for the no-chord, times a key prior (1 for chords diatonic to the key, 1 - keyWeight otherwise and for
      the no-chord) when keyWeight > 0.0001 and the key has a tonic; a frame without treble energy scores
      1 for the no-chord and 0 for every chord;
    - transitions: staying is 23.29 times as likely as moving to any one other state; with a beat grid the
      chord may change only on frames where a beat falls (a beat grid without beats counts as none);
    - Viterbi search, then runs of equal states become result entries starting at their frame time, or at
      the time of the beat on their first frame; optionally neighbouring chords sharing their triad are
      merged first.

    Built and decoded once, then read. Not thread-safe. Construction and decoding allocate. */
class Chromagram2ChordSequenceMapper
{
public:
    /** Self-transition factor relative to a change to any one other state. */
    static constexpr float selfTransitionWeight = 23.29f;
    /** Factor of the no-chord's observation score. */
    static constexpr float noChordFactor = 0.7f;
    /** Key weights up to this leave the key out. */
    static constexpr float keyWeightThreshold = 0.0001f;

    /** A decoder for `numFrames` frames with the chord states of `mode` (0, 1, or 2 with `dictionary`).
        Throws std::bad_alloc. Allocates. */
    Chromagram2ChordSequenceMapper (int numFrames, int mode, FerloDictionary* dictionary);
    ~Chromagram2ChordSequenceMapper();

    /** Decodes `chroma` (24-value frames with times). The frames and the beat times of `beatGrid` (may be
        null) are copied, so neither need outlive the call. Throws std::bad_alloc. Allocates. */
    void decode (const CTimeSeries<float>& chroma, int trebleOffset, int bassOffset, float trebleWeight,
                 const CMettraResultIf* beatGrid, const FerloGlobals::Key& key, float keyWeight);

    /** As decode above, keeping `chroma` itself (not null) for the segment scores instead of a copy. */
    void decode (std::unique_ptr<const CTimeSeries<float>> chroma, int trebleOffset, int bassOffset, float trebleWeight,
                 const CMettraResultIf* beatGrid, const FerloGlobals::Key& key, float keyWeight);

    /** Appends the decoded chords, with their alternatives when `withAlternatives`, to `result` (nothing
        before decoding). Throws std::bad_alloc. Allocates. */
    void buildResult (FerloResult& result, bool mergeSimilar, bool withAlternatives = true) const;

    /** The chord states. */
    [[nodiscard]] const ChordTemplateSet& getStates() const noexcept { return states; }

    /** The path's segments as decoded (before any merging). */
    [[nodiscard]] std::vector<ViterbiSegment> getSegments() const { return viterbi->getPath(); }

    /** The key prior of every state (empty when the key is not used). */
    [[nodiscard]] const std::vector<float>& getKeyPrior() const noexcept { return keyPrior; }

    /** The transition score a(from, to) between two frames where a change is allowed. */
    [[nodiscard]] float getTransitionScore (int fromState, int toState) const noexcept;

    /** Whether a chord state is diatonic to `key` (its notes equal, by pitch class and in order, the first
        notes of one of the key's diatonic seventh chords; sixth chords never are). */
    static bool isDiatonic (const velmora::MusicTheory::Chord& chord, const velmora::MusicTheory::Key& key);

    /** Runs merged where neighbouring chords share root, third and fifth (spelled alike); no-chord runs stay
        alone. The merged run takes the state of its longest part (the first of equally long ones). */
    [[nodiscard]] std::vector<ViterbiSegment> mergeSimilarSegments (const std::vector<ViterbiSegment>& segments) const;

private:
    class Emission;
    class Transition;

    float getEntryTime (const ViterbiSegment& segment, bool& keep) const;

    /** Each state's segment score (the geometric mean of its observation scores over the segment's
        frames) into `scores`, or only state `onlyState`'s when it is not -1 (the others then read 0);
        `sumsOfLogs` is scratch space. Both hold one value per state. */
    void scoreSegment (const ViterbiSegment& segment, std::vector<float>& scores, std::vector<double>& sumsOfLogs,
                       int onlyState = -1) const;

    int numFrames;
    ChordTemplateSet states;
    std::unique_ptr<Viterbi> viterbi;
    std::vector<float> frameTimes;
    std::vector<float> beatTimes;
    bool hasBeatGrid = false;
    std::vector<int> beatFrame;
    std::vector<int> frameBeat;
    std::vector<float> keyPrior;
    std::unique_ptr<const CTimeSeries<float>> observations; // the decoded chroma, for the segment scores
    std::unique_ptr<Emission> emission;
};
