/*
 * Turns streamed audio into onsets, a bar estimate and finally two beat lists. Process hands each
 * chunk to the onset detector and sums it into a mono buffer; once that is full enough, a window
 * of it is analysed, and the best-scoring window sets the bar, the meter and the tempo. Finish
 * adapts the tracker's agents to the onsets, after which Track places beats in list 0 and fits an
 * even grid in list 1. SetPreAnalysis can replace Process and Finish. At most one window is
 * analysed in the background, and its outcome enters the shared state only through
 * CompletePendingWindow on the calling thread.
 */
#include "dsp/rhythm/Mettra3.h"

#include "dsp/rhythm/MettraCodes.h"
#include "dsp/rhythm/OnsetTracking.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

namespace
{
constexpr int kAnalysisChunkFrames = 1024;
constexpr int kMaxProcessChunkFrames = 32768;

bool finiteNonNegative (float x)
{
    return std::isfinite (x) && x >= 0.0f;
}
} // namespace

// Both limits keep later int conversions valid: 99 % of the window must reach two samples, and two
// windows of floats must fit an int byte count. At 44100 Hz the longest window is about 6087 s.
bool CMettra3::IsUsableWindow (int fs, float seconds) noexcept
{
    if (fs <= 0 || ! std::isfinite (seconds) || seconds <= 0.0f)
        return false;
    const double window = static_cast<double> (fs) * seconds;
    // The hop and the Process chunk must be at least one sample; the buffer is allocated in bytes as an int.
    return window * 0.99 >= 2.0 && window * 2.0 + 1.5 <= static_cast<double> (INT_MAX / 4 - 64);
}

CMettra3::CMettra3 (int fs, int channels, float seconds)
    : sampleRate (fs), numChannels (channels), windowSeconds (seconds), windowOverlap (seconds * 0.01f)
{
    vmrfInitDispatch (-1);
    if (! IsUsableWindow (fs, seconds))
        throw std::invalid_argument ("fWindowLength");
    // Failures leave the constructor as exceptions because it has no return value; CreateInstance
    // turns each of them into 1000001.
    const int status = COnsetTrackingIntern::Create (onsetDetector, fs, channels, 0, 1, nullptr, 0);
    if (status == MettraCodes::kOutOfMemory)
        throw std::bad_alloc();
    if (status != MettraCodes::kOk)
        throw std::invalid_argument (status == MettraCodes::kNoChannels ? "iNumberOfChannels" : "iSampleRate");
    // One channel is enough here, since the bar analysis is fed the mono sum and not the input
    // channels.
    if (CDownbeat::Create (downbeat, fs, 1) != MettraCodes::kOk)
        throw std::bad_alloc();

    windowSamples = static_cast<int> (static_cast<double> (fs) * windowSeconds);
    // The hop is 99 % of a window, so neighbouring windows share 1 %: at 44100 Hz and 30 s a
    // window has 1323000 samples and the hop is about 1309770.
    hopSamples = static_cast<int> ((windowSeconds - windowOverlap) * static_cast<double> (fs));
    // Blocks are taken in pieces small enough that the buffer (two windows) never overflows.
    chunkFrames = std::max (1, std::min (kMaxProcessChunkFrames, windowSamples / 2));
    mixCapacity = static_cast<int> (static_cast<double> (fs) * windowSeconds * 2.0 + 1.5);
    // Zeroed by calloc, which leaves fresh pages untouched until the audio reaches them: two windows
    // of a 30 s window are ten megabytes, most of which a short song never fills.
    mixBuffer = static_cast<float*> (std::calloc (static_cast<std::size_t> (mixCapacity), sizeof (float)));
    if (mixBuffer == nullptr)
        throw std::bad_alloc();
    // The destructor does not run when a constructor throws, so the raw mix buffer has to be freed
    // by hand before the exception goes on.
    try
    {
        for (auto& list : lists)
            if (list.Allocate (kListCapacity) != MettraCodes::kOk)
                throw std::bad_alloc();
        chunkPointers.assign (static_cast<std::size_t> (channels), nullptr);
    }
    catch (...)
    {
        std::free (mixBuffer);
        throw;
    }
}

