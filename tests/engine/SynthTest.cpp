/*
 * Checks the synthesiser from whole renders down to single numbers. Most render tests hand MIDI
 * messages with absolute frames to a fixture, which cuts them into blocks, runs processBlock and
 * returns one channel for peak, pitch or silence checks. Other tests drive one voice without the
 * synthesiser's MIDI path, or step the envelope sample by sample. The fixture's synthesiser keeps
 * its notes and settings between renders of one test, so cases in a loop must let the previous
 * note end first.
 */
#include "EngineTestSupport.h"

#include "AllocationGuard.h"
#include "TestSignals.h"
#include "engine/Synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velmora::Lirado
{
namespace
{
constexpr int blockSize = 512;
constexpr double levelLimit = 0.15 * 1.0005; // velocity 1 into the clipper's limit atan (inf) / 1.57

// A prepared synthesiser rendered block by block from MIDI events placed at absolute frames.
class SynthRender : public ::testing::Test
{
protected:
    SynthRender() { synth.prepareToPlay (test::testSampleRate, blockSize); }

    struct TimedMessage
    {
        // Counted from the start of the render call that gets the message, not from the start of
        // the test.
        std::int64_t frame;
        juce::MidiMessage message;
    };

    // The left channel of numFrames frames; the right channel must equal it.
    std::vector<float> render (std::int64_t numFrames, std::vector<TimedMessage> messages = {}, bool checkAllocation = false)
    {
        std::vector<float> left;
        juce::MidiBuffer midi;
        // Reserved once before the loop, since clear() keeps the storage for the later blocks.
        midi.ensureSize (4096);

        // Whole blocks are rendered even when numFrames is no multiple of 512: 44100 frames take
        // 87 blocks, so the synthesiser moves on by 44544 frames. The next call starts from there.
        for (std::int64_t start = 0; start < numFrames; start += blockSize)
        {
            midi.clear();
            // Each message goes to the one block that contains its frame, with an offset from that
            // block's start. Frame 5000 falls in the block starting at 4608 and gets offset 392.
            for (const auto& m : messages)
                if (m.frame >= start && m.frame < start + blockSize)
                    midi.addEvent (m.message, static_cast<int> (m.frame - start));

            juce::AudioBuffer<float> block (2, blockSize);
            // A new AudioBuffer holds undefined samples, and the tests look for exact zeros where
            // no voice plays.
            block.clear();

            // Only processBlock is under the guard; the buffers and the MIDI events above are set
            // up outside it and may allocate.
            if (checkAllocation)
                EXPECT_NO_ALLOCATION (synth.processBlock (block, midi));
            else
                synth.processBlock (block, midi);

            for (int frame = 0; frame < blockSize; ++frame)
            {
                EXPECT_EQ (block.getSample (0, frame), block.getSample (1, frame));
                left.push_back (block.getSample (0, frame));
            }
        }

        // Drops the frames of the last block beyond the requested length.
        left.resize (static_cast<std::size_t> (numFrames));
        return left;
    }

    Synth synth;
};

// Copies the half-open range between two times. Both ends must lie within the samples, as nothing
// is clamped here; at 44100 Hz, 0.1 to 0.9 s is frames 4410 to 39689.
std::vector<float> slice (const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    const auto from = static_cast<std::size_t> (fromSeconds * test::testSampleRate);
    const auto to = static_cast<std::size_t> (toSeconds * test::testSampleRate);
    return { samples.begin() + static_cast<std::ptrdiff_t> (from), samples.begin() + static_cast<std::ptrdiff_t> (to) };
}

// The largest magnitude, so negative half-waves count too; an empty vector gives 0.
float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float s : samples)
        peak = std::max (peak, std::abs (s));
    return peak;
}

