/*
 * Converts the rate of interleaved float audio by summing input frames on both sides of each
 * output instant, weighted by a tabulated windowed sinc. CreateInstance runs Init, which allocates
 * the history and tables, fills the tables and calls Reset. Process appends a block to the
 * history, filters channel by channel, then moves the tail back so that the next block joins on.
 * The positions readIndex, origin and time count frames from frameZero, so they must change
 * together with it. The two frame-count queries mirror the arithmetic of Process and must stay in
 * step with it.
 */
#include "dsp/timestretch/ResampleFloat.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

int CResampleBase::CreateInstance (CResampleBase*& out, int numZeroCrossings, int maxInputFrames, int numChannels,
                                   int type, int /*unused*/)
{
    if (numZeroCrossings < 1 || numZeroCrossings > 120)
        return statusInvalidArgument;

    vmrfInitDispatch (-1);
    out = nullptr;

    if (type != 0 || maxInputFrames < 1 || numChannels < 1)
        return statusInvalidArgument;

    auto* instance = new CResampleFloat (numZeroCrossings, maxInputFrames, numChannels);

    int status = statusOutOfMemory;
    try
    {
        status = instance->Init();
    }
    catch (...)
    {
        delete instance;
        throw;
    }

    if (status != statusOk)
    {
        delete instance;
        return statusOutOfMemory;
    }

    // Assigned last, so past the zero-crossing check the caller sees either null or a converter
    // whose Init succeeded.
    out = instance;
    return statusOk;
}

int CResampleBase::DestroyInstance (CResampleBase*& p)
{
    delete p;
    p = nullptr;
    return 0;
}

namespace
{
// Modified Bessel function of the first kind, order 0, by its power series.
float besselI0 (float x)
{
    float sum = 1.0f;
    float term = 1.0f;
    float k = 1.0f;
    do
    {
        // Each term is the previous one times ((x / 2) / k) squared: for x = 2 the sum runs 1, 2,
        // 2.25, 2.278. For x = 0 the first new term is 0 and the loop ends with 1.
        const float u = (x / 2.0f) / k;
        term = term * u * u;
        k += 1.0f;
        sum += term;
    } while (static_cast<double> (term) >= 1e-21 * static_cast<double> (sum));
    return sum;
}

// Time carries 15 fraction bits and a table position 7. One zero crossing is 256 table steps × 128
// = 32768 table units, the same number as one frame of time.
constexpr int timeFractionBits = 15;
constexpr std::int64_t timeFractionMask = (1 << timeFractionBits) - 1;
constexpr int tableFractionBits = 7;
} // namespace

// maxGuard equals computeNeed at 1 / factor = 1000, the limit in isFactorAllowed, so the two must
// change together. For 32 zero crossings halfWidth is 33, rolloff 0.925 and maxGuard 33001.
CResampleFloat::CResampleFloat (int zeroCrossings, int maxFrames, int numChannels)
    : numZeroCrossings (zeroCrossings),
      maxInputFrames (maxFrames),
      maxChannels (numChannels),
      tableLength (zeroCrossings * stepsPerZeroCrossing),
      halfWidth (zeroCrossings + 1),
      rolloff (0.9f + static_cast<float> (zeroCrossings) * 0.025f * 0.03125f),
      maxGuard (halfWidth * 1000 + 1)
{
    vmrfInitDispatch (-1);
}

CResampleFloat::~CResampleFloat()
{
    Exit();
}

int CResampleFloat::Init()
{
    Exit();

    // Frame 0 moves towards the start by the guard's growth, frames down to -guard are kept behind it and
    // up to 2 × guard + one block ahead of it: sized once for the largest guard.
    frameZeroOffset = static_cast<long> (2 * maxGuard) * maxChannels;
    historyLength = static_cast<long> (3 * maxGuard + 2 * halfWidth + maxInputFrames + 2) * maxChannels;
    // The length is handed to the allocation and to vmrfZero as an int.
    if (historyLength > 0x7fffffffL)
        return statusOutOfMemory;

    history = vmrfAllocFloat (static_cast<int> (historyLength));
    filterTable = static_cast<float*> (vmrfMalloc (tableLength * static_cast<int> (sizeof (float)), 8));
    differenceTable = static_cast<float*> (vmrfMalloc (tableLength * static_cast<int> (sizeof (float)), 8));
    if (history == nullptr || filterTable == nullptr || differenceTable == nullptr)
        return statusOutOfMemory;

    CalcFilterTable (tableLength);
    Reset();
    return statusOk;
}