CMettra3::~CMettra3()
{
    // A window still being analysed is left at its next piece of audio: a cancelled analysis ends soon.
    abandonPendingWindow = true;
    // The background task uses the bar analyser and the copied window data, so it must have ended
    // before any member is destroyed.
    if (pendingWindow.valid())
        pendingWindow.wait();
    // The tracker holds pointers to the detector's onset list and to list 0, and therefore goes
    // before both.
    tracker.reset();
    std::free (mixBuffer);
}

int CMettra_If::CreateInstance (CMettra_If*& out, int sampleRate, int numChannels, int mode, float windowSeconds)
{
    out = nullptr;
    // A rate below 1 is raised to 1 for this test only, so that it counts as a failed
    // construction: rate 0 with a 30 s window passes here, then the constructor throws and the
    // caller gets 1000001, not 5000003.
    if (mode != 1 || ! CMettra3::IsUsableWindow (std::max (sampleRate, 1), windowSeconds))
        return MettraCodes::kInvalidArgument;
    try
    {
        out = new CMettra3 (sampleRate, numChannels, windowSeconds);
        return MettraCodes::kOk;
    }
    catch (...)
    {
        out = nullptr;
        return MettraCodes::kOutOfMemory;
    }
}

// The tracker works on the detector's onset list and on list 0 through pointers, so neither may be
// replaced while it lives. Finish builds a new tracker whether or not one exists.
void CMettra3::CreateTrackerIfMissing()
{
    if (tracker == nullptr)
        tracker = std::make_unique<CBeatTrack> (&onsetDetector->GetOnsets(), &lists[0], tempo, sampleRate);
}

CBeatMarks* CMettra3::ListFor (int list) noexcept
{
    return list == 0 || list == 1 ? &lists[list] : nullptr;
}

int CMettra3::Reset()
{
    // This has to come first: a window still running would otherwise write its bar and tempo into
    // the state cleared below.
    CompletePendingWindow();
    onsetDetector->GetOnsets().Clear();
    onsetDetector->Reset();
    downbeat->ResetState();
    for (auto& list : lists)
        list.Clear();
    if (tracker != nullptr)
        tracker->Init (0.0f, agentStates, agentExponent, 1, false);
    finished = tracked = false;
    tempo = 0.0f;
    bufferFill = 0;
    windowStart = 0;
    bar = BarEstimate();
    beatsPerBar = 0;
    gridTempo = 0.0f;
    userTempo = 1.0f;
    analysedWindows.clear();
    return MettraCodes::kOk;
}

// Analyses the first `length` samples of the mix buffer, whose sample 0 lies at stream position
// windowStart. Completing the previous window first keeps outcomes in stream order and makes sure
// that only one thread uses the bar analyser.
void CMettra3::AnalyseWindow (int length, bool inBackground)
{
    CompletePendingWindow();
    auto& onsets = onsetDetector->GetOnsets();
    BeatMark* records = nullptr;
    onsets.GetRecords (records);
    const int count = onsets.GetCount();

    if (inBackground)
    {
        try
        {
            // The onsets and the audio as they are now: Process goes on changing both meanwhile. The
            // copies reuse the previous window's storage (that window is complete), so that only the
            // first window touches fresh memory.
            windowOnsetsCopy.assign (records, records + std::max (0, count));
            windowAudioCopy.assign (mixBuffer, mixBuffer + std::max (0, length));
            // The start is captured by value because Process moves windowStart on as soon as this
            // call returns.
            pendingWindow = std::async (std::launch::async, [this, count, start = windowStart, length]
                                        { return EstimateWindow (windowOnsetsCopy.data(), count, start, length, windowAudioCopy.data()); });
            return;
        }
        catch (const std::system_error&)
        {
            // No thread to be had: this window is analysed here.
        }
    }
    ApplyWindow (EstimateWindow (records, count, windowStart, length, mixBuffer));
}

