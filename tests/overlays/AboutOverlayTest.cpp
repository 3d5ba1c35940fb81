// The About overlay: what closes it (clicks on the backdrop, the text and the picture, Escape) and what
// does not (the logo), the about text against the versions the libraries report, the label's height per
// line, and a picture.
#include "OverlayTestSupport.h"

#include "MessagePump.h"
#include "app/Views/TopBar.h"
#include "overlays/AboutOverlay.h"

#include <sqlite3.h>
#include <sys/utsname.h>
#include <taglib.h>

using velmora::Lirado::AboutOverlay;

namespace lirado::test
{
namespace
{
// Starts the application before each test, since showing the overlay and reaching the top bar both
// go through the running app.
class AboutOverlayTest : public OverlayFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first; the application is started on top of it.
        OverlayFixture::SetUp();
        startWithTheme();
    }

    // Gives the overlay once it is on screen. The pointer is good only until the overlay closes,
    // so tests that close it call this again for the next round.
    AboutOverlay* showAbout()
    {
        AboutOverlay::show (*app);
        return waitForOverlay<AboutOverlay>();
    }
};

TEST_F (AboutOverlayTest, ClicksCloseItExceptOnTheLogo)
{
    auto* about = showAbout();
    ASSERT_NE (about, nullptr);
    EXPECT_EQ (about->getLogo().getName(), "Logo");

    click (about->getLogo());
    // Gives a delayed closing the chance to happen, so that the next check really shows that the
    // logo leaves the overlay open.
    pumpMessagesFor (30);
    ASSERT_EQ (findOverlays<AboutOverlay>().size(), 1);
    // The loop below expects no overlay after each click, so this one has to go first.
    about->getHideToken().hide (false);

    // Each round creates a new overlay, so the rows hold functions that find the target in it
    // instead of pointers. The lambdas spell out their return type because a deduced one would
    // drop the reference and try to copy the component.
    const struct
    {
        const char* name;
        std::function<juce::Component& (AboutOverlay&)> target;
    } cases[] = {
        { "text", [] (AboutOverlay& overlay) -> juce::Component& { return overlay.getTextLabel(); } },
        { "picture", [] (AboutOverlay& overlay) -> juce::Component& { return overlay.getMakerPicture(); } },
        { "backdrop", [] (AboutOverlay& overlay) -> juce::Component& { return overlay; } },
    };

    for (const auto& c : cases)
    {
        about = showAbout();
        ASSERT_NE (about, nullptr) << c.name;
        auto& target = c.target (*about);
        // The overlay's centre is covered by its own content, so the backdrop is clicked near the
        // corner. Wrapping the name in a juce::String compares text instead of pointers.
        click (target, c.name == juce::String ("backdrop") ? juce::Point<int> (10, 10) : target.getLocalBounds().getCentre());
        // Hidden synchronously: the release itself removed it.
        EXPECT_TRUE (findOverlays<AboutOverlay>().isEmpty()) << c.name;
    }
}

TEST_F (AboutOverlayTest, TheTopBarLogoShowsIt)
{
    auto* button = app->getTopBar().getAboutButton();
    ASSERT_NE (button, nullptr);
    click (*button);
    auto* about = waitForOverlay<AboutOverlay>();
    ASSERT_NE (about, nullptr);
    // The overlay covers the whole content area, so no part of the window behind it stays free for
    // clicks.
    EXPECT_EQ (about->getBounds(), app->getMainWindow().getContentComponent()->getLocalBounds());
}

TEST_F (AboutOverlayTest, EscapeClosesItKeyboard)
{
    ASSERT_TRUE (focusMainWindow());
    auto* about = showAbout();
    ASSERT_NE (about, nullptr);
    // Focus arrives through the message loop. The argument false asks for the overlay itself to
    // have it, not one of its children; without focus the key press would go elsewhere.
    ASSERT_TRUE (pumpUntil ([about] { return about->hasKeyboardFocus (false); }));
    EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
    EXPECT_TRUE (findOverlays<AboutOverlay>().isEmpty());
}

