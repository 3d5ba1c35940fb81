// One loop, one name, in the running application: a loop dragged on the bar strip inside a wider view,
// its ends a little beside the bar lines, is the loop that Ctrl+D bookmarks and the star shows, the
// bookmark is named for its bars, and the lead sheet, the MIDI chords and the audio of the loop are
// named for those bars and hold them; a bookmark of the view stays the view's. A loop made with the
// keys (the view is the loop) is bookmarked and exported as before. A drag either way draws the loop
// between its ends, and with "Loop" off the audio loop is named for the bars it holds.
#include "FeaturesTestSupport.h"

#include "MessagePump.h"
#include "TestSong.h"
#include "WavFileReaderFactory.h"

#include "controllers/ExportController.h"
#include "controllers/ViewStateController.h"
#include "features/mainview/BottomBar.h"
#include "features/mainview/TemporaryLoopMarkers.h"
#include "library/LeadSheetWriter.h"
#include "library/MidiExport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace lirado::test
{
namespace
{
namespace Model = velmora::Lirado::Model;
using velmora::Lirado::ExportController;
using RT = juce::RelativeTime;
using TimeRange = juce::Range<RT>;
using StepSize = Model::ViewState::ZoomStepSize;

constexpr double songRate = 44100.0;

/** The start of bar `bar` (numbered from 1) of the test song. */
constexpr double barStart (int bar) { return (bar - 1) * TestSong::secondsPerBar; }

/** The tone of bar `bar` (numbered from 1): a semitone higher with every bar from 220 Hz. */
double barFrequency (int bar) { return 220.0 * std::pow (2.0, (bar - 1) / 12.0); }

/** Writes the test song's audio, mono: each 2 s bar one steady tone of its own. */
bool writeBarTones (const juce::File& target)
{
    target.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (target);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), songRate, 1, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    const auto framesPerBar = static_cast<int> (TestSong::secondsPerBar * songRate);
    juce::AudioBuffer<float> bar (1, framesPerBar);

    for (int b = 1; b <= TestSong::numBars; ++b)
    {
        const auto step = juce::MathConstants<double>::twoPi * barFrequency (b) / songRate;

        for (int i = 0; i < framesPerBar; ++i)
            bar.setSample (0, i, static_cast<float> (0.3 * std::sin (step * i)));

        if (! writer->writeFromAudioSampleBuffer (bar, 0, framesPerBar))
            return false;
    }

    return true;
}

/** The bar (numbered from 1) whose tone is loudest in `numSamples` of `samples` (Hann-windowed Goertzel). */
int loudestBar (const float* samples, int numSamples, double rate)
{
    int loudest = 0;
    double loudestPower = -1.0;

    for (int b = 1; b <= TestSong::numBars; ++b)
    {
        const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * barFrequency (b) / rate);
        double previous = 0.0, beforePrevious = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (numSamples - 1));
            const auto current = window * samples[i] + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }

        const auto power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;

        if (power > loudestPower)
        {
            loudestPower = power;
            loudest = b;
        }
    }

    return loudest;
}

/** The pitch classes of the test song's chords: C, Am, F, G on bars 1, 2, 3, 4, then again. */
std::set<int> chordPitchClassesOfBar (int bar)
{
    static const std::set<int> chords[] = { { 0, 4, 7 }, { 9, 0, 4 }, { 5, 9, 0 }, { 7, 11, 2 } };
    return chords[(bar - 1) % 4];
}

const char* chordNameOfBar (int bar)
{
    static const char* const names[] = { "C", "Am", "F", "G" };
    return names[(bar - 1) % 4];
}

/** One way of making the loop over bars 6 to 9. */
struct LoopCase
{
    const char* name;
    /** The view, in bars (the last bar included). */
    int viewFirstBar, viewLastBar;
    /** The loop is dragged on the bar strip (else the view is the loop, made with the keys). */
    bool drawn;
    /** Where the drag aims, in seconds beside the bar lines of bars 6 and 10 (positive: later). */
    double startOffset, endOffset;
    /** The view is bookmarked before the loop is drawn. */
    bool viewBookmarked;
};

const LoopCase loopCases[] = {
    { "DrawnInsideBars4To10", 4, 10, true, 0.06, -0.06, false },
    { "DrawnOutsideBars4To10", 4, 10, true, -0.06, 0.06, false },
    { "DrawnInsideBars5To12", 5, 12, true, 0.06, -0.06, false },
    { "DrawnOutsideBars5To12", 5, 12, true, -0.06, 0.06, false },
    { "DrawnInBookmarkedViewOfBars4To10", 4, 10, true, 0.06, -0.06, true },
    { "DrawnInBookmarkedViewOfBars5To12", 5, 12, true, -0.06, 0.06, true },
    { "KeyedLoopOfBars6To9", 6, 9, false, 0.0, 0.0, false },
};