// May run on the background thread, so it changes nothing but the bar analyser and returns its
// findings for ApplyWindow. The first code other than 0 skips the remaining steps and is recorded
// with the window.
CMettra3::WindowOutcome CMettra3::EstimateWindow (const BeatMark* records, int count, int start, int length, const float* mix)
{
    WindowOutcome outcome { AnalysedWindow { start, length, MettraCodes::kOk }, BarEstimate() };
    int status = downbeat->SetOnsets (records, count);
    // SetWindow answers 0 for an empty window although it selects nothing, so length 0 gets its
    // own refusal here.
    if (status == MettraCodes::kOk)
        status = length > 0 ? downbeat->SetWindow (start, length) : MettraCodes::kNotAllowed;
    for (int offset = 0; status == MettraCodes::kOk && offset < length; offset += kAnalysisChunkFrames)
    {
        // Only the destructor sets this flag, and it discards the outcome, so the half-finished
        // result returned here is never applied. Relaxed order is enough because the flag carries
        // no other data.
        if (abandonPendingWindow.load (std::memory_order_relaxed))
            return outcome;
        const float* mono[1] = { mix + offset };
        status = downbeat->AddAudio (mono, std::min (kAnalysisChunkFrames, length - offset));
    }
    if (status == MettraCodes::kOk)
        status = downbeat->Estimate();
    if (status == MettraCodes::kOk)
        status = downbeat->GetEstimate (&outcome.candidate);
    outcome.record.status = status;
    return outcome;
}

// Each window is logged, including failed ones, but only a successful one with a positive bar
// length can compete to become the best.
void CMettra3::ApplyWindow (const WindowOutcome& outcome)
{
    analysedWindows.push_back (outcome.record);
    if (outcome.record.status != MettraCodes::kOk || outcome.candidate.barLength <= 0)
        return;
    auto candidate = outcome.candidate;
    if (ReplacesBest (candidate, bar, preferFourBeatBars))
    {
        bar = candidate;
        beatsPerBar = candidate.beatsPerBar;
        // Beats per bar times bars per minute: 4 beats in a bar of 88200 samples at 44100 Hz give
        // 4 * 60 * 44100 / 88200 = 120 BPM.
        tempo = static_cast<float> (beatsPerBar * 60.0 * sampleRate / bar.barLength);
    }
}

// Taking the result empties the future, so each outcome is applied once and a second call does
// nothing. An exception thrown on the background thread comes out here.
void CMettra3::CompletePendingWindow()
{
    if (pendingWindow.valid())
        ApplyWindow (pendingWindow.get());
}

int CMettra3::SetNumThreads (int numThreads)
{
    CompletePendingWindow();
    analyseWindowsInBackground = numThreads > 1;
    return MettraCodes::kOk;
}

// Scores are confidence times strength, and a tie keeps the earlier window. The 1.5 bonus is
// written into the candidate, so a winner keeps its raised strength as the mark for later windows:
// 0.5 * 0.8 = 0.4 becomes 0.6 with 4 or 8 beats per bar.
bool CMettra3::ReplacesBest (BarEstimate& candidate, const BarEstimate& best, bool preferFour) noexcept
{
    if (preferFour && candidate.beatsPerBar > 0 && candidate.beatsPerBar % 4 == 0)
        candidate.strength *= 1.5f;
    return candidate.confidence * candidate.strength > best.confidence * best.strength;
}

int CMettra3::Process (const float* const* channels, int numFrames)
{
    if (channels == nullptr || numFrames < 0)
        return MettraCodes::kInvalidArgument;
    // All channel pointers are checked before any audio is taken, so a refused block leaves the
    // state as it was.
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return MettraCodes::kInvalidArgument;

    const double bufferLimit = static_cast<double> (sampleRate) * windowSeconds * 1.5;
    for (int done = 0; done < numFrames;)
    {
        const int frames = std::min (chunkFrames, numFrames - done);
        for (int c = 0; c < numChannels; ++c)
            chunkPointers[static_cast<std::size_t> (c)] = channels[c] + done;
        // The detector gets the chunk before the window test, so the onset list has seen all the
        // audio of a window by the time that window is analysed.
        onsetDetector->Process (chunkPointers.data(), frames);

        // A window is analysed when the next chunk would take the buffer past 1.5 windows. As a
        // chunk is normally at most half a window, the buffer then holds at least one full window.
        if (bufferLimit < static_cast<double> (bufferFill) + frames)
        {
            AnalyseWindow (windowSamples, analyseWindowsInBackground);
            // What lies beyond one hop moves to the front and becomes the start of the next
            // window. With 1970000 samples buffered and a hop of 1309770, 660230 are kept, and
            // windowStart advances by the same hop to stay the position of buffer sample 0.
            const int kept = std::max (0, bufferFill - hopSamples);
            std::memmove (mixBuffer, mixBuffer + (bufferFill - kept), static_cast<std::size_t> (kept) * sizeof (float));
            bufferFill = kept;
            windowStart += hopSamples;
        }
        // A plain sum of the channels, written rather than added so that no earlier audio can leak in.
        float* out = mixBuffer + bufferFill;
        std::memcpy (out, chunkPointers[0], static_cast<std::size_t> (frames) * sizeof (float));
        for (int c = 1; c < numChannels; ++c)
        {
            const float* in = chunkPointers[static_cast<std::size_t> (c)];
            for (int i = 0; i < frames; ++i)
                out[i] += in[i];
        }
        bufferFill += frames;
        done += frames;
    }
    return MettraCodes::kOk;
}

