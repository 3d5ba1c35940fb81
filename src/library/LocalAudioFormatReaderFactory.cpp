#include "library/LocalAudioFormatReaderFactory.h"

#include "library/DiskRoom.h"
#include "library/SongRefusal.h"
#include "model/AtomicFileWriter.h"
#include "model/BackgroundFileWork.h"
#include "model/Settings.h"
#include "processors/AudioFileMetadata.h"
#include "processors/AudioFileStructure.h"
#include "processors/DecodeToWavFile.h"
#include "processors/PlausibleLength.h"
#include "processors/SongReader.h"

#include <sys/stat.h>

namespace velmora::Lirado
{
namespace
{
/** Changes whenever the decode would write other samples for the same file: a working copy
    written by another version is decoded again. */
constexpr int decoderVersion = 2;

/** The hidden note beside the working copy that names the source it was decoded from. */
juce::File getSourceNote (const juce::File& workingCopy)
{
    return workingCopy.getSiblingFile ("." + workingCopy.getFileName() + ".source");
}

/** The note's text: the source's checksum, its size in bytes and the decoder version. */
juce::String describeSource (const juce::String& checksum, juce::int64 sizeInBytes)
{
    return checksum + " " + juce::String (sizeInBytes) + " " + juce::String (decoderVersion);
}

/** True when `reader` states more frames than its file bears out (findPlausibleLengthInSamples);
    false for none, and for a file whose chunks are unsound, which the decode refuses anyway. */
bool statesMoreThanItHolds (juce::AudioFormatReader* reader)
{
    if (reader == nullptr || reader->input == nullptr)
        return false;

    const auto held = findPlausibleLengthInSamples (*reader, *reader->input);
    return held >= 0 && held < reader->lengthInSamples;
}

/** What a WAV file of `lengthInSamples` of the reader's frames takes on the disk, header aside. */
juce::int64 getDecodedSize (const juce::AudioFormatReader& reader, juce::int64 lengthInSamples)
{
    const auto bytesPerSample = juce::jmax (2, ((int) reader.bitsPerSample + 7) / 8);
    return juce::jmax ((juce::int64) 0, lengthInSamples) * (juce::int64) reader.numChannels * bytesPerSample + 65536;
}
} // namespace

LocalAudioFormatReaderFactory::LocalAudioFormatReaderFactory (juce::AudioFormatManager& manager, const juce::URL& url,
                                                              const juce::File& folder)
    : original (url),
      workFolder (folder),
      formatManager (manager)
{
}

juce::File LocalAudioFormatReaderFactory::getSourceNoteOf (const juce::File& workingCopy)
{
    return getSourceNote (workingCopy);
}

std::unique_ptr<LocalAudioFormatReaderFactory> LocalAudioFormatReaderFactory::create (juce::AudioFormatManager& manager,
                                                                                      const juce::URL& url)
{
    if (! url.isLocalFile())
        return {};

    return std::make_unique<LocalAudioFormatReaderFactory> (manager, url, Model::Settings::getTempDirectory());
}

bool LocalAudioFormatReaderFactory::isReadInPlace (const juce::File& song)
{
    // Compared exactly: an upper-case ".WAV" is decoded like any other format.
    return song.getFileExtension() == ".wav";
}

bool LocalAudioFormatReaderFactory::holdsNothingToReadInPlace (const juce::File& song, juce::AudioFormatReader& reader)
{
    return isReadInPlace (song) && reader.input != nullptr && findPlausibleLengthInSamples (reader, *reader.input) <= 0;
}

bool LocalAudioFormatReaderFactory::isRegularFile (const juce::File& file)
{
    struct stat status {};
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode);
}

juce::URL LocalAudioFormatReaderFactory::getFile() const
{
    return original;
}

juce::String LocalAudioFormatReaderFactory::getFileChecksum()
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (checksum.isNotEmpty())
            return checksum;
    }

    // Hashed without the lock, which readers of the working copy take; an empty result is not
    // kept: a file that becomes readable later gets its real checksum.
    const auto digest = getChecksumOfFile (original);
    setFileChecksum (digest);
    const std::lock_guard<std::mutex> guard (lock);
    return checksum;
}

