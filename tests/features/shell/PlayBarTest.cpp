/*
 * Checks the play bar in a real window: the key and tempo labels, the buttons that depend on the
 * model's state, and the metronome and play menus. Most tests change the file's engine state or
 * the fake engine and read the controls back, while the menu tests go the other way and watch the
 * model after a button changes. Labels are compared as runs of glyphs of equal height, so both
 * text and font size count. The menus open only with a song and outside correction mode, so tests
 * that use one call openSong before openMenu. The command test reads the ids recorded by the
 * fixture.
 */
#include "ShellTestSupport.h"

#include "appearance/Icons.h"
#include "features/mainview/LabelAlignedToBaseline.h"

using namespace shell_test;
using velmora::Lirado::Features::MainView::MetronomeButton;
using velmora::Lirado::Features::MainView::PlayButton;
using Type = velmora::Lirado::Model::Grid::Point::Type;

namespace
{
using PlayBar = ShellFixture;

/** The runs of a baseline label as (text, font height) pairs; glyphs of one run share a height. The
    label keeps no glyph for the blank between runs. */
std::vector<std::pair<juce::String, int>> runsOf (const velmora::LabelAlignedToBaseline& label)
{
    std::vector<std::pair<juce::String, int>> runs;
    auto glyphs = label.getGlyphs();

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        // Rounded to whole pixels so that heights can be compared exactly and written as plain
        // integers in the expectations.
        const auto height = juce::roundToInt (glyph.getBottom() - glyph.getTop());

        // A change of height starts a new run. "B" at 22 followed by "MIN" at 14 gives two runs,
        // whereas neighbouring texts of the same height would be joined into one.
        if (runs.empty() || runs.back().second != height)
            runs.push_back ({ {}, height });

        runs.back().first += juce::String::charToString (glyph.getCharacter());
    }

    return runs;
}

TEST_F (PlayBar, TheKeyLabelShowsTheTransposedKeyAsTwoRuns)
{
    EXPECT_TRUE (runsOf (bar().getKeyLabel()).empty()); // no song, no key

    openSong();
    using namespace velmora::MusicTheory;
    file().analysis.key = Key (PitchClass ("A"), KeyType::minor);
    // Two semitones above A is B, so the label has to show the sounding key and not the analysed
    // one.
    file().engineState.transpose = 2;

    const std::vector<std::pair<juce::String, int>> expected { { "B", 22 }, { "MIN", 14 } };
    EXPECT_EQ (runsOf (bar().getKeyLabel()), expected);

    // Without a pitch class the label is empty, although a key type and the transposition of 2 are
    // still set.
    file().analysis.key = Key (PitchClass::none, KeyType::major);
    EXPECT_TRUE (runsOf (bar().getKeyLabel()).empty());
}

TEST_F (PlayBar, TheResetButtonShowsExactlyWhileTransposed)
{
    openSong();
    EXPECT_FALSE (bar().getKeyResetButton().isVisible());
    // A negative value checks that transposing down counts as well as up.
    file().engineState.transpose = -3;
    EXPECT_TRUE (bar().getKeyResetButton().isVisible());
    file().engineState.transpose = 0;
    EXPECT_FALSE (bar().getKeyResetButton().isVisible());
}

TEST_F (PlayBar, TheTempoLabelRoundsToTheNearestEvenAndShowsNothingForNoTempo)
{
    openSong();
    // Ties go to the even neighbour: 119.5 and 120.5 both give 120, and 121.5 gives 122. Rounding
    // halves up would turn 120.5 into 121. 99.4 is no tie and goes to 99, and a tempo of 0 stands
    // for no tempo.
    const std::pair<double, juce::String> cases[] = { { 119.5, "120" }, { 120.5, "120" }, { 121.5, "122" }, { 99.4, "99" }, { 0.0, "" } };

    for (const auto& [bpm, text] : cases)
    {
        file().engineState.tempo = velmora::Lirado::Model::Tempo (bpm);
        const auto runs = runsOf (bar().getTempoLabel());

        if (text.isEmpty())
        {
            EXPECT_TRUE (runs.empty()) << bpm;
            // With no tempo the "BPM" run is missing too, so the two-run expectation below does
            // not apply.
            continue;
        }

        const std::vector<std::pair<juce::String, int>> expected { { text, 22 }, { "BPM", 14 } };
        EXPECT_EQ (runs, expected) << bpm;
    }
}

TEST_F (PlayBar, TheFocusButtonShowsTheFocusStateAndNeedsAReadyFile)
{
    using State = velmora::Lirado::Model::Focus::State;
    const auto& icons = velmora::Lirado::Appearance::ThemeIcons;
    EXPECT_FALSE (bar().getFocusButton().isEnabled());

    openSong();
    EXPECT_TRUE (bar().getFocusButton().isEnabled());

    const std::pair<State, const char*> cases[] = { { State::disabled, icons.Focus0 }, { State::enabled, icons.Focus1 }, { State::enabledInverted, icons.Focus2 } };

    for (const auto& [state, icon] : cases)
    {
        file().engineState.focus.state = state;
        EXPECT_EQ (bar().getFocusButton().getOptions().normalSvg, icon);
    }

    file().setLoadState (velmora::Lirado::Model::File::State::closing);
    lirado::test::pumpMessagesFor (20); // a command-state update does not enable it again
    EXPECT_FALSE (bar().getFocusButton().isEnabled());
}

