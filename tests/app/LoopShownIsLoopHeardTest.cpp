// The loop moved while it plays, in the running application with its engine on an offline device heard
// half a second after it renders: whichever way the loop moves, looping or playing on to the song's end,
// and whatever position from the old loop the device reports afterwards, the loop the view shows, the
// document's play range and the range the engine plays stay one range, and what comes out of the device
// is that range. Playing on to the end, playback that runs past the loop still takes the loop along.
#include "FeaturesTestSupport.h"

#include "MessagePump.h"
#include "TestSong.h"
#include "WavFileReaderFactory.h"

#include "controllers/ViewStateController.h"
#include "engine/Engine.h"
#include "engine/EngineProcessor.h"
#include "engine/FilePlayerProcessor.h"
#include "features/mainview/RightBar.h"

#include <cmath>
#include <functional>
#include <vector>

namespace lirado::test
{
namespace
{
namespace Model = velmora::Lirado::Model;
using RT = juce::RelativeTime;
using TimeRange = juce::Range<RT>;
using StepSize = Model::ViewState::ZoomStepSize;

constexpr double songRate = 44100.0;
/** How long after rendering the device plays what it was given. */
constexpr double deviceLatencySeconds = 0.5;

/** The tone of bar `bar` of the song: a semitone higher with every bar from 220 Hz. */
double barFrequency (int bar) { return 220.0 * std::pow (2.0, bar / 12.0); }

/** Writes the test song's audio: each of its 2 s bars one steady tone of its own, on both channels. */
bool writeBarTones (const juce::File& target)
{
    target.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (target);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), songRate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    const auto framesPerBar = static_cast<int> (TestSong::secondsPerBar * songRate);
    juce::AudioBuffer<float> bar (2, framesPerBar);

    for (int b = 0; b < TestSong::numBars; ++b)
    {
        const auto step = juce::MathConstants<double>::twoPi * barFrequency (b) / songRate;

        for (int i = 0; i < framesPerBar; ++i)
        {
            const auto sample = static_cast<float> (0.3 * std::sin (step * i));
            bar.setSample (0, i, sample);
            bar.setSample (1, i, sample);
        }

        if (! writer->writeFromAudioSampleBuffer (bar, 0, framesPerBar))
            return false;
    }

    return true;
}

/** Power of `frequency` in `samples` (Hann-windowed Goertzel). */
double tonePower (const float* samples, int numSamples, double frequency, double rate)
{
    const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequency / rate);
    double previous = 0.0, beforePrevious = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (numSamples - 1));
        const auto current = window * samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }

    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

/** What a stretch of output holds: the bar heard in each 0.2 s window (-1: silence). */
std::vector<int> barsHeard (const std::vector<float>& output, double rate)
{
    const auto windowLength = static_cast<int> (0.2 * rate);
    std::vector<int> bars;

    for (std::size_t start = 0; start + static_cast<std::size_t> (windowLength) <= output.size(); start += static_cast<std::size_t> (windowLength))
    {
        const auto* samples = output.data() + start;
        double energy = 0.0;

        for (int i = 0; i < windowLength; ++i)
            energy += samples[i] * samples[i];

        if (std::sqrt (energy / windowLength) < 0.02)
        {
            bars.push_back (-1);
            continue;
        }

        int loudest = 0;
        double loudestPower = -1.0;

        for (int b = 0; b < TestSong::numBars; ++b)
        {
            const auto power = tonePower (samples, windowLength, barFrequency (b), rate);

            if (power > loudestPower)
            {
                loudestPower = power;
                loudest = b;
            }
        }

        bars.push_back (loudest);
    }

    return bars;
}

juce::String describe (TimeRange range)
{
    return juce::String (range.getStart().inSeconds(), 3) + " .. " + juce::String (range.getEnd().inSeconds(), 3) + " s";
}

bool sameRange (TimeRange a, TimeRange b)
{
    return std::abs ((a.getStart() - b.getStart()).inSeconds()) < 1.0e-6 && std::abs ((a.getEnd() - b.getEnd()).inSeconds()) < 1.0e-6;
}

/** How the loop is moved. */
enum class Gesture
{
    key,
    applyStepSizeButton,
    /** No gesture: playback with looping off runs past the loop's end. */
    playOn
};

/** Looping, or playing on from the loop to the song's end. */
enum class Mode
{
    looping,
    playToEnd
};

/** One way of moving the loop while it plays. */
struct LoopMove
{
    const char* name;
    Mode mode;
    StepSize stepSize;
    double loopStart, loopEnd;
    /** Where playback is sent before the move. */
    double playFrom;
    bool followPlayCursor;
    Gesture gesture;
    int keyCode;
    /** The loop the move makes. */
    double expectedStart, expectedEnd;
};

