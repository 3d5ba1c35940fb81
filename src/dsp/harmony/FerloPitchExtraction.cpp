/*
 * Turns one audio frame into a pitch frame and a bass frame. init configures a log-frequency
 * spectrum, a whitening step and two harmonic summations on the same bin grid, and must run before
 * analyse. analyse whitens the spectrum, then feeds it to both summations in turn. Its working
 * vectors are members overwritten by each frame, so threads need separate instances.
 */
#include "dsp/harmony/FerloPitchExtraction.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Ferlo
{
float PitchExtraction::getLowestBinFrequency() noexcept
{
    // The exponent is -49/12: 27.5 Hz, four octaves below 440, less one semitone gives about 25.96
    // Hz.
    return 440.f * std::pow (2.0f, -4.0833335f);
}

void PitchExtraction::init()
{
    const float f0 = getLowestBinFrequency();

    LogFreqSpectrum::Params params;
    params.sampleRate = sampleRate;
    params.minFrequency = f0;
    // Must agree with numPitchBins: 7.111111 octaves x 12 semitones x 3 bins = 256.
    params.numOctaves = 7.111111f;
    params.binsPerSemitone = binsPerSemitone;
    params.blockLength = frameLength;
    params.oversampling = 80;
    logFreqSpectrum.Init (params);
    spectrum = Vector<float> (numPitchBins);

    whitening.Init (numPitchBins, 0.5f, binsPerSemitone);

    IterativeHSS::Params pitchParams;
    pitchParams.minFrequency = f0;
    pitchParams.binsPerSemitone = binsPerSemitone;
    pitchParams.numBins = numPitchBins;
    pitchParams.minF0 = 0.f;
    pitchParams.numHarmonics = 20;
    pitchParams.threshold = 0.01f;
    pitchParams.maxIterations = 30;
    // q is the harmonic number less one: the fundamental has weight 1 and keep fraction 0, the
    // second harmonic 0.25 and 0.75.
    pitchParams.harmonicWeight = [] (int q) { return 1.f / static_cast<float> ((q + 1) * (q + 1)); };
    pitchParams.keepFraction = [] (int q) { return 1.f - 1.f / static_cast<float> ((q + 1) * (q + 1)); };
    if (pitchStage.Init (pitchParams) != 0)
        throw std::invalid_argument ("pitchStage");

    IterativeHSS::Params bassParams;
    bassParams.minFrequency = f0;
    bassParams.binsPerSemitone = binsPerSemitone;
    bassParams.numBins = numPitchBins;
    bassParams.minF0 = f0;
    // Lies well above the 220 Hz end of the bass frame, so salience found between the two is
    // dropped when analyse copies 112 bins.
    bassParams.maxF0 = 1046.6f;
    bassParams.numHarmonics = 40;
    bassParams.threshold = 0.01f;
    bassParams.maxIterations = 30;
    bassParams.harmonicWeight = [] (int q) { return 1.f / static_cast<float> (q + 1); };
    bassParams.keepFraction = [] (int) { return 0.5f; };
    if (bassStage.Init (bassParams) != 0)
        throw std::invalid_argument ("bassStage");

    binFrequencies = Vector<float> (numPitchBins);
    window = Vector<float> (numPitchBins);
    for (int i = 0; i < numPitchBins; ++i)
    {
        binFrequencies.data[i] = pitchParams.getBinFrequency (i);
        // Offsetting by one keeps the end bins just above zero (about 0.00015 at bin 0); the peak
        // falls between bins 127 and 128.
        window.data[i] = 0.5f * (1.f - std::cos (2.f * 3.14159265f * static_cast<float> (i + 1) / static_cast<float> (numPitchBins + 1)));
    }
    salience = Vector<float> (numPitchBins);
    residual = Vector<float> (numPitchBins);
    // Set last, so a first init that throws leaves isInitialised false.
    initialised = true;
}

void PitchExtraction::analyse (const Vector<float>& frame, Vector<float>& pitchFrame, Vector<float>& bassFrame)
{
    logFreqSpectrum.Process (spectrum, frame);
    if (spectrum.sum() > 0.f)
        whitening.Process (spectrum, spectrum);

    pitchStage.Process (spectrum);
    pitchStage.GetResult (salience);
    pitchStage.GetResidual (residual);
    // The residual is added before the taper, so the window shapes both parts.
    vmrfAdd (salience.data, residual.data, numPitchBins);
    vmrfMul (salience.data, window.data, numPitchBins);
    std::copy (salience.data, salience.data + numPitchBins, pitchFrame.data);

    bassStage.Process (spectrum);
    // Reuses salience, so the pitch frame has to be copied out before this; the bass values get no
    // taper.
    bassStage.GetResult (salience);
    std::copy (salience.data, salience.data + numBassBins, bassFrame.data);
}
} // namespace Ferlo
