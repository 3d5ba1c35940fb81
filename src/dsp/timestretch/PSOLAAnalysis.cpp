/*
 * Places pitch marks one period apart in a mono sum of the input and writes them to the mark
 * store. Process appends samples and calls analyse, which repeats runCycle while two frames are
 * buffered and the store has room. Each cycle finds the period by correlation, rates voicing,
 * energy and onset over that stretch, adds a mark and drops the stretch from the buffer.
 * Throughout, input[0] is the sample at position lastMark, so lastMark + buffered is the end of
 * the stream; Flush uses this to close the marks exactly there.
 */
#include "dsp/timestretch/PSOLAAnalysis.h"

#include "dsp/timestretch/PitchMarksIf.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// onsetFlagLevel is compared with the result of onsetStrength, which stays within -1 .. 1. The
// other levels are compared with sample peaks of the summed input, raw or filtered.
constexpr float silenceLevel = 1e-24f;
constexpr float voicedValue = 12.0f;
constexpr float unvoicedLevel = 0.02f;
constexpr float onsetFlagLevel = 0.7f;
constexpr float differenceOnsetLevel = 0.01f;
constexpr float smoothOnsetLevel = 0.1f;

struct RateBand
{
    float below;
    int correlationLength, capacity, frame, skip;
};

// The first band whose limit lies above the rate applies, so the limits must rise: 48000 Hz takes
// the second band with frame 512, hence half 256 and quarter 128, while exactly 32000 Hz already
// belongs to that band too.
constexpr RateBand rateBands[] = {
    { 32000.0f, 4096, 16384, 256, 128 },
    { 64000.0f, 8192, 32768, 512, 256 },
    { 128000.0f, 16384, 65536, 1024, 512 },
    { 256000.0f, 32768, 131072, 2048, 1024 },
    { 1.0e30f, 65536, 262144, 4096, 2048 },
};

float largestMagnitude (const float* x, int n) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::fabs (x[i]));
    return peak;
}
} // namespace

int CPSOLAAnalysisIf::CreateInstance (CPSOLAAnalysisIf*& out, CPitchMarksIf* marks, float sampleRate,
                                      int frameSize, int numChannels, int tracked, int kind, int capacity)
{
    out = nullptr;
    vmrfInitDispatch (-1);
    if (marks == nullptr || ! (sampleRate > 0.0f) || sampleRate >= 512000.0f || numChannels < 1 || numChannels > 64
        || capacity < 0 || frameSize != -1 || tracked != 0 || kind != 1)
        return statusInvalidArgument;
    auto* analysis = new (std::nothrow) CPSOLAAnalysis (marks, sampleRate, numChannels, capacity);
    if (analysis == nullptr)
        return statusOutOfMemory;
    if (analysis->Init() != statusOk)
    {
        delete analysis;
        return statusOutOfMemory;
    }
    out = analysis;
    return statusOk;
}

int CPSOLAAnalysisIf::DestroyInstance (CPSOLAAnalysisIf* p)
{
    delete p;
    return statusOk;
}

CPSOLAAnalysis::CPSOLAAnalysis (CPitchMarksIf* marks, float sampleRate, int channels, int capacityToUse)
    : store (marks), numChannels (channels)
{
    const RateBand* band = rateBands;
    while (sampleRate >= band->below)
        ++band;
    frame = band->frame;
    initialWindow = window = frame;
    initialHalf = half = window / 2;
    initialQuarter = quarter = window / 4;
    initialSearch = search = half;
    minimumDistance = quarter;
    skipLength = band->skip;
    correlationLength = band->correlationLength;
    // A cycle needs two frames buffered; a smaller buffer could never analyse.
    capacity = std::max (capacityToUse > 0 ? capacityToUse : band->capacity, 4 * frame);
}

CPSOLAAnalysis::~CPSOLAAnalysis()
{
    CSimpleFIRFilter::DestroyInstance (differentiator);
    CSimpleIIRFilter::DestroyInstance (smoother);
}

int CPSOLAAnalysis::Init()
{
    try
    {
        input.assign (static_cast<std::size_t> (capacity), 0.0f);
        scratch.assign (static_cast<std::size_t> (4 * frame), 0.0f);
        // Correlate accepts at most half the correlator's size, so 2 x frame is just enough for a
        // window of one frame.
        correlator = std::make_unique<vmrSPAdapter::CKKF> (2 * frame);
    }
    catch (...)
    {
        return statusOutOfMemory;
    }
    if (CSimpleFIRFilter::CreateInstance (differentiator, -0.5f) != 0
        || CSimpleIIRFilter::CreateInstance (smoother, -0.9f) != 0)
        return statusOutOfMemory;
    previousHop = half;
    // runCycle measures distances from the store's last position, so an empty store is given a
    // mark at 0, where lastMark starts.
    if (store->GetNumOfMarks() == 0 && store->AddMark (0, 0.0f, 0.0f, 0.0f, 0.0f) != 0)
        return statusOutOfMemory;
    return statusOk;
}

