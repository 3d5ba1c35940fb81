/*
 * Finds fundamentals in a log-frequency spectrum by taking energy away step by step. On such an
 * axis a harmonic sits a fixed number of bins above its fundamental, so Init turns the frequency
 * limits and harmonic positions into integer tables, and Process only sums and scales values
 * through them. Before a first successful Init, Process returns without doing anything. Each run
 * starts from a fresh copy of the spectrum, and the getters return what the latest run left.
 */
#include "dsp/harmony/IterativeHSS.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>

namespace
{
float logBase2 (float x) noexcept
{
    return std::log (x) / std::log (2.0f);
}

// Reallocates only when the size differs, so a caller that reuses its vector pays for one
// allocation.
void copyResized (Vector<float>& out, const Vector<float>& source)
{
    if (out.size != source.size)
        out = Vector<float> (source.size);
    std::copy (source.data, source.data + source.size, out.data);
}
} // namespace

float IterativeHSS::Params::getBinFrequency (int bin) const noexcept
{
    return minFrequency * std::pow (2.0f, static_cast<float> (bin) / static_cast<float> (12 * binsPerSemitone));
}

int IterativeHSS::Init (const Params& newParams)
{
    const Params& p = newParams;
    // The negated comparison also rejects NaN, which a plain test for <= 0 would let through; the
    // checks below use the same form.
    if (! (p.minFrequency > 0.f) || p.binsPerSemitone <= 0 || p.numBins <= 0)
        return statusInvalidParams;
    if (! (p.minF0 >= 0.f))
        return statusInvalidParams;
    if (! (p.maxF0 >= 0.f) || ! (p.maxF0 >= p.minF0))
        return statusInvalidParams;
    if (! (p.maxHarmonicFrequency > 0.f) || ! (p.maxHarmonicFrequency >= p.maxF0))
        return statusInvalidParams;
    if (p.numHarmonics <= 0 || ! (p.threshold > 0.f) || p.maxIterations <= 0)
        return statusInvalidParams;

    const float binsPerOctave = static_cast<float> (12 * p.binsPerSemitone);
    const auto binOf = [&] (float frequency) {
        // A frequency of exactly 0 lies at minus infinity on the log axis.
        return frequency == 0.f ? -std::numeric_limits<float>::infinity() : binsPerOctave * logBase2 (frequency / p.minFrequency);
    };

    // Rounding up here and down for the upper limits keeps the bins inside the requested range.
    // With minFrequency 55, one bin per semitone and minF0 60, the position 1.51 becomes bin 2,
    // about 61.7 Hz.
    const int first = static_cast<int> (std::ceil (std::max (0.f, binOf (p.minF0))));
    const float lastBinLimit = static_cast<float> (p.numBins - 1);
    const int last = static_cast<int> (std::floor (std::min (binOf (p.maxF0), lastBinLimit)));
    const int lastHarmonic = static_cast<int> (std::floor (std::min (binOf (p.maxHarmonicFrequency), lastBinLimit)));

    Params stored = p;
    if (! stored.harmonicWeight)
        stored.harmonicWeight = [] (int index) { return 1.f / static_cast<float> (index + 1); };
    if (! stored.keepFraction)
        stored.keepFraction = [] (int) { return 0.5f; };

    std::vector<float> newWeights (static_cast<size_t> (p.numHarmonics));
    std::vector<int> newOffsets (static_cast<size_t> (p.numHarmonics));
    std::vector<float> newKept (static_cast<size_t> (p.numHarmonics));
    for (int q = 0; q < p.numHarmonics; ++q)
    {
        newWeights[static_cast<size_t> (q)] = std::max (0.f, stored.harmonicWeight (q));
        // Adding 0.5 before the cast rounds to the nearest bin: at 12 bins per octave the first
        // five harmonics get offsets 0, 12, 19, 24 and 28.
        newOffsets[static_cast<size_t> (q)] = static_cast<int> (binsPerOctave * logBase2 (static_cast<float> (q + 1)) + 0.5f);
        newKept[static_cast<size_t> (q)] = std::max (0.f, stored.keepFraction (q));
    }

    std::vector<int> newCounts (static_cast<size_t> (p.numBins), 0);
    for (int j = std::max (0, first); j <= last; ++j)
    {
        const int d0 = lastHarmonic - j;
        if (d0 < 0)
            continue;
        // Inverts the offset formula to find the highest harmonic index that fits into d0 bins. At
        // 12 bins per octave, d0 = 19 gives x = 1.997; index 2, rounded up, has offset exactly 19
        // and stays, so three harmonics fit. For d0 = 20, x = 2.17 rounds up to 3, whose offset 24
        // differs, so the floor 2 is used.
        const float x = std::pow (2.0f, static_cast<float> (d0) / binsPerOctave) - 1.f;
        int d = static_cast<int> (std::ceil (x));
        if (static_cast<int> (binsPerOctave * logBase2 (static_cast<float> (d + 1)) + 0.5f) != d0)
            d = static_cast<int> (std::floor (x));
        int count = std::min (d + 1, p.numHarmonics);
        // The offsets are rounded, so make sure no harmonic used lies above the last harmonic bin.
        while (count > 0 && j + newOffsets[static_cast<size_t> (count - 1)] > lastHarmonic)
            --count;
        newCounts[static_cast<size_t> (j)] = count;
    }

    Vector<float> newResidual (p.numBins), newSalience (p.numBins), newResult (p.numBins);

    // The tables are committed only now, after the allocations and the calls of the two
    // caller-supplied functions, since each of these may throw.
    params = std::move (stored);
    firstF0Bin = first;
    lastF0Bin = last;
    lastHarmonicBin = lastHarmonic;
    residual = std::move (newResidual);
    salience = std::move (newSalience);
    result = std::move (newResult);
    weights = std::move (newWeights);
    offsets = std::move (newOffsets);
    keptFractions = std::move (newKept);
    harmonicCounts = std::move (newCounts);
    return vmrFeatureStatusOk;
}

