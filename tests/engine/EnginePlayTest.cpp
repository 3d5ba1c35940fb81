// engine-play, the program: on the offline device and through a JACK dummy server it plays, the play
// position advances about 0.5 s per printed line (or stays inside the loop) and the output is not silent.
#include "FakeReaderFactory.h"
#include "JackTestServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace velmora::Lirado
{
namespace
{
struct Line
{
    double position = 0.0;
    double peak = 0.0;
};

/** What one run printed and how it ended. */
struct Run
{
    bool finished = false;
    int exitCode = -1;
    juce::String output;
    std::vector<Line> lines;
};

Run runEnginePlay (const juce::StringArray& arguments)
{
    Run run;
    juce::ChildProcess process;
    juce::StringArray command { ENGINE_PLAY_EXECUTABLE };
    command.addArray (arguments);

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    // Three seconds of playing; the rest is start-up and shut-down.
    run.finished = process.waitForProcessToFinish (30000);

    if (! run.finished)
    {
        process.kill();
        return run;
    }

    run.exitCode = (int) process.getExitCode();
    run.output = process.readAllProcessOutput();

    for (const auto& text : juce::StringArray::fromLines (run.output))
    {
        const auto words = juce::StringArray::fromTokens (text, " ", {});

        if (words.size() == 4 && words[0] == "position" && words[2] == "peak")
            run.lines.push_back ({ words[1].getDoubleValue(), words[3].getDoubleValue() });
    }

    return run;
}

float tone (int frame) { return 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * frame / 44100.0)); }

const test::TemporaryWav& getSong()
{
    static const test::TemporaryWav song { 44100.0, 10 * 44100, tone, tone };
    return song;
}

/** Plays the song to the end and in a loop from 1 s to 2 s on `device`, checking the printed lines. */
void checkPlaying (const juce::String& device)
{
    ASSERT_TRUE (getSong().written);

    struct Case
    {
        bool looping;
    };

    for (const auto& c : { Case { false }, Case { true } })
    {
        std::unique_ptr<lirado::test::JackTestServer> server;

        if (device == "jack")
        {
            server = std::make_unique<lirado::test::JackTestServer>();
            ASSERT_TRUE (server->isRunning()) << server->getOutput();
        }

        juce::StringArray arguments { getSong().file.getFullPathName(), "--device", device };
        if (c.looping)
            arguments.addArray (juce::StringArray { "--loop", "1.0", "2.0" });

        const auto run = runEnginePlay (arguments);
        const auto label = device + (c.looping ? " looping" : " to the end") + "\n" + run.output;
        ASSERT_TRUE (run.finished) << label;
        EXPECT_EQ (run.exitCode, 0) << label;
        ASSERT_EQ (run.lines.size(), 6u) << label;

        for (std::size_t i = 0; i < run.lines.size(); ++i)
        {
            EXPECT_GT (run.lines[i].peak, 0.05) << label << "line " << i;

            if (c.looping)
            {
                // Between two passes (the loop pause, one block long without one) the player shows the
                // loop's end, so the end itself can be seen.
                EXPECT_GE (run.lines[i].position, 1.0) << label << "line " << i;
                EXPECT_LE (run.lines[i].position, 2.0) << label << "line " << i;
            }
            else if (i > 0)
            {
                EXPECT_NEAR (run.lines[i].position - run.lines[i - 1].position, 0.5, 0.15) << label << "line " << i;
            }
        }

        if (c.looping)
        {
            // Inside the loop the position still moves: 0.5 s on, or wrapped round to the loop's start.
            for (std::size_t i = 1; i < run.lines.size(); ++i)
            {
                const auto step = std::fmod (run.lines[i].position - run.lines[i - 1].position + 1.0, 1.0);
                EXPECT_NEAR (step, 0.5, 0.15) << label << "line " << i;
            }
        }
    }
}

TEST (EnginePlayProgram, PlaysOnTheOfflineDevice)
{
    checkPlaying ("offline");
}

TEST (EnginePlayProgram, PlaysThroughAJackServer)
{
    checkPlaying ("jack");
}

TEST (EnginePlayProgram, AWrongCommandLineOrFileFails)
{
    EXPECT_EQ (runEnginePlay ({}).exitCode, 2);
    EXPECT_EQ (runEnginePlay ({ "x.wav", "--device", "speaker" }).exitCode, 2);
    EXPECT_EQ (runEnginePlay ({ "x.wav", "--loop", "2", "1" }).exitCode, 2);

    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("missing", ".wav");
    const auto run = runEnginePlay ({ missing.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.lines.empty());
}
} // namespace
} // namespace velmora::Lirado