TEST_F (SynthRender, NoteSixtyNineSoundsAtTheTuningFrequency)
{
    struct Case
    {
        float tuningHz;
        int note;
        double expectedHz;
    };

    // Twelve notes double or halve the frequency, so note 57 sounds at 220 Hz and 81 at 880 Hz.
    // Note 72 is three semitones above 69, a factor of 2 to the power 3/12.
    for (const auto& c : { Case { 440.0f, 69, 440.0 }, Case { 432.0f, 69, 432.0 }, Case { 440.0f, 57, 220.0 },
                           Case { 440.0f, 81, 880.0 }, Case { 446.0f, 72, 446.0 * std::pow (2.0, 0.25) } })
    {
        synth.getTuningParameter() = c.tuningHz;
        const auto output = render (44100, { { 0, juce::MidiMessage::noteOn (1, c.note, 1.0f) },
                                             { 40000, juce::MidiMessage::noteOff (1, c.note) } });
        // The window begins after attack and decay (2646 frames) and ends before the note-off at
        // frame 40000, so only the steady part of the note is measured.
        EXPECT_NEAR (lirado::test::measureFrequencyByZeroCrossings (slice (output, 0.1, 0.9), test::testSampleRate),
                     c.expectedHz, 0.1)
            << "tuning " << c.tuningHz << " note " << c.note;
        render (2048); // the tail-off ends before the next case
    }
}

// The expected peak is about 0.133, and 0.093 in the sustain. The envelope therefore has to scale
// the signal after the clipper: applied before it, a sustain of 0.7 would still give about 0.126.
TEST_F (SynthRender, VelocityOnePeaksAtTheClippedSineLevel)
{
    const auto output = render (22050, { { 0, juce::MidiMessage::noteOn (1, 69, 1.0f) } });
    // Drive with harmonics 0.5 at 440 Hz: 0.5 x (1 - sqrt (0.2)) x 20 = 5.53; the envelope peaks at 1 after the
    // 10 ms attack, and the 440 Hz sine passes a peak within its last period.
    const double expectedPeak = 0.15 * std::atan (5.53) / 1.57;
    EXPECT_NEAR (peakOf (output), expectedPeak, 0.002);
    EXPECT_NEAR (peakOf (slice (output, 0.0, 0.012)), expectedPeak, 0.002);
    // Sustain 0.7 after the 50 ms decay.
    EXPECT_NEAR (peakOf (slice (output, 0.2, 0.4)), 0.7 * expectedPeak, 0.002);
}

TEST_F (SynthRender, NoSingleNoteEverExceedsTheClipperLimit)
{
    // One note at a time, each after the previous one's tail-off, velocity 1 and the strongest drive; voices
    // are reused from the second note on, in every envelope stage.
    synth.getHarmonicsParameter() = 1.0f;
    // The fixed seed repeats the same sequence of notes on every run with the same standard
    // library.
    std::mt19937 random (20261215u);
    std::uniform_int_distribution<int> noteDistribution (0, 127);
    std::uniform_int_distribution<int> lengthDistribution (10, 5000);

    std::vector<TimedMessage> messages;
    std::int64_t frame = 0;
    for (int i = 0; i < 60; ++i)
    {
        const int note = noteDistribution (random);
        messages.push_back ({ frame, juce::MidiMessage::noteOn (1, note, 1.0f) });
        // Lengths of 10 to 5000 frames place the note-off in the attack (the first 441 frames), in
        // the decay (up to 2646) or in the sustain.
        frame += lengthDistribution (random);
        messages.push_back ({ frame, juce::MidiMessage::noteOff (1, note) });
        // Longer than the 528-frame tail-off, so two notes never add up and the limit of a single
        // voice applies to the whole output.
        frame += 600;
    }

    const auto output = render (frame + blockSize, messages);
    EXPECT_LE (peakOf (output), levelLimit);
    // At the strongest drive of 20 the level is 0.15 x atan (20) / 1.57, about 0.145. The lower
    // bound shows that the notes really came near the limit, so the check above is not passed by a
    // quiet render.
    EXPECT_GT (peakOf (output), 0.14); // low notes drive the clipper close to its limit
}