TEST_F (AboutOverlayTest, TheTextNamesThisBuildAndTheLinkedLibraryVersions)
{
    // The machine name is asked for at run time, so the expected first line fits whatever
    // processor the test runs on.
    utsname machine {};
    ASSERT_EQ (::uname (&machine), 0);

    const auto lines = juce::StringArray::fromLines (AboutOverlay::composeAboutText());
    // The library versions come from the libraries and their headers, so updating one needs no
    // change here. The program's own version and revision are literals and have to be changed
    // together with the program.
    const juce::String expected[] = {
        "velmora Lirado 1.2.2 (r27672, Linux, " + juce::String (machine.machine) + ")",
        "",
        "Third party libraries:",
        juce::SystemStats::getJUCEVersion() + " (https://juce.com)",
        "sqlite " + juce::String (sqlite3_libversion()) + " (https://www.sqlite.org)",
        "TagLib " + juce::String (TAGLIB_MAJOR_VERSION) + "." + juce::String (TAGLIB_MINOR_VERSION) + "." + juce::String (TAGLIB_PATCH_VERSION)
            + " under MPL (https://taglib.org)",
        // Every line ends with a line break.
        "",
    };

    // Has to stop the test on a mismatch, because the loop below indexes the expected array with
    // the count of the actual lines.
    ASSERT_EQ (lines.size(), (int) std::size (expected)) << lines.joinIntoString ("|");
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ (lines[i], expected[i]) << i;

    // Pins the major version: moving to another JUCE generation fails here, although the line
    // comparison above would adapt.
    EXPECT_TRUE (juce::SystemStats::getJUCEVersion().startsWith ("JUCE v7."));
}

TEST_F (AboutOverlayTest, OneMoreLineMakesTheLabelOneFontHeightTaller)
{
    auto* about = showAbout();
    ASSERT_NE (about, nullptr);
    auto& label = about->getTextLabel();
    const auto fontHeight = label.getFont().getHeight();
    EXPECT_FLOAT_EQ (fontHeight, 18.0f);
    EXPECT_EQ (label.getText(), AboutOverlay::composeAboutText());
    // Six lines of 18 each, the empty second one included; the line break at the very end adds no
    // height.
    EXPECT_EQ (label.getHeight(), 6 * 18);

    const auto before = label.getBounds();
    const auto pictureBefore = about->getMakerPicture().getBounds();
    EXPECT_EQ (pictureBefore.getWidth(), 192);
    EXPECT_EQ (pictureBefore.getHeight(), 68);
    EXPECT_NEAR (pictureBefore.getCentreX(), about->getWidth() / 2, 1);

    label.setText (label.getText() + "One more line\n", juce::dontSendNotification);
    // Setting the text alone is not relied on to lay out the overlay again, so the layout is run
    // directly before measuring.
    about->resized();

    EXPECT_EQ (label.getHeight(), before.getHeight() + 18);
    // The spacers above and below share the free space: the block moves up by half a line.
    EXPECT_NEAR (about->getMakerPicture().getY(), pictureBefore.getY() - 9, 1);
    EXPECT_NEAR (label.getY(), before.getY() - 9, 1);
}

TEST_F (AboutOverlayTest, ThePictureIsTheStoredMakerPicture)
{
    // Loads the picture without any overlay. Its size equals the bounds checked in the layout
    // test, so it is shown unscaled.
    const auto picture = AboutOverlay::loadMakerPicture();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 192);
    EXPECT_EQ (picture.getHeight(), 68);
}

TEST_F (AboutOverlayTest, Picture)
{
    // The only check here is that the overlay appears; the saved image is for looking at.
    ASSERT_NE (showAbout(), nullptr);
    saveMainWindow ("AboutOverlay.png");
}
} // namespace
} // namespace lirado::test
