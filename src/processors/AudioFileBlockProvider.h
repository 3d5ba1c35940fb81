#pragma once

#include "processors/ParallelBlockProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora::Lirado
{
/** Reads a song in blocks of a fixed number of frames, all channels, for a ParallelBlockProcessor.
    Every block refers to one buffer owned by the provider (allocated once, in the constructor), so a
    block is only valid until the next read; the block processor's lock step guarantees that. All blocks
    have the block size except the last, which holds the remainder. [the block processor's thread] */
class AudioFileBlockProvider : public ParallelBlockProcessor<juce::AudioBuffer<float>>::Provider
{
public:
    /** Takes ownership of `readerToUse` (may be null: then no block is delivered). Reads the reader's
        whole length, or only the first `lengthLimitInSamples` frames when that is not negative (see
        findPlausibleLengthInSamples). Throws std::invalid_argument for a block size not above 0.
        Allocates the block buffer. */
    AudioFileBlockProvider (std::unique_ptr<juce::AudioFormatReader> readerToUse, int blockSizeInFrames,
                            juce::int64 lengthLimitInSamples = -1);

    /** Reads the next min (block size, frames left) frames into the buffer and points `block` at them;
        false at the end of the song or without a reader. Throws std::runtime_error when the reader
        reports a failed read, so that the run counts as failed rather than complete. No allocation
        after the first block (for up to 32 channels). */
    bool readNextBlock (std::unique_ptr<juce::AudioBuffer<float>>& block) override;

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    int blockSize;
    juce::int64 lengthInSamples = 0;
    juce::int64 position = 0;
    juce::AudioBuffer<float> buffer;
};
} // namespace velmora::Lirado
