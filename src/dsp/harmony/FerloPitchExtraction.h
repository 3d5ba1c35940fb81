#pragma once

#include "dsp/harmony/IterativeHSS.h"
#include "dsp/harmony/LogFreqSpectrum.h"
#include "dsp/harmony/SpectralWhitening.h"

namespace Ferlo
{
/** The chord recogniser's pitch front end for frames of 4096 samples at 11025 Hz: a log-frequency
    spectrum of 256 bins at 3 bins per semitone from 25.956539 Hz (49 semitones below 440 Hz) to 3520 Hz,
    whitened over half an octave (skipped when the spectrum is empty), then two harmonic summations:
    - pitch frame (256 values): salience plus residual of 20 harmonics weighted 1/h^2 (kept 1 - 1/h^2),
      tapered by a raised cosine across the bins;
    - bass frame (112 values, up to 220 Hz): salience of fundamentals from 25.96 to 1046.6 Hz over 40
      harmonics weighted 1/h (kept 0.5).
    Not thread-safe. Init allocates; analyse does not. */
class PitchExtraction
{
public:
    static constexpr float sampleRate = 11025.f;
    static constexpr int frameLength = 4096;
    static constexpr int binsPerSemitone = 3;
    static constexpr int numPitchBins = 256;
    static constexpr int numBassBins = 112;

    /** Centre of bin 0 in Hz: 440 x 2^(-4.0833335) in single precision. */
    static float getLowestBinFrequency() noexcept;

    PitchExtraction() = default;

    /** Builds the stages and tables. Throws std::bad_alloc. Allocates. */
    void init();

    /** One frame of 4096 samples into the 256-value pitch frame and the 112-value bass frame (both with at
        least that many values). Does not allocate. */
    void analyse (const Vector<float>& frame, Vector<float>& pitchFrame, Vector<float>& bassFrame);

    /** Centre frequencies of the 256 bins in Hz (the bass frame uses the first 112). */
    [[nodiscard]] const Vector<float>& getBinFrequencies() const noexcept { return binFrequencies; }

    /** Whether init has run. */
    [[nodiscard]] bool isInitialised() const noexcept { return initialised; }

private:
    bool initialised = false;
    LogFreqSpectrum logFreqSpectrum;
    Vector<float> spectrum;
    SpectralWhitening whitening;
    IterativeHSS pitchStage;
    IterativeHSS bassStage;
    Vector<float> binFrequencies;
    Vector<float> salience;
    Vector<float> residual;
    Vector<float> window;
};
} // namespace Ferlo
