/*
 * Finds note onsets in a stream by measuring how much each short-time spectrum rises above an
 * earlier one. Process mixes the channels into a fifo, and ProcessHops turns each full frame into
 * one smoothed detection value. PeakDecision then judges the value in the middle of the history,
 * so decisions come about halfL hops late and use context from both sides. Finish must follow the
 * last block: it pushes zeros through to release the delayed decisions, then merges close onsets
 * and maps their strengths to between 0 and 1.
 */
#include "dsp/rhythm/OnsetTracking.h"

#include "dsp/rhythm/MettraCodes.h"
#include "dsp/vector/Fft.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr double kPi = 3.14159265358979323846;

double sinSquared (double x)
{
    const double s = std::sin (x);
    return s * s;
}
} // namespace

COnsetTracking::COnsetTracking()
{
    vmrfInitDispatch (-1);
    if (onsets.Allocate (8192) != MettraCodes::kOk)
        throw std::bad_alloc();
}

COnsetTracking::~COnsetTracking() = default;

int COnsetTrackingIntern::Create (std::unique_ptr<COnsetTrackingIntern>& out, int fs, int channels, int mode,
                                  int numBands, const int* bandEdgesHz, int statsWindowMs)
{
    out.reset();
    if (fs < 11025)
        return MettraCodes::kSampleRateTooLow;
    if (channels <= 0)
        return MettraCodes::kNoChannels;
    // Only the single full-band detector of mode 0 exists; band splitting and mode 1 are not built.
    if (mode != 0 || numBands > 1 || bandEdgesHz != nullptr || statsWindowMs < 0)
        return MettraCodes::kInvalidArgument;
    try
    {
        out.reset (new COnsetTrackingIntern (fs, channels, statsWindowMs));
        return MettraCodes::kOk;
    }
    catch (const std::bad_alloc&)
    {
        out.reset();
        return MettraCodes::kOutOfMemory;
    }
}

COnsetTrackingIntern::COnsetTrackingIntern (int fs, int channels, int statsWindowMs)
    : sampleRate (fs), numChannels (channels)
{
    if (fs > 48000)
        frameSize = 4096;
    else if (fs < 12000)
        frameSize = 512;
    else if (fs < 24000)
        frameSize = 1024;
    else
        frameSize = 2048;
    // At 44100 Hz the frame is 2048 samples and the hop 256, which gives l384 = 67, halfL = 33,
    // l96 = 16, l120 = 20, w50 = 2205 samples and hops50 = 8.
    hop = frameSize / 8;
    bins = frameSize / 2;
    binHz = static_cast<int> (static_cast<double> (fs) / frameSize);
    const double hopsPerMs = static_cast<double> (fs) / (hop * 1000.0);
    l384 = static_cast<int> (hopsPerMs * 384.0 + 1.0);
    halfL = l384 >> 1;
    l96 = static_cast<int> (hopsPerMs * 96.0);
    l120 = static_cast<int> (hopsPerMs * 120.0);
    w50 = static_cast<int> (static_cast<long long> (fs) * 50 / 1000);
    hops50 = w50 / hop;
    // Multiplied as long long because a long window overflows int: 44100 Hz * 60000 ms is already
    // above its range.
    statsWindow = static_cast<int> (static_cast<long long> (fs) * (statsWindowMs == 0 ? 6000 : statsWindowMs) / 1000);

    // A bell-shaped smoothing filter; k + 1 over l96 + 1 keeps both end coefficients above zero.
    std::vector<float> coefficients (static_cast<std::size_t> (l96));
    for (int k = 0; k < l96; ++k)
        coefficients[static_cast<std::size_t> (k)] = static_cast<float> (sinSquared (kPi * (k + 1) / (l96 + 1)));
    fir = std::make_unique<vmrOnsetTracking::CFIRFilter> (coefficients.data(), l96);

    // Masking curve over the hops after an onset: 1 for the first half, then falling towards 0.
    // With l120 = 20 the last value is about 0.02.
    mask.assign (static_cast<std::size_t> (l120), 1.0f);
    for (int l = l120 / 2; l < l120; ++l)
        mask[static_cast<std::size_t> (l)] = static_cast<float> (sinSquared (kPi * (l + 1) / (l120 + 1)));

    history.assign (static_cast<std::size_t> (l384), 0.0f);
    // Long enough to still hold the hops50 hops that lead up to the delayed value PeakDecision
    // looks at.
    hopMax.assign (static_cast<std::size_t> (hops50 + halfL), 0.0f);
    hopMaxPos.assign (static_cast<std::size_t> (hops50 + halfL), 0);

    try
    {
        fifo = vmrfAllocFloat (frameSize + kMaxBlockFrames);
        for (auto& spectrum : spectra)
            spectrum = vmrfAllocFloat (frameSize);
        if (fifo == nullptr || spectra[0] == nullptr || spectra[1] == nullptr || spectra[2] == nullptr)
            throw std::bad_alloc();
        if (vmrfFFTCreateInstance (fft, frameSize, 1, 4) != 0 || fft == nullptr)
            throw std::bad_alloc();
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so the raw buffers have to be
        // released here.
        vmrfFreeFloat (&fifo);
        for (auto& spectrum : spectra)
            vmrfFreeFloat (&spectrum);
        throw;
    }
    Reset();
}

