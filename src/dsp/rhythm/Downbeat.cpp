/*
 * Estimates bar length, beats per bar and a downbeat position from beat onsets and the audio
 * around them. SetOnsets stores the onsets, SetWindow picks those inside the window and derives a
 * fine time grid from their intervals, and AddAudio streams the audio through a bass and a chroma
 * analyser that yield values per onset. Estimate draws both on the grid, finds the bar as the lag
 * at which they repeat best, then slides a comb along the grid to place the downbeat. The calls
 * must come in that order, and GetEstimate answers only once Estimate has succeeded.
 */
#include "dsp/rhythm/Downbeat.h"

#include "dsp/rhythm/BassIntensity.h"
#include "dsp/rhythm/Chroma.h"
#include "dsp/rhythm/MettraCodes.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace
{
constexpr double kTwoPi = 6.283185307179586476925;

int roundHalfAwayFromZero (double x)
{
    return static_cast<int> (x < 0.0 ? -std::floor (-x + 0.5) : std::floor (x + 0.5));
}
} // namespace

int CDownbeat::Create (std::unique_ptr<CDownbeat>& out, int fs, int channels, int)
{
    out.reset();
    if (fs < 11025)
        return MettraCodes::kSampleRateTooLow;
    if (channels <= 0)
        return MettraCodes::kNoChannels;
    try
    {
        out.reset (new CDownbeat (fs, channels));
        return MettraCodes::kOk;
    }
    catch (const std::bad_alloc&)
    {
        out.reset();
        return MettraCodes::kOutOfMemory;
    }
    catch (const std::invalid_argument&)
    {
        out.reset();
        return MettraCodes::kOutOfMemory;
    }
}

CDownbeat::CDownbeat (int fs, int channels)
    : sampleRate (fs), numChannels (channels)
{
    vmrfInitDispatch (-1);
    onsetPositions.assign (2048, 0);
    for (auto* array : { &chromaGrid, &bassGrid, &grid, &chromaLag, &bassLag, &bassAtOnset, &chromaChangeAtOnset })
        array->assign (kArraySize, 0.0f);
    bass = std::make_unique<CBassIntensity> (fs, channels, 100.0, 0.08);
    chroma = std::make_unique<CChroma> (fs, channels);
    channelPointers.assign (static_cast<std::size_t> (channels), nullptr);
}

CDownbeat::~CDownbeat() = default;

int CDownbeat::SetOnsets (const BeatMark* onsets, int count)
{
    // An empty list is accepted, even with a null pointer, but SetWindow then finds no interval
    // and refuses any window of non-zero length.
    if (count < 0 || (onsets == nullptr && count > 0))
        return MettraCodes::kInvalidArgument;
    if (count > static_cast<int> (onsetPositions.size()))
        onsetPositions.assign (static_cast<std::size_t> (count), 0);
    for (int i = 0; i < count; ++i)
        onsetPositions[static_cast<std::size_t> (i)] = onsets[i].position;
    onsetCount = count;
    onsetsSet = true;
    bass->SetTargets (onsetPositions.data(), onsetCount, bassAtOnset.data(), kArraySize);
    ResetState();
    return MettraCodes::kOk;
}

// Before the first SetOnsets this does nothing. Afterwards it keeps the onsets but drops the
// window, the analysers' state and any estimate, so SetWindow must be called again before audio is
// accepted.
int CDownbeat::ResetState()
{
    if (! onsetsSet)
        return MettraCodes::kOk;
    windowStart = windowLength = 0;
    firstOnset = lastOnset = 0;
    fedPosition = currentOnset = nextBoundary = 0;
    gridPeriod = 0.0f;
    numFrames = minLag = maxLag = 0;
    windowSet = windowRequested = audioComplete = estimated = false;
    chromaSegmentStarted = false;
    estimate = BarEstimate();
    std::fill (bassAtOnset.begin(), bassAtOnset.end(), 0.0f);
    std::fill (chromaChangeAtOnset.begin(), chromaChangeAtOnset.end(), 0.0f);
    std::fill (std::begin (chromaCurrent), std::end (chromaCurrent), 0.0f);
    std::fill (std::begin (chromaPrevious), std::end (chromaPrevious), 0.0f);
    bass->Reset();
    chroma->Reset();
    return MettraCodes::kOk;
}

