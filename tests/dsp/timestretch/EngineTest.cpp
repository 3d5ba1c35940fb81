/*
 * Checks the time-stretch engine from the outside, through CreateInstance and the calls a player
 * makes, and in places from the inside through its cores. The first tests cover creation statuses
 * and the hop arithmetic of the lean core; the parameterised ones then run once per mode from
 * enginesUnderTest(). Most of these set the factors, push a synthetic signal through
 * renderThroughEngine and measure the result, or compare it sample for sample with a second engine
 * that took a simpler route. The factor setters overwrite one argument with the quantised value,
 * so expectations are computed from what was written back, and the variable is set anew before it
 * is reused.
 */
#include "EngineMeasures.h"
#include "EngineRender.h"
#include "SignalMeasures.h"

#include "AllocationGuard.h"
#include "TestSignals.h"
#include "dsp/timestretch/DraltoCoreBase.h"
#include "dsp/timestretch/DraltoLeanV3Core.h"
#include "dsp/timestretch/DraltoPrimeCore.h"
#include "dsp/timestretch/DraltoPrimeV3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <memory>
#include <string>

using namespace timestretch_test;

namespace
{
// Test signals, click times and frequency measures are computed with this rate, while the engine
// gets its own rate argument. It has to agree with the default rate of makeEngine, or times and
// pitches would be off by the ratio of the two.
constexpr double sampleRateHz = 44100.0;

// Lets a unique_ptr end an engine through DestroyInstance, the counterpart of CreateInstance,
// instead of a plain delete.
struct EngineDeleter
{
    // DestroyInstance also sets the pointer it is given to null, as StatusTable checks. Here that
    // reaches only the local parameter, which is enough because the unique_ptr gives up its own
    // copy.
    void operator() (CDraltoPrimeV3If* engine) const { CDraltoPrimeV3If::DestroyInstance (engine); }
};
using EnginePtr = std::unique_ptr<CDraltoPrimeV3If, EngineDeleter>;

// Creates an engine and hands ownership to the caller. minStretch bounds the stretch and also the
// product of stretch and pitch in later factor calls: with the default 0.1, 0.3 x 0.3 = 0.09 is
// refused. maxFrames is the largest output block the engine will accept, so a test that asks for
// more than 512 frames must raise it.
EnginePtr makeEngine (int mode, int numChannels, int maxFrames = 512, float minStretch = 0.1f, float rate = 44100.0f)
{
    // Starts as null, so that EnginePtr never wraps an indeterminate pointer, whatever the status
    // is.
    CDraltoPrimeV3If* raw = nullptr;
    const int status = CDraltoPrimeV3If::CreateInstance (raw, maxFrames, numChannels, rate, mode, minStretch);
    EXPECT_EQ (status, 0);
    return EnginePtr (raw);
}

/** The modes whose cores this build contains. */
std::vector<int> enginesUnderTest()
{
    // Mode 0 yields the engine around the prime core, which primeCoreOf relies on. StatusTable
    // shows the neighbours -1 and 2 being refused, so a new mode has to be added both here and
    // there.
    return { 0, 1 };
}

// GoogleTest accepts only letters, digits and underscores in parameter names and requires them to
// be unique, hence "mode0" and "mode1" without a space or a minus sign.
std::string modeName (const testing::TestParamInfo<int>& info)
{
    return "mode" + std::to_string (info.param);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Creation

TEST (TimeStretchEngineCreation, StatusTable)
{
    // Comparisons with NaN are false, so a range check written as "refuse if below or above" would
    // let it through; the rows with NaN catch that.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        int maxFrames, channels;
        float rate;
        int mode;
        float minStretch;
        int expected;
    };
    // The rows sit on both sides of each limit. nextafter gives the adjacent float, which shows
    // that 8000 and 384000 Hz themselves are accepted. The row with two wrong arguments fixes the
    // order of the checks: rate 1000 and 0 channels gives 5000004, the status for the rate, and
    // not 5000005.
    const Case cases[] = {
        { "1024 frames per call", 1024, 2, 44100.0f, 1, 0.1f, 0 },
        { "1025 frames per call", 1025, 2, 44100.0f, 1, 0.1f, 5000003 },
        { "0 frames per call", 0, 2, 44100.0f, 1, 0.1f, 5000003 },
        { "negative frames per call", -5, 2, 44100.0f, 1, 0.1f, 5000003 },
        { "8000 Hz", 512, 1, 8000.0f, 1, 0.1f, 0 },
        { "384000 Hz", 512, 1, 384000.0f, 1, 0.1f, 0 },
        { "just below 8000 Hz", 512, 1, std::nextafter (8000.0f, 0.0f), 1, 0.1f, 5000004 },
        { "just above 384000 Hz", 512, 1, std::nextafter (384000.0f, 1e9f), 1, 0.1f, 5000004 },
        { "NaN rate", 512, 1, nan, 1, 0.1f, 5000004 },
        { "infinite rate", 512, 1, inf, 1, 0.1f, 5000004 },
        { "0 channels", 512, 0, 44100.0f, 1, 0.1f, 5000005 },
        { "49 channels", 512, 49, 44100.0f, 1, 0.1f, 5000005 },
        { "48 channels", 64, 48, 8000.0f, 1, 0.5f, 0 },
        { "bad rate before bad channels", 512, 0, 1000.0f, 1, 0.1f, 5000004 },
        { "minimum stretch 0", 512, 2, 44100.0f, 1, 0.0f, 5000003 },
        { "negative minimum stretch", 512, 2, 44100.0f, 1, -1.0f, 5000003 },
        { "NaN minimum stretch", 512, 2, 44100.0f, 1, nan, 5000003 },
        { "infinite minimum stretch", 512, 2, 44100.0f, 1, inf, 5000003 },
        // 44.1 kHz: FFT 4096, analysis hop 512, so one frame of hop needs a minimum stretch of 1/512.
        { "minimum stretch 1/512 at 44.1 kHz", 512, 2, 44100.0f, 1, 1.0f / 512.0f, 0 },
        { "minimum stretch below 1/512 at 44.1 kHz", 512, 2, 44100.0f, 1, 0.99f / 512.0f, 5000003 },
        { "minimum stretch below 1/256 at 22.05 kHz", 512, 2, 22050.0f, 1, 0.99f / 256.0f, 5000003 },
        { "mode 0", 512, 2, 44100.0f, 0, 0.1f, 0 },
        { "mode 2", 512, 2, 44100.0f, 2, 0.1f, 5000003 },
        { "mode -1", 512, 2, 44100.0f, -1, 0.1f, 5000003 },
    };
    for (const auto& c : cases)
    {
        // Starting from a non-null value proves that a refused creation clears the pointer itself;
        // with null at the start, the check below would pass even if CreateInstance never touched
        // it.
        CDraltoPrimeV3If* instance = reinterpret_cast<CDraltoPrimeV3If*> (&instance); // any non-null value
        const int status = CDraltoPrimeV3If::CreateInstance (instance, c.maxFrames, c.channels, c.rate, c.mode, c.minStretch);
        EXPECT_EQ (status, c.expected) << c.what;
        if (status == 0)
            EXPECT_NE (instance, nullptr) << c.what;
        else
            EXPECT_EQ (instance, nullptr) << c.what;
        // Runs after refused creations too, so it also covers destroying a null instance.
        // Afterwards the pointer must be null in both cases.
        CDraltoPrimeV3If::DestroyInstance (instance);
        EXPECT_EQ (instance, nullptr);
    }
}

// The transform size doubles at 32000, 64000, 128000 and 256000 Hz, and the rows just below the
// first two limits pin down that the limit belongs to the larger size. Before any factor is set,
// both hops are an eighth of the size: 4096 / 8 = 512 at 44.1 kHz.
TEST (TimeStretchEngineCreation, FftSizeAndHopFollowTheSampleRateTable)
{
    struct Case
    {
        float rate;
        int fftSize;
    };
    const Case cases[] = { { 8000.0f, 2048 },   { 22050.0f, 2048 },  { 31999.0f, 2048 },  { 32000.0f, 4096 },
                           { 44100.0f, 4096 },  { 48000.0f, 4096 },  { 63999.0f, 4096 },  { 64000.0f, 8192 },
                           { 96000.0f, 8192 },  { 128000.0f, 16384 }, { 192000.0f, 16384 }, { 256000.0f, 32768 },
                           { 384000.0f, 32768 } };
    for (const auto& c : cases)
    {
        CDraltoLeanV3Core core (1, c.rate, 0.1f);
        ASSERT_EQ (core.Init(), 0) << c.rate;
        EXPECT_EQ (core.GetFFTSize(), c.fftSize) << c.rate;
        EXPECT_EQ (core.GetAnalysisHop(), c.fftSize / 8) << c.rate;
        EXPECT_EQ (core.GetSynthesisHop(), c.fftSize / 8) << c.rate;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Factor setting of the lean core: quantisation through the hops, repeated passes.

TEST (TimeStretchLeanCore, StretchIsQuantisedThroughTheHops)
{
    // One row of requested stretch and the hops it must lead to. The engine can only realise
    // ratios of whole hops, so the stretch really applied is synthesisHop / analysisHop.
    struct Case
    {
        float stretch;
        int analysisHop, synthesisHop, repeats;
        double quantised; // stretch per pass written back
    };
    // FFT 4096 at 44.1 kHz.
    const Case cases[] = {
        { 1.0f, 512, 512, 1, 1.0 },
        { 1.5f, 512, 768, 1, 1.5 },
        { 2.3f, 256, 588, 1, 588.0 / 256.0 },   // 2.296875
        { 0.73f, 512, 373, 1, 373.0 / 512.0 },
        { 4.0f, 128, 512, 1, 4.0 },
        { 6.0f, 64, 384, 1, 6.0 },
        { 8.0f, 128, 341, 3, 341.0 / 128.0 },   // three passes of 8/3
        { 12.0f, 128, 307, 5, 307.0 / 128.0 },  // five passes of 2.4
    };
    // The synthesis hop is the analysis hop times the stretch per pass, cut to a whole number: 256
    // x 2.3 = 588.8 gives 588, so the stretch becomes 2.296875. With repeats the total is split
    // first: 8 over three passes is 8/3 each, 128 x 8/3 = 341.33 gives 341.
    for (const auto& c : cases)
    {
        // A new core for each row, so that no hop or repeat count is carried over from the row
        // before.
        CDraltoLeanV3Core core (1, 44100.0f, 0.1f);
        ASSERT_EQ (core.Init(), 0);
        float stretch = c.stretch, pitch = 1.0f;
        ASSERT_EQ (core.SetStretchPitchFactor (&stretch, &pitch, 0, 0), 0) << c.stretch;
        EXPECT_EQ (core.GetAnalysisHop(), c.analysisHop) << c.stretch;
        EXPECT_EQ (core.GetSynthesisHop(), c.synthesisHop) << c.stretch;
        EXPECT_EQ (core.GetRepeatCount(), c.repeats) << c.stretch;
        EXPECT_FLOAT_EQ (core.GetStretchPerPass(), static_cast<float> (c.quantised)) << c.stretch;
        // The caller gets back the stretch over all passes together, not that of one pass: for a
        // request of 8 this is 3 x 341 / 128 = 7.9921875.
        EXPECT_FLOAT_EQ (stretch, static_cast<float> (c.quantised * c.repeats)) << c.stretch;
        EXPECT_EQ (pitch, 1.0f);
    }
}

// Up to a stretch of 6 one pass suffices; 6.5 already needs two, at 3.25 each. The count is asked
// for without Init, so it must not depend on anything Init sets up.
TEST (TimeStretchLeanCore, RepeatCountTable)
{
    CDraltoLeanV3Core core (1, 44100.0f, 0.1f);
    const std::pair<float, int> cases[] = { { 1.0f, 1 }, { 6.0f, 1 }, { 6.5f, 2 }, { 8.0f, 3 }, { 12.0f, 5 }, { 16.0f, 5 } };
    for (const auto& [stretch, repeats] : cases)
        EXPECT_EQ (core.GetRepeatCountForStretch (stretch), repeats) << stretch;
}

// Freezing and repeated passes exclude each other. A stretch of 7 is above the single-pass limit
// of 6, so the freeze is refused and the flag must stay 0; at 2 there is one pass and the same
// call succeeds.
TEST (TimeStretchLeanCore, FreezeIsRefusedWhileFramesRepeat)
{
    CDraltoLeanV3Core core (2, 44100.0f, 0.1f);
    ASSERT_EQ (core.Init(), 0);
    float stretch = 7.0f, pitch = 1.0f;
    ASSERT_EQ (core.SetStretchPitchFactor (&stretch, &pitch, 0, 0), 0);
    EXPECT_EQ (core.SetFreezeMode (1, 0), 5000003);
    EXPECT_EQ (core.GetFreeze(), 0);
    // The variable was overwritten with the quantised value by the call above, so it is assigned
    // again and not scaled.
    stretch = 2.0f;
    ASSERT_EQ (core.SetStretchPitchFactor (&stretch, &pitch, 0, 0), 0);
    EXPECT_EQ (core.SetFreezeMode (1, 0), 0);
    EXPECT_EQ (core.GetFreeze(), 1);
}

// ---------------------------------------------------------------------------------------------------------
// The engine interface, for every core.

class TimeStretchEngine : public testing::TestWithParam<int>
{
};

// Without this line the TEST_P cases below would have no parameter to run with. Each of them is
// run once for mode 0 and once for mode 1.
INSTANTIATE_TEST_SUITE_P (Cores, TimeStretchEngine, testing::ValuesIn (enginesUnderTest()), modeName);

// The two setters differ in which factor gives way to the whole hops: SetStretchPitchQFactor keeps
// the stretch and adjusts the pitch, SetStretchQPitchFactor keeps the pitch and adjusts the
// stretch. Only the adjusted one is passed by reference.
TEST_P (TimeStretchEngine, FactorSettingResultsAndWriteBack)
{
    const auto engine = makeEngine (GetParam(), 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    float pitch = 1.0f;
    EXPECT_EQ (engine->SetStretchPitchQFactor (1.0f, pitch, false), 0);
    EXPECT_EQ (pitch, 1.0f) << "1.0 needs no quantisation";
    float stretch = 1.0f;
    EXPECT_EQ (engine->SetStretchQPitchFactor (stretch, 1.0f, false), 0);
    EXPECT_EQ (stretch, 1.0f);

    // The input demand depends on the factors in effect, so an unchanged value after each refused
    // call serves as evidence that the old factors still apply.
    const int neededBefore = engine->GetFramesNeeded();
    struct Refused
    {
        const char* what;
        float stretch, pitch;
    };
    // Each row breaks a single rule where possible. 0.05 x 3 = 0.15 is above the minimum of 0.1 as
    // a product, yet the stretch alone is too small; 2 x 0.2 = 0.4 is fine as a product, yet the
    // pitch lies below 0.25.
    const Refused refused[] = {
        { "product below the minimum", 0.3f, 0.3f }, { "stretch below the minimum", 0.05f, 3.0f },
        { "zero stretch", 0.0f, 1.0f },             { "negative pitch", 1.0f, -1.0f },
        { "NaN stretch", nan, 1.0f },               { "infinite pitch", 1.0f, inf },
        { "pitch above four", 1.0f, 4.5f },         { "pitch below a quarter", 2.0f, 0.2f },
    };
    for (const auto& r : refused)
    {
        // A copy, because the setter may write to it. After a refusal it must still hold the
        // requested value, so a caller can tell from status 2 that nothing was quantised.
        float p = r.pitch;
        EXPECT_EQ (engine->SetStretchPitchQFactor (r.stretch, p, false), 2) << r.what;
        EXPECT_EQ (p, r.pitch) << r.what;
        float s = r.stretch;
        EXPECT_EQ (engine->SetStretchQPitchFactor (s, r.pitch, false), 2) << r.what;
        EXPECT_EQ (engine->GetFramesNeeded(), neededBefore) << r.what << ": the previous factors stay";
    }

    // With neither factor at 1 the written-back value may differ from the request by the rounding
    // of the hops, so it is compared with a tolerance and not for equality.
    pitch = 1.5f;
    ASSERT_EQ (engine->SetStretchPitchQFactor (1.3f, pitch, false), 0);
    EXPECT_NEAR (pitch, 1.5f, 0.01f);
    stretch = 1.3f;
    ASSERT_EQ (engine->SetStretchQPitchFactor (stretch, 1.5f, false), 0);
    EXPECT_NEAR (stretch, 1.3f, 0.01f);
}

// The limit here is 700 frames, so 701 must be refused with -1, both before a block size was set
// and after, when the earlier size of 300 has to stay in force.
TEST_P (TimeStretchEngine, BlockSizeAndShortInput)
{
    const auto engine = makeEngine (GetParam(), 1, 700);
    EXPECT_EQ (engine->SetOutputBlockSize (701), -1);
    const int needed = engine->SetOutputBlockSize (300);
    EXPECT_GT (needed, 0);
    EXPECT_EQ (engine->SetOutputBlockSize (701), -1);
    EXPECT_EQ (engine->GetFramesNeeded(), needed) << "the previous block size stays";
    EXPECT_GE (engine->SetOutputBlockSize (700), needed);
    EXPECT_LE (engine->GetFramesNeeded(), engine->GetMaxFramesNeeded());

    // One frame short is refused and consumes nothing: the output equals that of an engine that never
    // saw the short call.
    const Planar input { lirado::test::makeNoise (7, 44100, 0.5f) };
    const auto reference = makeEngine (GetParam(), 1, 700);
    // The first setter call replaces pitch by its quantised value. It is set to 1.2 again below,
    // so that both engines get the same request and not one the request and the other the rounded
    // value.
    float pitch = 1.2f;
    ASSERT_EQ (engine->SetStretchPitchQFactor (1.4f, pitch, false), 0);
    pitch = 1.2f;
    ASSERT_EQ (reference->SetStretchPitchQFactor (1.4f, pitch, false), 0);
    // The exact demand for a block of 256, from which one frame is withheld in the call to
    // ProcessData.
    const int need = engine->SetOutputBlockSize (256);
    std::vector<float> in (static_cast<std::size_t> (need)), out (256);
    std::copy (input[0].begin(), input[0].begin() + need, in.begin());
    float* inPtr = in.data();
    float* outPtr = out.data();
    EXPECT_EQ (engine->ProcessData (&inPtr, need - 1, &outPtr), 5000003);

    // Rendering starts at input frame 0 for both engines. Had the refused call taken even one
    // frame, this output would be shifted or changed against the reference, and the exact
    // comparison would fail.
    const auto a = renderThroughEngine (*engine, input, 20000, 256);
    const auto b = renderThroughEngine (*reference, input, 20000, 256);
    ASSERT_EQ (a.size(), 1u);
    ASSERT_EQ (b.size(), 1u);
    EXPECT_EQ (a[0], b[0]);
}

// The engine is used with other factors and another block size (333) before the reset, so leftover
// phases, buffered samples or positions would show up as a difference from the fresh engine.
TEST_P (TimeStretchEngine, ResetReturnsToTheFreshState)
{
    const Planar input { lirado::test::makeNoise (11, 30000, 0.5f), lirado::test::makeSine (330.0, sampleRateHz, 30000, 0.5f) };
    const auto engine = makeEngine (GetParam(), 2);
    const auto fresh = makeEngine (GetParam(), 2);
    float pitch = 0.8f;
    ASSERT_EQ (engine->SetStretchPitchQFactor (1.7f, pitch, false), 0);
    renderThroughEngine (*engine, input, 10000, 333);
    engine->Reset();
    // Both engines get their factors after the reset, so the test makes no claim about whether
    // Reset keeps the old ones. pitch is set inside the loop because the first call overwrites it.
    for (auto* e : { engine.get(), fresh.get() })
    {
        pitch = 1.1f;
        ASSERT_EQ (e->SetStretchPitchQFactor (0.9f, pitch, false), 0);
    }
    const auto a = renderThroughEngine (*engine, input, 20000, 512);
    const auto b = renderThroughEngine (*fresh, input, 20000, 512);
    ASSERT_EQ (a.size(), 2u);
    EXPECT_EQ (a, b);
}

// Work run ahead of a block changes nothing: an engine whose start-up after a reset (and every later
// block's frames) ran in pieces of one or two frames through ProcessAhead, with the factors set again before
// each call as the file player does, delivers the same samples as one that ran them inside ProcessData.
TEST_P (TimeStretchEngine, WorkRunAheadDeliversTheSameAudio)
{
    // framesPerCall limits how many frames one ProcessAhead call may work on; small values split
    // the start-up into many calls.
    struct Case
    {
        float stretch;
        float pitch;
        int framesPerCall;
    };

    // Long enough that neither route reaches the end: 40 blocks of 512 at stretch 0.3 use about
    // 20480 / 0.3 = 68267 source frames out of 120000. Past the end the routes would differ, since
    // feed wraps around and renderThroughEngine supplies silence.
    const Planar input { lirado::test::makeNoise (21, 120000, 0.4f), lirado::test::makeSine (440.0, sampleRateHz, 120000, 0.4f) };

    for (const auto c : { Case { 0.5f, 1.0f, 1 }, Case { 0.5f, 1.19f, 2 }, Case { 1.25f, 1.19f, 2 }, Case { 2.0f, 0.75f, 1 },
                          Case { 0.3f, 1.0f, 3 } })
    {
        SCOPED_TRACE ("stretch " + std::to_string (c.stretch) + ", pitch " + std::to_string (c.pitch));
        const auto direct = makeEngine (GetParam(), 2);
        const auto ahead = makeEngine (GetParam(), 2);
        std::vector<float> inL (static_cast<std::size_t> (ahead->GetMaxFramesNeeded())), inR (inL.size());
        float* in[] = { inL.data(), inR.data() };
        std::size_t read = 0;
        // Copies the next `needed` frames and moves the shared read position on by as many. Each
        // call therefore assumes that the engine takes everything it asked for; a frame left
        // behind would be lost and shift the rest of the signal.
        const auto feed = [&] (int needed) {
            for (int i = 0; i < needed; ++i, ++read)
            {
                inL[static_cast<std::size_t> (i)] = input[0][read % input[0].size()];
                inR[static_cast<std::size_t> (i)] = input[1][read % input[1].size()];
            }
        };
        // Repeats the player's habit of setting freeze and factors before each call. pitch is a
        // fresh copy each time, as the setter writes the quantised value into it. The ASSERT only
        // leaves this lambda, not the test.
        const auto setFactors = [&] (CDraltoPrimeV3If& engine) {
            float pitch = c.pitch;
            engine.SetFreezeMode (false, false);
            ASSERT_EQ (engine.SetStretchPitchQFactor (c.stretch, pitch, false), 0);
        };

        // Both played something else first, then were reset: the start-up is the one after a reset.
        renderThroughEngine (*direct, input, 7000, 512);
        renderThroughEngine (*ahead, input, 7000, 512);
        direct->Reset();
        ahead->Reset();
        setFactors (*direct);
        // The callback runs after a block, which amounts to setting the factors before the next
        // one; the call above covers the first block.
        const auto expected = renderThroughEngine (*direct, input, 40 * 512, 512, [&] (CDraltoPrimeV3If& engine, std::size_t) {
            setFactors (engine);
        });

        Planar actual (2);
        std::vector<float> outL (512), outR (512);
        float* out[] = { outL.data(), outR.data() };
        int callsAhead = 0;

        // Status 1 means that frames remain to be computed for this block, 0 that it is ready. The
        // demand is asked for again in each round because input handed over earlier no longer
        // counts. The limit of 64 calls ends the loop if the engine never reports 0.
        for (int block = 0; block < 40; ++block)
        {
            // Ahead of every block: its frames a few at a time, the factors set before each call.
            for (int status = 1, calls = 0; status == 1 && calls < 64; ++calls)
            {
                setFactors (*ahead);
                const int needed = ahead->SetOutputBlockSize (512);
                feed (needed);
                status = ahead->ProcessAhead (in, needed, c.framesPerCall);
                ASSERT_TRUE (status == 0 || status == 1) << status;
                // The status is 0 or 1 here, so the sum counts the calls that left work undone. If
                // it stayed 0, the work would never have been split and the comparison would prove
                // nothing.
                callsAhead += status;
            }

            setFactors (*ahead);
            const int needed = ahead->SetOutputBlockSize (512);
            // A finished block asks for no further input, so the feed below copies nothing and
            // ProcessData only has to deliver.
            EXPECT_EQ (needed, 0) << "the block was ready";
            feed (needed);
            ASSERT_EQ (ahead->ProcessData (in, needed, out), 0);
            actual[0].insert (actual[0].end(), outL.begin(), outL.end());
            actual[1].insert (actual[1].end(), outR.begin(), outR.end());
        }

        EXPECT_GT (callsAhead, 0) << "the start-up took more than one call";
        // Exact equality is intended: splitting the work changes when the frames are computed, not
        // the arithmetic, so no rounding difference is allowed.
        EXPECT_EQ (actual, expected);
    }
}

// ProcessAhead's contract: too little input or no frame allowed takes nothing.
TEST_P (TimeStretchEngine, ProcessAheadRefusesShortInputAndZeroFrames)
{
    const auto engine = makeEngine (GetParam(), 2);
    std::vector<float> inL (static_cast<std::size_t> (engine->GetMaxFramesNeeded())), inR (inL.size());
    float* in[] = { inL.data(), inR.data() };
    const int needed = engine->SetOutputBlockSize (512);
    ASSERT_GT (needed, 0);
    // The two refusals are tried one at a time: first one frame too few with a valid frame limit,
    // then enough input with a limit of 0. The unchanged demand afterwards shows that neither took
    // any input.
    EXPECT_EQ (engine->ProcessAhead (in, needed - 1, 1), 5000003);
    EXPECT_EQ (engine->ProcessAhead (in, needed, 0), 5000003);
    EXPECT_EQ (engine->GetFramesNeeded(), needed) << "nothing was taken";
    // A limit of 1000 frames is far more than one block of 512 needs, so the call finishes the
    // block at once and the demand falls to 0.
    EXPECT_EQ (engine->ProcessAhead (in, needed, 1000), 0);
    EXPECT_EQ (engine->GetFramesNeeded(), 0);
}

// A click at input time t comes out at s·t (s the stretch the engine writes back) within 1 ms over 30 s.
TEST_P (TimeStretchEngine, ClicksKeepTheirTimeOverThirtySeconds)
{
    // The lengths are staggered: 30.5 s of input, 30.2 s of it rendered, and clicks checked below
    // 30 s. The last search window thus lies inside the output; findClickOnset returns -1 for a
    // window that reaches past the end.
    const std::size_t length = static_cast<std::size_t> (30.5 * sampleRateHz);
    const Planar input { lirado::test::makeClickTrack (120.0, sampleRateHz, length, 16, 0.8f) };
    const double toleranceFrames = 0.001 * sampleRateHz;
    struct Case
    {
        float stretch, pitch;
    };
    for (const Case c : { Case { 0.5f, 1.0f }, Case { 1.0f, 1.0f }, Case { 1.37f, 1.0f }, Case { 2.0f, 1.0f }, Case { 0.8f, 1.26f } })
    {
        const auto engine = makeEngine (GetParam(), 1);
        float stretch = c.stretch;
        // The stretch written back is the one used for the expected times. An error of only 0.001
        // against the request would move a click at 30 s by 30 ms, far beyond the tolerance of 1
        // ms.
        ASSERT_EQ (engine->SetStretchQPitchFactor (stretch, c.pitch, false), 0);
        const auto out = renderThroughEngine (*engine, input, static_cast<std::size_t> (stretch * 30.2 * sampleRateHz), 512);
        ASSERT_EQ (out.size(), 1u);
        double worst = 0.0;
        int found = 0;
        // The first click, at input frame 0, must be at output frame 0: the engine has no latency.
        for (double t = 0.0; t < 30.0 * sampleRateHz; t += 0.5 * sampleRateHz)
        {
            const double expected = stretch * t;
            // The window shrinks with the stretch so that it holds a single click. At stretch 0.5
            // the clicks are 0.25 s apart and the radius is 0.05 s; at stretch 2 they are 1 s
            // apart and the radius stays 0.1 s.
            const double onset = findClickOnset (out[0], expected, 0.1 * sampleRateHz * std::min (1.0f, stretch));
            ASSERT_GE (onset, 0.0) << "no click near " << t / sampleRateHz << " s";
            worst = std::max (worst, std::abs (onset - expected));
            ++found;
        }
        // One click every 0.5 s from 0 to 29.5 s makes 60.
        EXPECT_EQ (found, 60);
        EXPECT_LE (worst, toleranceFrames) << "stretch " << stretch << " pitch " << c.pitch;
        std::printf ("stretch %.6f pitch %.3f: worst click offset %.1f frames\n", stretch, c.pitch, worst);
    }
}

// A 440 Hz sine shifted by +7, -5 and +12 semitones at stretch 0.5, 1 and 2 has the pitch written back.
TEST_P (TimeStretchEngine, ShiftedSineHasTheWrittenBackPitch)
{
    const std::size_t length = static_cast<std::size_t> (4.0 * sampleRateHz);
    const Planar input { lirado::test::makeSine (440.0, sampleRateHz, length, 0.5f) };
    for (const float stretch : { 0.5f, 1.0f, 2.0f })
        for (const int semitones : { 7, -5, 12 })
        {
            const auto engine = makeEngine (GetParam(), 1);
            // Equal temperament: each semitone is a factor of 2^(1/12), so +7 gives about 1.4983
            // and +12 exactly 2.
            const float requested = static_cast<float> (std::pow (2.0, semitones / 12.0));
            float pitch = requested;
            ASSERT_EQ (engine->SetStretchPitchQFactor (stretch, pitch, false), 0);
            // Renders only 3.5 s of the 4 s source, so the tone does not run into the silence that
            // follows the input.
            const std::size_t outLength = static_cast<std::size_t> (stretch * 3.5 * sampleRateHz);
            const auto out = renderThroughEngine (*engine, input, outLength, 512);
            ASSERT_EQ (out.size(), 1u);
            const double expectedHz = 440.0 * pitch;
            // Leaves out the first quarter and the last eighth, where the tone may not be steady.
            // At stretch 0.5 this still keeps 48236 of 77175 frames, about 1.09 s, as the
            // phase-slope measure wants a second or more. The guess is the written-back pitch, so
            // the measured slope is just the engine's own error.
            const double measured = measureToneFrequencyHz (out[0], outLength / 4, outLength - outLength / 8, expectedHz, sampleRateHz);
            EXPECT_NEAR (centsBetween (measured, expectedHz), 0.0, 0.5)
                << "stretch " << stretch << ", " << semitones << " semitones";
            std::printf ("stretch %.1f %+d st: written-back pitch %.6f (request %.6f, %+.3f cent), measured %+.4f cent\n", stretch,
                         semitones, pitch, requested, centsBetween (pitch, requested), centsBetween (measured, expectedHz));
        }
}

// Content that a pitch shift would push above the output's Nyquist frequency is not synthesised, so
// it cannot alias back into the audible range.
TEST_P (TimeStretchEngine, ShiftUpRemovesWhatWouldAlias)
{
    // 15 kHz raised by an octave would be 30 kHz, above the Nyquist frequency of 22.05 kHz, and
    // would fold back to 44.1 - 30 = 14.1 kHz. Nearly nothing may therefore come out.
    const std::size_t length = static_cast<std::size_t> (2.0 * sampleRateHz);
    const Planar input { lirado::test::makeSine (15000.0, sampleRateHz, length, 0.5f) };
    const auto engine = makeEngine (GetParam(), 1);
    float pitch = 2.0f;
    ASSERT_EQ (engine->SetStretchPitchQFactor (1.0f, pitch, false), 0);
    const auto out = renderThroughEngine (*engine, input, length, 512);
    ASSERT_EQ (out.size(), 1u);
    const double level = rmsOf (out[0], length / 4, length) / rmsOf (input[0], 0, length);
    // The output must lie more than 40 dB below the input, that is under a hundredth of its
    // amplitude. The floor of 1e-12 keeps the logarithm finite when the output is completely
    // silent.
    EXPECT_LT (20.0 * std::log10 (std::max (level, 1e-12)), -40.0);
}

// A hard-panned source stays in its channel.
TEST_P (TimeStretchEngine, HardPannedSourceStaysInItsChannel)
{
    const std::size_t length = static_cast<std::size_t> (3.0 * sampleRateHz);
    std::vector<float> source = lirado::test::makeSine (220.0, sampleRateHz, length, 0.3f);
    const auto overtone = lirado::test::makeSine (1320.0, sampleRateHz, length, 0.1f);
    const auto clicks = lirado::test::makeClickTrack (100.0, sampleRateHz, length, 16, 0.5f);
    const auto noise = lirado::test::makeNoise (3, length, 0.05f);
    // Tones, clicks and noise are mixed so that steady, transient and random content are all
    // tested for leakage into the other channel.
    for (std::size_t i = 0; i < length; ++i)
        source[i] += overtone[i] + clicks[i] + noise[i];
    const std::vector<float> silence (length, 0.0f);

    for (const int side : { 0, 1 })
        for (const auto& [stretch, semitones] : { std::pair { 1.0f, 0 }, std::pair { 1.3f, 3 }, std::pair { 0.7f, -5 } })
        {
            // Both sides are tried, since a leak could run in one direction only.
            const Planar input = side == 0 ? Planar { source, silence } : Planar { silence, source };
            const auto engine = makeEngine (GetParam(), 2);
            float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
            ASSERT_EQ (engine->SetStretchPitchQFactor (stretch, pitch, false), 0);
            const auto out = renderThroughEngine (*engine, input, static_cast<std::size_t> (stretch * 2.5 * sampleRateHz), 512);
            ASSERT_EQ (out.size(), 2u);
            const double wanted = rmsOf (out[static_cast<std::size_t> (side)], 0, out[0].size());
            const double other = rmsOf (out[static_cast<std::size_t> (1 - side)], 0, out[0].size());
            // Makes sure the source itself came through; the ratio below would mean nothing if the
            // wanted channel were nearly silent.
            ASSERT_GT (wanted, 0.05);
            EXPECT_LT (20.0 * std::log10 (std::max (other, 1e-12) / wanted), -40.0)
                << "source in channel " << side << ", stretch " << stretch << ", " << semitones << " semitones";
        }
}

// GetSourcePosition agrees with the output delivered ÷ stretch within one analysis hop.
TEST_P (TimeStretchEngine, SourcePositionFollowsTheDeliveredOutput)
{
    const Planar input { lirado::test::makeNoise (5, static_cast<std::size_t> (12 * sampleRateHz), 0.3f) };
    // Stretch and pitch vary independently because the position must follow the stretch alone: a
    // pitch of 2 at stretch 0.3 still uses 1 / 0.3 source frames per output frame.
    for (const auto& [stretch, pitchRequest] : { std::pair { 1.0f, 1.0f }, std::pair { 0.5f, 1.0f }, std::pair { 1.7f, 1.26f },
                                                 std::pair { 3.0f, 0.8f }, std::pair { 0.3f, 2.0f } })
    {
        const auto engine = makeEngine (GetParam(), 1);
        float pitch = pitchRequest;
        ASSERT_EQ (engine->SetStretchPitchQFactor (stretch, pitch, false), 0);
        const double hop = 4096 / 8; // the largest analysis hop at 44.1 kHz
        EXPECT_EQ (engine->GetSourcePosition(), 0);
        double worst = 0.0;
        renderThroughEngine (*engine, input, static_cast<std::size_t> (stretch * 10 * sampleRateHz), 384,
                             [&] (CDraltoPrimeV3If& e, std::size_t delivered) {
                                 // Output frames divided by the stretch give source frames: after
                                 // 10 blocks of 384 at stretch 0.5 this is 3840 / 0.5 = 7680. The
                                 // requested stretch can be used here because this setter adjusts
                                 // only the pitch.
                                 const double expected = static_cast<double> (delivered) / stretch;
                                 worst = std::max (worst, std::abs (static_cast<double> (e.GetSourcePosition()) - expected));
                             });
        EXPECT_LE (worst, hop) << "stretch " << stretch << " pitch " << pitchRequest;
    }
}

TEST_P (TimeStretchEngine, ProcessingAllocatesNothing)
{
    const Planar input { lirado::test::makeNoise (9, 200000, 0.3f), lirado::test::makeSine (500.0, sampleRateHz, 200000, 0.3f) };
    const auto engine = makeEngine (GetParam(), 2);
    // The engine and the buffers are set up before the guard, so that only the calls made during
    // playback are counted.
    std::vector<float> inL (static_cast<std::size_t> (engine->GetMaxFramesNeeded())), inR (inL.size());
    std::vector<float> outL (512), outR (512);
    float* in[] = { inL.data(), inR.data() };
    float* out[] = { outL.data(), outR.data() };
    std::size_t read = 0;
    // Each value holds for 50 of the 300 blocks. 7.5 is above the single-pass limit of 6, so the
    // path with repeated frames is covered as well.
    const float stretches[] = { 1.0f, 0.6f, 1.9f, 2.7f, 7.5f, 1.3f };
    lirado::test::AllocationGuard guard;
    for (int block = 0; block < 300; ++block)
    {
        float pitch = block % 7 == 0 ? 1.12f : 0.94f;
        engine->SetFreezeMode (false, false);
        engine->SetStretchPitchQFactor (stretches[(block / 50) % 6], pitch, block % 3 == 0);
        // Runs through sizes from 128 to 512, the largest block this engine was created for:
        // (block * 37) % 385 lies between 0 and 384.
        const int size = 128 + (block * 37) % 385;
        const int needed = engine->SetOutputBlockSize (size);
        for (int i = 0; i < needed; ++i, ++read)
        {
            inL[static_cast<std::size_t> (i)] = input[0][read % input[0].size()];
            inR[static_cast<std::size_t> (i)] = input[1][read % input[1].size()];
        }
        ASSERT_EQ (engine->ProcessData (in, needed, out), 0);
        (void) engine->GetSourcePosition();
        if (block == 150)
            engine->Reset();
    }
    // Draining the engine happens while the guard is still counting, so FlushBuffer is held to the
    // same rule. The loop ends at the first result that is not positive.
    while (engine->FlushBuffer (out) > 0)
    {
    }
    EXPECT_EQ (guard.getAllocationCount(), 0u);
}

TEST_P (TimeStretchEngine, FreezeNeedsNoInputOnceTheFrameHasIt)
{
    const Planar input { lirado::test::makeSine (300.0, sampleRateHz, 60000, 0.5f) };
    const auto engine = makeEngine (GetParam(), 1);
    // Fills the engine with the sine first, so that there is a sounding frame to hold when freeze
    // is switched on.
    renderThroughEngine (*engine, input, 20000, 512);
    ASSERT_EQ (engine->SetFreezeMode (true, false), 0);
    // The input offered from here on is silence. Sound in the last block must therefore come from
    // the held frame and not from fresh input.
    std::vector<float> in (static_cast<std::size_t> (engine->GetMaxFramesNeeded())), out (512);
    float* inPtr = in.data();
    float* outPtr = out.data();
    int needed = 0;
    // The first blocks after the freeze may still ask for input; after eight of them, 4096 output
    // frames, the demand must have fallen to 0.
    for (int block = 0; block < 8; ++block)
    {
        needed = engine->SetOutputBlockSize (512);
        ASSERT_EQ (engine->ProcessData (&inPtr, needed, &outPtr), 0);
    }
    EXPECT_EQ (engine->GetFramesNeeded(), 0);
    double energy = 0.0;
    for (const float v : out)
        energy += v * v;
    // out holds only the last of the eight blocks. An energy of 1 over 512 samples is an RMS of
    // about 0.044, well below the 0.35 of the original sine, so the check asks for clear sound but
    // not for full level.
    EXPECT_GT (energy, 1.0) << "the frozen frame keeps sounding";
}

TEST_P (TimeStretchEngine, FlushDeliversWholeBlocksThenTheRestThenNothing)
{
    const Planar input { lirado::test::makeNoise (13, 20000, 0.3f) };
    const auto engine = makeEngine (GetParam(), 1);
    // The block size of 500 set by this rendering also governs the flush, so whole blocks are 500
    // frames although the buffer holds 512.
    renderThroughEngine (*engine, input, 10000, 500);
    std::vector<float> out (512);
    float* outPtr = out.data();
    int blocks = 0, result = 0;
    std::vector<int> results;
    // The cap of 1000 results keeps an engine that never runs dry from hanging the test; the check
    // for -1 afterwards then fails.
    while ((result = engine->FlushBuffer (&outPtr)) > 0 && results.size() < 1000)
        results.push_back (result);
    EXPECT_EQ (result, -1);
    ASSERT_FALSE (results.empty());
    // Counts the full blocks among all results but the last, which alone may be shorter. Writing i
    // + 1 < size() avoids the unsigned wrap of size() - 1 for an empty list.
    for (std::size_t i = 0; i + 1 < results.size(); ++i)
        if (results[i] == 500)
            ++blocks;
    EXPECT_EQ (blocks, static_cast<int> (results.size()) - 1) << "whole blocks before the last one";
    EXPECT_LE (results.back(), 500);
    EXPECT_EQ (engine->FlushBuffer (&outPtr), -1);
}

// ---------------------------------------------------------------------------------------------------------
// The prime core's frame and its use of the PSOLA replacement.

namespace
{
// Reaches the prime core inside an engine, or gives null when the outer object or its core is of
// another type. The pointer is borrowed from the engine and must not be deleted or used after the
// engine is gone.
CDraltoPrimeCore* primeCoreOf (CDraltoPrimeV3If& engine)
{
    auto* outer = dynamic_cast<CDraltoPrimeV3*> (&engine);
    return outer != nullptr ? dynamic_cast<CDraltoPrimeCore*> (outer->GetCore()) : nullptr;
}
} // namespace

TEST (TimeStretchPrimeCore, FrameSpansTheSplitBlock)
{
    // innerHop x innerFrames is 1024 in each row (512 x 2, 256 x 4, 128 x 8): a finer hop at a
    // larger stretch is balanced by more inner frames, so that one outer frame always spans the
    // split block.
    struct Case
    {
        float stretch;
        int innerHop, innerFrames;
    };
    // 44.1 kHz: FFT 4096, split block 1024; the inner hop follows the stretch per pass.
    for (const Case c : { Case { 0.5f, 512, 2 }, Case { 1.5f, 512, 2 }, Case { 2.5f, 256, 4 }, Case { 4.0f, 128, 8 } })
    {
        const auto engine = makeEngine (0, 2);
        CDraltoPrimeCore* core = primeCoreOf (*engine);
        ASSERT_NE (core, nullptr);
        EXPECT_EQ (core->GetSplitBlock(), 1024);
        float pitch = 1.0f;
        ASSERT_EQ (engine->SetStretchPitchQFactor (c.stretch, pitch, false), 0);
        EXPECT_EQ (core->GetAnalysisHop(), c.innerHop) << c.stretch;
        EXPECT_EQ (core->GetInputHopInEffect(), 1024) << c.stretch;
        // One outer frame puts out as many synthesis hops as it has inner frames. At stretch 1.5
        // the synthesis hop is 512 x 1.5 = 768, so the output hop is 2 x 768 = 1536, which is 1.5
        // times the 1024 frames read.
        EXPECT_EQ (core->GetOutputHop(), c.innerFrames * core->GetInnerCore()->GetSynthesisHop()) << c.stretch;
        // The inner core must run at the same quantised stretch as the outer one, or input and
        // output hops would drift apart.
        EXPECT_EQ (core->GetInnerCore()->GetStretchPerPass(), core->GetStretchPerPass());
    }
}

TEST (TimeStretchPrimeCore, RepeatsAndFreezeSwitchThePsolaReplacementOff)
{
    const Planar input { lirado::test::makeSine (300.0, sampleRateHz, 100000, 0.3f), lirado::test::makeNoise (21, 100000, 0.1f) };
    const auto engine = makeEngine (0, 2);
    CDraltoPrimeCore* core = primeCoreOf (*engine);
    ASSERT_NE (core, nullptr);
    struct Step
    {
        const char* what;
        float stretch;
        bool freeze;
        int secondInputMode;
    };
    // The steps share one engine and their order matters. The second and fourth switch the mode
    // off for different reasons; the third shows that it comes back. The frozen step needs a
    // stretch of one pass, since freezing is refused while frames repeat.
    const Step steps[] = { { "plain stretch", 1.5f, false, 1 }, { "repeated frames", 7.5f, false, 0 },
                           { "back to a plain stretch", 1.2f, false, 1 }, { "frozen", 1.2f, true, 0 } };
    for (const auto& s : steps)
    {
        float pitch = 1.0f;
        ASSERT_EQ (engine->SetStretchPitchQFactor (s.stretch, pitch, false), 0) << s.what;
        ASSERT_EQ (engine->SetFreezeMode (s.freeze, false), 0) << s.what;
        // The mode is read only after 20000 frames have been rendered with the new settings, so it
        // reflects the frames processed and not just the setter calls.
        renderThroughEngine (*engine, input, 20000, 512);
        EXPECT_EQ (core->GetInnerCore()->GetSecondInputMode(), s.secondInputMode) << s.what;
    }
}

// A seeded random sequence of the calls the file player makes (block sizes, factors within and outside the
// accepted range, smoothing, freeze, reset, flush) keeps every status in its documented set, every input
// request within GetMaxFramesNeeded and every output sample finite.
TEST_P (TimeStretchEngine, RandomCallSequencesStayWithinTheContract)
{
    struct Setup
    {
        float rate;
        int channels;
    };
    for (const Setup setup : { Setup { 8000.0f, 1 }, Setup { 48000.0f, 3 } })
    {
        const auto engine = makeEngine (GetParam(), setup.channels, 1024, 0.1f, setup.rate);
        // The engine's own upper bound sizes the input buffers, and the ASSERT_LE below stops the
        // test before a larger demand could write past them.
        const auto maxNeeded = static_cast<std::size_t> (engine->GetMaxFramesNeeded());
        const auto channels = static_cast<std::size_t> (setup.channels);
        std::vector<std::vector<float>> in (channels, std::vector<float> (maxNeeded)), out (channels, std::vector<float> (1024));
        std::vector<float*> inPointers (channels), outPointers (channels);
        for (std::size_t c = 0; c < channels; ++c)
        {
            inPointers[c] = in[c].data();
            outPointers[c] = out[c].data();
        }
        // The seed depends only on the channel count, so a failure can be repeated with the same
        // sequence.
        std::mt19937 random (1234u + static_cast<unsigned> (setup.channels));
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        bool allFinite = true;
        for (int block = 0; block < 300; ++block)
        {
            // One draw chooses the extra call before a block: 15 % factors, 5 % freeze, 2 % reset,
            // 2 % flush and reset, and otherwise none. A block is processed in each case.
            const float choice = unit (random);
            if (choice < 0.15f)
            {
                // Stretch ranges from 0.05 to about 12 and pitch from 0.2 to 4.2, a little beyond
                // the accepted limits, so status 2 does occur. The product of two draws favours
                // small stretches while still reaching those that repeat frames.
                float stretch = 0.05f + 12.0f * unit (random) * unit (random);
                float pitch = 0.2f + 4.0f * unit (random);
                const int status = unit (random) < 0.5f ? engine->SetStretchPitchQFactor (stretch, pitch, unit (random) < 0.5f)
                                                        : engine->SetStretchQPitchFactor (stretch, pitch, unit (random) < 0.5f);
                EXPECT_TRUE (status == 0 || status == 2) << status;
            }
            else if (choice < 0.2f)
            {
                // 5000003 is a legitimate answer here: an earlier random stretch may have switched
                // on repeated frames, and freezing is refused then.
                const int status = engine->SetFreezeMode (unit (random) < 0.5f, unit (random) < 0.3f);
                EXPECT_TRUE (status == 0 || status == 5000003) << status;
            }
            else if (choice < 0.22f)
            {
                engine->Reset();
            }
            else if (choice < 0.24f)
            {
                // Three flushes may stop in the middle of the remaining output. The reset then
                // puts the engine back to its starting state before the next block is requested.
                for (int i = 0; i < 3; ++i)
                    EXPECT_GE (engine->FlushBuffer (outPointers.data()), -1);
                engine->Reset();
            }
            // Size 0 can occur and must be handled like any other block. The upper end stays
            // within the 1024 frames given at creation, so -1 is never a valid reply.
            const int size = static_cast<int> (unit (random) * 1024.0f);
            const int needed = engine->SetOutputBlockSize (size);
            ASSERT_GE (needed, 0);
            ASSERT_LE (static_cast<std::size_t> (needed), maxNeeded) << "block " << block;
            for (std::size_t c = 0; c < channels; ++c)
                for (int i = 0; i < needed; ++i)
                    in[c][static_cast<std::size_t> (i)] = unit (random) - 0.5f;
            ASSERT_EQ (engine->ProcessData (inPointers.data(), needed, outPointers.data()), 0) << "block " << block;
            // Only the first `size` samples belong to this block; what lies behind them is left
            // from earlier ones. The result is gathered in one flag, so a bad run gives one
            // message and not thousands.
            for (std::size_t c = 0; c < channels; ++c)
                for (int i = 0; i < size; ++i)
                    allFinite = allFinite && std::isfinite (out[c][static_cast<std::size_t> (i)]);
        }
        EXPECT_TRUE (allFinite) << setup.rate << " Hz";
    }
}

// The file player's scrub sequence: freeze off, Reset, factors, freeze on, then feed what the engine asks
// for until it asks for nothing. It must end after a few calls, and the position must stay in the source.
TEST_P (TimeStretchEngine, ScrubSequenceEndsAndKeepsThePositionInTheSource)
{
    const auto engine = makeEngine (GetParam(), 2);
    // A constant level of opposite sign per channel is enough input, as only the statuses, the
    // demand and the position are checked.
    std::vector<float> left (static_cast<std::size_t> (engine->GetMaxFramesNeeded()), 0.1f), right (left.size(), -0.1f);
    std::vector<float> outLeft (512), outRight (512);
    float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), outRight.data() };
    for (int scrub = 0; scrub < 3; ++scrub)
    {
        // The previous round ended with freeze on, so it is switched off before the reset and the
        // new factors, and on again only after them.
        ASSERT_EQ (engine->SetFreezeMode (false, false), 0);
        engine->Reset();
        float pitch = 1.1f;
        ASSERT_EQ (engine->SetStretchPitchQFactor (1.0f, pitch, false), 0);
        ASSERT_EQ (engine->SetFreezeMode (true, false), 0);
        int calls = 0;
        // The first demand comes from setting the block size, later ones from GetFramesNeeded, as
        // the size stays at 512. The limit of 20 calls turns a demand that never ends into a
        // failure below instead of an endless loop.
        for (int needed = engine->SetOutputBlockSize (512); needed > 0 && calls < 20; needed = engine->GetFramesNeeded(), ++calls)
        {
            ASSERT_EQ (engine->ProcessData (in, needed, out), 0);
            EXPECT_GE (engine->GetSourcePosition(), 0);
        }
        EXPECT_LT (calls, 20) << "scrub " << scrub;
        EXPECT_EQ (engine->GetFramesNeeded(), 0);
    }
}
