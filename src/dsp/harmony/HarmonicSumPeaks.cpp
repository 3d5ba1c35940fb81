/*
 * Shares out the magnitudes of one frame's peaks among candidate fundamentals. Init sizes the
 * buffers for the largest frame and must run before Process. Process first lists the peaks that
 * fall on each candidate's harmonics, then repeatedly lets the candidate with the largest weighted
 * sum take a share of its peaks from a working copy. Frequencies are thus matched once per frame,
 * while the magnitudes change with the iterations.
 */
#include "dsp/harmony/HarmonicSumPeaks.h"

#include "dsp/vector/VectorOperations.h"

#include <cmath>
#include <stdexcept>
#include <utility>

HarmonicSumPeaks::HarmonicSumPeaks()
{
    vmrfInitDispatch (-1);
}

// Adds up the room of the k lists in front: maxNumPeaks, maxNumPeaks - 1 and so on. With
// maxNumPeaks 4 the lists start at 0, 4, 7 and 9, and all of them take 10 entries, the total Init
// allocates.
std::size_t HarmonicSumPeaks::getListOffset (int k) const noexcept
{
    const auto index = static_cast<std::size_t> (k);
    const std::size_t maxNumPeaks = params.maxNumPeaks;
    return index * maxNumPeaks - index * (index - (index > 0 ? 1 : 0)) / 2;
}

void HarmonicSumPeaks::Init (const Params& newParams)
{
    const int maxNumPeaks = newParams.maxNumPeaks;
    const int numHarmonics = newParams.numHarmonics;

    Vector<float> newWeights (numHarmonics);
    // The weight falls in steps: 1 for q = 0 to 2, 1/2 for q = 3 to 7, 1/3 for q = 8 to 14.
    for (int q = 0; q < numHarmonics; ++q)
        newWeights.data[q] = 1.f / std::floor (std::sqrt (static_cast<float> (q + 1)));

    const std::size_t totalMembers = static_cast<std::size_t> (maxNumPeaks) * static_cast<std::size_t> (maxNumPeaks + 1) / 2;
    std::vector<int> newListSizes (static_cast<std::size_t> (maxNumPeaks), 0);
    std::vector<std::uint16_t> newMemberPeaks (totalMembers, 0);
    std::vector<std::uint8_t> newMemberHarmonics (totalMembers, 0);
    Vector<float> newWork (maxNumPeaks);

    // Members change only after the allocations above have succeeded, which is what preserves the
    // earlier state on bad_alloc.
    params = newParams;
    harmonicWeights = std::move (newWeights);
    listSizes = std::move (newListSizes);
    memberPeaks = std::move (newMemberPeaks);
    memberHarmonics = std::move (newMemberHarmonics);
    work = std::move (newWork);
    initialised = true;
}

void HarmonicSumPeaks::Process (const Vector<float>& peakFrequencies, const Vector<float>& peakMagnitudes, Vector<float>& salience)
{
    if (! initialised)
        throw std::logic_error ("HarmonicSumPeaks::Process called before Init");

    const int n = peakFrequencies.size;
    if (n > params.maxNumPeaks)
        throw std::invalid_argument ("more peaks than maxNumPeaks");
    if (peakMagnitudes.size < n)
        throw std::invalid_argument ("peakMagnitudes holds fewer values than peakFrequencies");
    if (salience.size < n)
        throw std::invalid_argument ("salience holds fewer values than the peak list");
    if (n <= 0)
        return;

    const float* f = peakFrequencies.data;
    const float* m = peakMagnitudes.data;

    int first = 0;
    while (first < n && ! (f[first] >= params.minF0))
        ++first;
    if (first == n)
        return;

    int end = first;
    while (end < n && ! (f[end] > params.maxF0))
        ++end;
    if (end == first)
        return;
    // Candidates are first .. end-1. When no peak lies above maxF0 the highest peak stays a candidate:
    // dropping it would leave a lone top fundamental without any salience.

    const float tolerance = std::pow (2.f, params.toleranceCents / 1200.f);

    for (int i = first; i < end; ++i)
    {
        const std::size_t offset = getListOffset (i);
        const float f0 = f[i];
        int size = 0;
        // k only moves forward through the ascending peaks, so a peak inside two overlapping
        // windows goes to the lower harmonic and the list cannot outgrow its room. At 29 cents
        // neighbouring windows overlap from the 30th harmonic on.
        int k = i;
        for (int q = 0; q < params.numHarmonics; ++q)
        {
            const float target = static_cast<float> (q + 1) * f0;
            // At 29 cents the factor is about 1.0169, so a 100 Hz candidate accepts roughly 196.7
            // to 203.4 Hz as its second harmonic.
            const float low = target / tolerance;
            const float high = target * tolerance;
            while (k < n && f[k] < low)
                ++k;
            if (k >= n)
                break;
            while (k < n && f[k] < high)
            {
                memberPeaks[offset + static_cast<std::size_t> (size)] = static_cast<std::uint16_t> (k);
                memberHarmonics[offset + static_cast<std::size_t> (size)] = static_cast<std::uint8_t> (q);
                ++size;
                ++k;
            }
        }
        // Sizes outside first .. end-1 can stem from an earlier frame, so the loops below must
        // keep to this range.
        listSizes[static_cast<std::size_t> (i)] = size;
    }

    // The magnitudes are copied before salience is cleared, so a caller may pass one vector for both.
    float* remaining = work.data;
    for (int k = 0; k < n; ++k)
        remaining[k] = m[k];
    vmrfZero (salience.data, salience.size);
    const Vector<float>::Section remainingPeaks (work, 0, n);
    const float total = remainingPeaks.sum();
    const float* weights = harmonicWeights.data;

    // The remainder is summed afresh before each iteration. The strict comparison makes an
    // all-zero frame stop at once, with its salience cleared.
    for (int iteration = 0; iteration < params.maxIterations && remainingPeaks.sum() > total * params.threshold; ++iteration)
    {
        int best = -1;
        float bestSum = 0.f;
        for (int i = first; i < end; ++i)
        {
            const std::size_t offset = getListOffset (i);
            const int size = listSizes[static_cast<std::size_t> (i)];
            float sum = 0.f;
            for (int member = 0; member < size; ++member)
            {
                const std::size_t entry = offset + static_cast<std::size_t> (member);
                sum += weights[memberHarmonics[entry]] * remaining[memberPeaks[entry]];
            }
            // The strict comparison gives a tie to the lowest candidate and passes over candidates
            // without a positive sum.
            if (sum > bestSum)
            {
                bestSum = sum;
                best = i;
            }
        }
        if (best < 0)
            continue;

        const std::size_t offset = getListOffset (best);
        const int size = listSizes[static_cast<std::size_t> (best)];
        float collected = 0.f;
        for (int member = 0; member < size; ++member)
        {
            const std::size_t k = memberPeaks[offset + static_cast<std::size_t> (member)];
            const float energy = remaining[k];
            // The weights decide who wins but not how much is taken: with a fraction of 0.5, a
            // remainder of 0.8 gives 0.4 to the winner and keeps 0.4, whatever the harmonic.
            remaining[k] = energy - energy * params.subtractFraction;
            collected += energy * params.subtractFraction;
        }
        salience.data[best] += collected;
    }
}
