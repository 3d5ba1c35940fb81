#pragma once

#include "processors/BeatsSectionsAndChordsProcessor.h"
#include "processors/KeyDetector.h"
#include "processors/ParallelBlockProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace velmora::Lirado::Processors
{
/** Type of the intermediate-results child that holds the key found by the first analysis. */
inline const juce::Identifier quiralProcessorNode { "QuiralProcessor" };
/** Property of that child: the key as stored text. */
inline const juce::Identifier initialKeyProperty { "initialKey" };

/** The key detection as a processor of the analysis job: feeds every block to its key detector and,
    in its finish step, writes the tuning and key into the job's record, stores the key in the
    "QuiralProcessor" child of the intermediate-results tree and signals the key-ready event.
    The event is signalled on every way out of the finish step, a failure included, so that the beats
    adapter waiting for it is always released (it then works with the key and tuning as they stand).
    The tree belongs to the analysis job until delivery; the adapter writes it on its own thread, and
    does so before signalling, so that the beats adapter's later write never meets it. [its job thread] */
class Quiral : public ParallelBlockProcessor<juce::AudioBuffer<float>>::Processor
{
public:
    /** `output`, `keyReady` and the tree must outlive the adapter. */
    Quiral (std::unique_ptr<KeyDetector> detectorToUse, TuningAndKey& output, juce::WaitableEvent& keyReady,
            juce::ValueTree intermediateResults);

    void process (const juce::AudioBuffer<float>& block) override;
    void finish() override;

    /** Called at the start of the finish step, before the key is read; a throw counts as a failure of the
        key detection. Lets tests act while the finish steps run. */
    std::function<void()> onFinishing;

private:
    std::unique_ptr<KeyDetector> detector;
    TuningAndKey* tuningAndKey;
    juce::WaitableEvent* keyReadyEvent;
    juce::ValueTree tree;
};

/** The beats, sections and chords processor as a processor of the analysis job. Blocks reach the
    processor's libraries through the three block processors of parallel processing, so process passes
    them on only when those are not used. The finish step waits for the key-ready event, finishes the
    analysis with the key and tuning of the record and copies the processor's state into the
    "BeatsPartsAndChordsProcessor" child of the intermediate-results tree; when the job's cancellation
    has been requested by the time the key is ready, it does none of that (the record is dropped anyway).
    [its job thread] */
class BeatsSectionsAndChords : public ParallelBlockProcessor<juce::AudioBuffer<float>>::Processor
{
public:
    /** `output`, `keyReady`, `tuningAndKey` and the tree must outlive the adapter. `jobToken` is the job's
        cancellation token (held until the adapter is destroyed; an empty one never reads cancelled). */
    BeatsSectionsAndChords (std::unique_ptr<BeatsSectionsAndChordsProcessor> processorToUse,
                            BeatsSectionsAndChordsProcessor::Result& output, juce::WaitableEvent& keyReady,
                            juce::ValueTree intermediateResults, const TuningAndKey& tuningAndKey,
                            CancellationToken jobToken = {});

    void process (const juce::AudioBuffer<float>& block) override;
    void finish() override;

private:
    std::unique_ptr<BeatsSectionsAndChordsProcessor> processor;
    BeatsSectionsAndChordsProcessor::Result* result;
    juce::WaitableEvent* keyReadyEvent;
    juce::ValueTree tree;
    const MusicTheory::Frequency* tuningFrequency;
    const MusicTheory::Key* key;
    CancellationToken token;
};
} // namespace velmora::Lirado::Processors
