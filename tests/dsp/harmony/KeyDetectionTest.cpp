/*
 * Tests a musical key and tuning detector from its public interface down to its key templates. The
 * interface tests synthesise chord cadences, feed them block by block through Process and read the
 * ranked keys with GetResult, which also works before audio arrives and leaves the analysis able
 * to go on. Instances come from CreateInstance and must go back through DestroyInstance. The lower
 * tests skip the audio: they build profiles and templates and score 12-value chroma vectors with
 * KeyDictionary against formulas repeated in double precision.
 */
#include "dsp/harmony/KeyAnalysisChain.h"
#include "dsp/harmony/KeyDictionary.h"
#include "dsp/harmony/KeyProfile.h"
#include "dsp/harmony/QuiralIf.h"
#include "dsp/vector/VectorOperations.h"

#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Instances are released by the interface's own function, not by delete. DestroyInstance takes the
// pointer by reference and nulls it, which here affects just the parameter copy.
struct QuiralDeleter
{
    void operator() (QuiralIf* instance) const { QuiralIf::DestroyInstance (instance); }
};
using QuiralPtr = std::unique_ptr<QuiralIf, QuiralDeleter>;

QuiralPtr createQuiral (float sampleRate, int numChannels)
{
    QuiralIf* instance = nullptr;
    EXPECT_EQ (QuiralIf::CreateInstance (instance, sampleRate, numChannels), 0);
    return QuiralPtr (instance);
}

/** Chords of harmonic tones (six partials at 1/h), each note a MIDI number, `cents` off equal temperament
    at A = 440 Hz, with 10 ms fades so chord changes do not click. */
std::vector<float> renderChords (const std::vector<std::vector<int>>& chords, double secondsPerChord, double sampleRate,
                                 double cents = 0.0, float gain = 0.1f)
{
    const auto framesPerChord = static_cast<size_t> (secondsPerChord * sampleRate);
    const auto fadeFrames = static_cast<size_t> (0.01 * sampleRate);
    std::vector<float> out (framesPerChord * chords.size(), 0.f);
    for (size_t c = 0; c < chords.size(); ++c)
        for (const int note : chords[c])
        {
            // MIDI note 69 is A at 440 Hz and 12 notes make an octave, so note 60 gives 261.63 Hz;
            // 100 cents would shift it by one note.
            const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0 + cents / 1200.0);
            for (int h = 1; h <= 6; ++h)
            {
                const double f = f0 * h;
                // Partials at or above half the sample rate would fold back as wrong pitches.
                // Higher ones would too, so the loop can stop.
                if (f >= sampleRate / 2)
                    break;
                for (size_t n = 0; n < framesPerChord; ++n)
                {
                    // The factor climbs from 0 at the first frame, stays at 1 and falls to 1 /
                    // fadeFrames at the last, since n ends one short of framesPerChord.
                    const double fade = std::min ({ 1.0, static_cast<double> (n) / fadeFrames,
                                                    static_cast<double> (framesPerChord - n) / fadeFrames });
                    out[c * framesPerChord + n] += static_cast<float> (gain * fade / h * std::sin (2.0 * pi * f * n / sampleRate));
                }
            }
        }
    return out;
}

/** A cadence in the key of `tonic` (0..11): I IV V I in major, i iv V i in minor, chords in the middle
    register with the root two octaves lower as bass; played twice. */
std::vector<std::vector<int>> cadence (int tonic, bool minor)
{
    const int t = 60 + tonic;
    const int third = minor ? 3 : 4;
    // For C major, t is 60 and the first rows are 36 60 64 67, then 41 65 69 72 and 43 67 71 74.
    const std::vector<std::vector<int>> once {
        { t - 24, t, t + third, t + 7 },
        { t - 19, t + 5, t + 5 + third, t + 12 },
        { t - 17, t + 7, t + 11, t + 14 },
        { t - 24, t, t + third, t + 7 },
    };
    std::vector<std::vector<int>> twice (once);
    twice.insert (twice.end(), once.begin(), once.end());
    return twice;
}

