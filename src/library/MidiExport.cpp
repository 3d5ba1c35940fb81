#include "library/MidiExport.h"

#include "kit/ProductInfo.h"
#include "library/BarRangeText.h"
#include "musictheory/ChordVoicing.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace velmora::Lirado
{
namespace
{
    using Model::Grid;

    constexpr int channel = 1;
    constexpr float noteVelocity = 0.8f;
    constexpr juce::uint8 chordVelocity = 100;
    constexpr int largestTempoValue = 0xffffff;

    /** Turns song times into ticks of the file along the song's quarter-note beats. */
    class TickMap
    {
    public:
        TickMap (Grid quarterGridCopy, const Grid& barGrid, juce::RelativeTime rangeStart, int eighthNotesPerBar)
            : quarterGrid (std::move (quarterGridCopy))
        {
            const auto& points = quarterGrid.getPoints();

            // A song without beats still has the grid's placeholder point at 0 s and its end point;
            // without a single beat there is no quarter note to scale by.
            const auto hasBeat = std::any_of (points.begin(), points.end(), [] (const Grid::Point& point) { return point.index.hasValue(); });
            usable = points.size() >= 2 && hasBeat;

            if (! usable)
                return;

            // The bar holding the range start begins at tick 0; a range starting in a pickup before the
            // first bar line gets one more bar in front.
            const auto& barPoints = barGrid.getPoints();
            auto barLine = rangeStart;
            bool found = false;

            for (auto it = barPoints.rbegin(); it != barPoints.rend(); ++it)
            {
                if (it->timestamp.inSeconds() < rangeStart.inSeconds() + 1.0e-10)
                {
                    barLine = it->timestamp;
                    found = true;
                    break;
                }
            }

            if (! found && ! barPoints.empty())
                barLine = barPoints.front().timestamp;

            const auto nearestQuarter = static_cast<juce::int64> (quarterGrid.getIndexOfNearestPoint (barLine));
            startTick = midiExportTicksPerQuarterNote * nearestQuarter;

            if (barLine > rangeStart)
                startTick -= (midiExportTicksPerQuarterNote / 2) * static_cast<juce::int64> (eighthNotesPerBar);
        }

        /** The tick of `time`: whole beats up to the last quarter point before it, plus the fraction of
            the interval that follows (times outside the points are extrapolated from the nearest
            interval). 0 for a grid of fewer than two points. */
        juce::int64 getTick (juce::RelativeTime time) const
        {
            if (! usable)
                return 0;

            const auto& points = quarterGrid.getPoints();

            const auto seconds = time.inSeconds();
            const auto last = static_cast<int> (points.size()) - 1;
            const int index = quarterGrid.getIndexOfPointBefore (time);
            const int intervalStart = std::min (index, last - 1);
            const auto interval = points[static_cast<size_t> (intervalStart + 1)].timestamp.inSeconds()
                                  - points[static_cast<size_t> (intervalStart)].timestamp.inSeconds();
            const auto offset = seconds - points[static_cast<size_t> (index)].timestamp.inSeconds();
            const auto fraction = interval > 0.0 ? offset / interval : 0.0;
            const auto scaled = static_cast<double> (midiExportTicksPerQuarterNote) * fraction;
            const auto fractionTicks = std::isfinite (scaled) ? std::llround (scaled) : 0LL;

            return midiExportTicksPerQuarterNote * static_cast<juce::int64> (index) + fractionTicks - startTick;
        }

    private:
        Grid quarterGrid;
        bool usable = false;
        juce::int64 startTick = 0;
    };

    void addEvent (juce::MidiMessageSequence& sequence, const juce::MidiMessage& message, juce::int64 tick)
    {
        sequence.addEvent (message, static_cast<double> (tick));
    }

    void addNotes (juce::MidiMessageSequence& sequence, Model::File& document, juce::Range<juce::RelativeTime> range,
                   const TickMap& ticks)
    {
        for (auto* note : document.analysis.notes)
        {
            const auto start = note->timestamp.get();
            const auto end = start + note->length.get();

            if (start > range.getEnd())
                break;

            if (end < range.getStart() || note->isMuted.get())
                continue;

            int key = -1;

            try
            {
                key = note->pitch.get().getMidiNoteNumber();
            }
            catch (const std::exception&)
            {
                key = -1;
            }

            // Written as the song plays (transposed), as the file name and the lead sheet are; a
            // pitch outside the MIDI range cannot be written.
            if (key >= 0)
                key += document.engineState.transpose.get();

            if (! juce::isPositiveAndBelow (key, 128))
                continue;

            const auto clampedStart = range.clipValue (start);
            const auto clampedEnd = std::max (range.clipValue (end), clampedStart);

            addEvent (sequence, juce::MidiMessage::noteOn (channel, key, noteVelocity), ticks.getTick (clampedStart));
            addEvent (sequence, juce::MidiMessage::noteOff (channel, key), ticks.getTick (clampedEnd));
        }
    }

    void addChords (juce::MidiMessageSequence& sequence, Model::File& document, juce::Range<juce::RelativeTime> range,
                    const TickMap& ticks)
    {
        const auto& chords = document.analysis.chords;
        const auto key = document.analysis.key.get();

        for (int i = 0; i < chords.size(); ++i)
        {
            const auto start = chords[i]->timestamp.get();
            const auto end = i + 1 < chords.size() ? chords[i + 1]->timestamp.get() : document.length.get();

            if (start > range.getEnd())
                break;

            if (end < range.getStart())
                continue;

            const auto clampedStart = range.clipValue (start);
            const auto clampedEnd = std::max (range.clipValue (end), clampedStart);
            const auto startTick = ticks.getTick (clampedStart);
            const auto endTick = ticks.getTick (clampedEnd);

            // Written in the playback transposition, as the file name and the lead sheet show the chords
            // (the octave switch only moves the sound, not the names). A chord the music-theory values
            // cannot voice is left out rather than ending the export.
            std::vector<int> numbers;

            try
            {
                MusicTheory::forEachVoicedChordPitch (chords[i]->chord.get(), key, [&numbers] (const MusicTheory::Pitch& pitch)
                                                      { numbers.push_back (pitch.getMidiNoteNumber()); });
            }
            catch (const std::exception&)
            {
                continue;
            }

            for (auto number : numbers)
            {
                number += document.engineState.transpose.get();

                if (! juce::isPositiveAndBelow (number, 128))
                    continue;

                addEvent (sequence, juce::MidiMessage::noteOn (channel, number, chordVelocity), startTick);
                addEvent (sequence, juce::MidiMessage::noteOff (channel, number), endTick);
            }
        }
    }

    void addMetaEvents (juce::MidiMessageSequence& sequence, Model::File& document, const juce::String& trackName)
    {
        // Tempo 0 means "no tempo": nothing is divided by it and no tempo is written (players then
        // assume 120 bpm).
        const auto bpm = document.analysis.tempo.get().getBpm();

        if (std::isfinite (bpm) && bpm > 0.0)
        {
            const auto microseconds = std::llround (60000000.0 / bpm);
            addEvent (sequence, juce::MidiMessage::tempoMetaEvent (static_cast<int> (std::clamp (microseconds, 1LL, static_cast<long long> (largestTempoValue)))), 0);
        }

        // The event holds one byte each; JUCE's search for the power of two would not end for huge values.
        const auto timeSignature = document.analysis.timeSignature.get();
        const auto numerator = std::clamp (timeSignature.getNumerator(), 0, 255);
        const auto denominator = std::clamp (timeSignature.getDenominator(), 1, 128);
        addEvent (sequence, juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator), 0);

        const auto notice = juce::String (ProductInfo::makerName) + " " + ProductInfo::productName + " " + ProductInfo::version;
        addEvent (sequence, juce::MidiMessage::textMetaEvent (2, "exported with " + notice), 0);
        addEvent (sequence, juce::MidiMessage::textMetaEvent (3, trackName), 0);
    }

    void addSectionMarkers (juce::MidiMessageSequence& sequence, Model::File& document, juce::Range<juce::RelativeTime> range,
                            const TickMap& ticks)
    {
        for (auto* section : document.analysis.sections)
        {
            const auto start = section->timestamp.get();

            if (start > range.getEnd())
                break;

            if (start >= range.getStart())
                addEvent (sequence, juce::MidiMessage::textMetaEvent (6, section->label.get()), ticks.getTick (start));
        }
    }
} // namespace