// Bars per minute times the beat count, folded by octaves into 65 to 165 BPM. A bar of 88200
// samples at 44100 Hz with 8 beats gives 240, which is halved to 120. The argument checks keep the
// value above 0, without which the doubling loop would not end.
float CMettra3::FoldedBarTempo (int fs, int barLength, int count) noexcept
{
    if (barLength <= 0 || count <= 0 || fs <= 0)
        return 0.0f;
    float t = static_cast<float> (static_cast<double> (fs) * 60.0 / barLength) * static_cast<float> (count);
    while (t > 165.0f)
        t *= 0.5f;
    while (t < 65.0f)
        t *= 2.0f;
    return t;
}

int CMettra3::Finish (bool useBarTempo)
{
    CompletePendingWindow();
    if (finished)
        return MettraCodes::kNotAllowed;
    // No window runs in the background any more; what its copies held goes back now.
    std::vector<BeatMark>().swap (windowOnsetsCopy);
    std::vector<float>().swap (windowAudioCopy);
    // A remainder of one window or less is skipped once earlier windows have covered the stream; a
    // song too short to have filled any window is analysed with whatever it has.
    if (bufferFill > static_cast<double> (sampleRate) * windowSeconds || windowStart == 0)
    {
        // The last window is analysed here, in place: this call waits for it anyway, and Process no longer
        // changes the audio and onsets it reads.
        const int length = std::min (bufferFill, windowSamples);
        bufferFill = length;
        AnalyseWindow (length, false);
    }
    auto& onsets = onsetDetector->GetOnsets();
    // With three onsets or fewer no tracker is run and `finished` stays false, so Track and the
    // beat queries yield nothing, though a bar estimate may exist.
    if (onsets.GetCount() <= 3)
        return MettraCodes::kOk;

    anchor = bar.downbeatPosition;
    // Tempo 0 passes no bar tempo to the tracker; it replaces the tempo the best window had
    // stored.
    tempo = useBarTempo && bar.barLength > 0 ? FoldedBarTempo (sampleRate, bar.barLength, beatsPerBar) : 0.0f;

    onsetDetector->Finish();
    onsets.GetRecords (onsetItems);

    tracker = std::make_unique<CBeatTrack> (&onsets, &lists[0], tempo, sampleRate);
    tracker->SetStrengthWeight (0.0f);
    tracker->SetTempoDependentSmoothing (true);
    tracker->Run();
    tracker->Run();
    TrackerAgentState* adapted = nullptr;
    tracker->GetAgents (adapted, agentExponent);
    // This copy is the starting point of each later Track call, so repeated calls begin with the
    // same adapted agents and not with what the last pass left.
    std::copy (adapted, adapted + CBeatTrack::kNumAgents, agentStates);

    finished = true;
    tracker->SetStrengthWeight (0.05f);
    // The runs above served to adapt the agents; beats only count once Track has placed them.
    for (auto& list : lists)
        list.Clear();
    return MettraCodes::kOk;
}

bool CMettra3::HasBarEstimate()
{
    CompletePendingWindow();
    return bar.barLength > 0;
}

float CMettra3::GetFoldedTempo()
{
    CompletePendingWindow();
    // The negated comparison also catches NaN. Zero must not reach the doubling loop, which would
    // never raise it to 65.
    if (! (tempo > 0.0f))
    {
        tempo = 0.0f;
        return 0.0f;
    }
    // The folded value is stored, so it is also the tempo later Track calls start from: 200
    // becomes 100, and 50 becomes 100.
    while (tempo > 180.0f)
        tempo *= 0.5f;
    while (tempo < 65.0f)
        tempo *= 2.0f;
    return tempo;
}

