// The values of a stored project document as the reader hands them on: infinite, negative or absurd
// times and over-long lists are refused; times out of the song are brought into it, ranges ordered,
// lists sorted, and other numbers that are not finite fall back to their defaults.
#include "DocumentTestSupport.h"

#include "model/AnalysisIdentifiers.h"
#include "model/DocumentIdentifiers.h"
#include "model/File.h"
#include "model/Identifiers.h"
#include "model/Model.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/Settings.h"
#include "model/StateIdentifiers.h"
#include "model/StoredDocumentCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace
{
namespace Model = velmora::Lirado::Model;
using Model::StoredDocumentCheck;

const auto infinity = std::numeric_limits<double>::infinity();

/** A stamped document of a song of `lengthInSeconds` with 4 beats, a section, a chord, a note and a
    bookmark, and a view and engine state. */
juce::ValueTree makeDocument (double lengthInSeconds)
{
    // Every time below lies within the first 2 s: the last beat is at 1.5 s, and the bookmark and
    // the view end at 2 s. Any length from 2 s up therefore gives a document with nothing to
    // correct, and a test changes only what it wants to see handled.
    juce::ValueTree file (Model::DocumentIDs::FILE);
    file.setProperty (Model::DocumentIDs::app, Model::Settings::applicationName, nullptr);
    file.setProperty (Model::DocumentIDs::appVersion, "1.0.0", nullptr);
    file.setProperty (Model::DocumentIDs::fileVersion, "1.0", nullptr);
    file.setProperty (Model::DocumentIDs::length, lengthInSeconds, nullptr);

    juce::ValueTree analysis (Model::AnalysisIDs::ANALYSIS);
    juce::ValueTree beats (Model::IDs::BEATS);
    for (int i = 0; i < 4; ++i)
        beats.appendChild (juce::ValueTree (Model::IDs::BEAT, { { Model::IDs::timestamp, i * 0.5 }, { Model::IDs::indexInRelationToDownbeat, i } }), nullptr);
    analysis.appendChild (beats, nullptr);
    analysis.appendChild (juce::ValueTree (Model::AnalysisIDs::PARTS, {}, { juce::ValueTree (Model::AnalysisIDs::PART, { { Model::IDs::timestamp, 0.0 } }) }), nullptr);
    analysis.appendChild (juce::ValueTree (Model::AnalysisIDs::CHORDS, {}, { juce::ValueTree (Model::AnalysisIDs::CHORD, { { Model::IDs::timestamp, 0.5 } }) }), nullptr);
    analysis.appendChild (juce::ValueTree (Model::AnalysisIDs::NOTES, {},
                                           { juce::ValueTree (Model::AnalysisIDs::NOTE, { { Model::IDs::timestamp, 1.0 }, { Model::AnalysisIDs::length, 0.25 } }) }),
                          nullptr);
    analysis.setProperty (Model::AnalysisIDs::tuningFrequency, 440.0, nullptr);
    file.appendChild (analysis, nullptr);

    juce::ValueTree view (Model::StateIDs::VIEWSTATE);
    view.setProperty (Model::StateIDs::zoomBounds, juce::Array<juce::var> { 0.0, 2.0 }, nullptr);
    file.appendChild (view, nullptr);
    juce::ValueTree engine (Model::StateIDs::ENGINESTATE);
    engine.setProperty (Model::StateIDs::startPosition, 1.0, nullptr);
    engine.setProperty (Model::StateIDs::loopBounds, juce::Array<juce::var> { 0.5, 1.5 }, nullptr);
    file.appendChild (engine, nullptr);
    file.appendChild (juce::ValueTree (Model::StateIDs::BOOKMARKS, {},
                                       { juce::ValueTree (Model::StateIDs::BOOKMARK, { { Model::IDs::timestamp, 1.5 }, { Model::StateIDs::length, 0.5 } }) }),
                      nullptr);
    return file;
}

/** The document written and read back as a project file, with the length of its audio when known. */
Model::File::ReadResult readBack (const juce::ValueTree& tree, std::optional<double> audioLengthInSeconds = std::nullopt)
{
    // The stream is told not to copy the bytes, so `bytes` has to outlive `in`. The whole path of
    // a project file is taken, compression included, so the checks are met where the reader
    // applies them and not by a direct call.
    const auto bytes = document_test::compressTree (tree);
    juce::MemoryInputStream in (bytes, false);
    return Model::File::readFromStream (in, audioLengthInSeconds);
}

juce::ValueTree beatsOf (const juce::ValueTree& file)
{
    // Returns a handle to the same node, not a copy, so a caller that edits the result edits
    // `file`. If either level is absent the result is an invalid tree.
    return file.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::IDs::BEATS);
}

