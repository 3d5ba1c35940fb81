#pragma once

#include "model/TimedIndexSet.h"
#include "processors/ParallelBlockProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace velmora::Lirado
{
/** The spectral peaks of a song, one frame per hop: the mono mix slides through a window of the FFT
    length (zeros before the song starts), and after every hop the peaks of the window (Hann window,
    frequencies up to 3500 Hz, refined by quadratic interpolation) become one frame. A frame's time is
    the centre of its window, (samples seen + hop − FFT length / 2) / sample rate, so the first frames
    have negative times; its length is one hop. Frames are handed to the output in the finish step.

    Blocks longer than the hop are taken a hop at a time. [its job thread] Allocates only the new
    frame's arrays (and, now and then, more room for the frames). */
class SpectrogramProcessor : public ParallelBlockProcessor<juce::AudioBuffer<float>>::Processor
{
public:
    /** Highest frequency whose peaks are kept, in Hz. */
    static constexpr float maximumFrequencyHz = 3500.0f;

    /** A processor for a song at `sampleRateHz` with an FFT of `fftLength` points (a power of two of at
        least 4) advancing `hopSize` samples per frame (1 .. fftLength), writing into `output`, which
        must outlive it. `expectedLengthInSamples` (0: unknown) reserves the frames of a song that long at
        once, so that the frame list is not copied into ever larger ones while it fills. Throws
        std::invalid_argument for other values. Allocates. */
    SpectrogramProcessor (double sampleRateHz, int fftLength, int hopSize, std::vector<Model::TimedIndexSet>& output,
                          juce::int64 expectedLengthInSamples = 0);
    ~SpectrogramProcessor() override;

    void process (const juce::AudioBuffer<float>& block) override;
    void finish() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado
