/*
 * Reads an audio file front to back and hands it out in blocks of at most a fixed number of
 * frames, until the end or a given length limit. All blocks refer to one internal buffer, so a
 * block's samples hold only until the next read and must not be used after the provider is gone.
 */
#include "processors/AudioFileBlockProvider.h"

#include <stdexcept>
#include <string>

namespace velmora::Lirado
{
AudioFileBlockProvider::AudioFileBlockProvider (std::unique_ptr<juce::AudioFormatReader> readerToUse, int blockSizeInFrames,
                                                juce::int64 lengthLimitInSamples)
    : reader (std::move (readerToUse)), blockSize (blockSizeInFrames)
{
    if (blockSize <= 0)
        throw std::invalid_argument ("The block size must be greater than 0.");

    if (reader != nullptr)
    {
        // A negative limit means the whole file; a limit beyond the end is cut to the file's
        // length.
        lengthInSamples = lengthLimitInSamples >= 0 ? juce::jmin (lengthLimitInSamples, reader->lengthInSamples) : reader->lengthInSamples;
        buffer.setSize (static_cast<int> (reader->numChannels), blockSize);
    }
}

bool AudioFileBlockProvider::readNextBlock (std::unique_ptr<juce::AudioBuffer<float>>& block)
{
    if (reader == nullptr || position >= lengthInSamples)
        return false;

    // The last block may be shorter: 1000 frames in blocks of 512 give 512, then 488.
    const auto numFrames = static_cast<int> (juce::jmin (static_cast<juce::int64> (blockSize), lengthInSamples - position));

    if (! reader->read (&buffer, 0, numFrames, position, true, true))
        throw std::runtime_error ("The audio file could not be read at frame " + std::to_string (position) + ".");

    if (block != nullptr)
        block->setDataToReferTo (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numFrames);
    else
        block = std::make_unique<juce::AudioBuffer<float>> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numFrames);

    // Advanced only after a successful read, so a call after a failure tries the same frames
    // again.
    position += numFrames;
    return true;
}
} // namespace velmora::Lirado
