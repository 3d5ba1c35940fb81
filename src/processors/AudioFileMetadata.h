#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmora::Lirado
{
/** Title, artist, album and cover image of a song file. Missing values are empty. */
struct AudioFileMetadata
{
    juce::String title;            ///< trimmed
    juce::String artist;           ///< trimmed
    juce::String album;            ///< trimmed
    juce::MemoryBlock coverImageData; ///< the image file's bytes as stored (JPEG, PNG, ...); empty without a cover
};

/** Reads the tags of `audioFile` through TagLib; a WAV file's title, artist and album come from its
    ID3v2 chunk, and each that it does not hold (or all, without one) from its RIFF INFO chunk
    ("INAM", "IART", "IPRD"). When the tags give no title, the title and the artist
    come from the reader's RIFF INFO values "INAM" and "IART" (keys compared without regard to case);
    without "INAM" the title is the file name without its extension. `reader` is an open reader of the
    same file, or null when there is none. The cover comes from readCoverImageData. Never fails: what
    cannot be read stays empty. [worker thread] Allocates; reads the file. */
AudioFileMetadata readAudioFileMetadata (const juce::File& audioFile, const juce::AudioFormatReader* reader);

/** Fills `coverImageData` with the song's cover: an image file in the song's folder (findFolderImage)
    when there is one, else the picture embedded in an MP3 (ID3v2 "APIC": the first front cover, else
    the last picture), FLAC (the last front cover, else the first picture), MP4 ("covr": the first) or
    ASF file (the valid picture of the last attribute name that holds one). Leaves the block unchanged
    when there is no cover. [worker thread] Allocates; reads the files. */
void readCoverImageData (const juce::File& audioFile, juce::MemoryBlock& coverImageData);

/** The cover image file in the song's folder: among its files ending in ".jpg" (any case, in the order
    the file system lists them) the first whose name without extension, in lower case, contains
    "folder"; else "albumart" and "large"; else "front"; else "albumart" and "small". Only regular
    files count (no pipe, device or socket). The empty file when none fits. [worker thread] Lists the
    folder once. */
juce::File findFolderImage (const juce::File& audioFile);
} // namespace velmora::Lirado