void CResampleFloat::Exit()
{
    if (history != nullptr)
        vmrfFreeFloat (&history);
    vmrfFree (filterTable);
    vmrfFree (differenceTable);
    // A null history also makes isCallAllowed refuse further blocks.
    history = nullptr;
    filterTable = nullptr;
    differenceTable = nullptr;
    frameZero = nullptr;
}

int CResampleFloat::CalcFilterTable (int length)
{
    const float pi = 3.1415927f;
    const float i0Beta = besselI0 (kaiserBeta);
    // The limit of sin(pi x rolloff) / (pi x) at x = 0, where the formula in the loop would divide
    // by zero.
    filterTable[0] = rolloff;
    for (int i = 1; i < length; ++i)
    {
        const float x = static_cast<float> (i) / static_cast<float> (stepsPerZeroCrossing);
        const float sinc = std::sin (pi * x * rolloff) / (pi * x);
        const float r = static_cast<float> (i) / static_cast<float> (length - 1);
        const float window = besselI0 (kaiserBeta * std::sqrt (std::max (0.0f, 1.0f - r * r))) / i0Beta;
        filterTable[i] = sinc * window;
        // Stored differences let filterChannel interpolate from a single index. The last one is 0,
        // so no entry beyond the table is needed.
        differenceTable[i - 1] = filterTable[i] - filterTable[i - 1];
    }
    differenceTable[length - 1] = 0.0f;
    return 0;
}

int CResampleFloat::Reset()
{
    if (history == nullptr)
        return 0;
    vmrfZero (history, static_cast<int> (historyLength));
    frameZero = history + frameZeroOffset;
    pending = 0;
    // The first block is written at frame 2 × halfWidth and time starts there too, so output 0
    // falls on the first input frame with zeroed history to its left.
    guard = readIndex = origin = 2 * halfWidth;
    time = 2.0 * halfWidth;
    moved = 0;
    firstCall = true;
    return 0;
}

bool CResampleFloat::isCallAllowed (int numChannelsToUse, int numFrames) const noexcept
{
    return history != nullptr && numChannelsToUse >= 1 && numChannelsToUse <= maxChannels && numFrames >= 0
           && numFrames <= maxInputFrames;
}

bool CResampleFloat::isFactorAllowed (float inRate, float outRate) noexcept
{
    // Written as a negated comparison so that NaN is refused as well.
    if (! (inRate > 0.0f) || ! (outRate > 0.0f) || ! std::isfinite (inRate) || ! std::isfinite (outRate))
        return false;
    const float factor = outRate / inRate;
    return factor > 0.0f && std::isfinite (factor) && 1.0f / factor <= 1000.0f;
}

float CResampleFloat::computeNeed (float factor) const noexcept
{
    // Context needed on each side. With halfWidth 33 it is 34 frames for factors of 1 and above,
    // and 67 at factor 0.5, where the filter is twice as wide.
    return static_cast<float> (halfWidth) * std::max (1.0f, 1.0f / factor) + 1.0f;
}

