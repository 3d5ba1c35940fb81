#pragma once

#include "kit/CancellationToken.h"
#include "model/Level.h"
#include "model/NormalizationSpectrum.h"
#include "model/TimedIndexSet.h"
#include "processors/BeatsSectionsAndChordsProcessor.h"
#include "processors/KeyDetector.h"
#include "processors/ParallelBlockProcessor.h"
#include "processors/WaveformResult.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::Lirado
{
class AudioFormatReaderFactory;

namespace InitialAnalyzer
{
/** Everything the first analysis of a song finds, handed to the completion callback in one piece. */
struct AnalysisResult
{
    /** Beats, bars, sections, chords and tempo. */
    BeatsSectionsAndChordsProcessor::Result beatsSectionsAndChords;
    /** The tuning frequency (440 Hz until found) and the key ((none, major) until found). */
    TuningAndKey tuningAndKey;
    /** Failed with "errorCouldNotOpenFile" when the song cannot be read, with "errorCouldNotAnalyzeFile"
        when the analysis did not complete; each followed by ": '", the song's location and "'". */
    juce::Result status = juce::Result::ok();
    /** The whole song's RMS level. */
    Model::Level level;
    /** The waveform summary with its display gain. */
    WaveformResult waveform;
    /** The spectral peaks, one frame per 1024 samples. */
    std::vector<Model::TimedIndexSet> spectrogram;
    /** The long-term spectrum for loudness normalisation. */
    NormalizationSpectrum normalizationSpectrum;
    /** The libraries' states for later re-analysis: the children "QuiralProcessor" and
        "BeatsPartsAndChordsProcessor". */
    juce::ValueTree intermediateResults { "intermediateResults" };
};

/** Ways into a running job for measurements and tests; empty members change nothing. */
struct JobHooks
{
    using Processor = ParallelBlockProcessor<juce::AudioBuffer<float>>::Processor;

    /** Called on the job thread with each processor and its name before it is added; returns the
        processor to add in its place (for example one that measures it). */
    std::function<std::unique_ptr<Processor> (std::unique_ptr<Processor>, const juce::String& name)> wrapProcessor;

    /** Called on the key adapter's thread when the finish steps have begun, before the key is read; a
        throw counts as a failure of the key detection. */
    std::function<void()> onFinishing;
};
} // namespace InitialAnalyzer

/** Starts the first analysis of a song on `pool` and returns at once. The job reads the song's working
    copy through `readerFactory` once, in blocks of 1024 frames, and runs the level, key, beats /
    sections / chords, spectrogram, normalisation and waveform processors on every block in parallel.
    It then releases `cancellationToken` and, unless cancellation was requested, calls `onFinished`
    exactly once on the message thread with the record (waiting until it has returned). A song that
    cannot be read is delivered with a failed status; so is an analysis that fails on the way. When
    `onFinished` is empty nothing is started and the token is released at once.
    `readerFactory` must outlive the job. [message thread] Allocates. */
void analyzeAudioFile (juce::ThreadPool& pool, AudioFormatReaderFactory& readerFactory, CancellationToken cancellationToken,
                       std::function<void (InitialAnalyzer::AnalysisResult&&)> onFinished);

/** The body of the job that analyzeAudioFile starts, on the calling thread; returns after delivery (or
    at once after cancellation). The token is released before delivery, so a thread that waits for it
    never waits for this job's delivery. Delivery stops waiting (and is dropped) once the message loop
    has stopped. [worker thread] Allocates; blocks until the song has been analysed. */
void runFileAnalysisJob (AudioFormatReaderFactory& readerFactory, CancellationToken cancellationToken,
                         const std::function<void (InitialAnalyzer::AnalysisResult&&)>& onFinished,
                         const InitialAnalyzer::JobHooks& hooks = {});
} // namespace velmora::Lirado
