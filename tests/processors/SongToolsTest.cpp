// The song file tool's level analysis and the analysis evaluation program, run as programs on small WAV
// files written here, a sound one and damaged ones whose headers claim what no song the program opens
// has: the damaged ones fail at once, as the program refuses them, instead of being analysed as far as
// the header says. Both tools and the program agree on every refusal, damaged FLAC files and a file that
// does not exist among them: the same message, naming the file and the reason (the tags too are read
// only from a file the program opens). A WAV file that states
// more data than it holds, and an MP3 whose VBR tag counts fewer or more frames than it holds, open in
// each with the frames they hold.
#include "NamedPipe.h"
#include "TaggedWavFiles.h"
#include "TestSignals.h"
#include "UnderstatedAudioFiles.h"
#include "UniqueTemporaryFolder.h"
#include "UnreadableWavFiles.h"

#include "kit/EnglishTranslations.h"
#include "processors/PlausibleLength.h"
#include "processors/SongAudioLimits.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace
{
using lirado::test::WavData;

/** A tone of `seconds` at `rate` Hz on `channels` channels. */
WavData makeTone (double rate, int channels, double seconds)
{
    WavData data { rate, channels, {} };
    const auto frames = static_cast<std::size_t> (rate * seconds);
    data.interleavedSamples.resize (frames * static_cast<std::size_t> (channels));
    for (std::size_t i = 0; i < data.interleavedSamples.size(); ++i)
        data.interleavedSamples[i] = 0.3f * static_cast<float> (std::sin (0.05 * static_cast<double> (i / static_cast<std::size_t> (channels))));
    return data;
}

/** Overwrites the 32-bit little-endian field at `offset` of the canonical 44-byte header of `file`. */
void patchHeaderField (const juce::File& file, juce::int64 offset, std::uint32_t value)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), static_cast<size_t> (offset + 4));
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t> (offset + i)] = static_cast<char> ((value >> (8 * i)) & 0xff);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

struct ToolRun
{
    bool ended = false;
    int exitCode = -1;
    juce::String output;
};

/** Runs `arguments`, its output going into a file in `folder`; stops it when it has not ended within
    `boundMs` (two minutes unless given). */
ToolRun runTool (const juce::StringArray& arguments, const juce::File& folder, int boundMs = 120000)
{
    const auto outputFile = folder.getNonexistentChildFile ("output", ".txt");
    juce::StringArray command { "/bin/sh", "-c", "out=$1; shift; exec \"$@\" > \"$out\" 2>&1", "sh", outputFile.getFullPathName() };
    command.addArray (arguments);

    ToolRun run;
    juce::ChildProcess process;
    if (! process.start (command, 0))
        return run;

    run.ended = process.waitForProcessToFinish (boundMs);
    if (! run.ended)
        process.kill();
    run.exitCode = static_cast<int> (process.getExitCode());
    run.output = outputFile.loadFileAsString();
    return run;
}

TEST (SongTools, RefuseWavFilesThatTheProgramRefuses)
{
    const auto folder = lirado::test::createUniqueTemporaryFolder ("song-tools");
    ASSERT_TRUE (folder.isDirectory());

    constexpr auto dataSizeOffset = 40;
    const struct
    {
        const char* what;
        WavData audio;
        std::function<void (const juce::File&)> damage;
        bool refused;
    } cases[] = {
        { "a sound file", makeTone (44100.0, 1, 3.0), {}, false },
        { "a sample rate of 8 kHz", makeTone (8000.0, 1, 3.0), {}, true },
        { "a sample rate of 1 Hz", makeTone (1.0, 1, 2000.0), {}, true },
        { "32 channels", makeTone (44100.0, 32, 1.0), {}, false },
        { "64 channels", makeTone (44100.0, 64, 0.5), {}, true },
        // Opened with the frames it holds, as a recording cut off.
        { "a data chunk claiming a thousand times the frames held",
          makeTone (44100.0, 1, 1.0),
          [] (const juce::File& file) { patchHeaderField (file, dataSizeOffset, 44100u * 2u * 1000u); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '_') + ".wav");
        ASSERT_TRUE (lirado::test::writeWavFile (file.getFullPathName().toStdString(), c.audio));
        if (c.damage)
            c.damage (file);
        const auto sound = ! c.refused;

        const auto levels = runTool ({ SONG_FILE_TOOL, "levels", file.getFullPathName() }, folder);
        ASSERT_TRUE (levels.ended);
        EXPECT_EQ (levels.exitCode, sound ? 0 : 1) << levels.output;
        EXPECT_EQ (levels.output.contains ("spectrogramFrames"), sound) << levels.output;

        const auto analysis = runTool ({ ANALYSIS_EVAL_TOOL, file.getFullPathName() }, folder);
        ASSERT_TRUE (analysis.ended);
        EXPECT_EQ (analysis.exitCode, sound ? 0 : 1) << analysis.output.substring (0, 2000);
        EXPECT_TRUE (analysis.output.contains (sound ? "status ok\n" : "status failed")) << analysis.output.substring (0, 2000);
        EXPECT_EQ (analysis.output.contains ("\ndurationSeconds " + juce::String (c.audio.getNumFrames() / c.audio.sampleRateHz, 6) + "\n"), sound)
            << analysis.output.substring (0, 2000);
    }

    folder.deleteRecursively();
}