int CMettra3::GetPreAnalysis (BeatMark*& onsets, int& onsetCount, TrackerAgentState*& agents, int& agentCount,
                              float& exponent, int* downbeatPosition, int* barLength)
{
    CompletePendingWindow();
    if (! finished)
        return MettraCodes::kNotAllowed;
    auto& list = onsetDetector->GetOnsets();
    list.GetRecords (onsetItems);
    onsets = onsetItems;
    onsetCount = list.GetCount();
    agents = agentStates;
    agentCount = CBeatTrack::kNumAgents;
    exponent = agentExponent;
    if (downbeatPosition != nullptr)
        *downbeatPosition = bar.downbeatPosition;
    if (barLength != nullptr)
        *barLength = bar.barLength;
    return MettraCodes::kOk;
}

int CMettra3::SetPreAnalysis (const BeatMark* onsets, int onsetCount, const TrackerAgentState* agents, int agentCount,
                              float exponent, int downbeatPosition, int barLength)
{
    CompletePendingWindow();
    // Seven agent records are read whatever the count says, so a shorter array is refused.
    if (onsetCount < 0 || (onsets == nullptr && onsetCount > 0) || agents == nullptr || agentCount < CBeatTrack::kNumAgents)
        return MettraCodes::kInvalidArgument;
    // The detector only ever writes sample positions from 0 upwards in time order; the tracker subtracts
    // neighbouring positions as ints, and places beats and grid marks in float arithmetic up to a few of
    // its longest periods (9 s) past the last onset before converting them back to int positions. A
    // damaged stored list must not get that far: the last 100 s of the int range are kept free.
    const double headroom = std::min (100.0 * sampleRate, INT_MAX / 2.0);
    // The whole list is checked before anything is changed, so a refused state leaves the tracker
    // untouched. Equal neighbouring positions are accepted.
    for (int i = 0; i < onsetCount; ++i)
        if (onsets[i].position < 0 || (i > 0 && onsets[i].position < onsets[i - 1].position)
            || static_cast<double> (onsets[i].position) > INT_MAX - headroom)
            return MettraCodes::kInvalidArgument;
    CreateTrackerIfMissing();
    auto& list = onsetDetector->GetOnsets();
    const int status = list.SetRecords (onsets, onsetCount);
    if (status != MettraCodes::kOk)
        return status;
    list.GetRecords (onsetItems);
    tracker->Init (tempo, agents, exponent, 1, false);
    TrackerAgentState* loaded = nullptr;
    // The agents and the exponent are read back from the tracker, so the stored copy is the state
    // the tracker actually took over.
    tracker->GetAgents (loaded, agentExponent);
    std::copy (loaded, loaded + CBeatTrack::kNumAgents, agentStates);
    bar.downbeatPosition = downbeatPosition;
    bar.barLength = barLength;
    finished = true;
    tracker->SetStrengthWeight (0.05f);
    return MettraCodes::kOk;
}

float CMettra3::GetTempo()
{
    return tempo;
}

int CMettra3::SetTempo (float bpm)
{
    if (! finiteNonNegative (bpm))
        return MettraCodes::kInvalidArgument;
    CreateTrackerIfMissing();
    tempo = bpm;
    tracker->Init (bpm, agentStates, agentExponent, 1, false);
    return MettraCodes::kOk;
}

// Tracks backward from the anchor first and then forward, and finally fits the even grid to list
// 0. With six onsets or fewer, or before the analysis is finished, it returns 0 without touching
// the lists.
int CMettra3::Track (float t, int downbeatPosition, bool twoSided, bool tempoDependentSmoothing)
{
    if (! finished || onsetDetector->GetOnsets().GetCount() <= 6)
        return MettraCodes::kOk;
    if (! finiteNonNegative (t))
        return MettraCodes::kInvalidArgument;
    tracked = true;
    CreateTrackerIfMissing();

    int a = downbeatPosition;
    // Position 0 means "use the estimated downbeat". In that case the caller's twoSided is
    // overruled: it is true exactly when the estimate is not 0.
    if (a == 0)
    {
        a = bar.downbeatPosition;
        twoSided = a != 0;
    }
    anchor = a;

    auto initialise = [this, t, a] {
        if (t == 0.0f)
            tracker->Init (tempo, agentStates, agentExponent, a, true);
        else
        {
            userTempo = t;
            tracker->InitWithUserTempo (tempo, t, agentStates, agentExponent, a);
        }
    };
    initialise();
    for (auto& list : lists)
        list.Clear();
    tracker->SetTempoDependentSmoothing (tempoDependentSmoothing);
    tracker->TrackBackward();
    // Two-sided tracking restarts the agents at the anchor and leaves the backward beats in place.
    // Otherwise those beats are dropped, and the forward pass goes on from the agent state the
    // backward pass ended with.
    if (twoSided)
        initialise();
    else
        for (auto& list : lists)
            list.Clear();
    tracker->TrackForward();
    lists[0].GetRecords (listItems[0]);
    BuildConstantTempoGrid();
    return MettraCodes::kOk;
}

