// The general, default-apps and project-library pages: level and tuning texts, faders that return to
// their defaults and never store an out-of-range value they only show, the colour-theme choice and
// its restart, file rows with typed paths, chosen and cancelled choosers, and a library folder that
// only the song library may store.
#include "PreferencesTestSupport.h"

#include "MessagePump.h"
#include "model/Model.h"
#include "overlays/MessageOverlay.h"
#include "overlays/preferences/GeneralPages.h"

using namespace velmora::Lirado::Features::Preferences;
using velmora::Lirado::MessageOverlay;
using ColourTheme = velmora::Lirado::Model::Settings::ColourTheme;

namespace lirado::test
{
namespace
{
/** Counts the change notifications of one value. */
struct ChangeCounter : juce::Value::Listener
{
    // A copied juce::Value refers to the same source, but listeners belong to the copy. The
    // counter therefore registers on its own member, which must live for as long as changes are to
    // be counted.
    explicit ChangeCounter (juce::Value valueToWatch) : value (valueToWatch) { value.addListener (this); }
    ~ChangeCounter() override { value.removeListener (this); }
    // juce::Value reports changes asynchronously, so several writes in a row can arrive as one
    // call, and a count of zero proves something only after messages have been pumped. The tests
    // compare the count with zero and do not expect one call per write.
    void valueChanged (juce::Value&) override { ++changes; }

    juce::Value value;
    int changes = 0;
};

class GeneralSettingsTest : public PreferencesFixture
{
protected:
    // Builds the page on its own, without the preferences view around it. The height comes from
    // the page itself, so every row is laid out and can be reached by the mouse without scrolling.
    // The caller owns the page and has to keep it while using references to its rows.
    std::unique_ptr<GeneralSettings> makePage()
    {
        auto page = std::make_unique<GeneralSettings> (*app, makeServices());
        page->setSize (1000, page->getContentHeight());
        showInWindow (*page);
        return page;
    }