int CResampleFloat::countOutputs (int nx, float factor) noexcept
{
    if (nx <= 0)
        return 0;
    if (factor >= 1.0f)
    {
        // Rounding to hundredths before the ceiling keeps float error from adding a frame: a
        // product of 10.001 counts as 10, not 11.
        const float limit = std::nearbyint (static_cast<float> (nx) * factor * 100.0f);
        return static_cast<int> (std::ceil (static_cast<double> (limit) / 100.0));
    }
    // Finds the smallest k whose instant k / factor reaches nx, to the hundredth. For nx = 11 and
    // factor 0.3 the outputs lie at 0, 3.33, 6.67 and 10, so k = 4.
    const float inverse = 1.0f / factor;
    const float limit = static_cast<float> (nx) * 100.0f;
    // Start near the answer and settle by the exact rule.
    int k = std::max (0, static_cast<int> (static_cast<double> (nx) * factor) - 2);
    while (k > 0 && std::nearbyint (static_cast<float> (k - 1) * inverse * 100.0f) >= limit)
        --k;
    while (std::nearbyint (static_cast<float> (k) * inverse * 100.0f) < limit)
        ++k;
    return k;
}

int CResampleFloat::SetInputData (const void* in, int numChannels, int numFrames)
{
    if (in == nullptr || ! isCallAllowed (numChannels, numFrames))
        return 0;
    channels = numChannels;
    std::memcpy (frame (0), in, sizeof (float) * static_cast<std::size_t> (numChannels) * static_cast<std::size_t> (numFrames));
    // The next Process call writes its block relative to this index; time and guard keep their
    // values.
    readIndex = numFrames;
    return numChannels * numFrames;
}

int CResampleFloat::GetNumOfOutputFrames (int numInputFrames, float inRate, float outRate) const
{
    if (! isFactorAllowed (inRate, outRate) || numInputFrames < 0)
        return 0;
    const float factor = outRate / inRate;
    int nx = pending + numInputFrames;
    // Matches the guard that Process will hold after any growth. With halfWidth 33, a first block
    // of 512 frames at factor 1 yields 512 - 66 = 446.
    if (firstCall)
        nx -= std::max (guard, static_cast<int> (computeNeed (factor)));
    return countOutputs (nx, factor);
}

int CResampleFloat::GetNumOfInputFramesNeeded (int numOutputFrames, float inRate, float outRate) const
{
    if (! isFactorAllowed (inRate, outRate) || numOutputFrames < 0)
        return 0;
    const float r = inRate / outRate;
    if (! firstCall)
        return static_cast<int> (std::max (0.0f, std::ceil (static_cast<float> (numOutputFrames) * r - static_cast<float> (pending))));
    // For 100 outputs at inRate / outRate = 2 and halfWidth 33, the lead is max(66, 67) = 67 and
    // the result 267.
    const double lead = std::max (static_cast<double> (guard),
                                  static_cast<double> (halfWidth) * std::max (1.0, static_cast<double> (r)) + 1.0);
    return static_cast<int> (std::max (0.0, std::ceil (static_cast<double> (numOutputFrames) * r + lead)));
}

int CResampleFloat::filterChannel (const float* /*frame0*/, float* out, int channel, int nx, float factor, float gainToUse)
{
    // Table distance between neighbouring input frames: 32768 at factors of 1 and above, 16384 at
    // 0.5. The smaller step widens the filter over more frames and lowers its cut-off below the
    // output's Nyquist frequency.
    const int step = static_cast<int> (std::min (256.0f, 256.0f * factor) * 128.0f + 0.5f);
    const double dt = static_cast<double> (1.0f / factor);
    const int count = countOutputs (nx, factor);
    const int leftLimit = tableLength << tableFractionBits;
    const int rightLimit = leftLimit - (1 << tableFractionBits);
    const float* base = frameZero + channel;

    for (int k = 0; k < count; ++k)
    {
        // At time 66.25, i is 66 and phase 8192. With factor 1 the left wing starts at table entry
        // 64, a quarter crossing from the centre, and walks back from frame 66.
        const auto t = static_cast<std::int64_t> (time * 32768.0);
        const auto i = static_cast<long> (t >> timeFractionBits);
        const auto phase = static_cast<int> (t & timeFractionMask);

        float left = 0.0f;
        const float* sample = base + i * channels;
        for (int h = static_cast<int> ((static_cast<std::int64_t> (phase) * step) >> timeFractionBits); h < leftLimit;
             h += step, sample -= channels)
        {
            const int index = h >> tableFractionBits;
            const float c = filterTable[index] + static_cast<float> (h & 127) * 0.0078125f * differenceTable[index];
            left += c * *sample;
        }

        float right = 0.0f;
        const auto phaseRight = static_cast<int> ((-t) & timeFractionMask);
        sample = base + (i + 1) * channels;
        // The right wing starts at frame i + 1, at distance 1 - phase: entry 192 for time 66.25 at
        // factor 1. On an exact frame that distance is a whole step, not 0; starting at 0 would
        // give frame i + 1 the centre weight.
        for (int h = phaseRight == 0 ? step : static_cast<int> ((static_cast<std::int64_t> (phaseRight) * step) >> timeFractionBits);
             h < rightLimit; h += step, sample += channels)
        {
            const int index = h >> tableFractionBits;
            const float c = filterTable[index] + static_cast<float> (h & 127) * 0.0078125f * differenceTable[index];
            right += c * *sample;
        }

        out[static_cast<long> (k) * channels + channel] = (left + right) * gainToUse;
        time += dt;
    }
    return count;
}