/** Overwrites the 16-bit little-endian field at `offset` of the canonical 44-byte header of `file`. */
void patchShortField (const juce::File& file, juce::int64 offset, std::uint16_t value)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), static_cast<size_t> (offset + 2));
    bytes[static_cast<size_t> (offset)] = static_cast<char> (value & 0xff);
    bytes[static_cast<size_t> (offset + 1)] = static_cast<char> (value >> 8);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

TEST (SongTools, WavFieldsThatCannotBeTrueAreRefusedWithTheReason)
{
    const auto folder = lirado::test::createUniqueTemporaryFolder ("song-tools");
    ASSERT_TRUE (folder.isDirectory());

    // Eight seconds of 16-bit stereo whose format chunk then states what no WAV file holds.
    constexpr auto formatTagOffset = 20, blockSizeOffset = 32, bitsPerSampleOffset = 34;
    const struct
    {
        const char* what;
        juce::int64 offset;
        std::uint16_t value;
    } cases[] = {
        { "7 bits per sample", bitsPerSampleOffset, 7 },
        { "float of 16 bits", formatTagOffset, 3 },
        { "a block of 3 bytes", blockSizeOffset, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '_') + ".wav");
        ASSERT_TRUE (lirado::test::writeWavFile (file.getFullPathName().toStdString(), makeTone (44100.0, 2, 8.0)));
        patchShortField (file, c.offset, c.value);

        const auto levels = runTool ({ SONG_FILE_TOOL, "levels", file.getFullPathName() }, folder);
        ASSERT_TRUE (levels.ended);
        EXPECT_EQ (levels.exitCode, 1) << levels.output;
        EXPECT_TRUE (levels.output.contains ("Its header states a sample format that no WAV file has")) << levels.output;

        const auto analysis = runTool ({ ANALYSIS_EVAL_TOOL, file.getFullPathName() }, folder);
        ASSERT_TRUE (analysis.ended);
        EXPECT_EQ (analysis.exitCode, 1) << analysis.output.substring (0, 2000);
        EXPECT_TRUE (analysis.output.contains ("status failed Could not open file: " + file.getFullPathName()
                                               + " Its header states a sample format that no WAV file has"))
            << analysis.output.substring (0, 2000);
    }

    folder.deleteRecursively();
}