    velmora::Lirado::Model::Settings& settings() { return app->getModel().getSettings(); }
};

TEST_F (GeneralSettingsTest, NoteLevelAndTuningTexts)
{
    // The text is 20 * log10 (gain) with one decimal and a sign: 0.5 gives -6.02, shown as "-6.0
    // dB", and 0.0001 gives -80. A gain of 0.00001 is -100 dB and already reads as "-INF dB". The
    // sign survives rounding: 0.999 is about -0.009 dB and shows "-0.0 dB", whereas exactly 1.0
    // shows "+0.0 dB".
    const struct
    {
        double gain;
        const char* text;
    } levels[] = { { 0.0, "-INF dB" }, { 0.000001, "-INF dB" }, { 0.00001, "-INF dB" }, { 0.0001, "-80.0 dB" }, { 0.5, "-6.0 dB" }, { 1.0, "+0.0 dB" }, { 0.999, "-0.0 dB" } };

    auto page = makePage();

    for (const auto& c : levels)
    {
        EXPECT_EQ (formatNoteLevel (c.gain), c.text) << c.gain;
        // The page already exists here, so this also checks that the label follows a setting
        // changed from outside. The label is updated through messages, hence the wait instead of a
        // direct comparison.
        settings().noteLevelWhenScrubbing = c.gain;
        EXPECT_TRUE (pumpUntil ([&] { return page->getNoteLevelRow().getValueLabel().getText() == c.text; })) << c.gain;
    }

    EXPECT_EQ (formatTuningFrequency (440.0), "440.0 Hz");
    EXPECT_EQ (page->getTuningRow().getValueLabel().getText(), "440.0 Hz");
    EXPECT_EQ (page->getContentHeight(), 660);
}

TEST_F (GeneralSettingsTest, TuningFaderAtItsLeftEndAndBackToItsDefault)
{
    auto page = makePage();
    auto& fader = page->getTuningRow().getFader();
    auto& label = page->getTuningRow().getValueLabel();

    // Releases the mouse 200 pixels left of the fader, so the value has to stop at the lower limit
    // of 400 Hz. The setting is read straight after the drag, while the label may need messages
    // before it catches up.
    const auto leftEnd = [&]
    {
        drag (fader, fader.getLocalBounds().getCentre(), { -200, fader.getHeight() / 2 });
        EXPECT_EQ (settings().tuningFrequency.get().getHz(), 400.0);
        EXPECT_TRUE (pumpUntil ([&] { return label.getText() == "400.0 Hz"; })) << label.getText();
    };

    leftEnd();
    // The fader has to be away from 440 Hz first, otherwise the return to the default would show
    // nothing. That is why leftEnd() runs again before the Alt-click, the second way back.
    doubleClick (fader);
    EXPECT_EQ (settings().tuningFrequency.get().getHz(), 440.0);
    EXPECT_TRUE (pumpUntil ([&] { return label.getText() == "440.0 Hz"; })) << label.getText();

    leftEnd();
    clickWith (fader, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    EXPECT_EQ (settings().tuningFrequency.get().getHz(), 440.0);
    EXPECT_TRUE (pumpUntil ([&] { return label.getText() == "440.0 Hz"; })) << label.getText();

    // The note level returns to 0.5 the same way.
    auto& level = page->getNoteLevelRow().getFader();
    // Releasing 100 pixels beyond the right edge stops at the upper limit, a gain of 1.0, which
    // differs from the default of 0.5 that the double click has to restore.
    drag (level, level.getLocalBounds().getCentre(), { level.getWidth() + 100, level.getHeight() / 2 });
    EXPECT_EQ (settings().noteLevelWhenScrubbing.get(), 1.0);
    doubleClick (level);
    EXPECT_EQ (settings().noteLevelWhenScrubbing.get(), 0.5);
}

TEST_F (GeneralSettingsTest, AStoredValueOutsideTheRangeIsShownAtTheEndAndWrittenOnlyWhenMoved)
{
    // The value is stored before the page exists, and the counter is attached in between: the
    // store itself is not what is being tested, but a write made by the page while it builds its
    // fader would be counted.
    settings().tuningFrequency = velmora::MusicTheory::Frequency (600.0);
    ChangeCounter counter (settings().tuningFrequency.getPropertyAsValue (nullptr));

    auto page = makePage();
    auto& fader = page->getTuningRow().getFader();
    // Gives a late, asynchronous write the chance to arrive. Without this the zero count below
    // could pass too early.
    pumpMessagesFor (30);
    // The fader can show no more than 500, but the label reads the stored 600 Hz and the setting
    // stays at 600. Clamping is for display only and must not flow back into the setting.
    EXPECT_EQ (fader.getValue(), 500.0);
    EXPECT_EQ (page->getTuningRow().getValueLabel().getText(), "600.0 Hz");
    EXPECT_EQ (settings().tuningFrequency.get().getHz(), 600.0);
    EXPECT_EQ (counter.changes, 0);

    // The press lands 2 pixels from the right edge, near the thumb resting at 500, and the release
    // is in the middle. A real move does write, and the new value lies strictly between the limits
    // of 400 and 500, so the old 600 is gone.
    drag (fader, { fader.getWidth() - 2, fader.getHeight() / 2 }, { fader.getWidth() / 2, fader.getHeight() / 2 });
    EXPECT_GT (counter.changes, 0);
    EXPECT_LT (settings().tuningFrequency.get().getHz(), 500.0);
    EXPECT_GT (settings().tuningFrequency.get().getHz(), 400.0);
}

// The application's own view: its warning restarts the program through the application.
TEST_F (GeneralSettingsTest, DarkStoresDarkAndTheOneButtonWarningRestartsOnOkOrEscape)
{
    for (const auto answerWithEscape : { false, true })
    {
        // The first pass ends with dark chosen and one restart counted. The second pass needs
        // light in both theme settings and a counter at 0 again, as the checks below require.
        if (answerWithEscape)
            restart (ColourTheme::light);

        ASSERT_EQ (settings().colourTheme.get(), ColourTheme::light);
        ASSERT_EQ (settings().newColourTheme.get(), ColourTheme::light);
        auto& page = openPreferences().getContent()->getGeneralSettings();
        auto* dark = page.getColourThemeRow().getButton (ColourTheme::dark);
        auto* light = page.getColourThemeRow().getButton (ColourTheme::light);
        // Waits for the buttons to show the starting state, so that the swap checked after the
        // click is caused by the click.
        ASSERT_TRUE (pumpUntil ([&] { return light->getToggleState() && ! dark->getToggleState(); }));

        click (*dark);
        EXPECT_EQ (settings().newColourTheme.get(), ColourTheme::dark);
        // The property holds the theme as text, not as a number. The next test relies on this when
        // it writes a word that names no theme.
        EXPECT_EQ (settings().newColourTheme.getPropertyAsValue (nullptr).getValue().toString(), "dark");
        EXPECT_TRUE (pumpUntil ([&] { return dark->getToggleState() && ! light->getToggleState(); }));

        auto* warning = waitForOverlay<MessageOverlay>();
        ASSERT_NE (warning, nullptr);
        EXPECT_EQ (findOverlays<MessageOverlay>().size(), 1);
        EXPECT_EQ (warning->getOptions().kind, MessageOverlay::warningKind);
        EXPECT_EQ (warning->getOptions().title, TRANS ("labelChangeColourTheme"));
        EXPECT_EQ (warning->getOptions().message, TRANS ("msgChangedColourTheme"));
        EXPECT_NE (warning->getButton (MessageOverlay::okButton), nullptr);
        // No cancel button exists, so the warning can only be acknowledged. Escape then has to
        // count as OK, which the second pass checks.
        EXPECT_EQ (warning->getButton (MessageOverlay::cancelButton), nullptr);
        saveMainWindow ("GeneralSettings-theme-warning.png");
        // Showing the warning must not restart anything; only the answer does.
        EXPECT_EQ (app->restartStarts, 0);

        if (answerWithEscape)
            EXPECT_TRUE (warning->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            click (*warning->getButton (MessageOverlay::okButton));

        EXPECT_TRUE (pumpUntil ([this] { return findOverlays<MessageOverlay>().isEmpty() && app->restartStarts > 0; }));
        // The wait above ends at the first restart. Pumping a little longer lets a second one show
        // up, so the comparison with exactly 1 means that one answer restarts once.
        pumpMessagesFor (30);
        EXPECT_EQ (app->restartStarts, 1) << answerWithEscape;
    }
}

TEST_F (GeneralSettingsTest, TheThemeAlreadyOnOrTheRunningThemeChangesNothing)
{
    auto& page = openPreferences().getContent()->getGeneralSettings();
    auto* light = page.getColourThemeRow().getButton (ColourTheme::light);
    ASSERT_TRUE (pumpUntil ([&] { return light->getToggleState(); }));
    // Attached after the buttons have settled and before the click, so the count covers the click
    // alone. Clicking the button that is already on must neither switch it off nor write the
    // setting again.
    ChangeCounter counter (settings().newColourTheme.getPropertyAsValue (nullptr));

    click (*light);
    pumpMessagesFor (50);
    EXPECT_TRUE (light->getToggleState());
    EXPECT_FALSE (page.getColourThemeRow().getButton (ColourTheme::dark)->getToggleState());
    EXPECT_EQ (counter.changes, 0);
    EXPECT_TRUE (findOverlays<MessageOverlay>().isEmpty());

    // Back to the running theme from elsewhere: no warning.
    settings().newColourTheme = ColourTheme::dark;
    // No button was clicked this time: the warning follows from the changed setting itself,
    // whoever writes it.
    ASSERT_NE (waitForOverlay<MessageOverlay>(), nullptr);
    // Closes the warning without answering it, so no restart is started, as the last check of this
    // test confirms. It has to be gone before light is set, or the check for no warning would find
    // this one.
    findOverlays<MessageOverlay>()[0]->getHideToken().hide (false);
    settings().newColourTheme = ColourTheme::light;
    pumpMessagesFor (50);
    EXPECT_TRUE (findOverlays<MessageOverlay>().isEmpty());

    // A stored text that names no theme reads as light.
    settings().newColourTheme.getPropertyAsValue (nullptr) = "purple";
    pumpMessagesFor (50);
    EXPECT_TRUE (light->getToggleState());
    EXPECT_EQ (app->restartStarts, 0);
}

TEST_F (GeneralSettingsTest, ChordBarChoicesActAsOneGroup)
{
    using ChordBarMode = velmora::Lirado::Model::Settings::ChordBarMode;
    auto page = makePage();
    auto& row = page->getChordBarRow();
    EXPECT_EQ (row.getButton (ChordBarMode::normal)->getButtonText(), TRANS ("labelChordBarModeNormal").toUpperCase());

    // Each click is checked in both directions: the setting takes the mode, and of the three
    // buttons just the matching one is on. A button that stayed on from the previous choice would
    // fail the comparison.
    for (const auto mode : { ChordBarMode::scrollingXL, ChordBarMode::normal, ChordBarMode::scrolling })
    {
        click (*row.getButton (mode));
        EXPECT_EQ (settings().chordBarMode.get(), mode);
        EXPECT_TRUE (pumpUntil ([&] {
            return row.getButton (ChordBarMode::normal)->getToggleState() == (mode == ChordBarMode::normal)
                && row.getButton (ChordBarMode::scrolling)->getToggleState() == (mode == ChordBarMode::scrolling)
                && row.getButton (ChordBarMode::scrollingXL)->getToggleState() == (mode == ChordBarMode::scrollingXL);
        })) << (int) mode;
    }
}

TEST_F (GeneralSettingsTest, DraggingAFaderNeverScrollsTheView)
{
    // Needs the whole preferences view, because only there does a viewport surround the page. It
    // starts at 200 so that scrolling up or down would both be visible.
    auto& view = openPreferences();
    auto& viewport = *view.getViewport();
    auto& general = view.getContent()->getGeneralSettings();
    viewport.setViewPosition (0, 200);
    pumpMessagesFor (20);

    auto& fader = general.getTuningRow().getFader();
    const auto before = settings().tuningFrequency.get().getHz();
    // The drag goes 40 pixels sideways, which must change the tuning, and 60 pixels down, which
    // would move the view if the viewport took the gesture too. Both effects are checked after it.
    drag (fader, fader.getLocalBounds().getCentre(), fader.getLocalBounds().getCentre() + juce::Point<int> (40, 60), 12);
    pumpMessagesFor (100);
    EXPECT_EQ (viewport.getViewPositionY(), 200);
    EXPECT_NE (settings().tuningFrequency.get().getHz(), before);

    // Dragging a row's label does scroll.
    auto& label = general.getRow (6).getLabel();
    drag (label, label.getLocalBounds().getCentre(), label.getLocalBounds().getCentre() + juce::Point<int> (0, 80), 12);
    // The content follows the pointer: dragging down by 80 brings earlier rows into view, so the
    // position drops below 200.
    EXPECT_TRUE (pumpUntil ([&] { return viewport.getViewPositionY() < 200; }));
}

//==============================================================================
class GeneralSettingsPagesTest : public PreferencesFixture
{
protected:
    velmora::Lirado::Model::Settings& settings() { return app->getModel().getSettings(); }
};

TEST_F (GeneralSettingsPagesTest, ATypedMidiAppPathIsStoredUnchecked)
{
    DefaultAppsSettings page (*app, makeServices());
    page.setSize (1000, page.getContentHeight());
    showInWindow (page);
    EXPECT_EQ (page.getContentHeight(), 120);

    auto& label = page.getMidiAppRow().getValue().pathLabel;
    EXPECT_TRUE (label.isEditableOnSingleClick());
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // Passing false sends no change message for the text, so the path is stored when the editor
    // closes. The false given to hideEditor keeps the typed text instead of discarding it. The
    // folder does not exist, which shows that the path is not checked.
    editor->setText ("/no/such/folder/midi-player", false);
    label.hideEditor (false);
    EXPECT_EQ (settings().defaultMidiApp.get(), "/no/such/folder/midi-player");

    // A chosen file goes to the setting; a cancelled chooser changes nothing.
    chooserAnswer = juce::File ("/usr/bin/chordpro-like");
    page.getChordProRow().getValue().changeButton.triggerClick();
    // triggerClick() acts through a posted message, so the chooser has not been asked when the
    // call returns. Waiting for the call count makes the checks below look at the result of this
    // click.
    ASSERT_TRUE (pumpUntil ([this] { return chooserCalls == 1; }));
    EXPECT_FALSE (lastChooserWantedFolder);
    EXPECT_EQ (lastChooserTitle, TRANS ("labelLocateChordProApp"));
    EXPECT_EQ (settings().chordProApp.get(), "/usr/bin/chordpro-like");
    EXPECT_TRUE (pumpUntil ([&] { return page.getChordProRow().getValue().pathLabel.getText() == "/usr/bin/chordpro-like"; }));

    // An empty answer stands for a cancelled chooser. The test still waits for the second call,
    // since an unchanged setting would otherwise prove nothing; the path typed earlier must
    // survive.
    chooserAnswer.reset();
    page.getMidiAppRow().getValue().changeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return chooserCalls == 2; }));
    EXPECT_EQ (settings().defaultMidiApp.get(), "/no/such/folder/midi-player");
}

TEST_F (GeneralSettingsPagesTest, TheChordProChooserNamesTheLinuxPrograms)
{
    // The chooser asks for the programs by the names they have here: no ".exe".
    DefaultAppsSettings page (*app, makeServices());
    page.setSize (1000, page.getContentHeight());
    showInWindow (page);

    chooserAnswer.reset();
    click (page.getChordProRow().getValue().changeButton);
    ASSERT_TRUE (pumpUntil ([this] { return chooserCalls == 1; }));
    EXPECT_FALSE (lastChooserWantedFolder);
    // Compared with the literal words and not with TRANS, so a changed translation text is noticed
    // here, unlike in the test above.
    EXPECT_EQ (lastChooserTitle, "Locate chordpro or wxchordpro ...");
    EXPECT_FALSE (lastChooserTitle.containsIgnoreCase (".exe")) << lastChooserTitle;
}

TEST_F (GeneralSettingsPagesTest, AChosenLibraryFolderGoesToTheLibraryOnly)
{
    ProjectLibrarySettings page (*app, makeServices());
    page.setSize (1000, page.getContentHeight());
    showInWindow (page);
    EXPECT_EQ (page.getContentHeight(), 180);

    const auto original = settings().libraryDirectory.get();
    auto& label = page.getLibraryDirectoryRow().getValue().pathLabel;
    EXPECT_EQ (label.getText(), original.getFullPathName());
    // Unlike the application paths, this one cannot be typed: the folder changes only by way of
    // the chooser and the library.
    EXPECT_FALSE (label.isEditableOnSingleClick());
    EXPECT_FALSE (label.isEditableOnDoubleClick());

    const auto chosen = root.getChildFile ("Elsewhere");
    chooserAnswer = chosen;
    click (page.getLibraryDirectoryRow().getValue().changeButton);
    // The page hands the chosen folder over and stores nothing. The setting and the label keep the
    // original folder until the library writes the new one, so the page never shows a folder that
    // has not been taken over.
    ASSERT_EQ (libraryMoves.size(), 1u);
    EXPECT_EQ (libraryMoves[0], chosen);
    EXPECT_TRUE (lastChooserWantedFolder);
    pumpMessagesFor (30);
    EXPECT_EQ (settings().libraryDirectory.get(), original);
    EXPECT_EQ (label.getText(), original.getFullPathName());

    // When the library does move, the label follows.
    settings().libraryDirectory = chosen;
    EXPECT_TRUE (pumpUntil ([&] { return label.getText() == chosen.getFullPathName(); }));

    chooserAnswer.reset();
    click (page.getLibraryDirectoryRow().getValue().changeButton);
    // The chooser was asked again, but the cancelled answer is not passed on: the number of moves
    // stays at 1.
    EXPECT_EQ (chooserCalls, 2);
    EXPECT_EQ (libraryMoves.size(), 1u);

    // The switches follow their settings.
    click (page.getStoreOriginalRow().getButton());
    // The two switches are tested in opposite directions: here a click changes the setting, below
    // a changed setting moves the button.
    EXPECT_FALSE (settings().storeOriginalAudioFileInLibrary.get());
    settings().exportOriginalAudioFile = false;
    EXPECT_TRUE (pumpUntil ([&] { return ! page.getExportOriginalRow().getButton().getToggleState(); }));
}

} // namespace
} // namespace lirado::test
