#pragma once

#include "dsp/rhythm/BeatMarks.h"
#include "dsp/rhythm/OnsetMarks.h"

#include <cstdint>

/** State of one tracking agent (36 bytes; stored with the pre-analysis state). Positions in samples. */
struct TrackerAgentState
{
    std::int32_t onsetIndex; ///< onset matched last
    float position;          ///< current beat position
    float period;            ///< beat period = factor * base period
    float nextBeat;          ///< predicted next beat (previous beat when tracking backwards)
    float factor;            ///< multiple of the base period: 4, 2, 1, 0.5, 6, 3, 1.5
    float inverseFactor;     ///< 1 / factor
    float tempo;             ///< 30 * sampleRate * factor / period
    float confidence;        ///< smoothed match score
    float score;             ///< last match score
};
static_assert (sizeof (TrackerAgentState) == 36, "TrackerAgentState is a stored record");

/** Beat tracker over an onset list. One thread at a time. */
class CBeatTrackIf
{
public:
    virtual ~CBeatTrackIf() = default;
    /** Loads agents for a re-track with the user's tempo; see CBeatTrack. */
    virtual void InitWithUserTempo (float tempo, float userTempo, const TrackerAgentState* agents, float exponent, int anchor) = 0;
    /** Loads seven agent states and places all agents at the anchor. A set the tracker cannot have made (a
        factor out of order, a tempo that is not finite and positive, a period outside the factor's range of
        base periods at this sample rate) is replaced by agents set up from the tempo or the onsets. */
    virtual void Init (float tempo, const TrackerAgentState* agents, float exponent, int anchor, bool snapAnchor) = 0;
    /** Points `agents` at the tracker's own seven agents; returns 7. */
    virtual int GetAgents (TrackerAgentState*& agents, float& exponent) = 0;
    /** Appends beats from the agents' position to the last onset. */
    virtual void TrackForward() = 0;
    /** Inserts beats from the agents' position back to sample 0. */
    virtual void TrackBackward() = 0;
    /** First call sets the agents up (needs 6 onsets); later calls adapt them over the onsets.
        Returns 0, or -1 when there is nothing left to adapt over. */
    virtual int Run() = 0;
    /** Weight of the onset strength in the match score, 0 .. 1. */
    virtual void SetStrengthWeight (float weight) = 0;
    /** Selects tempo-dependent smoothing factors. */
    virtual void SetTempoDependentSmoothing (bool enabled) = 0;
};

/** Seven agents at 4, 2, 1, 0.5, 6, 3 and 1.5 times a common base period, run in lock step; the agent
    with factor 1 emits the beats (eighth-note marks). Reads `onsets` and writes `beats`; owns neither.
    Every pass is bounded by (onset span / smallest base period) + onset count steps. Does not allocate
    except when the beat list grows. */
class CBeatTrack : public CBeatTrackIf
{
public:
    static constexpr int kNumAgents = 7;

    /** tempo in BPM (0, negative or not finite = estimate from the onset intervals); sampleRate in Hz
        (a non-positive rate is taken as 44100 so that every period stays finite). */
    CBeatTrack (COnsetMarks* onsets, CBeatMarks* beats, float tempo, int sampleRate);

    void InitWithUserTempo (float tempo, float userTempo, const TrackerAgentState* agents, float exponent, int anchor) override;
    void Init (float tempo, const TrackerAgentState* agents, float exponent, int anchor, bool snapAnchor) override;
    int GetAgents (TrackerAgentState*& agents, float& exponent) override;
    void TrackForward() override;
    void TrackBackward() override;
    int Run() override;
    void SetStrengthWeight (float weight) override;
    void SetTempoDependentSmoothing (bool enabled) override;

    /** Match steps of the last pass (Run, TrackForward or TrackBackward). */
    long long GetStepCount() const noexcept { return stepCount; }
    /** The step bound of a pass over the current onsets. */
    long long GetStepBound() const noexcept;
    /** Exponent gain chosen by the last Init. */
    float GetExponentGain() const noexcept { return exponentGain; }

private:
    enum class Pass { run, directed };
    struct Match
    {
        int agent = -1;
        float diff = 0.0f;
        float a = 0.0f;
    };

    bool AgentsUsable (const TrackerAgentState* candidate) const;
    float EstimateBasePeriod() const;
    float ClampBase (float base) const;
    void SetUpAgents (float basePeriod, float confidence, float startPosition);
    void SelectAgents();
    float BeatWeight (int c) const;
    int FindAnchor (int anchor, bool snapAnchor) const;
    Match MatchUpdate (int start, bool backward);
    void StepCorrection (const Match& match, Pass pass, bool backward);

    TrackerAgentState agents[kNumAgents] {};
    float exponent = 1.0f;
    COnsetMarks* onsets;
    CBeatMarks* beats;
    bool initialised = false;
    bool anchorGiven = false;
    bool tempoDependentSmoothing = true;
    int beatCount = 0;
    int refAgent = 2;
    int slowAgent = 4;
    int agent15 = 6;
    int onsetCursor = 0;
    float sampleRate;
    float tempo;
    float exponentGain = 0.1f;
    float strengthWeight = 0.0f;
    long long stepCount = 0;
};
