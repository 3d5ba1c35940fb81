#pragma once

#include "model/ModelObject.h"
#include "model/ModelProperty.h"
#include "processors/AnalysisLibraryPointers.h"
#include "processors/BeatsSectionsAndChordsProcessor.h"

#include <vector>

namespace velmora::Lirado
{
/** The beat tracker's pre-analysis state as it is stored: onsets, the seven adapted agents and the bar
    estimate. Empty and zero when created. */
struct MettraPreAnalysis
{
    std::vector<BeatMark> onsets;
    std::vector<TrackerAgentState> agents;
    float agentExponent = 0.0f;
    int downbeatPosition = 0;
    int barLength = 0;
};

/** The working part of the beats, sections and chords processor: a model object over a state tree of type
    "BeatsPartsAndChordsProcessor" (a shared reference: writes land in the caller's tree), the three library
    instances and the algorithms that turn the libraries' results into a Result. The first analysis and the
    re-analysis operations build it; its properties are written on the thread that uses it, over a tree that
    no other thread touches meanwhile. [one thread at a time] */
class BeatsSectionsAndChordsProcessor::Impl : public ModelObject
{
public:
    /** Binds the four properties to `stateTree` (writing nothing) and, when `createAnalysers`, creates the
        library instances (see createAnalysers). Allocates. */
    Impl (juce::ValueTree stateTree, bool createAnalysers, bool withChordRecognition);

    /** Releases the chord recogniser, the bar library and the beat tracker, in this order. */
    ~Impl() override;

    /** Creates the beat tracker (rate "sampleRate" rounded, "numChannels", mode 1, 30 s windows, four-beat
        bars preferred), the bar library and, when `withChordRecognition`, the chord recogniser (its song
        length "fileSizeInSamples" clamped to 1 .. the int range), each replacing an earlier one. Throws
        AnalysisStatusError when a creation fails. Allocates. */
    void createAnalysers (bool withChordRecognition);

    /** The state tree. */
    juce::ValueTree& getState() noexcept { return getTree(); }

    /** Fills `result.beats` from `beatGrid`: beat i gets the index (i - "firstDownBeatIndex") modulo the
        grid's beats per bar (8 when that is below 1), taken in 0 .. b - 1. */
    void buildBarsFromMettraResult (const CMettraResultIf& beatGrid, Result& result) const;

    /** Fills `result.sections` from the bar library's segments: the first starts at 0 s; labels are
        lettered by first appearance ("A" .. "Z", "AA", "AB" ...) and numbered from their second
        occurrence ("A2"). No segment gives one section "A" at 0 s. */
    static void labelSections (OstinelResultIf& sections, Result& result);

    /** labelSections for a grid in `result.beats`: a grid without a beat gives one section "A" at 0 s. */
    static void labelSectionsOfBars (OstinelResultIf& sections, Result& result);

    /** Decodes the chords on `beatGrid` with the chord recogniser (mode 1) and fills `result.chords`
        (see addChordsFromFerloResult). Throws AnalysisStatusError. */
    void recognizeChords (CMettraResultIf& beatGrid, Result& result);

    /** Replaces `result.chords` by the valid entries of `chords` that have a root: seventh and sixth
        chords enter as their triads, and of two entries at one time the first is kept. */
    static void addChordsFromFerloResult (FerloResultIf& chords, Result& result);

    /** Re-analyses the bar library's stored features ("ostinelDataChunk") on `beatGrid` with its first
        downbeat kept; "firstDownBeatIndex" becomes the bar library's downbeat, or the grid's when the chunk
        is missing or refused or the analysis fails. `sections` receives a new section list (empty then). */
    void restoreBarAnalysis (OstinelResultPtr& sections, CMettraResultIf& beatGrid);

    /** The bar library's Analyse on `beatGrid` with the segment limit of this processor; its status.
        Adds the thread CPU time it takes to the process-wide figure of getBarAnalysisCpuSeconds. */
    int analyseBars (CMettraResultIf& beatGrid, bool keepDownbeat);

    /** Writes the beat tracker's and the bar library's version strings, both beat-tracker blobs
        (`beatGrid` as "initialMettraResult" and "mettraResult") and the bar library's data chunk into the
        state tree, without undo. Followed by storeChordResults, the tree's properties come in the order
        the stored record has always had. */
    void storeBeatAndBarResults (const CMettraResultIf& beatGrid);

    /** Writes the chord recogniser's version string, its data chunk and the tuning frequency into the
        state tree, without undo. The chunk is taken (FerloIf::TakeDataChunk): the recogniser lets go of
        its features and decoded chords while it is written. */
    void storeChordResults (MusicTheory::Frequency tuningFrequency);

    /** Gives the chord recogniser `key` with weight 0.038, unless the key's tonic is none (no key). The
        status is not examined. */
    void setChordKey (const MusicTheory::Key& key);

    //==============================================================================
    // Stored forms of the beat tracker's data. Integers and floats are little-endian (floats bit for bit);
    // strings end with a zero byte. Readers stop at the end of the block: a missing value reads 0, and no
    // more records are read than the rest of the block holds (a partial last record counts).

    /** "MettraPreAnalysisResult", agentExponent, downbeatPosition, barLength, onset count (int64) and
        onsets (tempo, confidence, strength, position), agent count (int64) and agents (tempo,
        inverseFactor, period, confidence, next, factor, position, score, onsetIndex). */
    static juce::MemoryBlock writeMettraPreAnalysisResult (const MettraPreAnalysis& preAnalysis);

    /** The stored pre-analysis; the empty record for a null block or another tag. */
    static MettraPreAnalysis readMettraPreAnalysisResult (const juce::MemoryBlock* block);

    /** "MettraResult", first downbeat index, tempo, beats per bar, beat count (int32) and per beat its
        tempo, confidence and time. */
    static juce::MemoryBlock writeMettraResult (const CMettraResultIf& beatGrid);

    /** A new grid from a stored one; an empty grid for a null block or another tag. Values the grid's
        setters refuse stay 0. Throws AnalysisStatusError when no grid can be created. */
    static MettraResultPtr readMettraResult (const juce::MemoryBlock* block);

    /** The binary content of `node`'s property `name`, or null when it is missing or not binary. */
    static const juce::MemoryBlock* getBinaryProperty (const juce::ValueTree& node, const juce::Identifier& name);

    //==============================================================================
    ModelProperty<double> sampleRate;
    ModelProperty<int> numChannels;
    ModelProperty<juce::int64> fileSizeInSamples;
    ModelProperty<int> firstDownBeatIndex;

    MettraPtr mettra;
    OstinelPtr ostinel;
    FerloPtr ferlo; ///< absent unless created with chord recognition

    bool parallel = false;
    const int beatListIndex = 0;
    const int maxSegmentCount = 10;
};

/** The display letters of the n-th distinct section label (1-based): "A" .. "Z", then "AA", "AB" ... */
juce::String sectionLetters (int labelNumber);

/** The sample nearest to `position` at `sampleRate`, clamped to the int range (NaN gives 0). */
int sampleNearestTo (juce::RelativeTime position, double sampleRate) noexcept;
} // namespace velmora::Lirado
