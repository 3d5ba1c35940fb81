// The synth controller: the note and chord sequences it hands to the engine, live notes and chords, and
// the chord pre-listen with the play state it saves and brings back.

#include "BeatSong.h"
#include "ControllerTestSupport.h"

#include "controllers/SynthController.h"
#include "MessagePump.h"

namespace
{
namespace Lirado = velmora::Lirado;
namespace Model = velmora::Lirado::Model;
namespace MTh = velmora::MusicTheory;
using Lirado::SynthController;
using RT = juce::RelativeTime;

/** One MIDI event as "on|off channel note @seconds". */
juce::String describe (const juce::MidiMessage& message, bool withTime = true)
{
    // JUCE's isNoteOn() is false for a note-on of velocity 0, so that prints as "off" too, as
    // would a message that is no note.
    auto text = juce::String (message.isNoteOn() ? "on " : "off ") + juce::String (message.getChannel()) + " "
                + juce::String (message.getNoteNumber());
    if (withTime)
        text << " @" << message.getTimeStamp();
    return text;
}

// Keeps the order of the events in the sequence, so the expected strings also fix which of two
// events at the same time comes first.
juce::String describe (const juce::MidiMessageSequence& sequence)
{
    juce::StringArray texts;
    for (const auto* event : sequence)
        texts.add (describe (event->message));
    return texts.joinIntoString (", ");
}

class SynthControllerTest : public ::testing::Test
{
protected:
    // The song, key and loop are in place before the controller exists. Pumping then lets pending
    // messages run, and clearing drops what they recorded, so a test sees just what its own edits
    // cause.
    void SetUp() override
    {
        controllers_test::openBeatSong (host.model, host.undo);
        file().analysis.key = MTh::Key (MTh::PitchClass::C, MTh::KeyType::major);
        file().viewState.zoomBounds = juce::Range<RT> (RT (0.0), RT (60.0));
        synth = new SynthController (host);
        host.controllers.add (synth);
        lirado::test::pumpMessagesFor (10);
        clearRecords();
    }

    void clearRecords()
    {
        host.engine.liveMidi.clear();
        host.engine.noteSequences.clear();
        host.engine.chordSequences.clear();
    }

    // Leaves the times out, so live events are compared by kind, channel, note and order alone.
    juce::String liveMidi()
    {
        juce::StringArray texts;
        for (const auto& message : host.engine.liveMidi)
            texts.add (describe (message, false));
        return texts.joinIntoString (", ");
    }

    Model::File& file() { return host.model.getFile(); }

    controllers_test::FakeHost host;
    SynthController* synth = nullptr;
};

// A note ends 0.01 s before its nominal end but not before its start: 1.0 + 1.0 gives 1.99, while
// 3.0 + 0.005 would give 2.995 and is held at 3. The note at 4.0 lasts exactly 0.01 s and also
// ends where it starts.
TEST_F (SynthControllerTest, MutedNotesAreLeftOutAndShortNotesEndAfterTheyStart)
{
    auto& notes = file().analysis.notes;
    notes.addNote (RT (1.0), MTh::Pitch (MTh::PitchClass::C, 4), RT (1.0), false);
    notes.addNote (RT (2.0), MTh::Pitch (MTh::PitchClass::E, 4), RT (1.0), true);
    notes.addNote (RT (3.0), MTh::Pitch (MTh::PitchClass::G, 4), RT (0.005), false);
    notes.addNote (RT (4.0), MTh::Pitch (MTh::PitchClass::A, 4), RT (0.01), false);
    // Edits reach the engine through the message loop, not at once. The assertion also guards
    // back() below against an empty list.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.engine.noteSequences.empty(); }));

    const auto& sequence = host.engine.noteSequences.back();
    EXPECT_EQ (describe (sequence), "on 1 60 @1, off 1 60 @1.99, on 1 67 @3, off 1 67 @3, on 1 69 @4, off 1 69 @4");

    // With on and off at the same time, the off has to stay behind its on, or JUCE would find no
    // key-up for that note. Here the partner is the very next event.
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        if (sequence.getEventPointer (i)->message.isNoteOn())
        {
            EXPECT_EQ (sequence.getIndexOfMatchingKeyUp (i), i + 1) << i;
        }
    }
}

