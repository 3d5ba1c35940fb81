#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace velmora::Lirado::AudioFileStructure
{
/** What a file's own structure says about its length, found by walking its chunks, frames or pages
    rather than by believing one header field. Each function reads from `file` (a seekable stream
    over the whole file) and puts its position back where it was. [any thread; allocates at most
    one buffer of the size it reads] */

/** The bytes of sound a RIFF or RF64 WAVE file holds: its data chunk's stated size, limited to the
    bytes that follow the chunk's start in the file. The RIFF size is not read. A data chunk stating
    0 bytes followed by bytes that are not whole chunks to the end of the file (what a writer that
    could not go back to its header leaves) holds those bytes to the end of the file. -1 unless a
    format chunk of at least 16 bytes lies inside the file, followed by a data chunk with some bytes,
    every chunk before the data lying inside the file (so: no data chunk, a data chunk of size 0 at
    the end of the file or followed only by other chunks, a format chunk larger than the file all
    give -1). */
juce::int64 findWavDataBytes (juce::InputStream& file);

/** A 32-bit little-endian field of a file's header and the value it should hold. */
struct HeaderPatch
{
    juce::int64 offset = 0;
    juce::uint32 value = 0;
};

/** The size fields of a RIFF WAVE file that hide sound it holds (findWavDataBytes), with values that
    state it: the RIFF size when the RIFF chunk it states ends before the data chunk begins (a RIFF
    size of 0), and the data chunk's size when it states 0 bytes with sound after them. Empty for
    every other file (an RF64 file among them), so for every file whose sizes lead a reader to all
    its sound. */
std::vector<HeaderPatch> findWavSizeRepairs (juce::InputStream& file);

/** The sample layout that a WAVE file's format chunk states, as written there. */
struct WavSampleFormat
{
    int numChannels = 0;
    int bytesPerFrame = 0; ///< the block size: bytes of one sample of every channel
    int bitsPerSample = 0; ///< the container's size of one sample
    bool isFloat = false;  ///< IEEE floating point: format 3, or the extensible format with the float sub-format
    /** The format code: the chunk's own, or for the extensible format (0xfffe) the code of its
        sub-format (-1 when the chunk is too short to state one). 1 is integer PCM, 3 floating point. */
    int formatTag = 0;
};

/** The fields of the first format chunk of a RIFF or RF64 WAVE file; nothing when the file is no
    WAVE file or holds no format chunk of at least 16 bytes inside the file. Reads the chunk headers
    up to the format chunk and that chunk's first 40 bytes; no allocation. */
std::optional<WavSampleFormat> readWavSampleFormat (juce::InputStream& file);

/** The number of frames a FLAC stream holds: the first sample after its last frame whose header and
    checksum are intact (the frame ending where a later frame, the file, or an ID3v1 or APE tag
    begins), found in the last megabyte of the file. -1 when the file has no FLAC stream information
    or no intact frame there. */
juce::int64 findFlacLengthInSamples (juce::InputStream& file);

/** The number of frames the MPEG audio frames of an MP3 file decode to: every frame of the first
    frame's version, layer and rate counted from the first to the last, times the frames per MPEG
    frame of that version and layer (MPEG-1 layer III 1152, MPEG-2 and 2.5 layer III 576, layer II
    1152, layer I 384). A first frame carrying a VBR tag ("Xing" or "Info" where the framework's
    reader looks for it) is not counted, as that reader passes over it; a leading tag frame without
    such a tag is, as the reader decodes it to silence. What the tag says is not read. A
    frame counts only when another of its kind starts where it ends, or the file or an appended tag
    (ID3v1, ID3v2, APE, Lyrics3) does: a lone pattern that looks like a frame header is not audio.
    0 when none. */
juce::int64 countMpegAudioSamples (juce::InputStream& file);

/** The sample rates of the MPEG audio of an MP3 file, in the order they come: one entry when every
    frame has the same rate, more when the rate changes part-way (files of different rates joined
    one after another). Frames are confirmed as countMpegAudioSamples confirms them, of every kind;
    a rate counts once at least eight frames of it follow each other exactly. Empty when none. */
std::vector<int> findMpegAudioSampleRates (juce::InputStream& file);

/** The most frames an Ogg Vorbis file can decode to: for each logical stream, the granule position
    of its last intact page, each page's advance limited to 4096 frames per packet ending on it
    (Vorbis's longest block gives no more), less the earliest start the first audio page allows.
    -1 when the file has no intact Ogg page. */
juce::int64 findOggVorbisLengthBound (juce::InputStream& file);

/** The sample layout that a Vorbis stream's identification header states. */
struct OggVorbisStreamFormat
{
    int numChannels = 0;
    juce::int64 sampleRate = 0;
};

/** The layout of each Vorbis stream of an Ogg file, in the order the streams begin: more than one
    for streams chained one after another. Read from the identification header on each stream's
    first intact page; other streams than Vorbis are not listed. */
std::vector<OggVorbisStreamFormat> readOggVorbisStreamFormats (juce::InputStream& file);
} // namespace velmora::Lirado::AudioFileStructure
