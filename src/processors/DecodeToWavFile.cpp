#include "processors/DecodeToWavFile.h"

#include "processors/PlausibleLength.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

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

/** What one pass over a FLAC file delivered. */
struct FlacCopy
{
    juce::int64 frames = -1; ///< frames written, up to the first damaged or missing one; -1 when no FLAC stream
    bool writeFailed = false;
};

/** Decodes the FLAC file `file` once, from its start up to the end of its data or the first damaged
    or missing frame, and hands every frame to `writer` as the framework's FLAC reader delivers it
    (left-justified 32-bit integers; frames past `statedLength` as silence, as that reader gives them).
    Stops early, with what it wrote, when `token` is cancelled or the writer fails. */
FlacCopy copyDecodableFlacFrames (const juce::File& file, juce::AudioFormatWriter& writer, unsigned int numChannels,
                                  unsigned int bitsPerSample, juce::int64 statedLength, const CancellationToken& token)
{
    struct State
    {
        State (juce::AudioFormatWriter& writerToUse, const CancellationToken& tokenToUse) : writer (writerToUse), token (tokenToUse) {}

        juce::AudioFormatWriter& writer;
        const CancellationToken& token;
        unsigned int numChannels = 0;
        int bitsToShift = 0;
        juce::int64 statedLength = 0;
        juce::int64 frames = 0;
        bool damaged = false;
        bool writeFailed = false;
        std::vector<std::vector<int>> channels;
        std::vector<const int*> pointers;
    };

    const auto onWrite = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const* buffer, void* data)
    {
        auto& state = *static_cast<State*> (data);

        if (state.damaged || state.token.isCancellationRequested())
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        const auto blockSize = static_cast<std::size_t> (frame->header.blocksize);
        const auto frameChannels = std::max (1u, frame->header.channels);

        for (unsigned int c = 0; c < state.numChannels; ++c)
        {
            auto& out = state.channels[c];
            if (out.size() < blockSize)
                out.resize (blockSize);

            // A frame with fewer channels than the stream states repeats its last one.
            const auto* in = buffer[std::min (c, frameChannels - 1)];

            for (std::size_t i = 0; i < blockSize; ++i)
            {
                const auto position = state.frames + static_cast<juce::int64> (i);
                out[i] = position < state.statedLength ? static_cast<int> (static_cast<juce::uint32> (in[i]) << state.bitsToShift) : 0;
            }

            state.pointers[c] = out.data();
        }

        if (! state.writer.write (state.pointers.data(), static_cast<int> (blockSize)))
        {
            state.writeFailed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        state.frames += static_cast<juce::int64> (blockSize);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };

    const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    { static_cast<State*> (data)->damaged = true; };

    std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (FLAC__stream_decoder_new(),
                                                                                          &FLAC__stream_decoder_delete);
    State state (writer, token);
    state.numChannels = numChannels;
    state.bitsToShift = 32 - static_cast<int> (bitsPerSample);
    state.statedLength = statedLength;
    state.channels.resize (numChannels);
    state.pointers.assign (numChannels + 1, nullptr); // the writer's table ends with a null entry

    if (decoder == nullptr || bitsPerSample == 0 || bitsPerSample > 32
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), onWrite, nullptr, onError, &state)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return {};

    if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()) || state.damaged)
        return {};

    while (! state.damaged && ! state.writeFailed && ! token.isCancellationRequested())
    {
        if (! FLAC__stream_decoder_process_single (decoder.get()))
            break;

        const auto decoderState = FLAC__stream_decoder_get_state (decoder.get());

        if (decoderState == FLAC__STREAM_DECODER_END_OF_STREAM || decoderState == FLAC__STREAM_DECODER_ABORTED)
            break;
    }

    FLAC__stream_decoder_finish (decoder.get());
    return { state.frames, state.writeFailed };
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
        bool decodeFlacDirectly = false;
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
            {
                auto message = makeFileErrorMessage (reader->getFormatName() == "WAV file" ? "errorCouldNotOpenFile" : "errorCouldNotDecodeFile", sourceFile);

                // A compressed header that claims more frames than the file's size can hold is named
                // as the cause, as the song's open names it (an uncompressed one is read as far as it goes).
                if (source.openedOk() && findPlausibleLengthInSamples (*reader, source.getTotalLength()) < 0)
                    message << "\n" << juce::translate ("errorImplausibleLength");

                return juce::Result::fail (message);
            }

            // The FLAC reader fills whatever it cannot decode (a cut-off file, lost sync, a header
            // that claims more) with silence up to the header's length: the copy takes only the
            // frames that decode, as for a cut-off MP3 or Ogg file, and a file of which nothing
            // decodes is refused. The file is decoded once, straight into the copy, below.
            decodeFlacDirectly = isFlac;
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

        bool written = false;
        if (decodeFlacDirectly)
        {
            const auto copy = copyDecodableFlacFrames (sourceFile, *writer, reader->numChannels, reader->bitsPerSample,
                                                       reader->lengthInSamples, cancellationToken);
            written = copy.frames > 0 && ! copy.writeFailed;
        }
        else
        {
            written = writer->writeFromAudioReader (*reader, 0, lengthInSamples);
        }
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