// Each case damages one thing in a fresh copy of a document that is otherwise accepted, so a
// refusal can only come from that damage. Values that make no sense as a time refuse the whole
// document here, whereas finite times outside the song are corrected in the next test.
TEST (StoredDocumentCheck, ImpossibleTimesAndOverlongListsAreRefused)
{
    struct Case
    {
        const char* what;
        // Edits the document in place. Setting a property through a child handle reaches the
        // document, since handles share their nodes.
        std::function<void (juce::ValueTree&)> damage;
    };

    // Makes a damage function that overwrites the time of the first item in a list. `list` and
    // `value` are captured by value because the returned function is called long after this call
    // has ended.
    const auto setFirst = [] (const juce::Identifier& list, double value)
    {
        return [list, value] (juce::ValueTree& file)
        {
            // Beats, sections, chords and notes sit under the analysis, but bookmarks sit directly
            // under the file, so a list not found in the first place is looked up in the second.
            auto node = file.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (list);
            if (! node.isValid())
                node = file.getChildWithName (list);
            node.getChild (0).setProperty (Model::IDs::timestamp, value, nullptr);
        };
    };

    // The lengths show both ways to fail: not a finite number at or above zero, or finite but too
    // long. Two days, 172800 s, is refused, while later tests have 86000 s accepted.
    const Case cases[] {
        { "infinite length", [] (juce::ValueTree& f) { f.setProperty (Model::DocumentIDs::length, infinity, nullptr); } },
        { "not-a-number length", [] (juce::ValueTree& f) { f.setProperty (Model::DocumentIDs::length, std::nan (""), nullptr); } },
        { "negative length", [] (juce::ValueTree& f) { f.setProperty (Model::DocumentIDs::length, -1.0, nullptr); } },
        { "length of two days", [] (juce::ValueTree& f) { f.setProperty (Model::DocumentIDs::length, 2.0 * 86400.0, nullptr); } },
        { "length as text", [] (juce::ValueTree& f) { f.setProperty (Model::DocumentIDs::length, "ten", nullptr); } },
        { "infinite beat", setFirst (Model::IDs::BEATS, infinity) },
        { "minus infinite section", setFirst (Model::AnalysisIDs::PARTS, -infinity) },
        { "not-a-number chord", setFirst (Model::AnalysisIDs::CHORDS, std::nan ("")) },
        { "infinite note", setFirst (Model::AnalysisIDs::NOTES, infinity) },
        { "infinite bookmark", setFirst (Model::StateIDs::BOOKMARKS, infinity) },
        { "beat without time", [] (juce::ValueTree& f) { beatsOf (f).getChild (0).removeProperty (Model::IDs::timestamp, nullptr); } },
        { "infinite note length", [] (juce::ValueTree& f)
          { f.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::AnalysisIDs::NOTES).getChild (0).setProperty (Model::AnalysisIDs::length, infinity, nullptr); } },
        { "one beat more than the densest grid allows", [] (juce::ValueTree& f)
          {
              // Only the number of beats is wrong here. For 10 s the limit is 332, and the loop
              // runs to `limit` inclusive, giving 333 beats spread from 0 to exactly 10 s, in
              // order and inside the song.
              auto beats = beatsOf (f);
              beats.removeAllChildren (nullptr);
              const auto limit = StoredDocumentCheck::getMaximumNumItems (10.0);
              for (juce::int64 i = 0; i <= limit; ++i)
                  beats.appendChild (juce::ValueTree (Model::IDs::BEAT, { { Model::IDs::timestamp, 10.0 * (double) i / (double) limit } }), nullptr);
          } },
    };

    // Shows that the undamaged document is accepted. Without it, a reader that refused everything
    // would pass all the cases.
    ASSERT_EQ (readBack (makeDocument (10.0)).status, 0) << "the control";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto document = makeDocument (10.0);
        c.damage (document);
        // Created anew for each case just before reading, so a message left by an earlier case
        // can't satisfy the check below.
        document_test::CapturingLogger log;
        EXPECT_EQ (readBack (document).status, 1);
        // Stops before `back()` is called on an empty list, which would be undefined.
        ASSERT_FALSE (log.lines.empty());
        EXPECT_NE (log.lines.back().find ("Refused a damaged project document"), std::string::npos);
    }

    // The bound follows the song: the densest grid twice over, plus 64.
    EXPECT_EQ (StoredDocumentCheck::getMaximumNumItems (10.0), 2 * 134 + 64);
    // With no length, or one that isn't finite, the part that grows with the song drops out and
    // the constant 64 remains, so a short list is still allowed.
    EXPECT_EQ (StoredDocumentCheck::getMaximumNumItems (0.0), 64);
    EXPECT_EQ (StoredDocumentCheck::getMaximumNumItems (infinity), 64);
}

TEST (StoredDocumentCheck, OutOfSongValuesAreBroughtIntoItAndListsSorted)
{
    // No audio length is passed in this test, so the document's own 10 s is the end of the song.
    // Times outside it are then moved to the nearest end and no item is dropped, unlike when the
    // audio is known to be shorter.
    auto document = makeDocument (10.0);
    auto beats = beatsOf (document);
    // The four beats, first at 0, 0.5, 1 and 1.5 s, become 3, -2, 1 and 25. Brought into 0 to 10
    // they are 3, 0, 1 and 10, and sorted they are 0, 1, 3 and 10. Sorting must come after the
    // limiting, or at least hold after it.
    beats.getChild (0).setProperty (Model::IDs::timestamp, 3.0, nullptr); // out of order
    beats.getChild (1).setProperty (Model::IDs::timestamp, -2.0, nullptr);
    beats.getChild (3).setProperty (Model::IDs::timestamp, 25.0, nullptr);
    // Wrong in two ways at once: reversed, and past both ends of the song. It has to come back
    // ordered and limited, as 0 to 10.
    document.getChildWithName (Model::StateIDs::VIEWSTATE).setProperty (Model::StateIDs::zoomBounds, juce::Array<juce::var> { 12.0, -3.0 }, nullptr);
    document.getChildWithName (Model::StateIDs::ENGINESTATE).setProperty (Model::StateIDs::startPosition, 99.0, nullptr);
    // One end that isn't finite discards the range as a whole; the usable 1.0 at the other end
    // isn't kept on its own.
    document.getChildWithName (Model::StateIDs::ENGINESTATE).setProperty (Model::StateIDs::loopBounds, juce::Array<juce::var> { infinity, 1.0 }, nullptr);
    document.getChildWithName (Model::AnalysisIDs::ANALYSIS).setProperty (Model::AnalysisIDs::tuningFrequency, std::nan (""), nullptr);
    // Closer to 0 than the tree's own comparison can tell (found by the mutation loop).
    document.getChildWithName (Model::StateIDs::BOOKMARKS).getChild (0).setProperty (Model::IDs::timestamp, -2.35e-283, nullptr);

    const auto read = readBack (document);
    ASSERT_EQ (read.status, 0);

    std::vector<double> times;
    for (const auto& beat : beatsOf (read.tree))
        times.push_back ((double) beat[Model::IDs::timestamp]);
    EXPECT_EQ (times, (std::vector<double> { 0.0, 1.0, 3.0, 10.0 }));

    const auto view = read.tree.getChildWithName (Model::StateIDs::VIEWSTATE);
    EXPECT_EQ ((double) view[Model::StateIDs::zoomBounds][0], 0.0);
    EXPECT_EQ ((double) view[Model::StateIDs::zoomBounds][1], 10.0);
    const auto engine = read.tree.getChildWithName (Model::StateIDs::ENGINESTATE);
    EXPECT_EQ ((double) engine[Model::StateIDs::startPosition], 10.0);
    EXPECT_FALSE (engine.hasProperty (Model::StateIDs::loopBounds)) << "a range that is not finite reads as its default";
    // The property is removed rather than overwritten, so the default is supplied by whoever reads
    // the tree later. The song itself still opens, as a tuning is not a time.
    EXPECT_FALSE (read.tree.getChildWithName (Model::AnalysisIDs::ANALYSIS).hasProperty (Model::AnalysisIDs::tuningFrequency));
    EXPECT_GE ((double) read.tree.getChildWithName (Model::StateIDs::BOOKMARKS).getChild (0)[Model::IDs::timestamp], 0.0);
}
} // namespace

