#pragma once

#include "kit/CancellationToken.h"
#include "model/AudioFormatReaderFactory.h"

#include <functional>
#include <memory>
#include <mutex>

namespace velmora::Lirado
{
/** The reader factory of a song whose audio is a local file. Reads its tags and prepares its WAV
    working copy on the thread pool: a ".wav" original is its own working copy; any other file is
    decoded into "audio.wav" in the work folder. The jobs it starts hold a pointer to it and must
    have ended before it is deleted. */
class LocalAudioFormatReaderFactory : public AudioFormatReaderFactory
{
public:
    /** Space the decode leaves free on the work folder's volume. */
    static constexpr juce::int64 reservedFreeBytes = 100 * 1024 * 1024;

    /** A factory for `url` with `workFolder` for the working copy, reading through
        `formatManager` (which outlives it); every reader it makes opens its file as a song
        (createSongReader). [any thread] */
    LocalAudioFormatReaderFactory (juce::AudioFormatManager& formatManager, const juce::URL& url, const juce::File& workFolder);

    /** A factory for `url` with the work folder "Temp" of the application data folder; null when
        the URL is not a local file (whether the file exists is not tested). [any thread] */
    static std::unique_ptr<LocalAudioFormatReaderFactory> create (juce::AudioFormatManager& formatManager, const juce::URL& url);

    /** The note beside a finished working copy that names the source it was decoded from (a copy
        without it is decoded again). [any thread] */
    static juce::File getSourceNoteOf (const juce::File& workingCopy);

    /** True when `song` is its own working copy (read where it lies, nothing decoded first): a
        WAV file, unless its header states more frames than it holds or its sizes hide frames it
        holds (left at 0), which prepareWorkingCopy finds and decodes into a copy of those it holds.
        Nothing is read. [any thread] */
    static bool isReadInPlace (const juce::File& song);

    /** True when `song` would be read in place (isReadInPlace) and `reader`, opened on it as a song,
        finds no frame that the file bears out (findPlausibleLengthInSamples): a header without its
        sound, or bytes that some reader took for audio. Such a file is refused as the song check
        refuses it, with its reason, before anything is analysed. [any thread; reads the file's
        structure through the reader's stream] */
    static bool holdsNothingToReadInPlace (const juce::File& song, juce::AudioFormatReader& reader);

    /** True when `file`, its links followed, is a regular file: never a folder, a pipe, a socket or
        a device, which either block the reader that opens them or never end. Nothing is read.
        [any thread] */
    static bool isRegularFile (const juce::File& file);

    juce::URL getFile() const override;
    juce::String getFileChecksum() override;

    /** Fills the empty checksum cache with `digest`, the MD5 of the original that the caller has
        just computed, so that the file is not read a second time (an open reads the whole file on
        the pool to look the song up; a save would otherwise read it again on the message thread).
        An empty digest changes nothing. [any thread] */
    void setFileChecksum (const juce::String& digest);

    bool isLocal() const override { return true; }
    std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() override;
    std::unique_ptr<juce::AudioFormatReader> createOriginalReader() override;

    /** Reads title, artist, album and cover of the original on `pool` and posts the record to the
        message thread (an empty record when no format reads the file). The receiver decides what a
        cancelled token means. [any thread; returns at once] */
    void readMetadata (juce::ThreadPool& pool, CancellationToken token, std::function<void (FileMetadata)> callback);

    /** Prepares the working copy on `pool` and posts the result to the message thread, unless
        `token` was cancelled. A decode is written under a temporary name and renamed when complete;
        a failed or cancelled decode leaves no partial file, and one that would not leave
        `reservedFreeBytes` free writes nothing and fails. The work folder's earlier copy and its note
        stay as they were until the new copy replaces them. [any thread; returns at once] */
    void prepareWorkingCopy (juce::ThreadPool& pool, CancellationToken token, std::function<void (juce::Result)> callback);

    /** The working copy; empty before `prepareWorkingCopy` has run. [any thread] */
    juce::URL getWorkingCopy() const;

    /** Runs the working-copy job on the calling thread and returns its result. [worker thread] */
    juce::Result prepareWorkingCopyNow (const CancellationToken& token);

    /** Reads the tags on the calling thread. [worker thread] */
    FileMetadata readMetadataNow();

private:
    std::unique_ptr<juce::AudioFormatReader> createReader (const juce::URL& url);

    const juce::URL original;
    const juce::File workFolder;
    juce::AudioFormatManager& formatManager;

    mutable std::mutex lock; // guards the two below
    juce::URL workingCopy;
    juce::String checksum;
};
} // namespace velmora::Lirado