TEST_F (PlayBar, TheBookmarkStarIsFilledWhileTheLoopIsBookmarked)
{
    auto& button = bar().getBookmarkButton();
    // An empty button would have no centre pixel to compare.
    ASSERT_FALSE (button.getBounds().isEmpty());
    // Sets the state without notifying anyone, so no command runs, then draws the button into an
    // image and returns its centre pixel. That pixel lies inside the star, where the outlined and
    // the filled icon differ.
    const auto centreColour = [&button] (bool bookmarked) {
        button.setToggleState (bookmarked, juce::dontSendNotification);
        const auto image = button.createComponentSnapshot (button.getLocalBounds());
        return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    };

    const auto outline = centreColour (false);
    const auto filled = centreColour (true);
    // The absolute difference accepts a fill that is lighter or darker than the background.
    // Brightness runs from 0 to 1, so the limit below asks for a fifth of the range.
    const auto difference = std::abs (outline.getBrightness() - filled.getBrightness());
    EXPECT_GT (difference, 0.2f) << outline.toDisplayString (true) << " against " << filled.toDisplayString (true);
}

TEST_F (PlayBar, TheMenusStayClosedWithoutASongOrInCorrectionMode)
{
    // At this point the file is still closed, so the request to open must have no effect.
    bar().getMetronomeButton().openMenu();
    bar().getPlayButton().openMenu();
    EXPECT_FALSE (bar().getMetronomeButton().isMenuOpen());
    EXPECT_FALSE (bar().getPlayButton().isMenuOpen());

    openSong();
    file().editState.isInCorrectionMode = true;
    bar().getMetronomeButton().openMenu();
    bar().getPlayButton().openMenu();
    EXPECT_FALSE (bar().getMetronomeButton().isMenuOpen());
    EXPECT_FALSE (bar().getPlayButton().isMenuOpen());

    // Opening now succeeds, which shows that the earlier refusals came from the missing song and
    // the correction mode.
    file().editState.isInCorrectionMode = false;
    bar().getMetronomeButton().openMenu();
    EXPECT_TRUE (bar().getMetronomeButton().isMenuOpen());
    EXPECT_FALSE (kept.empty()); // the main window keeps the menu's token
}

TEST_F (PlayBar, TheCountInButtonsActAsARadioTable)
{
    openSong();
    auto& numBars = file().engineState.numPrerollBars;
    bar().getMetronomeButton().openMenu();
    auto* menu = bar().getMetronomeButton().getOpenMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getBounds().getWidth(), 147);
    EXPECT_EQ (menu->getBounds().getHeight(), 81);
    // The button's index equals its number of count-in bars here: 1 for one bar, 2 for two.
    auto& oneBar = *menu->buttons[1];
    auto& twoBars = *menu->buttons[2];

    // One action and the state expected after it: which button is set, to what, the number of bars
    // in the model and both toggle states.
    struct Step
    {
        juce::Button* button;
        bool on;
        int expectedBars;
        bool oneOn, twoOn;
    };

    // The rows build on each other and must stay in this order. In the fourth, for example, one
    // bar is switched on while two is still on from the third, so the model goes from 2 to 1 and
    // the other button goes off.
    const Step steps[] = {
        { &twoBars, true, 2, false, true },  // two bars
        { &twoBars, false, 0, false, false }, // two bars off: no count-in
        { &twoBars, true, 2, false, true },
        { &oneBar, true, 1, true, false }, // one bar on while two: two goes off
        { &oneBar, false, 0, false, false },
    };

    for (const auto& step : steps)
    {
        context.undoManager.beginNewTransaction();
        // Setting the toggle state, unlike a click, lets the row choose on or off. The synchronous
        // notification updates the model before the checks.
        step.button->setToggleState (step.on, juce::sendNotificationSync);
        EXPECT_EQ (numBars.get(), step.expectedBars);
        EXPECT_EQ (oneBar.getToggleState(), step.oneOn);
        EXPECT_EQ (twoBars.getToggleState(), step.twoOn);
    }

    // Undo follows.
    EXPECT_TRUE (context.undoManager.undo());
    // Each step had its own transaction, so one undo takes back only the last step, which went
    // from 1 to 0.
    EXPECT_EQ (numBars.get(), 1);
    EXPECT_TRUE (oneBar.getToggleState());
}

