#include "processors/BeatsSectionsAndChordsProcessor.h"

#include "processors/BeatsSectionsAndChordsIdentifiers.h"
#include "processors/BeatsSectionsAndChordsProcessorImpl.h"
#include "processors/ThrowIfError.h"

#include <algorithm>
#include <climits>

namespace velmora::Lirado
{
namespace Ids = BeatsSectionsAndChordsIdentifiers;

namespace
{
/** The chord recogniser takes its blocks through non-const pointers but only reads them. */
float** writablePointersOf (const juce::AudioBuffer<float>& block)
{
    return const_cast<float**> (block.getArrayOfReadPointers());
}

class MettraProcessor final : public BeatsSectionsAndChordsProcessor::BlockProcessor::Processor
{
public:
    explicit MettraProcessor (CMettra_If& trackerToFeed) : tracker (trackerToFeed) {}

    void process (const juce::AudioBuffer<float>& block) override
    {
        throwIfError (tracker.Process (block.getArrayOfReadPointers(), block.getNumSamples()));
    }

private:
    CMettra_If& tracker;
};

class OstinelProcessor final : public BeatsSectionsAndChordsProcessor::BlockProcessor::Processor
{
public:
    explicit OstinelProcessor (OstinelIf& libraryToFeed) : barLibrary (libraryToFeed) {}

    void process (const juce::AudioBuffer<float>& block) override
    {
        throwIfError (barLibrary.Process (block.getArrayOfReadPointers(), block.getNumSamples()));
    }

private:
    OstinelIf& barLibrary;
};

class FerloProcessor final : public BeatsSectionsAndChordsProcessor::BlockProcessor::Processor
{
public:
    explicit FerloProcessor (FerloIf& recogniserToFeed) : recogniser (recogniserToFeed) {}

