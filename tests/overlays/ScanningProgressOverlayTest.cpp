// The plug-in scanning progress overlay, fed by hand with the scanner's notifications (line order and
// texts, titles, an empty scan, Escape) and then by a real scan of the installed zam-plugins bundles
// with Sondex, once to its end and once with the overlay gone in the middle of it.
#include "OverlayTestSupport.h"

#include "MessagePump.h"
#include "overlays/PluginScanningProgressOverlay.h"

#include <atomic>

using velmora::Lirado::PluginScanningProgressOverlay;
using Item = PluginScanningProgressOverlay::ScanProgressComponent::Content::Item;

namespace lirado::test
{
namespace
{
// The real-scan cases look only at the top level of this folder for directories named *.vst3 and
// skip themselves when there are none, so a machine without bundles reports a skip and not a
// failure.
const juce::File systemPluginFolder ("/usr/lib/vst3");

// A found line shows the name with the format in brackets: makeFound ("Zeta") must come out as
// "Zeta (VST3)". Both name fields hold the same text, so the expected line does not depend on
// which of them is shown.
juce::PluginDescription makeFound (const juce::String& name)
{
    juce::PluginDescription description;
    description.name = name;
    description.descriptiveName = name;
    description.pluginFormatName = "VST3";
    return description;
}

/** Counts the ends of a scan. */
struct FinishCounter : velmora::PluginScanner::Listener
{
    void scanFinished() override { ++finished; }
    // Atomic, so the polling test can read the count whichever thread the scanner calls its
    // listeners on.
    std::atomic<int> finished { 0 };
};

// The cases make the scanner first and hand it to show(). Most of them start no scan and call the
// notification methods themselves, so the order of events is fixed; the two Sondex cases run a
// scan and pump messages until it has ended.
class ScanningProgressOverlayTest : public OverlayFixture
{
protected:
    void SetUp() override
    {
        OverlayFixture::SetUp();
        startWithTheme();
    }

    // Needed by the real scans only; the hand-fed cases pass default settings because they never
    // start the scanner program.
    velmora::PluginScannerSettings makeScannerSettings() const
    {
        velmora::PluginScannerSettings settings;
        settings.scannerProgram = juce::File (SONDEX_EXECUTABLE);
        settings.temporaryFolder = root;
        return settings;
    }

    // The token stays in the fixture so that a case can hide the overlay later. The result is null
    // when there is no overlay or it has another type, hence the ASSERT_NE after each call.
    PluginScanningProgressOverlay* show (velmora::PluginScanner& scanner, const juce::String& title)
    {
        token = PluginScanningProgressOverlay::show (*app, scanner, title);
        return dynamic_cast<PluginScanningProgressOverlay*> (token.getOverlay());
    }

    // The texts come in item order, so one comparison checks both wording and sorting.
    static juce::StringArray lineTexts (PluginScanningProgressOverlay& overlay)
    {
        juce::StringArray texts;
        for (const auto& item : overlay.getList().getContent().getItems())
            texts.add (item->label.getText());
        return texts;
    }

    velmora::OverlayPlacer::HideToken token;
    // Declared before the application goes (in TearDown): an overlay still shown then detaches from
    // a scanner that is still there, as the plug-in controller's scanners outlive their overlays.
    std::unique_ptr<velmora::PluginScanner> scannerOwner;

    // A second call destroys the scanner of the first, and with it the reference handed out
    // before; each case calls this once.
    velmora::PluginScanner& makeScanner (velmora::PluginScannerSettings settings = {})
    {
        scannerOwner = std::make_unique<velmora::PluginScanner> (settings);
        return *scannerOwner;
    }
};

TEST_F (ScanningProgressOverlayTest, LinesAreSortedByStateThenName)
{
    auto& scanner = makeScanner();
    auto* overlay = show (scanner, {});
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getTitleLabel().getText(), "Scanning plug-ins...");
    EXPECT_EQ (overlay->getButton().getButtonText(), "CANCEL");

    auto& content = overlay->getList().getContent();
    content.scanStarted();

    // The files are added out of order, and one has a capital, so the sorted list below cannot
    // come from the order of adding.
    for (const auto* file : { "/plugins/b.vst3", "/plugins/Zed.vst3", "/plugins/a.vst3", "/plugins/c.vst3", "/plugins/d.vst3", "/plugins/e.vst3" })
        content.pluginScanStarted (file);

