#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora::Lirado
{
/** Fixed names of the files and folders that the song library and the project storage use. */
namespace StorageNames
{
/** Name without extension of the copy of a song's audio in its library item folder. */
inline constexpr const char* storedAudioBaseName = "audio";
/** Entry of a project package that holds the MD5 of the original audio. */
inline constexpr const char* checksumEntry = "checksum.txt";
/** The library database file in the library folder. */
inline constexpr const char* libraryDatabaseFile = "Lirado.library";
/** The project document in an item folder, in the work folder and in a project package. */
inline constexpr const char* projectDocumentFile = "project.vvt";
/** The WAV working copy in the work folder. */
inline constexpr const char* workingCopyFile = "audio.wav";
} // namespace StorageNames

/** The open song's access to its audio: where it lives, the checksum of its contents and readers
    of the original and of the WAV working copy. The document owns the factory of its song; the
    library, the exports, the analysis and the engine read the audio through it. Preparing the
    working copy and reading the tags belong to the implementations (the local one sits with the
    song library). */
class AudioFormatReaderFactory
{
public:
    /** Title, artist, album and the bytes of the cover image (empty when there is none). */
    struct FileMetadata
    {
        juce::String title;
        juce::String artist;
        juce::String album;
        juce::MemoryBlock cover;
    };

    virtual ~AudioFormatReaderFactory() = default;

    /** The location of the original audio. [any thread] */
    virtual juce::URL getFile() const = 0;

    /** The MD5 of the original's contents as 32 lower-case hexadecimal digits, computed once and
        then cached; empty (and not cached) when the original cannot be read, so that unreadable
        files never share a checksum. [any thread; reads the whole file the first time] */
    virtual juce::String getFileChecksum() = 0;

    /** True when the audio is a local file. [any thread] */
    virtual bool isLocal() const = 0;

    /** A reader of the working copy; null before the copy was prepared or when it cannot be read.
        [any thread] */
    virtual std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() = 0;

    /** A reader of the original; null when it cannot be read. [any thread] */
    virtual std::unique_ptr<juce::AudioFormatReader> createOriginalReader() = 0;

    /** The MD5 of the contents of the local file at `url` as 32 lower-case hexadecimal digits;
        empty when the URL is not a local file or the file cannot be read. [any thread; reads the
        whole file] */
    static juce::String getChecksumOfFile (const juce::URL& url);

    /** The same for a file. [any thread; reads the whole file] */
    static juce::String getChecksumOfFile (const juce::File& file);
};
} // namespace velmora::Lirado
