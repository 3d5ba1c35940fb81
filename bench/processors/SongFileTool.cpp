// A command-line front end to the song file services, for comparing them with other decoders and for
// feeding them damaged files:
//   song_file_tool decode IN OUT    decodes IN to the WAV file OUT; prints "ok" or the failure message
//                                   (a file that the program's song check refuses, one that no reader
//                                   opens or no regular file fails with the program's message and reason)
//   song_file_tool metadata FILE    prints title, artist, album and the size of the cover in bytes; a
//                                   file that the program's song check refuses fails with its reason
//   song_file_tool levels FILE      runs the level, waveform, spectrogram and normalisation processors
//                                   through the block processor and prints what they found; a file
//                                   that the program would not open as a song fails with the program's
//                                   reason, and any file but a ".wav" one is first decoded into a
//                                   temporary WAV copy, the program's working copy, and that is read
// Exit code 0 on success, 1 on a failure (with its message), 2 for a wrong command line.

#include "kit/EnglishTranslations.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "library/SongRefusal.h"
#include "model/Level.h"
#include "model/NormalizationSpectrum.h"
#include "model/TimedIndexSet.h"
#include "processors/AudioFileBlockProvider.h"
#include "processors/AudioFileMetadata.h"
#include "processors/DecodeToWavFile.h"
#include "processors/NormalizationSpectrumProcessor.h"
#include "processors/PlausibleLength.h"
#include "processors/RmsProcessor.h"
#include "processors/SongAudioLimits.h"
#include "processors/SongReader.h"
#include "processors/SpectrogramProcessor.h"
#include "processors/WaveformProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace
{
using namespace velmora::Lirado;
using BlockProcessor = velmora::ParallelBlockProcessor<juce::AudioBuffer<float>>;

constexpr int blockSizeInFrames = 1024;

void printLine (const juce::String& text)
{
    std::printf ("%s\n", text.toRawUTF8());
}

juce::File fileFromArgument (const char* argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argument));
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    return createSongReader (formats, file);
}

/** The lines the program shows when its song check refuses `file` with `verdict`: "Could not open file",
    the path and the reason (or the sample-rate text alone). */
void printRefusal (SongAudioLimits::Verdict verdict, const juce::File& file)
{
    printLine (makeSongRefusedMessage (verdict, juce::URL (file)));
}

/** What the program's open says of `file` read by `reader` before it decodes or analyses anything:
    its song check, and for a file it reads in place whether the file bears out a frame. */
SongAudioLimits::Verdict checkAsTheProgramDoes (juce::AudioFormatReader* reader, const juce::File& file)
{
    if (reader == nullptr)
        return SongAudioLimits::Verdict::refused;

    const auto verdict = SongAudioLimits::check (*reader);

    if (verdict == SongAudioLimits::Verdict::accepted && LocalAudioFormatReaderFactory::holdsNothingToReadInPlace (file, *reader))
        return SongAudioLimits::Verdict::refused;

    return verdict;
}

int decode (juce::AudioFormatManager& formats, const juce::File& input, const juce::File& output)
{
    auto reader = openReader (formats, input);

    // What the program refuses is refused here alike, with its message and reason, rather than
    // decoded as far as the reader goes or as some other format.
    if (const auto verdict = checkAsTheProgramDoes (reader.get(), input); verdict != SongAudioLimits::Verdict::accepted)
    {
        printRefusal (verdict, input);
        return 1;
    }

    const auto result = decodeToWavFile (reader.get(), input, output, {});
    printLine (result.wasOk() ? juce::String ("ok") : result.getErrorMessage());
    return result.wasOk() ? 0 : 1;
}

int metadata (juce::AudioFormatManager& formats, const juce::File& file)
{
    // The program reads the tags of a song it opens: a file its song check refuses (one that does
    // not exist among them) fails with the program's message, as `levels` and `decode` fail.
    auto reader = openReader (formats, file);
    if (const auto verdict = checkAsTheProgramDoes (reader.get(), file); verdict != SongAudioLimits::Verdict::accepted)
    {
        printRefusal (verdict, file);
        return 1;
    }

    const auto values = readAudioFileMetadata (file, reader.get());
    printLine ("title " + values.title);
    printLine ("artist " + values.artist);
    printLine ("album " + values.album);
    printLine ("coverBytes " + juce::String (static_cast<juce::int64> (values.coverImageData.getSize())));
    return 0;
}