    // The first file added is still on top here, although "a" and "Zed" would each sort before it
    // under one rule or another: starting a file only appends its line.
    EXPECT_EQ (lineTexts (*overlay)[0], "Scanning /plugins/b.vst3 ...");
    // Taken by value now, because index 0 holds another line once the results have sorted the
    // list.
    const auto scanningColour = content.getItems()[0]->label.findColour (juce::Label::textColourId);

    // The results arrive mixed. "Alpha" belongs to e.vst3 and "Zeta" to c.vst3, so sorting found
    // lines by path would give the wrong order. b.vst3 and Zed.vst3 get no result and stay in the
    // scanning state.
    content.pluginScanned ("/plugins/c.vst3", makeFound ("Zeta"), velmora::PluginScanStatus::found);
    content.pluginScanned ("/plugins/a.vst3", {}, velmora::PluginScanStatus::failed);
    content.pluginScanned ("/plugins/e.vst3", makeFound ("Alpha"), velmora::PluginScanStatus::found);
    content.pluginScanned ("/plugins/d.vst3", {}, velmora::PluginScanStatus::cancelled);
    // A file without a line changes no line.
    content.pluginScanned ("/plugins/unknown.vst3", makeFound ("Nothing"), velmora::PluginScanStatus::found);

    // The states follow as found, failed, cancelled, scanning. Within a state, capitals come
    // before small letters, so "Zed" stands above "b"; a comparison that ignores case would swap
    // them.
    EXPECT_EQ (lineTexts (*overlay), (juce::StringArray { "Alpha (VST3)", "Zeta (VST3)", "Failed to load /plugins/a.vst3",
                                                          "Cancelled scanning /plugins/d.vst3", "Scanning /plugins/Zed.vst3 ...",
                                                          "Scanning /plugins/b.vst3 ..." }));

    const auto& items = content.getItems();
    EXPECT_EQ (items[0]->state, Item::found);
    EXPECT_EQ (items[2]->state, Item::failed);
    // A cancelled line keeps the colour of a scanning one; found and failed lines each have their
    // own.
    EXPECT_EQ (items[3]->label.findColour (juce::Label::textColourId), scanningColour);
    EXPECT_NE (items[0]->label.findColour (juce::Label::textColourId), scanningColour);
    EXPECT_NE (items[2]->label.findColour (juce::Label::textColourId), items[0]->label.findColour (juce::Label::textColourId));

    // 24 pixels per line.
    EXPECT_EQ (content.getHeight(), 6 * 24);
    // The second line's slot starts at 24, and the item sits 2 pixels inside it, at 26.
    EXPECT_EQ (items[1]->getY(), 24 + 2);
    saveMainWindow ("scan-progress-sorted.png");
}

TEST_F (ScanningProgressOverlayTest, GivenTitleAndEmptyScan)
{
    auto& scanner = makeScanner();
    auto* overlay = show (scanner, "Looking around");
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getTitleLabel().getText(), "Looking around");

    // The list content and the overlay each take the end of the scan, so a case that feeds them by
    // hand has to tell both.
    overlay->getList().getContent().scanStarted();
    overlay->getList().getContent().scanFinished();
    overlay->scanFinished();

    EXPECT_TRUE (overlay->isFinished());
    EXPECT_TRUE (overlay->getList().getContent().getItems().empty());
    // The caller's title lasts only while the scan runs; the end replaces it even when nothing was
    // found.
    EXPECT_EQ (overlay->getTitleLabel().getText(), "Available plug-ins");
    EXPECT_EQ (overlay->getButton().getButtonText(), "CLOSE");
    saveMainWindow ("scan-progress-empty.png");

    click (overlay->getButton());
    // Looks the overlay up by type instead of using the pointer, which may no longer be valid once
    // the click has closed it.
    EXPECT_TRUE (pumpUntil ([this] { return findOverlays<PluginScanningProgressOverlay>().isEmpty(); }));
}