constexpr auto looping = Mode::looping;
constexpr auto playToEnd = Mode::playToEnd;

// The test song: 2 s bars, sections at 0 s (bars 1-8), 16 s (bars 9-20) and 40 s.
const LoopMove moves[] = {
    { "LeftBySection", looping, StepSize::part, 16, 40, 37.0, false, Gesture::key, juce::KeyPress::leftKey, 0, 16 },
    { "RightBySection", looping, StepSize::part, 0, 16, 14.0, false, Gesture::key, juce::KeyPress::rightKey, 16, 40 },
    { "LeftByBar", looping, StepSize::bar, 20, 22, 20.3, false, Gesture::key, juce::KeyPress::leftKey, 18, 20 },
    { "RightByBar", looping, StepSize::bar, 20, 22, 20.3, false, Gesture::key, juce::KeyPress::rightKey, 22, 24 },
    { "FourBarsToOneBarInTheLoopsLastBar", looping, StepSize::fourBar, 8, 16, 14.0, false, Gesture::key, juce::KeyPress::downKey, 8, 10 },
    { "DownNotFollowingThePlayCursor", looping, StepSize::part, 0, 16, 10.0, false, Gesture::key, juce::KeyPress::downKey, 0, 8 },
    { "DownFollowingThePlayCursor", looping, StepSize::part, 0, 16, 10.0, true, Gesture::key, juce::KeyPress::downKey, 8, 16 },
    { "ApplyStepSizeToLoopLength", looping, StepSize::bar, 8, 16, 14.0, false, Gesture::applyStepSizeButton, 0, 8, 10 },
    { "PlayToEndLeftBySection", playToEnd, StepSize::part, 16, 40, 37.0, false, Gesture::key, juce::KeyPress::leftKey, 0, 16 },
    { "PlayToEndRightBySection", playToEnd, StepSize::part, 0, 16, 14.0, false, Gesture::key, juce::KeyPress::rightKey, 16, 40 },
    { "PlayToEndLeftByBar", playToEnd, StepSize::bar, 20, 22, 20.3, false, Gesture::key, juce::KeyPress::leftKey, 18, 20 },
    { "PlayToEndRightByBar", playToEnd, StepSize::bar, 20, 22, 20.3, false, Gesture::key, juce::KeyPress::rightKey, 22, 24 },
    { "PlayToEndRunningPastTheLoopsEndPagesIt", playToEnd, StepSize::bar, 20, 22, 20.3, false, Gesture::playOn, 0, 22, 24 },
};

/** Names the case in the test's output. */
void PrintTo (const LoopMove& move, std::ostream* out) { *out << move.name; }

TimeRange seconds (double start, double end) { return { RT (start), RT (end) }; }
} // namespace

/** The application with the test song open, its bars audible as tones, the offline device rendered by
    the test block by block and heard half a second late, looping on until a case plays to the end. */