int CDownbeat::SetWindow (int start, int length)
{
    if (! onsetsSet)
        return MettraCodes::kNotAllowed;
    if (start < 0 || length < 0)
        return MettraCodes::kInvalidArgument;
    ResetState();
    // A zero length just clears the previous window; AddAudio then refuses audio because none is
    // requested.
    if (length == 0)
        return MettraCodes::kOk;

    const long long end = static_cast<long long> (start) + length;
    // Set before the checks below, so after a window they refuse AddAudio drops the audio and
    // reports success instead of kNotAllowed.
    windowRequested = true;
    windowStart = fedPosition = start;
    windowLength = length;

    // Both scans need ascending onsets. An onset exactly at the start or end of the window is left
    // out: with onsets at 0, 22050, 44100 and 66150 and a window from 0 of length 66150,
    // firstOnset is 1 and lastOnset is 2.
    int first = 0;
    while (first < onsetCount && onsetPositions[static_cast<std::size_t> (first)] <= start)
        ++first;
    int scan = first;
    while (scan < onsetCount && onsetPositions[static_cast<std::size_t> (scan)] < end)
        ++scan;
    firstOnset = first;
    lastOnset = scan > first ? scan - 1 : first;
    currentOnset = firstOnset;
    nextBoundary = firstOnset < lastOnset ? onsetPositions[static_cast<std::size_t> (firstOnset + 1)] : static_cast<int> (end);
    bass->SetWindow (length, start, firstOnset);

    if (lastOnset - firstOnset <= 0)
        return MettraCodes::kNotAllowed;
    // Every per-onset and per-frame array holds kArraySize values.
    if (lastOnset - firstOnset + 1 > kArraySize)
        return MettraCodes::kInvalidArgument;

    const int status = EstimateGridPeriod();
    if (status != MettraCodes::kOk)
        return status;
    windowSet = true;
    return MettraCodes::kOk;
}

// Picks the most common onset interval, moves to a shorter one if a fraction of it is common too,
// and halves the result until it is at most 1/32 s. That period is the frame length of the feature
// grids, and the lag range for bars of about 0.75 to 4 s follows from it.
int CDownbeat::EstimateGridPeriod()
{
    const double fs = sampleRate;
    const long long shortest = static_cast<long long> (fs * 0.01);
    const long long longest = static_cast<long long> (fs * 1000.0);
    long long lo = 0, hi = 0;
    bool any = false;
    for (int j = firstOnset; j < lastOnset; ++j)
    {
        const long long interval = static_cast<long long> (onsetPositions[static_cast<std::size_t> (j + 1)]) - onsetPositions[static_cast<std::size_t> (j)];
        if (interval < shortest || interval > longest)
            continue;
        lo = any ? std::min (lo, interval) : interval;
        hi = any ? std::max (hi, interval) : interval;
        any = true;
    }

    const double range = static_cast<double> (hi - lo);
    // Bins are about 1 ms wide: a spread of 11025 samples at 44.1 kHz gives 250. The cap bounds
    // the histogram's memory.
    const long long binsLong = any ? static_cast<long long> (range / (fs * 0.001) + 0.99) : 0;
    const int d = static_cast<int> (std::min<long long> (binsLong, 1 << 24));
    double e = 0.0;
    if (d == 0)
    {
        // Without a spread, hi stands for all usable intervals. If none was usable, hi is 0 and
        // 1/32 s is taken instead.
        e = hi >= 2 ? static_cast<double> (hi) : fs * 0.03125;
    }
    else
    {
        // The largest interval falls into bin d, so the histogram has d + 1 bins.
        std::vector<int> histogram (static_cast<std::size_t> (d) + 1, 0);
        for (int j = firstOnset; j < lastOnset; ++j)
        {
            const long long interval = static_cast<long long> (onsetPositions[static_cast<std::size_t> (j + 1)]) - onsetPositions[static_cast<std::size_t> (j)];
            if (interval < shortest || interval > longest)
                continue;
            const int bin = std::clamp (static_cast<int> (static_cast<double> (interval - lo) * d / range), 0, d);
            ++histogram[static_cast<std::size_t> (bin)];
        }
        int g = 0, modeBin = 0;
        for (int b = 0; b <= d; ++b)
            if (histogram[static_cast<std::size_t> (b)] > g)
            {
                g = histogram[static_cast<std::size_t> (b)];
                modeBin = b;
            }
        auto countAt = [&histogram, d] (int b) { return b >= 0 && b <= d ? histogram[static_cast<std::size_t> (b)] : 0; };
        const double u = modeBin * range / d + static_cast<double> (lo);
        e = u;
        // Looks for u/2 down to u/16 among the intervals, two bins either way. With mostly
        // 22050-sample intervals and a good share of 11025, m = 2 lands on bin 0 and e becomes
        // 11025; m = 3 gives a negative bin and ends the loop, since larger m only go lower.
        for (int m = 2; m <= 16; ++m)
        {
            const int z = static_cast<int> ((u / m - static_cast<double> (lo)) * d / range + 0.5);
            if (z < 0)
                break;
            int limit = 0;
            for (int b = std::max (0, z - 2); b <= z + 2; ++b)
            {
                const int c = countAt (b);
                if (c >= g / 3 && c >= limit)
                {
                    e = b * range / d + static_cast<double> (lo);
                    limit = countAt (z);
                }
            }
        }
    }

    // 11025 samples at 44.1 kHz are halved three times to 1378.125. Halving keeps the chosen
    // interval a whole number of frames, so onsets that far apart line up with the grid.
    double period = e;
    while (period > fs * 0.03125)
        period *= 0.5;
    if (! (period > 0.0))
        return MettraCodes::kNotAllowed;
    gridPeriod = static_cast<float> (period);

    const double span = static_cast<double> (onsetPositions[static_cast<std::size_t> (lastOnset)]) - onsetPositions[static_cast<std::size_t> (firstOnset)];
    const double frames = std::floor (span / gridPeriod) + 1.0;
    // With a period of 1378.125 samples at 44.1 kHz the lags run from 23 to 127, 105 values. The
    // sizes are compared as doubles before the casts, so an oversized count is refused rather than
    // converted.
    const double lowest = std::floor (fs * 0.75 / gridPeriod + 0.5) - 1.0;
    const double highest = std::floor (fs * 4.0 / gridPeriod + 0.5) - 1.0;
    if (frames > kArraySize || highest - lowest + 1.0 > kArraySize)
        return MettraCodes::kInvalidArgument;
    numFrames = static_cast<int> (frames);
    minLag = static_cast<int> (lowest);
    maxLag = static_cast<int> (highest);
    return MettraCodes::kOk;
}

