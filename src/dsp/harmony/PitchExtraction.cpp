/*
 * Chains a log-frequency spectrum, whitening and harmonic summation into one salience vector per
 * block. The constructor sets up the stages with matching bin counts and spacing, so an index
 * means the same frequency throughout. After that, process reuses the member buffers and
 * overwrites them with each block.
 */
#include "dsp/harmony/PitchExtraction.h"

#include "dsp/vector/VectorOperations.h"

#include <cmath>
#include <stdexcept>

float PitchExtraction::getMinFrequency() noexcept
{
    return 440.f * std::pow (2.0f, -4.0833335f);
}

PitchExtraction::PitchExtraction()
{
    const float minFrequency = getMinFrequency();

    LogFreqSpectrum::Params spectrumParams;
    spectrumParams.sampleRate = sampleRate;
    spectrumParams.minFrequency = minFrequency;
    // 7.111111 octaves x 12 semitones x 3 bins gives the 256 of numBins, so these values must
    // change together.
    spectrumParams.numOctaves = 7.111111f;
    spectrumParams.binsPerSemitone = binsPerSemitone;
    spectrumParams.blockLength = blockLength;
    spectrumParams.oversampling = 80;
    logFreqSpectrum.Init (spectrumParams);

    whitening.Init (numBins, 0.5f, binsPerSemitone);

    IterativeHSS::Params hssParams;
    hssParams.minFrequency = minFrequency;
    hssParams.binsPerSemitone = binsPerSemitone;
    hssParams.numBins = numBins;
    hssParams.numHarmonics = 20;
    hssParams.threshold = 0.01f;
    hssParams.maxIterations = 30;
    // The fundamental gives up all of its energy, the h-th harmonic 1/h^2 of it.
    hssParams.harmonicWeight = [] (int index) { return 1.f / static_cast<float> ((index + 1) * (index + 1)); };
    // Weight and kept fraction add up to 1 at each index: index 0 gives 1 and 0, index 1 gives
    // 0.25 and 0.75.
    hssParams.keepFraction = [] (int index) { return 1.f - 1.f / static_cast<float> ((index + 1) * (index + 1)); };
    if (hss.Init (hssParams) != vmrFeatureStatusOk)
        throw std::invalid_argument ("hss");

    for (int i = 0; i < numBins; ++i)
    {
        binFrequencies.data[i] = hssParams.getBinFrequency (i);
        // Using i + 1 over numBins + 1 puts the window's zeros just outside the row, so the first
        // and last bins are reduced but not wiped out.
        binWindow.data[i] = (1.f - std::cos (2.f * 3.14159265f * static_cast<float> (i + 1) / static_cast<float> (numBins + 1))) / 2.f;
    }
}

bool PitchExtraction::process (const Vector<float>& block, Vector<float>& out)
{
    logFreqSpectrum.Process (spectrum, block);
    // Whitening works in place; a block whose spectrum sums to zero skips it.
    if (spectrum.sum() > 0.f)
        whitening.Process (spectrum, spectrum);
    hss.Process (spectrum);
    hss.GetResult (salience);
    hss.GetResidual (residual);
    vmrfAdd (salience.data, residual.data, numBins);
    vmrfMul (salience.data, binWindow.data, numBins);

    if (out.size != numBins)
        out = Vector<float> (numBins);
    std::copy (salience.data, salience.data + numBins, out.data);
    return true;
}