TEST_F (SynthRender, ChannelsOutsideTheMaskStartNothing)
{
    struct Case
    {
        int mask;
        int channel;
        bool sounds;
    };

    // Bit n of the mask stands for MIDI channel n + 1: 0xfffd lacks bit 1 and so mutes channel 2
    // alone, while 0x0002 lets only channel 2 through.
    for (const auto& c : { Case { 0xffff, 1, true }, Case { 0xffff, 16, true }, Case { 0xfffd, 2, false },
                           Case { 0xfffd, 1, true }, Case { 0x0002, 2, true }, Case { 0x0002, 1, false },
                           Case { 0x0000, 5, false } })
    {
        synth.setMidiChannelMask (juce::BigInteger (c.mask));
        const auto output = render (4096, { { 100, juce::MidiMessage::noteOn (c.channel, 60, 0.8f) },
                                            { 2048, juce::MidiMessage::noteOff (c.channel, 60) } });
        EXPECT_EQ (peakOf (slice (output, 0.0, 2048 / test::testSampleRate)) > 0.01f, c.sounds)
            << "mask " << c.mask << " channel " << c.channel;
        render (1024);
    }
}

// The tail is bounded from both sides: the last sounding frame must lie between 5501 and 5527 for
// a note-off at 5000.
TEST_F (SynthRender, ReleasedNoteTailsOffWithin528Frames)
{
    const std::int64_t offFrame = 5000;
    const auto output = render (8192, { { 0, juce::MidiMessage::noteOn (1, 64, 1.0f) },
                                        { offFrame, juce::MidiMessage::noteOff (1, 64) } });

    // Stays at -1 when nothing sounds, which fails the lower bound below.
    std::int64_t lastSounding = -1;
    for (std::size_t i = 0; i < output.size(); ++i)
        if (output[i] != 0.0f)
            lastSounding = static_cast<std::int64_t> (i);

    EXPECT_LT (lastSounding, offFrame + 528);
    EXPECT_GT (lastSounding, offFrame + 500);
    // At the note-off the level continues: no jump.
    EXPECT_LT (std::abs (output[offFrame] - output[offFrame - 1]), 0.02f);
}

TEST_F (SynthRender, FourSoundingVoicesAndAStolenOneRenderWithoutAllocationFromTheFirstBlock)
{
    // The four notes start at frames 512, 522, 532 and 542, after a first block without events.
    // The fifth arrives at 1536 while they are still held, and all are released at 2048.
    std::vector<TimedMessage> messages;
    for (int i = 0; i < 4; ++i)
        messages.push_back ({ blockSize + 10 * i, juce::MidiMessage::noteOn (1, 60 + 4 * i, 0.9f) });
    messages.push_back ({ 3 * blockSize, juce::MidiMessage::noteOn (1, 80, 0.9f) });
    messages.push_back ({ 4 * blockSize, juce::MidiMessage::allNotesOff (1) });

    const auto output = render (8 * blockSize, messages, true);
    // Looks at the block just before the fifth note. A single voice cannot pass about 0.15, so a
    // peak above 0.2 needs several voices sounding together.
    EXPECT_GT (peakOf (slice (output, 2.0 * blockSize / test::testSampleRate, 3.0 * blockSize / test::testSampleRate)), 0.2f);
}

// Without prepareToPlay, even a note-on must neither add sound nor clear the block: its minimum
// and maximum both stay at 0.25.
TEST_F (SynthRender, UnpreparedSynthLeavesTheBlockAlone)
{
    Synth unprepared;
    auto block = test::makeConstantBlock (blockSize, 0.25f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 0);
    unprepared.processBlock (block, midi);
    EXPECT_EQ (block.findMinMax (0, 0, blockSize), juce::Range<float> (0.25f, 0.25f));
}

