/*
 * Converts what a beat tracker, a bar library and a chord recogniser report into the maps of a
 * Result, and stores the libraries' states as properties of one tree. The beat grid is the common
 * input: the bars, the sections and the chords are all derived from it. Two steps depend on
 * earlier ones: buildBarsFromMettraResult reads firstDownBeatIndex, which restoreBarAnalysis sets,
 * and labelSectionsOfBars looks at the beats already in the Result. Library pointers are owned
 * from the moment they are returned, and the checked statuses end in an exception. Chords have to
 * be decoded before storeChordResults, which empties the recogniser.
 */
#include "processors/BeatsSectionsAndChordsProcessorImpl.h"

#include "processors/BeatsSectionsAndChordsIdentifiers.h"
#include "processors/ThrowIfError.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace velmora::Lirado
{
namespace Ids = BeatsSectionsAndChordsIdentifiers;

namespace
{
constexpr float beatTrackerWindowSeconds = 30.0f;
constexpr int beatTrackerMode = 1;
constexpr int chordMode = 1;
constexpr float chordKeyWeight = 0.038f;

/** `value` rounded to the nearest integer and clamped to [low, INT_MAX]; NaN gives `low`. */
int roundClamped (double value, int low) noexcept
{
    // The comparison is negated because any comparison with NaN is false: written as value < low,
    // it would let NaN through to the rounding below.
    if (! (value >= static_cast<double> (low)))
        return low;
    // The upper limit is tested before rounding, as a larger value would not fit the int that the
    // cast produces.
    if (value >= static_cast<double> (INT_MAX))
        return INT_MAX;
    return static_cast<int> (std::lround (value));
}

/** The four version parts of a library joined by ".". */
template <typename VersionOfPart>
juce::String versionString (VersionOfPart versionOfPart)
{
    return juce::String (versionOfPart (0)) + "." + juce::String (versionOfPart (1)) + "." + juce::String (versionOfPart (2))
           + "." + juce::String (versionOfPart (3));
}

/** Sets `name` in `tree` to the bytes of `block`, which is left empty: the bytes move instead of being
    copied (ValueTree::setProperty copies a binary value, and a long song's chunks are large). */
void setBinaryProperty (juce::ValueTree& tree, const juce::Identifier& name, juce::MemoryBlock&& block)
{
    // An empty binary value goes in first so that the tree holds a block to swap with. A listener
    // called by setProperty therefore sees the empty block, and the swap itself sends no further
    // message.
    tree.setProperty (name, juce::var (juce::MemoryBlock()), nullptr);
    if (auto* stored = tree.getProperty (name).getBinaryData())
        stored->swapWith (block);
}

// Asks the library for its size, then lets it fill a zeroed block of exactly that many bytes. A
// size of zero or less gives an empty block, and GetDataChunk is not called.
template <typename Library>
juce::MemoryBlock dataChunkOf (Library& library)
{
    const auto size = library.GetDataChunkSize();
    if (size <= 0)
        return {};
    juce::MemoryBlock chunk (static_cast<size_t> (size), true);
    library.GetDataChunk (chunk.getData());
    return chunk;
}

unsigned chunkSize (const juce::MemoryBlock& block) noexcept
{
    // Limiting before the cast keeps a huge block from wrapping to a small size: 2^32 + 10 bytes
    // would otherwise be passed on as 10.
    return static_cast<unsigned> (std::min<size_t> (block.getSize(), UINT_MAX));
}

// Kept as whole nanoseconds so that analyses on several threads can add to it atomically and
// without accumulating rounding errors. Only the getter turns it into seconds.
std::atomic<std::int64_t> barAnalysisCpuNanoseconds { 0 };

// Counts the time the calling thread has spent on the CPU, not elapsed time. Only the difference
// of two readings taken on the same thread means anything, and work done by other threads is not
// in it.
std::int64_t threadCpuNanoseconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t> (now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

//==============================================================================
juce::String sectionLetters (int labelNumber)
{
    juce::String letters;
    // Each letter stands for 1 to 26 rather than 0 to 25, hence the n - 1 in both places. For 28,
    // (28 - 1) % 26 = 1 gives "B", then n becomes 27 / 26 = 1 and puts "A" in front: "AB". Numbers
    // below 1 are treated as 1 and give "A".
    for (int n = std::max (1, labelNumber); n > 0; n = (n - 1) / 26)
        letters = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + (n - 1) % 26)) + letters;
    return letters;
}

int sampleNearestTo (juce::RelativeTime position, double rate) noexcept
{
    const double sample = position.inSeconds() * rate;
    // NaN has to be caught first: it would fail both range tests below and reach lround, whose
    // result for it is unspecified.
    if (std::isnan (sample))
        return 0;
    if (sample <= static_cast<double> (INT_MIN))
        return INT_MIN;
    if (sample >= static_cast<double> (INT_MAX))
        return INT_MAX;
    return static_cast<int> (std::lround (sample));
}

//==============================================================================
BeatsSectionsAndChordsProcessor::Impl::Impl (juce::ValueTree stateTree, bool createTheAnalysers, bool withChordRecognition)
    : ModelObject (stateTree, nullptr),
      sampleRate (getTree(), Ids::sampleRate, nullptr),
      numChannels (getTree(), Ids::numChannels, nullptr),
      fileSizeInSamples (getTree(), Ids::fileSizeInSamples, nullptr),
      firstDownBeatIndex (getTree(), Ids::firstDownBeatIndex, nullptr)
{
    // The analysers are created from the tree's properties, so "sampleRate", "numChannels" and
    // "fileSizeInSamples" must already be in the tree when this flag is set.
    if (createTheAnalysers)
        createAnalysers (withChordRecognition);
}

BeatsSectionsAndChordsProcessor::Impl::~Impl()
{
    // The explicit resets fix the release order independently of how the members are declared. A
    // pointer that was never filled, such as the recogniser of an Impl built without chords, is
    // simply skipped.
    ferlo.reset();
    ostinel.reset();
    mettra.reset();
}

void BeatsSectionsAndChordsProcessor::Impl::createAnalysers (bool withChordRecognition)
{
    CMettra_If* newTracker = nullptr;
    const int trackerStatus = CMettra_If::CreateInstance (newTracker, roundClamped (sampleRate.get(), 0), numChannels.get(),
                                                          beatTrackerMode, beatTrackerWindowSeconds);
    // Ownership is taken before the status is examined, so a throw in either check releases the
    // new instance. The member is assigned only after both checks, so a failed creation leaves the
    // previous tracker in place.
    MettraPtr tracker (newTracker);
    throwIfError (trackerStatus);
    throwIfFalse (tracker != nullptr);
    mettra = std::move (tracker);
    mettra->SetPreferFourBeatBars (true);

    OstinelIf* newBarLibrary = nullptr;
    const int barStatus = OstinelIf::CreateInstance (newBarLibrary, static_cast<float> (sampleRate.get()), numChannels.get());
    OstinelPtr barLibrary (newBarLibrary); // a partly built instance belongs to the caller whatever the status
    throwIfError (barStatus);
    throwIfFalse (barLibrary != nullptr);
    ostinel = std::move (barLibrary);

    // Without chord recognition `ferlo` is left as it was. While it is null, recognizeChords,
    // storeChordResults and setChordKey throw.
    if (withChordRecognition)
    {
        // The length only sizes the recogniser's feature store; it does not limit the input.
        const auto length = std::clamp<juce::int64> (fileSizeInSamples.get(), 1, INT_MAX);
        FerloIf* newRecogniser = nullptr;
        const int chordStatus = FerloIf::CreateInstance (newRecogniser, static_cast<float> (sampleRate.get()),
                                                         static_cast<int> (length), numChannels.get());
        FerloPtr recogniser (newRecogniser);
        throwIfError (chordStatus);
        throwIfFalse (recogniser != nullptr);
        ferlo = std::move (recogniser);
    }
}

//==============================================================================
void BeatsSectionsAndChordsProcessor::Impl::buildBarsFromMettraResult (const CMettraResultIf& beatGrid, Result& result) const
{
    const int n = beatGrid.GetNumBeats();
    const int reported = beatGrid.GetBeatsPerBar();
    const std::int64_t b = reported < 1 ? 8 : reported;
    const std::int64_t f = firstDownBeatIndex.get();

    result.beats.clear();
    for (int i = 0; i < n; ++i)
    {
        const auto time = juce::RelativeTime::seconds (static_cast<double> (beatGrid.GetBeatValue (i, 0)));
        // C++ gives a negative remainder for beats before the first downbeat, so b is added and
        // the modulo taken again. With f = 3 and b = 8, beat 0 gives -3, then 5, and beat 3 gives
        // 0, the downbeat. The 64-bit operands keep i - f from overflowing for an extreme stored
        // index.
        const auto index = static_cast<int> (((i - f) % b + b) % b);
        // If two beats fall on the same time, the later one's index replaces the earlier one's.
        result.beats.insert_or_assign (time, index);
    }
}

void BeatsSectionsAndChordsProcessor::Impl::labelSections (OstinelResultIf& sections, Result& result)
{
    result.sections.clear();
    const int k = sections.GetNumSegments();

    if (k < 1)
    {
        result.sections.insert_or_assign (juce::RelativeTime(), Section { 0, "A" });
        return;
    }

    std::map<int, int> countOfLabel;
    std::map<int, juce::String> lettersOfLabel;

    for (int i = 0; i < k; ++i)
    {
        const auto segment = sections.GetSegment (i);
        // Starting the first section at 0 rather than at its reported time leaves no stretch
        // before it without a section.
        const auto start = i == 0 ? juce::RelativeTime() : juce::RelativeTime::seconds (static_cast<double> (segment.startSeconds));
        const int count = ++countOfLabel[segment.label];

        auto letters = lettersOfLabel.find (segment.label);
        // The map's size is read before the new label is added, so the first distinct label gets
        // number 1, "A". Segments labelled 4, 7, 4, 4 become "A", "B", "A2", "A3".
        if (letters == lettersOfLabel.end())
            letters = lettersOfLabel.emplace (segment.label, sectionLetters (static_cast<int> (lettersOfLabel.size()) + 1)).first;

        const auto label = count >= 2 ? letters->second + juce::String (count) : letters->second;
        result.sections.insert_or_assign (start, Section { segment.label, label });
    }
}

void BeatsSectionsAndChordsProcessor::Impl::labelSectionsOfBars (OstinelResultIf& sections, Result& result)
{
    // Sections are runs of bars; without a beat there is no bar, and the song is one section (the
    // bar library would otherwise cut a silent song by its own frames).
    if (result.beats.empty())
    {
        result.sections.clear();
        result.sections.insert_or_assign (juce::RelativeTime(), Section { 0, "A" });
        return;
    }

    labelSections (sections, result);
}

void BeatsSectionsAndChordsProcessor::Impl::recognizeChords (CMettraResultIf& beatGrid, Result& result)
{
    throwIfFalse (ferlo != nullptr);
    // Mode and grid are set before the chords are requested. A failure at any of these steps
    // throws before `result.chords` is cleared, so its earlier content survives.
    throwIfError (ferlo->SetMode (chordMode));
    throwIfError (ferlo->SetBeatGrid (&beatGrid));

    // Only the chords are read: their alternatives would take tens of megabytes for a long song.
    auto chords = createFerloResult();
    throwIfError (ferlo->GetChords (chords.get(), true));
    addChordsFromFerloResult (*chords, result);
}

void BeatsSectionsAndChordsProcessor::Impl::addChordsFromFerloResult (FerloResultIf& chords, Result& result)
{
    result.chords.clear();
    const int count = chords.GetNumEntries();

    for (int i = 0; i < count; ++i)
    {
        const auto entry = chords.GetEntry (i);
        if (entry == nullptr || ! entry->isValid)
            continue;

        const FerloGlobals::Chord chord (entry->chord.getRootIndex(), entry->chord.getTypeIndex());
        const auto root = chord.getRoot();
        const MusicTheory::ChordType* type = &chord.getType();

        // A chord of root, third, fifth and seventh loses the seventh and is looked up as the
        // remaining triad. If no type has the shortened intervals, the full type is kept.
        if (type->getNumIntervals() > 3)
        {
            // Seventh and sixth chords are entered as their triads: the highest interval is dropped once.
            auto intervals = type->getIntervals();
            intervals.pop_back();
            if (const auto* reduced = MusicTheory::ChordType::find (intervals))
                type = reduced;
        }

        if (root == MusicTheory::PitchClass::none)
            continue;

        // emplace leaves an existing entry alone, unlike the insert_or_assign used for beats and
        // sections, where the later one wins.
        result.chords.emplace (juce::RelativeTime::seconds (static_cast<double> (entry->startTime)), MusicTheory::Chord (root, *type));
    }
}

void BeatsSectionsAndChordsProcessor::Impl::restoreBarAnalysis (OstinelResultPtr& sections, CMettraResultIf& beatGrid)
{
    throwIfFalse (ostinel != nullptr);
    const auto* chunk = getBinaryProperty (getTree(), Ids::ostinelDataChunk);
    // The result is created anew before anything can fail, so when the analysis does not succeed
    // the caller holds an empty list, which labelSections turns into the single section "A".
    sections = createOstinelResult();

    bool analysed = false;

    if (chunk != nullptr)
    {
        ostinel->SetDataChunk (chunk->getData(), chunkSize (*chunk));
        // A failed analysis is not an error here: it only selects the fallback below. Once the
        // analysis has succeeded, however, failing to read its result throws.
        analysed = analyseBars (beatGrid, true) == 0;

        if (analysed)
            throwIfError (ostinel->GetResult (sections.get()));
    }

    // The assignment writes through to the state tree. It has to precede
    // buildBarsFromMettraResult, which counts the bar positions from this index.
    firstDownBeatIndex = analysed ? ostinel->GetDownbeatIndex() : beatGrid.GetFirstDownbeatIndex();
}

int BeatsSectionsAndChordsProcessor::Impl::analyseBars (CMettraResultIf& beatGrid, bool keepDownbeat)
{
    throwIfFalse (ostinel != nullptr);
    const auto started = threadCpuNanoseconds();
    // The status is returned instead of thrown so that the caller can choose between a fallback
    // and an exception. The time is added for a failed analysis too.
    const int status = ostinel->Analyse (&beatGrid, keepDownbeat, maxSegmentCount);
    barAnalysisCpuNanoseconds += threadCpuNanoseconds() - started;
    return status;
}

double BeatsSectionsAndChordsProcessor::getBarAnalysisCpuSeconds() noexcept
{
    return static_cast<double> (barAnalysisCpuNanoseconds.load()) * 1.0e-9;
}

void BeatsSectionsAndChordsProcessor::Impl::storeBeatAndBarResults (const CMettraResultIf& beatGrid)
{
    throwIfFalse (mettra != nullptr && ostinel != nullptr);
    auto& state = getTree();

    state.setProperty (Ids::mettraVersion, versionString ([] (int part) { return CMettra_If::GetVersion (part); }), nullptr);

    MettraPreAnalysis preAnalysis;
    BeatMark* onsets = nullptr;
    TrackerAgentState* agents = nullptr;
    int onsetCount = 0, agentCount = 0, downbeatPosition = 0, barLength = 0;
    float exponent = 0.0f;

    // A non-zero status does not throw: the record then stays empty and is stored in that form.
    if (mettra->GetPreAnalysis (onsets, onsetCount, agents, agentCount, exponent, &downbeatPosition, &barLength) == 0)
    {
        // The arrays are copied into the record's own vectors, so it does not depend on the
        // tracker's memory afterwards.
        if (onsets != nullptr && onsetCount > 0)
            preAnalysis.onsets.assign (onsets, onsets + onsetCount);
        if (agents != nullptr && agentCount > 0)
            preAnalysis.agents.assign (agents, agents + agentCount);
        preAnalysis.agentExponent = exponent;
        preAnalysis.downbeatPosition = downbeatPosition;
        preAnalysis.barLength = barLength;
    }

    setBinaryProperty (state, Ids::mettraPreAnalysisResult, writeMettraPreAnalysisResult (preAnalysis));

    const auto grid = writeMettraResult (beatGrid);
    // Both properties start with the same bytes. Re-analyses replace "mettraResult", while this
    // one keeps the first grid to return to.
    state.setProperty (Ids::initialMettraResult, grid, nullptr);
    state.setProperty (Ids::mettraResult, grid, nullptr);

    state.setProperty (Ids::ostinelVersion, versionString ([] (int part) { return OstinelIf::GetVersion (part); }), nullptr);
    setBinaryProperty (state, Ids::ostinelDataChunk, dataChunkOf (*ostinel));
}

void BeatsSectionsAndChordsProcessor::Impl::storeChordResults (MusicTheory::Frequency tuningFrequency)
{
    throwIfFalse (ferlo != nullptr);
    auto& state = getTree();
    state.setProperty (Ids::ferloVersion, versionString ([] (int part) { return FerloIf::GetVersion (part); }), nullptr);

    // The chunk's memory is only written, page by page, while the recogniser's frames go: for a long song
    // the two together would be the largest thing the analysis ever holds.
    juce::MemoryBlock chunk;
    if (const auto size = ferlo->GetDataChunkSize(); size > 0)
    {
        chunk.setSize (static_cast<size_t> (size), true);
        // This empties the recogniser, so the chords must have been decoded by now and the size
        // asked for beforehand. With no data to take, an empty block is still stored below.
        ferlo->TakeDataChunk (chunk.getData());
    }
    setBinaryProperty (state, Ids::ferloDataChunk, std::move (chunk));
    state.setProperty (Ids::tuningFrequency, tuningFrequency.getHz(), nullptr);
}

void BeatsSectionsAndChordsProcessor::Impl::setChordKey (const MusicTheory::Key& key)
{
    throwIfFalse (ferlo != nullptr);

    // "No key" has no chroma (its index would read as B): the recogniser gets no key prior then.
    if (key.getTonic() == MusicTheory::PitchClass::none)
        return;

    // Every key type other than major is passed on as 1.
    const int minor = key.getType() == MusicTheory::KeyType::major ? 0 : 1;
    ferlo->SetKey (FerloGlobals::Key (key.getTonic().getChromaIndex(), minor), chordKeyWeight);
}

const juce::MemoryBlock* BeatsSectionsAndChordsProcessor::Impl::getBinaryProperty (const juce::ValueTree& node, const juce::Identifier& name)
{
    // The returned pointer refers to the block inside the tree, so it must not be used after that
    // property has been replaced or removed.
    const auto* value = node.getPropertyPointer (name);
    return value != nullptr ? value->getBinaryData() : nullptr;
}

//==============================================================================
MettraResultPtr createMettraResult()
{
    CMettraResultIf* result = nullptr;
    // The result factories report success as a bool, not as a status like the analysers'
    // factories, hence throwIfFalse. The pointer is owned before the check, so an instance
    // returned along with a failure is released.
    const bool created = CMettraResultIf::CreateInstance (result);
    MettraResultPtr owned (result);
    throwIfFalse (created && owned != nullptr);
    return owned;
}

OstinelResultPtr createOstinelResult()
{
    OstinelResultIf* result = nullptr;
    const bool created = OstinelResultIf::CreateInstance (result);
    OstinelResultPtr owned (result);
    throwIfFalse (created && owned != nullptr);
    return owned;
}

FerloResultPtr createFerloResult()
{
    FerloResultIf* result = nullptr;
    const bool created = FerloResultIf::CreateInstance (result);
    FerloResultPtr owned (result);
    throwIfFalse (created && owned != nullptr);
    return owned;
}
} // namespace velmora::Lirado