/** Feeds `channels` in blocks of `blockFrames`; expects status 0 for each. */
void feed (QuiralIf& quiral, std::vector<std::vector<float>>& channels, int blockFrames = 1024)
{
    // The first channel sets the length, so the others must be at least as long. The last block
    // may be shorter than blockFrames.
    const auto length = static_cast<int> (channels[0].size());
    std::vector<float*> pointers (channels.size());
    for (int start = 0; start < length; start += blockFrames)
    {
        const int n = std::min (blockFrames, length - start);
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + start;
        // ASSERT_EQ leaves this function but not the test that called it, which then goes on with
        // a partly fed analysis.
        ASSERT_EQ (quiral.Process (pointers.data(), n), 0);
    }
}

// Copies the values out of a result object so that two analyses can be compared after the objects
// are gone. The -1 entries remain when there is no best candidate.
struct Outcome
{
    float tuningHz = 0.f;
    int chroma = -1;
    int minor = -1;
    bool hasKey = false;
    std::vector<float> scores;
    std::vector<int> order;
};

Outcome resultOf (QuiralIf& quiral, int profileSet = 1)
{
    QuiralResultIf result;
    EXPECT_EQ (quiral.GetResult (result, profileSet), &result);
    Outcome outcome;
    outcome.tuningHz = result.getTuningFrequency();
    outcome.hasKey = result.hasKey();
    const auto best = result.getBestCandidate();
    if (best != nullptr)
    {
        outcome.chroma = best->getKey()->getChromaIndex();
        outcome.minor = best->getKey()->isMinor();
    }
    for (const auto& candidate : result.getAnalysisResult()->candidates)
    {
        outcome.scores.push_back (candidate->getScore());
        // One number holds the key: 0 to 11 for major and 12 to 23 for minor, so A minor is 9 + 12
        // = 21. The position in the list is the rank.
        outcome.order.push_back (candidate->getKey()->getChromaIndex() + 12 * candidate->getKey()->isMinor());
    }
    return outcome;
}

// The floats are compared exactly, as the callers demand identical results across thread counts,
// channel layouts and repeated calls, not merely close ones.
void expectSameOutcome (const Outcome& a, const Outcome& b)
{
    EXPECT_EQ (a.tuningHz, b.tuningHz);
    EXPECT_EQ (a.hasKey, b.hasKey);
    EXPECT_EQ (a.order, b.order);
    EXPECT_EQ (a.scores, b.scores);
}

double centsFrom440 (float hz)
{
    return 1200.0 * std::log2 (hz / 440.0);
}
} // namespace

TEST (KeyDetectionInterface, CreationStatusTable)
{
    struct Case
    {
        float sampleRate;
        int numChannels;
        int expected;
    };
    // NaN needs its own row because a check such as sampleRate <= 0 is false for it and would let
    // it pass.
    const Case cases[] {
        { 44100.f, 2, 0 }, { 11025.f, 1, 0 }, { 96000.f, 6, 0 }, { 44100.f, 0, 2 }, { 44100.f, -3, 2 },
        { 0.f, 2, 2 },     { -44100.f, 1, 2 }, { std::numeric_limits<float>::quiet_NaN(), 1, 2 },
        { std::numeric_limits<float>::infinity(), 1, 2 }, { 0.f, 0, 2 },
    };
    for (const auto& c : cases)
    {
        // A made-up address that is never dereferenced shows whether CreateInstance writes to its
        // argument: it must on success and must not on failure.
        auto* const sentinel = reinterpret_cast<QuiralIf*> (0x10);
        QuiralIf* instance = sentinel;
        const int status = QuiralIf::CreateInstance (instance, c.sampleRate, c.numChannels);
        EXPECT_EQ (status, c.expected) << c.sampleRate << " Hz, " << c.numChannels << " channels";
        if (status == 0)
        {
            ASSERT_NE (instance, sentinel);
            ASSERT_NE (instance, nullptr);
            EXPECT_EQ (instance->GetMaxNumOfFrames(), 16384);
            QuiralIf::DestroyInstance (instance);
            EXPECT_EQ (instance, nullptr);
        }
        else
        {
            EXPECT_EQ (instance, sentinel);
        }
    }

    QuiralIf* none = nullptr;
    QuiralIf::DestroyInstance (none);
    EXPECT_EQ (none, nullptr);
}

TEST (KeyDetectionInterface, VersionAndBuildDate)
{
    const int expected[] { 3, 0, 6, 27672, 0, 0 };
    const int parts[] { 0, 1, 2, 3, 4, -1 };
    // Parts 0 to 3 have values; the other two indices tried, 4 and -1, give 0 and no error.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (QuiralIf::GetVersion (parts[i]), expected[i]) << parts[i];
    EXPECT_EQ (QuiralIf::GetBuildDate(), "Jun 17 2021");
}

TEST (KeyDetectionInterface, FrameCountTableAndUnchangedAnalysis)
{
    auto quiral = createQuiral (44100.f, 1);
    std::vector<std::vector<float>> song { renderChords (cadence (0, false), 0.5, 44100.0) };
    feed (*quiral, song);
    const Outcome before = resultOf (*quiral);

    // The block is one frame longer than the maximum of 16384, so the refused and the largest
    // accepted length differ by one.
    std::vector<float> block (16385, 0.3f);
    float* channels[] { block.data() };
    struct Case
    {
        int numFrames;
        int expected;
    };
    for (const Case c : { Case { -1, 2 }, Case { 16385, 2 }, Case { std::numeric_limits<int>::min(), 2 } })
        EXPECT_EQ (quiral->Process (channels, c.numFrames), c.expected) << c.numFrames;
    EXPECT_EQ (quiral->Process (nullptr, 1024), 2);
    expectSameOutcome (resultOf (*quiral), before);

    EXPECT_EQ (quiral->Process (channels, 0), 0);
    expectSameOutcome (resultOf (*quiral), before);
    EXPECT_EQ (quiral->Process (channels, 16384), 0);
}

TEST (KeyDetectionInterface, ThreadCountDoesNotChangeTheResult)
{
    // Silence between the parts: blocks below the threshold are skipped in every batch the same way.
    auto first = renderChords (cadence (0, false), 0.7, 44100.0);
    const auto second = renderChords (cadence (9, true), 0.6, 44100.0);
    first.resize (first.size() + 30000, 0.f);
    first.insert (first.end(), second.begin(), second.end());
    std::vector<std::vector<float>> song { first };

    auto reference = createQuiral (44100.f, 1);
    feed (*reference, song);
    const Outcome expected = resultOf (*reference);

    // On a block boundary, so that both halves are fed in the same blocks as the whole song.
    const auto middle = static_cast<std::ptrdiff_t> (first.size() / 2 / 1024 * 1024);
    std::vector<std::vector<float>> firstHalf { std::vector<float> (first.begin(), first.begin() + middle) };
    std::vector<std::vector<float>> secondHalf { std::vector<float> (first.begin() + middle, first.end()) };
    auto halfReference = createQuiral (44100.f, 1);
    feed (*halfReference, firstHalf);
    const Outcome expectedHalfWay = resultOf (*halfReference);

    for (const int threads : { 2, 4 })
    {
        auto threaded = createQuiral (44100.f, 1);
        EXPECT_EQ (threaded->SetNumThreads (threads), 0);
        feed (*threaded, song);
        expectSameOutcome (resultOf (*threaded), expected);

        // A result asked for half-way takes every block fed so far, and the analysis goes on from there.
        auto resumed = createQuiral (44100.f, 1);
        EXPECT_EQ (resumed->SetNumThreads (threads), 0);
        feed (*resumed, firstHalf);
        expectSameOutcome (resultOf (*resumed), expectedHalfWay);
        // Fetching the half-way result must neither close the analysis nor count waiting blocks
        // twice, so the end result has to equal that of the uninterrupted run.
        feed (*resumed, secondHalf);
        expectSameOutcome (resultOf (*resumed), expected);
    }
}

TEST (KeyDetectionInterface, InvalidProfileSetThrowsAndLeavesResult)
{
    auto quiral = createQuiral (44100.f, 1);
    QuiralResultIf result;
    // A valid call fills the result first; the failed calls after it must leave that content in
    // place, and the message must name the parameter at fault.
    quiral->GetResult (result, 1);
    const float tuning = result.getTuningFrequency();
    for (const int set : { -1, 2, 100 })
    {
        try
        {
            quiral->GetResult (result, set);
            ADD_FAILURE() << "no exception for set " << set;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_NE (std::string (e.what()).find ("iProfileSet"), std::string::npos);
        }
        ASSERT_NE (result.getAnalysisResult(), nullptr);
        EXPECT_EQ (result.getTuningFrequency(), tuning);
    }
}