/** Writes `audio` at `rate` into `file` as 24-bit FLAC, its header then claiming 2^36 - 1 frames. */
bool writeFlacClaimingTooMuch (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    {
        juce::FlacAudioFormat flac;
        auto out = file.createOutputStream();
        if (out == nullptr)
            return false;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (out.get(), rate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
        if (writer == nullptr)
            return false;
        out.release();
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 26)
        return false;
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    // The stream information's 36-bit total of samples ends the 8 bytes from offset 18.
    data[21] |= 0x0f;
    data[22] = data[23] = data[24] = data[25] = 0xff;
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

/** 8 s of 24-bit stereo noise at 192 kHz (some 9 MB): a claim its size could hold, which no frame of the
    stream bears out. */
bool writeNoiseFlacClaimingTooMuch (const juce::File& file)
{
    constexpr int rate = 192000, frames = 8 * rate;
    juce::AudioBuffer<float> noise (2, frames);
    juce::Random random (36);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            noise.setSample (channel, i, 0.9f * (2.0f * random.nextFloat() - 1.0f));
    return writeFlacClaimingTooMuch (file, noise, rate);
}

/** 8 s of a 24-bit stereo 440 Hz sine at 44.1 kHz: a tone packs into far fewer bytes than such a claim
    needs, so its size cannot hold it. */
bool writeToneFlacClaimingTooMuch (const juce::File& file)
{
    constexpr int rate = 44100, frames = 8 * rate;
    juce::AudioBuffer<float> tone (2, frames);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            tone.setSample (channel, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate));
    return writeFlacClaimingTooMuch (file, tone, rate);
}

/** What the program's own song check says of `file`: its verdict and the reason it gives. */
std::pair<velmora::Lirado::SongAudioLimits::Verdict, juce::String> checkAsTheProgram (const juce::File& file)
{
    using velmora::Lirado::SongAudioLimits;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    auto verdict = reader != nullptr ? SongAudioLimits::check (*reader) : SongAudioLimits::Verdict::refused;

    // A ".wav" file is read where it lies: one whose reader finds no frame that the file bears out
    // is refused before its analysis.
    if (verdict == SongAudioLimits::Verdict::accepted && file.getFileExtension() == ".wav"
        && velmora::Lirado::findPlausibleLengthInSamples (*reader, *reader->input) <= 0)
        verdict = SongAudioLimits::Verdict::refused;

    juce::FileInputStream stream (file);
    return { verdict, stream.openedOk() ? SongAudioLimits::describeRefusal (verdict, stream) : juce::String() };
}

TEST (SongTools, DamagedFlacKeepsItsLengthInEveryTool)
{
    // Eight seconds of a noisy 16-bit stereo tone as FLAC, then 20000 bytes at its middle overwritten
    // with zeros: every tool decodes it as the program does, at its whole length.
    const auto folder = lirado::test::createUniqueTemporaryFolder ("song-tools");
    ASSERT_TRUE (folder.isDirectory());
    constexpr int rate = 44100, frames = 8 * rate;
    const auto flac = folder.getChildFile ("damaged in the middle.flac");
    {
        juce::Random random (9);
        juce::AudioBuffer<float> tone (2, frames);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < frames; ++i)
                tone.setSample (channel, i, 0.4f * (float) std::sin (0.03 * i) + 0.1f * (random.nextFloat() - 0.5f));

        auto out = flac.createOutputStream();
        ASSERT_NE (out, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (out.get(), rate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, frames));
    }
    juce::MemoryBlock bytes;
    ASSERT_TRUE (flac.loadFileAsData (bytes));
    std::memset (static_cast<char*> (bytes.getData()) + bytes.getSize() / 2, 0, 20000);
    ASSERT_TRUE (flac.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto output = folder.getChildFile ("decoded.wav");
    const auto decode = runTool ({ SONG_FILE_TOOL, "decode", flac.getFullPathName(), output.getFullPathName() }, folder);
    ASSERT_TRUE (decode.ended);
    EXPECT_EQ (decode.output, "ok\n");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> decoded (wav.createReaderFor (output.createInputStream().release(), true));
    ASSERT_NE (decoded, nullptr);
    EXPECT_EQ (decoded->lengthInSamples, frames);

    const auto levels = runTool ({ SONG_FILE_TOOL, "levels", flac.getFullPathName() }, folder);
    ASSERT_TRUE (levels.ended);
    EXPECT_EQ (levels.exitCode, 0) << levels.output;
    EXPECT_TRUE (levels.output.contains ("spectrogramFrames")) << levels.output;

    const auto analysis = runTool ({ ANALYSIS_EVAL_TOOL, flac.getFullPathName() }, folder);
    ASSERT_TRUE (analysis.ended);
    EXPECT_TRUE (analysis.output.contains ("status ok\n") && analysis.output.contains ("\ndurationSeconds 8.000000\n"))
        << analysis.output.substring (0, 2000);

    folder.deleteRecursively();
}

TEST (SongTools, ToolsAgreeWithTheProgram)
{
    velmora::Lirado::installEnglishTranslations();
    const auto folder = lirado::test::createUniqueTemporaryFolder ("song-tools");
    ASSERT_TRUE (folder.isDirectory());

    constexpr auto formatTagOffset = 20, blockSizeOffset = 32, bitsPerSampleOffset = 34;
    const juce::String damaged = "Its header states a sample format that no WAV file has (a sample size or a frame size that cannot be true): the file is damaged.";
    const auto wavOf = [&folder] (const char* name, int bits, std::function<void (const juce::File&)> damage)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (lirado::test::writeWavFile (file.getFullPathName().toStdString(), makeTone (44100.0, 2, 8.0), bits));
        if (damage)
            damage (file);
        return file;
    };
    ASSERT_TRUE (writeNoiseFlacClaimingTooMuch (folder.getChildFile ("claiming.flac")));
    ASSERT_TRUE (writeToneFlacClaimingTooMuch (folder.getChildFile ("tone-claiming.flac")));
    const auto missing = folder.getChildFile ("missing.flac");
    const auto unreadable = lirado::test::writeUnreadableWavs (folder);
    ASSERT_EQ (unreadable.size(), 4u);
    const juce::String notDecodable = juce::translate (lirado::test::unreadableWavReasonKey);
    // Opening a pipe waits for a writer: the program refuses it before opening it, and so must every tool.
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_TRUE (lirado::test::makeNamedPipe (pipe));
    const auto isRegular = [] (const juce::File& file)
    {
        struct stat status {};
        return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode);
    };

    /** The program's message for a file it refuses to open, and for one it cannot decode. */
    const auto notOpened = [] (const juce::File& file, const juce::String& reason) { return "Could not open file: " + file.getFullPathName() + "\n" + reason; };
    const auto notDecoded = [] (const juce::File& file, const juce::String& reason)
    { return "Could not decode file: '" + file.getFullPathName() + "'\n" + reason; };

    const struct
    {
        const char* what;
        juce::File file;
        juce::String reason;     // the program's reason for its song check's refusal; empty: the check accepts it
        juce::String refusal;    // the program's whole message; empty: the program opens it, at 8 s
    } cases[] = {
        { "7 bits per sample", wavOf ("seven-bits.wav", 16, [] (const juce::File& f) { patchShortField (f, bitsPerSampleOffset, 7); }), damaged, {} },
        { "float of 16 bits", wavOf ("float-16.wav", 16, [] (const juce::File& f) { patchShortField (f, formatTagOffset, 3); }), damaged, {} },
        { "a block of 3 bytes", wavOf ("block-3.wav", 16, [] (const juce::File& f) { patchShortField (f, blockSizeOffset, 3); }), damaged, {} },
        { "64-bit floating point", wavOf ("double.wav", 64, {}), "It is a WAV file in a sample format that Lirado does not read: 64-bit floating point.", {} },
        { "a FLAC header claiming 2^36 - 1 frames that its size could hold", folder.getChildFile ("claiming.flac"), {}, {} },
        { "a FLAC tone whose header claims 2^36 - 1 frames", folder.getChildFile ("tone-claiming.flac"), {},
          notDecoded (folder.getChildFile ("tone-claiming.flac"), "Its header claims a length that a file of its size cannot hold: the file is damaged.") },
        { "a file that does not exist", missing, {}, notOpened (missing, "The file was not found.") },
        // What no reader takes, or a WAV that bears out no frame, is refused by the program before its
        // analysis with this reason; the tags are not read either.
        { "a WAV header without its sound", unreadable[0], notDecodable, {} },
        { "a WAV header stating no sound", unreadable[1], notDecodable, {} },
        { "random bytes named .wav", unreadable[2], notDecodable, {} },
        { "a WAV data chunk before its format chunk", unreadable[3], notDecodable, {} },
        { "a named pipe", pipe, {}, notOpened (pipe, juce::translate ("errorFileNotRegular")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto path = c.file.getFullPathName();
        const auto refusal = c.reason.isNotEmpty() ? notOpened (c.file, c.reason) : c.refusal;
        const auto refused = refusal.isNotEmpty();
        // A tool caught waiting (on a pipe) is stopped well before the usual bound.
        const auto boundMs = isRegular (c.file) || ! c.file.exists() ? 120000 : 20000;

        // The program's song check: its verdict and reason (on a file it reads in place, also
        // whether the file bears out a frame).
        if (isRegular (c.file))
        {
            const auto [verdict, programReason] = checkAsTheProgram (c.file);
            EXPECT_EQ (verdict != velmora::Lirado::SongAudioLimits::Verdict::accepted, c.reason.isNotEmpty());
            if (c.reason.isNotEmpty())
            {
                EXPECT_EQ (programReason, c.reason);
            }
        }

        const auto output = folder.getChildFile ("decoded.wav");
        output.deleteFile();
        const auto decode = runTool ({ SONG_FILE_TOOL, "decode", path, output.getFullPathName() }, folder, boundMs);
        ASSERT_TRUE (decode.ended);
        EXPECT_EQ (decode.exitCode, refused ? 1 : 0) << decode.output;
        EXPECT_EQ (decode.output, refused ? refusal + "\n" : juce::String ("ok\n"));
        EXPECT_EQ (output.existsAsFile(), ! refused);

        const auto levels = runTool ({ SONG_FILE_TOOL, "levels", path }, folder, boundMs);
        ASSERT_TRUE (levels.ended);
        EXPECT_EQ (levels.exitCode, refused ? 1 : 0) << levels.output;
        if (refused)
        {
            EXPECT_EQ (levels.output, refusal + "\n");
        }
        else
        {
            EXPECT_TRUE (levels.output.contains ("spectrogramFrames")) << levels.output;
        }

        // The tags of a file that the song check refuses are not read: the same message and status.
        // A file that the check accepts gives its tags, whether or not its audio decodes.
        const auto checkRefuses = c.reason.isNotEmpty() || ! isRegular (c.file);
        const auto metadata = runTool ({ SONG_FILE_TOOL, "metadata", path }, folder, boundMs);
        ASSERT_TRUE (metadata.ended);
        EXPECT_EQ (metadata.exitCode, checkRefuses ? 1 : 0) << metadata.output;
        if (checkRefuses)
        {
            EXPECT_EQ (metadata.output, refusal + "\n");
        }
        else
        {
            EXPECT_TRUE (metadata.output.startsWith ("title ") && metadata.output.contains ("\ncoverBytes ")) << metadata.output;
        }

        // The evaluation prints the program's message on its one "status failed" line, and nothing else.
        const auto analysis = runTool ({ ANALYSIS_EVAL_TOOL, path }, folder, boundMs);
        ASSERT_TRUE (analysis.ended);
        EXPECT_EQ (analysis.exitCode, refused ? 1 : 0) << analysis.output.substring (0, 2000);
        if (refused)
        {
            EXPECT_EQ (analysis.output, "status failed " + refusal.replace ("\n", " ") + "\n");
        }
        else
        {
            EXPECT_TRUE (analysis.output.contains ("status ok\n") && analysis.output.contains ("\ndurationSeconds 8.000000\n"))
                << analysis.output.substring (0, 2000);
        }
    }

    // The evaluation program's usage: asked for, it is printed and all is well; a wrong command line
    // prints it too and fails as such, before any file is looked at.
    const struct
    {
        juce::StringArray arguments;
        int exitCode;
    } commandLines[] = {
        { { "-h" }, 0 },
        { { "--help" }, 0 },
        { { cases[0].file.getFullPathName(), "--help" }, 0 },
        { {}, 2 },
        { { "--bogus" }, 2 },
        { { cases[0].file.getFullPathName(), "--bogus" }, 2 },
        { { cases[0].file.getFullPathName(), cases[1].file.getFullPathName() }, 2 },
    };
    for (const auto& commandLine : commandLines)
    {
        SCOPED_TRACE (commandLine.arguments.joinIntoString (" ").toStdString());
        juce::StringArray command { ANALYSIS_EVAL_TOOL };
        command.addArray (commandLine.arguments);
        const auto run = runTool (command, folder);
        ASSERT_TRUE (run.ended);
        EXPECT_EQ (run.exitCode, commandLine.exitCode) << run.output;
        EXPECT_TRUE (run.output.startsWith ("usage: lirado_analysis_eval <audio file>")) << run.output;
    }

    folder.deleteRecursively();
}

TEST (SongTools, WavTagsAreReadWhole)
{
    // WAV files tagged in a RIFF INFO chunk, values of odd and even lengths, some with an ID3v2 chunk
    // too: the tool prints the title, the artist and the album as tagged, as the program reads them.
    const auto folder = lirado::test::createUniqueTemporaryFolder ("song-tools");
    ASSERT_TRUE (folder.isDirectory());

    for (const auto& c : lirado::test::taggedWavCases())
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (lirado::test::writeTaggedWav (folder, c, 1.0));
        const auto metadata = runTool ({ SONG_FILE_TOOL, "metadata", folder.getChildFile (c.name).getFullPathName() }, folder);
        ASSERT_TRUE (metadata.ended);
        EXPECT_EQ (metadata.exitCode, 0);
        EXPECT_EQ (metadata.output, juce::String ("title ") + c.expected.title + "\nartist " + c.expected.artist + "\nalbum " + c.expected.album
                                        + "\ncoverBytes 0\n");
    }

    folder.deleteRecursively();
}