    void process (const juce::AudioBuffer<float>& block) override
    {
        throwIfError (recogniser.Process (writablePointersOf (block), block.getNumSamples()));
    }

private:
    FerloIf& recogniser;
};
} // namespace

//==============================================================================
BeatsSectionsAndChordsProcessor::BeatsSectionsAndChordsProcessor (double sampleRate, int numChannels, juce::uint64 lengthInSamples)
    : impl (std::make_unique<Impl> (juce::ValueTree (Ids::BeatsPartsAndChordsProcessor), false, true))
{
    impl->sampleRate = sampleRate;
    impl->numChannels = numChannels;
    impl->fileSizeInSamples = static_cast<juce::int64> (std::min<juce::uint64> (lengthInSamples, static_cast<juce::uint64> (INT64_MAX)));
    impl->createAnalysers (true);
}

BeatsSectionsAndChordsProcessor::~BeatsSectionsAndChordsProcessor() = default;

BeatsSectionsAndChordsProcessor::ParallelProcessors BeatsSectionsAndChordsProcessor::enableParallelProcessing (int chordThreads,
                                                                                                             int beatTrackerThreads)
{
    throwIfFalse (impl->mettra != nullptr && impl->ostinel != nullptr && impl->ferlo != nullptr);
    // Threads that cannot be had leave the recogniser on one: slower, the same chords.
    if (chordThreads > 1)
        impl->ferlo->SetNumThreads (chordThreads);
    if (beatTrackerThreads > 1)
        impl->mettra->SetNumThreads (beatTrackerThreads);

    ParallelProcessors processors;
    processors.MettraProc = std::make_unique<MettraProcessor> (*impl->mettra);
    processors.ostinelProc = std::make_unique<OstinelProcessor> (*impl->ostinel);
    processors.ferloProc = std::make_unique<FerloProcessor> (*impl->ferlo);
    impl->parallel = true;
    return processors;
}

void BeatsSectionsAndChordsProcessor::process (const juce::AudioBuffer<float>& block)
{
    if (impl->parallel)
        return;

    throwIfError (impl->mettra->Process (block.getArrayOfReadPointers(), block.getNumSamples()));
    throwIfError (impl->ostinel->Process (block.getArrayOfReadPointers(), block.getNumSamples()));
    if (impl->ferlo != nullptr)
        throwIfError (impl->ferlo->Process (writablePointersOf (block), block.getNumSamples()));
}

void BeatsSectionsAndChordsProcessor::finishAnalysis (Result& result, MusicTheory::Frequency tuningFrequency, MusicTheory::Key key)
{
    auto& self = *impl;
    throwIfFalse (self.mettra != nullptr && self.ostinel != nullptr && self.ferlo != nullptr);

    throwIfError (self.mettra->Finish (true));
    throwIfError (self.ostinel->FinishProcess());
    throwIfError (self.ferlo->FinishProcess());

    auto beatGrid = createMettraResult();
    throwIfError (self.mettra->Track (0.0f, 0, false, false));
    throwIfError (self.mettra->GetResult (beatGrid.get(), self.beatListIndex));
    throwIfFalse (beatGrid->SetFirstDownbeatIndex (self.mettra->GetFirstDownbeatIndex (beatGrid->GetBeatsPerBar(), self.beatListIndex)));

    // A failed bar analysis is no error: the downbeat then comes from the beat tracker, and the song gets
    // one section. The bar analysis picks its downbeat among the tracker's beats and keeps the tracker's
    // bar lines unless the music shows others by a clear margin.
    auto sections = createOstinelResult();
    const bool analysed = self.analyseBars (*beatGrid, false) == 0;
    if (analysed)
        throwIfError (self.ostinel->GetResult (sections.get()));

    self.firstDownBeatIndex = analysed ? self.ostinel->GetDownbeatIndex() : beatGrid->GetFirstDownbeatIndex();

    // The stored grids carry the downbeat the song is barred by, so that a re-analysis that keeps the
    // downbeat, and a reset to the first analysis, bar it the same way.
    throwIfFalse (beatGrid->SetFirstDownbeatIndex (self.firstDownBeatIndex.get()));

    // A grid without a measured bar is indexed in bars of 8 eighth notes; the record says so too.
    const int beatsPerBar = beatGrid->GetBeatsPerBar();
    result.tempo = Model::Tempo (static_cast<double> (beatGrid->GetTempo()));
    result.beatsPerBar = beatsPerBar < 1 ? 8 : beatsPerBar;

    self.buildBarsFromMettraResult (*beatGrid, result);
    Impl::labelSectionsOfBars (*sections, result);

    // Written here, on the analysis thread: the state tree belongs to this processor until saveState.
    // The beat tracker and the bar library are done with once their state is stored; for an hour-long
    // song they hold some twenty megabytes that the chord decoding need not find beside it.
    self.storeBeatAndBarResults (*beatGrid);
    sections.reset();
    self.ostinel.reset();
    self.mettra.reset();

    self.setChordKey (key);
    throwIfError (self.ferlo->SetTuningFrequency (static_cast<float> (tuningFrequency.getHz())));
    self.recognizeChords (*beatGrid, result);
    self.storeChordResults (tuningFrequency);
    self.ferlo.reset();
}

void BeatsSectionsAndChordsProcessor::saveState (juce::ValueTree& destination) const
{
    destination.copyPropertiesFrom (impl->getState(), nullptr);
}

void BeatsSectionsAndChordsProcessor::moveStateTo (juce::ValueTree& destination)
{
    auto& state = impl->getState();
    destination.removeAllProperties (nullptr);
    for (int i = 0; i < state.getNumProperties(); ++i)
    {
        const auto name = state.getPropertyName (i);
        const auto& value = state.getProperty (name);
        if (auto* block = value.getBinaryData())
        {
            destination.setProperty (name, juce::var (juce::MemoryBlock()), nullptr);
            if (auto* stored = destination.getProperty (name).getBinaryData())
                stored->swapWith (*block);
        }
        else
        {
            destination.setProperty (name, value, nullptr);
        }
    }
    state.removeAllProperties (nullptr);
}
} // namespace velmora::Lirado