// A result object that was never filled still answers: 440 Hz, no key, and a null best candidate
// that callers must test before use.
TEST (KeyDetectionInterface, EmptyResultAccessors)
{
    QuiralResultIf result;
    EXPECT_EQ (result.getBestCandidate(), nullptr);
    EXPECT_FALSE (result.hasKey());
    EXPECT_EQ (result.getTuningFrequency(), 440.f);
}

TEST (KeyDetectionInterface, NoAnalysedBlockGivesTemplateOnlyResult)
{
    // Before any block, after silence, after a song shorter than one block, and after channels in opposite
    // phase: no key, 440 Hz, 24 scores that sum to 1, every minor key above every major key.
    const auto silence = std::vector<float> (44100 * 3, 0.f);
    const auto shortTone = renderChords ({ { 60, 64, 67 } }, 0.02, 44100.0);
    const auto tone = renderChords (cadence (2, false), 0.25, 44100.0);
    // The inverted copy cancels the tone when the two channels are mixed, so the analysis sees
    // silence although both inputs are loud.
    std::vector<float> inverted (tone);
    for (auto& x : inverted)
        x = -x;

    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> channels;
    };
    // The first case has one empty channel: it sets the channel count to 1, and the feed is
    // skipped, so GetResult runs on a new instance.
    std::vector<Case> cases { { "nothing", { {} } }, { "silence", { silence } }, { "short", { shortTone } }, { "opposite phase", { tone, inverted } } };

    for (int set = 0; set < 2; ++set)
    {
        Outcome reference;
        for (size_t i = 0; i < cases.size(); ++i)
        {
            auto quiral = createQuiral (44100.f, static_cast<int> (cases[i].channels.size()));
            if (! cases[i].channels[0].empty())
                feed (*quiral, cases[i].channels);
            const Outcome outcome = resultOf (*quiral, set);
            EXPECT_FALSE (outcome.hasKey) << cases[i].name;
            EXPECT_NEAR (outcome.tuningHz, 440.f, 0.01f) << cases[i].name;
            ASSERT_EQ (outcome.scores.size(), 24u);
            double sum = 0.0;
            for (const float s : outcome.scores)
            {
                EXPECT_GE (s, 0.f);
                sum += s;
            }
            EXPECT_NEAR (sum, 1.0, 1e-5);
            for (size_t k = 0; k < 12; ++k)
                EXPECT_GE (outcome.order[k], 12) << "major key among the first twelve, set " << set;
            if (i == 0)
                reference = outcome;
            else
                expectSameOutcome (outcome, reference);
        }
    }
}

TEST (KeyDetectionInterface, RepeatedResultIsEqualAndAnalysisContinues)
{
    auto quiral = createQuiral (22050.f, 2);
    auto part = renderChords (cadence (7, false), 0.4, 22050.0);
    std::vector<std::vector<float>> song { part, part };
    feed (*quiral, song);
    const Outcome first = resultOf (*quiral);
    expectSameOutcome (resultOf (*quiral), first);
    EXPECT_TRUE (first.hasKey);

    feed (*quiral, song);
    const Outcome more = resultOf (*quiral);
    EXPECT_TRUE (more.hasKey);
    // Different scores show that the second pass was added to the analysis and not ignored, even
    // though it repeats the same music.
    EXPECT_NE (more.scores, first.scores);
}

TEST (KeyDetectionInterface, ProcessDoesNotAllocate)
{
    auto quiral = createQuiral (44100.f, 2);
    auto part = renderChords (cadence (0, false), 0.3, 44100.0);
    float* channels[2] {};
    const auto length = static_cast<int> (part.size());
    // The guard counts from here on, after creation, rendering and the pointer array, which leaves
    // just the Process loop under test.
    lirado::test::AllocationGuard guard;
    for (int start = 0; start < length; start += 1024)
    {
        channels[0] = channels[1] = const_cast<float*> (part.data()) + start;
        ASSERT_EQ (quiral->Process (channels, std::min (1024, length - start)), 0);
    }
    EXPECT_EQ (guard.getAllocationCount(), 0u);
}

TEST (KeyDetectionInterface, EqualStereoChannelsGiveTheMonoResult)
{
    const auto part = renderChords (cadence (9, true), 0.3, 44100.0);
    auto mono = createQuiral (44100.f, 1);
    auto stereo = createQuiral (44100.f, 2);
    std::vector<std::vector<float>> one { part }, two { part, part };
    feed (*mono, one);
    feed (*stereo, two);
    expectSameOutcome (resultOf (*stereo), resultOf (*mono));
}

