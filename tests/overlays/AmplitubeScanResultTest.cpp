// The amplifier search's result overlay: the three outcomes' layouts (each with a picture), Yes and
// No, the start-up switch that outlives the program, Escape, and quitting while the start-up sequence
// waits for the overlay.
#include "OverlayTestSupport.h"

#include "MessagePump.h"
#include "model/Model.h"
#include "overlays/AmplitubeScanResultOverlay.h"
#include "overlays/ShowOnStartupButton.h"

using velmora::Lirado::AmplitubeScanResult;
using velmora::Lirado::AmplitubeScanResultOverlay;

namespace lirado::test
{
namespace
{
// A made-up plug-in that the tests only store and compare. The file and the unique id matter most,
// as isDuplicateOf goes by them.
juce::PluginDescription makeAmplifier()
{
    juce::PluginDescription description;
    description.name = "AmpliTube 5";
    description.descriptiveName = "AmpliTube 5";
    description.pluginFormatName = "VST3";
    description.fileOrIdentifier = "/usr/lib/vst3/AmpliTube 5.vst3";
    description.uniqueId = 1234;
    return description;
}

// Only the found outcome carries a plug-in description; for other outcomes it keeps its default
// state.
AmplitubeScanResult makeResult (int status)
{
    AmplitubeScanResult result;
    result.status = status;
    if (status == AmplitubeScanResult::found)
        result.pluginDescription = makeAmplifier();
    return result;
}

// Shows the overlay directly with a prepared result, so no search has to run, and records what its
// two callbacks report. Both callbacks capture the fixture, and the counters add up over all
// overlays shown in one test.
class AmplitubeScanResultTest : public OverlayFixture
{
protected:
    // Replaces the address opener with a recorder, so clicking the link starts no browser.
    // Messages are pumped before the token is asked for the overlay. The result is null if there
    // is none or it has another type, which is why callers check it first.
    AmplitubeScanResultOverlay* show (int status)
    {
        token = AmplitubeScanResultOverlay::show (*app, makeResult (status), [this] { ++hiddenCalls; },
                                                  [this] (const juce::URL& address) { openedAddresses.add (address.toString (true)); });
        pumpMessagesFor (30);
        return dynamic_cast<AmplitubeScanResultOverlay*> (token.getOverlay());
    }

    // Searches the application instead of asking the token, so it also works for an overlay that
    // the start-up sequence opened and the token knows nothing about.
    bool isGone() const { return findOverlays<AmplitubeScanResultOverlay>().isEmpty(); }

    // Fetched anew on each call, because a test may stop the application and start another one.
    velmora::Lirado::Model::Settings& settings() { return app->getModel().getSettings(); }

