#include "processors/DecodeToWavFile.h"

#include "processors/PlausibleLength.h"

#include <exception>
#include <memory>

namespace velmora::Lirado
{
namespace
{
constexpr int outputBufferSizeInBytes = 32768;

// The WAV writer's own copy loop keeps one pointer per channel in a fixed table of 128 entries.
constexpr unsigned int maximumNumChannels = 127;

bool hasPlausibleFormat (const juce::AudioFormatReader& reader)
{
    return reader.sampleRate > 0.0 && std::isfinite (reader.sampleRate) && reader.numChannels > 0
        && reader.numChannels <= maximumNumChannels && reader.lengthInSamples >= 0;
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    return a == b || (a.exists() && a.getLinkedTarget() == b.getLinkedTarget());
}
} // namespace

juce::String makeFileErrorMessage (const juce::String& errorKey, const juce::File& file)
{
    return juce::translate (errorKey) + ": '" + file.getFullPathName() + "'";
}

juce::Result decodeToWavFile (juce::AudioFormatReader* reader, const juce::File& sourceFile, const juce::File& targetFile,
                              CancellationToken cancellationToken)
{
    try
    {
        if (reader == nullptr || ! hasPlausibleFormat (*reader))
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotOpenFile", sourceFile));

        // A header that announces more frames than the file can hold would have us write silence for
        // hours: an uncompressed file gives what it holds, a compressed one is refused. A WAV file
        // whose chunks do not hold a format and some data cannot be opened at all.
        juce::int64 lengthInSamples = reader->lengthInSamples;
        if (sourceFile.existsAsFile())
        {
            juce::FileInputStream source (sourceFile);
            lengthInSamples = source.openedOk() ? findPlausibleLengthInSamples (*reader, source) : -1;

            if (lengthInSamples < 0)
                return juce::Result::fail (makeFileErrorMessage (reader->getFormatName() == "WAV file" ? "errorCouldNotOpenFile" : "errorCouldNotDecodeFile",
                                                                 sourceFile));
        }

        // Deleting the target must never delete the song itself.
        if (isSameFile (targetFile, sourceFile))
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotOpenFile", targetFile));

        if (! targetFile.deleteFile())
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotDeleteFile", targetFile));

        targetFile.getParentDirectory().createDirectory();

        auto stream = std::make_unique<juce::FileOutputStream> (targetFile, outputBufferSizeInBytes);
        if (stream->failedToOpen())
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotOpenFile", targetFile));

        juce::WavAudioFormat wavFormat;
        std::unique_ptr<juce::AudioFormatWriter> writer (wavFormat.createWriterFor (stream.get(), reader->sampleRate, reader->numChannels,
                                                                                     static_cast<int> (reader->bitsPerSample),
                                                                                     reader->metadataValues, 0));
        if (writer == nullptr)
        {
            stream.reset();
            targetFile.deleteFile();
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotOpenFile", targetFile));
        }

        stream.release(); // the writer owns the stream now

        if (cancellationToken.isCancellationRequested())
        {
            writer.reset();
            return juce::Result::ok();
        }

        const bool written = writer->writeFromAudioReader (*reader, 0, lengthInSamples);
        writer.reset(); // completes the file

        if (cancellationToken.isCancellationRequested() || written)
            return juce::Result::ok();

        // An incomplete working copy would look like a whole song to the next reader.
        targetFile.deleteFile();
        return juce::Result::fail (makeFileErrorMessage ("errorCouldNotDecodeFile", sourceFile));
    }
    catch (const std::exception& error)
    {
        return juce::Result::fail (error.what());
    }
}
} // namespace velmora::Lirado
