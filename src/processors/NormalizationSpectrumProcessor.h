#pragma once

#include "model/NormalizationSpectrum.h"
#include "processors/ParallelBlockProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace velmora::Lirado
{
/** The song's long-term magnitude spectrum: every channel of every block (zero-padded to the FFT
    length) goes through an FFT with a Hann window scaled by 2 / its sum, and the bin magnitudes are
    summed over the whole song. The finish step writes the NormalizationSpectrum built from that sum.

    Blocks longer than the FFT length are taken an FFT length at a time. [its job thread] Allocates in
    the constructor only. */
class NormalizationSpectrumProcessor : public ParallelBlockProcessor<juce::AudioBuffer<float>>::Processor
{
public:
    /** A processor with an FFT of `fftLength` points (a power of two of at least 4) for a song at
        `sampleRateHz`, writing into `output`, which must outlive it. Throws std::invalid_argument for a
        sample rate not above 0, the framework's exceptions for an FFT length it cannot prepare.
        Allocates. */
    NormalizationSpectrumProcessor (int fftLength, double sampleRateHz, NormalizationSpectrum& output);
    ~NormalizationSpectrumProcessor() override;

    /** Throws AlgorithmExceptions::CannotProcess when the FFT refuses its buffers. No allocation. */
    void process (const juce::AudioBuffer<float>& block) override;
    void finish() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado
