// The first analysis of a song by the beats, sections and chords processor: results on a synthetic song
// with known beats, bars and chords, the stored state, and parallel feeding.

#include "AnalysisTestSong.h"

#include "processors/BeatsSectionsAndChordsIdentifiers.h"
#include "processors/BeatsSectionsAndChordsProcessor.h"
#include "processors/BeatsSectionsAndChordsProcessorImpl.h"
#include "processors/ThrowIfError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using lirado::test::AnalysisTestSong;
using velmora::Lirado::BeatsSectionsAndChordsProcessor;
namespace Ids = velmora::Lirado::BeatsSectionsAndChordsIdentifiers;
namespace MusicTheory = velmora::MusicTheory;

constexpr int blockSizeInFrames = 1024;
const MusicTheory::Frequency tuning { 440.0 };
const MusicTheory::Key cMajor { MusicTheory::PitchClass::C, MusicTheory::KeyType::major };

const AnalysisTestSong& song()
{
    static const AnalysisTestSong made = AnalysisTestSong::make();
    return made;
}

/** Calls `feed` with every block of the song, 1024 frames each (the last shorter). */
template <typename Feed>
void forEachBlock (Feed&& feed)
{
    const auto& channels = song().channels;
    const auto frames = static_cast<int> (channels[0].size());
    std::vector<float*> pointers (channels.size());
    for (int start = 0; start < frames; start += blockSizeInFrames)
    {
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = const_cast<float*> (channels[c].data()) + start;
        const juce::AudioBuffer<float> block (pointers.data(), static_cast<int> (pointers.size()), std::min (blockSizeInFrames, frames - start));
        feed (block);
    }
}

struct Analysis
{
    BeatsSectionsAndChordsProcessor::Result result;
    juce::ValueTree state { Ids::BeatsPartsAndChordsProcessor };
};

constexpr auto songLengthInSamples = static_cast<juce::uint64> (AnalysisTestSong::lengthSeconds * AnalysisTestSong::sampleRate);

BeatsSectionsAndChordsProcessor makeProcessor()
{
    return BeatsSectionsAndChordsProcessor (AnalysisTestSong::sampleRate, 2, songLengthInSamples);
}

Analysis analyseDirectly()
{
    Analysis analysis;
    auto processor = makeProcessor();
    forEachBlock ([&] (const juce::AudioBuffer<float>& block) { processor.process (block); });
    processor.finishAnalysis (analysis.result, tuning, cMajor);
    processor.saveState (analysis.state);
    return analysis;
}

const Analysis& directAnalysis()
{
    static const Analysis analysis = analyseDirectly();
    return analysis;
}

double barStartSeconds (int bar)
{
    return AnalysisTestSong::firstBarSeconds + bar * 4.0 * 60.0 / AnalysisTestSong::tempoBpm;
}

//==============================================================================
// One analysis of the synthetic song, checked for beats, chords, sections and its stored state.
void checkBeatsAndDownbeats (const BeatsSectionsAndChordsProcessor::Result& result)
{
    EXPECT_NEAR (result.tempo.getBpm(), AnalysisTestSong::tempoBpm, 1.0);
    EXPECT_EQ (result.beatsPerBar, 8);
    ASSERT_GT (result.beats.size(), 200u);

    // Every downbeat lies on a bar start, and every bar of the song has one.
    int downbeats = 0;
    for (const auto& [time, index] : result.beats)
    {
        EXPECT_GE (index, 0);
        EXPECT_LT (index, 8);
        if (index != 0)
            continue;
        const double bar = (time.inSeconds() - AnalysisTestSong::firstBarSeconds) / 2.0;
        EXPECT_NEAR (bar, std::round (bar), 0.02) << time.inSeconds();
        ++downbeats;
    }
    EXPECT_GE (downbeats, AnalysisTestSong::numBars);
}