namespace
{
/** `numChords` chords spread evenly over the first `spanInSeconds` of `file`. */
void replaceChords (juce::ValueTree& file, int numChords, double spanInSeconds)
{
    // The list node stays in place and only its children are replaced. The time is `spanInSeconds
    // * i / numChords`, with `i` below `numChords`, so the last chord falls short of the end: 333
    // chords over 10 s end at about 9.97 s. No chord is then out of range, and only their number
    // matters.
    auto chords = file.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::AnalysisIDs::CHORDS);
    chords.removeAllChildren (nullptr);
    for (int i = 0; i < numChords; ++i)
        chords.appendChild (juce::ValueTree (Model::AnalysisIDs::CHORD, { { Model::IDs::timestamp, spanInSeconds * i / numChords } }), nullptr);
}

// The length in the document is only a claim, so it must not be able to raise the limits above
// what the audio allows. When both lengths are known, the shorter one sets the bound.
TEST (StoredDocumentCheck, TheAudiosLengthNotTheClaimedLengthBoundsListsAndTimes)
{
    // This is 332, so the cases use 332 and 333 chords to stand right on either side of the bound.
    const auto boundOfTenSeconds = static_cast<int> (StoredDocumentCheck::getMaximumNumItems (10.0));

    struct Case
    {
        const char* what;
        std::optional<double> claimedLength; // none: the document states no length
        std::optional<double> audioLength;   // none: the reader does not know the audio
        int numChords;
        bool accepted;
    };
    // The same 333 chords are refused for 86000 s claimed over 10 s of audio, but accepted for
    // 86000 s with no audio known, since then only the claim is left. An audio length of zero or
    // infinity is ignored, so the claimed 10 s still applies: 332 chords pass and 333 don't. With
    // neither length the bound is the constant 64.
    const Case cases[] {
        { "a claimed day over 10 s of audio, more chords than 10 s hold", 86000.0, 10.0, boundOfTenSeconds + 1, false },
        { "a claimed day over 10 s of audio, as many chords as 10 s hold", 86000.0, 10.0, boundOfTenSeconds, true },
        { "a claimed day, no audio known: the claimed length bounds", 86000.0, std::nullopt, boundOfTenSeconds + 1, true },
        { "10 s claimed over 20 s of audio: the shorter bounds", 10.0, 20.0, boundOfTenSeconds + 1, false },
        { "20 s claimed over 20 s of audio", 20.0, 20.0, boundOfTenSeconds + 1, true },
        { "no length, 10 s of audio", std::nullopt, 10.0, boundOfTenSeconds, true },
        { "no length, no audio known, 64 chords", std::nullopt, std::nullopt, 64, true },
        { "no length, no audio known, 65 chords", std::nullopt, std::nullopt, 65, false },
        { "audio of no length counts as unknown", 10.0, 0.0, boundOfTenSeconds, true },
        { "infinite audio length counts as unknown", 10.0, infinity, boundOfTenSeconds + 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The 10.0 only fills in for a case without a claimed length; the property is taken out
        // again right after.
        auto document = makeDocument (c.claimedLength.value_or (10.0));
        if (! c.claimedLength.has_value())
            document.removeProperty (Model::DocumentIDs::length, nullptr);
        // The chords span 10 s whatever the lengths of the case, so they fit into the shortest
        // song used and are never refused for their times.
        replaceChords (document, c.numChords, 10.0);

        document_test::CapturingLogger log;
        const auto read = readBack (document, c.audioLength);
        // Status 0 means the document was accepted and 1 that it was refused.
        EXPECT_EQ (read.status, c.accepted ? 0 : 1);
    }
}

TEST (StoredDocumentCheck, AClaimedLengthBeyondTheAudioIsBroughtDownToItWithEveryTime)
{
    // The claimed length is far above the 10 s of audio passed below, and one beat and the view
    // reach into the part that has no audio.
    auto document = makeDocument (86000.0);
    beatsOf (document).getChild (3).setProperty (Model::IDs::timestamp, 50000.0, nullptr);
    document.getChildWithName (Model::StateIDs::VIEWSTATE).setProperty (Model::StateIDs::zoomBounds, juce::Array<juce::var> { 0.0, 80000.0 }, nullptr);

    const auto read = readBack (document, 10.0);
    ASSERT_EQ (read.status, 0);
    // The length itself is corrected in the returned tree, so later code that reads it sees the
    // audio's 10 s and not the claim.
    EXPECT_EQ (static_cast<double> (read.tree[Model::DocumentIDs::length]), 10.0);
    // The beat past the audio's end is left out, not moved onto it.
    EXPECT_EQ (beatsOf (read.tree).getNumChildren(), 3);
    // The beat at 50000 s is gone, which leaves 0, 0.5 and 1 s. Index 2 is therefore the last
    // beat, and it still has its own time.
    EXPECT_EQ (static_cast<double> (beatsOf (read.tree).getChild (2)[Model::IDs::timestamp]), 1.0);
    const auto zoom = read.tree.getChildWithName (Model::StateIDs::VIEWSTATE)[Model::StateIDs::zoomBounds];
    // Guards the indexing below: a removed property reads as an empty value, not as an array.
    ASSERT_TRUE (zoom.isArray());
    EXPECT_EQ (static_cast<double> (zoom[1]), 10.0);

    // A song shorter than its audio keeps its own length.
    const auto shorter = readBack (makeDocument (8.0), 10.0);
    ASSERT_EQ (shorter.status, 0);
    EXPECT_EQ (static_cast<double> (shorter.tree[Model::DocumentIDs::length]), 8.0);
}
} // namespace

