/*
 * Measures the RMS level of the low-passed mono signal in a sliding window and stores it for the
 * samples where onsets lie. SetTargets supplies the onset positions and the output array, and
 * SetWindow places the stream on the absolute time axis and restarts it. Process then feeds blocks
 * through the filter into AddSample, which updates a running sum of squares and calls EmitLevel
 * for each centre sample whose window is full. Complete must follow the last block, because the
 * final centres still wait for samples that never arrive. Missing samples at both ends are
 * mirrored.
 */
#include "dsp/rhythm/BassIntensity.h"

#include "dsp/framework/ParametricEqIf.h"
#include "dsp/vector/RingBuffer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

CBassIntensity::CBassIntensity (int fs, int channels, double cutoffHz, double windowSeconds)
    : sampleRate (fs), numChannels (channels)
{
    if (fs < 1)
        throw std::invalid_argument ("iSampleRate");
    if (channels < 1)
        throw std::invalid_argument ("iNumberOfChannels");
    if (! (windowSeconds > 0.0) || fs * windowSeconds > 1.0e7)
        throw std::invalid_argument ("fWindowLength");
    // The minimum of 2 keeps half at 1 or more. At 44100 Hz, 0.05 s gives 2205 samples and a half
    // of 1102.
    windowLength = std::max (2, static_cast<int> (fs * windowSeconds + 0.5));
    half = windowLength / 2;

    if (CParametricEqIf::CreateInstance (lowPass, static_cast<float> (fs), 1) != CParametricEqIf::statusOk)
        throw std::invalid_argument ("iSampleRate");
    lowPass->SetFilterType (CParametricEqIf::typeLowPass);
    lowPass->SetParameter (CParametricEqIf::parameterFrequencyHz, static_cast<float> (cutoffHz));
    lowPass->SetParameter (CParametricEqIf::parameterQ, 0.7071068f);
    try
    {
        // The sliding sum reads back exactly windowLength samples, so the ring must hold at least
        // that many.
        if (CRingBuffer<float>::CreateInstance (ring, windowLength + 1) != 0)
            throw std::bad_alloc();
        work.assign (kMaxBlockFrames, 0.0f);
        head.assign (static_cast<std::size_t> (half), 0.0f);
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so both objects are released
        // here.
        delete ring;
        CParametricEqIf::DestroyInstance (lowPass);
        throw;
    }
}

CBassIntensity::~CBassIntensity()
{
    delete ring;
    CParametricEqIf::DestroyInstance (lowPass);
}

void CBassIntensity::SetTargets (const int* onsetPositions, int count, float* levelsAtOnsets, int capacity)
{
    // The pointers are kept, not the data, so both arrays must stay alive while levels are being
    // written.
    positions = onsetPositions;
    positionCount = count;
    levels = levelsAtOnsets;
    levelsCapacity = capacity;
}

void CBassIntensity::SetWindow (int length, int start, int first)
{
    Reset();
    windowLengthSamples = length;
    windowStart = start;
    firstOnset = first;
    // Reset ran with the previous firstOnset, so nextOnset has to be set again after it.
    nextOnset = first;
}

void CBassIntensity::Reset()
{
    // Filter memory, sum and counters restart together. The head samples need no clearing, because
    // they are refilled before the first read.
    lowPass->Reset();
    ring->SetReadPosition (0);
    ring->SetWritePosition (0);
    sumOfSquares = 0.0;
    received = 0;
    nextLevel = 0;
    nextOnset = firstOnset;
}

void CBassIntensity::Process (const float* const* channels, int numFrames)
{
    if (channels == nullptr || numFrames <= 0)
        return;
    // Frames beyond kMaxBlockFrames are not read, so a longer block has to be passed in pieces.
    numFrames = std::min (numFrames, kMaxBlockFrames);
    float* mono = work.data();
    const float scale = 1.0f / static_cast<float> (numChannels);
    for (int i = 0; i < numFrames; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][i];
        mono[i] = sum * scale;
    }
    float* io[1] = { mono };
    lowPass->Process (io, io, numFrames);
    for (int i = 0; i < numFrames; ++i)
        AddSample (mono[i]);
}

float CBassIntensity::SampleAt (int index) const
{
    // Indices before the window mirror its first samples; the ring holds the most recent ones.
    if (index < 0)
        return head[static_cast<std::size_t> (-index - 1)];
    if (index >= received)
        index = 2 * received - 1 - index;
    return ring->GetData()[index & ring->GetMask()];
}

void CBassIntensity::EmitLevel (int current)
{
    // Adding and subtracting squares leaves rounding residue, which can even be slightly negative;
    // such sums count as silence.
    const float level = sumOfSquares > 1.0e-35 ? static_cast<float> (std::sqrt (std::fabs (sumOfSquares / windowLength))) : 0.0f;
    const int position = windowStart + current;
    // Onset positions must ascend, since the cursor only moves forward. Duplicates each receive
    // the same level, while positions already passed or beyond the capacity are skipped without a
    // write.
    while (nextOnset < positionCount && positions[nextOnset] <= position)
    {
        const int slot = nextOnset - firstOnset;
        if (positions[nextOnset] == position && slot >= 0 && slot < levelsCapacity)
            levels[slot] = level;
        ++nextOnset;
    }
}

void CBassIntensity::AddSample (float value)
{
    const int index = received;
    if (index < half)
        head[static_cast<std::size_t> (index)] = value;

    // The window of sample c covers [c - half, c - half + N80); it is complete once sample c + N80 - half - 1
    // has arrived. The leaving sample must be read before the ring slot is overwritten.
    const int current = index - (windowLength - half) + 1;
    float leaving = 0.0f;
    const bool slides = current >= 1;
    if (slides)
        leaving = SampleAt (current - 1 - half);

    ring->GetData()[index & ring->GetMask()] = value;
    ++received;

    if (index == half - 1 || (half == 0 && index == 0))
    {
        double sum = 0.0;
        for (int k = 0; k < half; ++k)
            sum += static_cast<double> (head[static_cast<std::size_t> (k)]) * head[static_cast<std::size_t> (k)];
        // The first half samples count twice, once for themselves and once for their mirror images
        // before the start.
        sumOfSquares = 2.0 * sum;
    }
    // Until the first window is full, samples only enter. Those below half are already in the
    // doubled sum and must not be added again.
    if (index >= half && current <= 0)
        sumOfSquares += static_cast<double> (value) * value;
    if (slides)
        sumOfSquares += static_cast<double> (value) * value - static_cast<double> (leaving) * leaving;
    if (current >= 0)
    {
        EmitLevel (current);
        nextLevel = current + 1;
    }
}

void CBassIntensity::Complete()
{
    if (received < windowLength)
        return; // shorter than one RMS window: no level can be formed
    // Continues the slide with mirrored samples entering: for 10 samples, a window of 5 and half =
    // 2, centre 8 takes in index 10, read as 9, and drops index 5.
    const int tail = windowLength - half;
    for (int current = nextLevel; current < received; ++current)
    {
        if (current >= 1)
        {
            const int entering = current + tail - 1;
            const float in = SampleAt (entering);
            const float out = SampleAt (current - 1 - half);
            sumOfSquares += static_cast<double> (in) * in - static_cast<double> (out) * out;
        }
        EmitLevel (current);
    }
    // A second call then finds no centres left to emit.
    nextLevel = received;
}