void checkOneChordPerBarAsPlayed (const std::map<juce::RelativeTime, MusicTheory::Chord>& chords)
{
    using PC = MusicTheory::PitchClass;
    const MusicTheory::Chord C { PC::C, MusicTheory::ChordType::major }, Am { PC::A, MusicTheory::ChordType::minor },
        F { PC::F, MusicTheory::ChordType::major }, G { PC::G, MusicTheory::ChordType::major }, Em { PC::E, MusicTheory::ChordType::minor };
    const std::vector<MusicTheory::Chord> sectionA { C, Am, F, G }, sectionB { F, G, Em, Am };

    int matched = 0;
    for (int bar = 0; bar < AnalysisTestSong::numBars; ++bar)
    {
        const auto& expected = ((bar / 8) % 2 == 1 ? sectionB : sectionA)[static_cast<size_t> (bar % 4)];
        // The chord in effect in the middle of the bar.
        const auto middle = juce::RelativeTime::seconds (barStartSeconds (bar) + 1.0);
        auto inEffect = chords.upper_bound (middle);
        if (inEffect == chords.begin())
            continue;
        --inEffect;
        if (inEffect->second.getRoot().isEnharmonicTo (expected.getRoot()) && inEffect->second.getType() == expected.getType())
            ++matched;
    }
    EXPECT_GE (matched, AnalysisTestSong::numBars - 2);
}

void checkRepeatedSectionsLabelled (const std::map<juce::RelativeTime, BeatsSectionsAndChordsProcessor::Section>& sections)
{
    ASSERT_GE (sections.size(), 2u);
    EXPECT_EQ (sections.begin()->first, juce::RelativeTime());
    EXPECT_EQ (sections.begin()->second.label, "A");

    // The second A section (bar 16, 32.5 s) is labelled as a repetition of the first.
    bool repetitionFound = false;
    for (const auto& [time, section] : sections)
        if (std::abs (time.inSeconds() - barStartSeconds (16)) < 0.1)
            repetitionFound = section.label.startsWith ("A") && section.label != "A";
    EXPECT_TRUE (repetitionFound);
}

void checkEveryIntermediateResultStored (const juce::ValueTree& state, const BeatsSectionsAndChordsProcessor::Result& result)
{

    EXPECT_EQ (static_cast<double> (state[Ids::sampleRate]), AnalysisTestSong::sampleRate);
    EXPECT_EQ (static_cast<int> (state[Ids::numChannels]), 2);
    EXPECT_EQ (static_cast<juce::int64> (state[Ids::fileSizeInSamples]), static_cast<juce::int64> (songLengthInSamples));
    EXPECT_EQ (state[Ids::mettraVersion].toString(), "3.2.9.27672");
    EXPECT_EQ (state[Ids::ostinelVersion].toString(), "1.1.3.27672");
    EXPECT_EQ (state[Ids::ferloVersion].toString(), "1.4.2.27672");
    EXPECT_EQ (static_cast<double> (state[Ids::tuningFrequency]), 440.0);

    for (const auto& blob : { Ids::mettraPreAnalysisResult, Ids::initialMettraResult, Ids::mettraResult, Ids::ostinelDataChunk, Ids::ferloDataChunk })
    {
        ASSERT_TRUE (state[blob].isBinaryData()) << blob.toString();
        EXPECT_GT (state[blob].getBinaryData()->getSize(), 100u) << blob.toString();
    }
    EXPECT_EQ (*state[Ids::mettraResult].getBinaryData(), *state[Ids::initialMettraResult].getBinaryData());

    // The downbeat of the stored grid is the one the beats were counted from.
    const auto firstDownbeat = static_cast<int> (state[Ids::firstDownBeatIndex]);
    const auto& beats = result.beats;
    ASSERT_LT (firstDownbeat, static_cast<int> (beats.size()));
    EXPECT_EQ (std::next (beats.begin(), firstDownbeat)->second, 0);
    // The stored grids carry that downbeat too, so that a re-analysis keeping it, or a reset, bars alike.
    const auto initialGrid = BeatsSectionsAndChordsProcessor::Impl::readMettraResult (state[Ids::initialMettraResult].getBinaryData());
    EXPECT_EQ (initialGrid->GetFirstDownbeatIndex(), firstDownbeat);
}