int levels (juce::AudioFormatManager& formats, const juce::File& file)
{
    // The program's own checks before it analyses a song: what the header announces, then as many
    // frames as the file bears out.
    auto reader = openReader (formats, file);
    const auto verdict = checkAsTheProgramDoes (reader.get(), file);
    if (verdict != SongAudioLimits::Verdict::accepted)
    {
        printRefusal (verdict, file);
        return 1;
    }

    // The program reads a song through its working copy: a ".wav" file is its own, anything else is
    // decoded into one first (which also takes a compressed file at the length its frames bear out).
    std::unique_ptr<juce::TemporaryFile> workingCopy;
    if (file.getFileExtension() != ".wav")
    {
        workingCopy = std::make_unique<juce::TemporaryFile> (".wav");
        const auto decoded = decodeToWavFile (reader.get(), file, workingCopy->getFile(), {});
        if (decoded.failed())
        {
            printLine (decoded.getErrorMessage());
            return 1;
        }
        reader = openReader (formats, workingCopy->getFile());
        if (reader == nullptr)
        {
            printLine (makeFileErrorMessage ("errorCouldNotDecodeFile", file));
            return 1;
        }
    }

    const auto lengthInSamples = findPlausibleLengthInSamples (*reader, *reader->input);
    if (lengthInSamples <= 0)
    {
        printLine (makeFileErrorMessage ("errorCouldNotDecodeFile", file));
        return 1;
    }

    const double sampleRate = reader->sampleRate;
    Model::Level level;
    WaveformResult waveform;
    std::vector<Model::TimedIndexSet> spectrogram;
    NormalizationSpectrum spectrum;

    BlockProcessor blockProcessor (std::make_unique<AudioFileBlockProvider> (std::move (reader), blockSizeInFrames, lengthInSamples));
    blockProcessor.addProcessor (std::make_unique<RmsProcessor> (level));
    blockProcessor.addProcessor (std::make_unique<WaveformProcessor> (sampleRate, waveform));
    blockProcessor.addProcessor (std::make_unique<SpectrogramProcessor> (sampleRate, 4096, blockSizeInFrames, spectrogram));
    blockProcessor.addProcessor (std::make_unique<NormalizationSpectrumProcessor> (1024, sampleRate, spectrum));

    if (blockProcessor.process ({}) != BlockProcessor::Outcome::completed)
    {
        printLine (makeFileErrorMessage ("errorCouldNotDecodeFile", file));
        return 1;
    }

    printLine ("level " + juce::String (level.getGain(), 9));
    printLine ("waveformPoints " + juce::String (waveform.container != nullptr ? waveform.container->getNumWaveformSamples() : 0));
    printLine ("waveformGain " + juce::String (waveform.gain, 9));
    printLine ("spectrogramFrames " + juce::String (static_cast<juce::int64> (spectrogram.size())));
    printLine ("firstFrameTime " + (spectrogram.empty() ? juce::String ("none") : juce::String (spectrogram.front().start.inSeconds(), 9)));
    const auto fullRange = spectrum.getNormalizationFactor (velmora::MusicTheory::Frequency (0.0), velmora::MusicTheory::Frequency (sampleRate / 2.0));
    printLine ("factorFullRange " + juce::String (fullRange, 9));
    return 0;
}

int printUsage()
{
    std::fprintf (stderr, "usage: song_file_tool decode IN OUT | metadata FILE | levels FILE\n");
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
        return printUsage();

    installEnglishTranslations();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const juce::String command (argv[1]);

    try
    {
        if (command == "decode" && argc == 4)
            return decode (formats, fileFromArgument (argv[2]), fileFromArgument (argv[3]));
        if (command == "metadata" && argc == 3)
            return metadata (formats, fileFromArgument (argv[2]));
        if (command == "levels" && argc == 3)
            return levels (formats, fileFromArgument (argv[2]));
    }
    catch (const std::exception& error)
    {
        printLine (juce::String ("failed: ") + error.what());
        return 1;
    }

    return printUsage();
}
