/*
 * Builds stretched and pitch-shifted output by overlapping faded grains of the buffered input,
 * placed around the marks of a shared store. Process appends input, then lays grains until a block
 * is finished: the reading time picks a mark, the distance to the next mark gives the grain its
 * period, and the time moves on by the output period times the inverse stretch. Input is located
 * through totalInput, the stream position just after the newest buffered frame, while ready and
 * outputEnd bound the unfinished part of the output. A caller sets the block size, asks how many
 * input frames are needed, then passes them to Process.
 */
#include "dsp/timestretch/PSOLASynthesis.h"

#include "dsp/timestretch/PitchMarksIf.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace PSOLASynthForDraltoPrimeV3
{
namespace
{
constexpr int defaultCapacity = 131072;

int roundDown (double x) noexcept { return static_cast<int> (std::floor (x)); }
} // namespace

int CPSOLASynthesisIf::CreateInstance (CPSOLASynthesisIf*& out, CPitchMarksIf* marks, int outputCount,
                                       int numChannels, int capacity)
{
    out = nullptr;
    vmrfInitDispatch (-1);
    if (marks == nullptr || outputCount < 0 || numChannels < 1 || numChannels > 64 || capacity < 0
        || capacity > (1 << 24))
        return statusInvalidArgument;
    // The nothrow form covers only the object itself; the buffers come from Init, so a failure
    // there has to delete the object, and out stays null.
    auto* synthesis = new (std::nothrow) CPSOLASynthesis (marks, outputCount, numChannels, capacity);
    if (synthesis == nullptr)
        return statusOutOfMemory;
    if (synthesis->Init() != statusOk)
    {
        delete synthesis;
        return statusOutOfMemory;
    }
    out = synthesis;
    return statusOk;
}

int CPSOLASynthesisIf::DestroyInstance (CPSOLASynthesisIf* p)
{
    delete p;
    return statusOk;
}

// outputCount is limited by the member capacity, so capacity must stay declared before it. With a
// capacity argument of 0 and 200000 output frames asked for, both become 131072.
CPSOLASynthesis::CPSOLASynthesis (CPitchMarksIf* marksToUse, int outputCountToUse, int channels, int capacityToUse)
    : marks (marksToUse), numChannels (channels), capacity (capacityToUse > 0 ? capacityToUse : defaultCapacity),
      outputCount (std::min (outputCountToUse, capacity))
{
}

int CPSOLASynthesis::Init()
{
    rowLength = static_cast<std::size_t> (capacity) + historyFrames;
    try
    {
        input.assign (rowLength * static_cast<std::size_t> (numChannels), 0.0f);
        output.assign (rowLength * static_cast<std::size_t> (numChannels), 0.0f);
        crossfade.assign (crossfadeLength, 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        return statusOutOfMemory;
    }
    std::vector<float> angle (crossfadeLength), cosine (crossfadeLength);
    for (int j = 0; j < crossfadeLength; ++j)
        angle[static_cast<std::size_t> (j)] = static_cast<float> (j) * (1.57079632679489662f / (crossfadeLength - 1));
    // The cosines are only a by-product and are dropped. The fade-out uses 1 minus the cubed sine,
    // so fades of equal length sum to 1: about 0.354 + 0.646 halfway.
    vmrfSinCos (crossfade.data(), cosine.data(), angle.data(), crossfadeLength);
    for (float& w : crossfade)
        w = w * w * w;
    Reset();
    return statusOk;
}

// The input needs no clearing, since with buffered at 0 inputAt returns zeros; the output does,
// because fade-ins add to what is there. Setting the stretch to 1 also ends a freeze. Block size
// and onset settings are kept.
int CPSOLASynthesis::Reset()
{
    buffered = totalInput = outputEnd = extent = ready = 0;
    time = 0.0;
    outputPeriod = analysisPeriod = currentIndex = previousIndex = markPosition = onsetMarkPosition = 0;
    repeat = 1;
    previousGrainWasOnset = false;
    SetStretchFactor (1.0f);
    SetPitchFactor (1.0f);
    std::fill (output.begin(), output.end(), 0.0f);
    return statusOk;
}

int CPSOLASynthesis::SetStartPosition (int position)
{
    const int nearest = marks->FindNearest (0, position);
    if (position >= 0)
    {
        time = nearest >= 0 ? marks->GetPosition (nearest) : position;
        // The next input frame will count as lying one output period before the mark, which leaves
        // room for the fade-in. With a mark at 5000 and a period of 100, input is numbered from
        // 4900.
        totalInput = static_cast<int> (time) - outputPeriod;
    }
    else
    {
        time = position;
        totalInput = 0;
    }
    currentIndex = std::max (nearest, 0);
    buffered = analysisPeriod = onsetMarkPosition = markPosition = previousIndex = 0;
    previousGrainWasOnset = false;
    repeat = 1;
    return static_cast<int> (time);
}

int CPSOLASynthesis::ShiftMarkIndices (int delta)
{
    // Both indices follow a renumbering of the marks and stop at 0: index 7 with delta -5 becomes
    // 2, index 3 becomes 0. A delta not below previousIndex changes nothing.
    if (delta < previousIndex)
    {
        previousIndex = std::max (0, previousIndex + delta);
        currentIndex = std::max (0, currentIndex + delta);
    }
    return statusOk;
}

int CPSOLASynthesis::SetNumOfOutputFrames (int n)
{
    SetOutputBlockSize (n);
    return GetNumOfInputFramesNeeded();
}

void CPSOLASynthesis::SetOutputBlockSize (int n)
{
    outputCount = std::clamp (n, 0, capacity);
}

int CPSOLASynthesis::SetPitchFactor (float p)
{
    // A zero, negative, infinite or NaN factor leaves the earlier values in force, which keeps the
    // division below valid.
    if (p > 0.0f && std::isfinite (p))
    {
        pitch = p;
        inversePitch = 1.0f / p;
        filterStep = static_cast<int> (std::min (256.0f, 256.0f / p) * 128.0f + 0.5f);
        grainGain = 0.99f * std::min (1.0f, inversePitch);
        pitchLookahead = std::max (inversePitch, 1.0f);
    }
    return filterStep;
}

int CPSOLASynthesis::SetGrainResamplingOff (int flag)
{
    grainResampling = flag == 0;
    return statusOk;
}

float CPSOLASynthesis::SetStretchFactor (float s)
{
    if (s > 0.0f && std::isfinite (s))
    {
        stretch = s;
        inverseStretch = 1.0f / s;
        stretchLookahead = std::max (inverseStretch, 1.0f);
    }
    return inverseStretch;
}

void CPSOLASynthesis::SetFreeze (int flag)
{
    // With no advance per grain, Process keeps choosing by the same time and so repeats a mark.
    // stretch itself is untouched, so unfreezing can restore the speed.
    if (flag != 0)
        inverseStretch = 0.0f;
    else
    {
        inverseStretch = 1.0f / stretch;
        stretchLookahead = std::max (inverseStretch, 1.0f);
    }
}

float CPSOLASynthesis::SetTime (double t)
{
    // Mark lookups are given previousIndex, so a step back in time hands them the front of the
    // store again.
    if (t < time)
        previousIndex = 0;
    // t is the time of the first undelivered output frame, whereas time belongs to outputEnd. With
    // outputEnd 200 and stretch 2, t = 1000 sets time to 1100, and GetOutputStartTime gives 1000
    // back.
    const double pending = static_cast<double> (outputEnd) * inverseStretch;
    time = pending + t;
    return static_cast<float> (pending);
}

float CPSOLASynthesis::GetCurrentPeriod()
{
    const int i = marks->FindNearest (std::max (currentIndex - 1, 0), static_cast<int> (time));
    if (i < 0 || ! (marks->GetVoicing (i) > 0.0f))
        return -1.0f;
    CPitchMarksIf::Mark* all = nullptr;
    marks->GetMarks (&all);
    return all[i].period;
}

float CPSOLASynthesis::GetCurrentEnergy()
{
    return marks->GetEnergy (currentIndex);
}

float CPSOLASynthesis::GetCurrentPeakShape()
{
    return std::fabs (marks->GetPeakShape (currentIndex));
}

float CPSOLASynthesis::inputAt (int channel, int index) const noexcept
{
    // Grains may reach before the oldest or past the newest frame held; they read silence there.
    if (index < 0 || index >= buffered)
        return 0.0f;
    return input[static_cast<std::size_t> (channel) * rowLength + static_cast<std::size_t> (index)];
}

float CPSOLASynthesis::crossfadeStep (int length) noexcept
{
    // Maps the last frame of a fade onto the last table entry: for 100 frames the step is 16383 /
    // 99, about 165.5. Lengths below 2 avoid the division by zero; their frame 0 gets weight 0.
    return length < 2 ? static_cast<float> (crossfadeLength) : static_cast<float> (crossfadeLength - 1) / static_cast<float> (length - 1);
}

float CPSOLASynthesis::fadeWeight (int j, float step) const noexcept
{
    const int k = std::min (static_cast<int> (static_cast<float> (j) * step + 0.5f), crossfadeLength - 1);
    return crossfade[static_cast<std::size_t> (k)];
}

void CPSOLASynthesis::appendInput (float** in, int numIn) noexcept
{
    if (numIn <= 0)
        return;
    const int length = static_cast<int> (rowLength);
    // A block longer than a row keeps only its newest frames. totalInput still counts all of
    // numIn, so stream positions stay right. For rows of 139264 frames, 139000 held plus 1000 new
    // pushes out the oldest 736.
    const int kept = std::min (numIn, length);
    const int skipped = numIn - kept;
    const int overflow = std::max (0, buffered + kept - length);
    for (int c = 0; c < numChannels; ++c)
    {
        float* row = inputRow (c);
        if (overflow > 0)
            std::memmove (row, row + overflow, static_cast<std::size_t> (buffered - overflow) * sizeof (float));
        float* destination = row + (buffered - overflow);
        if (in == nullptr || in[c] == nullptr)
            std::memset (destination, 0, static_cast<std::size_t> (kept) * sizeof (float));
        else
            std::memcpy (destination, in[c] + skipped, static_cast<std::size_t> (kept) * sizeof (float));
    }
    buffered += kept - overflow;
    totalInput += numIn;
}

// Fades in a frames ending at outputEnd and starts the fade-out of b there. With a = b = 100,
// pitch 1 and outputEnd 500, frames 400 to 499 are added to, 500 to 599 are overwritten, ready
// becomes 500 and outputEnd 600.
void CPSOLASynthesis::normalGrain (int a, int b, int m) noexcept
{
    if (pitch < 1.0f)
        a = std::min (roundDown (a * pitch + 0.5), a);
    const int h = roundDown (b * inversePitch + 0.5);
    const int length = static_cast<int> (rowLength);

    ready = outputEnd - a;
    const float inStep = crossfadeStep (a);
    // At a pitch above 1 marks lie closer in the output, so the tail is cut to h. Below 1 the tail
    // keeps b frames and the loop further down zeroes the gap.
    const int n = std::min (b, h);
    const float outStep = crossfadeStep (n);
    const int zerosEnd = roundDown (b * inversePitch + 1.5);
    for (int c = 0; c < numChannels; ++c)
    {
        float* row = outputRow (c);
        // Frames before the buffer start were delivered already; frames past its end cannot be held.
        for (int j = std::max (0, -ready); j < a && ready + j < length; ++j)
            row[ready + j] += fadeWeight (j, inStep) * inputAt (c, m - a + j);
        const int start = ready + a;
        for (int j = std::max (0, -start); j < n && start + j < length; ++j)
            row[start + j] = (1.0f - fadeWeight (j, outStep)) * inputAt (c, m + j);
        for (int j = std::max (n, -start); j < zerosEnd && start + j < length; ++j)
            row[start + j] = 0.0f;
    }
    // Frames before this point are final, because the next fade-in is at most h long and ends at
    // the new outputEnd.
    ready += a;
    extent = std::clamp (std::max (extent, ready + std::max (n, zerosEnd)), 0, length);
    outputEnd = std::min (ready + h, length);
}

int CPSOLASynthesis::Process (float** in, int numIn, float** out)
{
    appendInput (in, numIn);

    if (buffered > 0)
    {
        // Each grain moves the ready point on by its period; a store of coincident marks would not.
        int iterationsLeft = capacity + 64;
        while (ready < outputCount + outputPeriod * repeat * (onsetMode ? 1 : 0) && --iterationsLeft >= 0)
        {
            int index = marks->FindNearest (previousIndex, static_cast<int> (time));
            if (index < 0)
            {
                // A missing mark is bridged once by reusing the previous one. If that mark was
                // already repeated, the call gives silence and -1, and grains built so far stay
                // queued.
                if (repeat != 1)
                {
                    silence (out);
                    return -1;
                }
                index = previousIndex;
            }
            currentIndex = index;
            analysisPeriod = marks->GetDistance (index);
            // Without a distance to a next mark, the last output period is converted back to input
            // frames.
            if (analysisPeriod < 0)
                analysisPeriod = roundDown (outputPeriod * pitch + 0.5);
            markPosition = marks->GetPosition (index);

            // Buffer index 0 is stream position totalInput - buffered, so the third argument is
            // the mark's index in the input buffer.
            normalGrain (outputPeriod, analysisPeriod, buffered + markPosition - totalInput);
            previousGrainWasOnset = false;

            repeat = index == previousIndex ? repeat + 1 : 1;
            previousIndex = index;
            outputPeriod = std::max (0, roundDown (analysisPeriod * inversePitch + 0.5));
            // At stretch 2 and a period of 100 the time moves by 50, so marks 100 apart are used
            // about twice each.
            time += static_cast<double> (inverseStretch) * outputPeriod;
        }

        // Keep the history the next grains can reach back to; drop older input.
        const int excess = std::min (buffered + markPosition - outputPeriod * repeat - totalInput - historyFrames, buffered);
        // With 20000 frames held, totalInput 50000, a mark at 45000, period 100 and repeat 1, the
        // mark is at index 15000 and 15000 - 100 - 8192 = 6708 frames go.
        if (excess > 0)
        {
            for (int c = 0; c < numChannels; ++c)
                std::memmove (inputRow (c), inputRow (c) + excess, static_cast<std::size_t> (buffered - excess) * sizeof (float));
            buffered -= excess;
        }
    }

    if (buffered == 0 && ready < outputCount)
    {
        silence (out);
        return 0;
    }
    deliver (out);
    return 0;
}

void CPSOLASynthesis::deliver (float** out) noexcept
{
    const int kept = std::max (0, extent - outputCount);
    for (int c = 0; c < numChannels; ++c)
    {
        float* row = outputRow (c);
        if (out != nullptr && out[c] != nullptr)
            std::memcpy (out[c], row, static_cast<std::size_t> (outputCount) * sizeof (float));
        std::memmove (row, row + outputCount, static_cast<std::size_t> (kept) * sizeof (float));
        // The vacated frames must be zero, since a later fade-in adds to them. With extent 601 and
        // a block of 512, 89 frames move down and frames 89 to 600 are cleared.
        std::memset (row + kept, 0, static_cast<std::size_t> (std::max (0, extent - kept)) * sizeof (float));
    }
    extent = kept;
    ready = std::max (0, ready - outputCount);
    outputEnd = std::max (0, outputEnd - outputCount);
}

void CPSOLASynthesis::silence (float** out) noexcept
{
    if (out == nullptr)
        return;
    for (int c = 0; c < numChannels; ++c)
        if (out[c] != nullptr)
            std::memset (out[c], 0, static_cast<std::size_t> (outputCount) * sizeof (float));
}

// Rehearses the grain loop of Process on copies of its state, so nothing in the object changes.
// Returns 0 when the input suffices and -1 when the marks do not reach far enough to tell.
int CPSOLASynthesis::GetNumOfInputFramesNeeded()
{
    if (marks->GetNumOfMarks() == 0)
        return -1;
    int r = ready, period = outputPeriod, rep = repeat, previous = previousIndex, end = outputEnd;
    double t = time;
    int shortfall = 0;
    int iterationsLeft = capacity + 64;
    while (r < outputCount + period * rep * (onsetMode ? 1 : 0) && --iterationsLeft >= 0)
    {
        int index = marks->FindNearest (previous, static_cast<int> (t));
        if (index < 0)
        {
            if (rep != 1)
                return -1;
            index = previous;
        }
        if (onsetMode && index == previous && marks->GetOnset (index) > onsetThreshold
            && index + 1 < marks->GetNumOfMarks())
            ++index;
        const int distance = marks->GetDistance (index);
        if (distance < 0)
            return -1;
        // A mark at 1000 with distance 100 needs input up to 1100, or 1200 at pitch 0.5; with 1050
        // frames counted so far that is 50 or 150 more.
        const double reach = marks->GetPosition (index) + static_cast<double> (distance) * pitchLookahead * stretchLookahead;
        shortfall = std::max (shortfall, static_cast<int> (std::ceil (reach)) - totalInput);

        // As in normalGrain, the old end becomes the ready point once the next grain is laid.
        r = end;
        end = r + roundDown (distance * inversePitch + 0.5);
        rep = index == previous ? rep + 1 : 1;
        previous = index;
        period = std::max (2, roundDown (distance * inversePitch + 0.5));
        t += std::floor (static_cast<double> (distance) * inversePitch * inverseStretch);
    }
    return shortfall;
}
} // namespace PSOLASynthForDraltoPrimeV3
