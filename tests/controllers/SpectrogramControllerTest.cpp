// The spectrogram controller: the zoom arithmetic on octave positions and its limits (C1 .. C7),
// when the high-resolution spectrogram is restarted or stopped (through a fake processor on the
// loop song, bars of 4 s), and the real spectrogram thread on a rendered song.
#include "LoopFixture.h"
#include "TestSignals.h"

#include "controllers/PianoRollLimits.h"
#include "controllers/SpectrogramController.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace controllers_test;
namespace Model = velmora::Lirado::Model;
using velmora::Lirado::SpectrogramController;
using velmora::MusicTheory::Frequency;
using LoopViewContent = Model::ViewState::LoopViewContent;
using Positions = SpectrogramController::Positions;

namespace
{
// Factor from a window's centre to either edge when the window is as narrow as allowed. It
// multiplies octave positions, not frequencies: 2^(1.5/12) is about 1.0905, so a centre at 7 gives
// 6.42 to 7.63, and the narrowest width grows with the position, being about 0.1735 times the
// centre.
const double halfSpan = std::pow (2.0, 1.5 / 12.0);

/** Notes every call the controller makes. */
struct FakeProcessor : SpectrogramController::Processor
{
    // The log belongs to the test and is shared by reference, so the order of calls can still be
    // read after the processor has been handed to the controller.
    explicit FakeProcessor (std::vector<std::string>& log) : calls (log) {}

    void stop() override { calls.push_back ("stop"); }
    void restart() override { calls.push_back ("restart"); }