/** Every line that `levels` prints for `file`, or the failure it prints. */
juce::String levelsOf (const juce::File& file, const juce::File& folder)
{
    const auto run = runTool ({ SONG_FILE_TOOL, "levels", file.getFullPathName() }, folder);
    return run.ended && run.exitCode == 0 ? run.output : "failed: " + run.output;
}

/** The samples that `song_file_tool decode` writes for `file`, interleaved; empty when it does not
    say "ok". */
std::vector<float> decodeWithTheTool (const juce::File& file, const juce::File& folder)
{
    const auto output = folder.getNonexistentChildFile ("decoded", ".wav");
    const auto decode = runTool ({ SONG_FILE_TOOL, "decode", file.getFullPathName(), output.getFullPathName() }, folder);
    EXPECT_EQ (decode.output, "ok\n");

    if (! decode.ended || decode.exitCode != 0 || ! output.existsAsFile())
        return {};

    auto samples = lirado::test::readWavFile (output.getFullPathName().toStdString()).interleavedSamples;
    output.deleteFile();
    return samples;
}

TEST (SongTools, WavLongerThanItsFileOpensWithWhatItHolds)
{
    // Three seconds of 16-bit stereo whose header then states more data than the file holds, as a
    // recording cut off or written to a stream leaves it: every tool reads the frames it holds, as
    // the program opens them, and the same as from the whole file.
    velmora::Lirado::installEnglishTranslations();
    const auto folder = lirado::test::createUniqueTemporaryFolder ("song-tools");
    ASSERT_TRUE (folder.isDirectory());

    const auto audio = makeTone (44100.0, 2, 3.0);
    const auto whole = folder.getChildFile ("whole.wav");
    ASSERT_TRUE (lirado::test::writeWavFile (whole.getFullPathName().toStdString(), audio));
    const auto wholeSamples = lirado::test::readWavFile (whole.getFullPathName().toStdString()).interleavedSamples;
    ASSERT_EQ (wholeSamples.size(), audio.interleavedSamples.size());
    const auto wholeLevels = levelsOf (whole, folder);
    ASSERT_TRUE (wholeLevels.contains ("spectrogramFrames")) << wholeLevels;

    constexpr auto riffSizeOffset = 4, dataSizeOffset = 40;
    const auto fileSize = static_cast<std::uint32_t> (whole.getSize());
    const struct
    {
        const char* what;
        std::vector<std::pair<int, std::uint32_t>> fields;
    } cases[] = {
        { "a data size twice the file's", { { dataSizeOffset, 2u * fileSize } } },
        { "a data size of 0xFFFFFFFF", { { dataSizeOffset, 0xffffffffu } } },
        { "RIFF and data sizes of 0xFFFFFFFF", { { riffSizeOffset, 0xffffffffu }, { dataSizeOffset, 0xffffffffu } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '_').replaceCharacter ('\'', '_') + ".wav");
        ASSERT_TRUE (whole.copyFileTo (file));
        for (const auto& [offset, value] : c.fields)
            patchHeaderField (file, offset, value);

        // The program's check takes it, and its length is the frames held.
        const auto [verdict, reason] = checkAsTheProgram (file);
        EXPECT_EQ (verdict, velmora::Lirado::SongAudioLimits::Verdict::accepted);
        EXPECT_EQ (reason, juce::String());
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            ASSERT_NE (reader, nullptr);
            EXPECT_GT (reader->lengthInSamples, static_cast<juce::int64> (audio.getNumFrames())) << "the header states more";
            EXPECT_EQ (velmora::Lirado::SongAudioLimits::findLengthInSeconds (*reader), std::optional<double> (3.0));
        }

        EXPECT_EQ (decodeWithTheTool (file, folder), wholeSamples);
        EXPECT_EQ (levelsOf (file, folder), wholeLevels);

        const auto analysis = runTool ({ ANALYSIS_EVAL_TOOL, file.getFullPathName() }, folder);
        ASSERT_TRUE (analysis.ended);
        EXPECT_EQ (analysis.exitCode, 0) << analysis.output.substring (0, 2000);
        EXPECT_TRUE (analysis.output.contains ("status ok\n") && analysis.output.contains ("\ndurationSeconds 3.000000\n"))
            << analysis.output.substring (0, 2000);
    }

    folder.deleteRecursively();
}

