#include "model/StoredDocumentCheck.h"

#include "model/AnalysisIdentifiers.h"
#include "model/DocumentIdentifiers.h"
#include "model/Identifiers.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/StateIdentifiers.h"

#include <algorithm>
#include <cmath>

namespace velmora::Lirado::Model
{
namespace
{
bool isNumber (const juce::var& value)
{
    return value.isDouble() || value.isInt() || value.isInt64();
}

bool isFiniteNumber (const juce::var& value)
{
    return isNumber (value) && std::isfinite (static_cast<double> (value));
}

/** False when `value` is a number that is not finite, or an array holding one (at any depth). */
bool holdsOnlyFiniteNumbers (const juce::var& value)
{
    if (value.isDouble())
        return std::isfinite (static_cast<double> (value));

    if (const auto* elements = value.getArray())
        for (const auto& element : *elements)
            if (! holdsOnlyFiniteNumbers (element))
                return false;

    return true;
}

/** Removes every property of `node` and its descendants that holds a number that is not finite. */
void removeNonFiniteNumbers (juce::ValueTree node)
{
    for (int i = node.getNumProperties(); --i >= 0;)
    {
        const auto name = node.getPropertyName (i);

        if (! holdsOnlyFiniteNumbers (node[name]))
            node.removeProperty (name, nullptr);
    }

    for (auto child : node)
        removeNonFiniteNumbers (child);
}

/** `seconds` brought into [0, end]. */
double clampTime (double seconds, double end)
{
    return juce::jlimit (0.0, end, seconds);
}

/** Replaces the property `name` of `node` by `value`. The tree takes numbers closer than its epsilon
    as equal and would keep the old one (-1e-300 for 0), so the old value goes first. */
void replaceProperty (juce::ValueTree node, const juce::Identifier& name, const juce::var& value)
{
    node.removeProperty (name, nullptr);
    node.setProperty (name, value, nullptr);
}

/** Brings the time property `name` of `node` into [0, end] (when it is a number). */
void clampTimeProperty (juce::ValueTree node, const juce::Identifier& name, double end)
{
    const auto value = node[name];

    if (isNumber (value) && static_cast<double> (value) != clampTime (static_cast<double> (value), end))
        replaceProperty (node, name, clampTime (static_cast<double> (value), end));
}

/** Brings the stored time range `name` of `node` (an array of start and end) into [0, end], start
    before end. Anything else that is not a range of numbers is removed. With `keepLength` (the song's
    audio has become shorter), a range that would be left empty at the end keeps its length and ends
    at the end instead: a loop or view of nothing would play or show nothing. */
void clampTimeRangeProperty (juce::ValueTree node, const juce::Identifier& name, double end, bool keepLength)
{
    if (! node.hasProperty (name))
        return;

    const auto value = node[name];

    // The optional loop range is stored empty when there is none.
    if (value.isVoid())
        return;

    const auto* elements = value.getArray();

    if (elements == nullptr || elements->size() != 2 || ! isNumber (elements->getFirst()) || ! isNumber (elements->getLast()))
    {
        node.removeProperty (name, nullptr);
        return;
    }

    auto start = clampTime (static_cast<double> (elements->getFirst()), end);
    auto stop = clampTime (static_cast<double> (elements->getLast()), end);

    if (stop < start)
        std::swap (start, stop);

    if (keepLength && start >= end)
    {
        const auto storedLength = std::abs (static_cast<double> (elements->getLast()) - static_cast<double> (elements->getFirst()));

        if (std::isfinite (storedLength))
            start = std::max (0.0, end - storedLength);
    }

    if (start != static_cast<double> (elements->getFirst()) || stop != static_cast<double> (elements->getLast()))
        replaceProperty (node, name, juce::Array<juce::var> { start, stop });
}

struct TimestampOrder
{
    static int compareElements (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        const auto first = static_cast<double> (a[IDs::timestamp]);
        const auto second = static_cast<double> (b[IDs::timestamp]);
        return first < second ? -1 : (second < first ? 1 : 0);
    }
};

/** Checks one list: at most `maximumItems` items, each with a finite stamp, brought into [0, end]
    with its `lengthProperty` (when given), then sorted by stamp. With `leaveOutPastEnd` (the song's
    audio has become shorter), an item that starts at or after `end` is left out and one that runs
    past it is cut there: moved onto the end, a song's late beats and chords would pile up there. */
juce::Result checkList (juce::ValueTree list, const juce::Identifier& itemType, juce::int64 maximumItems, double end,
                        const juce::Identifier* lengthProperty, bool leaveOutPastEnd)
{
    if (! list.isValid())
        return juce::Result::ok();

    if (list.getNumChildren() > maximumItems)
        return juce::Result::fail ("the list " + list.getType().toString() + " holds " + juce::String (list.getNumChildren())
                                   + " items, more than the " + juce::String (maximumItems) + " a song of this length can have");

    // Children of another type are no items of the list: nothing reads them, nothing should keep them.
    for (int i = list.getNumChildren(); --i >= 0;)
        if (! list.getChild (i).hasType (itemType))
            list.removeChild (i, nullptr);

    for (auto item : list)
    {
        if (! isFiniteNumber (item[IDs::timestamp]))
            return juce::Result::fail ("an item of the list " + list.getType().toString() + " has no finite time");

        if (lengthProperty != nullptr && item.hasProperty (*lengthProperty) && ! isFiniteNumber (item[*lengthProperty]))
            return juce::Result::fail ("an item of the list " + list.getType().toString() + " has no finite length");
    }

    for (int i = list.getNumChildren(); --i >= 0;)
    {
        auto item = list.getChild (i);

        if (leaveOutPastEnd && static_cast<double> (item[IDs::timestamp]) >= end)
        {
            list.removeChild (i, nullptr);
            continue;
        }

        clampTimeProperty (item, IDs::timestamp, end);

        if (lengthProperty != nullptr && item.hasProperty (*lengthProperty))
            clampTimeProperty (item, *lengthProperty, leaveOutPastEnd ? end - static_cast<double> (item[IDs::timestamp]) : end);
    }

    TimestampOrder order;
    list.sort (order, nullptr, true);
    return juce::Result::ok();
}

/** `value` as a number when it is one, a bool or a text (which the typed properties read as a
    number too); nothing for anything else. */
std::optional<double> readNumber (const juce::var& value)
{
    if (isNumber (value) || value.isBool() || value.isString())
        return static_cast<double> (value);

    return std::nullopt;
}

/** Removes `name` from `node` (so that it reads as its default) when it is present and is not a
    number within `range`; a whole number is taken as the property reads it, its fraction dropped. */
void removeOutOfRange (juce::ValueTree node, const StoredDocumentCheck::StoredRange& range)
{
    if (! node.isValid() || ! node.hasProperty (range.property))
        return;

    auto number = readNumber (node[range.property]);

    if (number.has_value() && range.kind == StoredDocumentCheck::StoredRange::Kind::wholeNumber)
        number = std::trunc (*number);

    if (! number.has_value() || ! std::isfinite (*number) || *number < range.minimum || *number > range.maximum)
        node.removeProperty (range.property, nullptr);
}

/** The stored time range `name` of `node` (ends in order), when it has a length. */
std::optional<juce::Range<double>> readTimeRange (const juce::ValueTree& node, const juce::Identifier& name)
{
    const auto* elements = node[name].getArray();

    if (elements == nullptr || elements->size() != 2 || ! isNumber (elements->getFirst()) || ! isNumber (elements->getLast()))
        return std::nullopt;

    const auto start = static_cast<double> (elements->getFirst());
    const auto end = static_cast<double> (elements->getLast());

    if (! (start < end))
        return std::nullopt;

    return juce::Range<double> (start, end);
}

/** The loop a newly opened song starts with: from 0 to the start of its second section, or to its end. */
juce::Range<double> getOpeningLoop (const juce::ValueTree& sections, double end)
{
    if (sections.getNumChildren() >= 2)
    {
        const auto secondSection = static_cast<double> (sections.getChild (1)[IDs::timestamp]);

        if (secondSection > 0.0 && secondSection <= end)
            return { 0.0, secondSection };
    }

    return { 0.0, end };
}
} // namespace

std::vector<StoredDocumentCheck::StoredRange> StoredDocumentCheck::getStoredRanges (double lengthInSeconds)
{
    using Where = StoredRange::Where;
    using Kind = StoredRange::Kind;
    // The count-in buttons offer one or two bars; the transposition control goes from -6 to 6
    // semitones; the pause editor offers pauses of up to 5 s.
    constexpr double mostCountInBars = 2.0;
    constexpr double mostTranspositionSemitones = 6.0;
    constexpr double longestPauseInSeconds = 5.0;
    // A beat is counted in eighths from its bar's downbeat, and the longest bar a stored time
    // signature gives holds twice its largest numerator in eighths.
    constexpr double lastEighthOfLongestBar = 2.0 * StoredForm<MusicTheory::TimeSignature>::maximumNumerator - 1.0;
    // No control changes the first bar's number; the range leaves room for a song counted from a
    // pick-up bar or from far into a piece, and keeps every bar number a whole number can show.
    constexpr double mostBarNumber = 9999.0;
    // The working copy takes at most this many channels.
    constexpr double mostChannels = 127.0;
    // Each section is of its own kind at most: a kind beyond the number of sections a song may
    // have is no kind the analysis or an edit gives.
    const auto mostPartIndex = static_cast<double> (getMaximumNumItems (lengthInSeconds));
    // Loops lie within the song (within the day for a document without a length).
    const auto songEnd = std::isfinite (lengthInSeconds) && lengthInSeconds > 0.0 ? std::min (lengthInSeconds, maximumSongLengthInSeconds)
                                                                                   : maximumSongLengthInSeconds;
    // The chord editor offers the types of ChordType::getAll only; a longer text costs time to read
    // and is no chord of the program's.
    const auto longestChordText = static_cast<double> (StoredForm<MusicTheory::Chord>::getLongestStoredLength());

    return {
        { Where::document, DocumentIDs::numChannels, 0.0, mostChannels, Kind::wholeNumber },
        { Where::engineState, StateIDs::numPrerollBars, 0.0, mostCountInBars, Kind::wholeNumber },
        { Where::engineState, StateIDs::transpose, -mostTranspositionSemitones, mostTranspositionSemitones, Kind::wholeNumber },
        { Where::engineState, StateIDs::pauseAfterLoop, 0.0, longestPauseInSeconds, Kind::number },
        { Where::viewState, StateIDs::pauseAfterLoop, 0.0, longestPauseInSeconds, Kind::number },
        { Where::bookmark, StateIDs::numPrerollBars, 0.0, mostCountInBars, Kind::wholeNumber },
        { Where::bookmark, StateIDs::transpose, -mostTranspositionSemitones, mostTranspositionSemitones, Kind::wholeNumber },
        { Where::bookmark, StateIDs::pauseAfterLoop, 0.0, longestPauseInSeconds, Kind::number },
        { Where::beats, IDs::firstBarNumber, -mostBarNumber, mostBarNumber, Kind::wholeNumber },
        { Where::beat, IDs::indexInRelationToDownbeat, 0.0, lastEighthOfLongestBar, Kind::wholeNumber },
        { Where::section, AnalysisIDs::partIndex, 0.0, mostPartIndex, Kind::wholeNumber },
        // The view's loop before the playing loop: an empty playing loop takes the view's.
        { Where::viewState, StateIDs::zoomBounds, 0.0, songEnd, Kind::timeRange },
        { Where::engineState, StateIDs::loopBounds, 0.0, songEnd, Kind::timeRange },
        { Where::chord, AnalysisIDs::chord, 0.0, longestChordText, Kind::textLength },
    };
}

juce::int64 StoredDocumentCheck::getMaximumNumItems (double lengthInSeconds) noexcept
{
    const auto seconds = std::isfinite (lengthInSeconds) ? juce::jlimit (0.0, maximumSongLengthInSeconds, lengthInSeconds) : 0.0;
    return 2 * static_cast<juce::int64> (std::ceil (seconds / densestGridSpacingInSeconds)) + 64;
}

juce::Result StoredDocumentCheck::checkAndCorrect (juce::ValueTree& fileNode, std::optional<double> audioLengthInSeconds)
{
    if (! fileNode.isValid())
        return juce::Result::fail ("no document");

    double length = 0.0;

    if (fileNode.hasProperty (DocumentIDs::length))
    {
        const auto stored = fileNode[DocumentIDs::length];

        if (! isFiniteNumber (stored) || static_cast<double> (stored) < 0.0 || static_cast<double> (stored) > maximumSongLengthInSeconds)
            return juce::Result::fail ("the song length " + stored.toString() + " is not a length from 0 to one day");

        length = static_cast<double> (stored);
    }

    // The audio at hand says how long the song is; the document's word counts only without it.
    // Audio shorter than the song was (cut, or another take adopted with the song's corrections)
    // keeps nothing past its end.
    bool audioIsShorter = false;

    if (audioLengthInSeconds.has_value() && std::isfinite (*audioLengthInSeconds) && *audioLengthInSeconds > 0.0)
    {
        const auto audioLength = std::min (*audioLengthInSeconds, maximumSongLengthInSeconds);
        audioIsShorter = length > audioLength;

        if (audioIsShorter)
            replaceProperty (fileNode, DocumentIDs::length, audioLength);

        length = length > 0.0 ? std::min (length, audioLength) : audioLength;
    }

    // Without a length (a document saved before its song was measured) only the day limits the times,
    // and the lists hold at most 64 items each.
    const auto end = length > 0.0 ? length : maximumSongLengthInSeconds;
    const auto maximumItems = getMaximumNumItems (length);

    auto analysis = fileNode.getChildWithName (AnalysisIDs::ANALYSIS);
    const auto* noLength = static_cast<const juce::Identifier*> (nullptr);

    struct ListToCheck
    {
        juce::ValueTree list;
        juce::Identifier itemType;
        juce::int64 maximumItems;
        const juce::Identifier* lengthProperty;
    };

    const ListToCheck lists[] = {
        { analysis.getChildWithName (IDs::BEATS), IDs::BEAT, maximumItems, noLength },
        { analysis.getChildWithName (AnalysisIDs::PARTS), AnalysisIDs::PART, maximumItems, noLength },
        { analysis.getChildWithName (AnalysisIDs::CHORDS), AnalysisIDs::CHORD, maximumItems, noLength },
        { analysis.getChildWithName (AnalysisIDs::NOTES), AnalysisIDs::NOTE, maximumItems * maximumNotesPerGridPoint, &AnalysisIDs::length },
        { fileNode.getChildWithName (StateIDs::BOOKMARKS), StateIDs::BOOKMARK, maximumItems, &StateIDs::length },
    };

    for (const auto& entry : lists)
    {
        const auto result = checkList (entry.list, entry.itemType, entry.maximumItems, end, entry.lengthProperty, audioIsShorter);

        if (result.failed())
            return result;
    }

    // Everything else falls back to its default when it is not finite.
    removeNonFiniteNumbers (fileNode);

    const juce::Identifier* const timeRanges[] = { &StateIDs::zoomBounds, &StateIDs::selectedLoopBounds, &StateIDs::loopBounds };
    const juce::Identifier* const times[] = { &StateIDs::startPosition };

    const auto clampNode = [&] (juce::ValueTree node)
    {
        for (const auto* name : timeRanges)
            clampTimeRangeProperty (node, *name, end, audioIsShorter);

        for (const auto* name : times)
            clampTimeProperty (node, *name, end);
    };

    clampNode (fileNode.getChildWithName (StateIDs::VIEWSTATE));
    clampNode (fileNode.getChildWithName (StateIDs::ENGINESTATE));

    for (auto bookmark : fileNode.getChildWithName (StateIDs::BOOKMARKS))
        clampNode (bookmark);

    // Counts and other numbers that size a list, a loop or a time: one outside what the program
    // itself sets reads as its default.
    const auto engineState = fileNode.getChildWithName (StateIDs::ENGINESTATE);
    const auto viewState = fileNode.getChildWithName (StateIDs::VIEWSTATE);
    const auto bookmarks = fileNode.getChildWithName (StateIDs::BOOKMARKS);
    const auto beats = analysis.getChildWithName (IDs::BEATS);
    const auto sections = analysis.getChildWithName (AnalysisIDs::PARTS);
    const auto chords = analysis.getChildWithName (AnalysisIDs::CHORDS);

    const auto nodesAt = [&] (StoredRange::Where where)
    {
        using Where = StoredRange::Where;
        std::vector<juce::ValueTree> nodes;
        const auto addChildrenOf = [&nodes] (const juce::ValueTree& parent)
        {
            for (const auto& child : parent)
                nodes.push_back (child);
        };

        switch (where)
        {
            case Where::document: nodes.push_back (fileNode); break;
            case Where::engineState: nodes.push_back (engineState); break;
            case Where::viewState: nodes.push_back (viewState); break;
            case Where::beats: nodes.push_back (beats); break;
            case Where::bookmark: addChildrenOf (bookmarks); break;
            case Where::beat: addChildrenOf (beats); break;
            case Where::section: addChildrenOf (sections); break;
            case Where::chord: addChildrenOf (chords); break;
        }

        return nodes;
    };

    // A loop without length (the ends were clamped and ordered above) is drawn blank and plays
    // nothing: it reads as the loop the program itself would have there.
    const auto replaceEmptyLoop = [&] (juce::ValueTree node, const StoredRange& range)
    {
        if (! node.isValid() || ! node.hasProperty (range.property) || readTimeRange (node, range.property).has_value())
            return;

        std::optional<juce::Range<double>> loop;

        if (range.where == StoredRange::Where::engineState)
        {
            loop = readTimeRange (viewState, StateIDs::selectedLoopBounds);

            if (! loop.has_value())
                loop = readTimeRange (viewState, StateIDs::zoomBounds);
        }
        else if (length > 0.0)
        {
            loop = getOpeningLoop (sections, length);
        }

        if (loop.has_value() && ! loop->isEmpty())
            replaceProperty (node, range.property, juce::Array<juce::var> { loop->getStart(), loop->getEnd() });
        else
            node.removeProperty (range.property, nullptr);
    };

    const auto replaceOverlongChord = [] (juce::ValueTree node, const StoredRange& range)
    {
        if (node.isValid() && node[range.property].toString().length() > range.maximum)
            replaceProperty (node, range.property, StoredForm<MusicTheory::Chord>::getNoChordText());
    };

    for (const auto& range : getStoredRanges (length))
    {
        for (const auto& node : nodesAt (range.where))
        {
            switch (range.kind)
            {
                case StoredRange::Kind::number:
                case StoredRange::Kind::wholeNumber: removeOutOfRange (node, range); break;
                case StoredRange::Kind::timeRange: replaceEmptyLoop (node, range); break;
                case StoredRange::Kind::textLength: replaceOverlongChord (node, range); break;
            }
        }
    }

    return juce::Result::ok();
}
} // namespace velmora::Lirado::Model
