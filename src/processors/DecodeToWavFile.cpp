#include "processors/DecodeToWavFile.h"

#include "processors/PlausibleLength.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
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

/** The number of frames of the FLAC file `file` that decode without fault, counted from its start
    up to the end of its data or the first damaged or missing frame; -1 when it is no FLAC stream.
    Stops early, with what it counted, when `token` is cancelled. */
juce::int64 countDecodableFlacFrames (const juce::File& file, const CancellationToken& token)
{
    struct Count
    {
        juce::int64 frames = 0;
        bool damaged = false;
    };

    const auto onWrite = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*, void* data)
    {
        auto& count = *static_cast<Count*> (data);

        if (count.damaged)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        count.frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };

    const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    { static_cast<Count*> (data)->damaged = true; };

    std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (FLAC__stream_decoder_new(),
                                                                                          &FLAC__stream_decoder_delete);
    Count count;

    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), onWrite, nullptr, onError, &count)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return -1;

    if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()) || count.damaged)
        return -1;

    while (! count.damaged && ! token.isCancellationRequested())
    {
        if (! FLAC__stream_decoder_process_single (decoder.get()))
            break;

        const auto state = FLAC__stream_decoder_get_state (decoder.get());

        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
            break;
    }

    FLAC__stream_decoder_finish (decoder.get());
    return count.frames;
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
            const auto isFlac = reader->getFormatName() == "FLAC file";
            juce::FileInputStream source (sourceFile);
            // A FLAC header is checked against the file's size only: what its stream really holds is
            // counted below, frame by frame.
            lengthInSamples = ! source.openedOk() ? -1
                              : isFlac            ? findPlausibleLengthInSamples (*reader, source.getTotalLength())
                                                  : findPlausibleLengthInSamples (*reader, source);

            if (lengthInSamples < 0)
                return juce::Result::fail (makeFileErrorMessage (reader->getFormatName() == "WAV file" ? "errorCouldNotOpenFile" : "errorCouldNotDecodeFile",
                                                                 sourceFile));

            // The FLAC reader fills whatever it cannot decode (a cut-off file, lost sync, a header
            // that claims more) with silence up to the header's length: the copy takes only the
            // frames that decode, as for a cut-off MP3 or Ogg file, and a file of which nothing
            // decodes is refused.
            if (isFlac)
            {
                const auto decodable = countDecodableFlacFrames (sourceFile, cancellationToken);

                if (decodable <= 0 && ! cancellationToken.isCancellationRequested())
                    return juce::Result::fail (makeFileErrorMessage ("errorCouldNotDecodeFile", sourceFile));

                lengthInSamples = std::max<juce::int64> (0, decodable);
            }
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