int CDownbeat::AddAudio (const float* const* channels, int frames)
{
    if (! windowRequested)
        return MettraCodes::kNotAllowed;
    // Blocks arriving after the window is full are ignored without an error, so a caller may
    // stream past its end.
    if (! windowSet || audioComplete)
        return MettraCodes::kOk;
    if (channels == nullptr || frames < 0 || frames > kMaxBlockFrames)
        return MettraCodes::kInvalidArgument;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return MettraCodes::kInvalidArgument;

    bool completes = false;
    const long long remaining = static_cast<long long> (windowStart) + windowLength - fedPosition;
    if (frames >= remaining)
    {
        completes = true;
        frames = static_cast<int> (std::max (0LL, remaining));
    }

    // Despite its name, chromaWeight is the share of the bass: at 1 the chroma is not fed, at 0
    // the bass is not, and Estimate zeroes the lag curve of the unused one.
    if (chromaWeight > 0.0f)
        bass->Process (channels, frames);
    if (chromaWeight < 1.0f)
        FeedChroma (channels, 0, frames);
    // Moved only after FeedChroma, which reads fedPosition as the position of the block's first
    // sample.
    fedPosition += frames;

    if (completes)
    {
        bass->Complete();
        audioComplete = true;
    }
    return MettraCodes::kOk;
}

