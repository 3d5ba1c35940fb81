/*
 * Holds a song's weighted magnitude spectrum and answers, for a frequency band, how much gain
 * brings it level with the whole. The main constructor checks its input, weights the bins and sums
 * them once; getNormalizationFactor then only adds up the bins of the band. All data sits behind
 * one pointer, and a null pointer is the empty state that every query except getWeightedMagnitude
 * tests for.
 */
#include "model/NormalizationSpectrum.h"

#include "dsp/vector/Vector.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora::Lirado
{
struct NormalizationSpectrum::Record
{
    MusicTheory::Frequency sampleRate;
    int fftLength = 0;
    float total = 0.0f;
    float maximumFactor = NormalizationSpectrum::maximumFactor;
    Vector<float> weightedMagnitudes;
};

NormalizationSpectrum::NormalizationSpectrum() noexcept = default;

NormalizationSpectrum::NormalizationSpectrum (MusicTheory::Frequency sampleRate, int fftLength,
                                              std::span<const float> accumulatedMagnitudes)
{
    // Written as a negated comparison so that NaN is rejected too; `<= 0.0` would let it through.
    if (! (sampleRate.getHz() > 0.0))
        throw std::invalid_argument ("The sample rate must be greater than 0.");
    if (fftLength <= 0)
        throw std::invalid_argument ("The FFT length must be greater than 0.");
    if (accumulatedMagnitudes.empty())
        throw std::invalid_argument ("A spectrum needs at least one bin.");

    auto newRecord = std::make_unique<Record>();
    newRecord->sampleRate = sampleRate;
    newRecord->fftLength = fftLength;
    newRecord->weightedMagnitudes = Vector<float> (static_cast<int> (accumulatedMagnitudes.size()));

    auto* weighted = newRecord->weightedMagnitudes.data;
    const double binWidthHz = sampleRate.getHz() / fftLength;
    // Bin 0 lies at 0 Hz, so the ratio used below would divide by zero; it is taken over
    // unweighted.
    weighted[0] = accumulatedMagnitudes[0];

    for (std::size_t k = 1; k < accumulatedMagnitudes.size(); ++k)
    {
        // The bin width cancels out, leaving (k + 1) / k: 2 for bin 1, 1.5 for bin 2, 1.25 for bin
        // 4, approaching 1 further up.
        const auto factor = static_cast<float> ((static_cast<double> (k + 1) * binWidthHz) / (static_cast<double> (k) * binWidthHz));
        weighted[k] = accumulatedMagnitudes[k] * factor;
    }

    float total = 0.0f;
    for (int k = 0; k < newRecord->weightedMagnitudes.size; ++k)
        total += weighted[k];

    newRecord->total = total;
    record = std::move (newRecord);
}

NormalizationSpectrum::NormalizationSpectrum (const NormalizationSpectrum& other)
    : record (other.record != nullptr ? std::make_unique<Record> (*other.record) : nullptr)
{
}

NormalizationSpectrum& NormalizationSpectrum::operator= (const NormalizationSpectrum& other)
{
    if (this != &other)
        record = other.record != nullptr ? std::make_unique<Record> (*other.record) : nullptr;

    return *this;
}

// The moves and the destructor are defaulted here because unique_ptr needs the complete Record to
// delete it. A moved-from spectrum is empty.
NormalizationSpectrum::NormalizationSpectrum (NormalizationSpectrum&& other) noexcept = default;
NormalizationSpectrum& NormalizationSpectrum::operator= (NormalizationSpectrum&& other) noexcept = default;
NormalizationSpectrum::~NormalizationSpectrum() = default;

void NormalizationSpectrum::reset() noexcept
{
    record.reset();
}

bool NormalizationSpectrum::isEmpty() const noexcept
{
    return record == nullptr;
}

int NormalizationSpectrum::getNumBins() const noexcept
{
    return record != nullptr ? record->weightedMagnitudes.size : 0;
}

float NormalizationSpectrum::getWeightedMagnitude (int index) const noexcept
{
    return record->weightedMagnitudes.data[index];
}

float NormalizationSpectrum::getTotal() const noexcept
{
    return record != nullptr ? record->total : 0.0f;
}

float NormalizationSpectrum::getNormalizationFactor (MusicTheory::Frequency lower, MusicTheory::Frequency upper) const noexcept
{
    // Equal edges must be caught here: further down they would give an empty sum and so the
    // maximum factor instead of 1.
    if (record == nullptr || lower.getHz() == upper.getHz())
        return 1.0f;

    const int numBins = record->weightedMagnitudes.size;

    // The clamp happens before the conversion to int, so that no frequency (negative, beyond half the
    // sample rate, infinite or NaN) can name a bin outside the spectrum.
    const auto binIndexOf = [&] (MusicTheory::Frequency frequency)
    {
        // At 48000 Hz and 1024 points, 1000 Hz gives 21.33 and so bin 21.
        const double position = frequency.getHz() / record->sampleRate.getHz() * record->fftLength;
        if (! (position > 0.0))
            return 0;
        if (position >= numBins)
            return numBins;
        return static_cast<int> (position);
    };

    const int first = binIndexOf (lower);
    const int last = binIndexOf (upper);

    float sum = 0.0f;
    for (int k = first; k < last; ++k)
        sum += record->weightedMagnitudes.data[k];

    // Reached by a silent or reversed band, and by two different edges inside the same bin; it
    // also keeps zero out of the division.
    if (! (sum > 0.0f))
        return record->maximumFactor;

    // With a total of 10, a band sum of 8 gives 1.25, while a sum of 4 gives 2.5 and is capped at
    // 2.
    return std::min (record->maximumFactor, record->total / sum);
}
} // namespace velmora::Lirado
