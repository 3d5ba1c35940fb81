/*
 * Checks that an Analysis model and the juce::ValueTree it wraps stay in step while songs are
 * built, cleared, replaced, loaded and undone. The fixture owns the root node, the undo manager
 * and the model over both, and fillSong writes through the model so that a test can then look at
 * the same data in the tree. Small listener structs count or log callbacks, which shows whether a
 * change arrived as one list replacement or item by item. The tests separate identity from
 * content: == on two ValueTrees asks whether they are the same node, isEquivalentTo whether they
 * hold the same data. Order matters around undo: beginNewTransaction is called after the setup, so
 * that one undo reverts just the step being examined.
 */
#include "AnalysisTestSupport.h"

#include "model/Analysis.h"
#include "model/AnalysisIdentifiers.h"
#include "model/Identifiers.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace
{
using namespace analysis_test;
using velmora::Lirado::Model::Analysis;
using velmora::Lirado::Model::Beats;
using velmora::Lirado::Model::Chord;
using velmora::Lirado::Model::Chords;
using velmora::Lirado::Model::Note;
using velmora::Lirado::Model::Notes;
using velmora::Lirado::Model::Section;
using velmora::Lirado::Model::Sections;
using velmora::Lirado::Model::TimedIndexSet;
namespace MT = velmora::MusicTheory;
namespace IDs = velmora::Lirado::Model::AnalysisIDs;
using namespace velmora::Lirado::Model::TempoLiterals;

/** Counts the per-item and list-change calls of the section, chord, note and beat lists. */
struct ContentCounter : Sections::Listener, Chords::Listener, Notes::Listener, Beats::Listener
{
    // Registers with the four lists at once, so calls are counted from construction on. Create it
    // after the setup, or the additions made by fillSong end up in the totals.
    explicit ContentCounter (Analysis& analysisToWatch) : analysis (analysisToWatch)
    {
        analysis.sections.addListener (this);
        analysis.chords.addListener (this);
        analysis.notes.addListener (this);
        analysis.beats.addListener (this);
    }

    // Counters live in a test body or in one loop pass, while the watched Analysis belongs to the
    // fixture and outlives them. Without these removals the lists would keep pointers to a dead
    // counter.
    ~ContentCounter()
    {
        analysis.sections.removeListener (this);
        analysis.chords.removeListener (this);
        analysis.notes.removeListener (this);
        analysis.beats.removeListener (this);
    }

    // Additions from sections, chords and notes share one total, since the tests only ask whether
    // there were any. Removals are kept apart by list.
    void sectionAdded (Section&) override { ++added; }
    void sectionRemoved (Section&) override { ++sectionsRemoved; }
    void sectionListChanged() override { ++listChanges; }
    void chordAdded (Chord&) override { ++added; }
    void chordRemoved (Chord&) override { ++chordsRemoved; }
    void chordListChanged() override { ++listChanges; }
    void noteAdded (Note&) override { ++added; }
    void noteRemoved (Note&) override { ++notesRemoved; }
    void noteListChanged() override { ++listChanges; }
    // Beats have no added or removed callbacks here. Their two calls are counted separately, which
    // lets a test tell a replaced list (beatListChanges) from a change to beats within it
    // (beatCalls).
    void beatsChanged() override { ++beatCalls; }
    void beatListChanged() override { ++beatListChanges; }

    Analysis& analysis;
    int added = 0, sectionsRemoved = 0, chordsRemoved = 0, notesRemoved = 0, listChanges = 0, beatCalls = 0, beatListChanges = 0;
};

// Appends its name to a log shared by several listeners, so the log shows the order in which they
// were called. The log is held by reference and must outlive the listener.
struct SpectrogramListener : Analysis::Listener
{
    SpectrogramListener (Analysis& a, std::vector<std::string>& callLog, std::string listenerName)
        : analysis (a), log (callLog), name (std::move (listenerName))
    {
        analysis.addListener (this);
    }

    // For a listener that already removed itself in the callback, this is a second removal of the
    // same pointer.
    ~SpectrogramListener() { analysis.removeListener (this); }

    void highResSpectrogramChanged() override
    {
        log.push_back (name);

        // The removal happens while the Analysis is still going through its listeners, which is
        // the situation the notification test sets up with its second listener.
        if (removeSelf)
            analysis.removeListener (this);
    }

    Analysis& analysis;
    std::vector<std::string>& log;
    std::string name;
    bool removeSelf = false;
};

// Builds a frame of 0.1 s with two peaks. The arrays die on return, so this relies on
// TimedIndexSet copying them, which FramesOwnCopiesOfTheirPeaks checks.
TimedIndexSet makeFrame (double startSeconds)
{
    const std::array<float, 2> frequencies { 110.0f, 220.0f };
    const std::array<float, 2> magnitudes { 0.5f, 0.25f };
    return TimedIndexSet (juce::RelativeTime (startSeconds), juce::RelativeTime (0.1), frequencies, magnitudes);
}

struct AnalysisFixture : ::testing::Test
{
    /** A song with the given numbers of sections, beats, chords and notes, song-wide properties,
        intermediate results and in-memory results, all through the undo history. */
    void fillSong (int numSections, int numBeats, int numChords, int numNotes)
    {
        // Sections start every 20 s, with the index as kind and a letter as label: three sections
        // give A at 0 s, B at 20 s and C at 40 s. Labels stay capital letters up to 26 sections.
        for (int i = 0; i < numSections; ++i)
            analysis.sections.addSection (juce::RelativeTime (i * 20.0), i, juce::String::charToString (static_cast<juce::juce_wchar> ('A' + i)));

        // Beats lie 0.25 s apart and their second argument runs from 0 to 7 before starting over,
        // so the ninth beat, at 2 s, gets 0 again.
        for (int i = 0; i < numBeats; ++i)
            analysis.beats.addBeat (juce::RelativeTime (i * 0.25), i % 8);

        for (int i = 0; i < numChords; ++i)
            analysis.chords.addChord (juce::RelativeTime (i * 2.0), MT::Chord (MT::PitchClass::G, MT::ChordType::minor));

        for (int i = 0; i < numNotes; ++i)
            analysis.notes.addNote (juce::RelativeTime (i * 0.5), MT::Pitch (MT::PitchClass::D, 4), juce::RelativeTime (0.5), false);

        // The values from here on differ from what an empty analysis reports (tempo 0, time
        // signature 4/4, first bar 1, flag false), so a property that a reset or load forgot shows
        // up in the expectations.
        analysis.tempo = 96_bpm;
        analysis.tuningFrequency = MT::Frequency (438.0);
        analysis.key = MT::Key (MT::PitchClass::E, MT::KeyType::minor);
        analysis.timeSignature = MT::TimeSignature (3, MT::NoteValue::quarter);
        analysis.rms = velmora::Lirado::Model::Level::fromGain (0.3);
        analysis.beats.firstBarNumber = 0;
        analysis.sections.wasModified = true;
        // The getter creates the intermediate results child if there is none. The new node takes
        // its property without undo because nothing can see it yet; only attaching it goes through
        // the undo manager.
        analysis.getIntermediateResultsTree().appendChild (juce::ValueTree ("QuiralProcessor").setProperty ("initialKey", "E|min", nullptr), &undo);

        const float magnitudes[] = { 1.0f, 2.0f };
        // These results are held in members of the Analysis rather than in analysisNode, so
        // comparing trees says nothing about them and the tests check them one by one.
        analysis.normalizationSpectrum = velmora::Lirado::NormalizationSpectrum (velmora::MusicTheory::Frequency (44100.0), 2, magnitudes);
        analysis.waveform = std::make_unique<WaveformContainer> (new WaveformContainer::Impl (44100.0f, 1, 30, AmplitudeMode::MinAndMax));
        analysis.waveformGain = 2.5f;
        analysis.spectrogram = std::vector { makeFrame (0.0) };
        analysis.highResSpectrogramPeaks.push_back (makeFrame (0.0));
        analysis.highResSpectrogramHarmonicSums.push_back (makeFrame (0.0));
    }

    // Declaration order matters: the Analysis is built from the node and the undo manager, so both
    // must exist before it and are destroyed after it. The ValueTree is a handle to a shared node,
    // so writes by the model are visible through this member.
    juce::ValueTree analysisNode { IDs::ANALYSIS };
    juce::UndoManager undo;
    Analysis analysis { analysisNode, &undo };
};

using AnalysisTest = AnalysisFixture;

TEST_F (AnalysisTest, ANewAnalysisHoldsTheFourListsAndOnlyTheTimeSignature)
{
    EXPECT_EQ (analysisNode.getNumChildren(), 4);

    for (const auto* name : { "PARTS", "BEATS", "CHORDS", "NOTES" })
        EXPECT_TRUE (analysisNode.getChildWithName (name).isValid()) << name;

    // Only the time signature is stored, so the values read below for tempo, tuning, key and level
    // are the defaults reported for absent properties.
    EXPECT_EQ (propertyNames (analysisNode), (std::vector<std::string> { "timeSignature" }));
    EXPECT_EQ (analysisNode.getProperty (IDs::timeSignature).toString(), "4/4");
    EXPECT_EQ (analysis.tempo.get().getBpm(), 0.0);
    EXPECT_EQ (analysis.tuningFrequency.get().getHz(), 0.0);
    EXPECT_TRUE (analysis.key.get() == MT::Key (MT::PitchClass::none, MT::KeyType::major));
    EXPECT_EQ (analysis.rms.get().getGain(), 0.0);
    EXPECT_FALSE (undo.canUndo()) << "building the model is no user action";

    EXPECT_TRUE (analysis.normalizationSpectrum.isEmpty());
    EXPECT_EQ (analysis.waveform, nullptr);
    EXPECT_EQ (analysis.waveformGain, 1.0f);
    EXPECT_TRUE (analysis.spectrogram.empty());

    // A second Analysis on a stored node reuses its lists and reads its values.
    fillSong (2, 8, 3, 1);
    // The deep copy cuts every tie to the first Analysis. Passing it to the second one shares the
    // copied node, so any list the constructor added would raise the child count of stored above
    // 5.
    const auto stored = analysisNode.createCopy();
    Analysis reloaded (stored, nullptr);
    EXPECT_EQ (stored.getNumChildren(), 5) << "the four lists and the intermediate results, nothing new";
    EXPECT_EQ (reloaded.sections.size(), 2);
    EXPECT_EQ (reloaded.beats.size(), 8);
    EXPECT_EQ (reloaded.chords.size(), 3);
    EXPECT_EQ (reloaded.notes.size(), 1);
    EXPECT_EQ (reloaded.tempo.get().getBpm(), 96.0);
    EXPECT_TRUE (reloaded.key.get() == MT::Key (MT::PitchClass::E, MT::KeyType::minor));
    EXPECT_EQ (reloaded.timeSignature.get().getNumerator(), 3);
}

TEST_F (AnalysisTest, ClearTellsEachListOnceAndLeavesOnlyTheTimeSignature)
{
    fillSong (3, 100, 20, 5);
    const auto before = analysisNode.createCopy();
    ContentCounter counter (analysis);
    std::vector<std::string> spectrogramCalls;
    SpectrogramListener spectrogramListener (analysis, spectrogramCalls, "s");

    // Closes the transaction that holds the filling steps. Without it the undo below would take
    // back the song as well as the clearing.
    undo.beginNewTransaction();
    analysis.clear();

    // A long song's items are not removed one by one: each list is told once that it was replaced.
    EXPECT_EQ (counter.sectionsRemoved + counter.chordsRemoved + counter.notesRemoved, 0);
    // The counter adds up three list types, so 3 means one call each; removing the 28 sections,
    // chords and notes singly would have shown up in the removal counts instead.
    EXPECT_EQ (counter.listChanges, 3) << "sections, chords and notes, once each";
    EXPECT_EQ (counter.beatListChanges, 1);
    EXPECT_EQ (counter.beatCalls, 0);
    EXPECT_TRUE (spectrogramCalls.empty());

    EXPECT_TRUE (analysis.sections.isEmpty() && analysis.beats.isEmpty() && analysis.chords.isEmpty() && analysis.notes.isEmpty());
    EXPECT_EQ (analysisNode.getNumChildren(), 4) << "the intermediate results are gone, the list nodes stay";
    EXPECT_FALSE (analysisNode.getChildWithName (IDs::INTERMEDIATE_RESULTS).isValid());
    // The song was in 3/4, so clearing has to write 4/4 anew and not merely keep the property.
    EXPECT_EQ (propertyNames (analysisNode), (std::vector<std::string> { "timeSignature" }));
    EXPECT_EQ (analysisNode.getProperty (IDs::timeSignature).toString(), "4/4");
    EXPECT_EQ (analysis.tempo.get().getBpm(), 0.0);
    EXPECT_TRUE (analysis.key.get() == MT::Key (MT::PitchClass::none, MT::KeyType::major));
    EXPECT_EQ (analysis.timeSignature.get().getNumerator(), 4);
    EXPECT_EQ (analysis.beats.firstBarNumber.get(), 1);
    EXPECT_FALSE (analysis.sections.wasModified.get());

    EXPECT_TRUE (analysis.normalizationSpectrum.isEmpty());
    EXPECT_EQ (analysis.waveform, nullptr);
    EXPECT_EQ (analysis.waveformGain, 1.0f);
    EXPECT_TRUE (analysis.spectrogram.empty() && analysis.highResSpectrogramPeaks.empty() && analysis.highResSpectrogramHarmonicSums.empty());

    undo.undo();
    // The comparison is by content, because the copy taken before is a different node. It covers
    // the lists, the song-wide properties and the intermediate results.
    EXPECT_TRUE (analysisNode.isEquivalentTo (before)) << "one undo brings the whole stored analysis back";
    EXPECT_EQ (analysis.chords.size(), 20);
    EXPECT_EQ (analysis.beats.size(), 100);
    EXPECT_EQ (analysis.tempo.get().getBpm(), 96.0);
    EXPECT_EQ (counter.added, 0) << "items restored by undo are not told as added";
}

// Writes the same values in two ways, through createNode and through an item object wrapped around
// an empty node, and compares the serialized bytes. Bytes are stricter than isEquivalentTo, which
// accepts properties in another order.
TEST (AnalysisItems, NodesBuiltWithoutAnObjectStoreTheSameBytesAsPreparedItems)
{
    const auto bytesOf = [] (const juce::ValueTree& node) {
        juce::MemoryOutputStream out;
        node.writeToStream (out);
        return out.getMemoryBlock();
    };

    // Values equal to the defaults (a zero time, also negative, kind 0, no label, C major) are
    // skipped by a prepared item's writes.
    const struct
    {
        double seconds;
        int partIndex;
        const char* label;
        MT::Chord chord;
    } cases[] = {
        { 0.0, 0, "", MT::Chord (MT::PitchClass::C, MT::ChordType::major) },
        { -0.0, 1, "A", MT::Chord (MT::PitchClass::A, MT::ChordType::minor) },
        { 12.5, 0, "Chorus", MT::Chord (MT::PitchClass::none, MT::ChordType::major) },
        { 300.25, 3, "", MT::Chord (MT::PitchClass::C, MT::ChordType::major) },
        { 4.0, 2, "B", MT::Chord (MT::PitchClass::FSharp, MT::ChordType::minor) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.seconds << " s, kind " << c.partIndex << ", label " << c.label);
        juce::ValueTree section (IDs::PART), chord (IDs::CHORD);

        {
            // The object writes into the node it was given, and the node keeps the values after
            // the object is gone. There is no undo manager, so the writes go straight in.
            Section prepared (section, nullptr);
            prepared.timestamp = juce::RelativeTime (c.seconds);
            prepared.partIndex = c.partIndex;
            prepared.label = juce::String (c.label);
        }

        {
            Chord prepared (chord, nullptr);
            prepared.timestamp = juce::RelativeTime (c.seconds);
            prepared.chord = c.chord;
        }

        EXPECT_EQ (bytesOf (Section::createNode (juce::RelativeTime (c.seconds), c.partIndex, c.label)), bytesOf (section));
        EXPECT_EQ (bytesOf (Chord::createNode (juce::RelativeTime (c.seconds), c.chord)), bytesOf (chord));
    }
}

TEST_F (AnalysisTest, ReplacingSectionsChordsOrNotesSwapsTheirListNodeWholeAndUndoPutsItBack)
{
    // Wraps the differently typed calls of the three lists in functions of one signature, so a
    // single loop can put them through the same steps.
    struct Case
    {
        const char* listName;
        std::function<void (Analysis&)> replace;
        std::function<std::vector<const void*> (Analysis&)> objects;
        std::function<void (Analysis&)> addOne;
    };

    // Collects the addresses of the item objects. Comparing them before the replacement and after
    // the undo shows whether the same objects came back or equal ones were built.
    const auto objectsOf = [] (const auto& list) { return std::vector<const void*> (list.begin(), list.end()); };
    const std::vector<Case> cases {
        { "PARTS",
          [] (Analysis& a) { a.sections.replaceSections ({ { juce::RelativeTime (0.0), 2, "X" }, { juce::RelativeTime (9.0), 3, "Y" } }); },
          [objectsOf] (Analysis& a) { return objectsOf (a.sections); },
          [] (Analysis& a) { a.sections.addSection (juce::RelativeTime (50.0), 4, "Z"); } },
        { "CHORDS",
          [] (Analysis& a) { a.chords.replaceChords ({ { juce::RelativeTime (0.5), MT::Chord (MT::PitchClass::A, MT::ChordType::minor) } }); },
          [objectsOf] (Analysis& a) { return objectsOf (a.chords); },
          [] (Analysis& a) { a.chords.addChord (juce::RelativeTime (50.0), MT::Chord (MT::PitchClass::D, MT::ChordType::major)); } },
        { "NOTES",
          [] (Analysis& a) {
              // Notes are replaced from a list node rather than from values, so a detached one
              // with a single note at 1.5 s is built here.
              juce::ValueTree source (IDs::NOTES);
              source.appendChild (juce::ValueTree (IDs::NOTE).setProperty ("timestamp", 1.5, nullptr), nullptr);
              a.notes.replaceWithCopiesOf (source);
          },
          [objectsOf] (Analysis& a) { return objectsOf (a.notes); },
          [] (Analysis& a) { a.notes.addNote (juce::RelativeTime (50.0), MT::Pitch (MT::PitchClass::E, 3), juce::RelativeTime (1.0), false); } },
    };

    // A ValueTree listener also hears about children added or removed deeper in the tree.
    // Registered on the analysis node, it would therefore count item changes inside a list too, so
    // a total of 1 rules those out.
    struct ChildCounter : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++added; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++removed; }
        int added = 0, removed = 0;
    };

    const auto bytesOf = [] (const juce::ValueTree& node) {
        juce::MemoryOutputStream out;
        node.writeToStream (out);
        return out.getMemoryBlock();
    };

    fillSong (3, 8, 4, 2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.listName);
        // Drops the steps of fillSong or of the previous case, so the undo and redo below can only
        // concern this replacement.
        undo.clearUndoHistory();
        // The position is remembered because the list node at it is about to change; reading the
        // same index later shows that the new node took the old one's place.
        const auto index = analysisNode.indexOf (analysisNode.getChildWithName (c.listName));
        const auto originalNode = analysisNode.getChild (index);
        const auto bytesBefore = bytesOf (analysisNode);
        const auto objectsBefore = c.objects (analysis);
        ContentCounter lists (analysis);
        ChildCounter children;
        analysisNode.addListener (&children);

        undo.beginNewTransaction();
        c.replace (analysis);
        EXPECT_EQ (children.removed, 1) << "one list node left the analysis, not one per item";
        EXPECT_EQ (children.added, 1);
        EXPECT_EQ (lists.listChanges, 1) << "the list's listeners hear of one replacement";
        EXPECT_EQ (lists.added + lists.sectionsRemoved + lists.chordsRemoved + lists.notesRemoved, 0);
        const auto swappedNode = analysisNode.getChild (index);
        // Compares node identity, so this holds even if both lists had the same content.
        EXPECT_NE (swappedNode, originalNode);
        EXPECT_TRUE (swappedNode.hasType (c.listName)) << "in the same place";

        undo.undo();
        EXPECT_EQ (analysisNode.getChild (index), originalNode);
        EXPECT_EQ (c.objects (analysis), objectsBefore) << "undo hands back the very same objects";
        EXPECT_EQ (bytesOf (analysisNode), bytesBefore) << "the stored analysis is as before, byte for byte";
        // The count runs on through the case: 1 after the replacement, 2 after the undo and 3
        // after the redo, one call for each swap.
        EXPECT_EQ (lists.listChanges, 2);

        undo.redo();
        EXPECT_EQ (analysisNode.getChild (index), swappedNode);
        EXPECT_EQ (lists.listChanges, 3);

        // The list follows the node in the document: items added later land there.
        const auto itemsBefore = swappedNode.getNumChildren();
        // Adds through the model but counts children in the tree. Had the list object kept writing
        // to the node that was swapped out, the count here would not move.
        c.addOne (analysis);
        EXPECT_EQ (analysisNode.getChild (index).getNumChildren(), itemsBefore + 1);
        // The counter is local to this pass while analysisNode lives on, so it has to be
        // unregistered before the next case.
        analysisNode.removeListener (&children);
    }

    // The sections' own flag is written to, and heard from, the swapped node.
    auto parts = analysisNode.getChildWithName ("PARTS");
    EXPECT_TRUE (analysis.sections.wasModified.get()) << "came along with the node";
    analysis.sections.wasModified = false;
    EXPECT_FALSE (static_cast<bool> (parts[IDs::wasModified]));
    // Writes to the tree directly, past the model, and then reads through the model. Together with
    // the lines above this checks both directions on the node left in place by the redo.
    parts.setProperty (IDs::wasModified, true, nullptr);
    EXPECT_TRUE (analysis.sections.wasModified.get());
}

TEST_F (AnalysisTest, LoadFromMovesTheIntermediateResultsAndCopiesEverythingElse)
{
    // The target starts with content of its own, so anything that survives the load by mistake is
    // noticed.
    fillSong (1, 4, 2, 2);

    // The source: another song's stored analysis.
    juce::ValueTree source (IDs::ANALYSIS);
    // Declared outside the block to keep a handle to the node after the other Analysis is gone;
    // the identity check after loading needs it.
    juce::ValueTree sourceIntermediate;
    {
        juce::UndoManager otherUndo;
        Analysis other (source, &otherUndo);
        other.sections.addSection (juce::RelativeTime (0.0), 0, "A");
        other.sections.addSection (juce::RelativeTime (30.0), 1, "B");
        other.chords.addChord (juce::RelativeTime (1.0), MT::Chord (MT::PitchClass::FSharp, MT::ChordType::minor));
        other.beats.firstBarNumber = 3;
        other.tempo = 120_bpm;
        other.key = MT::Key (MT::PitchClass::BFlat, MT::KeyType::major);
        sourceIntermediate = other.getIntermediateResultsTree();
        sourceIntermediate.setProperty ("stage", 7, nullptr);
    }
    source.removeProperty (IDs::timeSignature, nullptr); // an older file without it
    // Loading takes the intermediate results out of the source, so its earlier state has to be
    // kept as a copy for the comparisons.
    const auto sourceBefore = source.createCopy();

    ContentCounter counter (analysis);
    undo.beginNewTransaction();
    analysis.loadFrom (source);

    for (const auto* name : { "PARTS", "BEATS", "CHORDS", "NOTES" })
    {
        EXPECT_TRUE (analysisNode.getChildWithName (name).isEquivalentTo (sourceBefore.getChildWithName (name))) << name;
        EXPECT_TRUE (source.getChildWithName (name).isEquivalentTo (sourceBefore.getChildWithName (name))) << "source " << name << " untouched";
        // Equal content was checked above; this adds that the nodes differ, so later edits to the
        // loaded song cannot reach the source.
        EXPECT_NE (analysisNode.getChildWithName (name), source.getChildWithName (name)) << "copies, not the source's nodes";
    }

    EXPECT_EQ (analysis.sections.size(), 2);
    EXPECT_EQ (analysis.sections[1]->label.get(), "B");
    EXPECT_EQ (analysis.beats.size(), 0);
    EXPECT_EQ (analysis.beats.firstBarNumber.get(), 3);
    EXPECT_FALSE (analysis.sections.wasModified.get()) << "the loaded song's flag, not the old one";
    EXPECT_EQ (analysis.notes.size(), 0);
    ASSERT_EQ (analysis.chords.size(), 1);
    EXPECT_TRUE (analysis.chords[0]->chord.get() == MT::Chord (MT::PitchClass::FSharp, MT::ChordType::minor));
    EXPECT_EQ (counter.added, 0) << "loaded items are not told as added";
    EXPECT_EQ (counter.sectionsRemoved + counter.chordsRemoved + counter.notesRemoved, 0);
    EXPECT_GT (counter.listChanges, 0) << "but the lists are told that they changed";
    EXPECT_GT (counter.beatListChanges, 0);

    EXPECT_FALSE (source.getChildWithName (IDs::INTERMEDIATE_RESULTS).isValid()) << "moved out of the source";
    EXPECT_EQ (analysisNode.getChildWithName (IDs::INTERMEDIATE_RESULTS), sourceIntermediate) << "the same node, not a copy";
    EXPECT_EQ (analysisNode.getNumChildren(), 5);

    EXPECT_EQ (analysis.tempo.get().getBpm(), 120.0);
    EXPECT_TRUE (analysis.key.get() == MT::Key (MT::PitchClass::BFlat, MT::KeyType::major));
    EXPECT_EQ (analysis.tuningFrequency.get().getHz(), 0.0) << "a property the source lacks is removed";
    EXPECT_FALSE (analysisNode.hasProperty (IDs::tuningFrequency));
    EXPECT_EQ (analysisNode.getProperty (IDs::timeSignature).toString(), "4/4") << "a missing time signature comes back as 4/4";
    EXPECT_EQ (analysis.timeSignature.get().getNumerator(), 4);

    EXPECT_EQ (analysis.waveformGain, 2.5f) << "the in-memory results are left for the caller";
    EXPECT_NE (analysis.waveform, nullptr);
}

