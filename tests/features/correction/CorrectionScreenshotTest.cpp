/*
 * Builds the main window from the application's own waveform view, icon buttons and edit page,
 * saves pictures of it and probes single pixels. The fixture swaps its plain components for these
 * and points the shell at them, so that the page's overlay finds its clear areas. The test then
 * enters correction mode, draws a bar and compares the window with and without the overlay.
 */
#include "CorrectionTestSupport.h"

#include "appearance/IconButton.h"
#include "appearance/Icons.h"
#include "features/mainview/ProjectSidebarEditPage.h"
#include "features/mainview/UpDownEditor.h"
#include "features/mainview/WaveformDrawer.h"
#include "features/waveformview/LoopViewContent.h"
#include "kit/ColoredBox.h"

namespace
{
using namespace correction_test;
using velmora::Lirado::Model::ViewState;

// Options not set here keep their defaults.
velmora::Lirado::Appearance::IconButton::Options iconOptions (const char* name, const char* svg)
{
    velmora::Lirado::Appearance::IconButton::Options options;
    options.name = name;
    options.normalSvg = svg;
    return options;
}

/** A main window as the main view will lay it out: a strip above the loop view, the waveform loop
    view over the test song, the project sidebar with the edit page at the right and the play bar with
    the play and metronome buttons at the bottom. */
struct CorrectionScreenshot : WindowFixture
{
    void SetUp() override
    {
        WindowFixture::SetUp();
        auto& main = context.mainWindow;
        // The plain parts occupy the same places and would otherwise end up in the pictures.
        for (auto* child : std::initializer_list<juce::Component*> { &elsewhereButton, &loopView, &modeButton, &playButton, &metronomeButton })
            main.removeChildComponent (child);

        file().viewState.loopViewContent = ViewState::LoopViewContent::waveform;
        file().viewState.areChordsVisible = true;

        // The parts tile the window: 120 + 520 + 160 is its height of 800, and 1600 + 320 its
        // width of 1920.
        topStrip.setBounds (0, 0, 1600, loopViewY);
        content.setBounds (0, loopViewY, 1600, 520);
        playBar.setBounds (0, 640, 1600, 160);
        play.setBounds (745, 690, 60, 54);
        metronome.setBounds (815, 690, 54, 54);
        sidebar.setBounds (1600, 0, 320, 800);
        page.setBounds (1600, 0, 320, 800);
        // Later children lie in front, so the play bar comes before its buttons and the sidebar
        // before the page.
        for (auto* child : std::initializer_list<juce::Component*> { &topStrip, &content, &playBar, &play, &metronome, &sidebar, &page })
            main.addAndMakeVisible (child);

        // The base set-up left these pointing at the parts just removed, and the shell reports
        // empty bounds for a button that is not showing.
        shell.loopView = &content;
        shell.playButton = &play;
        shell.metronomeButton = &metronome;
    }

    void TearDown() override
    {
        // The test leaves the mode on; it is ended while the window is still there.
        file().editState.isInCorrectionMode = false;
        WindowFixture::TearDown();
    }

    velmora::ColoredBox topStrip { 0x300001c };
    // Declared before the loop view content, which is constructed with it.
    velmora::Lirado::Features::MainView::WaveformDrawer drawer { context };
    velmora::Lirado::Features::WaveformView::LoopViewContent content { context, drawer };
    velmora::ColoredBox playBar { 0x3000015 };
    velmora::Lirado::Appearance::IconButton play { iconOptions ("Play", velmora::Lirado::Appearance::ThemeIcons.PlayOff) };
    velmora::Lirado::Appearance::IconButton metronome { iconOptions ("Metronome", velmora::Lirado::Appearance::ThemeIcons.MetroOff) };
    velmora::ColoredBox sidebar { 0x300001c };
    MV::ProjectSidebarEditPage page { context, editing, shell };
};

TEST_F (CorrectionScreenshot, TheMainWindowWithAValidBarDrawn)
{
    // Taken before the mode starts, so this picture shows the page with its toggle off.
    lirado::test::saveComponentSnapshot (page, "key-and-time-page.png");

    click (page.getEditBeatGridButton());
    auto& overlay = page.getCorrectionOverlay();
    ASSERT_TRUE (overlay.isShown());
    drawBar (overlay.getLayer(), 500, 700); // 13 .. 15 s: 120 bpm
    ASSERT_EQ (overlay.getLayer().getState(), MV::BarSelectionLayer::validBar);
    // The toggle follows the mode asynchronously; without the wait the picture could show it still
    // off.
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return page.getEditBeatGridButton().getToggleState(); }, boundMs));

    // Stop the pulse's clock so that the picture does not depend on the moment it is taken.
    overlay.getPulse().stopTimer();
    const auto file = lirado::test::saveComponentSnapshot (context.mainWindow, "correction-overlay.png");
    EXPECT_TRUE (file.existsAsFile());

    const auto shown = renderOverWhite (context.mainWindow);
    // Hides just the component. Going through setShown would drop the bar, and the two pictures
    // would differ in more than the overlay.
    overlay.setVisible (false);
    const auto plain = renderOverWhite (context.mainWindow);
    overlay.setVisible (true);
    const auto dim = overlay.getDimColour();
    struct Probe
    {
        const char* where;
        juce::Point<int> point;
        bool dimmed;
    };
    // Points are in main window coordinates, so those of the page's children are shifted by the
    // page's corner. At x 1200 the loop view is well clear of the bar at 500 to 700.
    const Probe probes[] = {
        { "strip above the loop view", { 300, 60 }, true },
        { "play bar beside the buttons", { 300, 720 }, true },
        { "key editor", page.getBounds().getTopLeft() + page.getKeyEditor().getBounds().getCentre(), true },
        { "reset button", page.getBounds().getTopLeft() + page.getResetButton().getBounds().getCentre(), true },
        { "loop view outside the bar", { 1200, loopViewY + 300 }, false },
        { "mode button", page.getBounds().getTopLeft() + page.getEditBeatGridButton().getBounds().getCentre(), false },
        { "play button", play.getBounds().getCentre(), false },
        { "metronome button", metronome.getBounds().getCentre(), false },
    };

    for (const auto& probe : probes)
    {
        SCOPED_TRACE (probe.where);
        const auto before = plain.getPixelAt (probe.point.x, probe.point.y);
        const auto after = shown.getPixelAt (probe.point.x, probe.point.y);
        // Dimmed points must equal the plain colour with the dim colour laid over it; the others
        // must be unchanged.
        if (probe.dimmed)
            EXPECT_TRUE (isNear (after, before.overlaidWith (dim))) << describe (after) << " vs " << describe (before);
        else
            EXPECT_TRUE (isNear (after, before)) << describe (after) << " vs " << describe (before);
    }
}
} // namespace