TEST (SongTools, Mp3OpensWithEveryFrameItHolds)
{
    // Four seconds of a tone as a VBR MP3 (Debian's lame), whose Xing tag then counts fewer or more
    // frames than the file holds: the program and every tool read every frame, the same samples as
    // from the whole file, whose tag the encoder wrote with the true count.
    velmora::Lirado::installEnglishTranslations();
    const auto folder = lirado::test::createUniqueTemporaryFolder ("song-tools");
    ASSERT_TRUE (folder.isDirectory());

    const auto source = folder.getChildFile ("source.wav");
    ASSERT_TRUE (lirado::test::writeWavFile (source.getFullPathName().toStdString(), makeTone (44100.0, 2, 4.0)));
    const auto whole = folder.getChildFile ("whole.mp3");
    const auto lame = runTool ({ "/usr/bin/lame", "--quiet", "-V", "2", source.getFullPathName(), whole.getFullPathName() }, folder);
    ASSERT_TRUE (lame.ended && lame.exitCode == 0 && whole.existsAsFile()) << "Debian's lame: " << lame.output;

    juce::MemoryBlock wholeBytes;
    ASSERT_TRUE (whole.loadFileAsData (wholeBytes));
    const auto* data = static_cast<const juce::uint8*> (wholeBytes.getData());
    int tag = -1;
    for (int i = 0; i + 16 <= 64 && tag < 0; ++i)
        if (std::memcmp (data + i, "Xing", 4) == 0)
            tag = i;
    ASSERT_GT (tag, 0) << "lame writes a Xing tag into the first frame";
    ASSERT_NE (data[tag + 7] & 1, 0) << "with the frame count";
    const auto readCount = [] (const juce::uint8* p) { return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | p[3]; };
    const auto framesCounted = readCount (data + tag + 8);
    const auto lengthInSamples = (juce::int64) framesCounted * 1152;
    ASSERT_GT (lengthInSamples, 4 * 44100);

    const auto wholeSamples = decodeWithTheTool (whole, folder);
    ASSERT_EQ ((juce::int64) wholeSamples.size(), 2 * lengthInSamples);
    const auto wholeLevels = levelsOf (whole, folder);
    ASSERT_TRUE (wholeLevels.contains ("spectrogramFrames")) << wholeLevels;

    const struct
    {
        const char* what;
        std::uint32_t count;
    } cases[] = {
        { "the whole file", framesCounted },
        { "a tag counting half the frames", framesCounted / 2 },
        { "a tag counting 40 percent of the frames", framesCounted * 2 / 5 },
        { "a tag counting twice the frames", framesCounted * 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '_') + ".mp3");
        auto bytes = wholeBytes;
        for (int i = 0; i < 4; ++i)
            static_cast<juce::uint8*> (bytes.getData())[tag + 8 + i] = (juce::uint8) (c.count >> (24 - 8 * i));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, (juce::int64) c.count * 1152) << "the reader believes the tag";
            EXPECT_EQ (velmora::Lirado::findPlausibleLengthInSamples (*reader, *reader->input), lengthInSamples);
            EXPECT_EQ (velmora::Lirado::SongAudioLimits::findLengthInSeconds (*reader), std::optional<double> ((double) lengthInSamples / 44100.0));
        }

        EXPECT_EQ (decodeWithTheTool (file, folder), wholeSamples);
        EXPECT_EQ (levelsOf (file, folder), wholeLevels);

        const auto analysis = runTool ({ ANALYSIS_EVAL_TOOL, file.getFullPathName() }, folder);
        ASSERT_TRUE (analysis.ended);
        EXPECT_EQ (analysis.exitCode, 0) << analysis.output.substring (0, 2000);
        EXPECT_TRUE (analysis.output.contains ("status ok\n")
                     && analysis.output.contains ("\ndurationSeconds " + juce::String ((double) lengthInSamples / 44100.0, 6) + "\n"))
            << analysis.output.substring (0, 2000);
    }

    folder.deleteRecursively();
}
} // namespace