TEST_F (AnalysisTest, LoadFromANodeWithoutIntermediateResultsOrFromItselfKeepsThingsSound)
{
    fillSong (2, 4, 2, 1);
    const auto before = analysisNode.createCopy();

    // Loading the own node replaces the content by itself: nothing changes.
    analysis.loadFrom (analysisNode);
    EXPECT_TRUE (analysisNode.isEquivalentTo (before));
    EXPECT_EQ (analysis.chords.size(), 2);

    // A source without intermediate results removes the own ones and adds none.
    juce::ValueTree source (IDs::ANALYSIS);
    // The source has one empty list and lacks the other three. After loading there must still be
    // four list nodes, all empty, and none of the old properties except a time signature.
    source.appendChild (juce::ValueTree (IDs::CHORDS), nullptr);
    analysis.loadFrom (source);
    EXPECT_FALSE (analysisNode.getChildWithName (IDs::INTERMEDIATE_RESULTS).isValid());
    EXPECT_EQ (analysisNode.getNumChildren(), 4);
    EXPECT_TRUE (analysis.sections.isEmpty() && analysis.beats.isEmpty() && analysis.chords.isEmpty() && analysis.notes.isEmpty());
    EXPECT_EQ (propertyNames (analysisNode), (std::vector<std::string> { "timeSignature" }));
}

