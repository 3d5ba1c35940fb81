#pragma once

#include "dsp/rhythm/BeatMarks.h"
#include "dsp/rhythm/BeatTrack.h"
#include "dsp/rhythm/MettraResult.h"

#include <cstdint>

/** One beat of a beat list as GetBeat reports it. */
struct BeatInfo
{
    std::int32_t position; ///< beat position in samples
    float tempo;           ///< local tempo in BPM
    float confidence;      ///< confidence of the agent that placed the beat
};

/** The beat and downbeat tracker. One thread at a time; keeps no global state beyond the vector
    library's dispatch table. Operations return the codes of MettraCodes and never throw on bad input. */
class CMettra_If
{
public:
    /** Sets `out` to null, then builds the tracker of creation mode 1 (the only mode) for sampleRate (Hz),
        numChannels and analysis windows of windowSeconds (the system uses 30): 0 with `out` set; 5000003
        for another mode or a window that is not finite, shorter than two samples or too long to buffer;
        1000001 when construction fails (sample rate below 11025, fewer than one channel, no memory).
        Allocates. */
    static int CreateInstance (CMettra_If*& out, int sampleRate, int numChannels, int mode, float windowSeconds);
    /** Releases `p` with everything it owns and nulls it: 0, or 5000003 for null. */
    static int DestroyInstance (CMettra_If*& p);
    /** Version parts: 1 gives 2, 2 gives 9, 3 gives 27672, anything else 3. */
    static int GetVersion (int part);
    /** Build date text "Jun 17 2021". */
    static const char* GetBuildDate();

    /** Back to the state after creation. Returns 0. */
    virtual int Reset() = 0;
    /** Feeds one block of non-interleaved channels (worker thread). Returns 0. */
    virtual int Process (const float* const* channels, int numFrames) = 0;
    /** Completes the analysis: tempo, onset list, adapted agents; beat lists empty. Returns 0. */
    virtual int Finish (bool useBarTempo) = 0;
    /** True when a bar length has been estimated or restored. */
    virtual bool HasBarEstimate() = 0;
    /** The stored tempo folded into [65, 180] BPM (stored too); 0 when not positive. */
    virtual float GetFoldedTempo() = 0;
    /** Hands out the pre-analysis state (pointers into the tracker); 5000002 when not finished. */
    virtual int GetPreAnalysis (BeatMark*& onsets, int& onsetCount, TrackerAgentState*& agents, int& agentCount,
                                float& agentExponent, int* downbeatPosition, int* barLength) = 0;
    /** Restores a state from GetPreAnalysis; the tracker is finished afterwards. 5000003 (nothing changed)
        for fewer than seven agents or onset positions that are negative, out of time order or within 100 s
        of the largest int sample position. */
    virtual int SetPreAnalysis (const BeatMark* onsets, int onsetCount, const TrackerAgentState* agents, int agentCount,
                                float agentExponent, int downbeatPosition, int barLength) = 0;
    /** The stored tempo in BPM. */
    virtual float GetTempo() = 0;
    /** Stores a tempo in BPM and re-initialises the agents for it. Returns 0. */
    virtual int SetTempo (float bpm) = 0;
    /** Places beats from the downbeat anchor (samples) and rebuilds both beat lists. Returns 0. */
    virtual int Track (float tempo, int downbeatPosition, bool twoSided, bool tempoDependentSmoothing) = 0;
    /** Beats in list 0 (tracked) or 1 (constant-tempo grid); 0 unless tracked. */
    virtual int GetNumBeats (int list) = 0;
    /** Tempo of a beat list in BPM. */
    virtual float GetListTempo (int list) = 0;
    /** Marks per bar measured in a list at the anchor; 0 when not measurable. */
    virtual int GetBeatsPerBar (int list) = 0;
    /** Index of the beat nearest the downbeat anchor modulo beats per bar (0 = measure them). */
    virtual int GetFirstDownbeatIndex (int beatsPerBar, int list) = 0;
    /** Copies beat `index` of a list; 5000003 outside the list. */
    virtual int GetBeat (BeatInfo& info, int index, int list) = 0;
    /** Favours bars whose mark count is a multiple of 4; returns the flag. */
    virtual int SetPreferFourBeatBars (bool prefer) = 0;
    /** Resets `result` and fills it from a beat list. Allocates the result's beat array. */
    virtual int GetResult (CMettraResultIf* result, int list) = 0;
    /** Releases everything the tracker owns. */
    /** With more than one thread (1 by default), each window's bar analysis runs on a thread of its own
        while Process goes on with the onsets of the next audio; the outcome stays bit for bit the same.
        Returns 0. Allocates. */
    virtual int SetNumThreads (int numThreads) = 0;

    virtual ~CMettra_If() = default;
};