namespace
{
/** The (start, end) of each item of `list` (the end is the start for items without a length). */
std::vector<std::pair<double, double>> itemsOf (const juce::ValueTree& list)
{
    // Notes are written with `AnalysisIDs::length` but read here through `StateIDs::length`, so
    // the ends of notes come out right only while both identifiers have the same name. Keep them
    // equal, or give this function the identifier to use.
    std::vector<std::pair<double, double>> items;

    for (const auto& item : list)
    {
        const auto start = static_cast<double> (item[Model::IDs::timestamp]);
        items.emplace_back (start, start + static_cast<double> (item.getProperty (Model::StateIDs::length, 0.0)));
    }

    return items;
}

std::pair<double, double> rangeOf (const juce::var& stored)
{
    // A removed property, or anything that isn't a pair, gives -1 to -1. None of the expected
    // ranges in these tests has that value, so an absent range can't pass for a present one.
    return stored.isArray() && stored.size() == 2 ? std::pair<double, double> { static_cast<double> (stored[0]), static_cast<double> (stored[1]) }
                                                  : std::pair<double, double> { -1.0, -1.0 };
}

// Audio shorter than the length the document states (cut, and taken with the song's corrections)
// keeps nothing past its end: items that start at or after it are left out, not moved onto it; notes
// and bookmarks that run past it end there; a range ends there, one wholly past it keeping its length.
// Audio of the stated length, or longer, keeps the document as it was.
TEST (StoredDocumentCheck, ShorterAudioKeepsNothingPastItsEnd)
{
    using Items = std::vector<std::pair<double, double>>;
    using Range = std::pair<double, double>;

    /** A 10 s song: beats every second, sections at 0, 4 and 8 s, chords at 2 and 7 s, notes at 3 s
        (4 s long) and 8 s, bookmarks from 1 to 2 s, 4 to 8 s and 7 to 9 s; the loop from 5 to 9 s,
        the selected loop from 7 to 9 s, the view the whole song. */
    const auto makeSong = []
    {
        // Starts from the standard document to get its stamps and structure, then replaces the
        // lists and ranges with ones that lie before, across and after the cuts at 4 and 6 s.
        auto file = makeDocument (10.0);
        auto analysis = file.getChildWithName (Model::AnalysisIDs::ANALYSIS);
        // `list` is passed by value, but it is a handle, so the document's own node is filled.
        // Items are given as start and end; the end is turned into a length, and is ignored where
        // `length` is null because that kind of item stores none.
        const auto fill = [] (juce::ValueTree list, const juce::Identifier& type, const Items& items, const juce::Identifier* length)
        {
            list.removeAllChildren (nullptr);

            for (const auto& [start, end] : items)
            {
                juce::ValueTree item (type, { { Model::IDs::timestamp, start } });

                if (length != nullptr)
                    item.setProperty (*length, end - start, nullptr);

                list.appendChild (item, nullptr);
            }
        };

        Items beats;
        // Start and end are the same for a beat, which matches what `itemsOf` gives for an item
        // without a length.
        for (int i = 0; i < 10; ++i)
            beats.emplace_back (i, i);

        fill (analysis.getChildWithName (Model::IDs::BEATS), Model::IDs::BEAT, beats, nullptr);
        fill (analysis.getChildWithName (Model::AnalysisIDs::PARTS), Model::AnalysisIDs::PART, { { 0, 0 }, { 4, 4 }, { 8, 8 } }, nullptr);
        fill (analysis.getChildWithName (Model::AnalysisIDs::CHORDS), Model::AnalysisIDs::CHORD, { { 2, 2 }, { 7, 7 } }, nullptr);
        fill (analysis.getChildWithName (Model::AnalysisIDs::NOTES), Model::AnalysisIDs::NOTE, { { 3, 7 }, { 8, 8.5 } }, &Model::AnalysisIDs::length);
        fill (file.getChildWithName (Model::StateIDs::BOOKMARKS), Model::StateIDs::BOOKMARK, { { 1, 2 }, { 4, 8 }, { 7, 9 } }, &Model::StateIDs::length);
        file.getChildWithName (Model::StateIDs::ENGINESTATE).setProperty (Model::StateIDs::loopBounds, juce::Array<juce::var> { 5.0, 9.0 }, nullptr);
        auto view = file.getChildWithName (Model::StateIDs::VIEWSTATE);
        view.setProperty (Model::StateIDs::selectedLoopBounds, juce::Array<juce::var> { 7.0, 9.0 }, nullptr);
        view.setProperty (Model::StateIDs::zoomBounds, juce::Array<juce::var> { 0.0, 10.0 }, nullptr);
        return file;
    };

    // With 4 s of audio, the note from 3 to 7 s is cut to 3 to 4, and the bookmark at 4 s is left
    // out because it starts right at the end. The loop from 5 to 9 s lies wholly past the end, so
    // it is moved back with its 4 s length to 0 to 4; the selected loop, 2 s long, becomes 2 to 4.
    // With 6 s, the loop starts inside the audio and is only shortened, to 5 to 6.
    const struct
    {
        const char* what;
        std::optional<double> audioLength;
        Items beats, sections, chords, notes, bookmarks;
        Range loop, selectedLoop, zoom;
    } cases[] = {
        { "cut to 6 s", 6.0, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 } }, { { 0, 0 }, { 4, 4 } }, { { 2, 2 } },
          { { 3, 6 } }, { { 1, 2 }, { 4, 6 } }, { 5, 6 }, { 4, 6 }, { 0, 6 } },
        { "cut to 4 s: what starts at the end is left out", 4.0, { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } }, { { 0, 0 } }, { { 2, 2 } },
          { { 3, 4 } }, { { 1, 2 } }, { 0, 4 }, { 2, 4 }, { 0, 4 } },
        { "audio of the stated length keeps all", 10.0,
          { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 7 }, { 8, 8 }, { 9, 9 } }, { { 0, 0 }, { 4, 4 }, { 8, 8 } },
          { { 2, 2 }, { 7, 7 } }, { { 3, 7 }, { 8, 8.5 } }, { { 1, 2 }, { 4, 8 }, { 7, 9 } }, { 5, 9 }, { 7, 9 }, { 0, 10 } },
        { "longer audio keeps all", 12.0,
          { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 7 }, { 8, 8 }, { 9, 9 } }, { { 0, 0 }, { 4, 4 }, { 8, 8 } },
          { { 2, 2 }, { 7, 7 } }, { { 3, 7 }, { 8, 8.5 } }, { { 1, 2 }, { 4, 8 }, { 7, 9 } }, { 5, 9 }, { 7, 9 }, { 0, 10 } },
        { "no audio known keeps all", std::nullopt,
          { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 7 }, { 8, 8 }, { 9, 9 } }, { { 0, 0 }, { 4, 4 }, { 8, 8 } },
          { { 2, 2 }, { 7, 7 } }, { { 3, 7 }, { 8, 8.5 } }, { { 1, 2 }, { 4, 8 }, { 7, 9 } }, { 5, 9 }, { 7, 9 }, { 0, 10 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The song is built anew for each case, so the corrections of one read can't carry over
        // into the next.
        const auto read = readBack (makeSong(), c.audioLength);
        ASSERT_EQ (read.status, 0);
        // The comparisons below are on whole lists, so an item too many, an item missing or a
        // changed order fails as well as a wrong time.
        const auto analysis = read.tree.getChildWithName (Model::AnalysisIDs::ANALYSIS);
        EXPECT_EQ (itemsOf (analysis.getChildWithName (Model::IDs::BEATS)), c.beats);
        EXPECT_EQ (itemsOf (analysis.getChildWithName (Model::AnalysisIDs::PARTS)), c.sections);
        EXPECT_EQ (itemsOf (analysis.getChildWithName (Model::AnalysisIDs::CHORDS)), c.chords);
        EXPECT_EQ (itemsOf (analysis.getChildWithName (Model::AnalysisIDs::NOTES)), c.notes);
        EXPECT_EQ (itemsOf (read.tree.getChildWithName (Model::StateIDs::BOOKMARKS)), c.bookmarks);
        EXPECT_EQ (rangeOf (read.tree.getChildWithName (Model::StateIDs::ENGINESTATE)[Model::StateIDs::loopBounds]), c.loop);
        EXPECT_EQ (rangeOf (read.tree.getChildWithName (Model::StateIDs::VIEWSTATE)[Model::StateIDs::selectedLoopBounds]), c.selectedLoop);
        EXPECT_EQ (rangeOf (read.tree.getChildWithName (Model::StateIDs::VIEWSTATE)[Model::StateIDs::zoomBounds]), c.zoom);
    }
}

