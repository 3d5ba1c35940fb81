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
