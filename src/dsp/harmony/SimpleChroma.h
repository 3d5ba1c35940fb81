#pragma once

#include "dsp/harmony/CvmrFeatureBase.h"

#include <cstddef>
#include <vector>

/** Folds values given per frequency bin onto the 12 pitch classes (C = 0 ... B = 11): every bin goes to
    the pitch class of its nearest equal-tempered note for a given tuning frequency (the A above middle C).
    The pitch class is a true modulo, so bins below the lowest MIDI note still get a class in 0..11.

    Not thread-safe: one analysis thread. Construction and Init allocate; Process does not. */
class SimpleChroma : public CvmrFeatureBase
{
public:
    /** Maps every bin of `binFrequencies` (Hz, positive) to its pitch class for `tuningFrequency` (Hz).
        Throws std::invalid_argument ("tuningFrequency") for a tuning that is not positive and finite,
        std::bad_alloc. Allocates. */
    SimpleChroma (const Vector<float>& binFrequencies, float tuningFrequency);

    /** Rebuilds the mapping; throws as the constructor. */
    void Init (const Vector<float>& binFrequencies, float tuningFrequency);

    /** Sums the values of `in` (one per bin; at most the number of bins given at Init are read) into the
        12 pitch classes. Returns 0. Does not allocate. */
    int Process (const Vector<float>& in) override;
    using CvmrFeatureBase::Process;

    /** 12. */
    int GetNumOfResults() override { return numChroma; }

    /** Copies the 12 values to `out`, resizing it to 12 when its size differs (allocates then). */
    int GetResult (Vector<float>& out) override;
    using CvmrFeatureBase::GetResult;

    /** The pitch class (0..11) of a frequency for a tuning: the nearest equal-tempered note modulo 12. */
    [[nodiscard]] static int getPitchClassOfFrequency (float frequencyHz, float tuningFrequencyHz) noexcept;

    /** The pitch class assigned to `bin`. */
    [[nodiscard]] int getPitchClassOfBin (int bin) const noexcept { return pitchClasses[static_cast<std::size_t> (bin)]; }

private:
    static constexpr int numChroma = 12;
    std::vector<int> pitchClasses;
    Vector<float> chroma { numChroma };
    int numInputBins = 0;
};