// Counts and other stored numbers that size a list, a loop or a time: a value the program's own controls
// can give (the ends of each range among them) reads back as stored; one outside, at an int's ends, huge,
// negative, not whole-numbered text or no number at all, reads as the property's default (it is removed).
TEST (StoredDocumentCheck, StoredCountsAreBoundedOnReadingAndKeptWithinTheirRanges)
{
    struct Count
    {
        const char* name;
        // A function rather than a node, because the same place has to be found twice: in the
        // document before it is written, and in the separate tree that comes back from reading.
        std::function<juce::ValueTree (const juce::ValueTree& file)> node;
        juce::Identifier property;
        double minimum, maximum;
    };

    const auto child = [] (const juce::Identifier& type) { return [type] (const juce::ValueTree& f) { return f.getChildWithName (type); }; };
    const auto analysisChild = [] (const juce::Identifier& type)
    { return [type] (const juce::ValueTree& f) { return f.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (type); }; };
    // Wraps another finder, so that a property of a list's items is tested on the first item. The
    // standard document has at least one item in each list used here.
    const auto firstOf = [] (std::function<juce::ValueTree (const juce::ValueTree&)> list)
    { return [list] (const juce::ValueTree& f) { return list (f).getChild (0); }; };

    // A 10 s song holds at most getMaximumNumItems (10) sections, each of a kind of its own at most.
    const auto mostSections = (double) StoredDocumentCheck::getMaximumNumItems (10.0);
    // Both ends of each range are allowed values. To cover another stored number, add a row with
    // its place, its property and its limits; the values to try are derived from those limits.
    const Count counts[] = {
        { "count-in bars", child (Model::StateIDs::ENGINESTATE), Model::StateIDs::numPrerollBars, 0, 2 },
        { "transposition", child (Model::StateIDs::ENGINESTATE), Model::StateIDs::transpose, -6, 6 },
        { "pause after the loop", child (Model::StateIDs::ENGINESTATE), Model::StateIDs::pauseAfterLoop, 0, 5 },
        { "view's pause after the loop", child (Model::StateIDs::VIEWSTATE), Model::StateIDs::pauseAfterLoop, 0, 5 },
        { "bookmark's count-in bars", firstOf (child (Model::StateIDs::BOOKMARKS)), Model::StateIDs::numPrerollBars, 0, 2 },
        { "bookmark's transposition", firstOf (child (Model::StateIDs::BOOKMARKS)), Model::StateIDs::transpose, -6, 6 },
        { "bookmark's pause after the loop", firstOf (child (Model::StateIDs::BOOKMARKS)), Model::StateIDs::pauseAfterLoop, 0, 5 },
        { "first bar number", analysisChild (Model::IDs::BEATS), Model::IDs::firstBarNumber, -9999, 9999 },
        { "beat's eighth in its bar", firstOf (analysisChild (Model::IDs::BEATS)), Model::IDs::indexInRelationToDownbeat, 0, 127 },
        { "section's kind", firstOf (analysisChild (Model::AnalysisIDs::PARTS)), Model::AnalysisIDs::partIndex, 0, mostSections },
        { "channels", [] (const juce::ValueTree& f) { return f; }, Model::DocumentIDs::numChannels, 0, 127 },
    };

    for (const auto& count : counts)
    {
        SCOPED_TRACE (count.name);
        // The pause after the loop is the one property here that takes fractions, in the engine,
        // the view and a bookmark. It is tested 0.001 outside its range, so 5.001 must be refused,
        // while the whole numbers are tested one step outside, such as 7 for a transposition.
        const auto isWhole = count.property != Model::StateIDs::pauseAfterLoop;
        const auto step = isWhole ? 1.0 : 0.001;
        // The two ends and a rounded middle, all stored as doubles. For -6 to 6 the middle is 0,
        // and for 0 to 5 it is 2.5, rounded to 3.
        std::vector<juce::var> kept { count.minimum, count.maximum, std::round ((count.minimum + count.maximum) / 2.0) };

        // A whole number may be stored as an integer as well as a double, and the reader has to
        // accept both.
        if (isWhole)
            kept.push_back ((int) count.maximum);

        // Besides the nearest values outside, these catch conversions done before the range is
        // checked. 1 << 40 has only zeros in its low 32 bits, so cut down to an int it would
        // become 0, which lies in every range of the table. The last entry is not a number at all.
        const std::vector<juce::var> refused { count.maximum + step,
                                               count.minimum - step,
                                               std::numeric_limits<int>::max(),
                                               std::numeric_limits<int>::min(),
                                               (juce::int64) 1 << 40,
                                               -1.0e300,
                                               "300000000",
                                               juce::Array<juce::var> { 1, 2 } };

        // Both halves go through the same writing and reading, so they differ in nothing but the
        // value and what is expected of it.
        for (const auto keep : { true, false })
        {
            for (const auto& value : keep ? kept : refused)
            {
                SCOPED_TRACE (value.toString());
                auto document = makeDocument (10.0);
                auto node = count.node (document);
                // If the place were missing, nothing would be stored, and the refused half would
                // pass without having tested anything.
                ASSERT_TRUE (node.isValid());
                node.setProperty (count.property, value, nullptr);

                const auto read = readBack (document);
                // The song has to open in both halves. A bad count costs only that one property,
                // whereas an impossible time refuses the document.
                ASSERT_EQ (read.status, 0) << "the song opens";
                const auto readNode = count.node (read.tree);

                if (keep)
                {
                    ASSERT_TRUE (readNode.hasProperty (count.property));
                    // Compared as doubles, since a value may be stored as an integer or a double
                    // and only the number matters.
                    EXPECT_EQ ((double) readNode[count.property], (double) value);
                }
                else
                {
                    EXPECT_FALSE (readNode.hasProperty (count.property)) << "read as " << readNode[count.property].toString();
                }
            }
        }
    }
}
} // namespace

