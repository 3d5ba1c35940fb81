/*
 * Sums FFT bin magnitudes over a whole song and hands the total out once at the end. process cuts
 * each channel into FFT-length chunks, processChunk transforms one chunk and adds its magnitudes
 * to a single accumulator shared by all channels, and finish builds the result from it. Nothing
 * clears the accumulator between blocks, so one instance serves one song.
 */
#include "processors/NormalizationSpectrumProcessor.h"

#include "dsp/framework/Fft.h"
#include "dsp/framework/FftNormalizationMethod.h"
#include "dsp/framework/Parameters.h"
#include "dsp/framework/WindowFunction.h"
#include "dsp/vector/ComplexVector.h"
#include "dsp/vector/Vector.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmora::Lirado
{
struct NormalizationSpectrumProcessor::Impl
{
    Impl (int fftLengthToUse, double sampleRateToUse, NormalizationSpectrum& outputToUse)
        : fftLength (fftLengthToUse), sampleRate (sampleRateToUse), fft ("normalizationSpectrumFft"), output (outputToUse)
    {
        // The negated comparison also rejects NaN, which sampleRate <= 0.0 would let through.
        if (! (sampleRate > 0.0))
            throw std::invalid_argument ("The sample rate must be greater than 0.");

        Parameters parameters;
        parameters.set ("analysisWindow", WindowFunction (&hannWindow));
        parameters.set ("blockSize", fftLength);
        parameters.set ("normalizationMethod", FftNormalizationMethod::WindowSum);
        fft.prepare (parameters, true);

        // Has to follow prepare, because the prepared FFT dictates the buffer sizes.
        input = Vector<float> (fft.getMaxInputRequirements().getFixedNumElements());
        spectrum = ComplexVector (fft.getMaxOutputRequirements().getFixedNumElements());
        magnitudes = Vector<float> (spectrum.size());
        accumulator = Vector<float> (spectrum.size());
    }

    void processChunk (const float* samples, int numFrames)
    {
        std::memcpy (input.data, samples, static_cast<std::size_t> (numFrames) * sizeof (float));
        // The input buffer is reused, so without this a short chunk would be transformed with the
        // previous chunk's samples behind it.
        std::fill (input.data + numFrames, input.data + input.size, 0.0f);

        fft.process (input, spectrum);
        spectrum.getMagnitude (magnitudes);

        for (int k = 0; k < accumulator.size; ++k)
            accumulator.data[k] += magnitudes.data[k];
    }

    int fftLength;
    double sampleRate;
    Fft fft;
    Vector<float> input;
    ComplexVector spectrum;
    Vector<float> magnitudes;
    Vector<float> accumulator;
    // Written only by finish, so a run that stops early leaves it as the caller set it.
    NormalizationSpectrum& output;
};

NormalizationSpectrumProcessor::NormalizationSpectrumProcessor (int fftLength, double sampleRateHz, NormalizationSpectrum& output)
    : impl (std::make_unique<Impl> (fftLength, sampleRateHz, output))
{
}

NormalizationSpectrumProcessor::~NormalizationSpectrumProcessor() = default;

void NormalizationSpectrumProcessor::process (const juce::AudioBuffer<float>& block)
{
    const int numFrames = block.getNumSamples();
    const int chunkLength = impl->input.size;

    // With an input of 4096 samples and a block of 10000 frames, chunks start at 0, 4096 and 8192,
    // the last holding 1808 frames. A remainder is not carried into the next block.
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int start = 0; start < numFrames; start += chunkLength)
            impl->processChunk (block.getReadPointer (channel, start), std::min (chunkLength, numFrames - start));
}

void NormalizationSpectrumProcessor::finish()
{
    impl->output = NormalizationSpectrum (MusicTheory::Frequency (impl->sampleRate), impl->fftLength,
                                          std::span<const float> (impl->accumulator.data, static_cast<std::size_t> (impl->accumulator.size)));
}
} // namespace velmora::Lirado