    // Kept as a member so that a test can still hide the overlay after show() has returned.
    velmora::OverlayPlacer::HideToken token;
    int hiddenCalls = 0;
    juce::StringArray openedAddresses;
};

TEST_F (AmplitubeScanResultTest, EachOutcomeHasItsLayout)
{
    startWithTheme (velmora::Lirado::Model::Settings::ColourTheme::dark);
    // Makes the switch start in its on state, which the toggle check further down relies on.
    settings().searchForAmplitubeOnStartup = true;

    // Exactly one of the switch and the Yes button is visible in each row: there is either a
    // plug-in to accept or a search to switch off. The close button stays in every layout and
    // reads "No" where Yes stands beside it.
    const struct
    {
        int status;
        const char* title;
        bool detail, link, toggle, yes;
        const char* closeText;
        const char* picture;
    } cases[] = {
        { AmplitubeScanResult::notInstalled, "Amplitube is not installed", false, true, true, false, "Close", "amplitube-not-installed.png" },
        { AmplitubeScanResult::installationDefect, "Amplitube installation seems to be defect", true, false, true, false, "Close", "amplitube-installation-defect.png" },
        { AmplitubeScanResult::found, "Amplitube was found", true, false, false, true, "No", "amplitube-found.png" },
        { AmplitubeScanResult::stoppedAtTimeLimit, "The search for Amplitube was stopped at its time limit", true, false, true, false, "Close",
          "amplitube-search-stopped.png" },
    };

    for (const auto& c : cases)
    {
        auto* overlay = show (c.status);
        ASSERT_NE (overlay, nullptr);
        EXPECT_EQ (overlay->getTitleLabel().getText(), c.title);
        EXPECT_EQ (overlay->getDetailLabel().isVisible(), c.detail) << c.status;
        EXPECT_EQ (overlay->getVendorLink().isVisible(), c.link) << c.status;
        EXPECT_EQ (overlay->getStartupToggle().isVisible(), c.toggle) << c.status;
        EXPECT_EQ (overlay->getToggleCaption().isVisible(), c.toggle) << c.status;
        EXPECT_EQ (overlay->getYesButton().isVisible(), c.yes) << c.status;
        EXPECT_EQ (overlay->getCloseButton().getButtonText(), c.closeText);
        EXPECT_EQ (overlay->getBounds(), app->getMainWindowComponent().getLocalBounds());

        const auto& close = overlay->getCloseButton();
        if (c.yes)
        {
            // No and Yes, 140 wide each and 20 apart, centred together.
            const auto& yes = overlay->getYesButton();
            // The close button, here "No", is on the left. The pair spans 140 + 20 + 140 = 300,
            // and the midpoint between its outer edges has to match the overlay's centre within 1.
            EXPECT_EQ (yes.getX() - close.getRight(), 20);
            EXPECT_EQ (close.getWidth(), 140);
            EXPECT_NEAR ((close.getX() + yes.getRight()) / 2.0, overlay->getWidth() / 2.0, 1.0);
            EXPECT_EQ (overlay->getDetailLabel().getText(), "Use as default plug-in in new projects?");
        }
        else
        {
            EXPECT_NEAR (close.getBounds().getCentreX(), overlay->getWidth() / 2, 1);
            // The switch sits at the bottom, 18 above the edge.
            const auto& toggle = overlay->getStartupToggle();
            EXPECT_EQ (toggle.getBottom(), overlay->getHeight() - 18);
            EXPECT_EQ (toggle.getWidth(), 64);
            EXPECT_TRUE (toggle.getToggleState());
            // The + 1 allows the caption to end exactly where the switch begins, but not to
            // overlap it.
            EXPECT_LT (overlay->getToggleCaption().getRight(), toggle.getX() + 1);
        }

        saveMainWindow (c.picture);
        // Comes after the picture is saved and before the next round shows its own overlay. The
        // check that follows pumps no messages, so hiding has to take effect at once.
        token.hide (false, true);
        EXPECT_TRUE (isGone());
    }

    // Hiding through the token has to run the callback too, once for each overlay shown.
    EXPECT_EQ (hiddenCalls, (int) std::size (cases));
}

TEST_F (AmplitubeScanResultTest, YesStoresTheDefaultAndNoLeavesItEmpty)
{
    startWithTheme();
    auto* overlay = show (AmplitubeScanResult::found);
    ASSERT_NE (overlay, nullptr);
    click (overlay->getCloseButton());
    EXPECT_TRUE (pumpUntil ([this] { return isGone(); }));
    // Declining leaves the setting without a value, which is different from storing an empty
    // plug-in.
    EXPECT_FALSE (settings().defaultPluginDescription.get().hasValue());
    EXPECT_EQ (hiddenCalls, 1);

    // The first click closed the overlay, so Yes needs a new one. The hidden counter goes on to 2.
    overlay = show (AmplitubeScanResult::found);
    ASSERT_NE (overlay, nullptr);
    click (overlay->getYesButton());
    EXPECT_TRUE (pumpUntil ([this] { return isGone(); }));
    ASSERT_TRUE (settings().defaultPluginDescription.get().hasValue());
    // Compares the plug-in's identity, not every field of the description.
    EXPECT_TRUE (settings().defaultPluginDescription.get().getValue().isDuplicateOf (makeAmplifier()));
    EXPECT_EQ (hiddenCalls, 2);
}

TEST_F (AmplitubeScanResultTest, SwitchedOffSearchIsStoredForTheNextStart)
{
    // Has to be written before the application starts, since the start-up reads the switch from
    // this file.
    writeSettingsFile ([] (auto& stored) { stored.searchForAmplitubeOnStartup = true; });
    startApplication (false);
    auto* overlay = waitForOverlay<AmplitubeScanResultOverlay>();
    ASSERT_NE (overlay, nullptr) << "the start-up search shows its result";
    EXPECT_EQ (overlay->getTitleLabel().getText(), "Amplitube is not installed");

    click (overlay->getStartupToggle());
    // Changing the switch has to reach the settings while the overlay is still open, not only when
    // it closes.
    EXPECT_TRUE (pumpUntil ([this] { return ! settings().searchForAmplitubeOnStartup.get(); }));
    click (overlay->getCloseButton());
    EXPECT_TRUE (pumpUntil ([this] { return isGone(); }));
    // The start-up job waits in the pool until the overlay closes, so an idle pool shows that it
    // was released.
    EXPECT_TRUE (waitForIdlePool()) << "the start-up sequence goes on";
    stopApplication();

    juce::UndoManager undo;
    // A separate model reads the file from disk, so the check does not depend on values still in
    // the application's memory. The undo manager is declared first so that it outlives the model
    // that holds a pointer to it.
    velmora::Lirado::Model::Model model (&undo);
    ASSERT_TRUE (model.getSettings().loadFromFile (velmora::Lirado::Model::Settings::getSettingsFile(), model.getMixer()));
    EXPECT_FALSE (model.getSettings().searchForAmplitubeOnStartup.get());

    // The next start neither searches nor shows the overlay.
    startApplication();
    EXPECT_TRUE (isGone());
    EXPECT_TRUE (getContainers().isEmpty());
}

TEST_F (AmplitubeScanResultTest, TheVendorLinkOpensItsAddressThroughTheGivenOpener)
{
    startWithTheme();
    auto* overlay = show (AmplitubeScanResult::notInstalled);
    ASSERT_NE (overlay, nullptr);
    // Stricter than isVisible: the parents have to be visible too, as they must be for a real
    // click.
    ASSERT_TRUE (overlay->getVendorLink().isShowing());

    click (overlay->getVendorLink());
    pumpMessagesFor (30);
    // The address as the opener gets it: the query's "+" stands for a blank and comes out as "%20".
    EXPECT_EQ (openedAddresses, juce::StringArray (juce::URL (AmplitubeScanResultOverlay::getVendorLinkAddress()).toString (true)));
    // With nothing recorded, the juce::StringArray gives an empty string for index 0, so this
    // fails cleanly instead of reading past the end.
    EXPECT_TRUE (openedAddresses[0].startsWith ("https://duckduckgo.com/?q=Amplitube")) << openedAddresses[0];
    EXPECT_FALSE (isGone()) << "the link leaves the overlay open";
}

TEST_F (AmplitubeScanResultTest, EscapeClosesEveryOutcomeShiftEscapeNone)
{
    startWithTheme();

    for (const auto status : { 0, 1, 2 })
    {
        auto* overlay = show (status);
        ASSERT_NE (overlay, nullptr);
        // False means the key was not consumed and may be handled elsewhere. The modifier is part
        // of the key press, so Shift+Escape differs from Escape. Return is not taken either, so it
        // cannot accept a plug-in by accident.
        EXPECT_FALSE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_FALSE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_FALSE (isGone());
        // Calls the handler directly, so this test needs no keyboard focus. The overlay has to be
        // gone as soon as the call returns.
        EXPECT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_TRUE (isGone()) << status;
    }

    EXPECT_EQ (hiddenCalls, 3);
    // Escape stores nothing, just like No.
    EXPECT_FALSE (settings().defaultPluginDescription.get().hasValue());
}

TEST_F (AmplitubeScanResultTest, QuittingClosesItAndReleasesTheStartUp)
{
    writeSettingsFile ([] (auto& stored) { stored.searchForAmplitubeOnStartup = true; });
    startApplication (false);
    ASSERT_NE (waitForOverlay<AmplitubeScanResultOverlay>(), nullptr);
    // Confirms that the start-up job is really still waiting; otherwise the check for an empty
    // pool at the end would prove nothing.
    EXPECT_GT (app->getThreadPool().getNumJobs(), 0) << "the start-up sequence waits for the overlay";

    app->systemRequestedQuit();
    // The quit goes through the message loop, so it is waited for; the count has to be exactly 1.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }));
    EXPECT_TRUE (isGone());
    // Closing the overlay has to release the waiting job. If quitting left the overlay's callback
    // out, the job would stay in the pool and this wait would fail.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return app->getThreadPool().getNumJobs() == 0; }));
}
} // namespace
} // namespace lirado::test
