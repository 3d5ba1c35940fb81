#pragma once

#include "dsp/framework/HuestripIf.h"
#include "dsp/framework/WaveformContainer.h"
#include "dsp/framework/WaveformExtractor.h"
#include "dsp/framework/WaveformModes.h"
#include "dsp/vector/BlockSourceBuffer.h"
#include "dsp/vector/TBuffer.h"

#include <memory>
#include <vector>

/** The coloured-waveform extractor: cuts each channel into consecutive blocks of a fixed number of source
    samples and turns every block into one waveform sample (an amplitude range by AmplitudeMode and a
    colour by ColorMode), appended to a WaveformContainer.

    Colours of the multicoloured mode: red = low band (below 150 Hz), green = middle (200 to 2000 Hz),
    blue = high (above 2000 Hz); second-order Butterworth filters that run continuously across blocks.
    No latency beyond the block: a waveform sample appears as soon as its block is complete.

    States: accepting, then finished after Finish; there is no reset. One thread at a time (the analysis
    job's worker thread). Construction allocates; Process allocates only as the container grows. */
class Huestrip : public HuestripIf
{
public:
    /** An extractor for `sampleRate` Hz, `iNumberOfChannels` channels and
        `iNumberOfAudioSamplesPerWaveformSample` source samples per waveform sample. Throws
        std::invalid_argument for a sample rate, channel count or block length not greater than 0 (the
        container's messages, tested in that order), then for a colour or amplitude mode that names no
        mode ("Argument 'colorMode' was invalid. ", "Argument 'amplitudeMode' was invalid. "); throws
        std::bad_alloc. [any thread] Allocates. */
    Huestrip (float sampleRate, int iNumberOfChannels, int iNumberOfAudioSamplesPerWaveformSample,
              ColorMode colorMode, AmplitudeMode amplitudeMode);

    ~Huestrip() override;

    Huestrip (const Huestrip&) = delete;
    Huestrip& operator= (const Huestrip&) = delete;

    int Process (float** channels, int numFrames) override;
    int Finish() override;
    const WaveformContainer* GetResult() const override;

    /** Makes room for a song of `numFrames` frames, so that the summary grows without reallocating.
        Throws std::bad_alloc. Allocates. */
    void ReserveForFrames (long long numFrames);

    /** Hands the summary over without copying it, as GetResult would show it; this extractor's own
        summary is empty afterwards and it takes no more blocks (it counts as finished).
        Throws std::bad_alloc. Allocates the new container's settings. */
    std::unique_ptr<WaveformContainer> TakeResult();

private:
    void appendBlock (float* const* blockChannels, int numFrames);

    float sampleRateHz;
    int numChannels;
    bool finished = false;
    CBuffSrc blockSource;
    CTBuffer<float> blockBuffer;
    WaveformContainer::Impl* containerImpl = nullptr;
    WaveformContainer container;
    std::vector<WaveformExtractor*> extractors;
    std::vector<WaveformSample::Impl> scratch;
};