int CPSOLAAnalysis::Reset()
{
    window = initialWindow;
    half = initialHalf;
    quarter = initialQuarter;
    search = initialSearch;
    previousHop = half;
    lastMark = candidate = buffered = 0;
    currentLag = previousLag = hop = cycles = 0;
    previousFirPeak = previousIirPeak = 0.0f;
    onsetThisCycle = onsetPreviousCycle = false;
    voicing = 0.0f;
    differentiator->Reset();
    smoother->Reset();
    store->KeepLast (0);
    store->AddMark (0, 0.0f, 0.0f, 0.0f, 0.0f);
    return statusOk;
}

int CPSOLAAnalysis::Process (float** channels, int numFrames)
{
    int status = statusOk;
    int done = 0;
    // Also resumes an analysis that waited for room in the mark store.
    if (numFrames <= 0)
        analyse();
    while (done < numFrames)
    {
        int count = std::min (numFrames - done, capacity - buffered);
        if (count <= 0)
        {
            // Only a full mark store stops the analysis from freeing the buffer.
            status = statusOutOfMemory;
            break;
        }
        float* destination = input.data() + buffered;
        if (channels == nullptr)
            vmrfZero (destination, count);
        else
        {
            std::memcpy (destination, channels[0] + done, static_cast<std::size_t> (count) * sizeof (float));
            // The channels are summed without scaling, so the level thresholds see the sum and not
            // an average.
            for (int c = 1; c < numChannels; ++c)
                vmrfAdd (destination, channels[c] + done, count);
        }
        buffered += count;
        done += count;
        analyse();
    }
    return status;
}

int CPSOLAAnalysis::Skip()
{
    // Buffered samples are kept and from now on count from the new lastMark.
    lastMark += skipLength;
    store->AddMark (lastMark, 0.0f, 0.0f, 0.0f, 0.0f);
    return statusOk;
}

int CPSOLAAnalysis::Flush()
{
    const int end = lastMark + buffered;
    int stalls = 0;
    while (store->GetLastPosition() < end)
    {
        // Silence is added until a mark reaches the end, as the last samples alone may not fill
        // the two frames a cycle needs.
        const int pad = std::min (correlationLength - buffered, capacity - buffered);
        if (pad <= 0)
            break;
        const int before = store->GetLastPosition();
        Process (nullptr, pad);
        // A full store makes no progress: give up rather than loop.
        if (store->GetLastPosition() == before && ++stalls > 2)
            break;
    }
    // Marks at or past the end came from the padding or coincide with the closing mark. With
    // lastMark 1000 and 300 samples buffered the end is 1300: a mark at 1456 is removed and one at
    // 1300 is added.
    while (store->GetNumOfMarks() > 0 && store->GetLastPosition() >= end)
        store->RemoveLast();
    store->AddMark (end, 0.0f, 0.0f, 0.0f, 0.0f);
    // The padding is not input: later input continues the stream at its true end.
    lastMark = end;
    buffered = 0;
    return statusOk;
}

void CPSOLAAnalysis::analyse() noexcept
{
    while (buffered >= 2 * frame && store->HasRoom())
        if (! runCycle())
            break;
}

int CPSOLAAnalysis::findLag() noexcept
{
    const int n = correlator->GetSize();
    const int middle = n / 2;
    // The second sequence starts half a window later, so a signal of period T matches at lag half
    // - T. With half = 256 and a period of 200 the peak lies at lag 56, and runCycle turns it back
    // into a hop of 256 - 56 = 200.
    std::memcpy (correlator->GetFirst(), input.data(), static_cast<std::size_t> (window) * sizeof (float));
    std::memcpy (correlator->GetSecond(), input.data() + half, static_cast<std::size_t> (window) * sizeof (float));
    const float* r = correlator->Correlate (window);
    if (r == nullptr)
        return previousLag;

    // The range is moved rather than cut at its limits, so it keeps its width of 2 x search. With
    // frame 512 and previousLag 56, hi would be 824; it becomes 766 and lo 254, which are lags
    // -258 .. 254 and hops 514 down to 2.
    int lo = middle + previousLag - search;
    int hi = middle + previousLag + search;
    if (lo < middle - (half - 1))
    {
        lo = middle - half;
        hi = lo + 2 * search;
    }
    else if (hi > middle + (half - 1))
    {
        hi = middle + half - 2;
        lo = hi - 2 * search;
    }
    lo = std::max (lo, 0);
    hi = std::min (hi, n - 1);

    // Quantising keeps the choice stable against rounding noise between nearly equal maxima.
    double best = 0.0;
    int winner = -1;
    for (int i = lo; i <= hi; ++i)
    {
        const double value = std::floor (static_cast<double> (r[i]) * 10000.0);
        // The strict comparison keeps the first of equal maxima, which is the smallest lag and so
        // the longest hop. If no value reaches 0.0001, the previous lag is used again.
        if (value > best)
        {
            best = value;
            winner = i;
        }
    }
    return winner >= 0 ? winner - middle : previousLag;
}