namespace
{
/** Whether `value` stored at `node` lies within `range` as the table states it. */
testing::AssertionResult liesWithin (const juce::ValueTree& node, const StoredDocumentCheck::StoredRange& range)
{
    using Kind = StoredDocumentCheck::StoredRange::Kind;

    // An absent node or property is accepted, because the reader removes values it refuses and the
    // default then applies. This check therefore finds bad values that were let through, not
    // values that were wrongly removed.
    if (! node.isValid() || ! node.hasProperty (range.property))
        return testing::AssertionSuccess();

    const auto value = node[range.property];
    // Built only when a check fails, and cut to 60 characters so that an overlong text doesn't
    // flood the test output.
    const auto describe = [&] { return range.property.toString() + " " + value.toString().substring (0, 60); };

    switch (range.kind)
    {
        case Kind::number:
        case Kind::wholeNumber:
        {
            const auto number = static_cast<double> (value);
            // Written as what must hold, so a value that is not a number, for which both
            // comparisons are false, ends in the failure below.
            if (number >= range.minimum && number <= range.maximum)
                return testing::AssertionSuccess();
            break;
        }
        case Kind::timeRange:
        {
            const auto [start, end] = rangeOf (value);
            // The strict `start < end` rejects a range without length, such as 3 to 3. It also
            // rejects a stored value that isn't a pair, since `rangeOf` turns that into -1 to -1.
            if (start >= range.minimum && end <= range.maximum && start < end)
                return testing::AssertionSuccess();
            break;
        }
        case Kind::textLength:
            // For this kind the maximum is a number of characters; the minimum plays no part in
            // the check.
            if (value.toString().length() <= range.maximum)
                return testing::AssertionSuccess();
            break;
    }

    // Reached by the cases that left the switch without returning, so each kind of range shares
    // the one message.
    return testing::AssertionFailure() << describe() << " lies outside " << range.minimum << " to " << range.maximum;
}

/** Every node of `file` that a row of the table at `where` names. */
std::vector<juce::ValueTree> nodesAt (const juce::ValueTree& file, StoredDocumentCheck::StoredRange::Where where)
{
    using Where = StoredDocumentCheck::StoredRange::Where;
    // Lookups under an absent node give invalid trees. Those may end up in the result, which
    // `liesWithin` accepts, while an absent list adds no children.
    const auto analysis = file.getChildWithName (Model::AnalysisIDs::ANALYSIS);
    std::vector<juce::ValueTree> nodes;
    const auto addChildren = [&nodes] (const juce::ValueTree& parent)
    {
        for (const auto& child : parent)
            nodes.push_back (child);
    };

    // A new `Where` needs a case here. Without one, its rows would be given no nodes to look at
    // and would pass unchecked.
    switch (where)
    {
        case Where::document: nodes.push_back (file); break;
        case Where::engineState: nodes.push_back (file.getChildWithName (Model::StateIDs::ENGINESTATE)); break;
        case Where::viewState: nodes.push_back (file.getChildWithName (Model::StateIDs::VIEWSTATE)); break;
        case Where::bookmark: addChildren (file.getChildWithName (Model::StateIDs::BOOKMARKS)); break;
        case Where::beats: nodes.push_back (analysis.getChildWithName (Model::IDs::BEATS)); break;
        case Where::beat: addChildren (analysis.getChildWithName (Model::IDs::BEATS)); break;
        case Where::section: addChildren (analysis.getChildWithName (Model::AnalysisIDs::PARTS)); break;
        case Where::chord: addChildren (analysis.getChildWithName (Model::AnalysisIDs::CHORDS)); break;
    }

    return nodes;
}

void expectEveryValueWithinTheTable (const juce::ValueTree& file, double lengthInSeconds)
{
    // `lengthInSeconds` has to be the length of the song as it was read, since the table is made
    // for a song of that length. Every row is checked on every node it names, and a failure
    // doesn't stop the others from being reported.
    for (const auto& range : StoredDocumentCheck::getStoredRanges (lengthInSeconds))
        for (const auto& node : nodesAt (file, range.where))
            EXPECT_TRUE (liesWithin (node, range));
}
} // namespace

