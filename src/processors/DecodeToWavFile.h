#pragma once

#include "kit/CancellationToken.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmora::Lirado
{
/** Writes every sample that `reader` delivers into a new WAV file `targetFile` with the reader's sample
    rate, channel count, bit depth and metadata values, replacing an existing file and creating the
    target's folder.

    Failures are failed results whose message is the localised text of a key, ": '", a path and "'":
    "errorCouldNotOpenFile" with the source's path without a reader (or with a reader whose sample rate,
    channel count or length cannot be real, or that reads no frame of a file that is not FLAC),
    "errorCouldNotDeleteFile" with the target's path when the
    old target cannot be removed, "errorCouldNotOpenFile" with the target's path when the file or the
    WAV writer cannot be created, "errorCouldNotDecodeFile" with the source's path when reading or
    writing the samples fails (the incomplete target is then removed). A target that is the source file
    itself is refused ("errorCouldNotOpenFile" with the target's path) before anything is deleted. A
    standard exception gives its own text. When `sourceFile` exists, a length that its size cannot hold
    (findPlausibleLengthInSamples) is limited for uncompressed files and refused for compressed ones
    ("errorCouldNotDecodeFile" with the source's path, before the target is touched, and
    "errorImplausibleLength" on a line of its own when the size is what cannot hold it). A FLAC file
    whose stated length its size could hold gives the frames that really decode, up to its last block
    that decodes (a cut-off file, or a header that states more; a header that states fewer does not
    end them early), with silence in the place of damaged blocks before that (everything after them
    keeps its time), and is refused when none decode. An Ogg Vorbis file of chained streams that
    differ in sample rate or channel count is refused ("errorCouldNotOpenFile" with the source's
    path and "errorChainedStreamsDiffer" on a line of its own) before the target is touched, and so
    is an MP3 file whose sample rate changes part-way (AudioFileStructure::findMpegAudioSampleRates;
    "errorSampleRateChanges" with the first two rates on a line of its own).

    A FLAC file is decoded once, straight into the target, not through `reader`.

    Cancellation on `cancellationToken` is read before and after the whole write (for a FLAC file also
    after each of its frames) and is no failure:
    the result is ok and the target keeps what was written (a WAV file without samples when cancelled
    before the call). `sourceFile` serves only in messages and in the checks above; the caller owns the
    reader. [worker thread] Allocates; blocks on the disk. */
juce::Result decodeToWavFile (juce::AudioFormatReader* reader, const juce::File& sourceFile, const juce::File& targetFile,
                              CancellationToken cancellationToken);

/** The message of a failed file operation: the localised text of `errorKey`, ": '", the full path of
    `file` and "'". [any thread] */
juce::String makeFileErrorMessage (const juce::String& errorKey, const juce::File& file);
} // namespace velmora::Lirado
