// The song file tool's level analysis and the analysis evaluation program, run as programs on small WAV
// files written here, a sound one and damaged ones whose headers claim what no song the program opens
// has: the damaged ones fail at once, as the program refuses them, instead of being analysed as far as
// the header says.
#include "TestSignals.h"
#include "UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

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
    two minutes. */
ToolRun runTool (const juce::StringArray& arguments, const juce::File& folder)
{
    const auto outputFile = folder.getNonexistentChildFile ("output", ".txt");
    juce::StringArray command { "/bin/sh", "-c", "out=$1; shift; exec \"$@\" > \"$out\" 2>&1", "sh", outputFile.getFullPathName() };
    command.addArray (arguments);

    ToolRun run;
    juce::ChildProcess process;
    if (! process.start (command, 0))
        return run;

    run.ended = process.waitForProcessToFinish (120000);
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
        { "a data chunk claiming a thousand times the frames held",
          makeTone (44100.0, 1, 1.0),
          [] (const juce::File& file) { patchHeaderField (file, dataSizeOffset, 44100u * 2u * 1000u); },
          true },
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
        EXPECT_TRUE (levels.output.contains ("errorImpossibleWavFormat")) << levels.output;

        const auto analysis = runTool ({ ANALYSIS_EVAL_TOOL, file.getFullPathName() }, folder);
        ASSERT_TRUE (analysis.ended);
        EXPECT_EQ (analysis.exitCode, 1) << analysis.output.substring (0, 2000);
        EXPECT_TRUE (analysis.output.contains ("status failed Could not open file. Its header states a sample format that no WAV file has"))
            << analysis.output.substring (0, 2000);
    }

    folder.deleteRecursively();
}
} // namespace
