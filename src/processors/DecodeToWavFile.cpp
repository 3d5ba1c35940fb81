#include "processors/DecodeToWavFile.h"

#include "model/CheckedFileOutputStream.h"
#include "processors/AudioFileStructure.h"
#include "processors/PlausibleLength.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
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
    juce::int64 frames = -1;       ///< frames written, silence in place of damaged ones included; -1 when no FLAC stream
    juce::int64 decodedFrames = 0; ///< of these, the frames of blocks that decoded intact
    bool writeFailed = false;
};

/** The offset of the first byte pair at or after `from` of `file` that could start a FLAC frame (the
    frame sync code), or -1 when there is none. [worker thread] */
juce::int64 findNextFlacSync (juce::FileInputStream& file, juce::int64 from)
{
    std::vector<juce::uint8> chunk (65536);
    juce::int64 position = from;

    while (file.setPosition (position))
    {
        const auto read = file.read (chunk.data(), static_cast<int> (chunk.size()));

        if (read < 2)
            return -1;

        for (int i = 0; i + 1 < read; ++i)
            if (chunk[(size_t) i] == 0xff && (chunk[(size_t) i + 1] & 0xfe) == 0xf8)
                return position + i;

        position += read - 1;
    }

    return -1;
}

/** Decodes the FLAC file `file` once, from its start to the end of its data, and hands every frame to
    `writer` as the framework's FLAC reader delivers it (left-justified 32-bit integers; frames past
    `statedLength` as silence, as that reader gives them past its header's length: the caller passes
    the larger of that length and the frames the stream holds).

    A block that does not decode (its checksum fails, its header is broken, or its bytes are lost) is
    left out: the decoder goes on at the next frame header after the last intact block (a false one in
    damaged bytes fails in its turn, and the search goes on after it), and the next intact block is
    written at the place its header's sample number gives it, after silence for what was lost. A
    damaged stretch in the middle so keeps the song's length and the time of everything after it.
    Nothing is written past the last intact block (a file cut off ends there). A block that would go
    back before what is written, or whose place lies past `statedLength`, is taken for a false header
    and left out. Stops early, with what it wrote, when `token` is cancelled or the writer fails. */
