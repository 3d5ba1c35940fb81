#pragma once

#include "library/ExportFileWriter.h"
#include "library/FindBeatAt.h"
#include "model/File.h"

#include <functional>
#include <vector>

namespace velmora::Lirado
{
/** One bar of a lead sheet: the section that begins with it and one cell per eighth-note grid point. */
struct LeadSheetBar
{
    /** The section name; empty unless a new section begins with this bar. */
    juce::String sectionName;
    /** One text per grid point of the bar, in time order: empty or one chord symbol. */
    juce::StringArray cells;
};

/** Bars with an equal number of cells, in rows of at most a fixed number of bars. */
struct LeadSheetGrid
{
    /** Cells of every bar of this grid. */
    int cellsPerBar = 0;
    /** The rows; each row lists its bars, each bar its cell texts. */
    std::vector<std::vector<juce::StringArray>> rows;

    /** For each cell position k of a row (cell j of the row's b-th bar has k = b x cellsPerBar + j) the
        length of the longest text at k in any row, in characters (code points); empty cells count 0. */
    std::vector<int> getColumnWidths() const;
};

/** A section of a lead sheet: its name and its grids in order. */
struct LeadSheetSection
{
    /** The section label. Empty only for bars before the first named section, which are written
        without a heading line. */
    juce::String name;
    /** The grids in order. */
    std::vector<LeadSheetGrid> grids;
};

/** A chord list lookup: the chord in effect and the range it covers (see findBeatAt). */
using ChordLookup = TimedItemLookup<Model::Chord>;

/** The chord of the time-sorted `chords` in effect at `time`, with the range to the next chord (the open
    end for the last one); when every chord starts after `time`, the first chord with the empty range at
    its start; no chord and 0 s to 0 s for an empty list. [message thread] */
ChordLookup chordAtTime (const Model::Chords& chords, juce::RelativeTime time);

/** The name a bar starting at `time` carries: the label of the section in effect there (findBeatAt)
    when that section starts at or before `time` and its label differs from `lastName`, which then
    becomes that label; otherwise empty. [message thread; allocates] */
juce::String sectionNameAt (const Model::Sections& sections, juce::RelativeTime time, juce::String& lastName);

/** The text of the cell at grid time `time`: the short chord symbol (transposed by the playback
    transposition) of the chord in effect 0.4 of an eighth note after `time`, when it differs from
    `lastSymbol`, which then becomes that symbol; otherwise empty. Without a tempo the chord is looked
    up at `time` itself. [message thread; allocates] */
juce::String cellTextAt (Model::File& document, juce::RelativeTime time, juce::String& lastSymbol);

/** The bars of the whole song, or of the cells lying wholly inside the loop (getExportedLoop) when
    `loopOnly` is set, cut from the cached eighth-note grid at its downbeats; points before the first
    downbeat form a partial first bar. [message thread; allocates] */
std::vector<LeadSheetBar> collectLeadSheetBars (Model::File& document, bool loopOnly);

/** The bars of collectLeadSheetBars grouped into sections, grids of equal cell counts and rows of at most
    `barsPerRow` bars (values below 1 count as 1). [message thread; allocates] */
std::vector<LeadSheetSection> layoutLeadSheetGrid (Model::File& document, int barsPerRow, bool loopOnly);

/** The whole ChordPro lead sheet of the song or the loop, as written into a ".cho" file.
    [message thread; allocates] */
juce::String createChordProLeadSheet (Model::File& document, bool loopOnly);

/** The whole plain-text lead sheet of the song or the loop, as written into a ".txt" file.
    [message thread; allocates] */
juce::String createPlainTextLeadSheet (Model::File& document, bool loopOnly);

/** Writes the ChordPro lead sheet into `target` as UTF-8 without byte-order mark, replacing the target
    only by a complete file (ExportFileWriter). A target that exists and cannot be replaced fails with
    the translation of "errorCouldNotDeleteFile" + ":\n" + its path + "\n" + why (a folder, a file
    without write permission: ExportFileWriter::findWhyNotReplaceable), and nothing is written; any other
    failure gives the translation of "errorCouldNotExportLeadSheet", followed by the target's path and
    the system's reason when the system gave one (withFileAndCause). `wrapper` is for tests.
    [message thread; blocks on the file system; allocates] */
juce::Result writeChordProLeadSheet (Model::File& document, const juce::File& target, bool loopOnly,
                                     const ExportFileWriter::StreamWrapper& wrapper = {});

/** writeChordProLeadSheet for the plain-text format. [message thread; blocks on the file system; allocates] */
juce::Result writePlainTextLeadSheet (Model::File& document, const juce::File& target, bool loopOnly,
                                      const ExportFileWriter::StreamWrapper& wrapper = {});

/** Shows an error text to the user (the application's error message box). */
using ShowErrorMessage = std::function<void (const juce::String& message)>;

/** The export controller's form of the ChordPro writer: true when the file was written; a target that
    cannot be replaced shows its message through `showErrorMessage` (the controller then reports the
    failed export as well); other failures only return false. [message thread] */
bool writeChordProLeadSheet (Model::File& document, const juce::File& target, bool loopOnly, const ShowErrorMessage& showErrorMessage);

/** The export controller's form of the plain-text writer (see the ChordPro form). [message thread] */
bool writePlainTextLeadSheet (Model::File& document, const juce::File& target, bool loopOnly, const ShowErrorMessage& showErrorMessage);
} // namespace velmora::Lirado