COnsetTrackingIntern::~COnsetTrackingIntern()
{
    if (fft != nullptr)
        vmrfFFTDestroyInstance (fft);
    vmrfFreeFloat (&fifo);
    for (auto& spectrum : spectra)
        vmrfFreeFloat (&spectrum);
}

int COnsetTrackingIntern::Reset()
{
    vmrfZero (fifo, frameSize + kMaxBlockFrames);
    fifoFill = 0;
    for (auto* spectrum : spectra)
        vmrfZero (spectrum, frameSize);
    std::fill (history.begin(), history.end(), 0.0f);
    mean = 0.0f;
    localMin = 0.0f;
    fir->Clear();
    lastStrength = 0.0f;
    lastPeak = 0.0f;
    lastOnsetHop = 0;
    acceptedSum = rejectedSum = 0.0f;
    acceptedCount = rejectedCount = 0;
    std::fill (hopMax.begin(), hopMax.end(), 0.0f);
    std::fill (hopMaxPos.begin(), hopMaxPos.end(), 0);
    onsetPos = 0;
    onsetPeak = 0.0f;
    // Starts at 1, not 0, because PeakDecision divides by it before any onset has been pushed.
    lastPushedPeak = 1.0f;
    samplesSinceStats = 0;
    frameCount = 0;
    return MettraCodes::kOk;
}

int COnsetTrackingIntern::Process (const float* const* channels, int numFrames)
{
    // Blocks of any length are taken (larger ones are split below); only unusable buffers are refused.
    if (channels == nullptr || numFrames < 0)
        return MettraCodes::kInvalidArgument;
    // All pointers are checked before any sample is taken, so a refused block leaves the
    // detector's state untouched.
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return MettraCodes::kInvalidArgument;
    const float scale = 1.0f / static_cast<float> (numChannels);
    int done = 0;
    while (done < numFrames)
    {
        // The fifo holds fewer than N samples between calls, so a piece of kMaxBlockFrames always fits.
        const int piece = std::min (numFrames - done, kMaxBlockFrames);
        float* dst = fifo + fifoFill;
        for (int i = 0; i < piece; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < numChannels; ++c)
                sum += channels[c][done + i];
            dst[i] = sum * scale;
        }
        fifoFill += piece;
        done += piece;
        ProcessHops();
    }
    return MettraCodes::kOk;
}