FlacCopy copyDecodableFlacFrames (const juce::File& file, juce::AudioFormatWriter& writer, unsigned int numChannels,
                                  unsigned int bitsPerSample, juce::int64 statedLength, const CancellationToken& token)
{
    struct State
    {
        State (const juce::File& fileToRead, juce::AudioFormatWriter& writerToUse, const CancellationToken& tokenToUse)
            : input (fileToRead), writer (writerToUse), token (tokenToUse)
        {
        }

        /** Writes `count` frames of silence; false when the writer fails. */
        bool writeSilence (juce::int64 count)
        {
            while (count > 0)
            {
                const auto chunk = static_cast<std::size_t> (std::min<juce::int64> (count, 8192));

                for (unsigned int c = 0; c < numChannels; ++c)
                {
                    auto& out = channels[c];
                    if (out.size() < chunk)
                        out.resize (chunk);
                    std::fill (out.begin(), out.begin() + static_cast<std::ptrdiff_t> (chunk), 0);
                    pointers[c] = out.data();
                }

                if (! writer.write (pointers.data(), static_cast<int> (chunk)))
                    return false;

                frames += static_cast<juce::int64> (chunk);
                count -= static_cast<juce::int64> (chunk);
            }

            return true;
        }

        juce::FileInputStream input;
        juce::AudioFormatWriter& writer;
        const CancellationToken& token;
        unsigned int numChannels = 0;
        int bitsToShift = 0;
        juce::int64 statedLength = 0;
        juce::int64 frames = 0;
        juce::int64 decodedFrames = 0;
        bool damaged = false;           ///< the decoder reported damage since it last went on from a known place
        bool writeFailed = false;
        FLAC__uint64 afterLastIntact = 0; /// the file offset where the last intact block (or the metadata) ended
        std::vector<std::vector<int>> channels;
        std::vector<const int*> pointers;
    };

    const auto onRead = [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        auto& state = *static_cast<State*> (data);
        const auto read = state.input.read (buffer, static_cast<int> (std::min<size_t> (*bytes, 1 << 20)));
        *bytes = read > 0 ? static_cast<size_t> (read) : 0;
        return read > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };

    const auto onTell = [] (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
    {
        *offset = static_cast<FLAC__uint64> (static_cast<State*> (data)->input.getPosition());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    };

    const auto onWrite = [] (const FLAC__StreamDecoder* flac, const FLAC__Frame* frame, const FLAC__int32* const* buffer, void* data)
    {
        auto& state = *static_cast<State*> (data);

        // After damage the decoder's own search hands on silence or what it found next: the block
        // is sought again from the last intact one instead (see below).
        if (state.damaged || state.token.isCancellationRequested())
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        const auto blockSize = static_cast<std::size_t> (frame->header.blocksize);
        const auto start = frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                               ? static_cast<juce::int64> (frame->header.number.sample_number)
                               : state.frames;

        if (start < state.frames)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;

        if (start > state.frames)
        {
            if (start + static_cast<juce::int64> (blockSize) > state.statedLength)
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;

            if (! state.writeSilence (start - state.frames))
            {
                state.writeFailed = true;
                return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            }
        }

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
        state.decodedFrames += static_cast<juce::int64> (blockSize);
        FLAC__stream_decoder_get_decode_position (flac, &state.afterLastIntact);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };

    const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    { static_cast<State*> (data)->damaged = true; };

    std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (FLAC__stream_decoder_new(),
                                                                                          &FLAC__stream_decoder_delete);
    State state (file, writer, token);
    state.numChannels = numChannels;
    state.bitsToShift = 32 - static_cast<int> (bitsPerSample);
    state.statedLength = statedLength;
    state.channels.resize (numChannels);
    state.pointers.assign (numChannels + 1, nullptr); // the writer's table ends with a null entry

    if (decoder == nullptr || state.input.failedToOpen() || bitsPerSample == 0 || bitsPerSample > 32
        || FLAC__stream_decoder_init_stream (decoder.get(), onRead, nullptr, onTell, nullptr, nullptr, onWrite, nullptr, onError, &state)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return {};

    if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()) || state.damaged
        || ! FLAC__stream_decoder_get_decode_position (decoder.get(), &state.afterLastIntact))
    {
        FLAC__stream_decoder_finish (decoder.get());
        return {};
    }

    // Where the search for the next frame after damage went on last; it only ever moves forward.
    juce::int64 lastResumed = -1;

    while (! state.writeFailed && ! token.isCancellationRequested())
    {
        const auto processed = FLAC__stream_decoder_process_single (decoder.get());
        const auto decoderState = FLAC__stream_decoder_get_state (decoder.get());

        if (state.damaged && ! state.writeFailed && ! token.isCancellationRequested())
        {
            // The decoder goes on at the next frame sync code after the last intact block (after the
            // last place it went on from, which held no intact block either).
            const auto from = std::max (static_cast<juce::int64> (state.afterLastIntact) + 1, lastResumed + 1);
            const auto next = findNextFlacSync (state.input, from);

            if (next < 0 || ! state.input.setPosition (next) || ! FLAC__stream_decoder_flush (decoder.get()))
                break;

            lastResumed = next;
            state.damaged = false;
            continue;
        }

        if (! processed || decoderState == FLAC__STREAM_DECODER_END_OF_STREAM || decoderState == FLAC__STREAM_DECODER_ABORTED)
            break;
    }

    FLAC__stream_decoder_finish (decoder.get());
    return { state.frames, state.decodedFrames, state.writeFailed };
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
        juce::int64 flacFramesToWrite = reader->lengthInSamples;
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

            // A reader that finds no frame where the file holds some (one that follows a WAV file's
            // sizes left at 0) would give a working copy of nothing.
            if (lengthInSamples < 0 || (lengthInSamples == 0 && ! isFlac))
            {
                auto message = makeFileErrorMessage (reader->getFormatName() == "WAV file" ? "errorCouldNotOpenFile" : "errorCouldNotDecodeFile", sourceFile);

                // A compressed header that claims more frames than the file's size can hold is named
                // as the cause, as the song's open names it (an uncompressed one is read as far as it goes).
                if (source.openedOk() && findPlausibleLengthInSamples (*reader, source.getTotalLength()) < 0)
                    message << "\n" << juce::translate ("errorImplausibleLength");

                return juce::Result::fail (message);
            }

            // Streams chained one after another that change their sample rate or channel count
            // would be read at the first one's: the rest at the wrong speed and pitch, or with
            // channels that are not there.
            if (reader->getFormatName() == "Ogg-Vorbis file")
            {
                const auto streams = AudioFileStructure::readOggVorbisStreamFormats (source);
                const auto differs = [&streams] (const AudioFileStructure::OggVorbisStreamFormat& format)
                { return format.numChannels != streams.front().numChannels || format.sampleRate != streams.front().sampleRate; };

                if (! streams.empty() && std::any_of (streams.begin(), streams.end(), differs))
                    return juce::Result::fail (makeFileErrorMessage ("errorCouldNotOpenFile", sourceFile) + "\n"
                                               + juce::translate ("errorChainedStreamsDiffer"));
            }

            // The MP3 reader keeps the first frame's rate: frames of another rate joined after them
            // would be dropped, or played at the wrong speed and pitch.
            if (reader->getFormatName() == "MP3 file")
                if (const auto rates = AudioFileStructure::findMpegAudioSampleRates (source); rates.size() > 1)
                    return juce::Result::fail (makeFileErrorMessage ("errorCouldNotOpenFile", sourceFile) + "\n"
                                               + juce::translate ("errorSampleRateChanges")
                                                     .replaceFirstOccurrenceOf ("%", juce::String (rates[0]))
                                                     .replaceFirstOccurrenceOf ("%", juce::String (rates[1])));

            // The FLAC reader fills whatever it cannot decode (a cut-off file, lost sync, a header
            // that claims more) with silence up to the header's length: the copy ends with the last
            // block that decodes, as for a cut-off MP3 or Ogg file, a damaged stretch before it
            // becomes silence in its place, and a file of which nothing decodes is refused. A header
            // that counts fewer frames than the stream holds does not end the copy early: every
            // frame up to the last intact one is written. The file is decoded once, straight into
            // the copy, below.
            decodeFlacDirectly = isFlac;

            if (isFlac && source.openedOk())
                if (const auto held = AudioFileStructure::findFlacLengthInSamples (source);
                    held > flacFramesToWrite && held / maximumFramesPerCompressedByte <= source.getTotalLength())
                    flacFramesToWrite = held;
        }

        // Deleting the target must never delete the song itself.
        if (isSameFile (targetFile, sourceFile))
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotOpenFile", targetFile));

        if (! targetFile.deleteFile())
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotDeleteFile", targetFile));

        targetFile.getParentDirectory().createDirectory();

        // A write the system takes only partly is written on, or fails the stream for good. The writer
        // deletes the stream it is given: it gets one that forwards to the checked stream.
        auto output = std::make_unique<Model::CheckedFileOutputStream> (targetFile, outputBufferSizeInBytes);
        if (! output->openedOk())
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotOpenFile", targetFile));

        auto stream = std::make_unique<Model::ForwardingOutputStream> (*output);
        juce::WavAudioFormat wavFormat;
        std::unique_ptr<juce::AudioFormatWriter> writer (wavFormat.createWriterFor (stream.get(), reader->sampleRate, reader->numChannels,
                                                                                     static_cast<int> (reader->bitsPerSample),
                                                                                     reader->metadataValues, 0));
        if (writer == nullptr)
        {
            stream.reset();
            output.reset();
            targetFile.deleteFile();
            return juce::Result::fail (makeFileErrorMessage ("errorCouldNotOpenFile", targetFile));
        }

        stream.release(); // the writer owns the forwarding stream now

        if (cancellationToken.isCancellationRequested())
        {
            writer.reset();
            return juce::Result::ok();
        }

        bool written = false;
        if (decodeFlacDirectly)
        {
            const auto copy = copyDecodableFlacFrames (sourceFile, *writer, reader->numChannels, reader->bitsPerSample,
                                                       flacFramesToWrite, cancellationToken);
            written = copy.decodedFrames > 0 && ! copy.writeFailed;
        }
        else
        {
            written = writer->writeFromAudioReader (*reader, 0, lengthInSamples);
        }

        // The writer's last block and its header reach the file only when the stream is flushed, and
        // the writer does not report that flush: the stream is finished here once the writer completed
        // the file, and the file must then hold every byte handed over.
        juce::String cause;

        if (written && ! cancellationToken.isCancellationRequested())
            written = writer->flush();

        writer.reset(); // completes the file

        if (written && ! cancellationToken.isCancellationRequested())
            written = output->finish();

        if (output->failed())
            cause = output->getFailure();

        output.reset();

        if (cancellationToken.isCancellationRequested() || written)
            return juce::Result::ok();

        // An incomplete working copy would look like a whole song to the next reader.
        targetFile.deleteFile();
        return juce::Result::fail (makeFileErrorMessage ("errorCouldNotDecodeFile", sourceFile) + (cause.isNotEmpty() ? "\n" + cause : juce::String()));
    }
    catch (const std::exception& error)
    {
        return juce::Result::fail (error.what());
    }
}
} // namespace velmora::Lirado