constexpr int firstLoopBar = 6, lastLoopBar = 9;

class LoopsOfTheStrip : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        if (HasFatalFailure())
            return;

        const auto wav = root.getChildFile ("bars.wav");
        ASSERT_TRUE (writeBarTones (wav));
        writeSettingsFile();
        startApplication();
        app->getModel().getFile().setReaderFactory (std::make_unique<WavFileReaderFactory> (wav));
        openTestSong (app->getModel());
        pumpMessagesFor (20);
        ASSERT_TRUE (waitForMainView());

        auto& file = app->getModel().getFile();
        file.metadata.trackName = "Song";
        // The loop view shows the waveform with the bar strip over it, as for a song opened from disk.
        file.viewState.loopViewContent = Model::ViewState::LoopViewContent::waveform;
        file.engineState.isLooping = true;
        // No bookmark of the test song lies on the loops made here; they would only be in the way.
        while (file.bookmarks.size() > 0)
            file.bookmarks.remove (file.bookmarks[0]);

        app->getUndoManager().clearUndoHistory();
    }

    Model::File& file() { return app->getModel().getFile(); }
    Model::ViewState& viewState() { return file().viewState; }
    ExportController& exports() { return *app->getController<ExportController>(); }

    template <typename T>
    static T* findShowing (juce::Component& parent)
    {
        if (auto* found = dynamic_cast<T*> (&parent); found != nullptr && found->isShowing())
            return found;

        for (auto* child : parent.getChildren())
            if (auto* found = findShowing<T> (*child))
                return found;

        return nullptr;
    }

    /** Makes the view bars `first` to `last` with the step size Bar, as the keys do. */
    void setView (int first, int last)
    {
        auto* controller = app->getController<velmora::Lirado::ViewStateController>();
        ASSERT_NE (controller, nullptr);
        viewState().zoomStepSize = StepSize::bar;
        controller->setLoopBounds (TimeRange (RT (barStart (first)), RT (barStart (last + 1))));
        pumpMessagesFor (20);
        ASSERT_DOUBLE_EQ (viewState().zoomBounds.get().getStart().inSeconds(), barStart (first));
    }

    /** Drags across the bar strip from `startSeconds` to `endSeconds` through the window's peer. */
    void dragOnTheStrip (double startSeconds, double endSeconds)
    {
        auto* strip = findShowing<velmora::Lirado::Features::MainView::TemporaryLoopMarkers> (app->getMainWindow());
        ASSERT_NE (strip, nullptr);
        auto* peer = strip->getPeer();
        ASSERT_NE (peer, nullptr);

        const auto view = viewState().zoomBounds.get();
        const auto xAt = [&] (double seconds)
        {
            const auto fraction = (seconds - view.getStart().inSeconds()) / view.getLength().inSeconds();
            const auto local = juce::Point<float> (static_cast<float> (fraction * strip->getWidth()), strip->getHeight() * 0.5f);
            return peer->getComponent().getLocalPoint (strip, local);
        };

        const auto from = xAt (startSeconds);
        const auto to = xAt (endSeconds);
        const auto button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto send = [&] (juce::Point<float> at, juce::ModifierKeys mods)
        {
            eventTimeMs += 30;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, eventTimeMs);
        };

        eventTimeMs += 1000;
        send (from, {});
        send (from, button);

        for (int step = 1; step <= 10; ++step)
            send (from + (to - from) * (static_cast<float> (step) / 10.0f), button);

        send (to, {});
        pumpMessagesFor (20);
    }

    bool starIsFilled()
    {
        auto* bar = findShowing<velmora::Lirado::Features::MainView::BottomBar> (app->getMainWindow());
        const auto ticked = CommandProbe { *app }.isTicked (velmora::Lirado::CommandUtils::toggleBookmark);
        EXPECT_NE (bar, nullptr);

        if (bar != nullptr)
        {
            EXPECT_EQ (bar->getBookmarkButton().getToggleState(), ticked) << "the star and the command disagree";
        }

        return ticked;
    }

    bool pressCtrlD()
    {
        const auto used = CommandProbe { *app }.press ('d', juce::ModifierKeys::ctrlModifier);
        pumpMessagesFor (20);
        return used;
    }

    Model::Bookmark* bookmarkLabelled (const juce::String& label)
    {
        for (auto* bookmark : file().bookmarks)
            if (bookmark->label.get() == label)
                return bookmark;

        return nullptr;
    }

    juce::StringArray labels()
    {
        juce::StringArray result;

        for (auto* bookmark : file().bookmarks)
            result.add (bookmark->label.get());

        return result;
    }

    /** Exports the loop's audio into `target`; true once it has been written. */
    bool exportAudioLoop (const juce::File& target)
    {
        bool finished = false;
        juce::Result outcome = juce::Result::fail ("not finished");
        exports().exportAudioLoop (target,
                                   [&finished, &outcome] (juce::Result result)
                                   {
                                       outcome = result;
                                       finished = true;
                                   });

        if (! pumpMessagesUntil ([&finished] { return finished; }, 60000))
            return false;

        EXPECT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();
        return outcome.wasOk();
    }
};

