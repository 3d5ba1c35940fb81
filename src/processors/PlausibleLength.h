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

/** As the overload above, but with the file's own structure read from `file` (a stream over the
    whole file that `reader` reads; its position is put back), so that a header is believed only
    as far as the rest of the file bears it out:
    - WAV: -1 unless the chunks are sound (AudioFileStructure::findWavDataBytes: a format chunk
      inside the file, a data chunk stating some bytes), then limited to the frames of the data
      chunk's bytes that the file holds;
    - FLAC: the frames the stream holds (AudioFileStructure::findFlacLengthInSamples), also when its
      header states fewer or none; -1 when it holds fewer than its header states (a lying or
      cut-off file), when no intact frame ends the file, or when its frames are more than the
      file's size allows;
    - MP3: the frames really there (AudioFileStructure::countMpegAudioSamples), whether a VBR tag
      counts fewer or more (the reader decodes past its own length) and for an MPEG-2 or 2.5 file,
      which the framework's reader announces at twice its length; -1 when there are none;
    - Ogg Vorbis: -1 when the length is more than the file's pages allow;
    - anything else: as the overload above.
    [any thread; reads the file: for MP3 and Ogg every frame header and page, for FLAC its last
    megabyte] */
juce::int64 findPlausibleLengthInSamples (const juce::AudioFormatReader& reader, juce::InputStream& file);
} // namespace velmora::Lirado