// Loops the program never stores: a view's loop without length ([50, 50] past a 10 s song's end, [0, 0],
// [10, 10], every number of the view at -1) reads as the loop a newly opened song starts with (to the
// second section, else to the end); a reversed one reads in order; a playing loop without length reads as
// the view's (or the drawn selection's) loop. A loop of the program's own is kept. Every value read lies
// within the table's ranges.
TEST (StoredDocumentCheck, StoredValuesTheProgramNeverSetsReadAsTheLoopTheProgramGives)
{
    using Range = std::pair<double, double>;
    // An empty value marks a case without a drawn selection; the property is then left out of the
    // document altogether.
    const juce::var none;
    const auto range = [] (double start, double end) { return juce::var (juce::Array<juce::var> { start, end }); };

    // A view without length goes to the second section, 0 to 4, or to the song's end, 0 to 10, if
    // there is only one section. For a playing loop of 3 to 3, the selection 5 to 6 wins over the
    // view 2 to 8 if it is there. Where both lack a length, the loop comes back as 0 to 4: it
    // takes the view as already corrected, not the stored 0 to 0, so the view must be settled
    // first.
    const struct
    {
        const char* what;
        std::vector<double> sections;
        juce::var zoom, selection, loop;
        bool everyViewNumberAtMinusOne;
        Range expectedZoom, expectedLoop;
    } cases[] = {
        { "view [50, 50] past the end", { 0.0, 4.0 }, range (50, 50), none, range (1, 3), false, { 0, 4 }, { 1, 3 } },
        { "view [0, 0]", { 0.0, 4.0 }, range (0, 0), none, range (1, 3), false, { 0, 4 }, { 1, 3 } },
        { "view [10, 10] at the end", { 0.0, 4.0 }, range (10, 10), none, range (1, 3), false, { 0, 4 }, { 1, 3 } },
        { "view [10, 10], one section", { 0.0 }, range (10, 10), none, range (1, 3), false, { 0, 10 }, { 1, 3 } },
        { "every view number at -1", { 0.0, 4.0 }, range (-1, -1), range (-1, -1), range (1, 3), true, { 0, 4 }, { 1, 3 } },
        { "view reversed", { 0.0, 4.0 }, range (8, 2), none, range (1, 3), false, { 2, 8 }, { 1, 3 } },
        { "playing loop [3, 3]", { 0.0, 4.0 }, range (2, 8), none, range (3, 3), false, { 2, 8 }, { 2, 8 } },
        { "playing loop [3, 3], a selection drawn", { 0.0, 4.0 }, range (2, 8), range (5, 6), range (3, 3), false, { 2, 8 }, { 5, 6 } },
        { "both without length", { 0.0, 4.0 }, range (0, 0), none, range (-1, -1), false, { 0, 4 }, { 0, 4 } },
        { "the program's own loops", { 0.0, 4.0 }, range (1, 9), none, range (1.5, 2.5), false, { 1, 9 }, { 1.5, 2.5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto document = makeDocument (10.0);
        auto sections = document.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::AnalysisIDs::PARTS);
        // The standard document's own section has to go, or it would be counted along with those
        // of the case and could become the second section.
        sections.removeAllChildren (nullptr);

        for (const auto time : c.sections)
            sections.appendChild (juce::ValueTree (Model::AnalysisIDs::PART, { { Model::IDs::timestamp, time } }), nullptr);

        auto view = document.getChildWithName (Model::StateIDs::VIEWSTATE);
        view.setProperty (Model::StateIDs::zoomBounds, c.zoom, nullptr);

        if (! c.selection.isVoid())
            view.setProperty (Model::StateIDs::selectedLoopBounds, c.selection, nullptr);

        // No separate results are expected for these four; they are covered by the table check
        // after reading, which accepts them if they are removed or brought within their ranges.
        if (c.everyViewNumberAtMinusOne)
        {
            view.setProperty (Model::StateIDs::spectrogramRange, range (-1, -1), nullptr);
            view.setProperty (Model::StateIDs::pauseAfterLoop, -1, nullptr);
            view.setProperty (Model::StateIDs::loopViewContent, -1, nullptr);
            view.setProperty (Model::StateIDs::zoomStepSize, -1, nullptr);
        }

        document.getChildWithName (Model::StateIDs::ENGINESTATE).setProperty (Model::StateIDs::loopBounds, c.loop, nullptr);

        // The audio is as long as the song or not known, and neither may change the outcome. One
        // document serves both reads, because `readBack` only writes it out and leaves it as it
        // is.
        for (const auto audioLength : { std::optional<double> (10.0), std::optional<double>() })
        {
            const auto read = readBack (document, audioLength);
            ASSERT_EQ (read.status, 0) << "the song opens";
            EXPECT_EQ (rangeOf (read.tree.getChildWithName (Model::StateIDs::VIEWSTATE)[Model::StateIDs::zoomBounds]), c.expectedZoom);
            EXPECT_EQ (rangeOf (read.tree.getChildWithName (Model::StateIDs::ENGINESTATE)[Model::StateIDs::loopBounds]), c.expectedLoop);
            expectEveryValueWithinTheTable (read.tree, 10.0);
        }
    }
}

// A chord text longer than any the program writes (1 MB of intervals: no chord the editor makes) reads
// as no chord, within a second; the longest texts of the program's own chords read as they are.
TEST (StoredDocumentCheck, StoredValuesTheProgramNeverSetsLongChordTextsReadAsNoChord)
{
    namespace MT = velmora::MusicTheory;
    using ChordForm = velmora::StoredForm<MT::Chord>;

    // Builds a text of at least 1,048,576 characters by adding number pairs: "|1,0", "|2,1" and so
    // on. The first number runs from 1 to 13 and starts over, while the second keeps growing, so
    // the text looks like a chord with an absurd number of intervals.
    std::string intervals = "C|huge";

    for (int semitones = 0; intervals.size() < 1024 * 1024; ++semitones)
        intervals += "|" + std::to_string (semitones % 13 + 1) + "," + std::to_string (semitones);

    const juce::String huge (intervals);

    std::vector<juce::String> kept;

    // The no-chord type "N" has no intervals: it is stored only with the root "none".
    for (const MT::ChordType& type : MT::ChordType::getAll())
        for (const auto* root : { &MT::PitchClass::C, &MT::PitchClass::BDoubleSharp, &MT::PitchClass::FDoubleFlat })
            if (type.getNumIntervals() > 0)
                kept.push_back (ChordForm::toVar (MT::Chord (*root, type)).toString());

    // Ties the reader's limit to the program's own chords: the longest text made above must have
    // exactly the permitted length. If the limit were lower, a real chord would be lost on
    // reading. A new chord type or root name with a longer text has to raise it too.
    EXPECT_EQ (std::max_element (kept.begin(), kept.end(), [] (const auto& a, const auto& b) { return a.length() < b.length(); })->length(),
               ChordForm::getLongestStoredLength());

    auto document = makeDocument (10.0);
    auto chords = document.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::AnalysisIDs::CHORDS);
    chords.removeAllChildren (nullptr);
    // Placed at 0 s, before all the others, so it is still at index 0 once the list is sorted.
    chords.appendChild (juce::ValueTree (Model::AnalysisIDs::CHORD, { { Model::IDs::timestamp, 0.0 }, { Model::AnalysisIDs::chord, huge } }), nullptr);

    // The times rise by 0.01 s from 1 s, so chord `i` is found at index `i + 1` after reading. The
    // whole list must stay within the 332 items allowed for 10 s, which leaves room for 331 kept
    // chords; beyond that the document would be refused.
    for (size_t i = 0; i < kept.size(); ++i)
        chords.appendChild (juce::ValueTree (Model::AnalysisIDs::CHORD, { { Model::IDs::timestamp, 1.0 + 0.01 * (double) i }, { Model::AnalysisIDs::chord, kept[i] } }),
                            nullptr);

    const auto bytes = document_test::compressTree (document);
    juce::MemoryInputStream in (bytes, false);
    // The clock starts after the document has been compressed, so preparing the test data doesn't
    // count towards the limit of one second. That is why `readBack` isn't used here.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto read = Model::File::readFromStream (in, 10.0);
    ASSERT_EQ (read.status, 0) << "the song opens";

    // Declared before the model, which is given a pointer to it, so that it is destroyed after the
    // model.
    juce::UndoManager undo;
    Model::Model model (&undo);
    auto& file = model.getFile();
    // `read` is const and its tree is examined once more at the end, so `restore` is handed a
    // copy.
    auto restored = read;
    ASSERT_EQ (file.restore (restored), 0);
    // The overlong chord still counts as an item; only its chord value is given up, not its place
    // in the song. Stopping on a wrong size also protects the indexing below.
    ASSERT_EQ (file.analysis.chords.size(), (int) kept.size() + 1);
    // The value is fetched before the clock is read, so the time covers reading, restoring and
    // turning the huge text into a chord, whichever of these steps does that work.
    const auto first = file.analysis.chords[0]->chord.get();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << "reading the chords took more than a second";

    EXPECT_EQ (first.getRoot(), MT::PitchClass::none) << "the overlong chord reads as no chord";

    // Turning each restored chord back into its stored form and comparing the texts shows that
    // nothing was lost, for the longest permitted text as well as for the short ones.
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ (ChordForm::toVar (file.analysis.chords[(int) i + 1]->chord.get()).toString(), kept[i]);

    expectEveryValueWithinTheTable (read.tree, 10.0);
}