class OneLoopOneName : public LoopsOfTheStrip,
                       public ::testing::WithParamInterface<LoopCase>
{
};

TEST_P (OneLoopOneName, BookmarkAndExportsAreTheLoopsBars)
{
    const auto& c = GetParam();
    const juce::String viewName = "Bars " + juce::String (c.viewFirstBar) + " to " + juce::String (c.viewLastBar);

    ASSERT_NO_FATAL_FAILURE (setView (c.viewFirstBar, c.viewLastBar));

    if (c.viewBookmarked)
    {
        ASSERT_TRUE (pressCtrlD());
        ASSERT_NE (bookmarkLabelled (viewName), nullptr) << labels().joinIntoString (", ");
        ASSERT_TRUE (starIsFilled());
    }

    if (c.drawn)
    {
        ASSERT_NO_FATAL_FAILURE (dragOnTheStrip (barStart (firstLoopBar) + c.startOffset, barStart (lastLoopBar + 1) + c.endOffset));
        const auto selection = viewState().selectedLoopBounds.get();
        ASSERT_TRUE (selection.hasValue()) << "the drag drew no loop";
        EXPECT_NEAR (selection.getValue().getStart().inSeconds(), barStart (firstLoopBar), 0.1);
        EXPECT_NEAR (selection.getValue().getEnd().inSeconds(), barStart (lastLoopBar + 1), 0.1);
        EXPECT_FALSE (starIsFilled()) << "the loop drawn has no bookmark yet";
    }

    const auto heard = file().engineState.loopBounds.get();
    const auto expectedLoop = c.drawn ? viewState().selectedLoopBounds.get().getValue() : viewState().zoomBounds.get();
    ASSERT_EQ (heard, expectedLoop) << "the loop that plays";

    // Ctrl+D bookmarks the loop that plays, named for its bars.
    ASSERT_TRUE (pressCtrlD());
    auto* made = bookmarkLabelled ("Bars 6 to 9");
    EXPECT_NE (made, nullptr) << labels().joinIntoString (", ");

    if (made != nullptr)
    {
        EXPECT_EQ (made->timestamp.get(), heard.getStart());
        EXPECT_EQ (made->length.get(), heard.getLength());
    }

    EXPECT_TRUE (starIsFilled());

    if (c.viewBookmarked)
    {
        EXPECT_NE (bookmarkLabelled (viewName), nullptr) << "the view's bookmark stays";
    }

    // A second Ctrl+D finds that bookmark and takes it away, leaving the view's.
    ASSERT_TRUE (pressCtrlD());
    EXPECT_EQ (bookmarkLabelled ("Bars 6 to 9"), nullptr) << labels().joinIntoString (", ");
    EXPECT_EQ (labels().size(), c.viewBookmarked ? 1 : 0) << labels().joinIntoString (", ");
    EXPECT_FALSE (starIsFilled());

    if (c.viewBookmarked)
    {
        EXPECT_NE (bookmarkLabelled (viewName), nullptr) << "the view's bookmark stays";
    }

    // The names the save dialogs propose.
    EXPECT_EQ (exports().makeExportFileName (ExportController::loopScope, ".cho", {}), "Song bars 6 to 9.cho");
    EXPECT_EQ (exports().makeExportFileName (ExportController::loopScope, ".mid", "chords"), "Song chords bars 6 to 9.mid");
    EXPECT_EQ (exports().makeExportFileName (ExportController::audioLoopScope, ".wav", {}), "Song bars 6 to 9.wav");

    // The lead sheet: titled for bars 6 to 9, and those four whole bars with their chords.
    const auto leadSheet = velmora::Lirado::createChordProLeadSheet (file(), true);
    EXPECT_TRUE (leadSheet.contains ("{title: Song [bars 6 to 9]}")) << leadSheet;
    EXPECT_TRUE (leadSheet.contains ("{duration: 8}")) << leadSheet;
    const auto bars = velmora::Lirado::collectLeadSheetBars (file(), true);
    ASSERT_EQ (bars.size(), 4u) << leadSheet;

    for (int i = 0; i < 4; ++i)
    {
        const auto& bar = bars[static_cast<size_t> (i)];
        EXPECT_EQ (bar.cells.size(), 8) << "bar " << firstLoopBar + i << "\n" << leadSheet;
        EXPECT_EQ (bar.cells[0], juce::String (chordNameOfBar (firstLoopBar + i))) << "bar " << firstLoopBar + i << "\n" << leadSheet;
    }

    // The MIDI chords: every event within bars 6 to 9, and the four chords of those bars sounding, each
    // on its bar (a neighbouring chord that only touches the loop at a bar line is written with no
    // length). The chords are read from the track as written: reading the file back, JUCE would put
    // a note-off before the note-on of its tick.
    const auto midi = root.getChildFile ("loop chords.mid");
    ASSERT_TRUE (exports().writeMidiFile (midi, true, velmora::Lirado::midiExportChords).wasOk());
    juce::FileInputStream midiIn (midi);
    juce::MidiFile midiFile;
    ASSERT_TRUE (midiFile.readFrom (midiIn));
    ASSERT_EQ (midiFile.getNumTracks(), 1);
    constexpr int ticksPerBar = 4 * velmora::Lirado::midiExportTicksPerQuarterNote;

    for (const auto* holder : *midiFile.getTrack (0))
    {
        const auto tick = juce::roundToInt (holder->message.getTimeStamp());
        EXPECT_GE (tick, 0) << holder->message.getDescription();
        EXPECT_LE (tick, 4 * ticksPerBar) << holder->message.getDescription();
    }

    auto track = velmora::Lirado::createMidiExportTrack (file(), true, velmora::Lirado::midiExportChords, "loop chords");
    track.updateMatchedPairs();
    std::map<int, std::set<int>> chordsAtTick;

    for (const auto* holder : track)
    {
        const auto& message = holder->message;

        if (message.isNoteOn() && holder->noteOffObject != nullptr && holder->noteOffObject->message.getTimeStamp() > message.getTimeStamp())
            chordsAtTick[juce::roundToInt (message.getTimeStamp())].insert (message.getNoteNumber() % 12);
    }

    std::map<int, std::set<int>> expectedChords;

    for (int i = 0; i < 4; ++i)
        expectedChords[i * ticksPerBar] = chordPitchClassesOfBar (firstLoopBar + i);

    EXPECT_EQ (chordsAtTick, expectedChords);

    // The audio: the loop that plays, from bar 6's tone to bar 9's.
    const auto wav = root.getChildFile ("loop.wav");
    ASSERT_TRUE (exportAudioLoop (wav));
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    const auto rate = reader->sampleRate;
    const auto seconds = static_cast<double> (reader->lengthInSamples) / rate;
    EXPECT_NEAR (seconds, heard.getLength().inSeconds(), 0.01);

    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
    const auto window = static_cast<int> (0.2 * rate);
    const auto offset = static_cast<int> (0.1 * rate);
    ASSERT_GT (audio.getNumSamples(), 2 * (window + offset));
    EXPECT_EQ (loudestBar (audio.getReadPointer (0, offset), window, rate), firstLoopBar);
    EXPECT_EQ (loudestBar (audio.getReadPointer (0, audio.getNumSamples() - offset - window), window, rate), lastLoopBar);
}

