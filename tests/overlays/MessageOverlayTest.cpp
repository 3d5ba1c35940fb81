// The message overlay, shown through the application's message functions (and its show function for
// the Cancel-only box that no message function makes): buttons and their layout, Return and Escape,
// the hide token handed to the callback, backdrops in both themes, label widths and cases, shutdown,
// boxes shown one at a time, and pictures of the four kinds.
#include "OverlayTestSupport.h"

#include "MessagePump.h"
#include "appearance/ColourScheme.h"
#include "kit/EnglishTranslations.h"
#include "overlays/AboutOverlay.h"
#include "overlays/MessageOverlay.h"
#include "overlays/ProgressOverlay.h"

#include "Screenshot.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

using velmora::Lirado::MessageOverlay;
using velmora::OverlayPlacer::HideToken;
using ColourTheme = velmora::Lirado::Model::Settings::ColourTheme;

namespace lirado::test
{
namespace
{
/** Notes every call of a box's callback; hides the box through the token only when told to. */
struct CallbackRecorder
{
    struct Call
    {
        juce::Component* overlayOfToken;
        int button;
    };

    velmora::Function<void (HideToken, int)> makeCallback()
    {
        return [this] (HideToken token, int button)
        {
            calls.push_back ({ token.getOverlay(), button });
            if (hideOnAnswer)
                token.hide (! hideAtOnce);
        };
    }

    std::vector<Call> calls;
    bool hideOnAnswer = false;
    /** Hide synchronously: the box is deleted inside its own callback. */
    bool hideAtOnce = false;
};

MessageOverlay::Options makeOptions (int buttons, velmora::Function<void (HideToken, int)> callback)
{
    MessageOverlay::Options options;
    options.kind = MessageOverlay::questionKind;
    options.title = "Replace the file?";
    options.message = "It exists already.";
    options.buttons = buttons;
    options.callback = std::move (callback);
    return options;
}

/** The colour of the overlay's own painting at `position`, without what lies beneath it. */
juce::Colour paintedColourAt (juce::Component& overlay, juce::Point<int> position)
{
    const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds());
    return image.getPixelAt (position.x, position.y);
}

void expectColourNear (juce::Colour actual, juce::Colour expected, const juce::String& what)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 1) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 1) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 1) << what;
    EXPECT_EQ (actual.getAlpha(), expected.getAlpha()) << what;
}

class MessageOverlayTest : public OverlayFixture
{
protected:
    void SetUp() override
    {
        OverlayFixture::SetUp();
        startWithTheme();
    }
};

TEST_F (MessageOverlayTest, ButtonBitsGiveTheButtonsAndTheirBounds)
{
    // The box is sized so that the 463-unit content block and the 292-unit button row start on whole units.
    constexpr int width = 1000, height = 703;
    constexpr int rowX = (width - 292) / 2;
    constexpr int rowY = (height - 463) / 2 + 463 - 44;

    const struct
    {
        int buttons;
        std::optional<juce::Rectangle<int>> cancel;
        std::optional<juce::Rectangle<int>> ok;
    } cases[] = {
        // One button takes the middle half of the row.
        { 1, juce::Rectangle<int> (rowX + 73, rowY, 146, 44), std::nullopt },
        { 2, std::nullopt, juce::Rectangle<int> (rowX + 73, rowY, 146, 44) },
        // Both share the row, cancel left, 10 units apart.
        { 3, juce::Rectangle<int> (rowX, rowY, 141, 44), juce::Rectangle<int> (rowX + 151, rowY, 141, 44) },
    };

    for (const auto& c : cases)
    {
        CallbackRecorder recorder;
        recorder.hideOnAnswer = true;
        MessageOverlay::show (*app, makeOptions (c.buttons, recorder.makeCallback()));
        auto* box = waitForOverlay<MessageOverlay>();
        ASSERT_NE (box, nullptr) << c.buttons;
        box->setSize (width, height);

        for (const auto& [bit, expected] : { std::pair { (int) MessageOverlay::cancelButton, c.cancel },
                                             std::pair { (int) MessageOverlay::okButton, c.ok } })
        {
            auto* button = box->getButton (bit);
            ASSERT_EQ (button != nullptr, expected.has_value()) << c.buttons << " bit " << bit;

            if (button == nullptr)
                continue;

            EXPECT_TRUE (button->isShowing()) << c.buttons;
            const auto bounds = button->getBounds();
            EXPECT_NEAR (bounds.getX(), expected->getX(), 1) << c.buttons << " bit " << bit;
            EXPECT_NEAR (bounds.getY(), expected->getY(), 1) << c.buttons << " bit " << bit;
            EXPECT_NEAR (bounds.getWidth(), expected->getWidth(), 1) << c.buttons << " bit " << bit;
            EXPECT_NEAR (bounds.getHeight(), expected->getHeight(), 1) << c.buttons << " bit " << bit;
        }

        box->getButton (c.cancel.has_value() ? MessageOverlay::cancelButton : MessageOverlay::okButton)->triggerClick();
        EXPECT_TRUE (pumpUntil ([this] { return findOverlays<MessageOverlay>().isEmpty(); })) << c.buttons;
    }
}

