#pragma once

#include "dsp/vector/ComplexVector.h"
#include "dsp/vector/Vector.h"

/** Estimates the tuning frequency (the frequency of the A above middle C) from a log-frequency spectrum
    with `binsPerSemitone` bins per semitone: the phase of the spectrum's component with a period of one
    semitone, compared with the phase that exact 440 Hz tuning would give, is the deviation from 440 Hz
    in semitones (within plus or minus half a semitone).

    Not thread-safe: one analysis thread. Construction and Init allocate; Estimate does not. */
class TuningFrequencyEstimation
{
public:
    /** An estimator for numBins bins from minFrequency (Hz, centre of bin 0) with binsPerSemitone bins per
        semitone. Throws std::invalid_argument ("minFrequency", "binsPerSemitone", "numBins") for values
        that are not positive, std::bad_alloc. Allocates. */
    TuningFrequencyEstimation (float minFrequency, int binsPerSemitone, int numBins);
    virtual ~TuningFrequencyEstimation() = default;

    /** Rebuilds the reference phase and the kernel for new settings; throws as the constructor. */
    void Init (float minFrequency, int binsPerSemitone, int numBins);

    /** The tuning frequency in Hz for numBins spectrum values: 440 x 2^(r / 24 pi) with r the phase
        deviation in radians; a spectrum of zeros gives 440 Hz. Does not allocate. */
    [[nodiscard]] float Estimate (const Vector<float>& spectrum) const noexcept;

    /** The phase (radians) that a spectrum tuned exactly to 440 Hz has. */
    [[nodiscard]] float getReferencePhase() const noexcept { return referencePhase; }

private:
    float minFrequency = 0.f;
    int binsPerSemitone = 0;
    int numBins = 0;
    float referencePhase = 0.f;
    ComplexVector kernel;
};
