#include "library/LeadSheetWriter.h"

#include "kit/EnglishTranslations.h"
#include "kit/ProductInfo.h"
#include "library/BarRangeText.h"
#include "model/ChordText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

namespace velmora::Lirado
{
namespace
{
    using Model::Grid;

    /** Bars per row of both formats. */
    constexpr int barsPerRow = 4;

    /** How far after a grid point a cell looks for its chord, in eighth notes: a chord played a little
        late still lands in the cell it belongs to. */
    constexpr double chordLookupDelayInEighths = 0.4;

    bool isDownbeat (const Grid::Point& point)
    {
        return point.getType() == Grid::Point::Type::downbeat;
    }

    /** `value` rounded to the nearest integer, a half going to the even neighbour; 0 when not finite. */
    long long roundHalfToEven (double value)
    {
        if (! std::isfinite (value))
            return 0;

        const auto floor = std::floor (value);
        const auto difference = value - floor;
        auto result = floor;

        if (difference > 0.5 || (difference == 0.5 && std::fmod (floor, 2.0) != 0.0))
            result = floor + 1.0;

        return static_cast<long long> (result);
    }

    /** General floating-point notation with 6 significant digits ("12.8463", "200", "1e+06"), always
        with "." as the decimal point whatever the locale. */
    juce::String formatSeconds (double seconds)
    {
        char text[64] {};
        const auto result = std::to_chars (std::begin (text), std::end (text) - 1, seconds, std::chars_format::general, 6);

        if (result.ec != std::errc())
            return "0";

        return juce::String (text, static_cast<size_t> (result.ptr - text));
    }

    /** The key as the lead sheets show it: the transposed tonic's name, followed by "m" in a minor key;
        empty for a key without tonic. */
    juce::String getKeyText (Model::File& document)
    {
        const auto key = document.analysis.key.get();

        if (key.getTonic() == MusicTheory::PitchClass::none)
            return {};

        const auto tonic = document.transposePitchClass (key.getTonic());

        if (tonic == MusicTheory::PitchClass::none)
            return {};

        return juce::String (tonic.getName()) + (key.getType() == MusicTheory::KeyType::minor ? "m" : "");
    }

    juce::String getTimeSignatureText (Model::File& document)
    {
        const auto timeSignature = document.analysis.timeSignature.get();
        return juce::String (timeSignature.getNumerator()) + "/" + juce::String (timeSignature.getDenominator());
    }

    juce::String getTempoText (Model::File& document)
    {
        return juce::String (roundHalfToEven (document.analysis.tempo.get().getBpm()));
    }

    juce::String getDurationText (Model::File& document, bool loopOnly)
    {
        if (loopOnly)
            return formatSeconds (getExportedLoop (document).getLength().inSeconds());

        return formatSeconds (document.length.get().inSeconds());
    }

    juce::String getTitleText (Model::File& document, bool loopOnly)
    {
        auto title = document.metadata.trackName.get();

        if (loopOnly)
            title << " [" << getBarRangeText (document) << "]";

        return title;
    }

    juce::String getArtistAndAlbumText (Model::File& document)
    {
        auto text = document.metadata.artist.get();
        const auto album = document.metadata.album.get();

        if (album.isNotEmpty())
            text << " - " << album;

        return text;
    }

    /** One row of a grid: "| " before each bar, every cell padded to its column and followed by a space,
        "|" at the end. */
    juce::String formatRow (const std::vector<juce::StringArray>& row, int cellsPerBar, const std::vector<int>& widths,
                            const juce::String& emptyCellText)
    {
        juce::String line;

        for (size_t b = 0; b < row.size(); ++b)
        {
            line << "| ";

            for (int j = 0; j < row[b].size(); ++j)
            {
                const auto k = b * static_cast<size_t> (cellsPerBar) + static_cast<size_t> (j);
                const auto text = row[b][j].isEmpty() ? emptyCellText : row[b][j];
                const auto width = k < widths.size() ? widths[k] : 0;

                line << text << juce::String::repeatedString (" ", std::max (0, width - text.length())) << " ";
            }
        }

        return line + "|";
    }

    /** How writing a lead sheet ended: the writer's status and the result the callers see. */
    struct LeadSheetWrite
    {
        ExportFileWriter::Status status;
        juce::Result result;
    };

