#include "library/LocalAudioFormatReaderFactory.h"

#include "model/AtomicFileWriter.h"
#include "model/Settings.h"
#include "processors/AudioFileMetadata.h"
#include "processors/DecodeToWavFile.h"

namespace velmora::Lirado
{
namespace
{
/** What a WAV file of the reader's whole length takes on the disk, header aside. */
juce::int64 getDecodedSize (const juce::AudioFormatReader& reader)
{
    const auto bytesPerSample = juce::jmax (2, ((int) reader.bitsPerSample + 7) / 8);
    return juce::jmax ((juce::int64) 0, reader.lengthInSamples) * (juce::int64) reader.numChannels * bytesPerSample + 65536;
}
} // namespace

LocalAudioFormatReaderFactory::LocalAudioFormatReaderFactory (juce::AudioFormatManager& manager, const juce::URL& url,
                                                              const juce::File& folder)
    : original (url),
      workFolder (folder),
      formatManager (manager)
{
}

std::unique_ptr<LocalAudioFormatReaderFactory> LocalAudioFormatReaderFactory::create (juce::AudioFormatManager& manager,
                                                                                      const juce::URL& url)
{
    if (! url.isLocalFile())
        return {};

    return std::make_unique<LocalAudioFormatReaderFactory> (manager, url, Model::Settings::getTempDirectory());
}

juce::URL LocalAudioFormatReaderFactory::getFile() const
{
    return original;
}

juce::String LocalAudioFormatReaderFactory::getFileChecksum()
{
    const std::lock_guard<std::mutex> guard (lock);

    // An empty result is not kept: a file that becomes readable later gets its real checksum.
    if (checksum.isEmpty())
        checksum = getChecksumOfFile (original);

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
    // Only plain files: a folder opens as a stream whose reads fail, which some readers never leave.
    if (! url.isLocalFile() || ! url.getLocalFile().existsAsFile())
        return {};

    auto stream = url.getLocalFile().createInputStream();

    if (stream == nullptr)
        return {};

    return std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (std::move (stream)));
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
    auto stream = originalFile.existsAsFile() ? originalFile.createInputStream() : nullptr;

    if (stream == nullptr)
        return juce::Result::fail (juce::translate ("errorCouldNotOpenFile"));

    // Compared exactly: an upper-case ".WAV" is decoded like any other format.
    if (originalFile.getFileExtension() == ".wav")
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

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (std::move (stream)));

    if (reader != nullptr)
    {
        workFolder.createDirectory();
        const auto freeBytes = workFolder.getBytesFreeOnVolume();

        // A decode that would fill the disk writes nothing: the user's other files need the space.
        if (freeBytes - reservedFreeBytes < getDecodedSize (*reader))
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotDecodeFile", originalFile) + "\n" + juce::translate ("errorDiskFull"));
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

    if (! Model::AtomicFileWriter::replaceWithSynced (temporary.getFile(), target))
        return juce::Result::fail (makeFileErrorMessage ("errorCouldNotDecodeFile", originalFile));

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
