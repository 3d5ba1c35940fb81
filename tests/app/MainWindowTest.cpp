// The main window: where it opens, its title, which dragged files it takes and what a drop opens.
#include "FrameTestSupport.h"
#include "OpenSongFiles.h"
#include "MessagePump.h"

#include "app/Views/MainWindow.h"
#include "app/Views/MainWindowContent.h"
#include "app/Views/TopBar.h"
#include "model/Model.h"

using velmora::Lirado::MainWindowContent;
using velmora::Lirado::Views::MainWindow;

namespace lirado::test
{
namespace
{
using Rect = juce::Rectangle<int>;

struct BoundsCase
{
    const char* name;
    Rect stored;
    Rect mainUserArea;
    juce::Array<Rect> userAreas;
    Rect expected;
};

TEST (MainWindowBounds, DefaultsAndStoredBoundsStayOnADisplay)
{
    const Rect fullHd (0, 0, 1920, 1080);
    const Rect smallDisplay (0, 0, 1024, 600);
    const Rect withPanel (0, 27, 1920, 1053);
    const Rect secondDisplay (1920, 0, 1280, 1024);
    const Rect oddDisplay (0, 0, 1321, 801);

    // Defaults: at most 1320 x 800, centred with integer halves.
    const BoundsCase cases[] = {
        { "no stored size, large display", {}, fullHd, { fullHd }, { 300, 140, 1320, 800 } },
        { "zero width", { 50, 60, 0, 500 }, fullHd, { fullHd }, { 300, 140, 1320, 800 } },
        { "negative height", { 50, 60, 900, -1 }, fullHd, { fullHd }, { 300, 140, 1320, 800 } },
        { "small display takes its user area", {}, smallDisplay, { smallDisplay }, { 0, 0, 1024, 600 } },
        { "user area below a panel", {}, withPanel, { withPanel }, { 300, 153, 1320, 800 } },
        { "odd user area rounds the halves down", {}, oddDisplay, { oddDisplay }, { 0, 0, 1320, 800 } },
        { "stored bounds on the display stay", { 100, 100, 1400, 900 }, fullHd, { fullHd }, { 100, 100, 1400, 900 } },
        { "stored bounds off every display come back", { 5000, 5000, 1400, 900 }, fullHd, { fullHd }, { 520, 180, 1400, 900 } },
        { "stored bounds larger than the display shrink", { -10, -10, 3000, 2000 }, fullHd, { fullHd }, fullHd },
        { "stored bounds on a second display stay there", { 2000, 100, 1200, 800 }, fullHd, { fullHd, secondDisplay }, { 2000, 100, 1200, 800 } },
        { "half off the second display", { 2900, 100, 1200, 800 }, fullHd, { fullHd, secondDisplay }, { 2000, 100, 1200, 800 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainWindow::chooseInitialBounds (c.stored, c.mainUserArea, c.userAreas), c.expected) << c.name;
}

// The window's size limits and bounds on displays of every size at 1x and 2x, with and without the
// window manager's frame (22 above for the title bar, 1 left and right, 5 below): the maximum,
// multiplied by the scale as the window system's size hints do (less the frame), is still a size and
// covers the whole display, so maximising fills it; the minimum (1200 x 700 where there is room) never
// asks for more than the usable area leaves beside the frame; and the window with its frame and title
// bar lies in the usable area. A large display at 1x keeps the bounds and limits of before.
TEST (WindowFitsEveryScreen, SizeLimitsAndBoundsAtEveryScaleAndDisplaySize)
{
    const juce::BorderSize<int> frame (22, 1, 5, 1);
    const juce::BorderSize<int> noFrame;

    struct Case
    {
        const char* name;
        Rect userArea; // points
        double scale;
        juce::BorderSize<int> frame;
        Rect wanted;
        juce::Point<int> expectedMinimum;
        Rect expectedBounds;
    };

    const Rect fullHd (0, 0, 1920, 1080);
    const Case cases[] = {
        { "1920 x 1080 at 1x, default place", fullHd, 1.0, noFrame, { 300, 140, 1320, 800 }, { 1200, 700 }, { 300, 140, 1320, 800 } },
        { "1920 x 1080 at 1x, framed", fullHd, 1.0, frame, { 300, 140, 1320, 800 }, { 1200, 700 }, { 300, 140, 1320, 800 } },
        { "1920 x 1080 at 1x, stored place", fullHd, 1.0, frame, { 150, 120, 1240, 720 }, { 1200, 700 }, { 150, 120, 1240, 720 } },
        { "3840 x 2160 at 2x", fullHd, 2.0, frame, { 300, 140, 1320, 800 }, { 1200, 700 }, { 300, 140, 1320, 800 } },
        { "1024 x 768 at 1x, before the frame", { 0, 0, 1024, 768 }, 1.0, noFrame, { 0, 0, 1024, 768 }, { 1024, 700 }, { 0, 0, 1024, 768 } },
        { "1024 x 768 at 1x, framed", { 0, 0, 1024, 768 }, 1.0, frame, { 0, 0, 1024, 768 }, { 1022, 700 }, { 1, 22, 1022, 741 } },
        { "1280 x 720 at 1x, framed", { 0, 0, 1280, 720 }, 1.0, frame, { 0, 0, 1280, 720 }, { 1200, 693 }, { 1, 22, 1278, 693 } },
        { "1366 x 768 at 1x, framed", { 0, 0, 1366, 768 }, 1.0, frame, { 23, 0, 1320, 768 }, { 1200, 700 }, { 23, 22, 1320, 741 } },
        { "800 x 600, smaller than the minimum", { 0, 0, 800, 600 }, 1.0, frame, { 0, 0, 800, 600 }, { 798, 573 }, { 1, 22, 798, 573 } },
        { "2048 x 1536 at 2x (1024 x 768 points)", { 0, 0, 1024, 768 }, 2.0, frame, { 0, 0, 1024, 768 }, { 1022, 700 }, { 1, 22, 1022, 741 } },
        { "below a panel of 27", { 0, 27, 1280, 693 }, 1.0, frame, { 0, 27, 1280, 693 }, { 1200, 666 }, { 1, 49, 1278, 666 } },
        { "stored bounds larger than the display", fullHd, 1.0, frame, { -10, -10, 3000, 2000 }, { 1200, 700 }, { 1, 22, 1918, 1053 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fit = MainWindow::fitToScreen (c.wanted, c.userArea, c.frame, c.scale);

        // The size hints as the window system computes them from the limits.
        const auto hint = [&] (int points, int border) { return juce::jmax (1, (int) (c.scale * points) - border); };
        const auto displayPixels = (c.userArea.toDouble() * c.scale).toNearestInt();
        EXPECT_LE (c.scale * fit.maximumSize.x, 32767.0);
        EXPECT_LE (c.scale * fit.maximumSize.y, 32767.0);
        EXPECT_GE (hint (fit.maximumSize.x, c.frame.getLeftAndRight()), displayPixels.getWidth()) << "maximising cannot fill the display";
        EXPECT_GE (hint (fit.maximumSize.y, c.frame.getTopAndBottom()), displayPixels.getHeight()) << "maximising cannot fill the display";

        EXPECT_EQ (fit.minimumSize, c.expectedMinimum);
        EXPECT_LE (fit.minimumSize.x + c.frame.getLeftAndRight(), c.userArea.getWidth());
        EXPECT_LE (fit.minimumSize.y + c.frame.getTopAndBottom(), c.userArea.getHeight());

        EXPECT_EQ (fit.bounds, c.expectedBounds);
        EXPECT_TRUE (c.userArea.contains (c.frame.addedTo (fit.bounds))) << c.frame.addedTo (fit.bounds).toString() << " leaves the display";
        EXPECT_GE (fit.bounds.getWidth(), fit.minimumSize.x);
        EXPECT_GE (fit.bounds.getHeight(), fit.minimumSize.y);
    }
}

// A place kept at one scale and opened at the other on a screen of the same size, under a window manager
// whose frame is 20 pixels above the window, 1 left and right and 5 below, told in whole points (each side
// cut, as the window system tells it): fitted as the window opens (before the frame is known, then
// with it), the window with every pixel of its frame lies in the usable area. Places kept at 1x are the
// default place and a window that filled the screen; at 2x, the place such a window is given there.
TEST (WindowFitsEveryScreen, APlaceStoredAtOneScaleFitsAtTheOther)
{
    const juce::BorderSize<int> framePixels (20, 1, 5, 1);

    struct Case
    {
        const char* name;
        Rect screen; // pixels
        double scale; // the scale it is opened at
        Rect stored; // points of the other scale
    };

    const Case cases[] = {
        { "1920 x 1080, default place at 1x, opened at 2x", { 0, 0, 1920, 1080 }, 2.0, { 300, 140, 1320, 800 } },
        { "1920 x 1080, filled at 1x, opened at 2x", { 0, 0, 1920, 1080 }, 2.0, { 1, 20, 1918, 1055 } },
        { "2560 x 1440, default place at 1x, opened at 2x", { 0, 0, 2560, 1440 }, 2.0, { 620, 320, 1320, 800 } },
        { "3840 x 2160, filled at 1x, opened at 2x", { 0, 0, 3840, 2160 }, 2.0, { 1, 20, 3838, 2135 } },
        { "1920 x 1080, filled at 2x, opened at 1x", { 0, 0, 1920, 1080 }, 1.0, { 1, 11, 958, 526 } },
        { "2560 x 1440, filled at 2x, opened at 1x", { 0, 0, 2560, 1440 }, 1.0, { 1, 11, 1278, 706 } },
        { "3840 x 2160, default place at 2x, opened at 1x", { 0, 0, 3840, 2160 }, 1.0, { 300, 140, 1320, 800 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto userArea = (c.screen.toDouble() / c.scale).toNearestInt();
        const auto chosen = MainWindow::chooseInitialBounds (c.stored, userArea, { userArea });
        const auto shown = MainWindow::fitToScreen (chosen, userArea, {}, c.scale).bounds;
        const auto told = framePixels.multipliedBy (1.0 / c.scale);
        const auto fit = MainWindow::fitToScreen (shown, userArea, MainWindow::coverFrame (told, c.scale), c.scale);

        const auto windowPixels = (fit.bounds.toDouble() * c.scale).toNearestInt();
        const auto framedPixels = framePixels.addedTo (windowPixels);
        EXPECT_TRUE (c.screen.contains (framedPixels)) << "the window with its frame, " << framedPixels.toString() << " (pixels), leaves the screen";
        EXPECT_GE (fit.bounds.getWidth(), fit.minimumSize.x);
        EXPECT_GE (fit.bounds.getHeight(), fit.minimumSize.y);
    }

    // At scale 1 the frame is told in pixels and taken as it is; no frame stays none.
    EXPECT_EQ (MainWindow::coverFrame (framePixels, 1.0), framePixels);
    EXPECT_EQ (MainWindow::coverFrame ({}, 2.0), juce::BorderSize<int>());
}

TEST (MainWindowBounds, SetContentBeforeInitialiseFails)
{
    MainWindow window;
    EXPECT_EQ (window.getName(), "Lirado 1.2.2");

    try
    {
        juce::Component component;
        window.setContent (&component);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "MainWindow is not initialized!");
    }

    // Nothing to slide in before initialise.
    window.showMainMenu();
    EXPECT_EQ (window.getNumKeptOverlays(), 0);
}

TEST (MainWindowDrag, ProjectExtensionExactlyAndAudioExtensions)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const struct
    {
        const char* path;
        bool interesting;
    } cases[] = {
        { "/music/song.Lirado", true },
        { "/music/song.lirado", false },
        { "/music/song.LIRADO", false },
        { "/music/song.wav", true },
        { "/music/song.WAV", true },
        { "/music/song.aiff", true },
        { "/music/song.flac", true },
        { "/music/notes.txt", false },
        { "/music/no extension", false },
        { "/music/take.Lirado/inside", false },
        { "/music/take.wav.txt", false },
        // A backslash is an ordinary character of a Linux file name: the extension is still ".wav".
        { "/music/back\\slash.wav", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainWindowContent::isFileOfInterest (c.path, formats), c.interesting) << c.path;
}

class MainWindowTest : public FrameFixture
{
};

TEST_F (MainWindowTest, OpensAtTheDefaultBoundsTitledAndEmptyUntilTheMainView)
{
    writeSettingsFile();
    auto& application = startApplication();
    auto& window = application.getMainWindow();

    EXPECT_EQ (window.getName(), "Lirado 1.2.2");
    EXPECT_TRUE (window.isVisible());

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (window.getBounds(), MainWindow::chooseInitialBounds ({}, display->userArea, { display->userArea }));
    EXPECT_LE (window.getWidth(), 1320);

    // The top bar is 32 pixels high above the content; the start-up sequence shows the main view.
    auto* content = window.getMainWindowContent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (application.getTopBar().getBounds(), Rect (0, 0, content->getWidth(), 32));
    ASSERT_TRUE (pumpMessagesUntil ([content] { return content->getContent() != nullptr; }));
    EXPECT_EQ (content->getContent()->getBounds(), content->getLocalBounds().withTrimmedTop (32));
}

TEST_F (MainWindowTest, StoredBoundsAreUsed)
{
    writeSettingsFile ([] (auto& settings) { settings.lastMainWindowBounds = Rect (40, 50, 1250, 720); });
    auto& application = startApplication();
    EXPECT_EQ (application.getMainWindow().getBounds(), Rect (40, 50, 1250, 720));
}

TEST_F (MainWindowTest, DragShowsTheVeilAndADropOpensTheFirstFileOfInterest)
{
    writeSettingsFile();
    auto& application = startApplication();
    auto* content = application.getMainWindow().getMainWindowContent();
    ASSERT_NE (content, nullptr);

    EXPECT_FALSE (content->isInterestedInFileDrag ({ "/tmp/a.txt", "/tmp/b.lirado" }));
    const juce::StringArray dragged { "/tmp/notes.txt", "/tmp/take one.wav", "/tmp/b.Lirado" };
    ASSERT_TRUE (content->isInterestedInFileDrag (dragged));

    content->fileDragEnter (dragged, 10, 10);
    EXPECT_TRUE (content->getDropOverlay().isVisible());
    EXPECT_EQ (content->getDropOverlay().getBounds(), content->getLocalBounds());
    // The "Plus" artwork takes the largest centred square.
    const auto side = juce::jmin (content->getWidth(), content->getHeight());
    EXPECT_EQ (content->getDropOverlay().getButton().getBounds(),
               Rect ((content->getWidth() - side) / 2, (content->getHeight() - side) / 2, side, side));
    content->fileDragExit (dragged);
    EXPECT_FALSE (content->getDropOverlay().isVisible());

    // The first file of a known type goes to the file controller, which opens it as the song.
    ASSERT_TRUE (writeSineWav (root.getChildFile ("take one.wav"), 1.0, 440.0));
    const juce::StringArray dropped { root.getChildFile ("notes.txt").getFullPathName(), root.getChildFile ("take one.wav").getFullPathName(),
                                      root.getChildFile ("b.Lirado").getFullPathName() };
    content->filesDropped (dropped, 10, 10);
    EXPECT_FALSE (content->getDropOverlay().isVisible());
    const auto expected = juce::URL (root.getChildFile ("take one.wav")).toString (false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return getOpenedLocation (application) == expected; }));
}

TEST_F (MainWindowTest, FullScreenFollowsTheModelBothWays)
{
    writeSettingsFile();
    auto& application = startApplication();
    auto& window = application.getMainWindow();
    auto& fullscreen = application.getModel().getFile().viewState.isInFullscreenMode;
    auto& desktop = juce::Desktop::getInstance();

    fullscreen = true;
    EXPECT_EQ (desktop.getKioskModeComponent(), &window);

    // Leaving full screen by other means reaches the model at the next layout.
    desktop.setKioskModeComponent (nullptr, true);
    window.getMainWindowContent()->resized();
    EXPECT_FALSE (fullscreen.get());
}

TEST_F (MainWindowTest, KeptOverlaysAreHiddenTogetherAndDeadTokensDropped)
{
    writeSettingsFile();
    auto& application = startApplication();
    auto& window = application.getMainWindow();

    const auto show = [&window]
    {
        velmora::OverlayPlacer::Options options;
        options.placement = [] (const juce::Component&) { return velmora::OverlayPlacer::Coordinates::inTarget ({ 0, 0, 50, 50 }); };
        return velmora::OverlayPlacer::show (std::make_unique<juce::Component>(), window, std::move (options));
    };

    const auto first = show();
    window.keepOverlay (first);
    first.hide (false, true);
    ASSERT_EQ (first.getOverlay(), nullptr);

    const auto second = show();
    const auto third = show();
    window.keepOverlay (second);
    window.keepOverlay (third);
    EXPECT_EQ (window.getNumKeptOverlays(), 2);

    window.hideOverlays (false, true);
    EXPECT_EQ (window.getNumKeptOverlays(), 0);
    EXPECT_EQ (second.getOverlay(), nullptr);
    EXPECT_EQ (third.getOverlay(), nullptr);
}
} // namespace
} // namespace lirado::test