juce::MidiMessageSequence createMidiExportTrack (Model::File& document, bool loopOnly, int content, const juce::String& trackName)
{
    const auto range = loopOnly ? getExportedLoop (document)
                                : juce::Range<juce::RelativeTime> (juce::RelativeTime(), document.length.get());

    const auto& quarterGrid = document.grids.getGrid (Grid::Resolution::quarter, Grid::TupletMode::straight, 0, 1);
    const auto& barGrid = document.grids.getGrid (Grid::Resolution::bar, Grid::TupletMode::straight, 0, 1);
    const TickMap ticks (quarterGrid, barGrid, range.getStart(),
                         MusicTheory::getNumEighthNotesInBar (document.analysis.timeSignature.get()));

    juce::MidiMessageSequence sequence;

    if (content == midiExportNotes || content == midiExportNotesAndChords)
        addNotes (sequence, document, range, ticks);

    if (content == midiExportChords || content == midiExportNotesAndChords)
        addChords (sequence, document, range, ticks);

    addMetaEvents (sequence, document, trackName);
    addSectionMarkers (sequence, document, range, ticks);
    return sequence;
}

juce::Result writeMidiFile (Model::File& document, const juce::File& target, bool loopOnly, int content,
                            const ExportFileWriter::StreamWrapper& wrapper)
{
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (midiExportTicksPerQuarterNote);
    midiFile.addTrack (createMidiExportTrack (document, loopOnly, content, target.getFileNameWithoutExtension()));

    // The file is put together in memory first: JUCE's writer does not report a failed write of the
    // track data, so the whole block is written at once and its result checked.
    juce::MemoryOutputStream encoded;

    if (! midiFile.writeTo (encoded, 1))
        return juce::Result::fail ("Could not write file: " + target.getFullPathName());

    const auto outcome = ExportFileWriter::write (
        target, [&encoded] (juce::OutputStream& out) { return out.write (encoded.getData(), encoded.getDataSize()); }, wrapper);

    const auto path = target.getFullPathName();

    switch (outcome.status)
    {
        case ExportFileWriter::Status::written:
            return juce::Result::ok();
        case ExportFileWriter::Status::notOverwritable:
            return juce::Result::fail ("Could not overwrite file: " + path + (outcome.reason.isNotEmpty() ? "\n" + outcome.reason : juce::String()));
        case ExportFileWriter::Status::couldNotCreateFolder:
            return juce::Result::fail ("Could not create directory: " + target.getParentDirectory().getFullPathName() + "\n" + outcome.reason);
        case ExportFileWriter::Status::couldNotOpen:
            return juce::Result::fail ("Could not open file: " + path + "\n" + outcome.reason);
        case ExportFileWriter::Status::couldNotWrite:
            break;
    }

    // The other exports name the system's reason (a full disk, say) in the same way.
    return juce::Result::fail ("Could not write file: " + path + (outcome.reason.isNotEmpty() ? "\n" + outcome.reason : juce::String()));
}
} // namespace velmora::Lirado