TEST_F (AnalysisTest, IntermediateResultsAreCreatedOnceAsAnUndoableStepAndCopiedDeeply)
{
    undo.beginNewTransaction();
    auto intermediate = analysis.getIntermediateResultsTree();
    EXPECT_TRUE (intermediate.isValid());
    EXPECT_EQ (intermediate.getParent(), analysisNode);
    EXPECT_TRUE (undo.canUndo()) << "creating the child is an undo step";

    // Opens a fresh transaction so that the action count below belongs to the second call alone.
    undo.beginNewTransaction();
    EXPECT_EQ (analysis.getIntermediateResultsTree(), intermediate) << "the same node again";
    EXPECT_EQ (analysisNode.getNumChildren(), 5);
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 0) << "the second call writes nothing";

    // The second call recorded nothing, so this reverts the first transaction and takes the
    // created child out again.
    undo.undo();
    EXPECT_FALSE (analysisNode.getChildWithName (IDs::INTERMEDIATE_RESULTS).isValid());

    // setIntermediateResults: properties become the results', their children move over whole.
    juce::ValueTree results ("RESULTS");
    results.setProperty ("version", 2, nullptr);
    juce::ValueTree stage ("BeatsPartsAndChordsProcessor");
    stage.setProperty ("firstDownBeatIndex", 3, nullptr);
    results.appendChild (stage, nullptr);

    // Leaves a property and a child behind that must both be gone afterwards, which shows that the
    // results replace the old content and are not merged into it.
    analysis.getIntermediateResultsTree().setProperty ("stale", true, nullptr);
    analysis.getIntermediateResultsTree().appendChild (juce::ValueTree ("OldStage"), nullptr);
    analysis.setIntermediateResults (results);

    const auto copied = analysisNode.getChildWithName (IDs::INTERMEDIATE_RESULTS);
    EXPECT_EQ (propertyNames (copied), (std::vector<std::string> { "version" }));
    ASSERT_EQ (copied.getNumChildren(), 1);
    // A node can have only one parent, so finding the very same node here goes together with the
    // results being left without children.
    EXPECT_EQ (copied.getChild (0), stage) << "the node itself, not a copy of its large properties";
    EXPECT_EQ (static_cast<int> (copied.getChild (0).getProperty ("firstDownBeatIndex")), 3);
    EXPECT_EQ (results.getNumChildren(), 0) << "moved out of the results";

    // Handing over the child itself leaves it as it is.
    analysis.setIntermediateResults (copied);
    EXPECT_EQ (copied.getNumChildren(), 1);
}