int CResampleFloat::Process (const void* in, void* out, float inRate, float outRate, int numChannels, int numInputFrames)
{
    if (in == nullptr || out == nullptr || ! isCallAllowed (numChannels, numInputFrames) || ! isFactorAllowed (inRate, outRate))
        return 0;

    channels = numChannels;
    const float factor = outRate / inRate;
    const float need = computeNeed (factor);
    // The guard only grows until Reset. Moving frameZero back by d while adding d to the indices
    // and to time leaves stored samples and the current instant where they are in memory. With
    // halfWidth 33, a change to factor 0.25 needs 133, so a guard of 66 grows by 67.
    if (! (static_cast<float> (guard) > need))
    {
        const int d = static_cast<int> (need) - guard;
        if (d > 0)
        {
            guard += d;
            readIndex += d;
            origin += d;
            time += d;
            frameZero -= static_cast<long> (d) * channels;
            moved += static_cast<long> (d) * channels;
        }
    }

    // Below factor 1 the widened filter sums about 1 / factor times as many frames, which the
    // extra factor evens out.
    const float gainToUse = factor < 1.0f ? gain * factor : gain;

    // The whole block enters the history before any output is written, which lets in and out share
    // a buffer.
    std::memmove (frame (readIndex + pending), in,
                  sizeof (float) * static_cast<std::size_t> (numChannels) * static_cast<std::size_t> (numInputFrames));

    int nx = pending + numInputFrames;
    if (firstCall)
    {
        nx -= guard;
        firstCall = false;
    }
    const int end = readIndex + pending + numInputFrames;

    const double timeBefore = time;
    int count = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        // filterChannel advances the time member, so each channel must restart from the same
        // instant; the last channel leaves the advanced value for the code below.
        time = timeBefore;
        count = filterChannel (frameZero, static_cast<float*> (out), c, nx, factor, gainToUse);
    }

    time -= nx;
    origin += nx;
    pending = end - nx - 2 * guard;
    // Outputs can run past the nx frames consumed: 4 outputs at factor 0.3 advance 13.33 frames
    // for nx = 11. The 2 whole frames go into origin and time keeps the fraction, so the phase
    // carries over to the next block.
    const int creep = static_cast<int> (time - guard);
    if (creep != 0)
    {
        origin += creep;
        time -= creep;
    }

    // Trace for halfWidth 33, a first block of 512 frames and factor 1: end 578, nx 446, origin
    // 512, shift 446. The 198 frames from -66 to 131 are kept, readIndex becomes 132, and the next
    // block follows directly.
    const int shift = origin - guard;
    const int framesToMove = end + 2 * guard - origin;
    if (framesToMove > 0)
        std::memmove (frame (-guard), frame (-guard + shift),
                      sizeof (float) * static_cast<std::size_t> (framesToMove) * static_cast<std::size_t> (channels));

    readIndex = 3 * guard - origin + nx;
    origin = guard;
    return count;
}