// Sequences take both shifts: 2 + 12 = 14, so note 60 becomes 74. The live chord takes just the 2,
// and the auditioned key sounds as given.
TEST_F (SynthControllerTest, TranspositionMovesSequencesAndLiveChordsButNotTheAudition)
{
    file().engineState.transpose = 2;
    file().engineState.octaveUp = true;
    file().analysis.notes.addNote (RT (1.0), MTh::Pitch (MTh::PitchClass::C, 4), RT (1.0), false);
    file().analysis.chords.addChord (RT (0.0), MTh::Chord (MTh::PitchClass::C, MTh::ChordType::major));
    // Notes and chords travel as separate sequences, so both have to arrive before either is read.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.engine.noteSequences.empty() && ! host.engine.chordSequences.empty(); }));

    EXPECT_EQ (describe (host.engine.noteSequences.back()), "on 1 74 @1, off 1 74 @1.99");
    // C major voiced around C: C4 E4 G3, then 14 up.
    EXPECT_EQ (describe (host.engine.chordSequences.back()), "on 2 74 @0, on 2 78 @0, on 2 69 @0, off 2 74 @60, off 2 78 @60, off 2 69 @60");

    // C4 E4 G3 is 60, 64, 55, and two semitones up gives 62, 66, 57 on the chord channel 2. The
    // audition uses channel 3.
    synth->playChord (MTh::PitchClass::C, MTh::ChordType::major);
    file().engineState.setAuditionedNoteNumber (60);
    EXPECT_EQ (liveMidi(), "on 2 62, on 2 66, on 2 57, on 3 60");
}

// At 2 s the offs of the first chord must precede the ons of the second. Note 60 is in both
// chords, and an off coming later would cut the note just started.
TEST_F (SynthControllerTest, ChordSequenceStopsEachChordBeforeTheNextStarts)
{
    auto& chords = file().analysis.chords;
    chords.addChord (RT (0.0), MTh::Chord (MTh::PitchClass::C, MTh::ChordType::major));
    chords.addChord (RT (2.0), MTh::Chord (MTh::PitchClass::F, MTh::ChordType::major));
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.engine.chordSequences.empty(); }));

    // F major around C: F4 A4 C4 (C4 sounds on in both chords).
    EXPECT_EQ (describe (host.engine.chordSequences.back()),
               "on 2 60 @0, on 2 64 @0, on 2 55 @0, off 2 60 @2, off 2 64 @2, off 2 55 @2, on 2 65 @2, on 2 57 @2, on 2 60 @2, "
               "off 2 65 @60, off 2 57 @60, off 2 60 @60");

    // Removing the last chord must still send a sequence, one without events, so that the engine
    // does not go on playing the chords it was given before.
    while (! chords.isEmpty())
        chords.remove (chords[0]);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return host.engine.chordSequences.back().getNumEvents() == 0; }));
}

TEST_F (SynthControllerTest, TenEditsInOneTurnGiveOneSequence)
{
    for (int i = 0; i < 10; ++i)
        file().analysis.notes.addNote (RT (i * 1.0), MTh::Pitch (MTh::PitchClass::D, 4), RT (0.5), false);

    // Waits a fixed time instead of stopping at the first sequence, since a second one might
    // follow it. Ten notes give 20 events, and note edits must not send the chords again.
    lirado::test::pumpMessagesFor (50);
    ASSERT_EQ (host.engine.noteSequences.size(), 1u);
    EXPECT_EQ (host.engine.noteSequences[0].getNumEvents(), 20);
    EXPECT_TRUE (host.engine.chordSequences.empty());
}

TEST_F (SynthControllerTest, KeyboardAuditionSendsOffBeforeOnAndNothingForTheSameKey)
{
    auto& engineState = file().engineState;
    engineState.setAuditionedNoteNumber (60);
    synth->getSoundingNotes(); // nothing else sounds
    engineState.setAuditionedNoteNumber (62);
    // Note number 0 ends the audition: it sends the off for 62 and starts nothing.
    engineState.setAuditionedNoteNumber (0);
    EXPECT_EQ (liveMidi(), "on 3 60, off 3 60, on 3 62, off 3 62");
}

