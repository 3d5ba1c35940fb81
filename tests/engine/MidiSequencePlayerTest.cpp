/*
 * Renders single blocks at chosen song times and checks the frame, order and velocity of the MIDI
 * that comes out. A step of one block is continuous play; a larger forward step or a seek makes
 * the player catch up at frame 0, and a backward step undoes the events it passes. The player
 * keeps its note table and position between blocks, so the order of the calls within a test
 * matters. A new sequence also puts an all-notes-off for 16 channels into the next block, which
 * the tests either let pass first, filter out or count.
 */
#include "EngineTestSupport.h"

#include "AllocationGuard.h"
#include "MessagePump.h"
#include "engine/MidiSequencePlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmora::Lirado
{
namespace
{
constexpr int blockSize = 512;

struct Note
{
    int channel;
    int noteNumber;
    int velocity;
    double onSeconds;
    double offSeconds;
};

juce::MidiMessageSequence makeSequence (std::initializer_list<Note> notes)
{
    juce::MidiMessageSequence sequence;
    for (const auto& note : notes)
    {
        // The cast picks the overload that takes a velocity of 0 to 127. A plain int would be
        // ambiguous between that one and the overload with a float from 0 to 1.
        sequence.addEvent (juce::MidiMessage::noteOn (note.channel, note.noteNumber, static_cast<juce::uint8> (note.velocity))
                               .withTimeStamp (note.onSeconds));
        sequence.addEvent (juce::MidiMessage::noteOff (note.channel, note.noteNumber).withTimeStamp (note.offSeconds));
    }
    // Links each note-on to its note-off; addEvent alone sorts the events by time but leaves them
    // unpaired.
    sequence.updateMatchedPairs();
    return sequence;
}

bool isAllNotesOff (const test::MidiEventAt& event) { return event.message.isAllNotesOff(); }

std::vector<test::MidiEventAt> withoutAllNotesOff (std::vector<test::MidiEventAt> events)
{
    events.erase (std::remove_if (events.begin(), events.end(), isAllNotesOff), events.end());
    return events;
}

void expectNoteOn (const test::MidiEventAt& event, int frame, int noteNumber, int velocity)
{
    EXPECT_TRUE (event.message.isNoteOn()) << event.message.getDescription();
    EXPECT_EQ (event.frame, frame);
    EXPECT_EQ (event.message.getNoteNumber(), noteNumber);
    EXPECT_EQ (event.message.getVelocity(), velocity);
}

void expectNoteOff (const test::MidiEventAt& event, int frame, int noteNumber)
{
    EXPECT_TRUE (event.message.isNoteOff()) << event.message.getDescription();
    EXPECT_EQ (event.frame, frame);
    EXPECT_EQ (event.message.getNoteNumber(), noteNumber);
}

// A player that lets the test take its state lock.
class LockablePlayer : public MidiSequencePlayer
{
public:
    using MidiSequencePlayer::getStateLock;
};

class SequencePlayer : public ::testing::Test
{
protected:
    SequencePlayer()
    {
        player.prepareToPlay (test::testSampleRate, blockSize);
        player.setPlayHead (&playHead);
        // Reserves the room up front, so that events added during a block don't make the buffer
        // grow and trip the allocation check. Clearing the buffer keeps this room.
        midi.ensureSize (64 * 1024);
    }

    // One block whose window ends at song time t.
    std::vector<test::MidiEventAt> processAt (double t, bool playing = true, bool checkAllocation = false)
    {
        // The play head reports the end of the window. At stretch 1 a block at t covers t -
        // blockSeconds to t, so calls blockSeconds apart join without a gap and other steps count
        // as jumps.
        playHead.playing = playing;
        playHead.setTime (t);
        midi.clear();

        if (checkAllocation)
            EXPECT_NO_ALLOCATION (player.processBlock (audio, midi));
        else
            player.processBlock (audio, midi);

        return test::collectEvents (midi);
    }

    std::array<std::uint8_t, MidiSequencePlayer::noteTableSize> noteFlags() const
    {
        std::array<std::uint8_t, MidiSequencePlayer::noteTableSize> flags;
        // The flags are 0 or 1, so a 7 left in the result shows an entry that copyNoteFlags did
        // not write.
        flags.fill (7);
        player.copyNoteFlags (flags);
        return flags;
    }

    // Channels count from 1 and take 128 entries each: channel 3, note 60 is entry 2 x 128 + 60 =
    // 316.
    static int flagOf (const std::array<std::uint8_t, MidiSequencePlayer::noteTableSize>& flags, int channel, int noteNumber)
    {
        return flags[static_cast<std::size_t> ((channel - 1) * 128 + noteNumber)];
    }

    LockablePlayer player;
    test::FakePlayHead playHead;
    juce::MidiBuffer midi;
    // No audio channels, only a length: the player takes the number of frames from here and writes
    // to the MIDI buffer.
    juce::AudioBuffer<float> audio { 0, blockSize };
    const double blockSeconds = blockSize / test::testSampleRate;
};

TEST_F (SequencePlayer, EventsLandAtTheirOffsetScaledByTheStretch)
{
    struct Case
    {
        double stretch;
        int expectedFrame;
    };

    // 0.005 s of song time into the window: 0.005 x 44100 x stretch frames.
    for (const auto& c : { Case { 2.0, 441 }, Case { 1.0, 220 }, Case { 0.5, 110 } })
    {
        player.setStretchFactor (c.stretch);
        const double t = 1.0;
        // A block covers less song time the higher the stretch: 512 frames are about 0.0058 s at
        // stretch 2 and 0.0232 s at 0.5. The note at 0.005 s therefore lies inside the window in
        // all three cases. At stretch 1 the offset is 220.5 frames, which is cut to 220.
        const double windowStart = t - blockSize / (test::testSampleRate * c.stretch);
        player.setSequence (makeSequence ({ { 1, 60, 100, windowStart + 0.005, 3.0 } }));

        // The previous case's note is stopped first, at frame 0.
        auto events = withoutAllNotesOff (processAt (t));
        events.erase (std::remove_if (events.begin(), events.end(), [] (const auto& e) { return e.message.isNoteOff(); }),
                      events.end());
        ASSERT_EQ (events.size(), 1u) << "stretch " << c.stretch;
        expectNoteOn (events[0], c.expectedFrame, 60, 100);
    }
}

TEST_F (SequencePlayer, SeekIntoAHeldNoteStartsItAtFrameZero)
{
    for (const bool fromTheAudioThread : { false, true })
    {
        player.setSequence (makeSequence ({ { 1, 62, 90, 0.5, 0.8 }, { 1, 60, 100, 1.0, 2.0 }, { 1, 64, 80, 2.5, 3.0 } }));
        // Takes up the all-notes-off of the new sequence and, in the second round, the note-off
        // for note 60 left sounding by the first. Without this block the count of one event below
        // would fail.
        processAt (0.3);

        if (fromTheAudioThread)
            player.requestSeek (juce::RelativeTime (1.5));
        else
            player.seek (juce::RelativeTime (1.5));

        // Note 62 began and ended before the window: nothing; note 60 sounds now.
        const auto events = processAt (1.5 + blockSeconds, true, fromTheAudioThread);
        ASSERT_EQ (events.size(), 1u) << (fromTheAudioThread ? "seek request" : "seek");
        expectNoteOn (events[0], 0, 60, 100);
        EXPECT_EQ (flagOf (noteFlags(), 1, 60), 1);
    }
}

TEST_F (SequencePlayer, JumpForwardStopsEndedNotesAndStartsSoundingOnes)
{
    player.setSequence (makeSequence ({ { 1, 62, 90, 0.5, 0.8 }, { 1, 60, 100, 1.0, 2.0 } }));
    processAt (0.6);
    EXPECT_EQ (flagOf (noteFlags(), 1, 62), 1);

    // Chased notes go out in channel and note order, all at frame 0.
    const auto events = processAt (1.5);
    // No seek is called here: the step from 0.6 to 1.5 is itself the jump. The order follows the
    // note numbers and not the times, so 60 starts before 62 stops although 62 ended at 0.8 and 60
    // began at 1.0.
    ASSERT_EQ (events.size(), 2u);
    expectNoteOn (events[0], 0, 60, 100);
    expectNoteOff (events[1], 0, 62);

    const auto flags = noteFlags();
    EXPECT_EQ (flagOf (flags, 1, 62), 0);
    EXPECT_EQ (flagOf (flags, 1, 60), 1);
}

TEST_F (SequencePlayer, StopSendsAllNotesOffOnEveryChannelAtFrameZero)
{
    player.setSequence (makeSequence ({ { 3, 60, 100, 0.1, 2.0 } }));
    processAt (0.5);
    processAt (0.5 + blockSeconds);

    // The same time with playing switched off, as a play head that has just halted would report
    // it.
    const auto events = processAt (0.5 + blockSeconds, false);
    ASSERT_EQ (events.size(), 16u);
    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto& event = events[static_cast<std::size_t> (channel - 1)];
        EXPECT_TRUE (event.message.isController());
        EXPECT_EQ (event.message.getControllerNumber(), 123);
        EXPECT_EQ (event.message.getChannel(), channel);
        EXPECT_EQ (event.frame, 0);
    }

    // The table keeps its entries until the next sequence or seek; further stopped blocks send nothing.
    EXPECT_EQ (flagOf (noteFlags(), 3, 60), 1);
    EXPECT_TRUE (processAt (0.5 + blockSeconds, false).empty());

    // Note 60 starts at 0.1 and is not due at 0.01, but its flag survived the stop. The seek makes
    // the player compare the table with the new position and send the missing note-off.
    player.seek (juce::RelativeTime (0.0));
    const auto afterSeek = processAt (0.01);
    ASSERT_FALSE (afterSeek.empty());
    expectNoteOff (afterSeek[0], 0, 60);
}

TEST_F (SequencePlayer, NoteLevelScalesTheVelocity)
{
    player.setNoteLevel (0.5f);
    // The window starts at 1.0, so the second note lies 0.002 x 44100 = 88.2 frames in, cut to 88.
    // The first began at 0.5 and is caught up at frame 0.
    player.setSequence (makeSequence ({ { 1, 60, 100, 0.5, 2.0 }, { 1, 67, 100, 1.0 + 0.002, 2.0 } }));

    // Chased at frame 0 and played inside the window: both at velocity 50.
    const auto events = withoutAllNotesOff (processAt (1.0 + blockSeconds));
    ASSERT_EQ (events.size(), 2u);
    expectNoteOn (events[0], 0, 60, 50);
    expectNoteOn (events[1], 88, 67, 50);

    // The level is applied when a note is sent, not when the sequence is set: the same stored
    // notes now come out at 100 instead of 50.
    player.setNoteLevel (1.0f);
    player.seek (juce::RelativeTime (1.0));
    const auto atFullLevel = processAt (1.5);
    EXPECT_EQ (atFullLevel.back().message.getVelocity(), 100);
}

TEST_F (SequencePlayer, OneBlockBackwardStepReversesThePassedEvents)
{
    const double t = 2.0;
    const double length = blockSeconds;
    // Quarters of the block give round frames: note 64 starts at 128, note 62 ends at 256 and note
    // 64 ends at 384.
    player.setSequence (makeSequence ({ { 1, 62, 90, 1.0, t + 0.5 * length }, { 1, 64, 80, t + 0.25 * length, t + 0.75 * length } }));

    // Brings note 62 to sounding and takes up the all-notes-off, so the next block holds just the
    // three events.
    processAt (t);
    const auto forward = processAt (t + length);
    ASSERT_EQ (forward.size(), 3u);
    expectNoteOn (forward[0], 128, 64, 80);
    expectNoteOff (forward[1], 256, 62);
    expectNoteOff (forward[2], 384, 64);

    // Back over the same block: each event is undone at its mirror image, in reverse order.
    const auto backward = processAt (t);
    // The mirror frame is 512 minus the original one. Note 64's end at 384 becomes a start at 128,
    // note 62's end at 256 a start at 256, and note 64's start at 128 an end at 384. An undone
    // note-off has no useful velocity of its own, so the restarted notes carry that of their
    // note-on, 80 and 90.
    ASSERT_EQ (backward.size(), 3u);
    expectNoteOn (backward[0], 128, 64, 80);
    expectNoteOn (backward[1], 256, 62, 90);
    expectNoteOff (backward[2], 384, 64);

    // The table must match song time t again: 62 is held there and 64 has not begun.
    const auto flags = noteFlags();
    EXPECT_EQ (flagOf (flags, 1, 62), 1);
    EXPECT_EQ (flagOf (flags, 1, 64), 0);

    // Forward again over the same block replays it.
    const auto again = processAt (t + length);
    ASSERT_EQ (again.size(), 3u);
    expectNoteOn (again[0], 128, 64, 80);
}

TEST_F (SequencePlayer, FarBackwardJumpUndoesEverythingAtTheWindowStart)
{
    player.setSequence (makeSequence ({ { 1, 60, 100, 1.0, 1.5 }, { 1, 62, 100, 2.0, 4.0 } }));
    processAt (0.5);
    processAt (3.0);

    // The jump passes, from late to early, the start of 62 at 2.0, the end of 60 at 1.5 and its
    // start at 1.0. Note 60 is silent both before and after, yet it is switched on and off again:
    // the events are undone one by one, not reduced to the final state. The end of 62 at 4.0 was
    // not reached and plays no part.
    const auto events = processAt (0.5);
    ASSERT_EQ (events.size(), 3u);
    expectNoteOff (events[0], 0, 62);
    expectNoteOn (events[1], 0, 60, 100);
    expectNoteOff (events[2], 0, 60);
}

TEST_F (SequencePlayer, NewSequenceWhilePlayingSendsAllNotesOffBeforeItsSoundingNotes)
{
    player.setSequence (makeSequence ({ { 1, 60, 100, 0.1, 5.0 } }));
    processAt (1.0);
    processAt (1.0 + blockSeconds);

    player.setSequence (makeSequence ({ { 1, 67, 100, 0.5, 5.0 } }));
    const auto events = processAt (1.0 + 2.0 * blockSeconds);

    ASSERT_EQ (events.size(), 16u + 2u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_TRUE (events[i].message.isAllNotesOff()) << i;
    // The all-notes-off must come first at frame 0, as it would otherwise cut off note 67. Note 60
    // still gets its own note-off because its table entry outlived the old sequence.
    expectNoteOff (events[16], 0, 60);
    expectNoteOn (events[17], 0, 67, 100);
}

TEST_F (SequencePlayer, BusyStateLockCostsOneBlockButNeverWaits)
{
    player.setSequence (makeSequence ({ { 1, 60, 100, 0.5, 2.0 } }));
    processAt (0.1);

    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;

    // The lock has to be held by another thread: a juce::CriticalSection is re-entrant, so the
    // test's own thread would get it again and the block would run as usual.
    std::thread holder ([&] {
        const juce::ScopedLock lock (player.getStateLock());
        std::unique_lock<std::mutex> guard (mutex);
        holding = true;
        changed.notify_all();
        // Waiting releases the mutex but keeps the player's lock, so the test can set the release
        // flag while the player is still shut out. The time limit ends the hold even if no release
        // comes.
        changed.wait_for (guard, std::chrono::seconds (10), [&] { return release; });
    });

    {
        std::unique_lock<std::mutex> guard (mutex);
        ASSERT_TRUE (changed.wait_for (guard, std::chrono::seconds (10), [&] { return holding; }));
    }

    const auto whileBusy = processAt (1.0);

    {
        std::lock_guard<std::mutex> guard (mutex);
        release = true;
    }
    changed.notify_all();
    holder.join();

    EXPECT_TRUE (whileBusy.empty());
    // The missed block loses no state: the next one sees the step from 0.1 and starts note 60,
    // begun at 0.5, at frame 0. The all-notes-off was already sent in the block at 0.1.
    const auto afterwards = processAt (1.0 + blockSeconds);
    ASSERT_EQ (afterwards.size(), 1u);
    expectNoteOn (afterwards[0], 0, 60, 100);
}

TEST_F (SequencePlayer, RendersWhileTheMessageThreadReplacesSequencesAndSeeks)
{
    // The rendering thread plays on while sequences and seeks arrive; every event it sends is well formed.
    std::atomic<bool> stop { false };
    std::atomic<int> badEvents { 0 };
    std::atomic<int> blocks { 0 };

    std::thread renderer ([&] {
        juce::MidiBuffer buffer;
        buffer.ensureSize (64 * 1024);
        juce::AudioBuffer<float> noAudio (0, blockSize);
        double t = 0.0;
        // The upper limit on blocks ends the thread even if the stop flag is not set in time.
        while (! stop.load() && blocks.load() < 200000)
        {
            playHead.setTime (t);
            buffer.clear();
            player.processBlock (noAudio, buffer);
            for (const auto metadata : buffer)
            {
                const auto message = metadata.getMessage();
                if (metadata.samplePosition < 0 || metadata.samplePosition >= blockSize
                    || ! (message.isNoteOnOrOff() || message.isAllNotesOff()))
                    ++badEvents;
            }
            // Wrapping at 3 s puts a far backward jump into the run about every 258 blocks, on top
            // of the seeks from the other thread.
            t = std::fmod (t + blockSeconds, 3.0);
            ++blocks;
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        player.setSequence (makeSequence ({ { 1 + i % 16, 40 + i % 40, 100, 0.01 * (i % 50), 1.0 + 0.01 * (i % 7) },
                                            { 2, 60, 90, 0.5, 2.5 } }));
        // Both ways of seeking are used back to back, up to about 2.59 s and 1.39 s, so the
        // targets stay inside the 3 s that the renderer loops over.
        player.seek (juce::RelativeTime (0.013 * i));
        player.requestSeek (juce::RelativeTime (0.007 * i));

        // Let a few blocks pass before the next change (bounded).
        const int target = blocks.load() + 5;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (blocks.load() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }

    stop = true;
    // Joined before the counters are checked, so no block is still adding to them.
    renderer.join();
    EXPECT_EQ (badEvents.load(), 0);
    // Follows from the waits above: 200 changes with at least 5 blocks each, unless a wait ran
    // into its deadline. It shows that rendering really went on between the changes.
    EXPECT_GE (blocks.load(), 1000);
}

TEST_F (SequencePlayer, NoBlockAllocates)
{
    juce::MidiMessageSequence sequence;
    for (int i = 0; i < 400; ++i)
    {
        const double on = 0.05 * i;
        sequence.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 40 + i % 48, juce::uint8 (100)).withTimeStamp (on));
        sequence.addEvent (juce::MidiMessage::noteOff (1 + i % 16, 40 + i % 48).withTimeStamp (on + 0.3));
        sequence.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100).withTimeStamp (on));
    }
    player.setSequence (sequence);
    player.setStretchFactor (1.5);

    processAt (0.0, true, true); // the first block: all-notes-off for the new sequence
    double t = 0.0;
    for (int i = 0; i < 50; ++i)
    {
        // One block at stretch 1.5 covers blockSeconds / 1.5 of song time, so this step is
        // continuous play and not a row of small jumps.
        t += blockSeconds / 1.5;
        processAt (t, true, true);
    }

    player.requestSeek (juce::RelativeTime (12.0)); // the chase covers hundreds of events
    const auto chased = processAt (12.0 + blockSeconds, true, true);
    // Notes last 0.3 s and start every 0.05 s, so six of them, begun from 11.75 to 12.0, are
    // sounding at the target.
    EXPECT_GT (chased.size(), 5u);

    processAt (11.0, true, true);                     // backward
    player.setNoteLevel (0.3f);
    processAt (11.0 + blockSeconds, true, true);
    processAt (11.0 + blockSeconds, false, true);      // stop
}

TEST_F (SequencePlayer, EmptySequenceOrUnpreparedPlayerSendsNothingButTheRequiredNoteOffs)
{
    EXPECT_TRUE (processAt (1.0).empty());

    MidiSequencePlayer unprepared;
    unprepared.setPlayHead (&playHead);
    unprepared.setSequence (makeSequence ({ { 1, 60, 100, 0.5, 2.0 } }));
    playHead.setTime (1.0);
    midi.clear();
    unprepared.processBlock (audio, midi);
    const auto events = test::collectEvents (midi);
    // Holds for an empty list too: an unprepared player may send the all-notes-off or nothing, but
    // no note.
    EXPECT_TRUE (std::all_of (events.begin(), events.end(), isAllNotesOff));
}

TEST_F (SequencePlayer, NotesChangedArrivesOnTheMessageThread)
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> onMessageThread { false };
    player.onNotesChanged = [&] {
        // Written before the counter, so a wait that ends on calls > 0 finds the flag already set.
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++calls;
    };

    player.setSequence (makeSequence ({ { 1, 60, 100, 0.5, 2.0 } }));
    processAt (1.0);
    processAt (1.0 + blockSeconds);
    EXPECT_EQ (calls.load(), 0); // nothing runs on the rendering thread

    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return calls.load() > 0; }, 2000));
    EXPECT_EQ (calls.load(), 1);
    EXPECT_TRUE (onMessageThread.load());

    // Blocks without events report nothing.
    processAt (1.0 + 2.0 * blockSeconds);
    lirado::test::pumpMessagesFor (100);
    EXPECT_EQ (calls.load(), 1);
}

// A suite name of its own, because GoogleTest doesn't allow TEST and TEST_F to share one.
TEST (SequencePlayerNames, AnswerAsAMidiSource)
{
    MidiSequencePlayer player;
    EXPECT_EQ (player.getName(), "MidiSequencePlayer");
    EXPECT_TRUE (player.producesMidi());
}
} // namespace
} // namespace velmora::Lirado
