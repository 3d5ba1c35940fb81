#include "FakeReaderFactory.h"

#include "engine/ReadAheadSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::Lirado
{
namespace
{
using test::FakeReaderFactory;
using test::TemporaryWav;

constexpr double fileRate = 44100.0;
constexpr int fileLength = 100000;

// Frame i holds (i + 1) / 2^17 on the left and its negative on the right: every value names its frame
// exactly, and 0 is silence.
float frameValue (int frame) { return static_cast<float> (frame + 1) / 131072.0f; }

struct RampFile
{
    TemporaryWav wav { fileRate, fileLength, frameValue, [] (int frame) { return -frameValue (frame); } };
    FakeReaderFactory factory { wav.file };
};

/** Reads `numFrames` frames and returns the file frame each left sample names (-1 for silence). */
std::vector<int> readFrames (ReadAheadSource& source, int numFrames)
{
    juce::AudioBuffer<float> block (2, numFrames);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, numFrames));
    std::vector<int> frames;

    for (int i = 0; i < numFrames; ++i)
    {
        const float left = block.getSample (0, i);
        EXPECT_EQ (block.getSample (1, i), -left);
        frames.push_back (static_cast<int> (left * 131072.0f + 0.5f) - 1);
    }

    return frames;
}

std::vector<int> expectedRun (int first, int count, int loopStart = 0, int loopEnd = 0)
{
    std::vector<int> frames;

    for (int i = 0, frame = first; i < count; ++i)
    {
        frames.push_back (frame);
        ++frame;

        if (loopEnd > loopStart && frame == loopEnd)
            frame = loopStart;
        else if (frame == fileLength)
            frame = 0;
    }

    return frames;
}

// Offline: every read delivers the file's frames in order, across a jump, the loop end and the file end.
TEST (ReadAheadSource, OfflineReadsFollowJumpsLoopAndFileEnd)
{
    RampFile file;
    ASSERT_TRUE (file.wav.written);
    ReadAheadSource::LoopInSeconds loop;
    ReadAheadSource source (file.factory.createWorkingCopyReader(), 16384, &loop);
    source.setWaitForData (true);
    EXPECT_EQ (source.getTotalLength(), fileLength);

    EXPECT_EQ (readFrames (source, 1000), expectedRun (0, 1000));
    EXPECT_EQ (source.getNextReadPosition(), 1000);

    source.setNextReadPosition (50000);
    EXPECT_EQ (readFrames (source, 30000), expectedRun (50000, 30000));

    loop.start = 20000 / fileRate;
    loop.end = 30000 / fileRate;
    source.setNextReadPosition (25000);
    EXPECT_EQ (readFrames (source, 12000), expectedRun (25000, 12000, 20000, 30000));

    loop.start = 0.0;
    loop.end = 0.0;
    source.setNextReadPosition (fileLength - 500);
    EXPECT_EQ (readFrames (source, 1000), expectedRun (fileLength - 500, 1000));
    EXPECT_EQ (source.getUnderrunCount(), 0);
}

// Real time: a restart at the loop start after reading up to the loop end finds its audio already read.
TEST (ReadAheadSource, LoopRestartNeedsNoNewRead)
{
    RampFile file;
    ReadAheadSource::LoopInSeconds loop;
    loop.start = 10000 / fileRate;
    loop.end = 20000 / fileRate;
    ReadAheadSource source (file.factory.createWorkingCopyReader(), 65536, &loop);
    source.setNextReadPosition (15000);
    ASSERT_TRUE (source.waitUntilBuffered (5000, 5000));
    EXPECT_EQ (readFrames (source, 5000), expectedRun (15000, 5000));
    EXPECT_EQ (source.getNextReadPosition(), 10000);

    // The restart jumps to where the ring already leads: nothing is lost, no waiting.
    source.setNextReadPosition (10000);
    ASSERT_TRUE (source.waitUntilBuffered (4096, 5000));
    EXPECT_EQ (readFrames (source, 4096), expectedRun (10000, 4096));
    EXPECT_EQ (source.getUnderrunCount(), 0);
}

// Real time: a jump forward across the loop's or the file's end, from a read position short of it (a pass
// that ended before its last frames were read), finds the audio the read-ahead already took from the loop's
// or the file's start.
TEST (ReadAheadSource, JumpsAheadAcrossTheLoopOrFileEndAreServedFromTheRing)
{
    struct Case
    {
        const char* name;
        int loopStart, loopEnd; // 0, 0: no loop, the read wraps at the file's end
        int readFrom;           // the read position before the jump
        int target;             // the jump's target, beyond the jump
    };

    const Case cases[] = {
        { "restart at the loop start, 3000 frames short of the loop end", 10000, 20000, 17000, 10000 },
        { "into the next pass, 3000 frames short of the loop end", 10000, 20000, 17000, 12000 },
        { "restart at the loop start, one frame short of the loop end", 10000, 20000, 19999, 10000 },
        { "to the file's start, 2000 frames short of its end", 0, 0, fileLength - 2000, 0 },
        { "past the file's start, 2000 frames short of its end", 0, 0, fileLength - 2000, 1500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RampFile file;
        ReadAheadSource::LoopInSeconds loop;
        loop.start = c.loopStart / fileRate;
        loop.end = c.loopEnd / fileRate;
        ReadAheadSource source (file.factory.createWorkingCopyReader(), 65536, &loop);
        source.setNextReadPosition (c.readFrom - 100);
        ASSERT_TRUE (source.waitUntilBuffered (100, 5000));
        EXPECT_EQ (readFrames (source, 100), expectedRun (c.readFrom - 100, 100, c.loopStart, c.loopEnd));
        ASSERT_EQ (source.getNextReadPosition(), c.readFrom);

        // Read ahead beyond the jump's target, then jump and read at once: no new read, no silence.
        ASSERT_TRUE (source.waitUntilBuffered (20000, 5000));
        source.setNextReadPosition (c.target);
        EXPECT_EQ (readFrames (source, 2000), expectedRun (c.target, 2000, c.loopStart, c.loopEnd));
        EXPECT_EQ (source.getUnderrunCount(), 0);
    }
}

// Real time: a jump back to audio just played, or ahead to audio already read, is served at once.
TEST (ReadAheadSource, ShortJumpsAreServedFromTheRing)
{
    RampFile file;
    ReadAheadSource source (file.factory.createWorkingCopyReader(), 65536);
    ASSERT_TRUE (source.waitUntilBuffered (20000, 5000));
    EXPECT_EQ (readFrames (source, 20000), expectedRun (0, 20000));

    source.setNextReadPosition (15000); // played 5000 frames ago
    EXPECT_EQ (readFrames (source, 3000), expectedRun (15000, 3000));

    ASSERT_TRUE (source.waitUntilBuffered (10000, 5000));
    source.setNextReadPosition (source.getNextReadPosition() + 6000); // read ahead already
    EXPECT_EQ (readFrames (source, 1000), expectedRun (24000, 1000));
    EXPECT_EQ (source.getUnderrunCount(), 0);
}

// No reader: silence, no thread trouble.
TEST (ReadAheadSource, WithoutAFileReadsSilence)
{
    ReadAheadSource source (nullptr, 16384);
    juce::AudioBuffer<float> block (2, 512);
    block.setSample (0, 3, 1.0f);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (source.getTotalLength(), 0);
}
} // namespace
} // namespace velmora::Lirado