// Right after the call just the on is recorded; the off follows from the message loop once the
// duration is over.
TEST_F (SynthControllerTest, PlayNoteStopsAfterItsDurationAndPreviewAfterHalfASecond)
{
    synth->playNote (3, 64, 30);
    EXPECT_EQ (liveMidi(), "on 3 64");
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return host.engine.liveMidi.size() == 2; }));
    EXPECT_EQ (liveMidi(), "on 3 64, off 3 64");

    clearRecords();
    // Without a chord type the root sounds alone: A is 57 and G is 55. The second preview stops
    // the first at once, and the first one's pending stop must not send another off for 57 later.
    synth->previewChord (MTh::PitchClass::A, std::nullopt);
    synth->previewChord (MTh::PitchClass::G, std::nullopt);
    EXPECT_EQ (liveMidi(), "on 2 57, off 2 57, on 2 55");
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return synth->getSoundingNotes().empty(); }));
    EXPECT_EQ (liveMidi(), "on 2 57, off 2 57, on 2 55, off 2 55");
}

// A preview is still sounding when the pre-listen starts, so the stop has to leave no note behind
// as well as bring back the play range, start position and chord playback.
TEST_F (SynthControllerTest, PrelistenDuringAPreviewRestoresPlayRangeStartAndChordPlayback)
{
    auto& engineState = file().engineState;
    auto& mixer = host.model.getMixer();
    file().analysis.chords.addChord (RT (10.0), MTh::Chord (MTh::PitchClass::G, MTh::ChordType::major));
    file().analysis.chords.addChord (RT (14.0), MTh::Chord (MTh::PitchClass::C, MTh::ChordType::major));
    const juce::Range<RT> playRange (RT (2.0), RT (30.0));
    engineState.loopBounds = playRange;
    engineState.startPosition = RT (4.0);
    mixer.chordEnable = true;

    synth->previewChord (MTh::PitchClass::C, MTh::ChordType::major);
    ASSERT_FALSE (synth->getSoundingNotes().empty());

    // The play range runs from the chord's time to the next chord, 10 to 14 s. Chord playback is
    // switched off meanwhile and playback is started.
    synth->startChordPrelisten (MTh::PitchClass::G, MTh::ChordType::major, RT (10.0));
    EXPECT_EQ (engineState.loopBounds.get(), juce::Range<RT> (RT (10.0), RT (14.0)));
    EXPECT_EQ (engineState.startPosition.get(), RT (10.0));
    EXPECT_FALSE (mixer.chordEnable.get());
    EXPECT_TRUE (engineState.isPlaying());

    // A second chord of the same pre-listen keeps what the first one saved.
    synth->startChordPrelisten (MTh::PitchClass::C, MTh::ChordType::major, RT (14.0));
    EXPECT_EQ (engineState.loopBounds.get(), juce::Range<RT> (RT (14.0), RT (60.0)));

    // What comes back is the state from before the first start, 2 to 30 s, not the 10 to 14 s that
    // the second start found.
    synth->stopChordPrelisten (true, true);
    EXPECT_EQ (engineState.loopBounds.get(), playRange);
    EXPECT_EQ (engineState.startPosition.get(), RT (4.0));
    EXPECT_TRUE (mixer.chordEnable.get());
    EXPECT_FALSE (engineState.isPlaying());
    EXPECT_TRUE (synth->getSoundingNotes().empty());

    // Nothing sounds and nothing is saved: a stop changes nothing.
    mixer.chordEnable = false;
    // If the earlier saved value were still held, this stop would switch chord playback on again.
    synth->stopChordPrelisten (true, true);
    EXPECT_FALSE (mixer.chordEnable.get());
}

// No chord follows 20 s, so the range ends at the end of the loop shown, 40 s.
TEST_F (SynthControllerTest, PrelistenAfterTheLastChordRunsToTheLoopEnd)
{
    file().analysis.chords.addChord (RT (10.0), MTh::Chord (MTh::PitchClass::G, MTh::ChordType::major));
    file().viewState.zoomBounds = juce::Range<RT> (RT (8.0), RT (40.0));

    synth->startChordPrelisten (MTh::PitchClass::G, MTh::ChordType::major, RT (20.0));
    EXPECT_EQ (file().engineState.loopBounds.get(), juce::Range<RT> (RT (20.0), RT (40.0)));
    synth->stopChordPrelisten (false, false);
}
} // namespace