// Splits the block at the onsets so that each stretch between neighbouring onsets becomes one
// chroma segment. With fedPosition 1000, count 512, a segment starting at 1200 and a boundary at
// 1400, the analyser gets block samples 200 to 399 and the segment is closed; the other 112
// samples go to the next segment, if there is one.
void CDownbeat::FeedChroma (const float* const* channels, int offset, int count)
{
    int done = offset;
    while (done < count && currentOnset < lastOnset)
    {
        const int position = fedPosition + done;
        const int pieceEnd = static_cast<int> (std::min<long long> (static_cast<long long> (position) + (count - done), nextBoundary));
        const int segmentStart = onsetPositions[static_cast<std::size_t> (currentOnset)];
        const int from = std::max (position, segmentStart);
        if (pieceEnd > from)
        {
            for (int c = 0; c < numChannels; ++c)
                channelPointers[static_cast<std::size_t> (c)] = channels[c] + (from - fedPosition);
            chroma->Process (channelPointers.data(), pieceEnd - from);
        }
        done += std::max (0, pieceEnd - position);
        if (pieceEnd >= nextBoundary)
        {
            chroma->TakeSegmentChroma (chromaCurrent);
            float change = 0.0f;
            // The first segment has no predecessor, so its change stays 0. Otherwise it is the
            // root mean square difference over the classes: a single class going from 0 to 1 gives
            // sqrt (1 / 12), about 0.29.
            if (currentOnset > firstOnset)
            {
                double sum = 0.0;
                for (int p = 0; p < 12; ++p)
                {
                    const double diff = static_cast<double> (chromaCurrent[p]) - chromaPrevious[p];
                    sum += diff * diff;
                }
                change = static_cast<float> (std::sqrt (sum / 12.0));
            }
            // Stored under the onset that opens the segment, so a large value marks a change of
            // harmony at that onset.
            chromaChangeAtOnset[static_cast<std::size_t> (currentOnset - firstOnset)] = change;
            std::copy (std::begin (chromaCurrent), std::end (chromaCurrent), chromaPrevious);
            ++currentOnset;
            nextBoundary = currentOnset < lastOnset ? onsetPositions[static_cast<std::size_t> (currentOnset + 1)]
                                                    : windowStart + windowLength;
        }
        if (pieceEnd <= position)
            break; // nothing left before the boundary: it lies at or behind the fed position
    }
}

// Draws a V between neighbouring onsets, falling linearly to 0 halfway and rising to the next
// value. Between frames 0 and 8 with values 1 and 0.8, frame 2 gets 0.5, frame 4 gets 0 and frame
// 6 gets 0.4, before the final scaling.
void CDownbeat::DrawGrid (const float* valuesAtOnsets, float* out) const
{
    std::fill (out, out + numFrames, 0.0f);
    const int count = lastOnset - firstOnset + 1;
    const double origin = onsetPositions[static_cast<std::size_t> (firstOnset)];
    auto frameOf = [&] (int j) {
        const double x = (onsetPositions[static_cast<std::size_t> (firstOnset + j)] - origin) / gridPeriod + 0.5;
        // Rounding can reach one past the end: a span of 10.7 periods has 11 frames, yet its last
        // onset rounds to frame 11 and is held at 10.
        return std::clamp (static_cast<int> (x), 0, numFrames - 1);
    };
    // The last onset opens no interval inside the range, so it counts as 0.
    auto valueOf = [&] (int j) { return j == count - 1 ? 0.0f : valuesAtOnsets[j]; };
    for (int j = 0; j + 1 < count; ++j)
    {
        const int a = frameOf (j);
        const int b = frameOf (j + 1);
        const float va = valueOf (j);
        const float vb = valueOf (j + 1);
        out[a] = va;
        if (b <= a)
            continue;
        const double mid = 0.5 * (a + b);
        for (int k = a + 1; k <= b; ++k)
            out[k] = static_cast<float> (k <= mid ? va * (mid - k) / (mid - a) : vb * (k - mid) / (b - mid));
    }
    // Scaling each peak to 1 makes the bass and chroma grids comparable before they are mixed.
    float largest = 0.0f;
    for (int k = 0; k < numFrames; ++k)
        largest = std::max (largest, out[k]);
    if (largest > 0.0f)
        for (int k = 0; k < numFrames; ++k)
            out[k] /= largest;
}

// For values between 0 and 1 the result is 1 when the grid repeats exactly after lag frames.
// Dividing by the overlap n keeps long and short lags comparable; a lag at least as long as the
// grid has no overlap and gets 0.
void CDownbeat::LagSimilarity (const float* x, float* out) const
{
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const int n = numFrames - lag;
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
            sum += 1.0 - std::fabs (static_cast<double> (x[j]) - x[j + lag]);
        out[lag - minLag] = n > 0 ? static_cast<float> (sum / n) : 0.0f;
    }
}