TEST (KeyProfiles, SetsAndHarmonics)
{
    const float major1[12] { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
    const float minor1[12] { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };
    // Set 0 is set 1 with the degrees outside the scale removed. The minor list keeps both 10 and
    // 11, so the lowered and the raised seventh stay.
    const int zeroMajor[] { 1, 3, 6, 8, 10 };
    const int zeroMinor[] { 1, 4, 6, 9 };

    const auto& set0 = KeyProfile::getSet (0);
    const auto& set1 = KeyProfile::getSet (1);
    for (int d = 0; d < 12; ++d)
    {
        EXPECT_EQ (set1.major.data[d], major1[d]);
        EXPECT_EQ (set1.minor.data[d], minor1[d]);
        const bool majorZero = std::find (std::begin (zeroMajor), std::end (zeroMajor), d) != std::end (zeroMajor);
        const bool minorZero = std::find (std::begin (zeroMinor), std::end (zeroMinor), d) != std::end (zeroMinor);
        EXPECT_EQ (set0.major.data[d], majorZero ? 0.f : major1[d]) << d;
        EXPECT_EQ (set0.minor.data[d], minorZero ? 0.f : minor1[d]) << d;
    }
    EXPECT_THROW (KeyProfile::getSet (2), std::invalid_argument);

    // Harmonics 1 to 6 at weight 1/h folded onto pitch classes, computed here from the series itself.
    KeyProfile withHarmonics = set1;
    // set1 is const and addHarmonics changes the profile in place, so it works on a copy.
    withHarmonics.addHarmonics();
    // Rounded distances in semitones: harmonic 3 lies 12 * log2 (3) = 19.02 above the fundamental
    // and harmonic 5 lies 27.86, taken as 28.
    const int semitonesOfHarmonic[] { 0, 12, 19, 24, 28, 31 };
    for (int m = 0; m < 12; ++m)
    {
        // The sum starts with the plain value and the loop adds it again for h = 1, so the
        // fundamental counts twice. For m = 0 this gives 6.35 * 2.75 + 4.09 / 3 + 2.39 / 5 + 4.09
        // / 6 = 19.99.
        double expected = major1[m];
        for (int h = 1; h <= 6; ++h)
            expected += major1[((m - semitonesOfHarmonic[h - 1]) % 12 + 12) % 12] / h;
        EXPECT_NEAR (withHarmonics.major.data[m], expected, 1e-4) << m;
    }
}

TEST (KeyProfiles, TemplatesAreRotatedNormalisedProfiles)
{
    KeyDictionary dictionary;
    for (int i = 0; i < 24; ++i)
    {
        const Key& key = dictionary.getKey (i);
        EXPECT_EQ (key.getTonicChromaIndex(), i % 12);
        EXPECT_EQ (key.isMinor(), i >= 12);
        EXPECT_EQ (key.getType().getName(), i >= 12 ? "min" : "maj");
        for (int set = 0; set < 2; ++set)
        {
            KeyProfile profile = KeyProfile::getSet (set);
            profile.addHarmonics();
            const Vector<float>& source = i >= 12 ? profile.minor : profile.major;
            double sum = 0.0;
            for (int d = 0; d < 12; ++d)
                sum += source.data[d];
            // Degree d of the profile lands on pitch class (tonic + d) % 12, and the 12 added for
            // minor drops out. For A minor, i = 21 and d = 3 give slot 0, the C of that key.
            // Dividing by the sum makes the template add up to 1.
            for (int d = 0; d < 12; ++d)
                EXPECT_NEAR (key.getTemplate (set).data[(i + d) % 12], source.data[d] / sum, 1e-6) << i << " " << set;
        }
    }
    // Flat spellings of the black-key tonics.
    EXPECT_EQ (dictionary.getKey (1).getTonic().getName(), "Db");
    EXPECT_EQ (dictionary.getKey (18).getTonic().getName(), "Gb");
}

TEST (KeyProfiles, ScoringAgainstDoublePrecisionReference)
{
    KeyDictionary dictionary;
    std::mt19937 random (33);
    std::uniform_real_distribution<float> value (0.f, 1.f);
    Vector<float> chroma (12);
    for (int j = 0; j < 12; ++j)
        chroma.data[j] = value (random);

    for (int set = 0; set < 2; ++set)
    {
        double sum = 0.0;
        for (int j = 0; j < 12; ++j)
            sum += chroma.data[j];
        std::vector<double> p (12), raw (24), smoothed (24);
        for (int j = 0; j < 12; ++j)
            p[static_cast<size_t> (j)] = chroma.data[j] / sum;
        for (int i = 0; i < 24; ++i)
        {
            const int t = i % 12;
            const bool minor = i >= 12;
            double d = 0.0;
            for (int j = 0; j < 12; ++j)
                d += std::pow (p[static_cast<size_t> (j)] - dictionary.getKey (i).getTemplate (set).data[j], 2.0);
            // The first term rewards closeness to the template, and the others give a bonus to the
            // tonic, third and fifth. The third is 3 semitones up for minor and 4 for major.
            raw[static_cast<size_t> (i)] = std::pow (1.0 - std::sqrt (d), 2.0) + 0.75 * p[static_cast<size_t> (t)]
                                           + 0.5 * p[static_cast<size_t> ((t + (minor ? 3 : 4)) % 12)] + 0.5 * p[static_cast<size_t> ((t + 7) % 12)];
        }
        // Adding 12 before the second modulo lets callers pass negative tonics: t - 3 for C is -3,
        // which becomes 9.
        const auto index = [] (int tonic, bool minor) { return static_cast<size_t> ((tonic % 12 + 12) % 12 + (minor ? 12 : 0)); };
        double total = 0.0;
        for (int i = 0; i < 24; ++i)
        {
            const int t = i % 12;
            const bool minor = i >= 12;
            const size_t relative = minor ? index (t + 3, false) : index (t - 3, true);
            // Keys a fifth up and down (t + 7 and t + 5) and the relative key lend support. The
            // weights 1 + 0.1 + 0.1 + 0.05 add up to the divisor 1.25, so equal raw scores would
            // stay unchanged.
            smoothed[static_cast<size_t> (i)] = (raw[static_cast<size_t> (i)] + 0.1 * raw[index (t + 7, minor)]
                                                 + 0.1 * raw[index (t + 5, minor)] + 0.05 * raw[relative]) / 1.25;
            total += smoothed[static_cast<size_t> (i)];
        }

        const auto candidates = dictionary.getCandidates (chroma, set);
        ASSERT_EQ (candidates.size(), 24u);
        for (size_t r = 0; r < candidates.size(); ++r)
        {
            const auto key = candidates[r].getKey();
            // Candidates arrive sorted by score, so the key itself has to say which reference
            // entry belongs to rank r.
            const size_t i = index (key->getChromaIndex(), key->isMinor() == 1);
            EXPECT_NEAR (candidates[r].getScore(), smoothed[i] / total, 1e-6);
            if (r > 0)
            {
                EXPECT_GE (candidates[r - 1].getScore(), candidates[r].getScore());
            }
        }
    }
}

TEST (KeyProfiles, TriadChromaRanksItsKeyFirst)
{
    KeyDictionary dictionary;
    struct Case
    {
        std::vector<int> tones;
        int chroma;
        int minor;
    };
    // C major and A minor share two tones, as do G major and E minor, so the cases test that a key
    // is told from its relative.
    const Case cases[] { { { 0, 4, 7 }, 0, 0 }, { { 9, 0, 4 }, 9, 1 }, { { 7, 11, 2 }, 7, 0 }, { { 3, 7, 10 }, 3, 0 }, { { 4, 7, 11 }, 4, 1 } };
    for (const auto& c : cases)
    {
        Vector<float> chroma (12);
        for (const int tone : c.tones)
            chroma.data[tone] = 1.f;
        const auto best = dictionary.getCandidates (chroma, 1).front().getKey();
        EXPECT_EQ (best->getChromaIndex(), c.chroma);
        EXPECT_EQ (best->isMinor(), c.minor);
    }

    // Ties keep dictionary order: with no chroma every minor key scores alike and C minor comes first.
    Vector<float> zeros (12);
    const auto candidates = dictionary.getCandidates (zeros, 1);
    EXPECT_EQ (candidates.front().getKey()->getChromaIndex(), 0);
    EXPECT_EQ (candidates.front().getKey()->isMinor(), 1);
    EXPECT_EQ (candidates[1].getKey()->getChromaIndex(), 1);
    EXPECT_THROW ((void) dictionary.getCandidates (zeros, 2), std::invalid_argument);
}

TEST (KeyDetection, CadencesComeOutInTheirKey)
{
    struct Case
    {
        int tonic;
        bool minor;
        float sampleRate;
    };
    // All 24 keys, at the usual input rates in turn.
    const float rates[] { 44100.f, 48000.f, 22050.f, 11025.f };
    std::vector<Case> cases;
    // Since 12 is a multiple of 4, key i and key i + 12 share a rate, and each rate serves six
    // keys.
    for (int i = 0; i < 24; ++i)
        cases.push_back ({ i % 12, i >= 12, rates[i % 4] });
    for (const auto& c : cases)
    {
        auto quiral = createQuiral (c.sampleRate, 2);
        const auto part = renderChords (cadence (c.tonic, c.minor), 0.6, c.sampleRate);
        std::vector<std::vector<float>> song { part, part };
        feed (*quiral, song);
        const Outcome outcome = resultOf (*quiral);
        EXPECT_TRUE (outcome.hasKey);
        EXPECT_EQ (outcome.chroma, c.tonic) << "tonic " << c.tonic << (c.minor ? " minor" : " major");
        EXPECT_EQ (outcome.minor, c.minor ? 1 : 0) << "tonic " << c.tonic << (c.minor ? " minor" : " major");
        EXPECT_NEAR (centsFrom440 (outcome.tuningHz), 0.0, 6.0);
    }
}

TEST (KeyDetection, DetunedTonesGiveTheirTuning)
{
    std::printf ("detune_cents estimate_cents error_cents\n");
    double previous = -1.0e9;
    // The range stays inside half a semitone, because a shift beyond 50 cents is nearer to the
    // next note and would look like a detuning the other way.
    for (int cents = -40; cents <= 40; cents += 5)
    {
        auto quiral = createQuiral (44100.f, 1);
        std::vector<std::vector<float>> song { renderChords (cadence (5, false), 0.5, 44100.0, cents) };
        feed (*quiral, song);
        const double estimate = centsFrom440 (resultOf (*quiral).tuningHz);
        std::printf ("%d %.2f %.2f\n", cents, estimate, estimate - cents);
        EXPECT_NEAR (estimate, cents, 6.0) << cents;
        // Steps of 5 cents with a tolerance of 6 would let neighbouring estimates swap places; the
        // strict increase rules that out.
        EXPECT_GT (estimate, previous) << cents;
        previous = estimate;
    }
}

TEST (KeyDetection, TuningBoundsPassTheChordLibrarysDoubleCheck)
{
    // The reported tuning is clamped into bounds rounded inward to float, so a double-precision range test
    // (as the chord library's SetTuningFrequency makes it) accepts both ends.
    const double lowest = 440.0 * std::pow (2.0, -1.0 / 24.0);
    // The two limits are 427.47 and 452.89 Hz, half a semitone either side of 440 Hz.
    const double highest = 440.0 * std::pow (2.0, 1.0 / 24.0);
    const float low = KeyAnalysisChain::getLowestTuningFrequency();
    const float high = KeyAnalysisChain::getHighestTuningFrequency();
    EXPECT_GE (static_cast<double> (low), lowest);
    EXPECT_LE (static_cast<double> (high), highest);
    // One float step further out already leaves the range, so the bounds are also the tightest
    // possible, not merely inside it.
    EXPECT_LT (static_cast<double> (std::nextafter (low, 0.f)), lowest);
    EXPECT_GT (static_cast<double> (std::nextafter (high, 1000.f)), highest);

    // Tones half a semitone off either way still report a tuning inside the range.
    for (const double cents : { -49.9, 49.9 })
    {
        // At 49.9 cents a small estimation error could cross the limit, so these tones can put the
        // clamp to work.
        auto quiral = createQuiral (44100.f, 1);
        std::vector<std::vector<float>> song { renderChords ({ { 57, 61, 64 } }, 1.0, 44100.0, cents) };
        feed (*quiral, song);
        const double tuning = resultOf (*quiral).tuningHz;
        EXPECT_GE (tuning, lowest) << cents;
        EXPECT_LE (tuning, highest) << cents;
    }
}