void LocalAudioFormatReaderFactory::setFileChecksum (const juce::String& digest)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (checksum.isEmpty())
        checksum = digest;
}

juce::URL LocalAudioFormatReaderFactory::getWorkingCopy() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return workingCopy;
}

std::unique_ptr<juce::AudioFormatReader> LocalAudioFormatReaderFactory::createReader (const juce::URL& url)
{
    // Only regular files: a folder opens as a stream whose reads fail, which some readers never
    // leave; a pipe blocks in its opening, and a device never ends.
    if (! url.isLocalFile() || ! isRegularFile (url.getLocalFile()))
        return {};

    auto stream = url.getLocalFile().createInputStream();

    if (stream == nullptr)
        return {};

    return createSongReader (formatManager, std::move (stream));
}

std::unique_ptr<juce::AudioFormatReader> LocalAudioFormatReaderFactory::createWorkingCopyReader()
{
    return createReader (getWorkingCopy());
}

std::unique_ptr<juce::AudioFormatReader> LocalAudioFormatReaderFactory::createOriginalReader()
{
    return createReader (original);
}

AudioFormatReaderFactory::FileMetadata LocalAudioFormatReaderFactory::readMetadataNow()
{
    FileMetadata record;

    if (auto reader = createOriginalReader())
    {
        auto tags = readAudioFileMetadata (original.getLocalFile(), reader.get());
        record.title = tags.title;
        record.artist = tags.artist;
        record.album = tags.album;
        record.cover = std::move (tags.coverImageData);
    }

    return record;
}

void LocalAudioFormatReaderFactory::readMetadata (juce::ThreadPool& pool, CancellationToken token,
                                                  std::function<void (FileMetadata)> callback)
{
    pool.addJob ([this, token, callback]() mutable
                 {
                     auto record = readMetadataNow();

                     juce::MessageManager::callAsync ([callback, record]
                                                      {
                                                          if (callback)
                                                              callback (record);
                                                      });
                     token = {};
                 });
}

