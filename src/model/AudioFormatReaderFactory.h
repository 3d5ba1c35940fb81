#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora::Lirado
{
/** Opens readers of one song: its decoded working copy (an uncompressed WAV file the player reads) and the
    user's original audio file. The document holds one; the engine's processors use only this interface.
    Each call returns a new reader owned by the caller, or null when the file cannot be opened or read. */
class AudioFormatReaderFactory
{
public:
    virtual ~AudioFormatReaderFactory() = default;

    /** A new reader of the decoded working copy, or null. */
    [[nodiscard]] virtual std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() = 0;

    /** A new reader of the user's audio file itself, or null. */
    [[nodiscard]] virtual std::unique_ptr<juce::AudioFormatReader> createOriginalReader() = 0;
};
} // namespace velmora::Lirado
