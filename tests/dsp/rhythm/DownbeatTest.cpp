/*
 * Tests the bar estimator CDownbeat, from its return codes to a full estimate on a drum track,
 * along with the bass and chroma features measured on their own. The working order is SetOnsets,
 * SetWindow, AddAudio in blocks until the window is covered, Estimate, then GetEstimate; calls
 * made too early are answered with a code. SetWindow already derives the time grid and the range
 * of bar lags from the onset intervals, so those can be read before audio arrives. Expected values
 * come from formulas or from the known layout of the synthetic signals.
 */
#include "dsp/rhythm/BassIntensity.h"
#include "dsp/rhythm/Chroma.h"
#include "dsp/rhythm/Downbeat.h"
#include "dsp/rhythm/MettraCodes.h"

#include "AnalysisSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<CDownbeat> makeDownbeat (int fs)
{
    std::unique_ptr<CDownbeat> downbeat;
    EXPECT_EQ (CDownbeat::Create (downbeat, fs, 1), 0);
    return downbeat;
}

std::vector<BeatMark> marksAt (const std::vector<int>& positions)
{
    std::vector<BeatMark> marks;
    for (const int p : positions)
        marks.push_back ({ p, 1.0f, 0.0f, 0.0f });
    return marks;
}

std::vector<int> evenlySpaced (int first, int interval, int count)
{
    std::vector<int> positions;
    for (int i = 0; i < count; ++i)
        positions.push_back (first + i * interval);
    return positions;
}

// Delivers the signal in order without gaps, the last block being shorter: 88200 samples make 86
// blocks of 1024 and one of 136. A failed ASSERT leaves this helper but not the calling test.
void feed (CDownbeat& downbeat, const std::vector<float>& signal, int blockFrames = 1024)
{
    for (std::size_t start = 0; start < signal.size(); start += static_cast<std::size_t> (blockFrames))
    {
        const float* channel = signal.data() + start;
        const int frames = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (blockFrames), signal.size() - start));
        ASSERT_EQ (downbeat.AddAudio (&channel, frames), 0);
    }
}
} // namespace

TEST (Downbeat, CodesFollowTheCallOrder)
{
    std::unique_ptr<CDownbeat> downbeat;
    EXPECT_EQ (CDownbeat::Create (downbeat, 8000, 1), MettraCodes::kSampleRateTooLow);
    // A refused Create leaves the pointer empty.
    EXPECT_EQ (downbeat, nullptr);
    EXPECT_EQ (CDownbeat::Create (downbeat, 44100, 0), MettraCodes::kNoChannels);
    EXPECT_EQ (downbeat, nullptr);

    downbeat = makeDownbeat (44100);
    const float silence[1024] {};
    const float* channel = silence;
    BarEstimate estimate;
    EXPECT_EQ (downbeat->SetWindow (0, 44100), MettraCodes::kNotAllowed);
    EXPECT_EQ (downbeat->AddAudio (&channel, 1024), MettraCodes::kNotAllowed);
    EXPECT_EQ (downbeat->Estimate(), MettraCodes::kNotAllowed);
    EXPECT_EQ (downbeat->GetEstimate (&estimate), MettraCodes::kNotAllowed);
    // A null list is an error only together with a count other than 0; a count of 0 is a valid
    // empty list.
    EXPECT_EQ (downbeat->SetOnsets (nullptr, 3), MettraCodes::kInvalidArgument);
    EXPECT_EQ (downbeat->SetOnsets (nullptr, -1), MettraCodes::kInvalidArgument);
    EXPECT_EQ (downbeat->SetOnsets (nullptr, 0), 0);

    const auto marks = marksAt (evenlySpaced (1000, 22050, 20));
    ASSERT_EQ (downbeat->SetOnsets (marks.data(), static_cast<int> (marks.size())), 0);
    EXPECT_EQ (downbeat->SetWindow (-1, 100), MettraCodes::kInvalidArgument);
    // A window of length 0 is accepted, yet audio is still refused after it.
    EXPECT_EQ (downbeat->SetWindow (0, 0), 0);
    EXPECT_EQ (downbeat->AddAudio (&channel, 1024), MettraCodes::kNotAllowed);
    // A window holding one onset has no interval to measure: it is refused and its audio ignored.
    EXPECT_EQ (downbeat->SetWindow (0, 2000), MettraCodes::kNotAllowed);
    EXPECT_EQ (downbeat->AddAudio (&channel, 1024), 0);
    EXPECT_EQ (downbeat->Estimate(), MettraCodes::kNotAllowed);

    ASSERT_EQ (downbeat->SetWindow (0, 10 * 44100), 0);
    EXPECT_EQ (downbeat->AddAudio (nullptr, 1024), MettraCodes::kInvalidArgument);
    EXPECT_EQ (downbeat->AddAudio (&channel, CDownbeat::kMaxBlockFrames + 1), MettraCodes::kInvalidArgument);
    EXPECT_EQ (downbeat->AddAudio (&channel, 1024), 0);
    // The window asks for 441000 samples and has received 1024, so there is nothing complete to
    // estimate from.
    EXPECT_EQ (downbeat->Estimate(), MettraCodes::kNotAllowed);
    // While no estimate exists, even a null target gets kNotAllowed rather than kInvalidArgument.
    EXPECT_EQ (downbeat->GetEstimate (nullptr), MettraCodes::kNotAllowed);
}