int CMettra3::GetNumBeats (int list)
{
    const CBeatMarks* beats = ListFor (list);
    return finished && tracked && beats != nullptr ? beats->GetCount() : 0;
}

// Averages the tempos around the fullest 10 BPM bin, so that outliers do not pull the result. For
// 100, 102, 118, 121 and 122 there are three bins, the third holds three values, and the mean over
// 115 to 135 is 120.3. Equal bins favour the slower one; a list without finite tempos gives 0.
float CMettra3::ComputeListTempo (const CBeatMarks& beats)
{
    const int n = beats.GetCount();
    if (n <= 0)
        return 0.0f;
    float lo = 500.0f, hi = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float v = beats.Record (i).tempo;
        if (! std::isfinite (v))
            continue;
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }
    const int bins = std::max (1, static_cast<int> ((hi - lo) / 10.0f + 1.5f));
    std::vector<int> histogram (static_cast<std::size_t> (bins), 0);
    for (int i = 0; i < n; ++i)
    {
        const float v = beats.Record (i).tempo;
        if (! std::isfinite (v))
            continue;
        // Adding 0.5 centres the bins on lo, lo + 10 and so on, which is why the averaging band
        // starts 5 below the chosen centre.
        const int bin = static_cast<int> ((v - lo) / 10.0f + 0.5f);
        if (bin >= 0 && bin < bins)
            ++histogram[static_cast<std::size_t> (bin)];
    }
    const int mode = static_cast<int> (std::max_element (histogram.begin(), histogram.end()) - histogram.begin());
    const float low = lo + 10.0f * mode - 5.0f;
    const float high = lo + 10.0f * mode + 15.0f;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        const float v = beats.Record (i).tempo;
        if (v >= low && v <= high)
        {
            sum += v;
            ++count;
        }
    }
    return count > 0 ? static_cast<float> (sum / count) : 0.0f;
}

float CMettra3::GetListTempo (int list)
{
    if (list == 1)
        return gridTempo;
    if (list != 0 || ! finished)
        return 0.0f;
    return ComputeListTempo (lists[0]);
}

// Stops at the first mark whose successor is not closer, which relies on positions in time order;
// a tie keeps the earlier mark. An empty list gives 0, so callers must check for that themselves.
// The 64-bit differences cannot overflow.
int CMettra3::NearestToAnchor (const CBeatMarks& beats) const
{
    const int n = beats.GetCount();
    int k = 0;
    while (k + 1 < n && std::llabs (static_cast<long long> (beats.Record (k + 1).position) - anchor)
                            < std::llabs (static_cast<long long> (beats.Record (k).position) - anchor))
        ++k;
    return k;
}

// Brings finely divided bars down to a plainer count: 12 becomes 4, 24 becomes 8, 14 becomes 7,
// while 16 stays. Zero has to leave early because it is divisible by 12 for ever.
int CMettra3::ReduceMarksPerBar (int n) noexcept
{
    if (n <= 0)
        return n;
    while (n % 12 == 0)
        n /= 3;
    while (n > 10 && n % 4 == 2)
        n /= 2;
    return n;
}