    std::vector<std::string>& calls;
};

/** A frame of the high-resolution spectrogram with one peak. */
Model::TimedIndexSet makeTile (double start)
{
    // Both arrays hold one entry because a magnitude belongs to the frequency at the same index.
    // The tests check whether tiles exist, not what they contain.
    const float frequencies[] = { 440.0f };
    const float magnitudes[] = { 1.0f };
    return Model::TimedIndexSet (RT (start), RT (0.01), frequencies, magnitudes);
}

::testing::AssertionResult positionsNear (Positions actual, Positions expected, double tolerance)
{
    // The comparison includes the tolerance itself, so 0.0 can be passed to demand exact equality.
    // A NaN edge compares false and therefore ends in the failure message.
    if (std::abs (actual.getStart() - expected.getStart()) <= tolerance && std::abs (actual.getEnd() - expected.getEnd()) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.getStart() << " .. " << actual.getEnd() << " instead of " << expected.getStart() << " .. "
                                         << expected.getEnd();
}

//==============================================================================
TEST (SpectrogramControllerZoom, TheLimitsAreC1ToC7)
{
    // A position is the base-2 logarithm of the frequency over 10 Hz: 32.7032 Hz gives
    // log2(3.27032) = 1.7094. C7 lies six octaves higher, hence 7.7094.
    const auto limits = velmora::Lirado::getPianoRollFrequencyLimits();
    EXPECT_NEAR (limits.getStart().getHz(), 32.7032, 1.0e-4);
    EXPECT_NEAR (limits.getEnd().getHz(), 2093.0045, 1.0e-4);
    EXPECT_TRUE (positionsNear (SpectrogramController::getLimitPositions(), { 1.7094, 7.7094 }, 1.0e-4));
}

TEST (SpectrogramControllerZoom, ConstrainedWindows)
{
    const auto limits = SpectrogramController::getLimitPositions();
    const auto low = limits.getStart();
    const auto high = limits.getEnd();

    // A window that is wide enough keeps its width and is shifted inside the limits, one wider
    // than the limits becomes the limits, and one that is too narrow grows about its own centre
    // before it is shifted. At 7.6 the grown window would end near 8.29, so it moves down to 6.39
    // .. 7.71.
    const struct
    {
        const char* name;
        Positions window, expected;
    } cases[] = {
        { "wider than the limits", { 0.5, 9.0 }, limits },
        { "exactly the limits", limits, limits },
        { "partly below C1", { 1.0, 3.0 }, { low, low + 2.0 } },
        { "partly above C7", { 7.0, 9.0 }, { high - 2.0, high } },
        { "wholly below C1", { -3.0, -1.0 }, { low, low + 2.0 } },
        { "inside", { 3.0, 5.0 }, { 3.0, 5.0 } },
        { "narrow at 7", { 6.99, 7.01 }, { 7.0 / halfSpan, 7.0 * halfSpan } },
        { "narrow at 7.6: widened, then moved down to end at C7", { 7.59, 7.61 }, { high - 7.6 * (halfSpan - 1.0 / halfSpan), high } },
        { "empty at 2", { 2.0, 2.0 }, { 2.0 / halfSpan, 2.0 * halfSpan } },
        { "narrow just above C1: widened, then moved up", { low, low + 0.01 }, { low, low + (low + 0.005) * (halfSpan - 1.0 / halfSpan) } },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (positionsNear (SpectrogramController::constrainWindow (c.window), c.expected, 1.0e-12)) << c.name;

    // The expected values above are built from halfSpan, so a wrong constant in the test would go
    // along with them. These plain numbers pin the narrowest window independently.
    const auto atSeven = SpectrogramController::constrainWindow ({ 6.99, 7.01 });
    EXPECT_NEAR (atSeven.getStart(), 6.42, 0.005);
    EXPECT_NEAR (atSeven.getEnd(), 7.63, 0.005);
}

TEST (SpectrogramControllerZoom, PairsAndWindowsConvertBothWays)
{
    // Width 3 and middle 4.5. The first number of a pair divides the width, the second moves the
    // middle in units of the new width: (2, 0.5) gives width 1.5 and middle 4.5 + 0.5 * 1.5 =
    // 5.25, so 4.5 .. 6.0.
    const Positions current { 3.0, 6.0 };
    EXPECT_TRUE (positionsNear (SpectrogramController::getWindow (current, { 1.0, 0.0 }), current, 1.0e-12)) << "(1, 0) is the current range";
    EXPECT_TRUE (positionsNear (SpectrogramController::getWindow (current, { 2.0, 0.0 }), { 3.75, 5.25 }, 1.0e-12)) << "zoomed about the middle";
    EXPECT_TRUE (positionsNear (SpectrogramController::getWindow (current, { 2.0, 0.5 }), { 4.5, 6.0 }, 1.0e-12)) << "moved by half its width";
    EXPECT_TRUE (positionsNear (SpectrogramController::getWindow (current, { 1.0, -1.0 }), { 0.0, 3.0 }, 1.0e-12));

    // The conversions apply no limits, otherwise the round trip would fail: (0.7, 0.3) gives about
    // 3.64 .. 7.93, which ends above C7, and must still come back unchanged.
    const SpectrogramController::ZoomState pairs[] = { { 1.0, 0.0 }, { 2.0, 0.5 }, { 0.7, 0.3 }, { 3.5, -0.2 } };

    for (const auto& pair : pairs)
    {
        const auto back = SpectrogramController::getZoomState (current, SpectrogramController::getWindow (current, pair));
        EXPECT_NEAR (back.zoom, pair.zoom, 1.0e-12);
        EXPECT_NEAR (back.centre, pair.centre, 1.0e-12);
    }

    // A lower edge of 0 Hz has no finite logarithm, and a negative one has none at all, so either
    // makes the whole range count as the limits. The tolerance of 0.0 asks for exactly those
    // positions.
    EXPECT_TRUE (positionsNear (SpectrogramController::getCurrentPositions ({ Frequency (0.0), Frequency (0.0) }),
                                SpectrogramController::getLimitPositions(), 0.0))
        << "a new song's range counts as the limits";
    EXPECT_TRUE (positionsNear (SpectrogramController::getCurrentPositions ({ Frequency (-5.0), Frequency (100.0) }),
                                SpectrogramController::getLimitPositions(), 0.0));
    // A positive range is converted as it stands and not constrained: 20 Hz lies below C1 but
    // still gives log2(2) = 1.
    EXPECT_TRUE (positionsNear (SpectrogramController::getCurrentPositions ({ Frequency (20.0), Frequency (80.0) }), { 1.0, 3.0 }, 1.0e-12));
}

//==============================================================================
class SpectrogramControllerTest : public LoopFixture
{
protected:
    // The view and the loop are set before the controller is created, so it starts on the piano
    // roll with four bars. The undo history is cleared last, so that a later canUndo() speaks for
    // what the test did and not for this setup.
    SpectrogramControllerTest()
    {
        viewState.loopViewContent = LoopViewContent::pianoRoll;
        setLoop (0, 16, StepSize::bar);
        host.controllers.add (controller = new SpectrogramController (host, [this] (velmora::Lirado::HighResSpectrogramHost&)
                                                                      { return std::make_unique<FakeProcessor> (calls); }));
        host.undo.clearUndoHistory();
    }

    void fillTiles()
    {
        // Two adjoining frames, the second starting where the first ends, and a harmonic sum, so
        // that a test can see both lists being emptied.
        file.analysis.highResSpectrogramPeaks = { makeTile (1.0), makeTile (1.01) };
        file.analysis.highResSpectrogramHarmonicSums = { makeTile (1.0) };
    }

    bool tilesEmpty() const
    {
        // Both lists have to be empty; clearing just one of them counts as a failure.
        return file.analysis.highResSpectrogramPeaks.empty() && file.analysis.highResSpectrogramHarmonicSums.empty();
    }

    /** The range's positions. */
    static Positions positionsOf (juce::Range<Frequency> range)
    {
        return { SpectrogramController::toPosition (range.getStart()), SpectrogramController::toPosition (range.getEnd()) };
    }

    void setRangePositions (Positions positions)
    {
        // Assigns the range directly, without the controller's setZoom, so the controller's
        // constraints are not asked for here.
        viewState.spectrogramRange = { SpectrogramController::toFrequency (positions.getStart()),
                                       SpectrogramController::toFrequency (positions.getEnd()) };
    }

    std::vector<std::string> calls;
    SpectrogramController* controller = nullptr;
};

TEST_F (SpectrogramControllerTest, ZoomStatesAreConstrainedAgainstTheCurrentRange)
{
    const auto limits = SpectrogramController::getLimitPositions();
    const Positions current { 3.0, 6.0 };

    // The window one octave above C7 fixes the order of the steps. Moved down first, it is centred
    // at 7.2094 and widened to about 1.251; widened first about 8.5 it would be about 1.475 wide
    // and end up with a different start.
    const struct
    {
        const char* name;
        Positions window, expected;
    } cases[] = {
        { "wider than the limits", { 1.0, 8.0 }, limits },
        { "partly below C1", { 1.0, 2.5 }, { limits.getStart(), limits.getStart() + 1.5 } },
        { "partly above C7", { 6.0, 8.0 }, { limits.getEnd() - 2.0, limits.getEnd() } },
        { "one octave above C7: moved down, then widened and moved back", { 8.0, 9.0 },
          { limits.getEnd() - (limits.getEnd() - 0.5) * (halfSpan - 1.0 / halfSpan), limits.getEnd() } },
        { "narrow at 7", { 6.999, 7.001 }, { 7.0 / halfSpan, 7.0 * halfSpan } },
        { "narrow at 7.6", { 7.599, 7.601 }, { limits.getEnd() - 7.6 * (halfSpan - 1.0 / halfSpan), limits.getEnd() } },
    };

    for (const auto& c : cases)
    {
        // The end of the previous round committed a new range, and pairs are relative to the
        // range, so it has to be put back before the next window is converted.
        setRangePositions (current);
        auto state = SpectrogramController::getZoomState (current, c.window);
        // Changes both numbers in place. For the window 1.0 .. 8.0 the pair goes in as (3/7, 0)
        // and comes out as about (0.5, 0.035), which describes the limits as seen from 3.0 .. 6.0.
        controller->constrainZoom (state.zoom, state.centre);
        EXPECT_TRUE (positionsNear (SpectrogramController::getWindow (current, state), c.expected, 1.0e-9)) << c.name;

        // The constrained pair, committed, is the range; from there it is (1, 0), which stays.
        controller->setZoom (state.zoom, state.centre);
        EXPECT_TRUE (positionsNear (positionsOf (viewState.spectrogramRange.get()), c.expected, 1.0e-9)) << c.name;
        // Constraining must be stable: a range that has already been constrained may not drift
        // when the next gesture starts from it.
        auto unchanged = SpectrogramController::ZoomState { 1.0, 0.0 };
        controller->constrainZoom (unchanged.zoom, unchanged.centre);
        EXPECT_NEAR (unchanged.zoom, 1.0, 1.0e-9) << c.name;
        EXPECT_NEAR (unchanged.centre, 0.0, 1.0e-9) << c.name;
    }
}

TEST_F (SpectrogramControllerTest, TheDefaultRangeCountsAsTheLimitsAndUnusableZoomsChangeNothing)
{
    // Guards the premise of the test: nothing in the setup has written a range, so the stored
    // value is still the default.
    ASSERT_EQ (viewState.spectrogramRange.get(), viewState.spectrogramRange.getDefaultValue());
    double zoom = 1.0, centre = 0.0;
    controller->constrainZoom (zoom, centre);
    EXPECT_NEAR (zoom, 1.0, 1.0e-12);
    EXPECT_NEAR (centre, 0.0, 1.0e-12);

    // Even the neutral pair writes something here, because the default is replaced by the real
    // limits in Hz. That change is what makes the undo step checked below.
    controller->setZoom (1.0, 0.0);
    const auto limits = velmora::Lirado::getPianoRollFrequencyLimits();
    EXPECT_NEAR (viewState.spectrogramRange.get().getStart().getHz(), limits.getStart().getHz(), 1.0e-9);
    EXPECT_NEAR (viewState.spectrogramRange.get().getEnd().getHz(), limits.getEnd().getHz(), 1.0e-9);
    EXPECT_TRUE (host.undo.canUndo()) << "a committed zoom is an undo step";

    // Taken after the commit, so the loop compares against a real range and its preview instead of
    // the default.
    const auto before = viewState.spectrogramRange.get();
    const auto beforePreview = viewState.spectrogramRangePreview.get();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A zoom has to be finite and above zero, and a centre has to be finite. One bad number is
    // enough to reject the pair, even when the other is usable.
    const SpectrogramController::ZoomState unusable[] = { { 0.0, 0.5 }, { -1.0, 0.5 }, { nan, 0.5 }, { 2.0, nan }, { inf, 0.5 }, { 2.0, -inf } };

    for (const auto& state : unusable)
    {
        zoom = state.zoom;
        centre = state.centre;
        controller->constrainZoom (zoom, centre);
        // NaN is unequal to itself, so an untouched NaN needs its own test; the infinities compare
        // equal and pass through the second half.
        EXPECT_TRUE ((std::isnan (state.zoom) && std::isnan (zoom)) || zoom == state.zoom) << state.zoom << ", " << state.centre;
        EXPECT_TRUE ((std::isnan (state.centre) && std::isnan (centre)) || centre == state.centre) << state.zoom << ", " << state.centre;
        controller->setZoomPreview (state.zoom, state.centre);
        controller->setZoom (state.zoom, state.centre);
        EXPECT_EQ (viewState.spectrogramRange.get(), before);
        EXPECT_EQ (viewState.spectrogramRangePreview.get(), beforePreview);
    }
}

TEST_F (SpectrogramControllerTest, ThePreviewShowsTheGestureAndFollowsEveryCommittedRange)
{
    setRangePositions ({ 3.0, 6.0 });
    // The range was assigned directly, without setZoom, and the preview follows all the same.
    EXPECT_EQ (viewState.spectrogramRangePreview.get(), viewState.spectrogramRange.get());

    controller->setZoomPreview (2.0, 0.0);
    EXPECT_TRUE (positionsNear (positionsOf (viewState.spectrogramRangePreview.get()), { 3.75, 5.25 }, 1.0e-9));
    EXPECT_TRUE (positionsNear (positionsOf (viewState.spectrogramRange.get()), { 3.0, 6.0 }, 1.0e-9)) << "a preview commits nothing";

    controller->setZoom (2.0, 0.0);
    EXPECT_EQ (viewState.spectrogramRangePreview.get(), viewState.spectrogramRange.get());
    // Undo brings back 3.0 .. 6.0 and not the default, so the committed zoom is a step of its own,
    // apart from the assignment at the start.
    host.undo.undo();
    EXPECT_TRUE (positionsNear (positionsOf (viewState.spectrogramRangePreview.get()), { 3.0, 6.0 }, 1.0e-9)) << "undo too";
}

TEST_F (SpectrogramControllerTest, TheLoopsBarLinesDecideWhetherTheSpectrogramIsComputed)
{
    // Nine bar lines are the most that still start a pass; with ten the old pass is stopped and
    // the tiles go, but nothing restarts. In the loop from 4.05 to 35.95 the lines at 4 and 36
    // fall just outside, and it is computed as well.
    const struct
    {
        const char* name;
        Seconds loop;
        std::vector<std::string> expected;
    } cases[] = {
        { "8 bars, 9 bar lines", { 0, 32 }, { "stop", "restart" } },
        { "9 bars, 10 bar lines", { 0, 36 }, { "stop" } },
        { "8 bars off the grid by 0.05 s", { 4.05, 35.95 }, { "stop", "restart" } },
        { "one bar", { 20, 24 }, { "stop", "restart" } },
    };

    for (const auto& c : cases)
    {
        fillTiles();
        calls.clear();
        // Each loop differs from the one before it, the first from the fixture's 0 .. 16, so each
        // assignment is a real change.
        viewState.zoomBounds = range (c.loop.start, c.loop.end);
        EXPECT_EQ (calls, c.expected) << c.name;
        EXPECT_TRUE (tilesEmpty()) << c.name;
    }

    fillTiles();
    calls.clear();
    engineState.focus.state = Model::Focus::State::enabled;
    EXPECT_EQ (calls, (std::vector<std::string> { "stop", "restart" })) << "a change of the focus state";

    // Nothing has changed since the last pass, yet an explicit request stops and restarts it.
    calls.clear();
    controller->updateHighResSpectrogram();
    EXPECT_EQ (calls, (std::vector<std::string> { "stop", "restart" })) << "asked by the focus view";
}

TEST_F (SpectrogramControllerTest, TheWaveformViewStopsAndClearsAndRestartsNothing)
{
    fillTiles();
    calls.clear();
    viewState.loopViewContent = LoopViewContent::waveform;
    EXPECT_EQ (calls, (std::vector<std::string> { "stop" }));
    EXPECT_TRUE (tilesEmpty());

    calls.clear();
    // Two bars would be short enough to compute, so the waveform view is the one thing that holds
    // a restart back here.
    viewState.zoomBounds = range (8, 16);
    engineState.focus.state = Model::Focus::State::enabled;
    controller->updateHighResSpectrogram();
    // The number of stops is left open; what matters is that no restart is among the calls.
    for (const auto& call : calls)
        EXPECT_NE (call, "restart") << "the waveform is shown";

    calls.clear();
    viewState.loopViewContent = LoopViewContent::pianoRoll;
    EXPECT_EQ (calls, (std::vector<std::string> { "stop", "restart" })) << "back to the piano roll without tiles";

    fillTiles();
    calls.clear();
    viewState.loopViewContent = LoopViewContent::waveform;
    viewState.loopViewContent = LoopViewContent::pianoRoll;
    // One stop for leaving the piano roll, then the stop and restart of the return. Tiles that
    // existed before the switch do not spare the new pass.
    EXPECT_EQ (calls, (std::vector<std::string> { "stop", "stop", "restart" }));
}

TEST_F (SpectrogramControllerTest, OpeningAndClosingTheSong)
{
    calls.clear();
    file.clear();
    // An assertion that ends the test, because front() below needs at least one call.
    ASSERT_FALSE (calls.empty());
    EXPECT_EQ (calls.front(), "stop") << "the song's audio goes: no pass may read it";
    for (const auto& call : calls)
        EXPECT_NE (call, "restart") << "nothing runs while no song is open";

    // Cleared before the song is opened, so the loop below covers the opening itself as well as
    // the two changes of state.
    calls.clear();
    openBeatSong (host.model, host.undo);
    viewState.loopViewContent = LoopViewContent::waveform;
    file.setLoadState (Model::File::State::opening);
    file.setLoadState (Model::File::State::opened);
    for (const auto& call : calls)
        EXPECT_NE (call, "restart") << "opened in the waveform";

    file.setLoadState (Model::File::State::opening);
    viewState.loopViewContent = LoopViewContent::pianoRoll;
    viewState.zoomBounds = range (0, 16);
    // The view and the loop were changed while the state was still opening. Clearing after that
    // leaves just the calls caused by the change to opened.
    calls.clear();
    file.setLoadState (Model::File::State::opened);
    EXPECT_EQ (calls, (std::vector<std::string> { "stop", "restart" })) << "opened in the piano roll";
}

//==============================================================================
/** The working copy: a WAV file written by the test. */
class WavReaderFactory : public velmora::Lirado::AudioFormatReaderFactory
{
public:
    // Without registered formats the manager knows no WAV reader, and createReaderFor would return
    // null.
    explicit WavReaderFactory (juce::File wavToUse) : wav (std::move (wavToUse)) { formats.registerBasicFormats(); }

    juce::URL getFile() const override { return juce::URL (wav); }
    juce::String getFileChecksum() override { return {}; }
    bool isLocal() const override { return true; }
    std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() override
    {
        // Makes a new reader on each call, owned by the caller, and null if the file cannot be
        // opened.
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (wav));
    }
    std::unique_ptr<juce::AudioFormatReader> createOriginalReader() override { return createWorkingCopyReader(); }

private:
    juce::File wav;
    juce::AudioFormatManager formats;
};

class SpectrogramControllerThreadTest : public LoopFixture, private Model::Analysis::Listener
{
protected:
    SpectrogramControllerThreadTest()
    {
        // 36 s of a tone of 220 Hz with three harmonics, at 22050 Hz.
        constexpr double sampleRate = 22050.0;
        // 36 s are nine bars of 4 s, enough for the two four-bar loops of the test, 4 .. 20 and 20
        // .. 36. The partials have amplitudes of 0.3, 0.15 and 0.1, together at most 0.55, so the
        // sum stays below full scale in the 16-bit file.
        lirado::test::WavData data;
        data.sampleRateHz = sampleRate;
        const auto length = static_cast<std::size_t> (36.0 * sampleRate);
        data.interleavedSamples.assign (length, 0.0f);

        for (int h = 1; h <= 3; ++h)
        {
            const auto partial = lirado::test::makeSine (220.0 * h, sampleRate, length, 0.3f / static_cast<float> (h));
            for (std::size_t i = 0; i < length; ++i)
                data.interleavedSamples[i] += partial[i];
        }

        EXPECT_TRUE (lirado::test::writeWavFile (wav.getFile().getFullPathName().toStdString(), data, 16));
        file.setReaderFactory (std::make_unique<WavReaderFactory> (wav.getFile()));
        file.analysis.addListener (this);

        // Created without a processor factory, unlike in the fixture above, so the controller runs
        // its own processor. The reader factory and the listener are in place by then.
        host.controllers.add (controller = new SpectrogramController (host));
    }

    ~SpectrogramControllerThreadTest() override
    {
        // This body runs before the members are destroyed, so the temporary WAV file still exists
        // while the controller is removed.
        host.controllers.removeObject (controller);
        file.analysis.removeListener (this);
    }

    // Counts notifications, which also reveals a delivery whose tiles were cleared again before
    // the test could look.
    void highResSpectrogramChanged() override { ++numChanges; }

    SpectrogramController* controller = nullptr;
    juce::TemporaryFile wav { ".wav" };
    int numChanges = 0;
};

TEST_F (SpectrogramControllerThreadTest, AFourBarLoopInThePianoRollFillsTheTilesAndTheWaveformEmptiesThem)
{
    auto& analysis = file.analysis;
    setLoop (4, 20, StepSize::bar);
    viewState.loopViewContent = LoopViewContent::pianoRoll;

    // Tiles arrive through the message loop, so the test has to pump it, for at most 60 s. It must
    // end here on failure, because front() and back() below need a tile.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! analysis.highResSpectrogramPeaks.empty(); }, 60000));
    EXPECT_FALSE (analysis.highResSpectrogramHarmonicSums.empty());
    // Half a second of margin at either end of the loop from 4 to 20 s.
    EXPECT_GE (analysis.highResSpectrogramPeaks.front().start.inSeconds(), 3.5);
    EXPECT_LE (analysis.highResSpectrogramPeaks.back().start.inSeconds(), 20.5);

    // A new pass starts over the next four bars; the waveform stops it before it can deliver.
    viewState.zoomBounds = range (20, 36);
    // Checked without pumping messages: the old tiles go during the assignment itself, not when
    // the new pass delivers.
    EXPECT_TRUE (analysis.highResSpectrogramPeaks.empty());
    viewState.loopViewContent = LoopViewContent::waveform;
    EXPECT_TRUE (analysis.highResSpectrogramPeaks.empty());
    EXPECT_TRUE (analysis.highResSpectrogramHarmonicSums.empty());

    // Taken after the stop. Pumping for 500 ms then gives a delivery that was already queued the
    // chance to arrive, and an unchanged count shows that none did.
    const auto changes = numChanges;
    lirado::test::pumpMessagesFor (500);
    EXPECT_TRUE (analysis.highResSpectrogramPeaks.empty()) << "no tile arrives after the stop";
    EXPECT_TRUE (analysis.highResSpectrogramHarmonicSums.empty());
    EXPECT_EQ (numChanges, changes);
}
} // namespace