TEST_F (PlayBar, TheCountInButtonsAreDisabledWhileTheStartIsNotTheLoopStart)
{
    openSong();
    // A plain write is enough while the menu is closed, because the menu takes its state from the
    // engine when it opens.
    engine.startAtLoopStart = false;
    bar().getMetronomeButton().openMenu();
    auto* menu = bar().getMetronomeButton().getOpenMenu();
    ASSERT_NE (menu, nullptr);

    // Buttons 0 to 2 set the count-in and are disabled; 3 to 5 set the resolution and do not
    // depend on the start position.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (menu->buttons[i]->isEnabled(), i >= 3) << i;

    // With the menu open, its buttons have to hear of the change, so this uses the setter that
    // calls the listeners.
    engine.setStartAtLoopStart (true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (menu->buttons[i]->isEnabled()) << i;

    engine.setStartAtLoopStart (false);
    EXPECT_FALSE (menu->buttons[1]->isEnabled());
}

TEST_F (PlayBar, ClickingThePressedResolutionKeepsIt)
{
    openSong();
    auto& resolution = file().engineState.metronomeResolution;
    bar().getMetronomeButton().openMenu();
    auto* menu = bar().getMetronomeButton().getOpenMenu();
    ASSERT_NE (menu, nullptr);
    auto& sixteenth = *menu->buttons[3];
    auto& eighth = *menu->buttons[4];
    auto& quarter = *menu->buttons[5];

    eighth.triggerClick();
    // A fixed wait, because the second click below is meant to change nothing and so leaves no
    // condition to wait for.
    lirado::test::pumpMessagesFor (20);
    EXPECT_EQ (resolution.get(), Type::eighth);
    EXPECT_TRUE (eighth.getToggleState());
    EXPECT_FALSE (quarter.getToggleState());

    // A plain toggle button would go off here. The pressed resolution must stay on, since one
    // resolution has to remain selected.
    eighth.triggerClick();
    lirado::test::pumpMessagesFor (20);
    EXPECT_EQ (resolution.get(), Type::eighth);
    EXPECT_TRUE (eighth.getToggleState());

    sixteenth.triggerClick();
    lirado::test::pumpMessagesFor (20);
    EXPECT_EQ (resolution.get(), Type::sixteenth);
    EXPECT_TRUE (sixteenth.getToggleState());
    EXPECT_FALSE (eighth.getToggleState());
}

TEST_F (PlayBar, LoopSwapsThePlayIconsAndClosesTheMenu)
{
    openSong();
    const auto& icons = velmora::Lirado::Appearance::ThemeIcons;
    auto& isLooping = file().engineState.isLooping;
    // Set explicitly, so the test does not rely on the song's initial loop state.
    isLooping = true;
    EXPECT_EQ (bar().getPlayButton().getMainButton().getOptions().normalSvg, icons.PlayOff);

    bar().getPlayButton().openMenu();
    auto* menu = bar().getPlayButton().getOpenMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->loopButton.getToggleState());
    EXPECT_EQ (menu->loopButton.getButtonText(), "Loop");

    // Looping is on, so this click turns it off and also closes the menu. The menu pointer must
    // not be used afterwards.
    menu->loopButton.triggerClick();
    lirado::test::pumpMessagesUntil ([this] { return ! bar().getPlayButton().isMenuOpen(); }, 2000);
    EXPECT_FALSE (isLooping.get());
    EXPECT_FALSE (bar().getPlayButton().isMenuOpen());
    EXPECT_EQ (bar().getPlayButton().getMainButton().getOptions().normalSvg, icons.Play_to_stop_Off);
    EXPECT_EQ (bar().getPlayButton().getMainButton().getOptions().secondSvg, icons.Play_to_stop_On);
}

TEST_F (PlayBar, TheButtonsInvokeTheirCommands)
{
    openSong();
    file().engineState.transpose = 1; // shows the reset button

    // The commands only record their ids, so the rows do not affect each other through the model:
    // transposeReset, for instance, leaves the transposition at 1.
    const std::pair<juce::Button*, int> cases[] = {
        { &bar().getSpeedButton (0), setQuarterSpeed },     { &bar().getSpeedButton (1), setHalfSpeed },
        { &bar().getSpeedButton (2), setThreeQuarterSpeed }, { &bar().getSpeedButton (3), setOriginalSpeed },
        { &bar().getBookmarkButton(), toggleBookmark },      { &bar().getFocusButton(), toggleFocusState },
        { &bar().getOctaveUpButton(), toggleOneOctaveUp },   { &bar().getKeyResetButton(), transposeReset },
        { &bar().getKeyUpButton(), transposeUp },            { &bar().getKeyDownButton(), transposeDown },
        { &bar().getTempoUpButton(), increaseTempo1Bpm },    { &bar().getTempoDownButton(), decreaseTempo1Bpm },
        { &bar().getPlayButton().getMainButton(), playPause }, { &bar().getMetronomeButton().getMainButton(), toggleMetronome },
    };

    for (const auto& [button, id] : cases)
    {
        context.performed.clear();
        button->triggerClick();
        // The id is copied into the capture because it is a structured binding.
        lirado::test::pumpMessagesUntil ([&, id = id] { return performed (id); }, 2000);
        EXPECT_EQ (context.performed, std::vector<int> { id }) << button->getName();
    }
}
} // namespace
