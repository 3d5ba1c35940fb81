#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmora::Lirado
{
/** Most frames per byte of file that a compressed song can hold. Real encoders stay far below it even
    for digital silence; a length above it comes from a damaged header. */
constexpr juce::int64 maximumFramesPerCompressedByte = 8192;

/** The number of frames that `reader` can really deliver from a file of `fileSizeInBytes` bytes.

    A damaged header can make a reader announce far more frames than its file holds; reading them all
    would take hours and fill the disk with silence. For uncompressed files (WAV, AIFF) the length is
    limited to what the file's bytes can hold, so a cut-off file gives what it has. For compressed files
    a length above maximumFramesPerCompressedByte frames per byte gives -1: the file cannot be read
    as a song. Otherwise the reader's own length. A negative length also gives -1.
    [any thread] No allocation. */
juce::int64 findPlausibleLengthInSamples (const juce::AudioFormatReader& reader, juce::int64 fileSizeInBytes) noexcept;
} // namespace velmora::Lirado