TEST_F (MessageOverlayTest, ButtonTextsAreUpperCasedWithTheDefaultKeysForEmptyTexts)
{
    app->showQuestion ("Keep the loop?", "The loop was changed.", {}, "Keep it", "Drop it");
    auto* box = waitForOverlay<MessageOverlay>();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getButton (MessageOverlay::okButton)->getButtonText(), "KEEP IT");
    EXPECT_EQ (box->getButton (MessageOverlay::cancelButton)->getButtonText(), "DROP IT");

    // The second box shows once the first has gone.
    app->showQuestion ("Keep the loop?", "The loop was changed.", {});
    box->getHideToken().hide (false);
    ASSERT_TRUE (pumpUntil ([this] {
        const auto boxes = findOverlays<MessageOverlay>();
        return boxes.size() == 1 && boxes[0]->getOptions().okText.isEmpty();
    }));
    box = findOverlays<MessageOverlay>().getLast();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getButton (MessageOverlay::okButton)->getButtonText(), TRANS ("labelOk").toUpperCase());
    EXPECT_EQ (box->getButton (MessageOverlay::cancelButton)->getButtonText(), TRANS ("labelCancel").toUpperCase());
}

TEST_F (MessageOverlayTest, TheCallbackGetsTheBoxOwnTokenAndTheBoxStaysUntilItHides)
{
    CallbackRecorder recorder;
    MessageOverlay::show (*app, makeOptions (3, recorder.makeCallback()));
    auto* box = waitForOverlay<MessageOverlay>();
    ASSERT_NE (box, nullptr);

    click (*box->getButton (MessageOverlay::okButton));
    click (*box->getButton (MessageOverlay::cancelButton));
    pumpMessagesFor (30);
    ASSERT_EQ (recorder.calls.size(), 2u);
    EXPECT_EQ (recorder.calls[0].overlayOfToken, box);
    EXPECT_EQ (recorder.calls[0].button, MessageOverlay::okButton);
    EXPECT_EQ (recorder.calls[1].button, MessageOverlay::cancelButton);
    EXPECT_EQ (findOverlays<MessageOverlay>().size(), 1);

    recorder.hideOnAnswer = true;
    click (*box->getButton (MessageOverlay::okButton));
    EXPECT_TRUE (pumpUntil ([this] { return findOverlays<MessageOverlay>().isEmpty(); }));
    EXPECT_EQ (recorder.calls.size(), 3u);

    // A callback may also delete the box at once, from inside the click.
    MessageOverlay::show (*app, makeOptions (3, recorder.makeCallback()));
    box = waitForOverlay<MessageOverlay>();
    ASSERT_NE (box, nullptr);
    recorder.hideAtOnce = true;
    click (*box->getButton (MessageOverlay::cancelButton));
    EXPECT_TRUE (findOverlays<MessageOverlay>().isEmpty());
    ASSERT_EQ (recorder.calls.size(), 4u);
    EXPECT_EQ (recorder.calls[3].button, MessageOverlay::cancelButton);
}