INSTANTIATE_TEST_SUITE_P (Loops, OneLoopOneName, ::testing::ValuesIn (loopCases),
                          [] (const ::testing::TestParamInfo<LoopCase>& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
/** A drag on the bar strip over one span, in seconds of the song. */
struct DragSpan
{
    const char* name;
    double from, to;
};

TEST_F (LoopsOfTheStrip, ALoopDrawnEitherWayIsTheLoopBetweenItsEnds)
{
    // Bars 6 to 9 aimed at a little inside their bar lines, and from inside bar 3 into bar 2.
    const DragSpan spans[] = {
        { "bars 6 to 9", barStart (firstLoopBar) + 0.06, barStart (lastLoopBar + 1) - 0.06 },
        { "bar 3 into bar 2", barStart (3) + 0.8, barStart (2) + 1.2 },
    };

    ASSERT_NO_FATAL_FAILURE (setView (1, 12));
    const auto view = viewState().zoomBounds.get();
    auto* strip = findShowing<velmora::Lirado::Features::MainView::TemporaryLoopMarkers> (app->getMainWindow());
    ASSERT_NE (strip, nullptr);
    // Where a drag lands is read in whole pixels: the two ways may differ by one at either end.
    const auto pixelSeconds = view.getLength().inSeconds() / strip->getWidth();

    for (const auto& span : spans)
    {
        SCOPED_TRACE (span.name);
        const auto low = std::min (span.from, span.to), high = std::max (span.from, span.to);
        std::vector<TimeRange> drawn;

        for (const bool rightToLeft : { false, true })
        {
            SCOPED_TRACE (rightToLeft ? "right to left" : "left to right");
            viewState().selectedLoopBounds = velmora::Optional<TimeRange>();
            pumpMessagesFor (20);

            ASSERT_NO_FATAL_FAILURE (rightToLeft ? dragOnTheStrip (high, low) : dragOnTheStrip (low, high));
            const auto selection = viewState().selectedLoopBounds.get();
            ASSERT_TRUE (selection.hasValue()) << "the drag drew no loop";
            const auto loop = selection.getValue();
            EXPECT_NEAR (loop.getStart().inSeconds(), low, 2 * pixelSeconds);
            EXPECT_NEAR (loop.getEnd().inSeconds(), high, 2 * pixelSeconds);
            EXPECT_EQ (file().engineState.loopBounds.get(), loop) << "the loop that plays";
            drawn.push_back (loop);
        }

        ASSERT_EQ (drawn.size(), 2u);
        EXPECT_NEAR (drawn[0].getStart().inSeconds(), drawn[1].getStart().inSeconds(), 1.01 * pixelSeconds);
        EXPECT_NEAR (drawn[0].getEnd().inSeconds(), drawn[1].getEnd().inSeconds(), 1.01 * pixelSeconds);
    }
}

/** With "Loop" off (play to the end), the audio loop export of a drawn loop (true) or of the view
    made with the keys (false). */
class LoopExportWithLoopOff : public LoopsOfTheStrip,
                              public ::testing::WithParamInterface<bool>
{
};

TEST_P (LoopExportWithLoopOff, LoopExportNamedForWhatItHolds)
{
    const bool drawn = GetParam();
    ASSERT_NO_FATAL_FAILURE (drawn ? setView (4, 10) : setView (firstLoopBar, lastLoopBar));
    file().engineState.isLooping = false;
    pumpMessagesFor (20);

    if (drawn)
    {
        ASSERT_NO_FATAL_FAILURE (dragOnTheStrip (barStart (firstLoopBar) + 0.06, barStart (lastLoopBar + 1) - 0.06));
        const auto selection = viewState().selectedLoopBounds.get();
        ASSERT_TRUE (selection.hasValue() && ! selection.getValue().isEmpty()) << "the drag drew no loop";
    }

    ASSERT_FALSE (file().engineState.isLooping.get());
    const auto loop = viewState().getLoop();

    // The name proposed is the loop's bars, as the lead sheet's and the MIDI chords' names are.
    EXPECT_EQ (exports().makeExportFileName (ExportController::audioLoopScope, ".wav", {}), "Song bars 6 to 9.wav");
    EXPECT_EQ (exports().makeExportFileName (ExportController::loopScope, ".mid", "chords"), "Song chords bars 6 to 9.mid");

    // The file holds those bars: from bar 6's tone to bar 9's, as long as the loop.
    const auto wav = root.getChildFile ("loop.wav");
    ASSERT_TRUE (exportAudioLoop (wav));
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    const auto rate = reader->sampleRate;
    EXPECT_NEAR (static_cast<double> (reader->lengthInSamples) / rate, loop.getLength().inSeconds(), 0.01);

    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
    const auto window = static_cast<int> (0.2 * rate);
    const auto offset = static_cast<int> (0.1 * rate);
    ASSERT_GT (audio.getNumSamples(), 2 * (window + offset));
    EXPECT_EQ (loudestBar (audio.getReadPointer (0, offset), window, rate), firstLoopBar);
    EXPECT_EQ (loudestBar (audio.getReadPointer (0, audio.getNumSamples() - offset - window), window, rate), lastLoopBar);

    // Playing to the end again once the export is done.
    EXPECT_FALSE (file().engineState.isLooping.get());
}

INSTANTIATE_TEST_SUITE_P (Loops, LoopExportWithLoopOff, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& caseInfo) { return std::string (caseInfo.param ? "DrawnLoop" : "KeyedView"); });
} // namespace
} // namespace lirado::test