void COnsetTrackingIntern::ProcessHops()
{
    while (fifoFill >= frameSize)
    {
        ++frameCount;
        float* cur = spectra[2];
        const float* prev = spectra[1];
        const float* old = spectra[0];
        // Works on a copy, since the transform overwrites its input while the fifo samples are
        // needed again by the overlapping frames that follow.
        std::memcpy (cur, fifo, sizeof (float) * static_cast<std::size_t> (frameSize));

        float largest = -1.0f;
        int largestIndex = 0;
        // Only the first hop of the frame is searched, so successive frames cover the stream
        // without overlap.
        for (int i = 0; i < hop; ++i)
            if (std::fabs (cur[i]) > largest)
            {
                largest = std::fabs (cur[i]);
                largestIndex = i;
            }
        double sum = 0.0;
        for (int i = 0; i < frameSize; ++i)
            sum += cur[i];
        const float frameMean = static_cast<float> (sum / frameSize);
        if (frameMean >= 1e-9f)
            for (int i = 0; i < frameSize; ++i)
                cur[i] -= frameMean;

        std::rotate (hopMax.begin(), hopMax.begin() + 1, hopMax.end());
        std::rotate (hopMaxPos.begin(), hopMaxPos.begin() + 1, hopMaxPos.end());
        hopMax.back() = largest;
        // Frame frameCount starts at sample (frameCount - 1) * hop, which makes this a position in
        // the stream.
        hopMaxPos.back() = largestIndex + (frameCount - 1) * hop;

        fft->DoFFT (cur, cur);
        vmrfMagnitude (cur, cur, bins);

        if (samplesSinceStats > statsWindow)
        {
            // Shrinks the past to a single entry holding its average, so new heights weigh more. A
            // sum of 12 over 4 peaks becomes 3 over 1, and a next height of 5 moves the average to
            // 4 instead of 3.4.
            if (acceptedCount != 0)
            {
                acceptedSum /= static_cast<float> (acceptedCount);
                acceptedCount = 1;
            }
            if (rejectedCount != 0)
            {
                rejectedSum /= static_cast<float> (rejectedCount);
                rejectedCount = 1;
            }
            samplesSinceStats = 0;
        }

        // A bin counts only if both newer frames exceed the older frame's maximum over the bin and
        // its neighbours. With that maximum at 2, values 3 and 5 add 3, while 1 and 5 add nothing.
        // A tone that drifts by one bin is therefore not taken for new energy.
        float detection = 0.0f;
        for (int j = 0; j < bins; ++j)
        {
            float m = old[j];
            if (j > 0)
                m = std::max (m, old[j - 1]);
            if (j + 1 < bins)
                m = std::max (m, old[j + 1]);
            if (std::min (prev[j], cur[j]) > m)
                detection += std::max (prev[j], cur[j]) - m;
        }
        const float y = fir->Filter (detection);
        // Running mean over l384 values; it must be updated before the rotation, while front() is
        // still the value about to leave.
        mean += (y - history.front()) / static_cast<float> (l384);
        std::rotate (history.begin(), history.begin() + 1, history.end());
        history.back() = y;

        const float strength = PeakDecision();
        // Skips the start, where the centre of the history can still hold reset zeros. Requiring a
        // positive onsetPeak also keeps lastPushedPeak from becoming a zero divisor.
        if (frameCount > halfL && strength != 0.0f && onsetPeak > 0.0f)
        {
            onsets.Push (onsetPos, strength);
            lastPushedPeak = onsetPeak;
        }

        // Rotates the pointers instead of copying spectra; the oldest buffer is overwritten by the
        // next frame.
        float* twoAgo = spectra[0];
        spectra[0] = spectra[1];
        spectra[1] = spectra[2];
        spectra[2] = twoAgo;
        fifoFill -= hop;
        std::memmove (fifo, fifo + hop, sizeof (float) * static_cast<std::size_t> (fifoFill));
        samplesSinceStats += hop;
    }
}