TEST (Downbeat, GridPeriodFromTheOnsetIntervals)
{
    struct Case
    {
        const char* name;
        int fs;
        std::vector<int> intervals;
        double gridPeriod;
        // Both lags come out one below the whole number of grid periods: 0.75 s at 44.1 kHz is
        // 33075 samples or 24 periods of 1378.125, giving 23, and 4 s is 128 periods, giving 127.
        int minLag, maxLag;
    };
    // Expands pairs of interval and count, so { 26460, 12 }, { 8820, 6 } becomes twelve long
    // intervals followed by six short ones.
    auto repeat = [] (std::initializer_list<std::pair<int, int>> parts) {
        std::vector<int> out;
        for (const auto& [interval, count] : parts)
            out.insert (out.end(), static_cast<std::size_t> (count), interval);
        return out;
    };
    // Expected values by hand: the histogram's shortest qualifying sub-multiple of the mode interval,
    // halved while above 31.25 ms; bar lags for 0.75 s to 4 s.
    const Case cases[] = {
        // equal spacing: one histogram bin; 22050 halved four times
        { "500 ms", 44100, repeat ({ { 22050, 40 } }), 1378.125, 23, 127 },
        // 300 ms at 48 kHz: 14400 halved four times to 900 (1500 is the limit)
        { "300 ms at 48k", 48000, repeat ({ { 14400, 40 } }), 900.0, 39, 212 },
        // mode 600 ms with a third of the count at 200 ms: the third (8820) wins, halved three times
        { "600 ms with 200 ms", 44100, repeat ({ { 26460, 12 }, { 8820, 6 } }), 1102.5, 29, 159 },
        // 200 ms too rare (below a third of the mode's count): the mode 26460 halved five times
        { "600 ms alone", 44100, repeat ({ { 26460, 12 }, { 8820, 2 } }), 826.875, 39, 212 },
        // intervals below 10 ms do not count
        { "with 5 ms", 44100, repeat ({ { 22050, 20 }, { 220, 5 } }), 1378.125, 23, 127 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> positions { 500 };
        for (const int interval : c.intervals)
            positions.push_back (positions.back() + interval);
        auto downbeat = makeDownbeat (c.fs);
        const auto marks = marksAt (positions);
        ASSERT_EQ (downbeat->SetOnsets (marks.data(), static_cast<int> (marks.size())), 0);
        // The end lies 100 samples past the last onset because an onset exactly on the edge would
        // not be counted.
        ASSERT_EQ (downbeat->SetWindow (0, positions.back() + 100), 0);
        EXPECT_DOUBLE_EQ (downbeat->GetGridPeriod(), c.gridPeriod);
        EXPECT_EQ (downbeat->GetMinLag(), c.minLag);
        EXPECT_EQ (downbeat->GetMaxLag(), c.maxLag);
        // One frame per grid period between the first and last onset, plus one for the starting
        // frame: 40 * 22050 / 1378.125 = 640, so 641 frames.
        EXPECT_EQ (downbeat->GetNumFrames(), static_cast<int> (std::floor ((positions.back() - positions.front()) / c.gridPeriod) + 1));
        EXPECT_EQ (downbeat->GetFirstOnset(), 0);
        EXPECT_EQ (downbeat->GetLastOnset(), static_cast<int> (positions.size()) - 1);
    }
}

TEST (Downbeat, WindowSelectsOnsetsStrictlyInsideAndRefusesOversizedGrids)
{
    auto downbeat = makeDownbeat (44100);
    const auto marks = marksAt (evenlySpaced (0, 22050, 20));
    ASSERT_EQ (downbeat->SetOnsets (marks.data(), 20), 0);
    // Onset 2 sits exactly on the start and is left out; onset 6 sits exactly on the end and is left out.
    ASSERT_EQ (downbeat->SetWindow (2 * 22050, 4 * 22050), 0);
    EXPECT_EQ (downbeat->GetFirstOnset(), 3);
    EXPECT_EQ (downbeat->GetLastOnset(), 5);

    // More onsets than the per-onset arrays hold.
    const auto dense = marksAt (evenlySpaced (100, 441, CDownbeat::kArraySize + 10));
    ASSERT_EQ (downbeat->SetOnsets (dense.data(), static_cast<int> (dense.size())), 0);
    EXPECT_EQ (downbeat->SetWindow (0, 441 * (CDownbeat::kArraySize + 20)), MettraCodes::kInvalidArgument);

    // Few onsets, but a 20 ms grid over a span of more than 32768 frames.
    std::vector<int> positions = evenlySpaced (100, 882, 100);
    // The span comes to 32262318 samples, which at 882 per frame is 36579 frames.
    for (int i = 0; i < 30; ++i)
        positions.push_back (positions.back() + 1000000 + i * 5000);
    const auto sparse = marksAt (positions);
    ASSERT_EQ (downbeat->SetOnsets (sparse.data(), static_cast<int> (sparse.size())), 0);
    EXPECT_EQ (downbeat->SetWindow (0, positions.back() + 10), MettraCodes::kInvalidArgument);
    // A refused window leaves nothing to estimate from.
    EXPECT_EQ (downbeat->Estimate(), MettraCodes::kNotAllowed);
}

TEST (Downbeat, BassLevelIsTheLowPassedRmsAroundEachOnset)
{
    // Truth: RMS of a sine through a second-order Butterworth low-pass at 100 Hz,
    // |H(f)| = 1 / sqrt (1 + (f / 100)^4); the 80 ms window holds whole periods of these tones.
    struct Case
    {
        double frequencyHz;
        double amplitude;
    };
    const int fs = 44100;
    const Case cases[] = { { 0.0, 0.5 }, { 50.0, 1.0 }, { 100.0, 1.0 }, { 400.0, 1.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequencyHz);
        const double gain = 1.0 / std::sqrt (1.0 + std::pow (c.frequencyHz / 100.0, 4.0));
        // A constant has an RMS equal to its amplitude, a sine its amplitude over the square root
        // of 2. At 100 Hz the filter also takes 0.7071, which gives 0.5; at 400 Hz the gain is
        // about 0.062.
        const double expected = c.frequencyHz == 0.0 ? c.amplitude : c.amplitude * gain / std::sqrt (2.0);
        std::vector<float> signal (static_cast<std::size_t> (2 * fs));
        for (std::size_t i = 0; i < signal.size(); ++i)
            signal[i] = static_cast<float> (c.frequencyHz == 0.0 ? c.amplitude : c.amplitude * std::sin (2.0 * analysis_test::kPi * c.frequencyHz * i / fs));
        // Onsets in the settled middle of the window, and one 10 ms before its end, where the window
        // is completed by the mirrored signal.
        const int length = 2 * fs;
        const std::vector<int> positions { fs / 2, fs / 2 + 11025, fs, length - 441 };
        const auto marks = marksAt (positions);
        auto downbeat = makeDownbeat (fs);
        ASSERT_EQ (downbeat->SetOnsets (marks.data(), 4), 0);
        ASSERT_EQ (downbeat->SetWindow (0, length), 0);
        feed (*downbeat, signal);
        const float* levels = downbeat->GetBassAtOnsets();
        // The onset near the end is left out because the mirrored part need not continue a sine's
        // whole periods.
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR (levels[j], expected, expected * 0.01 + 1e-4) << "onset " << j;
        // A constant stays the same when mirrored, so here the end has a known value as well.
        if (c.frequencyHz == 0.0)
        {
            EXPECT_NEAR (levels[3], expected, 1e-3) << "mirrored end";
        }
    }
}

TEST (Downbeat, FeatureSizesPerSampleRate)
{
    struct Case
    {
        int fs, frameSize, hop, bassWindow;
    };
    // The hop is 1024 samples at 44.1 kHz, scaled with the rate and rounded (48000 gives 1114.6,
    // so 1115), while the frame size stays a power of two. The bass window is 80 ms: 0.08 * 48000
    // = 3840.
    const Case cases[] = {
        { 44100, 4096, 1024, 3528 }, { 88200, 8192, 2048, 7056 }, { 48000, 4096, 1115, 3840 },
        { 96000, 8192, 2229, 7680 }, { 22050, 2048, 512, 1764 },  { 11025, 1024, 256, 882 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fs);
        CChroma chroma (c.fs, 1);
        EXPECT_EQ (chroma.GetFrameSize(), c.frameSize);
        EXPECT_EQ (chroma.GetHop(), c.hop);
        CBassIntensity bass (c.fs, 1, 100.0, 0.08);
        EXPECT_EQ (bass.GetWindowLength(), c.bassWindow);
    }
}

TEST (Downbeat, ChromaNamesThePitchClassesOfAChord)
{
    struct Case
    {
        const char* name;
        std::vector<double> frequenciesHz;
        std::vector<int> classes; // C = 0
    };
    // MIDI note 69 is A4 at 440 Hz, and a note's class is its number modulo 12: 60 gives C = 0, 54
    // and 66 both give F# = 6.
    auto hz = [] (int midi) { return 440.0 * std::pow (2.0, (midi - 69) / 12.0); };
    const Case cases[] = {
        { "A4", { 440.0 }, { 9 } },
        { "C major", { hz (60), hz (64), hz (67) }, { 0, 4, 7 } },
        { "D minor", { hz (62), hz (65), hz (69) }, { 2, 5, 9 } },
        { "F# over low F#", { hz (54), hz (66) }, { 6 } },
    };
    const int fs = 44100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CChroma chroma (fs, 2);
        std::vector<float> left (static_cast<std::size_t> (fs / 2)), right (left.size());
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            double sum = 0.0;
            for (const double f : c.frequenciesHz)
                sum += 0.3 * std::sin (2.0 * analysis_test::kPi * f * i / fs);
            // Both channels carry the same signal, so the expected classes do not depend on how
            // the two are combined.
            left[i] = static_cast<float> (sum);
            right[i] = static_cast<float> (sum);
        }
        const float* channels[2] = { left.data(), right.data() };
        chroma.Process (channels, static_cast<int> (left.size()));
        float vector[12] {};
        chroma.TakeSegmentChroma (vector);
        // The strongest class is scaled to 1, so the limits below are relative to it and not to
        // the loudness of the chord.
        EXPECT_FLOAT_EQ (*std::max_element (vector, vector + 12), 1.0f);
        for (int p = 0; p < 12; ++p)
        {
            const bool wanted = std::find (c.classes.begin(), c.classes.end(), p) != c.classes.end();
            if (wanted)
            {
                EXPECT_GT (vector[p], 0.3f) << "class " << p;
            }
            else
            {
                EXPECT_LT (vector[p], 0.2f) << "class " << p;
            }
        }
        // With no frame since, the previous vector comes back.
        float again[12] {};
        chroma.TakeSegmentChroma (again);
        for (int p = 0; p < 12; ++p)
            EXPECT_EQ (again[p], vector[p]);
    }
}