    /** Writes the text that `makeText` produces (only once the target is known to be replaceable). */
    LeadSheetWrite writeLeadSheet (const std::function<juce::String()>& makeText, const juce::File& target,
                                   const ExportFileWriter::StreamWrapper& wrapper)
    {
        const auto outcome = ExportFileWriter::write (
            target,
            [&makeText] (juce::OutputStream& out)
            {
                juce::String text;

                try
                {
                    text = makeText();
                }
                catch (const std::exception&)
                {
                    // A document the music-theory values reject fails the export; the target stays.
                    return false;
                }

                // UTF-8 without byte-order mark, line feeds only.
                const auto utf8 = text.toUTF8();
                return out.write (utf8.getAddress(), utf8.sizeInBytes() - 1);
            },
            wrapper);

        if (outcome.wasWritten())
            return { outcome.status, juce::Result::ok() };

        if (outcome.status == ExportFileWriter::Status::notOverwritable)
        {
            auto refusal = TRANS ("errorCouldNotDeleteFile") + ":\n" + target.getFullPathName();

            if (outcome.reason.isNotEmpty())
                refusal << "\n" << outcome.reason;

            return { outcome.status, juce::Result::fail (refusal) };
        }

        // The system's reason, when it gave one, goes with the target it concerns.
        if (outcome.reason.isNotEmpty())
            return { outcome.status, juce::Result::fail (withFileAndCause (TRANS ("errorCouldNotExportLeadSheet"), target, outcome.reason)) };

        return { outcome.status, juce::Result::fail (TRANS ("errorCouldNotExportLeadSheet")) };
    }