TEST (BeatsSectionsAndChordsAnalysis, FindsBeatsChordsAndSectionsAndStoresTheStates)
{
    const auto& analysis = directAnalysis();
    {
        SCOPED_TRACE ("beats");
        checkBeatsAndDownbeats (analysis.result);
    }
    {
        SCOPED_TRACE ("chords");
        checkOneChordPerBarAsPlayed (analysis.result.chords);
    }
    {
        SCOPED_TRACE ("sections");
        checkRepeatedSectionsLabelled (analysis.result.sections);
    }
    {
        SCOPED_TRACE ("state");
        checkEveryIntermediateResultStored (analysis.state, analysis.result);
    }
}

TEST (BeatsSectionsAndChordsAnalysis, SaveStateReplacesPropertiesAndKeepsChildren)
{
    for (const bool moving : { false, true })
    {
        auto processor = makeProcessor();
        juce::ValueTree destination (Ids::BeatsPartsAndChordsProcessor);
        destination.setProperty ("stale", 1, nullptr);
        destination.appendChild (juce::ValueTree ("CHILD"), nullptr);

        if (moving)
            processor.moveStateTo (destination);
        else
            processor.saveState (destination);

        EXPECT_FALSE (destination.hasProperty ("stale")) << moving;
        EXPECT_EQ (static_cast<double> (destination[Ids::sampleRate]), AnalysisTestSong::sampleRate) << moving;
        EXPECT_EQ (destination.getNumChildren(), 1) << moving;
    }
}

/** The song's blocks, 1024 frames each, referring to the song's samples. */
class SongBlocks final : public BeatsSectionsAndChordsProcessor::BlockProcessor::Provider
{
public:
    bool readNextBlock (std::unique_ptr<juce::AudioBuffer<float>>& block) override
    {
        const auto& channels = song().channels;
        const auto frames = static_cast<int> (channels[0].size());
        if (position >= frames)
            return false;
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = const_cast<float*> (channels[c].data()) + position;
        const int length = std::min (blockSizeInFrames, frames - position);
        block = std::make_unique<juce::AudioBuffer<float>> (pointers.data(), static_cast<int> (pointers.size()), length);
        position += length;
        return true;
    }

private:
    std::vector<float*> pointers = std::vector<float*> (song().channels.size());
    int position = 0;
};

Analysis analyseThroughTheThreeProcessorsByHand()
{
    Analysis parallel;
    auto processor = makeProcessor();
    {
        auto processors = processor.enableParallelProcessing();
        forEachBlock ([&] (const juce::AudioBuffer<float>& block) {
            // Each library gets every block exactly once: the processor itself now ignores blocks.
            processor.process (block);
            processors.MettraProc->process (block);
            processors.ostinelProc->process (block);
            processors.ferloProc->process (block);
        });
        processors.MettraProc->finish();
        processors.ostinelProc->finish();
        processors.ferloProc->finish();
    }
    processor.finishAnalysis (parallel.result, tuning, cMajor);
    processor.saveState (parallel.state);

    return parallel;
}

/** `threads` threads for the chord recogniser and the beat tracker; the state is moved out rather than
    copied when `moveState`. */
Analysis analyseInThreeParallelJobs (int threads = 1, bool moveState = false)
{
    Analysis parallel;
    auto processor = makeProcessor();
    {
        BeatsSectionsAndChordsProcessor::BlockProcessor blockProcessor (std::make_unique<SongBlocks>());
        auto processors = processor.enableParallelProcessing (threads, threads);
        blockProcessor.addProcessor (std::move (processors.MettraProc));
        blockProcessor.addProcessor (std::move (processors.ostinelProc));
        blockProcessor.addProcessor (std::move (processors.ferloProc));
        EXPECT_EQ (blockProcessor.process ({}), BeatsSectionsAndChordsProcessor::BlockProcessor::Outcome::completed);
    }
    processor.finishAnalysis (parallel.result, tuning, cMajor);
    if (moveState)
        processor.moveStateTo (parallel.state);
    else
        processor.saveState (parallel.state);
    return parallel;
}

TEST (BeatsSectionsAndChordsAnalysis, ParallelProcessorsGiveTheSameAnalysis)
{
    const auto& direct = directAnalysis();
    for (const auto& [name, parallel] : { std::pair { "fed by hand", analyseThroughTheThreeProcessorsByHand() },
                                          std::pair { "three parallel jobs", analyseInThreeParallelJobs() },
                                          std::pair { "chords and beats on more threads, state moved", analyseInThreeParallelJobs (3, true) } })
    {
        EXPECT_EQ (parallel.result.tempo, direct.result.tempo) << name;
        EXPECT_EQ (parallel.result.beatsPerBar, direct.result.beatsPerBar) << name;
        EXPECT_EQ (parallel.result.beats, direct.result.beats) << name;
        EXPECT_EQ (parallel.result.sections, direct.result.sections) << name;
        EXPECT_EQ (parallel.result.chords, direct.result.chords) << name;
        EXPECT_TRUE (parallel.state.isEquivalentTo (direct.state)) << name;
    }
}

TEST (BeatsSectionsAndChordsAnalysis, SilenceGivesNoBeatsAndBarsOfEight)
{
    // The tracker finds no beat and measures no bar: the record then counts bars of 8, as its indices do.
    constexpr int frames = 10 * 44100;
    BeatsSectionsAndChordsProcessor processor (44100.0, 1, frames);
    juce::AudioBuffer<float> block (1, blockSizeInFrames);
    block.clear();
    for (int start = 0; start < frames; start += blockSizeInFrames)
        processor.process (block);

    BeatsSectionsAndChordsProcessor::Result result;
    result.beatsPerBar = 3;
    result.beats.emplace (juce::RelativeTime::seconds (1.0), 1);
    processor.finishAnalysis (result, tuning, cMajor);

    EXPECT_EQ (result.beatsPerBar, 8);
    EXPECT_EQ (result.tempo.getBpm(), 0.0);
    EXPECT_TRUE (result.beats.empty());
    // Without beats there is no bar to group: the song is one section.
    ASSERT_EQ (result.sections.size(), 1u);
    EXPECT_EQ (result.sections.begin()->first, juce::RelativeTime());
    EXPECT_EQ (result.sections.begin()->second.label, "A");
    EXPECT_TRUE (result.chords.empty());

    juce::ValueTree state (Ids::BeatsPartsAndChordsProcessor);
    processor.saveState (state);
    EXPECT_TRUE (state[Ids::initialMettraResult].isBinaryData());
    EXPECT_TRUE (state[Ids::ferloDataChunk].isBinaryData());
}

TEST (BeatsSectionsAndChordsAnalysis, RefusedBlocksThrow)
{
    auto processor = makeProcessor();
    juce::AudioBuffer<float> tooLong (2, 16385);
    tooLong.clear();
    EXPECT_THROW (processor.process (tooLong), velmora::AnalysisStatusError);
}

struct Creation
{
    double sampleRate;
    int numChannels;
    juce::uint64 length;
    bool created;
};

TEST (BeatsSectionsAndChordsAnalysis, LibrariesThatCannotBeCreatedThrow)
{
    const std::vector<Creation> table {
        { 44100.0, 2, 44100, true },
        { 11025.0, 1, 1, true },
        { 44100.0, 1, 0, true },                // the chord recogniser's store is sized for at least one frame
        { 8000.0, 1, 8000, false },             // below the beat tracker's lowest rate
        { 44100.0, 0, 44100, false },
        { std::nan (""), 1, 44100, false },
    };
    for (const auto& c : table)
    {
        if (c.created)
            EXPECT_NO_THROW (BeatsSectionsAndChordsProcessor (c.sampleRate, c.numChannels, c.length)) << c.sampleRate << " " << c.numChannels;
        else
            EXPECT_THROW (BeatsSectionsAndChordsProcessor (c.sampleRate, c.numChannels, c.length), velmora::AnalysisStatusError)
                << c.sampleRate << " " << c.numChannels;
    }
}

TEST (BeatsSectionsAndChordsAnalysis, NoKeyGivesTheChordsOfNoKeyPrior)
{
    // "No key" must not reach the recogniser as a key (its chroma would read as B): the chords equal those
    // of an analysis that never set a key, which is how the reset re-analysis decodes them.
    Analysis noKey;
    auto processor = makeProcessor();
    forEachBlock ([&] (const juce::AudioBuffer<float>& block) { processor.process (block); });
    processor.finishAnalysis (noKey.result, tuning, MusicTheory::Key (MusicTheory::PitchClass::none, MusicTheory::KeyType::major));
    processor.saveState (noKey.state);

    BeatsSectionsAndChordsProcessor::Result reset;
    BeatsSectionsAndChordsProcessor::resetBeatDetection (noKey.state.createCopy(), reset);
    EXPECT_EQ (noKey.result.chords, reset.chords);
    EXPECT_FALSE (noKey.result.chords.empty());
}
} // namespace

//==============================================================================
// A steady song whose loudest hits fall on the off-beat eighth notes between the kicks: its folded novelty
// shows no bar, and the bar analysis used to put the downbeat on an off-beat mark, so that every stored
// beat fell between the quarter notes. The beats the analysis stores (the even marks of each bar) lie on
// the quarter notes the tracker follows, and every section starts on a stored bar line.
TEST (BeatsSectionsAndChordsAnalysis, OffBeatAccentsLeaveTheStoredBeatsOnTheBeat)
{
    const auto offBeatSong = AnalysisTestSong::make (AnalysisTestSong::Groove::offBeatAccents);
    auto processor = makeProcessor();
    BeatsSectionsAndChordsProcessor::Result result;
    const auto& channels = offBeatSong.channels;
    const auto frames = static_cast<int> (channels[0].size());
    std::vector<float*> pointers (channels.size());
    for (int start = 0; start < frames; start += blockSizeInFrames)
    {
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = const_cast<float*> (channels[c].data()) + start;
        processor.process (juce::AudioBuffer<float> (pointers.data(), static_cast<int> (pointers.size()), std::min (blockSizeInFrames, frames - start)));
    }
    processor.finishAnalysis (result, tuning, cMajor);

    const double beatSeconds = 60.0 / AnalysisTestSong::tempoBpm;
    int onTheBeat = 0, offTheBeat = 0;
    for (const auto& [time, index] : result.beats)
    {
        if (index % 2 != 0)
            continue;
        const double beats = (time.inSeconds() - AnalysisTestSong::firstBarSeconds) / beatSeconds;
        const double offset = std::abs (beats - std::round (beats));
        ++(offset < 0.1 ? onTheBeat : offTheBeat);
    }
    EXPECT_GT (onTheBeat, 100);
    EXPECT_LE (offTheBeat, 2) << "stored beats on the off-beat";

    for (const auto& [start, section] : result.sections)
    {
        if (start == juce::RelativeTime())
            continue;
        const auto beat = result.beats.find (start);
        ASSERT_NE (beat, result.beats.end()) << start.inSeconds();
        EXPECT_EQ (beat->second, 0) << "section " << section.label << " at " << start.inSeconds() << " s";
    }
}