TEST (Downbeat, DrumTrackWindowGivesFourBeatBarAndDownbeat)
{
    const int fs = 44100;
    const double tempo = 120.0;
    const auto signal = analysis_test::makeDrumTrack (tempo, fs, 20.0, 7u);
    // Onsets where the drums are struck: every eighth note.
    std::vector<int> positions;
    // A step of 0.25 s is exact in binary, so t does not drift; this gives 79 onsets, from 0.25 s
    // to 19.75 s.
    for (double t = analysis_test::kDrumStartSeconds; t < 19.9; t += 0.25)
        positions.push_back (static_cast<int> (t * fs));
    const auto marks = marksAt (positions);
    auto downbeat = makeDownbeat (fs);
    ASSERT_EQ (downbeat->SetOnsets (marks.data(), static_cast<int> (marks.size())), 0);
    // The window spans the whole signal, so it is complete once feed has delivered the last block.
    ASSERT_EQ (downbeat->SetWindow (0, static_cast<int> (signal.size())), 0);
    feed (*downbeat, signal);
    ASSERT_EQ (downbeat->Estimate(), 0);
    BarEstimate estimate;
    ASSERT_EQ (downbeat->GetEstimate (&estimate), 0);
    EXPECT_NEAR (estimate.barLength, 2.0 * fs, 0.04 * fs); // one 4/4 bar at 120 BPM is 2 s
    EXPECT_EQ (estimate.beatsPerBar, 4);
    EXPECT_GT (estimate.confidence, 0.0f);
    EXPECT_LE (estimate.confidence, 1.0f);
    const double barSeconds = 2.0;
    // Any bar's first beat is accepted, since the distance is taken modulo 2 s. A downbeat at 2.24
    // s has phase 1.99, and the smaller of 1.99 and 0.01 counts it as 10 ms early; one placed on
    // beat 3 would be 1 s off and fail.
    const double phase = std::fmod (estimate.downbeatPosition / static_cast<double> (fs) - analysis_test::kDrumStartSeconds, barSeconds);
    EXPECT_LT (std::min (phase, barSeconds - phase), 0.07) << "downbeat at " << estimate.downbeatPosition;
}
