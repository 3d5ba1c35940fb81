// The lead-sheet export overlay over a window of its own: the stored choice it starts from, the PDF row
// that follows the format and the ChordPro program, the format and scope that Export hands on, Escape
// with and without modifiers, and the layout at two widths with pictures.
#include "ControllerTestSupport.h"
#include "ExportTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"
#include "TestSong.h"
#include "UniqueTemporaryFolder.h"
#include "appearance/ColourScheme.h"
#include "appearance/RobotoTypefaceLookAndFeel.h"
#include "controllers/ExportController.h"
#include "kit/EnglishTranslations.h"
#include "model/Model.h"
#include "overlays/ExportLeadSheetOverlay.h"

#include <cstdlib>

namespace
{
namespace Model = velmora::Lirado::Model;
using velmora::Lirado::ExportController;
using velmora::Lirado::ExportLeadSheetOverlay;
using Format = Model::LeadsheetExportSettings::Format;

// Runs the overlay with a real ExportController on a fake outside: Export goes through the
// controller, and the fake records each save dialog instead of opening one. The tests read the
// chosen format and scope from those records.
class ExportLeadSheetOverlayTest : public ::testing::Test
{
protected:
    ExportLeadSheetOverlayTest()
    {
        velmora::Lirado::Appearance::applyColourScheme (0, lookAndFeel);
        velmora::Lirado::installEnglishTranslations();
        home = lirado::test::createUniqueTemporaryFolder ("lirado-export-overlay");
        // Remembered before it is overwritten, so the destructor can put it back for the tests
        // that run later in this process.
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        lirado::test::openTestSong (host.model);
        // The suggested file names start with this, as in "Blue.cho".
        host.model.getFile().metadata.trackName = "Blue";
        auto fake = std::make_unique<controllers_test::FakeExportOutside>();
        // The controller takes the ownership in the next step; this pointer is for reading the
        // recorded dialogs and is good only while the controller lives.
        outside = fake.get();
        host.controllers.add (new ExportController (host, std::move (fake)));
        host.window.setSize (1600, 900);
    }

    // Undoes the constructor's work, starting with the overlay while the window and controllers it
    // was shown over still exist. Translations, HOME and the default look-and-feel are global to
    // the process; the last is reset here because the member lookAndFeel is destroyed right after
    // this body.
    ~ExportLeadSheetOverlayTest() override
    {
        token.hide (false, true);
        host.window.removeFromDesktop();
        host.controllers.clear();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Stores `format`, sets the ChordPro program and shows the overlay. */
    ExportLeadSheetOverlay& show (Format format, const juce::String& chordProApp, bool loopOnly = false)
    {
        host.model.getSettings().lastLeadsheetExportSettings = { format, true };
        host.model.getSettings().chordProApp = chordProApp;
        token = ExportLeadSheetOverlay::show (host, loopOnly);
        // The token gives a plain component, and null once the overlay is hidden, which the tests
        // use to see that it has closed.
        auto* overlay = dynamic_cast<ExportLeadSheetOverlay*> (token.getOverlay());
        EXPECT_NE (overlay, nullptr);
        return *overlay;
    }

    /** Clicks `button` as the user does and lets the click arrive. */
    static void click (juce::Button& button)
    {
        // triggerClick only posts the click, so without the pumping the checks would run before
        // the button has acted.
        button.triggerClick();
        lirado::test::pumpMessagesFor (30);
    }

    /** The format that Export handed on, read from the pattern of the (cancelled) save dialog. */
    juce::String exportAndReadPattern (ExportLeadSheetOverlay& overlay)
    {
        // Compared with the count afterwards, so that an Export which opens no dialog yields "no
        // dialog" and not the pattern of an earlier one.
        const auto before = outside->dialogs.size();
        click (overlay.getExportButton());
        return outside->dialogs.size() == before + 1 ? outside->dialogs.back().pattern : juce::String ("no dialog");
    }

    // The label and its toggle form one row, so they are also checked to appear and vanish
    // together.
    static bool pdfRowShown (ExportLeadSheetOverlay& overlay)
    {
        EXPECT_EQ (overlay.getPdfLabel().isVisible(), overlay.getPdfToggle().isVisible());
        return overlay.getPdfToggle().isVisible();
    }

    // The first member, so it is destroyed last, after the host whose components may still draw
    // with it.
    velmora::RobotoTypefaceLookAndFeel lookAndFeel { true };
    juce::File home;
    juce::String previousHome;
    controllers_test::FakeHost host;
    controllers_test::FakeExportOutside* outside = nullptr;
    velmora::OverlayPlacer::HideToken token;
};

TEST_F (ExportLeadSheetOverlayTest, StoredPdfWithoutUsableChordProOffersChordProAndExportsFormat1)
{
    // An empty path and two paths to wxchordpro, in different case and with either kind of slash,
    // must all count as no converter; the other tests use /usr/bin/chordpro as the one that does.
    for (const auto* program : { "", "/usr/bin/wxchordpro", "C:\\ChordPro\\wxChordPro.exe" })
    {
        SCOPED_TRACE (program);
        auto& overlay = show (Format::chordProAndConvert, program);

        EXPECT_TRUE (overlay.getChordProButton().getToggleState());
        EXPECT_FALSE (overlay.getPlainTextButton().getToggleState());
        EXPECT_FALSE (pdfRowShown (overlay));
        // Hiding the row is not enough: a toggle left on would still make Export ask for a PDF.
        EXPECT_FALSE (overlay.getPdfToggle().getToggleState());
        EXPECT_EQ (exportAndReadPattern (overlay), "*.cho");
        EXPECT_EQ (token.getOverlay(), nullptr) << "Export hides the overlay";
    }
}

TEST_F (ExportLeadSheetOverlayTest, StoredPlainTextStartsOnPlainTextWithoutThePdfRow)
{
    // The program is usable here, so it is the format alone that hides the row.
    auto& overlay = show (Format::plainText, "/usr/bin/chordpro");

    EXPECT_TRUE (overlay.getPlainTextButton().getToggleState());
    EXPECT_FALSE (overlay.getChordProButton().getToggleState());
    // show stores true beside the format, and the toggle has to start from it.
    EXPECT_TRUE (overlay.getOpenToggle().getToggleState());
    EXPECT_FALSE (pdfRowShown (overlay));
    EXPECT_EQ (exportAndReadPattern (overlay), "*.txt");
}

// Going to plain text and back shows that the PDF choice is cleared, not remembered: the row
// returns with its toggle off, and only a new click gives "*.pdf".
TEST_F (ExportLeadSheetOverlayTest, PlainTextHidesThePdfRowAndClearsItsToggle)
{
    auto& overlay = show (Format::chordProAndConvert, "/usr/bin/chordpro");
    EXPECT_TRUE (pdfRowShown (overlay));
    EXPECT_TRUE (overlay.getPdfToggle().getToggleState());

    click (overlay.getPlainTextButton());
    EXPECT_FALSE (overlay.getChordProButton().getToggleState());
    EXPECT_FALSE (pdfRowShown (overlay));
    EXPECT_FALSE (overlay.getPdfToggle().getToggleState());

    click (overlay.getChordProButton());
    EXPECT_TRUE (pdfRowShown (overlay));
    EXPECT_FALSE (overlay.getPdfToggle().getToggleState());

    click (overlay.getPdfToggle());
    EXPECT_EQ (exportAndReadPattern (overlay), "*.pdf");
}

TEST_F (ExportLeadSheetOverlayTest, PassesTheScopeOfItsCommand)
{
    // The whole song first and then the loop, so dialogs[0] and dialogs[1] stand in that order.
    for (const bool loopOnly : { false, true })
    {
        auto& overlay = show (Format::chordPro, "", loopOnly);
        click (overlay.getExportButton());
    }

    ASSERT_EQ (outside->dialogs.size(), 2u);
    EXPECT_EQ (outside->dialogs[0].initialFile.getFileName(), "Blue.cho");
    // Only the beginning is compared, so the test does not depend on which bars the loop covers.
    EXPECT_TRUE (outside->dialogs[1].initialFile.getFileName().startsWith ("Blue bars ")) << outside->dialogs[1].initialFile.getFileName();
}

TEST_F (ExportLeadSheetOverlayTest, EscapeWithModifiersLeavesItOpen)
{
    auto& overlay = show (Format::chordPro, "");

    for (const auto modifiers : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        // false tells JUCE that the key was not used, so a shortcut with Escape and a modifier can
        // still reach another handler.
        EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, modifiers, 0)));
        EXPECT_NE (token.getOverlay(), nullptr);
    }

    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (token.getOverlay(), nullptr);
    // Closing by Escape must not export on the way out.
    EXPECT_TRUE (outside->dialogs.empty());
}

TEST_F (ExportLeadSheetOverlayTest, CancelClosesWithoutExporting)
{
    auto& overlay = show (Format::chordPro, "");
    click (overlay.getCancelButton());

    EXPECT_EQ (token.getOverlay(), nullptr);
    EXPECT_TRUE (outside->dialogs.empty());
}

TEST_F (ExportLeadSheetOverlayTest, RowsStay470WideAndCentredAtEveryWidth)
{
    // Puts the window on the desktop for real, so that its resizing and the pictures below go
    // through a native window.
    host.window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    host.window.setVisible (true);
    // ChordPro with a usable program, so the PDF row shows and all three rows can be measured.
    auto& overlay = show (Format::chordProAndConvert, "/usr/bin/chordpro");
    EXPECT_EQ (overlay.getTitleLabel().getText(), "EXPORT LEAD SHEET");

    for (const int width : { 1600, 800 })
    {
        host.window.setSize (width, 700);
        lirado::test::pumpMessagesFor (50);
        // The overlay must have followed the window; otherwise the row checks would measure the
        // old layout.
        ASSERT_EQ (overlay.getWidth(), width);

        for (int row = 0; row < 3; ++row)
        {
            const auto bounds = overlay.getRowBounds (row);
            EXPECT_EQ (bounds.getWidth(), 470) << row;
            EXPECT_EQ (bounds.getHeight(), 35) << row;
            // The rows keep their width and only move: at 1600 they start near 565, at 800 near
            // 165. One pixel is allowed for rounding.
            EXPECT_NEAR (bounds.getCentreX(), width / 2, 1) << row;
        }

        EXPECT_EQ (overlay.getRowBounds (1).getY() - overlay.getRowBounds (0).getBottom(), 14);
        EXPECT_EQ (overlay.getChordProButton().getWidth(), 100);
        EXPECT_EQ (overlay.getPdfToggle().getWidth(), 64);
        EXPECT_EQ (overlay.getExportButton().getHeight(), 44);
        EXPECT_EQ (overlay.getCancelButton().getRight() + 20, overlay.getExportButton().getX());
        lirado::test::saveComponentSnapshot (host.window, "ExportLeadSheetOverlay-" + juce::String (width) + ".png");
    }
}
} // namespace