int CDownbeat::Estimate()
{
    if (! audioComplete)
        return MettraCodes::kNotAllowed;

    const int count = maxLag - minLag + 1;
    const float w = chromaWeight;
    DrawGrid (chromaChangeAtOnset.data(), chromaGrid.data());
    DrawGrid (bassAtOnset.data(), bassGrid.data());
    if (w < 1.0f)
        LagSimilarity (chromaGrid.data(), chromaLag.data());
    else
        std::fill (chromaLag.begin(), chromaLag.begin() + count, 0.0f);
    if (w > 0.0f)
        LagSimilarity (bassGrid.data(), bassLag.data());
    else
        std::fill (bassLag.begin(), bassLag.begin() + count, 0.0f);

    std::vector<float> q (static_cast<std::size_t> (count)), support (static_cast<std::size_t> (count));
    float qmax = -1.0f;
    int qArg = 0;
    for (int k = 0; k < count; ++k)
    {
        q[static_cast<std::size_t> (k)] = (1.0f - w) * chromaLag[static_cast<std::size_t> (k)] + w * bassLag[static_cast<std::size_t> (k)];
        if (q[static_cast<std::size_t> (k)] > qmax)
        {
            qmax = q[static_cast<std::size_t> (k)];
            qArg = k;
        }
    }
    auto inRange = [count] (int k) { return k >= 0 && k < count; };
    auto Q = [&q] (int k) { return q[static_cast<std::size_t> (k)]; };
    auto D = [&support] (int k) { return support[static_cast<std::size_t> (k)]; };

    // Each lag is backed by half the larger similarity found at half and at double its length.
    // With minLag 23 and 105 lags, k = 37 is lag 60, so h is 7 (lag 30) and t is 97 (lag 120).
    // Partners out of range add nothing.
    for (int k = 0; k < count; ++k)
    {
        const int h = roundHalfAwayFromZero ((minLag + k) * 0.5 - minLag);
        const int t = static_cast<int> (2.0 * (minLag + k) + 0.5) - minLag;
        float v = 0.0f;
        if (inRange (h))
            v = Q (h);
        if (inRange (t))
            v = inRange (h) ? std::max (v, Q (t)) : Q (t);
        support[static_cast<std::size_t> (k)] = Q (k) + 0.5f * v;
    }

    float m = 0.0f;
    int l = 0;
    for (int k = 1; k + 1 < count; ++k)
        if (D (k) >= D (k - 1) && D (k) >= D (k + 1) && D (k) > m)
        {
            m = D (k);
            l = k;
        }

    // Meter: peaks of the support function at sub-multiples of the bar between the bar lag and its partner.
    int beatsPerBar = 1;
    {
        const int h = static_cast<int> ((minLag + l) * 0.5 - minLag + 0.5);
        const int t = static_cast<int> (minLag + 2.0 * l + 0.5);
        int partner = h;
        if (t <= count - 1 && ! (h > 0 && D (h) > D (t)))
            partner = t;
        const int lo = std::min (l, partner);
        const int span = std::abs (l - partner);
        if (inRange (partner) && span > 0)
        {
            const float minD = *std::min_element (support.begin(), support.end());
            double bestScore = -1.0;
            // Divides the span into n equal parts and looks for peaks at the inner division
            // points. For bar lag 60 and partner 120, n = 4 tests lags 75, 90 and 105 against lags
            // 4 frames away on either side.
            for (int n = 2; n <= 8; ++n)
            {
                const double e = static_cast<double> (span) / n;
                const int r = static_cast<int> (std::max (2.0, 0.5 * e + 0.5)) / 2;
                double score = 0.0;
                for (int j = 1; j < n; ++j)
                {
                    const int offset = static_cast<int> (j * e + 0.5);
                    const int at = lo + offset;
                    const int before = at - r;
                    const int after = lo + (r + offset) % span;
                    if (! inRange (at) || ! inRange (before) || ! inRange (after))
                        continue;
                    const bool peak = (D (at) > D (before) && D (at) > D (after)) || (Q (at) > Q (before) && Q (at) > Q (after));
                    if (peak)
                        score += D (at) - minD + 1.0f;
                }
                score /= n;
                // The smaller n wins a tie, and a span without any peak ends up at 2. The value 1
                // remains only when there is no usable partner.
                if (score > bestScore)
                {
                    bestScore = score;
                    beatsPerBar = n;
                }
            }
        }
        beatsPerBar = std::max (1, beatsPerBar);
    }

    // With no inner peak in the support function, the lag of the highest weighted similarity is
    // taken instead, and half that similarity is reported.
    estimate.strength = m > 0.0f ? m : qmax * 0.5f;
    const int a = m > 0.0f ? l : qArg;
    estimate.barLength = static_cast<int> ((a + minLag) * static_cast<double> (gridPeriod) + 0.5);
    estimate.beatsPerBar = beatsPerBar;

    // Standardised lag values at the bar decide how the two feature grids are mixed.
    auto standardisedAt = [count, a] (const std::vector<float>& lag) {
        double mean = 0.0;
        for (int k = 0; k < count; ++k)
            mean += lag[static_cast<std::size_t> (k)];
        mean /= count;
        double variance = 0.0;
        for (int k = 0; k < count; ++k)
            variance += (lag[static_cast<std::size_t> (k)] - mean) * (lag[static_cast<std::size_t> (k)] - mean);
        const double deviation = std::sqrt (variance / count);
        double value = lag[static_cast<std::size_t> (a)] - mean;
        if (deviation > 0.0)
            value /= deviation;
        return std::max (0.0, value);
    };
    const double chromaAtBar = standardisedAt (chromaLag);
    const double bassAtBar = standardisedAt (bassLag);
    // When neither curve stands above its own mean at the bar lag, the two grids count equally
    // instead of by weight.
    const float chromaMix = chromaAtBar + bassAtBar > 0.0 ? 1.0f - w : 0.5f;
    const float bassMix = chromaAtBar + bassAtBar > 0.0 ? w : 0.5f;
    for (int k = 0; k < numFrames; ++k)
        grid[static_cast<std::size_t> (k)] = chromaMix * chromaGrid[static_cast<std::size_t> (k)] + bassMix * bassGrid[static_cast<std::size_t> (k)];

    // Downbeat comb two bars long with a raised-cosine kernel of five frames.
    float kernel[5];
    double kernelEnergy = 0.0;
    for (int k = 1; k <= 5; ++k)
    {
        kernel[k - 1] = static_cast<float> ((1.0 - std::cos (kTwoPi * k / 6.0)) * 0.5);
        kernelEnergy += static_cast<double> (kernel[k - 1]) * kernel[k - 1];
    }
    const long long period = 2LL * (minLag + a);
    const double lowerFrame = 0.1 * numFrames;
    const double upperFrame = 0.9 * numFrames;
    double bestScore = -1.0;
    int bestFrame = 0;
    bool anyVisit = false;
    for (long long phase = 0; phase < period && phase < numFrames; ++phase)
    {
        double score = 0.0;
        int visits = 0;
        bool started = false;
        int phaseFrame = 0;
        double phaseBest = -1.0;
        for (long long g = phase; g < numFrames; g += period)
        {
            // Keeps the kernel, which reaches two frames to either side, inside the grid.
            if (! (g > 2 && g < numFrames - 2))
                continue;
            // Zeros before the first non-zero hit are not counted as visits; after it they are,
            // and they lower the score.
            if (! started && grid[static_cast<std::size_t> (g)] == 0.0f)
                continue;
            started = true;
            double sum = 0.0;
            for (int k = 0; k < 5; ++k)
                sum += kernel[k] * grid[static_cast<std::size_t> (g + k - 2)];
            score += sum;
            ++visits;
            // The frame reported for a phase is its strongest hit in the middle 80 percent of the
            // grid, though hits outside it still count towards the score.
            if (g > lowerFrame && g < upperFrame && sum > phaseBest)
            {
                phaseBest = sum;
                phaseFrame = static_cast<int> (g);
            }
        }
        if (visits > 0)
        {
            anyVisit = true;
            // The extra 1 in the divisor favours phases with more hits: a single hit keeps half
            // its value, four keep four fifths of their mean.
            score /= (visits + 1) * kernelEnergy;
        }
        if (score > bestScore)
        {
            bestScore = score;
            bestFrame = phaseFrame;
        }
    }
    // Reached when the grid is too short for the kernel or is zero at each frame tried. It returns
    // before estimated is set, although the bar fields are already filled in.
    if (! anyVisit)
        return MettraCodes::kDownbeatFailure;

    // The kernel 0.25, 0.75, 1, 0.75, 0.25 sums to 3 and has energy 2.25, so a grid near 1 can
    // score above 1 and needs the cap.
    estimate.confidence = static_cast<float> (std::min (1.0, bestScore));
    // Grid frame 0 is the first onset, so its position is added to get an absolute sample
    // position.
    estimate.downbeatPosition = static_cast<int> (bestFrame * static_cast<double> (gridPeriod) + 0.5)
                                + onsetPositions[static_cast<std::size_t> (firstOnset)];
    estimated = true;
    return MettraCodes::kOk;
}

int CDownbeat::GetEstimate (BarEstimate* out) const
{
    if (! estimated)
        return MettraCodes::kNotAllowed;
    if (out == nullptr)
        return MettraCodes::kInvalidArgument;
    *out = estimate;
    return MettraCodes::kOk;
}