float CPSOLAAnalysis::onsetStrength (float peak, float previousPeak) noexcept
{
    const double e = peak, p = previousPeak;
    // This is tanh of e / p x (e - p) / (e + p), and the tiny terms keep it defined when a peak is
    // 0. A rise from 0.1 to 0.4 gives tanh (2.4) = 0.98, above onsetFlagLevel; a rise from 0.1 to
    // 0.2 gives only 0.58.
    return static_cast<float> (std::tanh (((e + 1e-31) / (p + 1e-31) * (e - p) + 1e-31) / (p + e + 1e-31)));
}

bool CPSOLAAnalysis::runCycle() noexcept
{
    ++cycles;
    voicing = voicedValue;
    if (buffered < window)
        return false;
    candidate = lastMark + half;

    int lag = 0;
    // Silence skips the search, so the mark advances by half a window, while previousLag still
    // holds the last lag for when the signal returns.
    if (largestMagnitude (input.data(), window) >= silenceLevel)
    {
        lag = findLag();
        previousLag = lag;
    }
    currentLag = lag;
    candidate -= lag;
    hop = candidate - lastMark;

    // A mark closer than a sixteenth of the frame, 32 samples for frame 512, is refused and the
    // last hop repeated. For frames of 1024 and more previousLag is also set to match that hop, so
    // the next search starts from the period really used.
    if (candidate - store->GetLastPosition() < minimumDistance / 4)
    {
        candidate = lastMark + previousHop;
        hop = previousHop;
        if (frame >= 1024)
        {
            window = frame;
            half = frame / 2;
            quarter = frame / 4;
            previousLag = half - previousHop;
            search = half;
        }
    }
    if (hop < 1 || hop > buffered)
        return false;

    // Onset strength from the rise of two peak measures; an onset blocks the next two cycles' onsets.
    const bool onsetAllowed = ! onsetThisCycle && ! onsetPreviousCycle;
    float firPeak = 0.0f, iirPeak = 0.0f;
    const int scratchSize = static_cast<int> (scratch.size());
    // Both filters run over exactly the samples dropped below, once the hop is final, so each
    // sample passes through them once and their state stays continuous.
    for (int done = 0; done < hop; done += scratchSize)
    {
        const int count = std::min (scratchSize, hop - done);
        differentiator->Process (input.data() + done, scratch.data(), count);
        firPeak = std::max (firPeak, largestMagnitude (scratch.data(), count));
        smoother->Process (input.data() + done, scratch.data(), count);
        iirPeak = std::max (iirPeak, largestMagnitude (scratch.data(), count));
    }
    float onset1 = 0.0f, onset2 = 0.0f;
    if (firPeak > previousFirPeak && firPeak > differenceOnsetLevel && onsetAllowed)
        onset1 = onsetStrength (firPeak, previousFirPeak);
    if (iirPeak > previousIirPeak && iirPeak > smoothOnsetLevel && onsetAllowed)
        onset2 = onsetStrength (iirPeak, previousIirPeak);
    // Stored even when onsets are blocked, so the next comparison is with the cycle directly
    // before it.
    previousFirPeak = firPeak;
    previousIirPeak = iirPeak;
    const float onset = std::max (onset1, onset2);
    if (iirPeak < unvoicedLevel)
        voicing = 0.0f;

    double sumOfSquares = 0.0;
    for (int i = 0; i < hop; ++i)
        sumOfSquares += static_cast<double> (input[static_cast<std::size_t> (i)]) * input[static_cast<std::size_t> (i)];
    // The earlier test for hop below 1 also keeps this division defined.
    const float energy = static_cast<float> (sumOfSquares / hop);
    // Dropping exactly hop samples and setting lastMark to candidate belong together: they keep
    // input[0] at lastMark.
    buffered -= hop;
    std::memmove (input.data(), input.data() + hop, static_cast<std::size_t> (buffered) * sizeof (float));

    // The last value comes from previousLag and not from hop, so a mark in silence carries the
    // last period and not the half window it advanced by.
    store->AddMark (candidate, voicing, energy, onset, 0.0f, static_cast<float> (half - previousLag));
    lastMark = candidate;
    previousHop = hop;
    // The older flag must be taken over before onsetThisCycle is overwritten.
    onsetPreviousCycle = onsetThisCycle;
    onsetThisCycle = onset > onsetFlagLevel;
    return true;
}