// Returns the strength of an onset at the centre of the history, or 0 for none, and leaves its
// position and level in onsetPos and onsetPeak. Only strict peaks qualify, so a flat top is
// ignored. Height is measured from the latest local minimum.
float COnsetTrackingIntern::PeakDecision()
{
    const float v = history[static_cast<std::size_t> (halfL)];
    const float before = history[static_cast<std::size_t> (halfL - 1)];
    const float after = history[static_cast<std::size_t> (halfL + 1)];
    if (v < before && v < after)
        localMin = v;
    if (! (v > before && v > after))
        return 0.0f;

    const float c = kMeanFactor * mean;
    const float h = c != 0.0f ? v / c : 0.0f;
    const float avgRejected = rejectedCount != 0 ? rejectedSum / static_cast<float> (rejectedCount) : 0.0f;
    const float avgAccepted = acceptedCount != 0 ? acceptedSum / static_cast<float> (acceptedCount) : 0.0f;
    const float height = v - localMin;

    onsetPos = hopMaxPos[static_cast<std::size_t> (hops50)];
    onsetPeak = 0.0f;
    for (int i = 0; i < hops50; ++i)
        onsetPeak = std::max (onsetPeak, hopMax[static_cast<std::size_t> (i)]);
    // Places the onset at the hop with the steepest level rise: maxima 0.1, 0.1, 0.5, 0.6 choose
    // the third. Without any rise the position preset above stays.
    float bestIncrease = 0.0f;
    for (int i = 1; i < hops50; ++i)
    {
        const float increase = hopMax[static_cast<std::size_t> (i)] - hopMax[static_cast<std::size_t> (i - 1)];
        if (increase > bestIncrease)
        {
            bestIncrease = increase;
            onsetPos = hopMaxPos[static_cast<std::size_t> (i)];
        }
    }

    // Compares the last accepted peak with this one, corrected for level. A peak 8 times smaller
    // at equal level gives 8 and fails the first test; if the level also fell to a quarter, the
    // ratio is 2 and passes.
    const float lagRatio = lastPeak / (v + 1e-12f) * (onsetPeak / lastPushedPeak);
    const bool accept = (v > c && height > avgRejected && lagRatio < 4.0f) || (h > kRatio && height > kHeightFactor * avgAccepted);
    if (! accept)
    {
        rejectedSum += height;
        ++rejectedCount;
        return 0.0f;
    }

    const int t = onsetPos / hop;
    const int lag = t - lastOnsetHop;
    const float r = (0.8f * height + v) * 0.5f;
    // The clamp keeps the index inside the mask for any lag; onsets in the same or an earlier hop
    // get the full mask.
    const float maskValue = lag < 1 ? 1.0f : mask[static_cast<std::size_t> (std::min (lag, l120) - 1)];
    // A masked peak returns before any statistics change, so it counts as neither accepted nor
    // rejected.
    if (lag <= l120 && r < maskValue * lastStrength)
        return 0.0f;
    lastStrength = r;
    lastOnsetHop = t;
    lastPeak = v;
    if (h > 1.0f)
    {
        acceptedSum += height;
        ++acceptedCount;
    }
    return r;
}

int COnsetTrackingIntern::Finish()
{
    // The last real frames reach the centre of the history only after about halfL more hops. Each
    // round adds at least two hops, so the target may be passed slightly. The zeros fit only while
    // kMaxBlockFrames is at least frameSize + hop - 1.
    const int target = frameCount + halfL;
    while (frameCount < target)
    {
        const int zeros = frameSize + hop;
        vmrfZero (fifo + fifoFill, zeros);
        fifoFill += zeros;
        ProcessHops();
    }
    MergeOnsets();
    return MettraCodes::kOk;
}

// Repeatedly takes the strongest remaining onset and absorbs neighbours less than 50 ms away. The
// sign of the strength tracks progress: positive is open, 0 absorbed, negative finished. At 44100
// Hz, strengths 1, 3 and 2 at 10000, 11000 and 14000 become 4 at 11000 and 2 at 14000.
void COnsetTrackingIntern::MergeOnsets()
{
    BeatMark* records = nullptr;
    onsets.GetRecords (records);
    const int n = onsets.GetRecordCount();
    float largestAccumulated = 0.0f;
    for (;;)
    {
        int best = -1;
        for (int i = 0; i < n; ++i)
            if (records[i].strength > 0.0f && (best < 0 || records[i].strength > records[best].strength))
                best = i;
        if (best < 0)
            break;
        float accumulated = records[best].strength;
        // Both scans stop at the first record outside the window, so they rely on the records
        // being ordered by position.
        for (int i = best - 1; i >= 0 && records[best].position - records[i].position < w50; --i)
        {
            // Already merged onsets (negative strength) stay as they are.
            if (records[i].strength > 0.0f)
            {
                accumulated += records[i].strength;
                records[i].strength = 0.0f;
            }
        }
        for (int i = best + 1; i < n && records[i].position - records[best].position < w50; ++i)
        {
            if (records[i].strength > 0.0f)
            {
                accumulated += records[i].strength;
                records[i].strength = 0.0f;
            }
        }
        records[best].strength = -accumulated;
        largestAccumulated = std::max (largestAccumulated, accumulated);
    }

    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (records[i].strength < 0.0f)
        {
            const float s = records[i].strength;
            records[kept] = records[i];
            // The strength s is negative here, so the largest sum maps to 1 - exp(-3), about 0.95,
            // and half of it to about 0.78. A finished record exists only if largestAccumulated is
            // above 0, so the division is defined.
            records[kept].strength = 1.0f - std::exp (3.0f * s / largestAccumulated);
            ++kept;
        }
    onsets.KeepLast (onsets.GetRecordCount());
    // The survivors now sit at the front in their old order; only leftovers are cut from the end.
    while (onsets.GetRecordCount() > kept)
        onsets.RemoveLast();
}