int IterativeHSS::Process (const Vector<float>& spectrum)
{
    const int n = params.numBins;
    if (n <= 0)
        return vmrFeatureStatusOk;

    float total = 0.f;
    // Reads numBins values, so the spectrum must hold at least that many.
    for (int i = 0; i < n; ++i)
        total += spectrum.data[i];

    // With a zero sum there is nothing to share out; clearing both outputs keeps the getters from
    // returning the previous run.
    if (total == 0.f)
    {
        vmrfZero (result.data, n);
        vmrfZero (residual.data, n);
        return vmrFeatureStatusOk;
    }

    std::copy (spectrum.data, spectrum.data + n, residual.data);
    vmrfZero (result.data, n);
    float remaining = total;
    int iteration = 0;

    while (total * params.threshold < remaining && iteration < params.maxIterations)
    {
        // Bins outside the fundamental range must read 0, because the maximum search below covers
        // all n bins.
        vmrfZero (salience.data, n);
        for (int j = std::max (0, firstF0Bin); j <= lastF0Bin; ++j)
        {
            const int count = harmonicCounts[static_cast<size_t> (j)];
            float sum = 0.f;
            for (int q = 0; q < count; ++q)
                sum += residual.data[j + offsets[static_cast<size_t> (q)]] * weights[static_cast<size_t> (q)];
            salience.data[j] = sum;
        }

        float largest = 0.f;
        int best = 0;
        vmrfMaxIndex (salience.data, &largest, &best, n);

        float removed = 0.f;
        const int count = harmonicCounts[static_cast<size_t> (best)];
        for (int q = 0; q < count; ++q)
        {
            float& value = residual.data[best + offsets[static_cast<size_t> (q)]];
            // The value is read anew for each harmonic, so two harmonics rounded to the same bin
            // take from it in turn and removed still equals the real decrease. At 12 bins per
            // octave, harmonics 22 and 23 both have offset 54.
            const float v = value;
            value = v * keptFractions[static_cast<size_t> (q)];
            removed += (1.f - keptFractions[static_cast<size_t> (q)]) * v;
        }

        result.data[best] += removed;
        remaining -= removed;
        ++iteration;
    }
    return vmrFeatureStatusOk;
}

int IterativeHSS::GetResult (Vector<float>& out)
{
    copyResized (out, result);
    return vmrFeatureStatusOk;
}

int IterativeHSS::GetResidual (Vector<float>& out)
{
    copyResized (out, residual);
    return vmrFeatureStatusOk;
}