int CMettra3::GetBeatsPerBar (int list)
{
    const CBeatMarks* beats = ListFor (list);
    if (! finished || beats == nullptr || beats->GetCount() == 0)
        return 0;
    const int n = beats->GetCount();
    const int k = NearestToAnchor (*beats);
    const long long target = static_cast<long long> (beats->Record (k).position) + bar.barLength;
    // The starting distance is that of mark k itself, one bar length from the target. With bar
    // length 0 no later mark can be closer, and the count is 0.
    long long best = std::llabs (static_cast<long long> (bar.barLength));
    int j = k;
    while (j + 1 < n && std::llabs (beats->Record (j + 1).position - target) < best)
    {
        ++j;
        best = std::llabs (beats->Record (j).position - target);
    }
    // The difference counts the marks in one bar from the anchor: with marks 11025 samples apart
    // and a bar of 88200 it is 8. If the list ends before the target, only the marks up to its end
    // are counted.
    return ReduceMarksPerBar (j - k);
}

int CMettra3::GetFirstDownbeatIndex (int count, int list)
{
    const CBeatMarks* beats = ListFor (list);
    if (! finished || beats == nullptr || count < 0)
        return 0;
    if (count == 0)
        count = GetBeatsPerBar (list);
    if (count <= 0)
        return 0;
    // If the mark nearest the anchor is number 13 and a bar has 8 marks, the first downbeat is
    // mark 5, followed by 13 and 21.
    return NearestToAnchor (*beats) % count;
}

int CMettra3::GetBeat (BeatInfo& info, int index, int list)
{
    const CBeatMarks* beats = ListFor (list);
    // GetNumBeats is 0 until Track has run, so each index is refused before that.
    if (beats == nullptr || index < 0 || index >= GetNumBeats (list))
        return MettraCodes::kInvalidArgument;
    const BeatMark& mark = beats->Record (index);
    info.position = mark.position;
    info.tempo = mark.tempo;
    info.confidence = mark.confidence;
    return MettraCodes::kOk;
}

int CMettra3::SetPreferFourBeatBars (bool prefer)
{
    CompletePendingWindow();
    preferFourBeatBars = prefer;
    return prefer ? 1 : 0;
}

int CMettra3::GetResult (CMettraResultIf* result, int list)
{
    if (result == nullptr)
        return MettraCodes::kInvalidArgument;
    // A result reused from an earlier song must not keep that song's beats, tempo or bar.
    result->Reset();
    const int n = GetNumBeats (list);
    result->SetFirstDownbeatIndex (GetFirstDownbeatIndex (0, list));
    result->SetTempo (GetListTempo (list));
    result->SetBeatsPerBar (GetBeatsPerBar (list));
    if (! result->SetNumBeats (n))
        return MettraCodes::kOk;
    const float rate = static_cast<float> (sampleRate);
    for (int i = 0; i < n; ++i)
    {
        BeatInfo info {};
        if (GetBeat (info, i, list) == MettraCodes::kOk)
            result->SetBeat (i, static_cast<float> (info.position) / rate, info.tempo, info.confidence);
    }
    return MettraCodes::kOk;
}

// Measures how well the marks repeat after `lag` samples. Each shifted mark scores 1 when it meets
// a mark exactly, falling to 0 at 10 ms: at 44100 Hz that is 441 samples, so a miss of 147 scores
// 2/3. Marks met below the confidence threshold score nothing.
double CMettra3::GridScore (double lag, double threshold) const
{
    const CBeatMarks& beats = lists[0];
    const int n = beats.GetCount();
    const double w = sampleRate * 0.01;
    double score = 0.0;
    int k = 0;
    for (int j = 1; j < n; ++j)
    {
        const double target = beats.Record (j).position + lag;
        // Targets grow with j and the marks are strictly increasing, so the walk resumes where it stopped.
        while (k + 1 < n && std::fabs (beats.Record (k + 1).position - target) < std::fabs (beats.Record (k).position - target))
            ++k;
        const double d = target - beats.Record (k).position;
        if (beats.Record (k).confidence >= threshold && std::fabs (d) <= w)
            score += 1.0 - std::fabs (d) / w;
    }
    return score;
}

