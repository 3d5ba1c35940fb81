/*
 * Exports songs with writeMidiFile, reads the files back with mido as a list of events and checks
 * their types, ticks and bytes. The fixture holds a song and a folder; a test fills the song,
 * exports it and compares the result with ticks worked out by hand. A quarter note is 960 ticks,
 * chords are written with velocity 100 and drawn notes with 102, which is how the tests tell them
 * apart. The later tests cover failing writes, missing folders and the example program.
 */
#include "ExportTestSupport.h"

#include "library/MidiExport.h"
#include "library/tools/ExportExampleSong.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace
{
using namespace velmora::Lirado;
namespace MT = velmora::MusicTheory;
using lirado::test::MidoEvent;
using lirado::test::MidoFile;
using lirado::test::readBytes;

// Keeps the order and the repeats of the events, unlike noteOnTicks below.
std::vector<long long> ticksOf (const std::vector<MidoEvent>& events)
{
    std::vector<long long> ticks;

    for (const auto& event : events)
        ticks.push_back (event.tick);

    return ticks;
}

/** The distinct ticks at which notes of `velocity` start. */
std::vector<long long> noteOnTicks (const MidoFile& file, int velocity)
{
    // The notes of a chord start together and should count once. The set merges them and also
    // sorts the ticks.
    std::set<long long> ticks;

    for (const auto& event : file.ofType ("note_on"))
        if (event.velocity == velocity)
            ticks.insert (event.tick);

    return { ticks.begin(), ticks.end() };
}

struct MidiExportTest : ::testing::Test
{
    lirado::test::ExportSong song;
    lirado::test::ExportFolder folder;

    Model::File& document() { return song.document(); }

    /** Writes the export into `name` and reads it back with mido. */
    MidoFile exportAndRead (bool loopOnly, int content, const juce::String& name = "export.mid")
    {
        const auto target = folder.getChildFile (name);
        // The name has a default, so repeated exports in one test replace the same file, which
        // exercises overwriting as well.
        const auto result = writeMidiFile (document(), target, loopOnly, content);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

        auto file = lirado::test::readWithMido (target);
        // Doesn't stop the test, since this function returns a value. Tests that go on to index
        // into the events check the file or the event counts themselves.
        EXPECT_TRUE (file.read) << file.error;
        return file;
    }

    /** `bars` bars of 4/4 at 120 bpm (2 s each, eighth-note beats), a C major chord on every bar and
        the section "A" at 0 s. */
    void openBarsOfFourFour (int bars)
    {
        song.setBasics (MT::TimeSignature::fourFour, 120.0, 2.0 * bars);
        // Eight eighth notes of 0.25 s make the 2 s of one bar.
        song.addEighthBeats (8 * bars, 0.0, 0.25);
        document().analysis.sections.addSection (juce::RelativeTime (0.0), 0, "A");

        for (int bar = 0; bar < bars; ++bar)
            document().analysis.chords.addChord (juce::RelativeTime (2.0 * bar), MT::Chord (MT::PitchClass::C, MT::ChordType::major));

        song.finish();
    }
};

// At 96 bpm a quarter note lasts 60,000,000 / 96 = 625,000 microseconds, the tempo expected here.
// The marker for "Verse" at tick 7680 lies 8 quarter notes, or two 4/4 bars, after the start.
TEST_F (MidiExportTest, HeaderAndMetaEventsOfTheExample)
{
    fillExportExampleSong (document(), true);
    const auto file = exportAndRead (false, midiExportNotesAndChords, "My Song.mid");
    ASSERT_TRUE (file.read);

    EXPECT_EQ (file.type, 1);
    EXPECT_EQ (file.tracks, 1);
    EXPECT_EQ (file.ticksPerBeat, 960);

    const auto tempo = file.ofType ("set_tempo");
    ASSERT_EQ (tempo.size(), 1u);
    EXPECT_EQ (tempo[0].tick, 0);
    EXPECT_EQ (tempo[0].tempo, 625000);

    const auto timeSignature = file.ofType ("time_signature");
    ASSERT_EQ (timeSignature.size(), 1u);
    EXPECT_EQ (timeSignature[0].bytes, "580404020160");

    const auto notice = file.ofType ("copyright");
    ASSERT_EQ (notice.size(), 1u);
    EXPECT_EQ (notice[0].text, "exported with velmora Lirado 1.2.2");

    const auto trackName = file.ofType ("track_name");
    ASSERT_EQ (trackName.size(), 1u);
    // The track is named after the target file without its extension.
    EXPECT_EQ (trackName[0].text, "My Song");

    const auto markers = file.ofType ("marker");
    ASSERT_EQ (markers.size(), 2u);
    EXPECT_EQ (markers[0].text, "Intro");
    EXPECT_EQ (markers[0].tick, 0);
    EXPECT_EQ (markers[1].text, "Verse");
    EXPECT_EQ (markers[1].tick, 7680);

    // At tick 0 the chord comes before the meta events.
    ASSERT_FALSE (file.events.empty());
    EXPECT_EQ (file.events.front().type, "note_on");
    EXPECT_EQ (file.events.back().type, "end_of_track");
}

TEST_F (MidiExportTest, TempoBecomesMicrosecondsPerQuarterNote)
{
    struct Case
    {
        double bpm;
        const char* bytes; // after FF: type, length, data
    };

    // The last three bytes are 60,000,000 / bpm as a big-endian number: 07a120 is 500,000 for 120
    // bpm. For 140 bpm the quotient 428,571.43 becomes 428,571, or 068a1b.
    const Case cases[] = { { 120.0, "510307a120" }, { 96.0, "5103098968" }, { 60.0, "51030f4240" }, { 140.0, "5103068a1b" } };

    for (const auto& c : cases)
    {
        document().analysis.tempo = Model::Tempo (c.bpm);
        const auto file = exportAndRead (false, midiExportNotes);
        const auto tempo = file.ofType ("set_tempo");
        ASSERT_EQ (tempo.size(), 1u) << c.bpm;
        EXPECT_EQ (tempo[0].bytes, c.bytes) << c.bpm;
    }

    // Tempo 0 means "no tempo": no tempo event, and nothing is divided by it.
    document().analysis.tempo = Model::Tempo (0.0);
    EXPECT_TRUE (exportAndRead (false, midiExportNotes).ofType ("set_tempo").empty());
}

// At 2 s a bar, the loop from 8 s to 16 s covers bars five to eight and ends where bar nine
// starts. That is 16 quarter notes, or 15360 ticks, and a time t inside it lies at tick (t - 8) *
// 1920.
TEST_F (MidiExportTest, LoopFromBarFiveToBarNineFillsSixteenQuarters)
{
    openBarsOfFourFour (12);
    auto& notes = document().analysis.notes;
    // Pitches outside the C major chord (voiced 55, 60, 64).
    notes.addNote (juce::RelativeTime (7.0), MT::Pitch (MT::PitchClass::F, 4), juce::RelativeTime (2.0), false); // starts before the loop
    notes.addNote (juce::RelativeTime (6.0), MT::Pitch (MT::PitchClass::D, 4), juce::RelativeTime (2.0), false); // ends on its start
    // Starts at (15 - 8) * 1920 = 13440 and is cut off at the loop end, tick 15360, though it
    // would sound until 18 s.
    notes.addNote (juce::RelativeTime (15.0), MT::Pitch (MT::PitchClass::A, 4), juce::RelativeTime (3.0), false); // ends after it
    notes.addNote (juce::RelativeTime (17.0), MT::Pitch (MT::PitchClass::B, 4), juce::RelativeTime (1.0), false); // after it
    document().viewState.zoomBounds = { juce::RelativeTime (8.0), juce::RelativeTime (16.0) };

    const auto file = exportAndRead (true, midiExportNotesAndChords);

    for (const auto& event : file.events)
    {
        EXPECT_GE (event.tick, 0) << event.type;
        EXPECT_LE (event.tick, 16 * 960) << event.type;
    }

    // The chord starting on the loop end is written with no length at the last tick.
    EXPECT_EQ (noteOnTicks (file, 100), (std::vector<long long> { 0, 3840, 7680, 11520, 15360 }));

    // Maps each pitch to the ticks of its note-on and note-off.
    std::map<int, std::pair<long long, long long>> noteSpans;
    for (const auto& event : file.events)
    {
        if (event.velocity == 102 && event.type == "note_on")
            noteSpans[event.note].first = event.tick;
        // Note-offs are picked by pitch, F4, D4, A4 and B4, and not by velocity. This works
        // because the chord uses none of these pitches.
        if (event.type == "note_off" && (event.note == 65 || event.note == 62 || event.note == 69 || event.note == 71))
            noteSpans[event.note].second = event.tick;
    }

    EXPECT_EQ (noteSpans.size(), 3u); // the note after the loop is left out
    // The F4 sounds from 7 s to 9 s. Its start is moved up to the loop start, and its end lies 1 s
    // into the loop, at tick 1920.
    EXPECT_EQ (noteSpans[65], std::make_pair (0LL, 1920LL));
    // Ends exactly where the loop starts, so both ends fall on tick 0. It is written with no
    // length and not left out.
    EXPECT_EQ (noteSpans[62], std::make_pair (0LL, 0LL));
    EXPECT_EQ (noteSpans[69], std::make_pair (13440LL, 15360LL));
}

TEST_F (MidiExportTest, ChordsAndNotesFollowThePlaybackTranspositionButNotTheOctaveSwitch)
{
    openBarsOfFourFour (2);
    document().analysis.notes.addNote (juce::RelativeTime (1.0), MT::Pitch (MT::PitchClass::F, 4), juce::RelativeTime (0.5), false);

    struct Case { int transpose; bool octaveUp; };
    // The last case sets the octave switch as well and still expects a shift of 4, not 16.
    for (const auto c : { Case { 0, false }, Case { 2, false }, Case { -3, false }, Case { 4, true } })
    {
        document().engineState.transpose = c.transpose;
        document().engineState.octaveUp = c.octaveUp;
        const auto file = exportAndRead (false, midiExportNotesAndChords, "transposed.mid");

        std::set<int> chordNotes, drawnNotes;
        // Sorts each note-on into one of the two sets by its velocity: 100 goes to the chords,
        // anything else to the drawn notes.
        for (const auto& event : file.ofType ("note_on"))
            (event.velocity == 100 ? chordNotes : drawnNotes).insert (event.note);

        // C major is voiced 55, 60, 64; the drawn F4 is 65.
        EXPECT_EQ (chordNotes, (std::set<int> { 55 + c.transpose, 60 + c.transpose, 64 + c.transpose })) << c.transpose;
        EXPECT_EQ (drawnNotes, (std::set<int> { 65 + c.transpose })) << c.transpose;
    }
}

TEST_F (MidiExportTest, PickupFillsTheEndOfAnExtraFirstBar)
{
    // Two quarter beats before the first downbeat at 1 s, then two bars.
    song.setBasics (MT::TimeSignature::fourFour, 120.0, 5.0);
    // The last argument puts four eighth notes before the first downbeat, which is the 1 s of
    // pickup.
    song.addEighthBeats (20, 0.0, 0.25, 4);
    auto& analysis = document().analysis;
    analysis.sections.addSection (juce::RelativeTime (1.0), 0, "Verse");
    analysis.chords.addChord (juce::RelativeTime (0.0), MT::Chord (MT::PitchClass::C, MT::ChordType::major));
    analysis.chords.addChord (juce::RelativeTime (0.5), MT::Chord (MT::PitchClass::F, MT::ChordType::major));
    analysis.chords.addChord (juce::RelativeTime (1.0), MT::Chord (MT::PitchClass::G, MT::ChordType::major));
    analysis.chords.addChord (juce::RelativeTime (3.0), MT::Chord (MT::PitchClass::C, MT::ChordType::major));
    song.finish();

    const auto file = exportAndRead (false, midiExportChords);
    // The pickup is two quarter notes, 1920 ticks, and the extra bar is 3840. The song therefore
    // starts at 3840 - 1920 = 1920, the chord at 0.5 s falls on 2880 and the first downbeat on
    // 3840. The chord at 3 s comes one full bar later, on 7680.
    EXPECT_EQ (noteOnTicks (file, 100), (std::vector<long long> { 1920, 2880, 3840, 7680 }));
    EXPECT_EQ (ticksOf (file.ofType ("marker")), (std::vector<long long> { 3840 }));
}

TEST_F (MidiExportTest, SixEightBarsAreThreeQuartersLong)
{
    // Six eighth notes of 0.25 s make a bar of 1.5 s, so 6 s hold four bars.
    song.setBasics (MT::TimeSignature (6, MT::NoteValue::eighth), 120.0, 6.0);
    song.addEighthBeats (24, 0.0, 0.25);
    for (int bar = 0; bar < 4; ++bar)
        document().analysis.chords.addChord (juce::RelativeTime (1.5 * bar), MT::Chord (MT::PitchClass::D, MT::ChordType::minor));
    song.finish();

    const auto file = exportAndRead (false, midiExportChords);
    // A bar is three quarter notes, 3 * 960 = 2880 ticks, and a chord starts on each one.
    EXPECT_EQ (noteOnTicks (file, 100), (std::vector<long long> { 0, 2880, 5760, 8640 }));

    const auto timeSignature = file.ofType ("time_signature");
    ASSERT_EQ (timeSignature.size(), 1u);
    // Differs from the 4/4 event in two bytes: the numerator is 06, and the denominator is stored
    // as a power of two, so 03 stands for 8.
    EXPECT_EQ (timeSignature[0].bytes, "580406030160");
}

TEST_F (MidiExportTest, EndingChordStopsBeforeTheNextStarts)
{
    fillExportExampleSong (document(), false);
    const auto file = exportAndRead (false, midiExportChords);

    // At every chord change all note-offs come first.
    std::map<long long, bool> noteOnSeen;

    // Walks the events in file order. Once a note has started at a tick, no note-off may follow at
    // that same tick, or it could silence a pitch that the new chord shares with the old one.
    for (const auto& event : file.events)
    {
        if (event.type == "note_on")
            noteOnSeen[event.tick] = true;
        else if (event.type == "note_off")
        {
            // Looking up a tick for the first time adds it as false, so a tick without note-ons
            // passes.
            EXPECT_FALSE (noteOnSeen[event.tick]) << "note-off after a note-on at tick " << event.tick;
        }
    }

    EXPECT_EQ (noteOnTicks (file, 100), (std::vector<long long> { 0, 1920, 3840, 6240, 7680, 11520, 15360 }));
}

TEST_F (MidiExportTest, ContentChoosesNotesChordsOrBoth)
{
    fillExportExampleSong (document(), true);

    struct Case
    {
        int content;
        bool notes, chords;
    };

    const Case cases[] = { { midiExportNotes, true, false }, { midiExportChords, false, true }, { midiExportNotesAndChords, true, true } };

    for (const auto& c : cases)
    {
        const auto file = exportAndRead (false, c.content);
        // Whether a part was written is read from its velocity: 102 for the drawn notes, 100 for
        // the chords.
        EXPECT_EQ (! noteOnTicks (file, 102).empty(), c.notes) << c.content;
        EXPECT_EQ (! noteOnTicks (file, 100).empty(), c.chords) << c.content;

        // The muted note 64 is never written.
        for (const auto& event : file.ofType ("note_on"))
            EXPECT_FALSE (event.velocity == 102 && event.note == 64);
    }
}

TEST_F (MidiExportTest, ChordsOnlyWithoutChordsHoldsOnlyMetaEvents)
{
    openBarsOfFourFour (4);
    // Removes the first chord until none is left. The section "A" stays, which is why a marker is
    // still expected below.
    while (document().analysis.chords.size() > 0)
        document().analysis.chords.remove (document().analysis.chords[0]);

    const auto file = exportAndRead (false, midiExportChords);
    ASSERT_FALSE (file.events.empty());

    std::set<std::string> types;
    for (const auto& event : file.events)
        types.insert (event.type);

    // Compares the complete set of types, so a single stray note event would fail the test.
    EXPECT_EQ (types, (std::set<std::string> { "set_tempo", "time_signature", "copyright", "track_name", "marker", "end_of_track" }));
}

// Beats are what place times on the tick scale. None are added here, so the chord at 5 s and even
// the end of the track land on tick 0.
TEST_F (MidiExportTest, SongWithoutBeatsPutsEverythingAtTickZero)
{
    song.setBasics (MT::TimeSignature::fourFour, 120.0, 10.0);
    document().analysis.chords.addChord (juce::RelativeTime (0.0), MT::Chord (MT::PitchClass::C, MT::ChordType::major));
    document().analysis.chords.addChord (juce::RelativeTime (5.0), MT::Chord (MT::PitchClass::G, MT::ChordType::major));
    document().analysis.notes.addNote (juce::RelativeTime (1.0), MT::Pitch (MT::PitchClass::C, 4), juce::RelativeTime (1.0), false);
    document().analysis.key = MT::Key (MT::PitchClass::none, MT::KeyType::minor);
    song.finish();

    const auto file = exportAndRead (false, midiExportNotesAndChords);
    ASSERT_FALSE (file.events.empty());

    for (const auto& event : file.events)
        EXPECT_EQ (event.tick, 0) << event.type;
}

// A target that can't be overwritten must be reported with the system's reason and keep its
// content. The folder listing shows that no second file is left beside it.
TEST_F (MidiExportTest, ReadOnlyTargetKeepsItsBytes)
{
    fillExportExampleSong (document(), true);
    const auto target = folder.getChildFile ("song.mid");
    ASSERT_TRUE (target.replaceWithText ("old file"));
    ASSERT_TRUE (target.setReadOnly (true));

    const auto result = writeMidiFile (document(), target, false, midiExportNotesAndChords);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Could not overwrite file: " + target.getFullPathName() + "\n" + juce::String (std::strerror (EACCES)));
    EXPECT_EQ (readBytes (target), "old file");
    EXPECT_EQ (lirado::test::listFolder (folder.get()), std::vector<std::string> { "song.mid" });
}

// A write that breaks off must not touch the old file, however much was written before. The same
// target is used again in each round, so one failure must not get in the way of the next attempt.
TEST_F (MidiExportTest, WriteFailingPartWayKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    fillExportExampleSong (document(), true);
    const auto target = folder.getChildFile ("song.mid");
    ASSERT_TRUE (target.replaceWithText ("old file"));

    for (const auto limit : { 0, 14, 100 })
    {
        const auto result = writeMidiFile (document(), target, false, midiExportNotesAndChords, lirado::test::FailingStream::after (limit));
        EXPECT_TRUE (result.failed()) << limit;
        // Unlike the message for a read-only target, this one ends after the path, with no reason
        // from the system.
        EXPECT_EQ (result.getErrorMessage(), "Could not write file: " + target.getFullPathName());
        EXPECT_EQ (readBytes (target), "old file");
        EXPECT_EQ (lirado::test::listFolder (folder.get()), std::vector<std::string> { "song.mid" });
    }

    // A target that did not exist stays absent.
    const auto absent = folder.getChildFile ("absent.mid");
    EXPECT_TRUE (writeMidiFile (document(), absent, false, midiExportNotes, lirado::test::FailingStream::after (20)).failed());
    EXPECT_FALSE (absent.exists());
    EXPECT_EQ (lirado::test::listFolder (folder.get()), std::vector<std::string> { "song.mid" });
}

TEST_F (MidiExportTest, MissingFolderIsCreatedAndAFileInItsPlaceIsReported)
{
    fillExportExampleSong (document(), true);
    // Two levels of folders are missing, and the export has to create both.
    const auto target = folder.getChildFile ("Exported MIDI files/sub/song.mid");
    ASSERT_TRUE (writeMidiFile (document(), target, true, midiExportNotes).wasOk());
    EXPECT_TRUE (lirado::test::readWithMido (target).read);

    // A file where the folder should be.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // The parent of this target is an ordinary file, so the folder can't be created.
    const auto result = writeMidiFile (document(), blocker.getChildFile ("song.mid"), false, midiExportNotes);
    EXPECT_TRUE (result.failed());
    // Compares the message up to the line break; the reason that follows is not checked.
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Could not create directory: " + blocker.getFullPathName() + "\n"))
        << result.getErrorMessage();
}

TEST_F (MidiExportTest, ExampleProgramWritesTheWorkedExample)
{
    const auto output = folder.getChildFile ("example");
    juce::ChildProcess program;
    // Runs the example as a separate process that writes into the folder it is given. The paths of
    // the program and of the expected files come from macros set by the build.
    ASSERT_TRUE (program.start (juce::StringArray { LIRADO_EXPORT_EXAMPLE_PROGRAM, output.getFullPathName() }));
    ASSERT_TRUE (program.waitForProcessToFinish (60000));
    // The program's output is read only when the exit code is wrong, to explain the failure.
    ASSERT_EQ (program.getExitCode(), 0u) << program.readAllProcessOutput();

    const juce::File golden { LIRADO_EXPORT_GOLDEN_DIR };
    // The text exports must equal the stored files byte for byte, so a change to their format
    // means updating those files too.
    for (const auto* name : { "song.cho", "song.txt", "loop.cho" })
        EXPECT_EQ (readBytes (output.getChildFile (name)), readBytes (golden.getChildFile (name))) << name;

    const auto file = lirado::test::readWithMido (output.getChildFile ("song.mid"));
    ASSERT_TRUE (file.read) << file.error;

    EXPECT_EQ (noteOnTicks (file, 100), (std::vector<long long> { 0, 1920, 3840, 6240, 7680, 11520, 15360 }));

    std::vector<std::tuple<std::string, int, long long>> notes;
    // Collects whatever happens to pitch 60 and, in addition, the start of every drawn note. A
    // second drawn note, such as the muted one, would add an entry and fail the comparison, which
    // allows one note that lasts a quarter, from tick 960 to 1920.
    for (const auto& event : file.events)
        if (event.note == 60 || (event.type == "note_on" && event.velocity == 102))
            notes.emplace_back (event.type, event.note, event.tick);

    EXPECT_EQ (notes, (std::vector<std::tuple<std::string, int, long long>> { { "note_on", 60, 960 }, { "note_off", 60, 1920 } }));

    const auto markers = file.ofType ("marker");
    ASSERT_EQ (markers.size(), 2u);
    EXPECT_EQ (std::make_pair (markers[0].text, markers[0].tick), std::make_pair (std::string ("Intro"), 0LL));
    EXPECT_EQ (std::make_pair (markers[1].text, markers[1].tick), std::make_pair (std::string ("Verse"), 7680LL));

    const auto trackName = file.ofType ("track_name");
    ASSERT_EQ (trackName.size(), 1u);
    // The program's target is song.mid, so the track is called "song".
    EXPECT_EQ (trackName[0].text, "song");

    const auto tempo = file.ofType ("set_tempo");
    ASSERT_EQ (tempo.size(), 1u);
    EXPECT_EQ (tempo[0].tempo, 625000);
}
} // namespace