TEST_F (ScanningProgressOverlayTest, EscapeCancelsOnceAndShiftEscapeNothing)
{
    auto& scanner = makeScanner();
    auto* overlay = show (scanner, {});
    ASSERT_NE (overlay, nullptr);
    int cancels = 0;
    // A counter takes the place of the cancel action, so the case sees each request to cancel.
    overlay->cancelScan = [&cancels] { ++cancels; };

    // False means the key was not consumed and may go on to other components.
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (cancels, 0);
    EXPECT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (cancels, 1);

    // The cancelled scan ends; Escape then changes nothing visible.
    overlay->scanFinished();
    // Escape is still consumed after the end, but it neither cancels again nor closes the overlay:
    // the last check still finds one.
    EXPECT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (cancels, 1);
    EXPECT_EQ (overlay->getButton().getButtonText(), "CLOSE");
    EXPECT_EQ (overlay->getTitleLabel().getText(), "Available plug-ins");
    EXPECT_EQ (findOverlays<PluginScanningProgressOverlay>().size(), 1);
}

TEST_F (ScanningProgressOverlayTest, ManyLinesScrollToTheNewest)
{
    auto& scanner = makeScanner();
    auto* overlay = show (scanner, {});
    ASSERT_NE (overlay, nullptr);
    auto& content = overlay->getList().getContent();

    for (int i = 0; i < 200; ++i)
        content.pluginScanStarted ("/plugins/p" + juce::String (i) + ".vst3");

    auto& viewport = overlay->getList().getViewport();
    EXPECT_EQ (content.getHeight(), 200 * 24);
    // When the view is scrolled to the end, its top plus its height equals the content height,
    // here 200 * 24 = 4800.
    EXPECT_EQ (viewport.getViewPositionY() + viewport.getViewHeight(), content.getHeight());
}

TEST_F (ScanningProgressOverlayTest, SondexFindsEveryInstalledBundle)
{
    // Bundles are directories, and the search does not go into them, so this count is the number
    // of lines the scan must show.
    const auto bundles = systemPluginFolder.findChildFiles (juce::File::findDirectories, false, "*.vst3");
    if (bundles.isEmpty())
        GTEST_SKIP() << "no VST3 bundles installed in " << systemPluginFolder.getFullPathName();

    // Every format the application scans with: a bundle's inner library is examined as the bundle alone.
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::KnownPluginList found;
    auto& scanner = makeScanner (makeScannerSettings());
    auto* overlay = show (scanner, {});
    ASSERT_NE (overlay, nullptr);

    scanner.scanSearchPath (found, formats, juce::FileSearchPath (systemPluginFolder.getFullPathName()), {});
    EXPECT_TRUE (pumpMessagesUntil ([&] { return overlay->isFinished(); }, 120000));

    const auto& items = overlay->getList().getContent().getItems();
    EXPECT_EQ ((int) items.size(), bundles.size());

    for (const auto& item : items)
        EXPECT_EQ (item->state, Item::found) << item->label.getText();

    EXPECT_EQ (overlay->getTitleLabel().getText(), "Available plug-ins");
    saveMainWindow ("scan-progress-zam-plugins.png");
}

TEST_F (ScanningProgressOverlayTest, OverlayGoneInTheMiddleOfARealScan)
{
    if (systemPluginFolder.findChildFiles (juce::File::findDirectories, false, "*.vst3").isEmpty())
        GTEST_SKIP() << "no VST3 bundles installed";

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::KnownPluginList found;
    auto& scanner = makeScanner (makeScannerSettings());
    FinishCounter finish;
    // The overlay is gone before this scan ends, so its isFinished() cannot be polled; a listener
    // of the test's own reports the end.
    scanner.addListener (&finish);
    auto* overlay = show (scanner, {});
    ASSERT_NE (overlay, nullptr);

    scanner.scanSearchPath (found, formats, juce::FileSearchPath (systemPluginFolder.getFullPathName()), {});
    // Waits for the first line, so that hiding falls after the scan has begun to report. The
    // overlay pointer must not be used after the hide.
    EXPECT_TRUE (pumpUntil ([&] { return ! overlay->getList().getContent().getItems().empty(); }));

    // Hidden as at shutdown; the scan goes on and its later notifications reach nothing that is gone.
    token.hide (false, true);
    EXPECT_TRUE (findOverlays<PluginScanningProgressOverlay>().isEmpty());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return finish.finished.load() == 1; }, 120000));
    // The counter is a local and goes before the scanner, which the fixture owns, so it has to be
    // taken off the scanner here.
    scanner.removeListener (&finish);
    // The results are still collected after the overlay has gone.
    EXPECT_GT (found.getNumTypes(), 0);
}
} // namespace
} // namespace lirado::test
