#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/ValidationResult.h"
#include "dsp/vector/Vector.h"

#include <utility>
#include <vector>

namespace velmora::Lirado
{
/** A list of spectral peaks (frequency in Hz, magnitude) passed between the algorithms of the
    high-resolution spectrogram. It owns two buffers of a fixed size (the list's maximum number of
    peaks) and shows their first n elements as two views; n starts at 0. The buffers are allocated
    once, at construction; nothing else allocates. [one thread at a time] */
class PeakSpectrum
{
public:
    /** Two zeroed buffers of `maxNumPeaks` elements (none when it is 0 or negative), no valid peak.
        Also reserves the index scratch of copyStrongestPeaks. [any thread] Allocates. */
    explicit PeakSpectrum (int maxNumPeaks);

    PeakSpectrum (const PeakSpectrum&) = delete;
    PeakSpectrum& operator= (const PeakSpectrum&) = delete;

    /** Sets the number of valid peaks to min (count, getMaxNumPeaks()); 0 or a negative count empties
        both views. Only moves the views. [any thread] */
    void setNumPeaks (int count) noexcept;

    /** The number of valid peaks. [any thread] */
    [[nodiscard]] int getNumPeaks() const noexcept { return numPeaks; }

    /** The size of the buffers. [any thread] */
    [[nodiscard]] int getMaxNumPeaks() const noexcept { return frequencyBuffer.size; }

    /** The valid peaks' frequencies in Hz (a view of the first getNumPeaks() buffer elements). */
    [[nodiscard]] const Vector<float>& getFrequencies() const noexcept { return frequencies; }
    [[nodiscard]] Vector<float>& getFrequencies() noexcept { return frequencies; }

    /** The valid peaks' magnitudes (a view of the first getNumPeaks() buffer elements). */
    [[nodiscard]] const Vector<float>& getMagnitudes() const noexcept { return magnitudes; }
    [[nodiscard]] Vector<float>& getMagnitudes() noexcept { return magnitudes; }

    /** The whole frequency buffer (getMaxNumPeaks() elements). */
    [[nodiscard]] const Vector<float>& getFrequencyBuffer() const noexcept { return frequencyBuffer; }
    [[nodiscard]] Vector<float>& getFrequencyBuffer() noexcept { return frequencyBuffer; }

    /** The whole magnitude buffer (getMaxNumPeaks() elements). */
    [[nodiscard]] const Vector<float>& getMagnitudeBuffer() const noexcept { return magnitudeBuffer; }
    [[nodiscard]] Vector<float>& getMagnitudeBuffer() noexcept { return magnitudeBuffer; }

    /** (frequency, magnitude) of peak `index` when 0 <= index < getNumPeaks(), else (0, 0). [any thread] */
    [[nodiscard]] std::pair<float, float> getPeak (int index) const noexcept;

    /** Copies the strongest peaks among indices [firstIndex, endIndex) of this list into `target`,
        strongest first: the target's valid magnitudes are set to 0 (its frequencies stay), then up to
        `count` peaks with a magnitude above 0 go to elements 0, 1, ... of the target's buffers. Stops
        when the range has no index left, when a peak's magnitude is not above 0, or when the target's
        buffers are full. Indices outside the valid peaks take no part. The target's number of peaks is
        not changed: the caller sets it. Among equal magnitudes the order is not fixed. `target` must
        not be this list. [one thread at a time] No allocation for ranges within getMaxNumPeaks(). */
    void copyStrongestPeaks (int firstIndex, int endIndex, int count, PeakSpectrum& target);

private:
    Vector<float> frequencyBuffer;
    Vector<float> magnitudeBuffer;
    Vector<float>::Section frequencies { nullptr, 0 };
    Vector<float>::Section magnitudes { nullptr, 0 };
    int numPeaks = 0;
    std::vector<int> heap; // index scratch of copyStrongestPeaks
};

/** What an algorithm asks of a peak list: optionally its maximum number of peaks. A plain value type. */
struct PeakSpectrumSpecification
{
    /** No requirement. */
    PeakSpectrumSpecification() noexcept = default;

    /** The maximum number of peaks must be `maxNumPeaksRequired`. */
    explicit PeakSpectrumSpecification (int maxNumPeaksRequired) noexcept
        : maxNumPeaks (maxNumPeaksRequired), isMaxNumPeaksSet (true)
    {
    }

    /** Fails with "maxNumPeaks doesn't match" when the maximum is set and the list's differs.
        [any thread] Allocates on failure. */
    [[nodiscard]] ValidationResult validate (const PeakSpectrum& peaks) const;

    int maxNumPeaks = 0;
    bool isMaxNumPeaksSet = false;
};
} // namespace velmora::Lirado

namespace velmora
{
/** A peak list is described by its maximum number of peaks. */
template <>
struct BlockRequirement<Lirado::PeakSpectrum>
{
    using Type = Lirado::PeakSpectrumSpecification;

    [[nodiscard]] static ValidationResult validate (const Type& requirement, const Lirado::PeakSpectrum& block)
    {
        return requirement.validate (block);
    }
};
} // namespace velmora
