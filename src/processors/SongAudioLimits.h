#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace velmora::Lirado
{
/** The audio that opens as a song: the range of sample rates and channel counts the analysis and the
    engine handle, and a header the file bears out. The program checks every song against it before
    anything reads the song's samples, and so do the tools that run the program's analysis. */
struct SongAudioLimits
{
    /** Lowest and highest sample rate in Hz, and most channels. */
    static constexpr double minimumSampleRate = 11025.0;
    static constexpr double maximumSampleRate = 768000.0;
    static constexpr int maximumChannels = 32;

    enum class Verdict
    {
        accepted,
        sampleRateTooLow,      ///< refused with a message of its own
        impossibleWavFormat,   ///< a WAV format chunk whose fields cannot be true; refused with its own reason
        refused                ///< no sample rate, too high a one, no channel or too many, or no frame
    };

    /** Checks what `reader` announces. A WAV or AIFF file that announces more frames than it holds
        (cut off while it was written, or its data size left at its largest) is not refused: it opens
        with the frames it holds (findPlausibleLengthInSamples). A WAV file's format
        chunk is read through the reader's stream (its position put back): a sample size other than
        8, 16, 24 or 32 bits for integer samples or 32 or 64 bits for floating-point ones, or a
        block size other than channels times bytes per sample, cannot be true, and the framework's
        reader would take such a file for a song of another length or of silence. A WAVE file that
        another format's reader took (the WAV reader refused its sample format) is refused. Nothing
        else is read. [any thread] No allocation. */
    static Verdict check (const juce::AudioFormatReader& reader) noexcept;

    /** The reason, localised, that the program gives for refusing the song that `file` streams with
        `verdict` (what check said, or `refused` when no reader opens the file): for
        `impossibleWavFormat` the damaged header ("errorImpossibleWavFormat"); for `refused`, a WAV
        file in a sample format that the framework's reader does not decode names that format
        ("errorUnsupportedWavFormat": 64-bit floating point, A-law, µ-law, ADPCM, MPEG, GSM or the
        format's code), a WAV format chunk whose fields cannot be true is the damaged header, and
        anything else is not audio the program can decode ("errorFileNotDecodable"). Empty for
        `accepted` and `sampleRateTooLow` (which has a message of its own). Reads at most a WAV
        file's chunk headers up to its format chunk; the stream's position is put back.
        [any thread; allocates] */
    static juce::String describeRefusal (Verdict verdict, juce::InputStream& file);

    /** The length in seconds of the song that `reader` reads from its stream, as far as the file
        bears it out (findPlausibleLengthInSamples); nothing when check refuses the audio, the reader
        has no stream or the file bears out no frame. [any thread; reads the file as
        findPlausibleLengthInSamples does] */
    static std::optional<double> findLengthInSeconds (const juce::AudioFormatReader& reader);
};
} // namespace velmora::Lirado