TEST_F (AnalysisTest, SpectrogramListenersAreToldLastFirstAndMayRemoveThemselves)
{
    std::vector<std::string> log;
    SpectrogramListener first (analysis, log, "first");
    SpectrogramListener second (analysis, log, "second");
    SpectrogramListener third (analysis, log, "third");
    // The middle listener is the one that leaves, so the log also shows whether its neighbours are
    // still called in the same round.
    second.removeSelf = true;
    analysis.addListener (&first); // a duplicate is ignored
    analysis.addListener (nullptr);

    analysis.notifyHighResSpectrogramChanged();
    analysis.notifyHighResSpectrogramChanged();

    // The first round calls all three in reverse order of registration, and second leaves during
    // its call without first being skipped. The second round reaches the two that remain. An
    // accepted duplicate would have logged "first" more often.
    EXPECT_EQ (log, (std::vector<std::string> { "third", "second", "first", "third", "first" }));
}

TEST (TimedIndexSetTest, FramesOwnCopiesOfTheirPeaks)
{
    std::vector<float> frequencies { 100.0f, 200.0f, 300.0f };
    std::vector<float> magnitudes { 1.0f, 0.5f, 0.25f };
    TimedIndexSet frame (juce::RelativeTime (1.5), juce::RelativeTime (0.05), frequencies, magnitudes);
    // Changes the caller's vector after construction; a frame that only referred to it would now
    // report -1 instead of 100.
    frequencies[0] = -1.0f;

    EXPECT_EQ (frame.frequencies, (std::vector<float> { 100.0f, 200.0f, 300.0f })) << "copied at construction";
    EXPECT_EQ (frame.magnitudes, (std::vector<float> { 1.0f, 0.5f, 0.25f }));
    EXPECT_EQ (frame.start.inSeconds(), 1.5);
    EXPECT_EQ (frame.length.inSeconds(), 0.05);

    auto copy = frame;
    copy.magnitudes[1] = 0.0f;
    EXPECT_EQ (frame.magnitudes[1], 0.5f) << "a copy has arrays of its own";

    // The copy is not read again after the move; only the new owner is checked for its three
    // peaks.
    const auto moved = std::move (copy);
    EXPECT_EQ (moved.frequencies.size(), 3u);
}
} // namespace
