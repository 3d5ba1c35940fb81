#include "engine/MetronomeClicks.h"

#include "model/File.h"

#include <algorithm>

namespace velmora::Lirado::Metronome
{
namespace
{
    constexpr int metronomeChannel = 16;
    constexpr double minimumNoteLength = 0.02;
    /** The count-in ends this much after the start, so the start's own click is not cut off. */
    const juce::RelativeTime prerollMargin { 0.001 };
    /** The longest bar the lead-in clicks, in eighth notes: far beyond any bar a stored time
        signature gives (64 quarters). */
    constexpr int maximumEighthsPerBar = 1024;

    int positiveModulo (int value, int divisor) noexcept
    {
        const auto remainder = value % divisor;
        return remainder < 0 ? remainder + divisor : remainder;
    }
} // namespace

int getLevelOfBarPosition (int position) noexcept
{
    if (position == 0)
        return 1;

    if (position % 8 == 0)
        return 2;

    if (position % 4 == 0)
        return 3;

    return position % 2 == 0 ? 4 : 5;
}

MetronomeClicks createClicks (const Model::Grid& eighthGrid, const Model::Grid& thirtySecondGrid,
                              const MusicTheory::TimeSignature& timeSignature, double songBpm)
{
    MetronomeClicks result;
    const auto& eighths = eighthGrid.getPoints();
    const auto& thirtySeconds = thirtySecondGrid.getPoints();
    result.clicks.reserve (thirtySeconds.size() + 64);

    if (! eighths.empty())
    {
        // A bar longer than any stored time signature gives has no lead-in: its clicks would not fit
        // the list, nor its count an int.
        const auto eighthsPerBar = MusicTheory::getNumEighthNotesInBar (timeSignature);
        const auto thirtySecondsPerBar = eighthsPerBar > 0 && eighthsPerBar <= maximumEighthsPerBar ? eighthsPerBar * 4 : 0;

        // Without a tempo there is no length for the lead-in's notes: no lead-in then.
        if (thirtySecondsPerBar > 0 && songBpm > 0.0)
        {
            const auto& first = eighths.front();
            const auto thirtySecond = 60.0 / songBpm * 0.03125 * 4.0;
            const auto count = 2 * thirtySecondsPerBar;
            auto position = positiveModulo (first.index.hasValue() ? *first.index - count : -count, thirtySecondsPerBar);
            auto time = first.timestamp - juce::RelativeTime (thirtySecond * count);

            for (int n = 0; n < count; ++n)
            {
                result.clicks.push_back ({ time, getLevelOfBarPosition (position) });
                position = positiveModulo (position + 1, thirtySecondsPerBar);
                time = time + juce::RelativeTime (thirtySecond);
            }
        }
    }

    for (const auto& point : thirtySeconds)
        result.clicks.push_back ({ point.timestamp, static_cast<int> (point.getType()) });

    result.beatLevel = timeSignature.getDenominator() == 8 ? 3 : 2;
    return result;
}

MetronomeClicks createClicksForRange (juce::Range<juce::RelativeTime> range, const MusicTheory::TimeSignature& timeSignature)
{
    MetronomeClicks result;
    result.beatLevel = timeSignature.getDenominator() == 4 ? 2 : 3;
    const auto numBeats = timeSignature.getNumerator();

    for (int i = 0; i < numBeats; ++i)
    {
        const auto time = range.getStart() + juce::RelativeTime (range.getLength().inSeconds() * i / numBeats);
        result.clicks.push_back ({ time, i == 0 ? 1 : result.beatLevel });
    }

    return result;
}

juce::MidiMessageSequence createSequence (const MetronomeClicks& clicks, int resolution, double stretchFactor)
{
    juce::MidiMessageSequence sequence;
    const auto noteLength = stretchFactor > 0.0 ? std::max (minimumNoteLength / stretchFactor, minimumNoteLength)
                                                : minimumNoteLength;

    for (const auto& click : clicks.clicks)
    {
        if (click.level > resolution)
            continue;

        const auto noteNumber = click.level == 1 ? 72 : 60;
        const auto velocity = click.level == clicks.beatLevel + 2   ? 50
                              : click.level == clicks.beatLevel + 1 ? 88
                                                                   : 127;
        const auto time = click.time.inSeconds();
        sequence.addEvent (juce::MidiMessage::noteOn (metronomeChannel, noteNumber, static_cast<juce::uint8> (velocity)), time);
        sequence.addEvent (juce::MidiMessage::noteOff (metronomeChannel, noteNumber, static_cast<juce::uint8> (0)), time + noteLength);
    }

    sequence.updateMatchedPairs();
    return sequence;
}

juce::RelativeTime computePrerollLength (const Model::Grid& eighthGrid, const Model::Grid& barGrid,
                                         const MusicTheory::TimeSignature& timeSignature, juce::RelativeTime start,
                                         int numBars, double songBpm)
{
    const auto& eighths = eighthGrid.getPoints();

    if (eighths.empty() || numBars <= 0)
        return juce::RelativeTime();

    // A musician counts in whole bars of the song's meter; a signature without eighths has no bar
    // length of its own and keeps the common one.
    const auto signatureEighths = MusicTheory::getNumEighthNotesInBar (timeSignature);
    const auto eighthsPerBar = signatureEighths > 0 ? signatureEighths : 8;

    const auto limit = start + prerollMargin;
    // Counted in 64 bits: bars times eighths may not fit an int, and the count reaches back past
    // the song's first eighth point.
    auto index = static_cast<juce::int64> (eighthGrid.getIndexOfPointBefore (limit));

    if (! barGrid.getPoints().empty())
    {
        const auto barPoint = juce::jlimit (0, static_cast<int> (barGrid.getPoints().size()) - 1, barGrid.getIndexOfPointBefore (limit));
        const auto& barStart = barGrid.getPoints()[static_cast<size_t> (barPoint)];
        const auto barIndex = static_cast<juce::int64> (eighthGrid.getIndexOfNearestPoint (barStart.timestamp));

        // Inside a bar, count from the next bar line.
        if (index - barIndex > 0)
            index = barIndex + eighthsPerBar;
    }

    auto first = index - static_cast<juce::int64> (eighthsPerBar) * numBars;

    // Without a tempo the missing eighth points before the song have no length.
    if (first < 0 && ! (songBpm > 0.0))
        first = 0;

    if (first >= 0)
    {
        // A point past the grid's last (a count-in of no bars from the next bar line) has no time.
        const auto point = std::min (first, static_cast<juce::int64> (eighths.size()) - 1);
        return start - eighths[static_cast<size_t> (point)].timestamp + prerollMargin;
    }

    const auto eighth = 60.0 / songBpm * 0.125 * 4.0;
    return start + juce::RelativeTime (-static_cast<double> (first) * eighth) + prerollMargin;
}

PrerollInfo computePreroll (bool metronomeEnabled, int numBars, bool repeatPreroll,
                            juce::Range<juce::RelativeTime> loopBounds, juce::Range<juce::RelativeTime> zoomBounds,
                            const Model::Grid& eighthGrid, const Model::Grid& barGrid,
                            const MusicTheory::TimeSignature& timeSignature, double songBpm)
{
    PrerollInfo info;

    if (metronomeEnabled && numBars > 0 && loopBounds == zoomBounds)
        info.length = computePrerollLength (eighthGrid, barGrid, timeSignature, loopBounds.getStart(), numBars, songBpm);

    info.repeat = metronomeEnabled && info.length != juce::RelativeTime() && repeatPreroll;
    return info;
}
namespace
{
    const Model::Grid& getStraightGrid (Model::File& document, Model::Grid::Resolution resolution)
    {
        return document.grids.getGrid (resolution, Model::Grid::TupletMode::straight, 0, 1);
    }
} // namespace

MetronomeClicks createClicks (Model::File& document)
{
    return createClicks (getStraightGrid (document, Model::Grid::Resolution::eighth),
                         getStraightGrid (document, Model::Grid::Resolution::thirtysecond),
                         document.analysis.timeSignature.get(), document.analysis.tempo.get().getBpm());
}

PrerollInfo computePreroll (Model::File& document)
{
    auto& engineState = document.engineState;
    return computePreroll (engineState.isMetronomeEnabled.get(), engineState.numPrerollBars.get(), engineState.repeatPreroll.get(),
                           engineState.loopBounds.get(), document.viewState.zoomBounds.get(),
                           getStraightGrid (document, Model::Grid::Resolution::eighth),
                           getStraightGrid (document, Model::Grid::Resolution::bar), document.analysis.timeSignature.get(),
                           document.analysis.tempo.get().getBpm());
}
} // namespace velmora::Lirado::Metronome