TEST_F (MessageOverlayTest, ABoxWithoutCallbackIgnoresItsButtons)
{
    MessageOverlay::show (*app, makeOptions (3, {}));
    auto* box = waitForOverlay<MessageOverlay>();
    ASSERT_NE (box, nullptr);
    EXPECT_NO_THROW (click (*box->getButton (MessageOverlay::okButton)));
    pumpMessagesFor (30);
    EXPECT_EQ (findOverlays<MessageOverlay>().size(), 1);
}

TEST_F (MessageOverlayTest, ReturnAnswersOkAndEscapeCancelWhateverButtonsAreShownKeyboard)
{
    ASSERT_TRUE (focusMainWindow());

    const struct
    {
        int buttons;
        int key;
        int expected;
    } cases[] = {
        { MessageOverlay::cancelButton, juce::KeyPress::returnKey, MessageOverlay::okButton },
        { MessageOverlay::okButton, juce::KeyPress::escapeKey, MessageOverlay::cancelButton },
        { MessageOverlay::cancelButton | MessageOverlay::okButton, juce::KeyPress::returnKey, MessageOverlay::okButton },
    };

    for (const auto& c : cases)
    {
        CallbackRecorder recorder;
        MessageOverlay::show (*app, makeOptions (c.buttons, recorder.makeCallback()));
        auto* box = waitForOverlay<MessageOverlay>();
        ASSERT_NE (box, nullptr);
        ASSERT_TRUE (pumpUntil ([box] { return box->hasKeyboardFocus (false); })) << c.buttons;

        EXPECT_TRUE (pressKey (c.key)) << c.buttons;
        ASSERT_EQ (recorder.calls.size(), 1u) << c.buttons;
        EXPECT_EQ (recorder.calls[0].button, c.expected) << c.buttons;
        EXPECT_EQ (recorder.calls[0].overlayOfToken, box) << c.buttons;

        // The callback did not hide the box: it stands, until the token hides it.
        pumpMessagesFor (30);
        ASSERT_EQ (findOverlays<MessageOverlay>().size(), 1) << c.buttons;
        box->getHideToken().hide (false);
        EXPECT_TRUE (findOverlays<MessageOverlay>().isEmpty()) << c.buttons;
    }

    // Through the application: Escape on its Ok-only warning closes it.
    app->showWarning ("Low disk space", "Free some space.");
    auto* warning = waitForOverlay<MessageOverlay>();
    ASSERT_NE (warning, nullptr);
    ASSERT_TRUE (pumpUntil ([warning] { return warning->hasKeyboardFocus (false); }));
    EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([this] { return findOverlays<MessageOverlay>().isEmpty(); }));
}