// A voice driven directly.
class SynthVoice : public ::testing::Test
{
protected:
    // The rate must be set before startNote, as the phase increment is worked out from it.
    SynthVoice() { voice.setCurrentPlaybackSampleRate (test::testSampleRate); }

    // Renders the next frames of the voice into a cleared mono buffer, so frames after the voice
    // has ended read as exact zeros. Each call continues where the last one stopped.
    std::vector<float> renderVoice (int numFrames)
    {
        juce::AudioBuffer<float> buffer (1, numFrames);
        buffer.clear();
        voice.renderNextBlock (buffer, 0, numFrames);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numFrames };
    }

    // Declared first because the sound and the voice are both built from it; it is also destroyed
    // after them.
    Synth synth;
    Synth::Sound sound { synth };
    Synth::Voice voice { &synth };
};

TEST_F (SynthVoice, NoteSixtyNineAdvancesByTheTuningPerSample)
{
    // 8192 is the centre position of the pitch wheel, so no bend is asked for.
    voice.startNote (69, 1.0f, &sound, 8192);
    EXPECT_DOUBLE_EQ (voice.getFrequency(), 440.0);
    EXPECT_DOUBLE_EQ (voice.getPhaseIncrement(), 2.0 * juce::MathConstants<double>::pi * 440.0 / 44100.0);
    EXPECT_TRUE (voice.canPlaySound (&sound));
}

TEST_F (SynthVoice, StopWithoutTailOffIsSilentFromTheNextFrame)
{
    voice.startNote (60, 1.0f, &sound, 8192);
    EXPECT_GT (peakOf (renderVoice (1000)), 0.1f);
    voice.stopNote (0.0f, false);
    EXPECT_EQ (peakOf (renderVoice (1000)), 0.0f);
    EXPECT_FALSE (voice.isVoiceActive());
}

TEST_F (SynthVoice, StopWithTailOffEndsTheVoiceAfter528Frames)
{
    voice.startNote (60, 1.0f, &sound, 8192);
    // Brings the voice past attack and decay (2646 frames) into the sustain before it is stopped.
    renderVoice (3000);
    voice.stopNote (0.0f, true);
    const auto tail = renderVoice (1000);
    EXPECT_TRUE (std::all_of (tail.begin() + 528, tail.end(), [] (float s) { return s == 0.0f; }));
    EXPECT_FALSE (voice.isVoiceActive());
}

TEST (SynthDrive, FollowsTheFrequency)
{
    struct Case
    {
        double frequencyHz;
        double harmonics;
        double expected;
        double tolerance;
    };

    // The expected values agree with 20 x harmonics x (1 - sqrt (p)), where p = (f - 50) / 1950 is
    // held between 0 and 0.9. At 440 Hz p is 0.2, giving 5.53; 1805 Hz is where p reaches 0.9, and
    // 5000 Hz stays there. Frequencies of zero or below give no drive.
    for (const auto& c : { Case { 440.0, 0.5, 5.53, 0.005 }, Case { 50.0, 0.5, 10.0, 1e-12 }, Case { 20.0, 1.0, 20.0, 1e-12 },
                           Case { 1805.0, 1.0, 1.026, 0.001 }, Case { 5000.0, 0.5, 0.513, 0.001 },
                           Case { 0.0, 0.5, 0.0, 0.0 }, Case { -10.0, 0.5, 0.0, 0.0 } })
        EXPECT_NEAR (Synth::Voice::computeDrive (c.frequencyHz, c.harmonics), c.expected, c.tolerance) << c.frequencyHz;
}

