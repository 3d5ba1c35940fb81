#pragma once

#include "dsp/rhythm/BeatMarks.h"
#include "dsp/rhythm/BeatTrack.h"
#include "dsp/rhythm/Downbeat.h"
#include "dsp/rhythm/Mettra.h"

#include <atomic>
#include <future>
#include <memory>
#include <vector>

class COnsetTrackingIntern;

/** The beat and downbeat tracker of creation mode 1.

    Process sends every block to the onset detector and sums its channels into a mono buffer; windows of
    windowSeconds (every windowSeconds * 0.99) are analysed for bar length, meter and downbeat, and the
    window with the largest confidence * strength wins. Finish derives the tempo from the winning bar,
    completes the onset list and lets the seven agents adapt to the whole song; that snapshot, the onset
    list and the bar form the pre-analysis state. Track places beats (eighth-note marks) from a downbeat
    anchor into list 0 and derives a constant-tempo grid into list 1.

    Positions in samples of the stream, tempi in BPM (one beat per two marks). At most 1.5 windows of
    mono audio plus one block are buffered. One thread at a time; Process allocates nothing except when
    a window analysis meets more onsets than any before, or, with more than one thread, when it hands a
    window to a thread of its own (the thread, and copies of the window's audio and onsets whose storage
    later windows reuse); window analysis on the calling thread makes some Process calls much longer
    than others. Finish analyses the last window on the calling thread. */
class CMettra3 : public CMettra_If
{
public:
    /** Number of records each beat list reserves. */
    static constexpr int kListCapacity = 8192;

    /** Builds the tracker; use CMettra_If::CreateInstance. Throws std::bad_alloc or
        std::invalid_argument (sample rate below 11025, no channel, unusable window). Allocates. */
    CMettra3 (int sampleRate, int numChannels, float windowSeconds);
    ~CMettra3() override;

    int Reset() override;
    int Process (const float* const* channels, int numFrames) override;
    int Finish (bool useBarTempo) override;
    bool HasBarEstimate() override;
    int SetNumThreads (int numThreads) override;
    float GetFoldedTempo() override;
    int GetPreAnalysis (BeatMark*& onsets, int& onsetCount, TrackerAgentState*& agents, int& agentCount,
                        float& agentExponent, int* downbeatPosition, int* barLength) override;
    int SetPreAnalysis (const BeatMark* onsets, int onsetCount, const TrackerAgentState* agents, int agentCount,
                        float agentExponent, int downbeatPosition, int barLength) override;
    float GetTempo() override;
    int SetTempo (float bpm) override;
    int Track (float tempo, int downbeatPosition, bool twoSided, bool tempoDependentSmoothing) override;
    int GetNumBeats (int list) override;
    float GetListTempo (int list) override;
    int GetBeatsPerBar (int list) override;
    int GetFirstDownbeatIndex (int beatsPerBar, int list) override;
    int GetBeat (BeatInfo& info, int index, int list) override;
    int SetPreferFourBeatBars (bool prefer) override;
    int GetResult (CMettraResultIf* result, int list) override;

    /** True when windowSeconds can be used at sampleRate: finite and positive, a hop of at least two
        samples, and a buffer (two windows) within the vector library's allocation limit. */
    static bool IsUsableWindow (int sampleRate, float windowSeconds) noexcept;

    /** Histogram tempo of a beat list (BPM): the mean of the tempi in the 10 BPM mode bin and the bin
        above it; 0 for an empty list. */
    static float ComputeListTempo (const CBeatMarks& beats);
    /** Marks per bar reduced to a meter count: multiples of 12 divided by 3, then numbers above 10 that
        are twice an odd number halved (12 -> 4, 24 -> 8, 16 -> 16, 14 -> 7). */
    static int ReduceMarksPerBar (int marks) noexcept;
    /** Tempo of a bar estimate, beatsPerBar * 60 * sampleRate / barLength, halved while above 165 and
        doubled while below 65; 0 when barLength or beatsPerBar is not positive. */
    static float FoldedBarTempo (int sampleRate, int barLength, int beatsPerBar) noexcept;
    /** Whether a window's candidate replaces the best so far: with preferFourBeatBars a candidate whose
        beatsPerBar is a multiple of 4 has its strength multiplied by 1.5 first (in candidate); then
        confidence * strength must be strictly larger. */
    static bool ReplacesBest (BarEstimate& candidate, const BarEstimate& best, bool preferFourBeatBars) noexcept;

    /** One analysed window (stream samples), for inspection. */
    struct AnalysedWindow
    {
        int start = 0;
        int length = 0;
        int status = 0; ///< 0, or the code that made the window be skipped
    };
    /** The windows analysed since creation or Reset. */
    const std::vector<AnalysedWindow>& GetAnalysedWindows() const noexcept { return analysedWindows; }
    /** The best bar estimate so far (beatsPerBar as measured by the downbeat search). */
    const BarEstimate& GetBarEstimate() const noexcept { return bar; }
    /** The constant-tempo grid tempo of the last Track (BPM), 0 when no grid was built. */
    float GetGridTempo() const noexcept { return gridTempo; }
    /** The anchor used by the last Track (samples). */
    int GetAnchor() const noexcept { return anchor; }

private:
    /** What the bar analysis of one window found. */
    struct WindowOutcome
    {
        AnalysedWindow record;
        BarEstimate candidate;
    };

    /** Analyses the first `length` samples of the buffered audio from windowStart, on a thread of its
        own when `inBackground` (its outcome is applied by CompletePendingWindow), else at once. */
    void AnalyseWindow (int length, bool inBackground);
    WindowOutcome EstimateWindow (const BeatMark* onsets, int onsetCount, int start, int length, const float* mix);
    void ApplyWindow (const WindowOutcome& outcome);
    void CompletePendingWindow();
    void CreateTrackerIfMissing();
    CBeatMarks* ListFor (int list) noexcept;
    int NearestToAnchor (const CBeatMarks& beats) const;
    void BuildConstantTempoGrid();
    double GridScore (double lagSamples, double threshold) const;

    int sampleRate;
    int numChannels;
    float windowSeconds;
    float windowOverlap;
    int windowSamples;
    int hopSamples;
    int chunkFrames;

    float tempo = 0.0f;
    float userTempo = 1.0f;
    float* mixBuffer = nullptr;
    int mixCapacity = 0;
    TrackerAgentState agentStates[CBeatTrack::kNumAgents] {};
    float agentExponent = 1.0f;
    bool finished = false;
    bool tracked = false;
    BeatMark* onsetItems = nullptr;
    BeatMark* listItems[2] = { nullptr, nullptr };
    int bufferFill = 0;
    int windowStart = 0;
    int anchor = 0;
    std::unique_ptr<CDownbeat> downbeat;
    BarEstimate bar;
    int beatsPerBar = 8;
    float gridTempo = 0.0f;
    CBeatMarks lists[2];
    std::unique_ptr<CBeatTrack> tracker;
    bool preferFourBeatBars = false;
    std::unique_ptr<COnsetTrackingIntern> onsetDetector;
    std::vector<const float*> chunkPointers;
    std::vector<AnalysedWindow> analysedWindows;
    bool analyseWindowsInBackground = false;
    std::vector<BeatMark> windowOnsetsCopy;   // what the window in the background reads; kept for the next
    std::vector<float> windowAudioCopy;       // window, whose copies then need no fresh memory
    std::future<WindowOutcome> pendingWindow; // the window being analysed in the background, if any
    std::atomic<bool> abandonPendingWindow { false }; // set on destruction: nobody will read the outcome
};