void CMettra3::BuildConstantTempoGrid()
{
    lists[1].Clear();
    gridTempo = 0.0f;
    listItems[1] = nullptr;
    const CBeatMarks& beats = lists[0];
    const int n = beats.GetCount();
    const float listTempo = GetListTempo (0);
    if (n < 2 || ! (listTempo > 0.0f) || ! std::isfinite (listTempo))
        return;

    const double w = sampleRate * 0.01;
    double meanConfidence = 0.0;
    for (int i = 0; i < n; ++i)
        meanConfidence += beats.Record (i).confidence;
    const double threshold = 0.99 * meanConfidence / n;

    // Period search on a lag of 32 grid periods: a shrinking triple of lags that follows the best score.
    const double p32 = sampleRate * (60.0 / listTempo) * 0.5 * 32.0;
    int hi = static_cast<int> (p32 * 1.01);
    int lo = static_cast<int> (p32 * 0.99);
    int mid = (lo + hi) >> 1;
    int h = mid - lo;
    double sLo = GridScore (lo, threshold), sMid = GridScore (mid, threshold), sHi = GridScore (hi, threshold);
    for (int guard = 0; guard < 200; ++guard)
    {
        const int step = static_cast<int> (std::floor (0.75 * h + 0.5) + 0.1);
        // When the middle lag is best, the triple closes in around it with three quarters of the
        // former step. Otherwise it moves into the half next to the better end.
        if (sMid > sLo && sMid > sHi)
        {
            lo = mid - step;
            hi = mid + step;
            sLo = GridScore (lo, threshold);
            sHi = GridScore (hi, threshold);
        }
        else
        {
            if (sLo >= sMid && sLo >= sHi)
            {
                hi = mid;
                sHi = sMid;
                mid = (lo + mid) >> 1;
                sMid = GridScore (mid, threshold);
            }
            // This test sees the scores the block above may just have changed, so both can run in
            // one pass when scores are equal.
            if (sHi >= sMid && sHi >= sLo)
            {
                lo = mid;
                sLo = sMid;
                mid = (mid + hi) >> 1;
                sMid = GridScore (mid, threshold);
            }
        }
        h = step;
        if (std::abs (lo - mid) <= 2 || step <= 2)
            break;
    }
    const float period = static_cast<float> (mid) / 32.0f;
    if (! (period > 0.0f))
        return;
    gridTempo = static_cast<float> ((60.0 / period) * sampleRate * 0.5);

    // Phase: the offset whose grid best meets the marks around the anchor.
    int k0 = beats.FindNearest (0, anchor);
    // Without a nearest mark the pairing starts at the end of the list that lies on the anchor's
    // side.
    if (k0 < 0)
        k0 = anchor > beats.Record (n - 1).position ? n - 1 : 0;
    // Grid mark q is the last one at or before the anchor for offset 0, and it is paired with mark
    // k0. With the anchor at 110250 and a period of 11025, q is 10, and grid mark 11 is compared
    // with mark k0 + 1.
    const int q = static_cast<int> (anchor / period);
    double bestScore = -1.0;
    int bestOffset = 0;
    // Offsets are tried sample by sample over one period. A tie keeps the smaller offset, and the
    // start score of -1 lets offset 0 stand when nothing matches.
    for (int offset = 0; offset < period + 1.0f; ++offset)
    {
        double score = 0.0;
        for (int j = 1; j < n; ++j)
        {
            const int i = std::clamp (k0 - q + j, 0, n - 1);
            // Far misses never score; skipping them first keeps the rounding below within int range even
            // when the marks reach the end of the sample range.
            const double miss = beats.Record (i).position - (j * static_cast<double> (period) + offset) + 0.5;
            if (! (std::fabs (miss) < w + 1.0))
                continue;
            const int d = static_cast<int> (miss);
            if (std::abs (d) <= w)
                score += 1.0 - std::abs (d) / w;
        }
        if (score > bestScore)
        {
            bestScore = score;
            bestOffset = offset;
        }
    }
    // Folds the offset into the first period from stream start, so the grid begins with its
    // earliest non-negative mark: with a period of 11025, offset 3000 stays 3000 and 11026 becomes
    // 1.
    double first = bestOffset - 2.0 * period;
    while (first < 0.0)
        first += period;
    const int firstMark = static_cast<int> (first + 0.5);
    const int last = beats.Record (n - 1).position;
    for (int m = 0;; ++m)
    {
        // Each position is computed from m and not by adding to the one before, so rounding errors
        // do not build up. The grid ends with the first mark at or past the last tracked beat.
        const int position = static_cast<int> (m * static_cast<double> (period) + firstMark + 0.5);
        lists[1].Push (position, 1.0f, gridTempo, 1.0f);
        if (position >= last)
            break;
    }
    lists[1].GetRecords (listItems[1]);
}