namespace
{
TEST (SongTools, EveryFileOpensWithWhatItHolds)
{
    // The files whose headers count fewer frames than they hold, chained Ogg streams and MP3 files of
    // two rates joined, through the song file tool and the analysis evaluation program: each gives the
    // frames and levels of the whole file it was made from (a chain that agrees in rate and channels,
    // both streams), or refuses it with the message and reason the program gives.
    velmora::Lirado::installEnglishTranslations();
    const auto folder = lirado::test::createUniqueTemporaryFolder ("song-tools");
    ASSERT_TRUE (folder.isDirectory());
    const auto cases = lirado::test::writeUnderstatedFiles (folder);
    ASSERT_FALSE (cases.empty());

    std::map<juce::String, std::pair<std::vector<float>, juce::String>> wholes;
    for (const auto* whole : { "whole.wav", "whole.flac" })
    {
        auto samples = decodeWithTheTool (folder.getChildFile (whole), folder);
        ASSERT_EQ (samples.size(), (size_t) (2 * 44100.0 * lirado::test::wholeSeconds)) << whole;
        wholes[whole] = { std::move (samples), levelsOf (folder.getChildFile (whole), folder) };
        ASSERT_TRUE (wholes[whole].second.contains ("spectrogramFrames")) << wholes[whole].second;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);

        if (c.opens == lirado::test::Opens::refused)
        {
            const auto message = "Could not open file: '" + file.getFullPathName() + "'\n" + lirado::test::describeRefusal (c) + "\n";
            const auto decode = runTool ({ SONG_FILE_TOOL, "decode", file.getFullPathName(), folder.getChildFile ("refused.wav").getFullPathName() },
                                         folder);
            EXPECT_EQ (decode.exitCode, 1);
            EXPECT_EQ (decode.output, message);
            EXPECT_FALSE (folder.getChildFile ("refused.wav").exists());
            EXPECT_EQ (levelsOf (file, folder), "failed: " + message);
            continue;
        }

        const auto samples = decodeWithTheTool (file, folder);
        double seconds = 0.0;

        if (c.opens == lirado::test::Opens::asTheChain)
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            juce::int64 frames = 0;
            for (const auto* part : { "first.ogg", "second.ogg" })
                if (const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile (part))); reader != nullptr)
                    frames += reader->lengthInSamples;
            EXPECT_EQ ((juce::int64) samples.size(), 2 * frames);
            seconds = (double) frames / 44100.0;
        }
        else
        {
            const auto& [wholeSamples, wholeLevels] = wholes[c.whole];
            EXPECT_EQ (samples, wholeSamples);
            EXPECT_EQ (levelsOf (file, folder), wholeLevels);
            seconds = lirado::test::wholeSeconds;
        }

        const auto analysis = runTool ({ ANALYSIS_EVAL_TOOL, file.getFullPathName() }, folder);
        ASSERT_TRUE (analysis.ended);
        EXPECT_EQ (analysis.exitCode, 0) << analysis.output.substring (0, 2000);
        EXPECT_TRUE (analysis.output.contains ("status ok\n") && analysis.output.contains ("\ndurationSeconds " + juce::String (seconds, 6) + "\n"))
            << analysis.output.substring (0, 2000);
    }

    folder.deleteRecursively();
}
} // namespace
