// The re-analysis operations over a stored "BeatsPartsAndChordsProcessor" node.

#include "processors/BeatsSectionsAndChordsIdentifiers.h"
#include "processors/BeatsSectionsAndChordsProcessor.h"
#include "processors/BeatsSectionsAndChordsProcessorImpl.h"
#include "processors/ThrowIfError.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace velmora::Lirado
{
namespace Ids = BeatsSectionsAndChordsIdentifiers;

namespace
{
using Impl = BeatsSectionsAndChordsProcessor::Impl;

MettraResultPtr readGrid (const juce::ValueTree& node, const juce::Identifier& name)
{
    return Impl::readMettraResult (Impl::getBinaryProperty (node, name));
}

/** Restores the chord recogniser's features from "ferloDataChunk" when the node holds one; a refused
    chunk throws. */
void restoreChordFeatures (Impl& impl)
{
    if (const auto* chunk = Impl::getBinaryProperty (impl.getState(), Ids::ferloDataChunk))
        throwIfError (impl.ferlo->SetDataChunk (chunk->getData(), static_cast<unsigned> (std::min<size_t> (chunk->getSize(), UINT_MAX))));
}

/** The record's tempo, beats and sections from `beatGrid` and the bar library's `sections`: the common
    last step of every grid-changing operation. */
void finishGridChange (Impl& impl, CMettraResultIf& beatGrid, OstinelResultIf& sections, BeatsSectionsAndChordsProcessor::Result& result)
{
    result.tempo = Model::Tempo (static_cast<double> (beatGrid.GetTempo()));
    impl.buildBarsFromMettraResult (beatGrid, result);
    Impl::labelSectionsOfBars (sections, result);
}
} // namespace

void BeatsSectionsAndChordsProcessor::changeTimeSignature (juce::ValueTree node, Result& result)
{
    Impl impl (node, true, false);
    auto beatGrid = readGrid (node, Ids::mettraResult);

    // The new bars start on the downbeat the song is barred by now: only their length changes, and the
    // grid never moves by a mark the user did not ask for. A bar without marks has no downbeat to keep.
    const int beatsPerBar = result.beatsPerBar;
    throwIfFalse (beatGrid->SetBeatsPerBar (beatsPerBar));
    const int downbeat = beatsPerBar < 1 ? 0 : std::max (0, impl.firstDownBeatIndex.get()) % beatsPerBar;
    throwIfFalse (beatGrid->SetFirstDownbeatIndex (downbeat));

    OstinelResultPtr sections;
    impl.restoreBarAnalysis (sections, *beatGrid);

    finishGridChange (impl, *beatGrid, *sections, result);
    node.setProperty (Ids::mettraResult, Impl::writeMettraResult (*beatGrid), nullptr);
}

void BeatsSectionsAndChordsProcessor::shiftDownbeat (juce::ValueTree node, int shift, const MusicTheory::TimeSignature& timeSignature, Result& result)
{
    // The beat list is a pulse of eighth notes, and the downbeat moves modulo the bar's eighth notes:
    // a bar without one has no downbeat to move. One beat of the meter is as many eighth notes as
    // its note value holds (two in x/4, one in x/8), at least one.
    const int n = MusicTheory::getNumEighthNotesInBar (timeSignature);
    throwIfFalse (n >= 1);
    const int beatsPerBar = timeSignature.getNumerator();
    const int eighthsPerBeat = beatsPerBar >= 1 ? std::max (1, n / beatsPerBar) : 1;

    Impl impl (node, true, false);
    auto beatGrid = readGrid (node, Ids::mettraResult);
    beatGrid->SetBeatsPerBar (n);

    const std::int64_t moved = static_cast<std::int64_t> (impl.firstDownBeatIndex.get()) + static_cast<std::int64_t> (shift) * eighthsPerBeat;
    const auto downbeat = static_cast<int> ((moved % n + n) % n);
    throwIfFalse (beatGrid->SetFirstDownbeatIndex (downbeat));

    OstinelResultPtr sections;
    impl.restoreBarAnalysis (sections, *beatGrid);

    result.beatsPerBar = n;
    finishGridChange (impl, *beatGrid, *sections, result);
    node.setProperty (Ids::mettraResult, Impl::writeMettraResult (*beatGrid), nullptr);
}

void BeatsSectionsAndChordsProcessor::correctBeatDetection (juce::ValueTree node, juce::RelativeTime beatPosition, Model::Tempo tempo,
                                                            const MusicTheory::TimeSignature& timeSignature, Result& result)
{
    Impl impl (node, true, false);
    const int n = MusicTheory::getNumEighthNotesInBar (timeSignature);
    const auto preAnalysis = Impl::readMettraPreAnalysisResult (Impl::getBinaryProperty (node, Ids::mettraPreAnalysisResult));

    impl.mettra->SetPreAnalysis (preAnalysis.onsets.data(), static_cast<int> (preAnalysis.onsets.size()), preAnalysis.agents.data(),
                                 static_cast<int> (preAnalysis.agents.size()), preAnalysis.agentExponent, preAnalysis.downbeatPosition,
                                 preAnalysis.barLength);
    throwIfError (impl.mettra->SetTempo (static_cast<float> (tempo.getBpm())));
    throwIfError (impl.mettra->Track (0.0f, sampleNearestTo (beatPosition, impl.sampleRate.get()), true, false));

    auto beatGrid = createMettraResult();
    throwIfError (impl.mettra->GetResult (beatGrid.get(), impl.beatListIndex));
    throwIfFalse (beatGrid->SetBeatsPerBar (n));
    throwIfFalse (beatGrid->SetFirstDownbeatIndex (impl.mettra->GetFirstDownbeatIndex (n, impl.beatListIndex)));

    OstinelResultPtr sections;
    impl.restoreBarAnalysis (sections, *beatGrid);

    result.beatsPerBar = n;
    finishGridChange (impl, *beatGrid, *sections, result);
    node.setProperty (Ids::mettraResult, Impl::writeMettraResult (*beatGrid), nullptr);
}

void BeatsSectionsAndChordsProcessor::resetBeatDetection (juce::ValueTree node, Result& result)
{
    Impl impl (node, true, true);
    auto beatGrid = readGrid (node, Ids::initialMettraResult);

    OstinelResultPtr sections;
    impl.restoreBarAnalysis (sections, *beatGrid);
    restoreChordFeatures (impl);

    const double tuningFrequencyHz = node.getProperty (Ids::tuningFrequency);

    // A grid without a measured bar is indexed in bars of 8 eighth notes; the record says so too.
    const int beatsPerBar = beatGrid->GetBeatsPerBar();
    result.beatsPerBar = beatsPerBar < 1 ? 8 : beatsPerBar;
    finishGridChange (impl, *beatGrid, *sections, result);

    throwIfError (impl.ferlo->SetTuningFrequency (static_cast<float> (tuningFrequencyHz)));
    impl.recognizeChords (*beatGrid, result);

    node.setProperty (Ids::mettraResult, Impl::writeMettraResult (*beatGrid), nullptr);
}

void BeatsSectionsAndChordsProcessor::recalculateChords (juce::ValueTree node, MusicTheory::Key key, Result& result)
{
    Impl impl (node, true, true);

    // The chords are always decoded on the first analysis's grid, whatever corrections followed.
    auto beatGrid = readGrid (node, Ids::initialMettraResult);
    restoreChordFeatures (impl);
    impl.setChordKey (key);
    impl.recognizeChords (*beatGrid, result);
}
} // namespace velmora::Lirado
