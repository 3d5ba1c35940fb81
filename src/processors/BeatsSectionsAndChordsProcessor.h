#pragma once

#include "model/Tempo.h"
#include "musictheory/Chord.h"
#include "musictheory/Frequency.h"
#include "musictheory/Key.h"
#include "musictheory/TimeSignature.h"
#include "processors/ParallelBlockProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>

namespace velmora::Lirado
{
/** Turns the audio of one song into its beat grid, bars, labelled sections and chords, through one beat and
    downbeat tracker (CMettra_If), one bar and section library (OstinelIf) and one chord recogniser
    (FerloIf). The libraries' intermediate states are kept in a state tree of type
    "BeatsPartsAndChordsProcessor", which the analysis job copies into the document (saveState); the static
    re-analysis operations redo parts of the analysis over such a stored node without the audio.

    A processor is created, fed every block of the song in order (directly through process, or through the
    three block processors of enableParallelProcessing), finished once (finishAnalysis), saved and destroyed.
    It is used by one thread at a time, and its state tree by no other thread while it works. Every library
    status that is checked becomes an AnalysisStatusError (processors/ThrowIfError.h). */
class BeatsSectionsAndChordsProcessor
{
public:
    /** One labelled section: the bar library's repetition label and its display label ("A", "B", "A2" ...). */
    struct Section
    {
        int index = 0;
        juce::String label;

        bool operator== (const Section& other) const { return index == other.index && label == other.label; }
    };

    /** What the analysis and every re-analysis fills: tempo, beats per bar (the beat grid counts eighth
        notes), beats with their index in the bar (0 for a downbeat), sections and chords, each keyed by
        its time. */
    struct Result
    {
        juce::RelativeTime time;
        Model::Tempo tempo;
        int beatsPerBar = 8;
        std::map<juce::RelativeTime, int> beats;
        std::map<juce::RelativeTime, Section> sections;
        std::map<juce::RelativeTime, MusicTheory::Chord> chords;
    };

    using BlockProcessor = ParallelBlockProcessor<juce::AudioBuffer<float>>;

    /** The three block processors of parallel processing: each feeds one library of this processor, which
        must outlive them. Destroyed in the reverse order of the members. */
    struct ParallelProcessors
    {
        std::unique_ptr<BlockProcessor::Processor> MettraProc;
        std::unique_ptr<BlockProcessor::Processor> ostinelProc;
        std::unique_ptr<BlockProcessor::Processor> ferloProc;
    };

    class Impl;

    /** Creates the state tree with "sampleRate", "numChannels" and "fileSizeInSamples" and the three
        library instances. Throws AnalysisStatusError when an instance cannot be created (a sample rate
        below 11025 Hz, no channel, no memory). [analysis thread] Allocates. */
    BeatsSectionsAndChordsProcessor (double sampleRate, int numChannels, juce::uint64 lengthInSamples);

    /** Releases the chord recogniser, the bar library and the beat tracker. */
    ~BeatsSectionsAndChordsProcessor();

    BeatsSectionsAndChordsProcessor (const BeatsSectionsAndChordsProcessor&) = delete;
    BeatsSectionsAndChordsProcessor& operator= (const BeatsSectionsAndChordsProcessor&) = delete;

    /** Hands out the three block processors that feed the libraries from now on; process then does
        nothing. The chord recogniser's feeder analyses on `chordThreads` threads in all, the beat
        tracker's on `beatTrackerThreads` (1: only its own; the results are the same with any count).
        Allocates. */
    ParallelProcessors enableParallelProcessing (int chordThreads = 1, int beatTrackerThreads = 1);

    /** Feeds one block to the beat tracker, the bar library and the chord recogniser, in this order,
        unless parallel processing is enabled. Throws AnalysisStatusError for a refused block (the chord
        recogniser takes at most 16384 frames). [analysis thread] */
    void process (const juce::AudioBuffer<float>& block);

    /** After the last block: finishes the libraries, tracks the beats, finds the downbeat and the sections,
        recognises the chords in `key` (none: no key) at `tuningFrequency`, fills `result` and writes the
        libraries' states into the state tree, on the calling thread. Each library is let go of as soon as
        its state is written (the beat tracker and the bar library before the chords are decoded, the chord
        recogniser's features while its state is written): only the state tree remains. Throws
        AnalysisStatusError. [analysis thread] Allocates. */
    void finishAnalysis (Result& result, MusicTheory::Frequency tuningFrequency, MusicTheory::Key key);

    /** Copies every property of the state tree into `destination`, replacing its properties; children are
        not touched; no undo. [the thread that owns `destination`] */
    void saveState (juce::ValueTree& destination) const;

    /** Like saveState, but binary properties move into `destination` without a copy and the state tree is
        left without properties: for the last use of the state, when a long song's chunks would otherwise
        be held twice. [the thread that owns `destination`] */
    void moveStateTo (juce::ValueTree& destination);

    //==============================================================================
    // Re-analysis of a stored "BeatsPartsAndChordsProcessor" node, without the audio. Each builds fresh
    // library instances from the node's "sampleRate", "numChannels" and "fileSizeInSamples", fills `result`
    // and writes the changed grid ("mettraResult", "firstDownBeatIndex") into `node` itself, which no other
    // thread may use meanwhile (callers hand over a copy and apply the outcome). A missing or mistagged
    // blob stands for an empty grid; every library failure throws AnalysisStatusError.
    // [re-analysis thread] Allocates.

    /** Re-bars the current grid with `result.beatsPerBar` (eighth notes per bar, set by the caller). */
    static void changeTimeSignature (juce::ValueTree node, Result& result);

    /** Moves the first downbeat by `shift` beats (later when positive) in `timeSignature`. Throws, before
        writing anything, for a time signature whose bar holds no eighth note. */
    static void shiftDownbeat (juce::ValueTree node, int shift, const MusicTheory::TimeSignature& timeSignature, Result& result);

    /** Re-tracks the beats from the stored pre-analysis at `tempo`, anchored at `beatPosition`. */
    static void correctBeatDetection (juce::ValueTree node, juce::RelativeTime beatPosition, Model::Tempo tempo,
                                      const MusicTheory::TimeSignature& timeSignature, Result& result);

    /** Returns to the grid, sections and chords of the first analysis. */
    static void resetBeatDetection (juce::ValueTree node, Result& result);

    /** Recognises the chords again on the first analysis's grid, in `key` (none: no key). Writes nothing. */
    static void recalculateChords (juce::ValueTree node, MusicTheory::Key key, Result& result);

    /** CPU seconds of the calling threads that the bar library's analysis (its Analyse, in finishAnalysis
        and in the re-analyses) has taken in this process so far, for profiling. [any thread] */
    static double getBarAnalysisCpuSeconds() noexcept;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado
