// Downbeat and section analysis of the bar and beat grid library, and its interface, on a synthetic song
// of known arrangement.

#include "dsp/rhythm/MettraResult.h"
#include "dsp/rhythm/Ostinel.h"
#include "dsp/rhythm/OstinelCodes.h"
#include "dsp/rhythm/OstinelResultIf.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using vmrOstinel::Ostinel;

// The song: eighth-note marks every 0.2 s (150 BPM), 8 marks per 4/4 bar of 1.6 s, and six parts of
// 8 bars each, A B A B C B (76.8 s). Every part holds a chord of its own with a timbre of its own.
constexpr double sampleRate = 16000.0;
constexpr double markSeconds = 0.2;
constexpr int marksPerBar = 8;
constexpr double barSeconds = markSeconds * marksPerBar;
constexpr int barsPerPart = 8;
const std::string arrangement = "ABABCB";
const int numMarks = static_cast<int> (arrangement.size()) * barsPerPart * marksPerBar;

/** How the song is played: whether each part alternates two chords bar by bar, which mark of the bar
    carries the pulse's accent (-1: none), and the parts in order. */
struct Playing
{
    bool alternateChords = false;
    int accentedMark = 0;
    std::string parts = arrangement;
};

std::vector<float> renderSong (const Playing& playing)
{
    const bool alternateChords = playing.alternateChords;
    // Each part holds a chord (or alternates two chords bar by bar) with a timbre of its own (harmonic
    // count and roll-off).
    struct Part
    {
        double chords[2][3];
        int harmonics;
        double rolloff; // amplitude of harmonic h is h^-rolloff
        bool oddOnly;
    };
    const Part a { { { 261.63, 329.63, 392.00 }, { 196.00, 246.94, 293.66 } }, 8, 1.0, false };
    const Part b { { { 110.00, 130.81, 164.81 }, { 87.31, 110.00, 130.81 } }, 8, 2.0, false };
    const Part c { { { 293.66, 369.99, 440.00 }, { 329.63, 415.30, 493.88 } }, 9, 1.0, true };

    const auto markLength = static_cast<std::size_t> (markSeconds * sampleRate);
    const std::size_t barLength = markLength * marksPerBar;
    const std::size_t numBars = playing.parts.size() * barsPerPart;
    std::vector<float> song (barLength * numBars, 0.0f);
    const double twoPi = 6.283185307179586;
    for (std::size_t bar = 0; bar < numBars; ++bar)
    {
        const char name = playing.parts[bar / barsPerPart];
        const Part& part = name == 'A' ? a : (name == 'B' ? b : c);
        const double start = static_cast<double> (bar * barLength) / sampleRate;
        float* out = song.data() + bar * barLength;
        for (const double f : part.chords[alternateChords ? bar % 2 : 0])
            for (int h = 1; h <= part.harmonics; ++h)
            {
                if (part.oddOnly && h % 2 == 0)
                    continue;
                // A rotating phasor instead of a sine per sample; double precision keeps it on the circle.
                const double w = twoPi * f * h / sampleRate;
                const double gain = 0.08 / std::pow (h, part.rolloff);
                const double stepCos = std::cos (w), stepSin = std::sin (w);
                double re = std::cos (twoPi * f * h * start), im = std::sin (twoPi * f * h * start);
                for (std::size_t i = 0; i < barLength; ++i)
                {
                    out[i] += static_cast<float> (gain * im);
                    const double nextRe = re * stepCos - im * stepSin;
                    im = re * stepSin + im * stepCos;
                    re = nextRe;
                }
            }
    }

    // An eighth-note pulse: every mark swells and decays, the bar's first one louder, with a short burst
    // of seeded noise like a hi-hat.
    const auto noise = lirado::test::makeNoise (2718, song.size(), 1.0f);
    for (std::size_t i = 0; i < song.size(); ++i)
    {
        const std::size_t mark = i / markLength;
        const double sinceMark = static_cast<double> (i % markLength) / sampleRate;
        const double accent = static_cast<int> (mark % marksPerBar) == playing.accentedMark ? 1.3 : 1.0;
        const double envelope = accent * (0.6 + 0.4 * std::exp (-sinceMark / 0.08));
        const double hat = 0.1 * std::exp (-sinceMark / 0.01);
        song[i] = static_cast<float> (envelope * song[i] + hat * noise[i] + 0.01 * noise[song.size() - 1 - i]);
    }
    return song;
}

struct Library
{
    explicit Library (float rate = static_cast<float> (sampleRate)) { code = OstinelIf::CreateInstance (library, rate, 1); }
    ~Library() { OstinelIf::DestroyInstance (library); }
    Library (const Library&) = delete;
    Library& operator= (const Library&) = delete;
    OstinelIf* operator->() const { return library; }
    Ostinel& impl() const { return *static_cast<Ostinel*> (library); }

    OstinelIf* library = nullptr;
    int code = -1;
};

struct Result
{
    Result() { OstinelResultIf::CreateInstance (result); }
    ~Result() { OstinelResultIf::DestroyInstance (result); }
    Result (const Result&) = delete;
    Result& operator= (const Result&) = delete;
    OstinelResultIf* result = nullptr;
};

struct BeatGrid
{
    // `count` marks every `spacing` seconds from `start`.
    BeatGrid (int count, int beatsPerBar, int firstDownbeat, double spacing = markSeconds, double start = 0.0)
    {
        CMettraResultIf::CreateInstance (grid);
        grid->SetTempo (static_cast<float> (60.0 / spacing));
        grid->SetBeatsPerBar (beatsPerBar);
        grid->SetFirstDownbeatIndex (firstDownbeat);
        if (count > 0)
        {
            grid->SetNumBeats (count);
            for (int i = 0; i < count; ++i)
                grid->SetBeat (i, static_cast<float> (start + spacing * i), static_cast<float> (60.0 / spacing), 1.0f);
        }
    }
    ~BeatGrid() { CMettraResultIf::DestroyInstance (grid); }
    BeatGrid (const BeatGrid&) = delete;
    BeatGrid& operator= (const BeatGrid&) = delete;
    CMettraResultIf* grid = nullptr;
};

std::vector<OstinelSegment> segmentsOf (OstinelIf& library)
{
    Result r;
    EXPECT_EQ (library.GetResult (r.result), 0);
    std::vector<OstinelSegment> out;
    for (int i = 0; i < r.result->GetNumSegments(); ++i)
        out.push_back (r.result->GetSegment (i));
    return out;
}

class OstinelSong : public testing::Test
{
protected:
    // Rendering and listening happen once; every test restores the features from the chunk.
    static void SetUpTestSuite()
    {
        const auto song = renderSong (Playing {});
        Library writer;
        ASSERT_EQ (writer.code, 0);
        const float* channel[1] = { nullptr };
        for (std::size_t offset = 0; offset < song.size(); offset += 1024)
        {
            channel[0] = song.data() + offset;
            ASSERT_EQ (writer->Process (channel, static_cast<int> (std::min<std::size_t> (1024, song.size() - offset))), 0);
        }
        ASSERT_EQ (writer->FinishProcess(), 0);
        chunk().resize (static_cast<std::size_t> (writer->GetDataChunkSize()));
        writer->GetDataChunk (chunk().data());
    }

    static std::vector<unsigned char>& chunk()
    {
        static std::vector<unsigned char> bytes;
        return bytes;
    }

    static void restore (Library& library)
    {
        ASSERT_EQ (library->SetDataChunk (chunk().data(), static_cast<unsigned> (chunk().size())), 0);
    }
};
} // namespace

// The system's grid of eighth-note marks: boundaries within one bar of the arrangement's, the repeated
// parts sharing labels, and the one-off part C taking the label of a part it resembles by the votes.
TEST_F (OstinelSong, SectionsFollowTheArrangement)
{
    Library library;
    restore (library);
    BeatGrid marks (numMarks, marksPerBar, 0);
    ASSERT_EQ (library->Analyse (marks.grid, false, 10), 0);
    EXPECT_EQ (library->GetDownbeatIndex() % marksPerBar, 0) << "the downbeat falls on a bar line";
    EXPECT_EQ (library.impl().GetBarPeriod(), 4) << "8 marks per bar: one bar of 4 units";

    const auto segments = segmentsOf (*library.library);
    ASSERT_EQ (segments.size(), arrangement.size());
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        const double truth = barSeconds * barsPerPart * static_cast<double> (i);
        EXPECT_NEAR (segments[i].startSeconds, truth, barSeconds) << "boundary " << i;
        EXPECT_EQ (library.impl().GetSegmentStartUnit (static_cast<int> (i)) % 4, 0) << "snapped to whole bars";
    }
    EXPECT_EQ (segments[0].label, 1);
    EXPECT_EQ (segments[2].label, segments[0].label) << "A";
    EXPECT_EQ (segments[1].label, 2);
    EXPECT_EQ (segments[3].label, segments[1].label) << "B";
    EXPECT_EQ (segments[5].label, segments[1].label) << "B";
    EXPECT_TRUE (segments[4].label == segments[0].label || segments[4].label == segments[1].label) << segments[4].label;

    // The unit at 30 s (second A) matches a unit of the first A, and a time in the first A is found for it.
    const float matchedUnit = library->GetMatchingUnit (30.0f);
    EXPECT_GE (matchedUnit, 0.0f);
    EXPECT_LT (matchedUnit, static_cast<float> (barsPerPart * 4));
    const float matchedTime = library->GetMatchingTime (30.0f, 5.0f);
    EXPECT_GE (matchedTime, 0.0f);
    EXPECT_LT (matchedTime, barSeconds * barsPerPart);
}

// A grid that starts mid-bar (its first mark at 1.0 s, five marks into the song, so the bar lines fall on
// its marks 3, 11, ...). Wherever on the right level of the grid the tracker puts its downbeat, the bar
// analysis finds the bar line at mark 3 and the sections follow the arrangement; a tracker on the other
// level (its downbeat on an off-beat mark of the song) keeps its beats: the bar analysis never moves the
// downbeat by one mark.
TEST_F (OstinelSong, DownbeatOfAGridThatStartsMidBar)
{
    struct Case
    {
        int trackerDownbeat;
        int expected; // -1: any mark of the tracker's parity
    };
    for (const auto& c : { Case { 3, 3 }, Case { 1, 3 }, Case { 7, 3 }, Case { 0, -1 }, Case { 6, -1 } })
    {
        SCOPED_TRACE (c.trackerDownbeat);
        Library library;
        restore (library);
        BeatGrid marks (numMarks - 5, marksPerBar, c.trackerDownbeat, markSeconds, 5 * markSeconds);
        ASSERT_EQ (library->Analyse (marks.grid, false, 10), 0);
        const int downbeat = library->GetDownbeatIndex();
        if (c.expected >= 0)
            EXPECT_EQ (downbeat, c.expected);
        else
            EXPECT_EQ ((downbeat - c.trackerDownbeat) % 2, 0) << downbeat;
        if (downbeat != 3)
            continue;
        const auto segments = segmentsOf (*library.library);
        ASSERT_EQ (segments.size(), arrangement.size());
        for (std::size_t i = 0; i < segments.size(); ++i)
            EXPECT_NEAR (segments[i].startSeconds, barSeconds * barsPerPart * static_cast<double> (i), barSeconds + 1e-3) << i;
        EXPECT_EQ (segments[2].label, segments[0].label);
        EXPECT_EQ (segments[3].label, segments[1].label);
        EXPECT_EQ (segments[5].label, segments[1].label);
    }
}

namespace
{
/** Listens to `song` once and analyses it on a grid of its marks from 0 s with the given bar. */
int analyseOnMarks (const std::vector<float>& song, int beatsPerBar, int trackerDownbeat, Library& library)
{
    const float* channel[1] = { song.data() };
    EXPECT_EQ (library->Process (channel, static_cast<int> (song.size())), 0);
    EXPECT_EQ (library->FinishProcess(), 0);
    const auto marksInSong = static_cast<int> (static_cast<double> (song.size()) / sampleRate / markSeconds);
    BeatGrid marks (marksInSong, beatsPerBar, trackerDownbeat);
    return library->Analyse (marks.grid, false, 10);
}
} // namespace

// The loudest accent of every bar on an off-beat mark (the "and" of one, or of two), in the arrangement
// and in a song of one part: the bar analysis keeps the downbeat on a beat of the tracker's level, and the
// sections start on its bar lines.
TEST (OstinelSongWithOffBeatAccent, KeepsTheDownbeatOnTheBeat)
{
    for (const auto& parts : { arrangement, std::string ("AAAAAA") })
        for (const int accentedMark : { 1, 3 })
        {
            SCOPED_TRACE (parts + ", accent on mark " + std::to_string (accentedMark));
            Playing playing;
            playing.accentedMark = accentedMark;
            playing.parts = parts;
            Library library;
            ASSERT_EQ (analyseOnMarks (renderSong (playing), marksPerBar, 0, library), 0);
            const int downbeat = library->GetDownbeatIndex();
            EXPECT_EQ (downbeat % 2, 0) << downbeat;

            for (const auto& segment : segmentsOf (*library.library))
            {
                const double bars = (segment.startSeconds - downbeat * markSeconds) / barSeconds;
                EXPECT_NEAR (bars, std::round (bars), 1e-3) << segment.startSeconds;
            }
        }
}

// A steady song (one part, no accent) shows no bar: whatever downbeat the tracker reports stays, for
// bars of 8 and of 6 marks.
TEST (OstinelSteadySong, KeepsTheTrackersDownbeat)
{
    Playing playing;
    playing.accentedMark = -1;
    playing.parts = "AAAAAA";
    const auto song = renderSong (playing);
    for (const int beatsPerBar : { 8, 6 })
        for (int trackerDownbeat = 0; trackerDownbeat < beatsPerBar; ++trackerDownbeat)
        {
            SCOPED_TRACE (std::to_string (beatsPerBar) + " marks per bar, tracker's downbeat " + std::to_string (trackerDownbeat));
            Library library;
            ASSERT_EQ (analyseOnMarks (song, beatsPerBar, trackerDownbeat, library), 0);
            EXPECT_EQ (library->GetDownbeatIndex() % beatsPerBar, trackerDownbeat);
        }
}

// Parts whose chords alternate bar by bar: the arrangement's boundaries are the strong ones, with the same
// labelling; the novelty near the song's start (where the kernel window is padded) adds weak boundaries
// just above the 0.001 threshold, which the pruning keeps while fewer than maxSegments sections exist.
TEST (OstinelSongWithChordChanges, StrongBoundariesFollowTheArrangement)
{
    const auto song = renderSong (Playing { true });
    Library library;
    const float* channel[1] = { song.data() };
    ASSERT_EQ (library->Process (channel, static_cast<int> (song.size())), 0);
    ASSERT_EQ (library->FinishProcess(), 0);
    BeatGrid marks (numMarks, marksPerBar, 0);
    ASSERT_EQ (library->Analyse (marks.grid, false, 10), 0);
    EXPECT_EQ (library->GetDownbeatIndex(), 0);

    const auto segments = segmentsOf (*library.library);
    std::vector<OstinelSegment> strong;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        const float strength = library.impl().GetSegmentStrength (static_cast<int> (i));
        if (i == 0 || strength >= 0.1f)
            strong.push_back (segments[i]);
        else
            EXPECT_LT (strength, 0.01f) << "boundary at " << segments[i].startSeconds << " s";
    }
    ASSERT_EQ (strong.size(), arrangement.size());
    for (std::size_t i = 0; i < strong.size(); ++i)
        EXPECT_NEAR (strong[i].startSeconds, barSeconds * barsPerPart * static_cast<double> (i), barSeconds + 1e-3) << i;
    EXPECT_EQ (strong[2].label, strong[0].label);
    EXPECT_EQ (strong[3].label, strong[1].label);
    EXPECT_EQ (strong[5].label, strong[1].label);
    EXPECT_NE (strong[1].label, strong[0].label);
}

TEST_F (OstinelSong, ChunkReadBackGivesTheSameAnalysis)
{
    Library first;
    restore (first);
    BeatGrid marks (numMarks, marksPerBar, 0);
    ASSERT_EQ (first->Analyse (marks.grid, false, 10), 0);

    std::vector<unsigned char> bytes (static_cast<std::size_t> (first->GetDataChunkSize()));
    first->GetDataChunk (bytes.data());
    Library second;
    ASSERT_EQ (second->SetDataChunk (bytes.data(), static_cast<unsigned> (bytes.size())), 0);
    ASSERT_EQ (second->Analyse (marks.grid, false, 10), 0);

    EXPECT_EQ (second->GetDownbeatIndex(), first->GetDownbeatIndex());
    const auto a = segmentsOf (*first.library);
    const auto b = segmentsOf (*second.library);
    ASSERT_EQ (a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].startSeconds, b[i].startSeconds);
        EXPECT_EQ (a[i].label, b[i].label);
    }
}

// Beats per bar 4, 3, 6, 7 give bar periods of 8, 6, 6, 7 beats for the downbeat and boundary grids of
// 4, 3, 3, 7 units; every boundary lies on the grid.
TEST_F (OstinelSong, GridStepFollowsTheBeatsPerBar)
{
    const int expected[][2] = { { 4, 4 }, { 3, 3 }, { 6, 3 }, { 7, 7 }, { 8, 4 } };
    for (const auto& row : expected)
    {
        SCOPED_TRACE (row[0]);
        Library library;
        restore (library);
        BeatGrid marks (numMarks, row[0], 0);
        ASSERT_EQ (library->Analyse (marks.grid, false, 0), 0);
        EXPECT_EQ (library.impl().GetBarPeriod(), row[1]);
        const int period = row[0] < 6 ? 2 * row[0] : row[0];
        EXPECT_LT (library->GetDownbeatIndex(), period);
        const int count = static_cast<int> (segmentsOf (*library.library).size());
        for (int i = 0; i < count; ++i)
            EXPECT_EQ (library.impl().GetSegmentStartUnit (i) % row[1], 0) << i;
    }
}

// Too little material: fewer than 18 beats fail the beat summary; 80 units after the downbeat (161 beats)
// give fewer than 64 boundary novelty values, 81 units (162 beats) are enough.
TEST_F (OstinelSong, MaterialThresholds)
{
    struct Case
    {
        int beats;
        int code;
    };
    const Case cases[] = { { 17, 5 }, { 18, 5 }, { 161, 5 }, { 162, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beats);
        Library library;
        restore (library);
        BeatGrid marks (c.beats, marksPerBar, 0);
        EXPECT_EQ (library->Analyse (marks.grid, true, 0), c.code);
        if (c.code == 0)
        {
            EXPECT_EQ (library.impl().GetNumUnits(), 81);
        }
        else
        {
            EXPECT_EQ (library->GetDownbeatIndex(), -1);
        }
    }
}

TEST_F (OstinelSong, KeptDownbeatStartsTheUnits)
{
    Library library;
    restore (library);
    BeatGrid marks (numMarks, marksPerBar, 3);
    ASSERT_EQ (library->Analyse (marks.grid, true, 10), 0);
    EXPECT_EQ (library->GetDownbeatIndex(), 3);
    EXPECT_EQ (library.impl().GetNumUnits(), (numMarks - 3) / 2);
    const auto segments = segmentsOf (*library.library);
    ASSERT_FALSE (segments.empty());
    EXPECT_FLOAT_EQ (segments[0].startSeconds, static_cast<float> (3 * markSeconds)) << "unit 0 starts at beat 3";
}

// Without a beat grid the frames stand in for beats: period 1, downbeat 0, every frame pair a unit.
TEST_F (OstinelSong, FramesStandInForAMissingGrid)
{
    for (const bool useEmptyGrid : { false, true })
    {
        Library library;
        restore (library);
        BeatGrid empty (0, marksPerBar, 0);
        ASSERT_EQ (library->Analyse (useEmptyGrid ? empty.grid : nullptr, true, 10), 0);
        EXPECT_EQ (library->GetDownbeatIndex(), 0);
        EXPECT_EQ (library.impl().GetBarPeriod(), 1);
        const int frames = library.impl().GetFrames().GetNumFrames();
        EXPECT_EQ (library.impl().GetNumUnits(), frames / 2);
        const auto segments = segmentsOf (*library.library);
        ASSERT_FALSE (segments.empty());
        EXPECT_EQ (segments[0].startSeconds, library.impl().GetFrames().GetTime (0));
    }
}

// Without a grid the label matrix compares every unit with every other one: an hour of frames (here the
// song's frames repeated, later copies shifted in time) is thinned to at most maxFramesWithoutGrid stand-in
// beats, evenly spaced over the whole song, instead of a matrix of gigabytes.
TEST_F (OstinelSong, LongSongWithoutAGridAnalysesABoundedNumberOfUnits)
{
    constexpr std::size_t headerBytes = 12;
    const auto& songChunk = chunk();
    Library reader;
    restore (reader);
    const int songFrames = reader.impl().GetFrames().GetNumFrames();
    const auto frameBytes = (songChunk.size() - headerBytes) / static_cast<std::size_t> (songFrames);
    const float songSeconds = reader.impl().GetFrames().GetTime (songFrames - 1) + 0.05f;
    const int copies = 3600 / static_cast<int> (songSeconds) + 1;

    // The chunk's words are big-endian.
    const auto readWord = [] (const unsigned char* at)
    { return (std::uint32_t (at[0]) << 24) | (std::uint32_t (at[1]) << 16) | (std::uint32_t (at[2]) << 8) | std::uint32_t (at[3]); };
    const auto writeWord = [] (unsigned char* at, std::uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<unsigned char> (word >> (24 - 8 * i));
    };

    std::vector<unsigned char> longChunk (songChunk.begin(), songChunk.begin() + headerBytes);
    const auto totalFrames = static_cast<std::uint32_t> (songFrames * copies);
    writeWord (longChunk.data() + 8, totalFrames);
    for (int copy = 0; copy < copies; ++copy)
    {
        for (int k = 0; k < songFrames; ++k)
        {
            const auto* frame = songChunk.data() + headerBytes + static_cast<std::size_t> (k) * frameBytes;
            const auto at = longChunk.size();
            longChunk.insert (longChunk.end(), frame, frame + frameBytes);
            auto bits = readWord (longChunk.data() + at + frameBytes - 4);
            float time = 0.0f;
            std::memcpy (&time, &bits, 4);
            time += static_cast<float> (copy) * songSeconds;
            std::memcpy (&bits, &time, 4);
            writeWord (longChunk.data() + at + frameBytes - 4, bits);
        }
    }

    Library library;
    ASSERT_EQ (library->SetDataChunk (longChunk.data(), static_cast<unsigned> (longChunk.size())), 0);
    ASSERT_EQ (library.impl().GetFrames().GetNumFrames(), static_cast<int> (totalFrames));
    ASSERT_GT (static_cast<int> (totalFrames), 8 * vmrOstinel::Ostinel::maxFramesWithoutGrid);
    ASSERT_EQ (library->Analyse (nullptr, true, 10), 0);
    EXPECT_LE (library.impl().GetNumUnits(), vmrOstinel::Ostinel::maxFramesWithoutGrid / 2);
    EXPECT_GT (library.impl().GetNumUnits(), vmrOstinel::Ostinel::maxFramesWithoutGrid / 4);
    const auto segments = segmentsOf (*library.library);
    ASSERT_FALSE (segments.empty());
    EXPECT_GT (segments.back().startSeconds, 1800.0f); // boundaries reach the song's second half
}

// A grid without a bar length, or whose first downbeat is not one of its beats, is refused before anything
// divides by the period; a failed analysis keeps the previous result.
TEST_F (OstinelSong, UnusableGridsAreRefusedAndKeepThePreviousResult)
{
    Library library;
    restore (library);
    BeatGrid good (numMarks, marksPerBar, 0);
    ASSERT_EQ (library->Analyse (good.grid, false, 10), 0);
    const auto before = segmentsOf (*library.library);
    const int downbeat = library->GetDownbeatIndex();

    BeatGrid noBar (numMarks, 0, 0);
    BeatGrid downbeatAtEnd (numMarks, marksPerBar, numMarks);
    BeatGrid downbeatBeyond (numMarks, marksPerBar, numMarks + 5);
    BeatGrid fewBeats (100, marksPerBar, 0);
    BeatGrid hugeBar (numMarks, 1 << 30, 0);
    for (CMettraResultIf* grid : { noBar.grid, downbeatAtEnd.grid, downbeatBeyond.grid, fewBeats.grid, hugeBar.grid })
    {
        for (const bool keep : { false, true })
        {
            EXPECT_EQ (library->Analyse (grid, keep, 10), 5);
            EXPECT_EQ (library->GetDownbeatIndex(), downbeat);
            const auto after = segmentsOf (*library.library);
            ASSERT_EQ (after.size(), before.size());
            for (std::size_t i = 0; i < after.size(); ++i)
                EXPECT_EQ (after[i].startSeconds, before[i].startSeconds);
        }
    }
    EXPECT_EQ (library->FinishProcess(), 7);
}

TEST (OstinelInterface, VersionAndDestroy)
{
    const std::string joined = std::to_string (OstinelIf::GetVersion (0)) + "." + std::to_string (OstinelIf::GetVersion (1)) + "."
                               + std::to_string (OstinelIf::GetVersion (2)) + "." + std::to_string (OstinelIf::GetVersion (3));
    EXPECT_EQ (joined, "1.1.3.27672");
    EXPECT_EQ (OstinelIf::GetVersion (4), 0);
    EXPECT_EQ (OstinelIf::GetVersion (-1), 0);

    OstinelIf* none = nullptr;
    EXPECT_EQ (OstinelIf::DestroyInstance (none), 2);
    OstinelResultIf* noResult = nullptr;
    EXPECT_FALSE (OstinelResultIf::DestroyInstance (noResult));
    ASSERT_TRUE (OstinelResultIf::CreateInstance (noResult));
    EXPECT_EQ (noResult->GetNumSegments(), 0);
    EXPECT_TRUE (OstinelResultIf::DestroyInstance (noResult));
    EXPECT_EQ (noResult, nullptr);

    OstinelIf* uninitialised = nullptr;
    EXPECT_EQ (OstinelIf::CreateInstance (uninitialised, 0.0f, 1), 2);
    EXPECT_EQ (OstinelIf::DestroyInstance (uninitialised), 0);
    EXPECT_EQ (uninitialised, nullptr);
}

TEST (OstinelInterface, StateBeforeAnyAnalysis)
{
    Library library (44100.0f);
    ASSERT_EQ (library.code, 0);
    EXPECT_EQ (library->GetDownbeatIndex(), -1);
    EXPECT_EQ (library->GetMatchingUnit (1.0f), -1.0f);
    EXPECT_EQ (library->GetMatchingTime (1.0f, 2.0f), -1.0f);
    EXPECT_EQ (library->GetDataChunkSize(), 0);
    unsigned char untouched[16] = { 0xAB };
    library->GetDataChunk (untouched);
    EXPECT_EQ (untouched[0], 0xAB) << "nothing written before the features are ready";

    Result r;
    EXPECT_EQ (library->GetResult (r.result), 3);
    EXPECT_EQ (r.result->GetNumSegments(), 0);
    EXPECT_EQ (r.result->GetSegment (0).startSeconds, -1.0f);
    EXPECT_EQ (r.result->GetSegment (0).label, 0);

    // The limit is stored before the feature check; 0 keeps it.
    EXPECT_EQ (library.impl().GetMaxSegments(), 65536);
    EXPECT_EQ (library->Analyse (nullptr, false, 0), 4);
    EXPECT_EQ (library.impl().GetMaxSegments(), 65536);
    EXPECT_EQ (library->Analyse (nullptr, false, 3), 4);
    EXPECT_EQ (library.impl().GetMaxSegments(), 3);
    EXPECT_EQ (library->Analyse (nullptr, false, -2), 4);
    EXPECT_EQ (library.impl().GetMaxSegments(), 3);
}

TEST_F (OstinelSong, ResultObjectChecks)
{
    Library library;
    restore (library);
    BeatGrid marks (numMarks, marksPerBar, 0);
    ASSERT_EQ (library->Analyse (marks.grid, false, 10), 0);
    EXPECT_EQ (library->GetResult (nullptr), 2);

    Result r;
    ASSERT_EQ (library->GetResult (r.result), 0);
    const int count = r.result->GetNumSegments();
    ASSERT_GT (count, 0);
    for (const int outside : { -1, count, count + 100 })
    {
        EXPECT_EQ (r.result->GetSegment (outside).startSeconds, -1.0f);
        EXPECT_EQ (r.result->GetSegment (outside).label, 0);
    }
}
