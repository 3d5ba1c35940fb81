/*
 * Connects the key detection and the beats analysis to the block-processing job, where both
 * receive the same audio but finish in a fixed order. The key adapter fills the shared tuning and
 * key record, stores the key in the results tree and then signals an event. The beats adapter
 * blocks on that event before it reads the record or touches the tree, so the event is what orders
 * their access to both.
 */
#include "processors/AnalysisAdapters.h"

#include "model/MusicTheoryStoredForms.h"
#include "processors/BeatsSectionsAndChordsIdentifiers.h"

namespace velmora::Lirado::Processors
{
namespace
{
/** Signals an event when it goes out of scope, however the scope is left. */
class SignalOnExit
{
public:
    explicit SignalOnExit (juce::WaitableEvent& eventToSignal) noexcept : event (eventToSignal) {}
    ~SignalOnExit() { event.signal(); }

    SignalOnExit (const SignalOnExit&) = delete;
    SignalOnExit& operator= (const SignalOnExit&) = delete;

private:
    juce::WaitableEvent& event;
};
} // namespace

Quiral::Quiral (std::unique_ptr<KeyDetector> detectorToUse, TuningAndKey& output, juce::WaitableEvent& keyReady,
                juce::ValueTree intermediateResults)
    : detector (std::move (detectorToUse)), tuningAndKey (&output), keyReadyEvent (&keyReady), tree (std::move (intermediateResults))
{
}

void Quiral::process (const juce::AudioBuffer<float>& block)
{
    detector->process (block);
}

void Quiral::finish()
{
    // Declared before all other work so that its destructor runs last: the waiting adapter wakes
    // only after the tree is written, and also when onFinishing or the detector throws.
    const SignalOnExit signal (*keyReadyEvent);

    if (onFinishing)
        onFinishing();

    detector->getResult (*tuningAndKey);

    auto child = tree.getOrCreateChildWithName (quiralProcessorNode, nullptr);
    child.setProperty (initialKeyProperty, StoredForm<MusicTheory::Key>::toVar (tuningAndKey->key), nullptr);
}

BeatsSectionsAndChords::BeatsSectionsAndChords (std::unique_ptr<BeatsSectionsAndChordsProcessor> processorToUse,
                                                BeatsSectionsAndChordsProcessor::Result& output, juce::WaitableEvent& keyReady,
                                                juce::ValueTree intermediateResults, const TuningAndKey& tuningAndKey,
                                                CancellationToken jobToken)
    : processor (std::move (processorToUse)),
      result (&output),
      keyReadyEvent (&keyReady),
      tree (std::move (intermediateResults)),
      tuningFrequency (&tuningAndKey.tuningFrequency),
      key (&tuningAndKey.key),
      token (std::move (jobToken))
{
}

void BeatsSectionsAndChords::process (const juce::AudioBuffer<float>& block)
{
    processor->process (block);
}

void BeatsSectionsAndChords::finish()
{
    // Waits without a time limit, so the key adapter's finish step must run on another thread; run
    // after this one on the same thread, it would never be reached.
    keyReadyEvent->wait (-1);

    // The libraries' finish calls have no cancellation point and take seconds for a long song.
    if (token.isCancellationRequested())
        return;

    const auto keyCopy = *key;
    processor->finishAnalysis (*result, *tuningFrequency, keyCopy);

    auto child = tree.getOrCreateChildWithName (BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor, nullptr);
    processor->moveStateTo (child);
}
} // namespace velmora::Lirado::Processors