juce::Result LocalAudioFormatReaderFactory::prepareWorkingCopyNow (const CancellationToken& token)
{
    const auto originalFile = original.getLocalFile();
    auto stream = isRegularFile (originalFile) ? originalFile.createInputStream() : nullptr;

    if (stream == nullptr)
        return juce::Result::fail (juce::translate ("errorCouldNotOpenFile"));

    // A file read in place that bears out no frame would get as far as its analysis, which could
    // only say that it failed: it is refused here as the song check refuses it, with its reason.
    if (isReadInPlace (originalFile))
        if (const auto reader = createOriginalReader(); reader != nullptr && holdsNothingToReadInPlace (originalFile, *reader))
            return juce::Result::fail (makeSongRefusedMessage (SongAudioLimits::Verdict::refused, original));

    // Read in place, a WAV file whose header states more frames than it holds (a recording cut off,
    // a data size left at its largest) would be a song as long as the header says, and one whose
    // sizes hide frames it holds (left at 0 by a program writing to a pipe) would be shorter or no
    // song for any other reader: each is decoded like any other format, into a copy of the frames
    // it holds.
    if (isReadInPlace (originalFile) && AudioFileStructure::findWavSizeRepairs (*stream).empty()
        && ! statesMoreThanItHolds (createOriginalReader().get()))
    {
        const std::lock_guard<std::mutex> guard (lock);
        workingCopy = original;
        return juce::Result::ok();
    }

    const auto target = workFolder.getChildFile (StorageNames::workingCopyFile);

    {
        const std::lock_guard<std::mutex> guard (lock);
        workingCopy = juce::URL (target);
    }

    // A working copy decoded from this very file by this decoder is used again: the checksum reads
    // the file once, which costs a fraction of a decode. A copy without a note is decoded again.
    auto sourceChecksum = [this]
    {
        const std::lock_guard<std::mutex> guard (lock);
        return checksum;
    }();

    if (sourceChecksum.isEmpty())
    {
        sourceChecksum = Model::getChecksumOfFileUnlessStopped (originalFile, [&token] { return token.isCancellationRequested(); });
        setFileChecksum (sourceChecksum);
    }

    if (token.isCancellationRequested())
        return juce::Result::ok();

    const auto note = getSourceNote (target);
    const auto source = describeSource (sourceChecksum, originalFile.getSize());

    if (sourceChecksum.isNotEmpty() && target.existsAsFile() && note.loadFileAsString() == source && createReader (juce::URL (target)) != nullptr)
        return juce::Result::ok();

    auto reader = createSongReader (formatManager, std::move (stream));

    if (reader != nullptr)
    {
        // A header claiming more frames than the file's size can hold is damaged: measured against
        // the free space, its length would be taken for a full disk.
        const auto plausibleLength = findPlausibleLengthInSamples (*reader, originalFile.getSize());

        if (plausibleLength < 0)
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotDecodeFile", originalFile) + "\n"
                                       + juce::translate ("errorImplausibleLength"));

        // The decode writes the frames a FLAC stream holds, not the ones its header states
        // (decodeToWavFile): a header stating more must not be measured as a full disk.
        auto lengthToWrite = plausibleLength;

        if (reader->getFormatName() == "FLAC file")
        {
            juce::FileInputStream flacFile (originalFile);
            const auto held = flacFile.openedOk() ? AudioFileStructure::findFlacLengthInSamples (flacFile) : -1;

            if (held >= 0)
                lengthToWrite = held;
        }

        workFolder.createDirectory();
        const auto freeBytes = workFolder.getBytesFreeOnVolume();

        // A decode that would fill the disk writes nothing: the user's other files need the space.
        // The disk may have much room, only not this much: the user is told which disk, and how much.
        if (const auto bytesNeeded = getDecodedSize (*reader, lengthToWrite) + reservedFreeBytes; freeBytes < bytesNeeded)
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotDecodeFile", originalFile) + "\n"
                                       + describeRoomShortage ({ findMountPoint (workFolder), bytesNeeded, freeBytes }, "errorOpenNeedsFreeSpace"));
    }

    // Written under a temporary name: a decode that fails, is cancelled or is killed never leaves a
    // truncated "audio.wav" behind (the temporary file is deleted with this object).
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    auto result = decodeToWavFile (reader.get(), originalFile, temporary.getFile(), token);

    if (result.failed())
        return juce::Result::fail (result.getErrorMessage().replace (temporary.getFile().getFullPathName(), target.getFullPathName()));

    if (token.isCancellationRequested())
        return juce::Result::ok();

    reader.reset();

    // The note goes just before the copy changes, so that a kill from here on leaves a copy without a
    // note. Until then the copy of the song that was open stays as it was, note and all: an open that is
    // refused, fails or is cancelled leaves it for that song to reopen without a decode.
    note.deleteFile();

    if (! Model::AtomicFileWriter::replaceWithSynced (temporary.getFile(), target))
        return juce::Result::fail (makeFileErrorMessage ("errorCouldNotDecodeFile", originalFile));

    // Without the note the copy is simply decoded again next time.
    if (sourceChecksum.isNotEmpty())
        Model::AtomicFileWriter::write (note, [&source] (juce::OutputStream& out) { return out.writeText (source, false, false, nullptr); });

    return juce::Result::ok();
}

void LocalAudioFormatReaderFactory::prepareWorkingCopy (juce::ThreadPool& pool, CancellationToken token,
                                                        std::function<void (juce::Result)> callback)
{
    pool.addJob ([this, token, callback]() mutable
                 {
                     const auto result = prepareWorkingCopyNow (token);

                     if (! token.isCancellationRequested())
                         juce::MessageManager::callAsync ([callback, result]
                                                          {
                                                              if (callback)
                                                                  callback (result);
                                                          });
                     token = {};
                 });
}
} // namespace velmora::Lirado