    bool writeAndReport (const LeadSheetWrite& written, const ShowErrorMessage& showErrorMessage)
    {
        // Only a target that could not be replaced has a message of its own; the caller reports the rest.
        if (written.status == ExportFileWriter::Status::notOverwritable && showErrorMessage)
            showErrorMessage (written.result.getErrorMessage());

        return written.result.wasOk();
    }
} // namespace

std::vector<int> LeadSheetGrid::getColumnWidths() const
{
    std::vector<int> widths;

    for (const auto& row : rows)
    {
        for (size_t b = 0; b < row.size(); ++b)
        {
            for (int j = 0; j < row[b].size(); ++j)
            {
                const auto k = b * static_cast<size_t> (std::max (0, cellsPerBar)) + static_cast<size_t> (j);

                if (widths.size() <= k)
                    widths.resize (k + 1, 0);

                widths[k] = std::max (widths[k], row[b][j].length());
            }
        }
    }

    return widths;
}

ChordLookup chordAtTime (const Model::Chords& chords, juce::RelativeTime time)
{
    return findBeatAt (chords, time);
}

juce::String sectionNameAt (const Model::Sections& sections, juce::RelativeTime time, juce::String& lastName)
{
    const auto found = findBeatAt (sections, time);

    if (found.item == nullptr || found.item->timestamp.get() > time)
        return {};

    const auto label = found.item->label.get();

    if (label == lastName)
        return {};

    lastName = label;
    return label;
}

juce::String cellTextAt (Model::File& document, juce::RelativeTime time, juce::String& lastSymbol)
{
    // Tempo 0 means "no tempo": look the chord up at the point itself rather than divide by it.
    const auto bpm = document.analysis.tempo.get().getBpm();
    const auto beatValue = static_cast<double> (document.analysis.timeSignature.get().getNoteValue().getValue());
    auto delayInSeconds = (60.0 / bpm) * (0.125 / beatValue) * chordLookupDelayInEighths;

    if (! std::isfinite (delayInSeconds) || bpm <= 0.0 || beatValue <= 0.0)
        delayInSeconds = 0.0;

    const auto lookupTime = time + juce::RelativeTime (delayInSeconds);
    const auto found = chordAtTime (document.analysis.chords, lookupTime);

    if (found.item == nullptr || found.item->timestamp.get() > lookupTime)
        return {};

    const auto symbol = getChordText (document.transposeChord (found.item->chord.get()), shortChordText);

    if (symbol == lastSymbol)
        return {};

    lastSymbol = symbol;
    return symbol;
}

std::vector<LeadSheetBar> collectLeadSheetBars (Model::File& document, bool loopOnly)
{
    // The grid of a song without beats holds one placeholder point at 0 s without a place in a bar:
    // only the points that the beats give count.
    std::vector<Grid::Point> points;

    for (const auto& point : document.grids.getGrid (Grid::Resolution::eighth, Grid::TupletMode::straight, 0, 0).getPoints())
        if (point.index.hasValue())
            points.push_back (point);

    const auto numPoints = static_cast<int> (points.size());

    int first = 0;
    int end = numPoints;

    if (loopOnly)
    {
        // Only the cells lying wholly inside the loop: a cell runs from its point to the next point.
        const auto loop = getExportedLoop (document);
        first = numPoints;
        end = -1;

        for (int i = 0; i < numPoints; ++i)
        {
            if (first == numPoints && points[static_cast<size_t> (i)].timestamp >= loop.getStart())
                first = i;

            if (points[static_cast<size_t> (i)].timestamp <= loop.getEnd())
                end = i;
        }

        if (end <= first)
            return {};
    }

    std::vector<LeadSheetBar> bars;
    juce::String lastName, lastSymbol;

    for (int i = first; i < end; ++i)
    {
        const auto& point = points[static_cast<size_t> (i)];

        // A bar begins at every downbeat, and the points before the first downbeat form a bar of their own.
        if (bars.empty() || isDownbeat (point))
        {
            LeadSheetBar bar;
            bar.sectionName = sectionNameAt (document.analysis.sections, point.timestamp, lastName);
            bars.push_back (std::move (bar));
        }

        bars.back().cells.add (cellTextAt (document, point.timestamp, lastSymbol));
    }

    return bars;
}

std::vector<LeadSheetSection> layoutLeadSheetGrid (Model::File& document, int maxBarsPerRow, bool loopOnly)
{
    const auto barsInRow = static_cast<size_t> (std::max (1, maxBarsPerRow));
    std::vector<LeadSheetSection> sections;
    int currentCellCount = 0;

    for (auto& bar : collectLeadSheetBars (document, loopOnly))
    {
        // Bars before the first named section go into a section without a name.
        if (bar.sectionName.isNotEmpty() || sections.empty())
        {
            sections.push_back ({ bar.sectionName, {} });
            currentCellCount = 0;
        }

        auto& section = sections.back();

        if (bar.cells.size() != currentCellCount)
        {
            LeadSheetGrid grid;
            grid.cellsPerBar = bar.cells.size();
            grid.rows.emplace_back();
            section.grids.push_back (std::move (grid));
            currentCellCount = bar.cells.size();
        }

        auto& grid = section.grids.back();

        if (grid.rows.back().size() >= barsInRow)
            grid.rows.emplace_back();

        grid.rows.back().push_back (std::move (bar.cells));
    }

    return sections;
}

juce::String createChordProLeadSheet (Model::File& document, bool loopOnly)
{
    juce::String text;
    text << "# Generated by " << ProductInfo::productName << " " << ProductInfo::version << "\n";
    text << "{title: " << getTitleText (document, loopOnly) << "}\n";

    if (const auto artist = document.metadata.artist.get(); artist.isNotEmpty())
        text << "{artist: " << artist << "}\n";

    if (const auto album = document.metadata.album.get(); album.isNotEmpty())
        text << "{album: " << album << "}\n";

    text << "{key: " << getKeyText (document) << "}\n";
    text << "{time: " << getTimeSignatureText (document) << "}\n";
    text << "{tempo: " << getTempoText (document) << "}\n";
    text << "{duration: " << getDurationText (document, loopOnly) << "}\n";
    text << "\n";

    for (const auto& section : layoutLeadSheetGrid (document, barsPerRow, loopOnly))
    {
        if (section.name.isNotEmpty())
            text << "{comment: " << section.name << "}\n";

        for (const auto& grid : section.grids)
        {
            const auto widths = grid.getColumnWidths();
            text << "{start_of_grid " << barsPerRow << "x" << grid.cellsPerBar << "}\n";

            for (const auto& row : grid.rows)
                text << formatRow (row, grid.cellsPerBar, widths, ".") << "\n";

            text << "{end_of_grid}\n";
        }

        text << "\n";
    }

    return text;
}

juce::String createPlainTextLeadSheet (Model::File& document, bool loopOnly)
{
    juce::String text = getTitleText (document, loopOnly);

    if (const auto artistAndAlbum = getArtistAndAlbumText (document); artistAndAlbum.isNotEmpty())
        text << " (" << artistAndAlbum << ")";

    text << "\n\n";
    text << "Key: " << getKeyText (document) << "\n";
    text << "Time: " << getTimeSignatureText (document) << "\n";
    text << "Tempo: " << getTempoText (document) << " bpm\n";
    text << "\n";

    for (const auto& section : layoutLeadSheetGrid (document, barsPerRow, loopOnly))
    {
        if (section.name.isNotEmpty())
            text << section.name << ":\n";

        for (const auto& grid : section.grids)
        {
            const auto widths = grid.getColumnWidths();

            for (const auto& row : grid.rows)
                text << formatRow (row, grid.cellsPerBar, widths, {}) << "\n";
        }

        text << "\n";
    }

    return text;
}

juce::Result writeChordProLeadSheet (Model::File& document, const juce::File& target, bool loopOnly,
                                     const ExportFileWriter::StreamWrapper& wrapper)
{
    return writeLeadSheet ([&] { return createChordProLeadSheet (document, loopOnly); }, target, wrapper).result;
}

juce::Result writePlainTextLeadSheet (Model::File& document, const juce::File& target, bool loopOnly,
                                      const ExportFileWriter::StreamWrapper& wrapper)
{
    return writeLeadSheet ([&] { return createPlainTextLeadSheet (document, loopOnly); }, target, wrapper).result;
}

bool writeChordProLeadSheet (Model::File& document, const juce::File& target, bool loopOnly, const ShowErrorMessage& showErrorMessage)
{
    return writeAndReport (writeLeadSheet ([&] { return createChordProLeadSheet (document, loopOnly); }, target, {}), showErrorMessage);
}

bool writePlainTextLeadSheet (Model::File& document, const juce::File& target, bool loopOnly, const ShowErrorMessage& showErrorMessage)
{
    return writeAndReport (writeLeadSheet ([&] { return createPlainTextLeadSheet (document, loopOnly); }, target, {}), showErrorMessage);
}
} // namespace velmora::Lirado