// The application's choice: Cancel, the second answer and the first in one row of three 220-unit buttons,
// 680 units wide; a click gives its own answer, Return the first and Escape Cancel.
TEST_F (MessageOverlayTest, AChoiceOffersTwoAnswersBesideCancelByClickReturnAndEscapeKeyboard)
{
    ASSERT_TRUE (focusMainWindow());
    constexpr int width = 1000, height = 703;
    constexpr int rowX = (width - 680) / 2;
    constexpr int rowY = (height - 463) / 2 + 463 - 44;

    const struct
    {
        const char* how;
        int button; // clicked, or 0 for the key
        int key;
        int expected;
    } cases[] = {
        { "click on the first", MessageOverlay::okButton, 0, 1 },
        { "click on the second", MessageOverlay::otherButton, 0, 2 },
        { "click on Cancel", MessageOverlay::cancelButton, 0, 0 },
        { "Return", 0, juce::KeyPress::returnKey, 1 },
        { "Escape", 0, juce::KeyPress::escapeKey, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        std::vector<int> answers;
        app->showChoice ("Audio file changed", "The file has changed.", [&answers] (int choice) { answers.push_back (choice); },
                         "Open with corrections", "Open as new song", "Cancel");
        auto* box = waitForOverlay<MessageOverlay>();
        ASSERT_NE (box, nullptr);
        box->setSize (width, height);

        const std::tuple<int, const char*, int> buttons[] = { { MessageOverlay::cancelButton, "CANCEL", rowX },
                                                              { MessageOverlay::otherButton, "OPEN AS NEW SONG", rowX + 230 },
                                                              { MessageOverlay::okButton, "OPEN WITH CORRECTIONS", rowX + 460 } };

        for (const auto& [bit, text, x] : buttons)
        {
            auto* button = box->getButton (bit);
            ASSERT_NE (button, nullptr) << bit;
            EXPECT_TRUE (button->isShowing()) << bit;
            EXPECT_EQ (button->getButtonText(), text);
            EXPECT_NEAR (button->getX(), x, 1) << bit;
            EXPECT_NEAR (button->getY(), rowY, 1) << bit;
            EXPECT_NEAR (button->getWidth(), 220, 1) << bit;
            EXPECT_NEAR (button->getHeight(), 44, 1) << bit;
        }

        if (c.button == MessageOverlay::okButton)
            saveComponentSnapshot (*box, "MessageOverlayChoice.png");

        if (c.button != 0)
        {
            click (*box->getButton (c.button));
        }
        else
        {
            ASSERT_TRUE (pumpUntil ([box] { return box->hasKeyboardFocus (false); }));
            EXPECT_TRUE (pressKey (c.key));
        }

        EXPECT_EQ (answers, std::vector<int> { c.expected });
        EXPECT_TRUE (pumpUntil ([this] { return findOverlays<MessageOverlay>().isEmpty(); }));
    }
}

TEST_F (MessageOverlayTest, ALaterBoxWaitsForTheEarlierOneAndThenTakesTheFocusKeyboard)
{
    ASSERT_TRUE (focusMainWindow());
    std::vector<juce::String> answers;
    app->showQuestion ("First", "Older box", [&answers] (bool ok) { answers.push_back (ok ? "first ok" : "first cancel"); });
    app->showQuestion ("Second", "Newer box", [&answers] (bool ok) { answers.push_back (ok ? "second ok" : "second cancel"); });

    // One box at a time, the first asked first; the second waits behind it.
    auto* first = waitForOverlay<MessageOverlay>();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (findOverlays<MessageOverlay>().size(), 1);
    EXPECT_EQ (first->getOptions().title, "First");
    EXPECT_EQ (MessageOverlay::getNumWaiting (*app), 1);
    ASSERT_TRUE (pumpUntil ([first] { return first->hasKeyboardFocus (false); }));

    EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
    EXPECT_EQ (answers, std::vector<juce::String> { "first cancel" });
    ASSERT_TRUE (pumpUntil ([this] {
        const auto boxes = findOverlays<MessageOverlay>();
        return boxes.size() == 1 && boxes[0]->getOptions().title == "Second" && boxes[0]->hasKeyboardFocus (false);
    }));
    EXPECT_EQ (MessageOverlay::getNumWaiting (*app), 0);

    EXPECT_TRUE (pressKey (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([this] { return findOverlays<MessageOverlay>().isEmpty(); }));
    EXPECT_EQ (answers, (std::vector<juce::String> { "first cancel", "second ok" }));
}

TEST_F (MessageOverlayTest, AnExportsTwoMessagesShowOneAfterTheOther)
{
    // A lead sheet exported with "Open after export" and no ChordPro program: the export's message,
    // then the opener's warning, each on its own backdrop, each closed with one OK.
    app->showMessage ("Export finished", "The file was exported to:\n\"/home/mia/Morning Tide.cho\"");
    app->showWarning ("Open after export", "The lead sheet could not be opened: no ChordPro program is installed.");

    for (const auto* title : { "Export finished", "Open after export" })
    {
        ASSERT_TRUE (pumpUntil ([this, title] {
            const auto boxes = findOverlays<MessageOverlay>();
            return boxes.size() == 1 && boxes[0]->getOptions().title == title;
        })) << title;
        saveMainWindow (juce::String ("MessageOverlay-one-at-a-time-") + (title[0] == 'E' ? "1" : "2") + ".png");
        click (*findOverlays<MessageOverlay>()[0]->getButton (MessageOverlay::okButton));
    }

    EXPECT_TRUE (pumpUntil ([this] { return findOverlays<MessageOverlay>().isEmpty(); }));
}

TEST_F (MessageOverlayTest, TheSameNoticeForSeveralSongsIsSaidInOneBoxUpToItsLimit)
{
    // Five songs not saved, one after the other: the first box names four, the fifth waits for its Ok.
    for (int song = 1; song <= 5; ++song)
        app->showErrorMessage ("\"Song " + juce::String (song) + "\" was not saved.");

    auto* box = waitForOverlay<MessageOverlay>();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (findOverlays<MessageOverlay>().size(), 1);
    EXPECT_EQ (box->getMessageLabel().getText(),
               "\"Song 1\" was not saved.\n\n\"Song 2\" was not saved.\n\n\"Song 3\" was not saved.\n\n\"Song 4\" was not saved.");
    EXPECT_EQ (MessageOverlay::getNumWaiting (*app), 1);
    saveMainWindow ("MessageOverlay-joined-errors.png");

    click (*box->getButton (MessageOverlay::okButton));
    ASSERT_TRUE (pumpUntil ([this] {
        const auto boxes = findOverlays<MessageOverlay>();
        return boxes.size() == 1 && boxes[0]->getMessageLabel().getText() == "\"Song 5\" was not saved.";
    }));
    click (*findOverlays<MessageOverlay>()[0]->getButton (MessageOverlay::okButton));
    EXPECT_TRUE (pumpUntil ([this] { return findOverlays<MessageOverlay>().isEmpty(); }));

    // A question is never joined: each answer belongs to its own question.
    std::vector<bool> answers;
    app->showQuestion ("Replace?", "First file", [&answers] (bool ok) { answers.push_back (ok); });
    app->showQuestion ("Replace?", "Second file", [&answers] (bool ok) { answers.push_back (ok); });
    ASSERT_NE (waitForOverlay<MessageOverlay>(), nullptr);
    EXPECT_EQ (findOverlays<MessageOverlay>()[0]->getMessageLabel().getText(), "First file");
    EXPECT_EQ (MessageOverlay::getNumWaiting (*app), 1);
}

TEST_F (MessageOverlayTest, BackdropsInBothThemesAndTheFixedErrorRed)
{
    for (const auto theme : { ColourTheme::light, ColourTheme::dark })
    {
        const juce::String themeName = theme == ColourTheme::light ? "light" : "dark";

        if (theme == ColourTheme::dark)
            restart (theme);

        const auto scheme = juce::LookAndFeel::getDefaultLookAndFeel().findColour (0x3000000);

        // Kinds 0 to 2 share the scheme backdrop at alpha 0.85; the error kind has its own red.
        app->showMessage ("Saved", "The project was saved.");
        app->showQuestion ("Replace?", "It exists.", {});
        app->showWarning ("Careful", "Low disk space.");
        app->showErrorMessage ("The disk is full.");
        // They show one after the other: each is checked, then hidden for the next.
        for (int kind = 0; kind < 4; ++kind)
        {
            ASSERT_TRUE (pumpUntil ([this, kind] {
                const auto shown = findOverlays<MessageOverlay>();
                return shown.size() == 1 && shown[0]->getOptions().kind == kind;
            })) << themeName << " kind " << kind;
            auto* box = findOverlays<MessageOverlay>()[0];

            if (kind < 3)
            {
                const auto colour = box->findColour (velmora::ColoredBox::defaultColourId);
                EXPECT_EQ (colour, scheme.withAlpha ((juce::uint8) 217)) << themeName << " kind " << kind;
                expectColourNear (paintedColourAt (*box, { 3, 3 }), colour, themeName + " kind " + juce::String (kind));
            }
            else
            {
                const juce::Colour errorRed ((juce::uint8) 77, 23, 36, (juce::uint8) 217);
                EXPECT_EQ (box->findColour (velmora::ColoredBox::defaultColourId), errorRed) << themeName;
                expectColourNear (paintedColourAt (*box, { 3, 3 }), errorRed, themeName + " error");
                expectColourNear (paintedColourAt (*box, box->getLocalBounds().getBottomRight() - juce::Point<int> (4, 4)), errorRed,
                                  themeName + " error, far corner");
            }

            // The warning and the error carry their icons; the plain message and the question none.
            if (kind < 2)
            {
                EXPECT_EQ (box->getIcon(), nullptr) << kind;
            }
            else
            {
                ASSERT_NE (box->getIcon(), nullptr) << kind;
            }

            if (kind == 3)
            {
                EXPECT_EQ (box->getIcon()->getWidth(), 90);
                EXPECT_EQ (box->getIcon()->getHeight(), 69);
            }

            box->getHideToken().hide (false);
        }

        // The other overlays use alpha 0.9.
        const auto progress = velmora::Lirado::ProgressOverlay::show (*app, "Working");
        const auto about = velmora::Lirado::AboutOverlay::show (*app);
        for (const auto* token : { &progress, &about })
        {
            auto* overlay = token->getOverlay();
            ASSERT_NE (overlay, nullptr);
            EXPECT_EQ (overlay->findColour (velmora::ColoredBox::defaultColourId), scheme.withAlpha ((juce::uint8) 230)) << themeName;
            token->hide (false);
        }
    }
}

TEST_F (MessageOverlayTest, MessageWidthFollowsTheOverlayAndTextsKeepTheirCase)
{
    app->showQuestion ("Re-assign shortcut", "Ctrl+E is used by \"Export\".\nAssign it here instead?", {});
    auto* box = waitForOverlay<MessageOverlay>();
    ASSERT_NE (box, nullptr);

    EXPECT_EQ (box->getTitleLabel().getText(), "RE-ASSIGN SHORTCUT");
    EXPECT_EQ (box->getMessageLabel().getText(), "Ctrl+E is used by \"Export\".\nAssign it here instead?");

    const struct
    {
        int overlayWidth;
        int messageWidth;
    } cases[] = { { 500, 293 }, { 586, 293 }, { 800, 400 }, { 1300, 650 } };

    for (const auto& c : cases)
    {
        box->setSize (c.overlayWidth, 700);
        const auto message = box->getMessageLabel().getBounds();
        EXPECT_EQ (message.getWidth(), c.messageWidth) << c.overlayWidth;
        EXPECT_NEAR (message.getCentreX(), c.overlayWidth / 2, 1) << c.overlayWidth;
        // What the 463-unit block leaves to the message once the fixed items are placed.
        EXPECT_EQ (message.getHeight(), 197) << c.overlayWidth;
        EXPECT_EQ (box->getTitleLabel().getWidth(), c.overlayWidth) << c.overlayWidth;
    }
}

TEST_F (MessageOverlayTest, TheBoxFillsTheMainWindowAndFollowsItsSize)
{
    app->showMessage ("Saved", "The project was saved.");
    auto* box = waitForOverlay<MessageOverlay>();
    ASSERT_NE (box, nullptr);
    auto* content = app->getMainWindow().getContentComponent();
    EXPECT_EQ (box->getBounds(), content->getLocalBounds());

    app->getMainWindow().setSize (app->getMainWindow().getWidth() + 40, app->getMainWindow().getHeight() + 30);
    EXPECT_TRUE (pumpUntil ([&] { return box->getBounds() == content->getLocalBounds(); }));
}

TEST_F (MessageOverlayTest, ShutdownRemovesEveryOverlayAtOnceWithoutCallbacks)
{
    int answers = 0;
    int cancels = 0;
    app->showQuestion ("First", "Older box", [&answers] (bool) { ++answers; });
    app->showWarningQuestion ("Second", "Newer box", [&answers] (bool) { ++answers; });
    app->showErrorMessage ("An error");
    velmora::Lirado::ProgressOverlay::show (*app, "Exporting", [&cancels] { ++cancels; });
    velmora::Lirado::ProgressOverlay::show (*app, "Loading");
    velmora::Lirado::AboutOverlay::show (*app);
    // The first message box stands, the other two wait behind it.
    ASSERT_TRUE (pumpUntil ([this] { return getContainers().size() == 4; }));
    EXPECT_EQ (velmora::Lirado::MessageOverlay::getNumWaiting (*app), 2);

    app->shutdown();
    // Synchronously: no message was dispatched since.
    EXPECT_TRUE (getContainers().isEmpty());
    pumpMessagesFor (30);
    EXPECT_TRUE (getContainers().isEmpty());
    EXPECT_EQ (answers, 0);
    EXPECT_EQ (cancels, 0);
}

TEST_F (MessageOverlayTest, PicturesOfTheFourKinds)
{
    app->showMessage ("Project saved", "The project \"Morning Tide\" was saved in the song library.");
    ASSERT_NE (waitForOverlay<MessageOverlay>(), nullptr);
    saveMainWindow ("MessageOverlay-message.png");
    findOverlays<MessageOverlay>()[0]->getHideToken().hide (false);

    app->showQuestion ("Replace the loop?", "The loop \"Chorus\" exists already.\nReplace it with the new loop?", {}, "Replace", {});
    ASSERT_NE (waitForOverlay<MessageOverlay>(), nullptr);
    saveMainWindow ("MessageOverlay-question.png");
    findOverlays<MessageOverlay>()[0]->getHideToken().hide (false);

    app->showWarning ("Original audio not stored", "The original audio file could not be copied into the song library.");
    ASSERT_NE (waitForOverlay<MessageOverlay>(), nullptr);
    saveMainWindow ("MessageOverlay-warning.png");
    findOverlays<MessageOverlay>()[0]->getHideToken().hide (false);

    restart (ColourTheme::dark);
    app->showErrorMessage ("The song library could not be opened.\nIt was made by a newer version of Lirado.");
    ASSERT_NE (waitForOverlay<MessageOverlay>(), nullptr);
    saveMainWindow ("MessageOverlay-error.png");
}
/** The rows of `image` (within `columns`) that hold text: a pixel far from the backdrop colour taken at
    the image's top-left corner. */
std::vector<int> rowsWithInk (const juce::Image& image, juce::Range<int> columns)
{
    const auto backdrop = image.getPixelAt (0, 0);
    std::vector<int> rows;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = columns.getStart(); x < columns.getEnd(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            if (std::abs (pixel.getBrightness() - backdrop.getBrightness()) > 0.3f)
            {
                rows.push_back (y);
                break;
            }
        }
    }

    return rows;
}

// A message longer than its box, as the program words it: one of 4000 characters in a single paragraph,
// a missing file of a 3178-character path, and a library move undone because the settings could not be
// written. Each is shown whole: the box grows to the window and its text scrolls by the wheel from its
// first line to its last; a short message keeps its standard area without a scrolling view.
TEST_F (MessageOverlayTest, LongMessageIsReadWhole)
{
    juce::String paragraph = "FIRST words of a long message.";

    for (int i = 0; paragraph.length() < 4000 - 30; ++i)
        paragraph << " word" << i;

    const juce::String tail = " and the LAST words of it.";
    paragraph = paragraph.substring (0, 4000 - tail.length()) + tail;
    ASSERT_EQ (paragraph.length(), 4000);

    juce::String folder = "/tmp";

    while (folder.length() < 3178 - 12)
        folder << "/folder-" << folder.length();

    const auto path = folder.substring (0, 3178 - 12) + "/missing.wav";
    ASSERT_EQ (path.length(), 3178);
    const auto missingFile = juce::translate ("errorCouldNotOpenFile") + ":\n\"" + path + "\"\n" + juce::translate ("errorFileNotFound");

    // As the library words it when the settings naming the new folder cannot be written, in a home
    // of a temporary folder's depth.
    const juce::String home = "/tmp/lirado-write-failure-home-of-a-test-user/someone";
    const juce::File settingsFile (home + "/.config/velmora/Lirado/Lirado.settings");
    const auto undoneMove = velmora::Lirado::withFileAndCause (juce::translate ("errorSettingsNotSaved"), settingsFile, std::strerror (EACCES))
                            + "\n\n" + juce::translate ("msgLibraryMoveNotNamed") + "\n\"" + home + "/Moved Library\"\n"
                            + juce::translate ("msgLibraryMoveUndoneKept") + "\n\"" + home + "/.config/velmora/Lirado/Library\"";

    const struct
    {
        const char* name;
        juce::String message;
    } cases[] = { { "4000 characters", paragraph }, { "missing file of a long path", missingFile }, { "move undone", undoneMove } };

    // A laptop's window: the message is 500 units wide.
    auto& window = app->getMainWindow();
    window.setSize (1000, 650);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        app->showErrorMessage (c.message);
        auto* box = waitForOverlay<MessageOverlay>();
        ASSERT_NE (box, nullptr);
        pumpMessagesFor (30);

        const auto& view = box->getLongMessageView();
        ASSERT_TRUE (view.isShowing()) << "the message is not shown in a view of its own";
        EXPECT_FALSE (box->getMessageLabel().isVisible());
        auto* text = view.getViewedComponent();
        ASSERT_NE (text, nullptr);

        // The box grows to the window before it scrolls: then its button row ends at the window's foot.
        EXPECT_GT (view.getHeight(), 197);
        const auto scrolls = text->getHeight() > view.getHeight();

        if (scrolls)
        {
            auto* ok = box->getButton (MessageOverlay::okButton);
            ASSERT_NE (ok, nullptr);
            EXPECT_EQ (ok->getBottom(), box->getHeight());
        }

        // Ink near the top of the view's visible area: the first line shows.
        const auto fontHeight = juce::roundToInt (box->getMessageLabel().getFont().getHeight());
        const auto columns = juce::Range<int> (0, text->getWidth());
        {
            ASSERT_EQ (view.getViewPositionY(), 0);
            const auto rows = rowsWithInk (box->createComponentSnapshot (view.getBounds()), columns);
            ASSERT_FALSE (rows.empty()) << "nothing drawn";
            EXPECT_LT (rows.front(), 2 * fontHeight) << "the first line is not at the top";
            saveComponentSnapshot (window, juce::String ("MessageOverlay-long-") + c.name + "-top.png");
        }

        // Scrolled by the wheel over the text until it goes no further: the view reaches the text's end.
        const auto at = window.getLocalPoint (&view, view.getLocalBounds().getCentre()).toFloat();
        int wheelEvents = 0;

        for (auto before = -1; before != view.getViewPositionY() && wheelEvents < 1000; ++wheelEvents)
        {
            before = view.getViewPositionY();
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = -0.5f;
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, juce::Time::currentTimeMillis(), wheel);
        }

        EXPECT_EQ (view.getViewPositionY() + view.getViewHeight(), text->getHeight()) << "the wheel stopped before the end";

        if (scrolls)
        {
            EXPECT_GT (wheelEvents, 1) << "the wheel did not scroll";
        }

        pumpMessagesFor (30);
        const auto rows = rowsWithInk (box->createComponentSnapshot (view.getBounds()), columns);
        ASSERT_FALSE (rows.empty());
        EXPECT_GT (rows.back(), view.getViewHeight() - 2 * fontHeight) << "the last line is not at the foot";
        saveComponentSnapshot (window, juce::String ("MessageOverlay-long-") + c.name + "-end.png");

        // The whole text is drawn in the view's content: lines from its top to its foot, no more below.
        const auto whole = rowsWithInk (text->createComponentSnapshot (text->getLocalBounds(), true), columns);
        ASSERT_FALSE (whole.empty());
        EXPECT_LT (whole.front(), 2 * fontHeight);
        EXPECT_GT (whole.back(), text->getHeight() - 2 * fontHeight);

        box->getHideToken().hide (false);
        ASSERT_TRUE (pumpUntil ([this] { return findOverlays<MessageOverlay>().isEmpty(); }));
    }

    // A short message keeps its standard area.
    app->showErrorMessage ("The song library could not be opened.\nIt was made by a newer version of Lirado.");
    auto* box = waitForOverlay<MessageOverlay>();
    ASSERT_NE (box, nullptr);
    EXPECT_FALSE (box->getLongMessageView().isVisible());
    EXPECT_TRUE (box->getMessageLabel().isShowing());
    EXPECT_EQ (box->getMessageLabel().getHeight(), 197);
}
} // namespace
} // namespace lirado::test
