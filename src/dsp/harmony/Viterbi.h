#pragma once

#include "dsp/framework/TimeSeries.h"

#include <cstdint>
#include <vector>

/** A run of equal states on a decoded path. */
struct ViterbiSegment
{
    int startFrame = 0; ///< first frame of the run
    int numFrames = 0;  ///< length of the run in frames
    int state = 0;      ///< the state of every frame of the run
};

/** Viterbi decoding of a hidden Markov model over a series of observation vectors, in the normalising
    form: every frame's observation scores and path scores are scaled to unit sum, so long songs cannot
    underflow. By default the observation scores of all frames stay stored for segment scores after
    decoding; a decoder made without them holds only the back pointers (one byte per frame and state
    with at most 256 states), and its owner scores segments itself.

    Frames where every path score becomes 0 keep the previous frame's path scores and states (a frame that
    cannot be explained does not reset the path); a first frame whose scores are all 0 starts from equal
    scores. Not thread-safe. Construction allocates everything; decode does not. */
class Viterbi
{
public:
    /** Scores observation vectors against states. */
    class Obs2Emission
    {
    public:
        virtual ~Obs2Emission() = default;
        /** The (non-negative) score of `state` for the observation of `frame`. */
        virtual float score (int state, int frame, const float* observation) = 0;

        /** The scores of states 0 .. numStates - 1 for the observation of `frame`, into `scores`: each as
            score gives it. The default asks score state by state; an emission that shares work between
            the states of a frame may do it once. */
        virtual void scoreFrame (int frame, const float* observation, float* scores, int numStates)
        {
            for (int s = 0; s < numStates; ++s)
                scores[s] = score (s, frame, observation);
        }
    };

    /** Scores the step from one state to another into a frame. */
    class StateTransition
    {
    public:
        virtual ~StateTransition() = default;
        /** The (non-negative) score of moving from `fromState` to `toState` on the step into `frame`. Queried
            with non-decreasing frames during one decoding. */
        virtual float score (int fromState, int toState, int frame) = 0;

        /** True when each of the next `numQueries` queries of `frame` would score 1 for staying in a state
            and 0 for any move: the step then keeps every state, and the decoder skips the queries. The
            object must then be as after those queries; when false it must be unchanged. False by
            default. */
        virtual bool keepsEveryState (int frame, int numQueries)
        {
            (void) frame;
            (void) numQueries;
            return false;
        }
    };

    /** Whether a decoder keeps every frame's observation scores after decoding. */
    enum class ObservationScores
    {
        kept,   ///< for getSegmentScore and getObservationScore: numFrames x numStates floats
        dropped ///< scored frame by frame while decoding; getSegmentScore and getObservationScore give 0
    };

    /** A decoder for numStates states and numFrames frames of `dimension`-value observations.
        Throws std::invalid_argument ("numStates", "numFrames", "dimension") for negative sizes,
        std::bad_alloc. Allocates. */
    Viterbi (int numStates, int numFrames, int dimension, bool normalising = true,
             ObservationScores observationScoresToKeep = ObservationScores::kept);

    /** Decodes min (numFrames, observation frames) frames; returns true. Does not allocate. */
    bool decode (const CTimeSeries<float>& observations, Obs2Emission& emission, StateTransition& transition);

    /** The best path as runs of equal states; empty before decoding or with no frame. Allocates. */
    [[nodiscard]] std::vector<ViterbiSegment> getPath() const;

    /** Geometric mean of the stored observation scores of `state` over frames start .. start + n - 1
        (0 when any of them is 0, or outside the decoded frames, or when the scores were dropped). */
    [[nodiscard]] float getSegmentScore (int startFrame, int numFrames, int state) const noexcept;

    /** The stored observation score of `state` on `frame` (before normalisation); 0 when the scores
        were dropped. */
    [[nodiscard]] float getObservationScore (int frame, int state) const noexcept;

    /** Number of frames decoded (0 before decoding). */
    [[nodiscard]] int getNumDecodedFrames() const noexcept { return decodedFrames; }

    /** Whether decode has run. */
    [[nodiscard]] bool isDecoded() const noexcept { return decoded; }

private:
    static void normalise (float* values, int count) noexcept;
    double keepEveryState (const float* previous, float* delta, int frame) noexcept;
    void setBackPointer (int frame, int state, int origin) noexcept;
    int getBackPointer (int frame, int state) const noexcept;

    int numStates;
    int numFrames;
    int dimension;
    bool normalising;
    bool keepsObservationScores;
    bool decoded = false;
    int decodedFrames = 0;
    std::vector<float> observationScores;         // numFrames x numStates, when kept
    std::vector<float> pathScores;                // 2 x numStates: the frame before and the frame in hand
    std::vector<std::uint8_t> byteBackPointers;   // numFrames x numStates, with at most 256 states
    std::vector<std::uint16_t> shortBackPointers; // numFrames x numStates, with at most 65536 states
    std::vector<int> backPointers;                // numFrames x numStates, with more states
    std::vector<float> initialScores;
    std::vector<float> frameScores;
    std::vector<float> candidates;
};