TEST (SynthEnvelope, StagesRunAtTheirRates)
{
    Synth::Envelope envelope;
    envelope.setSampleRate (44100.0);
    envelope.setAttack (0.01);
    envelope.setDecay (0.05);
    envelope.setSustain (0.7f);
    envelope.setRelease (0.1);
    // A rate is the progress per sample, 1 / (seconds x sample rate): 0.01 s at 44100 Hz gives 1 /
    // 441. The argument is the stage: 1 attack, 2 decay, 4 release; 3 is the sustain and 0 is
    // idle.
    EXPECT_FLOAT_EQ (envelope.getRate (1), 1.0f / 441.0f);
    EXPECT_FLOAT_EQ (envelope.getRate (2), 1.0f / 2205.0f);
    EXPECT_FLOAT_EQ (envelope.getRate (4), 1.0f / 4410.0f);

    envelope.noteOn();
    float value = 0.0f;
    for (int i = 0; i < 441; ++i)
        value = envelope.getNextSample();
    EXPECT_NEAR (value, 1.0f, 1.0e-3f);
    // Two samples more than the decay's length leave room for rounding and the change of stage.
    for (int i = 0; i < 2205 + 2; ++i)
        value = envelope.getNextSample();
    EXPECT_EQ (envelope.getStage(), 3);
    EXPECT_NEAR (value, 0.7f, 1.0e-3f);
    // In the sustain the value holds exactly, without drift.
    EXPECT_EQ (envelope.getNextSample(), value);
}

TEST (SynthEnvelope, ReleaseDuringTheAttackFallsAtTheSustainTimesTheReleaseRate)
{
    Synth::Envelope envelope;
    envelope.setSampleRate (44100.0);
    envelope.setAttack (0.01);
    envelope.setDecay (0.05);
    envelope.setSustain (0.7f);
    envelope.setRelease (0.1);
    envelope.noteOn();
    for (int i = 0; i < 100; ++i)
        envelope.getNextSample();

    envelope.noteOff();
    float previous = envelope.getValue();
    // The slope is the same as for a release from the sustain, although the attack only got to
    // about 0.227. The 1000 samples take off about 0.159, so the value stays above zero
    // throughout.
    for (int i = 0; i < 1000; ++i)
    {
        const float next = envelope.getNextSample();
        ASSERT_NEAR (next - previous, -0.7f / 4410.0f, 1.0e-6f) << "sample " << i;
        previous = next;
    }

    // The release continues the attack's progress (100 / 441) and snaps to idle at 0 once it passes 1.
    while (envelope.getStage() == 4)
        previous = envelope.getNextSample();
    EXPECT_EQ (envelope.getStage(), 0);
    EXPECT_EQ (envelope.getValue(), 0.0f);
}

TEST (SynthParameters, CarryTheirIdentifiersAndRanges)
{
    Synth synth;
    EXPECT_EQ (synth.getName(), "Synth");
    EXPECT_TRUE (synth.acceptsMidi());
    // The tuning's identifier and its displayed name differ, so both are pinned down. The 100
    // passed to getName is a maximum length, long enough not to cut the name.
    EXPECT_EQ (synth.getTuningParameter().getParameterID(), "TuningFreq");
    EXPECT_EQ (synth.getTuningParameter().getName (100), "TuningFrequency");
    EXPECT_EQ (synth.getTuningParameter().range.start, 400.0f);
    EXPECT_EQ (synth.getTuningParameter().range.end, 500.0f);
    EXPECT_EQ (synth.getTuningParameter().get(), 440.0f);
    EXPECT_EQ (synth.getHarmonicsParameter().getParameterID(), "Harmonics");
    EXPECT_EQ (synth.getHarmonicsParameter().getName (100), "Harmonics");
    EXPECT_EQ (synth.getHarmonicsParameter().range.start, 0.1f);
    EXPECT_EQ (synth.getHarmonicsParameter().range.end, 1.0f);
    EXPECT_EQ (synth.getHarmonicsParameter().get(), 0.5f);
    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_TRUE (synth.isMidiChannelEnabled (channel));
    // MIDI channels count from 1 to 16; numbers just outside are reported as disabled even while
    // all sixteen are on.
    EXPECT_FALSE (synth.isMidiChannelEnabled (0));
    EXPECT_FALSE (synth.isMidiChannelEnabled (17));
}
} // namespace
} // namespace velmora::Lirado