class LoopShownIsLoopHeard : public FrameFixture,
                             public ::testing::WithParamInterface<LoopMove>
{
protected:
    void clickApplyStepSize()
    {
        auto* button = findComponent<velmora::Lirado::Features::MainView::ApplyStepSizeButton> (app->getMainWindow());
        ASSERT_NE (button, nullptr);
        ASSERT_TRUE (button->isShowing());
        ASSERT_TRUE (button->isEnabled()) << "the loop is not one step long yet";
        click (*button);
    }

    void SetUp() override
    {
        audioDevices.front().outputLatencyInSeconds = deviceLatencySeconds;
        FrameFixture::SetUp();
        if (HasFatalFailure())
            return;

        const auto wav = root.getChildFile ("bars.wav");
        ASSERT_TRUE (writeBarTones (wav));
        writeSettingsFile();
        startApplication();
        ASSERT_NE (device(), nullptr);
        device()->clearRecording();

        // The engine takes the song's reader when the song opens. Rendered faster than a sound card
        // would, the song's audio is waited for, never heard as silence.
        app->getEngine().getEngineProcessor()->setNonRealtime (true);
        app->getModel().getFile().setReaderFactory (std::make_unique<WavFileReaderFactory> (wav));
        openTestSong (app->getModel());
        pumpMessagesFor (20);
        ASSERT_TRUE (waitForMainView());

        auto& mixer = app->getModel().getMixer();
        mixer.chordEnable = false;
        mixer.synthEnable = false;
        engine().isMetronomeEnabled = false;
        engine().isLooping = true;
    }

    void TearDown() override
    {
        if (app != nullptr)
            app->getModel().getFile().engineState.setPlaying (false);

        FrameFixture::TearDown();
    }

    velmora::Lirado::Model::ViewState& viewState() { return app->getModel().getFile().viewState; }
    velmora::Lirado::Model::EngineState& engine() { return app->getModel().getFile().engineState; }
    OfflineAudioDevice* device() { return getOfflineDevice (app->getEngine().getDeviceManager()); }
    double rate() { return device()->getCurrentSampleRate(); }

    /** Renders `duration` of output in slices of about 20 ms, handling the messages due between them
        (the engine's position reports among them). */
    void playFor (double duration)
    {
        const auto slice = static_cast<juce::int64> (0.02 * rate());
        const auto total = static_cast<juce::int64> (duration * rate());

        for (juce::int64 done = 0; done < total; done += slice)
        {
            device()->renderFrames (slice);
            pumpMessagesFor (1);
        }
    }

    /** Renders and handles messages until `isDone`, at most 5 s of output. */
    bool playUntil (const std::function<bool()>& isDone)
    {
        for (int i = 0; i < 250 && ! isDone(); ++i)
            playFor (0.02);

        return isDone();
    }

    /** Handles messages, rendering nothing, until `isDone`, for at most 3 s. */
    static bool waitUntil (const std::function<bool()>& isDone)
    {
        for (int i = 0; i < 300 && ! isDone(); ++i)
            pumpMessagesFor (10);

        return isDone();
    }

    TimeRange engineRange()
    {
        const auto [start, end] = app->getEngine().getEngineProcessor()->getFilePlayer().getLoopRange();
        return { start, end };
    }

    template <typename T>
    static T* findComponent (juce::Component& parent)
    {
        if (auto* found = dynamic_cast<T*> (&parent))
            return found;

        for (auto* child : parent.getChildren())
            if (auto* found = findComponent<T> (*child))
                return found;

        return nullptr;
    }

    /** The range the engine plays for the loop `shown`: the loop itself, or from its start to the
        song's end. */
    TimeRange engineRangeFor (TimeRange shown, Mode mode)
    {
        return mode == Mode::looping ? shown : TimeRange (shown.getStart(), app->getModel().getFile().length.get());
    }

    /** Where the view, the document and the engine part (empty: they hold one range). After a page turn
        of the playback the engine plays on from where it is: it need only play through the loop shown. */
    juce::String disagreement (Mode mode, bool pageTurned)
    {
        const auto shown = viewState().zoomBounds.get();
        const auto documentRange = engine().loopBounds.get();
        const auto played = engineRange();
        const auto wanted = engineRangeFor (shown, mode);

        if (! sameRange (documentRange, shown))
            return "the document plays " + describe (documentRange) + ", the view shows " + describe (shown);

        const bool engineAgrees = pageTurned ? played.getStart() <= shown.getStart() && sameRange ({ shown.getStart(), played.getEnd() }, wanted)
                                             : sameRange (played, wanted);

        if (! engineAgrees)
            return "the engine plays " + describe (played) + ", the view shows " + describe (shown);

        return {};
    }

    void playAndMove (const LoopMove& move)
    {
        auto& file = app->getModel().getFile();
        auto& engineState = file.engineState;
        auto* controller = app->getController<velmora::Lirado::ViewStateController>();
        ASSERT_NE (controller, nullptr);

        app->getModel().getSettings().followPlayCursorOnStepSizeChange = move.followPlayCursor;
        engineState.isLooping = move.mode == Mode::looping;
        viewState().zoomStepSize = move.stepSize;
        const auto loop = seconds (move.loopStart, move.loopEnd);
        const auto expected = seconds (move.expectedStart, move.expectedEnd);
        controller->setLoopBounds (loop);
        ASSERT_TRUE (sameRange (engineState.loopBounds.get(), loop)) << describe (engineState.loopBounds.get());
        ASSERT_TRUE (sameRange (engineRange(), engineRangeFor (loop, move.mode))) << describe (engineRange());

        engineState.setPlaying (true);
        app->getEngine().setPosition (RT (move.playFrom));
        playFor (1.0);
        // The model has been told a position heard since (the step size may follow it).
        ASSERT_TRUE (playUntil ([&] { return engineState.getPlayPosition().inSeconds() > move.playFrom; }));
        const auto heardBefore = engineState.getPlayPositionAt (juce::Time::getMillisecondCounterHiRes());
        ASSERT_TRUE (loop.contains (heardBefore)) << heardBefore.inSeconds();

        const auto before = viewState().zoomBounds.get();
        device()->clearRecording();

        if (move.gesture == Gesture::key)
            EXPECT_TRUE (CommandProbe { *app }.press (move.keyCode));
        else if (move.gesture == Gesture::applyStepSizeButton)
            clickApplyStepSize();

        ASSERT_TRUE (playUntil ([&] { return ! sameRange (viewState().zoomBounds.get(), before); })) << "the loop did not move";
        const bool pageTurned = move.gesture == Gesture::playOn;

        // A report from the old loop comes in after the move, as a device heard late brings it. (A page
        // turn follows what is heard: nothing from before it is reported late.)
        if (! pageTurned)
            engineState.setPlayPosition (heardBefore);

        // The view, the document and the engine hold one range all along, not only in the end.
        juce::String firstDisagreement;

        for (int slice = 0; slice < 50; ++slice)
        {
            playFor (0.02);

            if (const auto problem = disagreement (move.mode, pageTurned); problem.isNotEmpty() && firstDisagreement.isEmpty())
                firstDisagreement = juce::String (slice * 0.02 + 0.02, 2) + " s after the move: " + problem;
        }

        EXPECT_TRUE (firstDisagreement.isEmpty()) << firstDisagreement;

        const auto shown = viewState().zoomBounds.get();
        EXPECT_TRUE (sameRange (shown, expected)) << "the view shows " << describe (shown) << ", the move makes " << describe (expected);
        EXPECT_EQ (disagreement (move.mode, pageTurned), juce::String());

        if (pageTurned)
        {
            const auto heardNow = engineState.getPlayPositionAt (juce::Time::getMillisecondCounterHiRes());
            EXPECT_TRUE (shown.contains (heardNow)) << "heard at " << heardNow.inSeconds() << " s, the view shows " << describe (shown);
        }

        // The display's animation runs on the clock, not on the song: waited for with the device held (the
        // offline device renders nothing meanwhile, so the loop cannot page on).
        EXPECT_TRUE (waitUntil ([&] { return sameRange (viewState().zoomBoundsPreview.get(), shown); }))
            << "the loop view and the overview show " << describe (viewState().zoomBoundsPreview.get());
        EXPECT_TRUE (sameRange (viewState().zoomBounds.get(), shown)) << describe (viewState().zoomBounds.get());

        // What is heard: looping, two passes of a short loop or six seconds of a long one from now on;
        // playing on to the end, the first second rendered since the move (the new loop from its start,
        // or after a page turn the song played on from the old loop into the new one).
        TimeRange allowed = shown;
        std::vector<float> output;

        if (move.mode == Mode::looping)
        {
            device()->clearRecording();
            playFor (std::min (6.0, 2.0 * shown.getLength().inSeconds()));
            output = device()->getRecordedChannel (0);
        }
        else
        {
            output = device()->getRecordedChannel (0);
            output.resize (std::min (output.size(), static_cast<std::size_t> (1.0 * rate())));

            if (pageTurned)
                allowed = { loop.getStart(), shown.getEnd() };
        }

        const auto bars = barsHeard (output, rate());
        const auto firstBar = juce::roundToInt (allowed.getStart().inSeconds() / TestSong::secondsPerBar);
        const auto endBar = juce::roundToInt (allowed.getEnd().inSeconds() / TestSong::secondsPerBar);
        int heard = 0;
        int lastBar = -1;
        juce::StringArray outside, backwards;

        for (std::size_t i = 0; i < bars.size(); ++i)
        {
            if (bars[i] < 0)
                continue;

            ++heard;

            if (bars[i] < firstBar || bars[i] >= endBar)
                outside.add (juce::String (i * 0.2, 1) + " s: bar " + juce::String (bars[i] + 1));

            if (pageTurned && bars[i] < lastBar)
                backwards.add (juce::String (i * 0.2, 1) + " s: bar " + juce::String (bars[i] + 1));

            lastBar = bars[i];
        }

        EXPECT_GE (heard, static_cast<int> (bars.size()) * 9 / 10) << "the song is heard";
        EXPECT_TRUE (outside.isEmpty()) << "heard outside bars " << firstBar + 1 << " .. " << endBar << ": "
                                        << outside.joinIntoString (", ");
        EXPECT_TRUE (backwards.isEmpty()) << "playback went back: " << backwards.joinIntoString (", ");
    }
};

TEST_P (LoopShownIsLoopHeard, AfterAMoveWhilePlayingTheViewTheDocumentAndTheEngineHoldTheLoopHeard)
{
    playAndMove (GetParam());
}

INSTANTIATE_TEST_SUITE_P (Moves, LoopShownIsLoopHeard, ::testing::ValuesIn (moves),
                          [] (const ::testing::TestParamInfo<LoopMove>& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace lirado::test
