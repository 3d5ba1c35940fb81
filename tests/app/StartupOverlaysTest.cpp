// The start-up information overlays in a running application: the welcome overlay against a loopback
// content service, what's new opened from it and closed again, the new-version announcement decided
// from the cache, and a start without network that shows the welcome overlay and quits.
#include "FrameTestSupport.h"
#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "Screenshot.h"

#include "app/DynamicContent.h"
#include "app/Overlays/NewVersionOverlay.h"
#include "app/Overlays/WelcomeOverlay.h"
#include "app/Overlays/WhatsNewOverlay.h"
#include "features/help/StepByStepTutorial.h"
#include "model/Model.h"
#include "overlays/MessageOverlay.h"

#include <cstdlib>
#include <optional>

#include <unistd.h>

using velmora::Lirado::NewVersionOverlay;
using velmora::Lirado::WelcomeOverlay;
using velmora::Lirado::WhatsNewOverlay;

namespace lirado::test
{
namespace
{
/** A content service that answers the latest version and the tutorial list with fixed values. */
struct ContentService
{
    // The handler reads the two strings at each request, so a test changes the next answer by
    // assigning to them. It captures this, so the object must stay where it was constructed.
    explicit ContentService (std::string latestVersionJson, std::string tutorialsJson = "[]")
        : server ([this] (const LoopbackHttpServer::Request& request) {
              LoopbackHttpServer::Response response;
              // A request that does not name the version key gets the tutorial list. The strings
              // are inserted as raw JSON and must be valid JSON themselves: "{}" gives {"status":
              // "ok", "key": "LiradoLatestVersion", "value": {}}.
              const bool wantsVersion = request.body.find ("key=LiradoLatestVersion") != std::string::npos;
              const auto key = wantsVersion ? "LiradoLatestVersion" : "LiradoTutorialVideos";
              response.body = std::string ("{\"status\": \"ok\", \"key\": \"") + key + "\", \"value\": "
                              + (wantsVersion ? latestVersion : tutorials) + "}";
              return response;
          }),
          latestVersion (std::move (latestVersionJson)),
          tutorials (std::move (tutorialsJson))
    {
    }

    LoopbackHttpServer server;
    std::string latestVersion, tutorials;
};

// Starts the application against a chosen content endpoint and offers the steps the tests share.
// The tests then show an overlay, pump messages until it has settled, and look it up in the main
// window by its type.
class StartupOverlaysTest : public FrameFixture
{
protected:
    // The endpoint is written to the settings file before the application starts, so it is in
    // place from the first read. An empty endpoint means that no content server is set.
    void startWithEndpoint (const std::string& endpoint)
    {
        writeSettingsFile ([&endpoint] (auto& settings) { settings.dynamicContentEndpoint = juce::String (endpoint); });
        startApplication();
    }

    velmora::Lirado::Model::Settings& settings() { return app->getModel().getSettings(); }

    /** Shows the welcome overlay and waits until both the tutorial list and the version answer have
        been handled (the list is asked for by a posted call). */
    WelcomeOverlay* showWelcome (const ContentService& service)
    {
        WelcomeOverlay::show (*app);
        auto* overlay = findOverlay<WelcomeOverlay>();
        EXPECT_NE (overlay, nullptr);
        // Showing the welcome asks for two things, the version and the tutorial list, hence two
        // requests.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return service.server.getNumRequests() >= 2; }, 10000));
        // The answers arrive through the pool and the message loop.
        EXPECT_TRUE (waitForIdlePool());
        pumpMessagesFor (100);
        // Looked up again instead of reusing the pointer from above, so that an overlay which
        // closed while messages were pumped comes back as null and not as a dangling pointer.
        return findOverlay<WelcomeOverlay>();
    }

    // The space that the new-version link opens up between the logo and the content: 35 pixels
    // without the link, 105 with it.
    static int gapBelowLogo (WelcomeOverlay& overlay)
    {
        return overlay.getTutorialsLabel().getY() - overlay.getLogo().getBottom();
    }

    // Puts a version into the cache as if it had been fetched earlier. The file holds only the
    // value, without the status and key that the service wraps around it. The function returns
    // void because fatal assertions need that; a failure here ends this function but not the test
    // that called it.
    static void writeCachedLatestVersion (const juce::String& version)
    {
        const auto file = velmora::Lirado::DynamicContent::getCacheDirectory().getChildFile ("LiradoLatestVersion.json");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("{\"version\": \"" + version + "\", \"url\": \"https://example.org/download\"}"));
    }
};

TEST_F (StartupOverlaysTest, WelcomeOverlayShowsANewerVersionAndMovesTheContentDown)
{
    struct Case
    {
        const char* version;
        bool linkShown;
    };

    ContentService service ("{}");
    startWithEndpoint (service.server.getAddress());
    int gapWithoutLink = -1;

    // The order matters: the case without the link measures the gap that the case with the link is
    // compared against. 1.2.2 is the running version, so only 1.3.0 counts as newer.
    for (const auto& c : { Case { "1.2.2", false }, Case { "1.3.0", true } })
    {
        // Each case asks the service again: a fresh cache would answer without a request.
        velmora::Lirado::DynamicContent::getCacheDirectory().deleteRecursively();
        service.latestVersion = std::string ("{\"version\": \"") + c.version + "\", \"url\": \"https://example.org/download\"}";
        // The server's count runs on across the cases, so each one waits for two requests beyond
        // those already made.
        const auto requestsBefore = service.server.getNumRequests();
        WelcomeOverlay::show (*app);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return service.server.getNumRequests() >= requestsBefore + 2; }, 10000));
        ASSERT_TRUE (waitForIdlePool());
        pumpMessagesFor (100);

        auto* overlay = findOverlay<WelcomeOverlay>();
        ASSERT_NE (overlay, nullptr);
        EXPECT_EQ (overlay->getNewVersionLink().isVisible(), c.linkShown) << c.version;

        if (c.linkShown)
        {
            EXPECT_EQ (overlay->getNewVersionLink().getButtonText(), "Lirado 1.3.0 is available!");
            EXPECT_EQ (overlay->getNewVersionLink().getURL().toString (false), "https://example.org/download");
            // The link pushes the content down by 70 pixels, so the gap grows from 35 to 105.
            EXPECT_EQ (gapBelowLogo (*overlay), gapWithoutLink + 70);
            EXPECT_TRUE (saveComponentSnapshot (*overlay, "welcome-overlay-new-version.png").existsAsFile());
        }
        else
        {
            gapWithoutLink = gapBelowLogo (*overlay);
            EXPECT_EQ (gapWithoutLink, 35);
        }

        app->getMainWindow().hideOverlays (false, true);
        pumpMessagesFor (20);
    }
}

TEST_F (StartupOverlaysTest, WelcomeOverlayShowsTheServedGroupsAndKeepsTheStatusForEmptyGroups)
{
    struct Case
    {
        const char* name;
        std::string tutorials;
        int expectedColumns;
        const char* expectedStatus; // null: hidden
    };

    // A group without items gets no column, whether its list is empty or absent, and when no group
    // is left the status text stays. A value that is not a list at all falls back to the built-in
    // list with its three columns.
    const Case cases[] = {
        { "two groups, one empty",
          R"([{"title": "First", "items": [{"title": "A", "url": "https://example.org/a", "type": "Video", "length": 61}]}, {"title": "Empty", "items": []}])",
          1, nullptr },
        { "all groups empty", R"([{"title": "First"}, {"title": "Second", "items": []}])", 0, "Updating tutorial list..." },
        { "an empty list", "[]", 0, "Updating tutorial list..." },
        { "an object", R"({"title": "x"})", 3, nullptr },
    };

    ContentService service ("{}");
    startWithEndpoint (service.server.getAddress());
    // The list arrives after the overlay shows: the buttons stand where they stood with the status, so
    // that a click aimed at them while it arrives still hits them.
    std::optional<juce::Rectangle<int>> closeBounds;

    for (const auto& c : cases)
    {
        velmora::Lirado::DynamicContent::getCacheDirectory().deleteRecursively();
        service.tutorials = c.tutorials;
        auto* overlay = showWelcome (service);
        ASSERT_NE (overlay, nullptr) << c.name;

        // The first case sets the reference position, and all cases must match it whatever list
        // they were served.
        if (! closeBounds.has_value())
            closeBounds = overlay->getCloseButton().getBounds();
        EXPECT_EQ (overlay->getCloseButton().getBounds(), *closeBounds) << c.name;

        int columns = 0;
        // isShowing is true only if the parents are visible too, so this counts the columns a user
        // could see.
        for (const auto& list : overlay->getLinkLists())
            columns += list->isShowing() ? 1 : 0;

        EXPECT_EQ (columns, c.expectedColumns) << c.name;
        EXPECT_EQ (overlay->getStatusLabel().isVisible(), c.expectedStatus != nullptr) << c.name;

        if (c.expectedStatus != nullptr)
        {
            EXPECT_EQ (overlay->getStatusLabel().getText(), c.expectedStatus) << c.name;
        }

        if (c.expectedColumns == 1)
        {
            // Only the group with items is left, so it is the first list. Its title "First" is
            // shown in capitals, and the length 61 appears as served, without conversion to
            // minutes.
            auto& row = overlay->getLinkLists()[0]->getRow (0);
            EXPECT_EQ (overlay->getLinkLists()[0]->getTitle(), "FIRST");
            EXPECT_EQ (row.getDetailsLabel().getText(), "(Video, 61)");

            juce::String opened;
            // Replacing the action records the address and keeps the click from opening a browser.
            // The lambda refers to a local of this block, so the row must not be clicked after it.
            row.onOpen = [&opened] (const juce::URL& url) { opened = url.toString (false); };
            click (row);
            EXPECT_EQ (opened, "https://example.org/a");
        }

        if (c.expectedColumns == 3)
        {
            EXPECT_TRUE (saveComponentSnapshot (*overlay, "welcome-overlay-built-in-list.png").existsAsFile());
        }

        app->getMainWindow().hideOverlays (false, true);
        pumpMessagesFor (20);
    }
}

TEST_F (StartupOverlaysTest, ATutorialLinkNoBrowserOpensShowsItsAddressToCopy)
{
    struct Case
    {
        const char* name;
        const char* opener; // the desktop's opener on the PATH; null: none at all
    };

    const Case cases[] = {
        { "no opener", nullptr },
        { "the opener fails", "#!/bin/sh\nexit 3\n" },
    };

    // The query part is there to show that the address reaches the message and the clipboard
    // whole.
    const juce::String address = "https://example.org/tutorial?part=2";
    ContentService service ("{}", R"([{"title": "First", "items": [{"title": "A", "url": ")" + address.toStdString()
                                      + R"(", "type": "Video", "length": 61}]}])");
    startWithEndpoint (service.server.getAddress());

    // The process id keeps test programs that run at the same time out of each other's folder.
    const auto bin = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lirado-no-browser-" + juce::String (::getpid()));
    const juce::String oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    // Puts PATH back and removes the folder when the test ends, also when a failed assertion
    // leaves it early. Without this, later tests in the same process would run with a PATH on
    // which hardly any program is found.
    struct RestorePath
    {
        juce::String path;
        juce::File folder;
        ~RestorePath()
        {
            ::setenv ("PATH", path.toRawUTF8(), 1);
            folder.deleteRecursively();
        }
    } restorePath { oldPath, bin };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starting from an empty folder makes sure that the only opener in it is the one this case
        // writes.
        bin.deleteRecursively();
        ASSERT_TRUE (bin.createDirectory());

        if (c.opener != nullptr)
        {
            const auto opener = bin.getChildFile ("xdg-open");
            ASSERT_TRUE (opener.replaceWithText (c.opener));
            ASSERT_TRUE (opener.setExecutePermission (true));
        }

        velmora::Lirado::DynamicContent::getCacheDirectory().deleteRecursively();
        // Different text goes in first, so that finding the address there later proves that this
        // click copied it.
        juce::SystemClipboard::copyTextToClipboard ("something else");
        auto* overlay = showWelcome (service);
        ASSERT_NE (overlay, nullptr);
        ASSERT_EQ (overlay->getLinkLists().size(), 1u);

        ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
        // PATH now names only the test's folder, so an opener installed on the system is not found
        // by name and no real browser starts.
        click (overlay->getLinkLists()[0]->getRow (0));
        velmora::Lirado::MessageOverlay* box = nullptr;
        // The outcome is stored and asserted only after PATH has been put back, so the rest of the
        // case runs with the normal environment.
        const auto told = pumpMessagesUntil ([&] { return (box = findOverlay<velmora::Lirado::MessageOverlay>()) != nullptr; }, 10000);
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);

        ASSERT_TRUE (told);
        EXPECT_EQ (box->getOptions().title, "The link could not be opened");
        // The address has to stand alone on the last line, where it can be selected and copied.
        EXPECT_TRUE (box->getMessageLabel().getText().endsWith ("\n" + address)) << box->getMessageLabel().getText();
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), address);

        ASSERT_NE (box->getButton (velmora::Lirado::MessageOverlay::okButton), nullptr);
        click (*box->getButton (velmora::Lirado::MessageOverlay::okButton));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return findOverlay<velmora::Lirado::MessageOverlay>() == nullptr; }, 10000));
        app->getMainWindow().hideOverlays (false, true);
        pumpMessagesFor (20);
    }
}

TEST_F (StartupOverlaysTest, WithoutAContentServerTheWelcomeSaysWhatTheVideosNeedInsteadOfListingLinks)
{
    // No content server set: nothing could show the videos, so no link is offered.
    startWithEndpoint ({});
    // showWelcome is of no use here: it waits for two requests, and without a server none arrive.
    WelcomeOverlay::show (*app);
    auto* overlay = findOverlay<WelcomeOverlay>();
    ASSERT_NE (overlay, nullptr);

    const juce::String needsServer = "Tutorial videos need an internet connection and a content server,\n"
                                     "and none is set (dynamicContentEndpoint in the settings file).";
    // Links showing up also end the wait, so a wrong outcome fails at the checks below at once and
    // not after the full ten seconds.
    const auto settled = [overlay, &needsServer] {
        return ! overlay->getLinkLists().empty() || overlay->getStatusLabel().getText() == needsServer;
    };
    ASSERT_TRUE (pumpMessagesUntil (settled, 10000));
    EXPECT_TRUE (overlay->getLinkLists().empty());
    EXPECT_TRUE (overlay->getStatusLabel().isVisible());
    EXPECT_EQ (overlay->getStatusLabel().getText(), needsServer);
    EXPECT_TRUE (saveComponentSnapshot (*overlay, "welcome-overlay-without-content-server.png").existsAsFile());
}

TEST_F (StartupOverlaysTest, TheSwitchesWriteTheirSettingAtOnce)
{
    ContentService service ("{}");
    startWithEndpoint (service.server.getAddress());
    // Both settings start as true, so that the first click on each switch is a change to false.
    settings().showWelcomeScreenOnStartup = true;
    settings().showWhatsNewScreenOnStartup = true;

    auto* welcome = showWelcome (service);
    ASSERT_NE (welcome, nullptr);
    EXPECT_TRUE (welcome->getStartupSwitch().getToggleState());
    click (welcome->getStartupSwitch());
    EXPECT_FALSE (settings().showWelcomeScreenOnStartup.get());
    // The second click shows that the switch works in both directions and leaves the setting on.
    click (welcome->getStartupSwitch());
    EXPECT_TRUE (settings().showWelcomeScreenOnStartup.get());

    app->getMainWindow().hideOverlays (false, true);
    pumpMessagesFor (20);

    WhatsNewOverlay::show (*app, {});
    auto* whatsNew = findOverlay<WhatsNewOverlay>();
    ASSERT_NE (whatsNew, nullptr);
    click (whatsNew->getStartupSwitch());
    EXPECT_FALSE (settings().showWhatsNewScreenOnStartup.get());
    EXPECT_TRUE (saveComponentSnapshot (*whatsNew, "whats-new-overlay.png").existsAsFile());
}

namespace
{
/** Every label's and button's text in `component` and its children. */
juce::StringArray textsIn (juce::Component& component)
{
    // Collects depth first: a component's own text comes before that of its children, so the texts
    // follow the component tree.
    juce::StringArray texts;

    if (auto* label = dynamic_cast<juce::Label*> (&component))
        texts.add (label->getText());
    else if (auto* button = dynamic_cast<juce::Button*> (&component))
        texts.add (button->getButtonText());

    for (auto* child : component.getChildren())
        texts.addArray (textsIn (*child));

    return texts;
}

/** The packages that `text` tells to install with apt or apt-get, in the order named. */
juce::StringArray packagesToInstall (const juce::String& text)
{
    juce::StringArray words, packages;
    words.addTokens (text, " \t\n", {});

    // Starts at the third word, because a package name needs "apt install" or "apt-get install" in
    // front of it. The inner loop advances the same index, so the search goes on after the last
    // word of the command it has just read.
    for (int i = 2; i < words.size(); ++i)
    {
        if ((words[i - 2] != "apt" && words[i - 2] != "apt-get") || words[i - 1] != "install")
            continue;

        // The names run to the end of the command: a word followed by a full stop, comma or bracket.
        for (; i < words.size(); ++i)
        {
            // A trimmed character marks the end of the command. In "sudo apt install a b+c. Or",
            // the word "a" is unchanged and reading goes on, while "b+c." becomes "b+c" and stops
            // it, so "Or" is not taken for a package.
            const auto name = words[i].trimCharactersAtEnd (".,;:)");
            packages.add (name);

            if (name != words[i])
                break;
        }
    }

    return packages;
}

/** Whether this system's package index knows `name` (`apt-cache show` exits with 0). */
bool systemHasPackage (const juce::String& name)
{
    juce::ChildProcess query;

    // Only the exit code matters, so neither output stream is requested. A query that does not
    // start, or does not finish within a minute, counts as an unknown package.
    if (! query.start (juce::StringArray { "apt-cache", "show", "--no-all-versions", name }, 0))
        return false;

    return query.waitForProcessToFinish (60000) && query.getExitCode() == 0;
}
} // namespace

TEST_F (StartupOverlaysTest, WhatsNewNamesOnlyPackagesTheSystemHas)
{
    {
        SCOPED_TRACE ("the commands are found");
        // The parser is checked first, because one that found nothing would let the loop at the
        // end pass without checking a single package.
        EXPECT_EQ (packagesToInstall ("(On X: sudo apt install a b+c. Or apt-get install d, then e)"),
                   juce::StringArray ({ "a", "b+c", "d" }));
    }

    ContentService service ("{}");
    startWithEndpoint (service.server.getAddress());
    WhatsNewOverlay::show (*app, {});
    auto* whatsNew = findOverlay<WhatsNewOverlay>();
    ASSERT_NE (whatsNew, nullptr);
    const auto texts = textsIn (*whatsNew).joinIntoString ("\n");
    // Makes sure the page's text was really collected; with no text there would be no packages and
    // nothing to fail.
    ASSERT_TRUE (texts.contains ("ChordPro")) << texts;

    for (const auto& package : packagesToInstall (texts))
        EXPECT_TRUE (systemHasPackage (package)) << "the page asks to install \"" << package << "\", which this system has no package of";
}

TEST_F (StartupOverlaysTest, WhatsNewAndBackShowsTheWelcomeAgainUnlessItWasClosed)
{
    ContentService service ("{}");
    startWithEndpoint (service.server.getAddress());

    // In the first round the welcome is only hidden behind what's new and returns when that
    // closes. In the second it is closed in the meantime, and closing what's new must not bring it
    // back.
    for (const bool closeWelcomeMeanwhile : { false, true })
    {
        auto* welcome = showWelcome (service);
        ASSERT_NE (welcome, nullptr);
        click (welcome->getWhatsNewButton());
        // The button hides the welcome without destroying it, which is why the pointer can still
        // be used to close it below.
        EXPECT_FALSE (welcome->isVisible());

        auto* whatsNew = findOverlay<WhatsNewOverlay>();
        ASSERT_NE (whatsNew, nullptr);

        if (closeWelcomeMeanwhile)
        {
            welcome->hide (false);
            EXPECT_EQ (findOverlay<WelcomeOverlay>(), nullptr);
        }

        click (whatsNew->getCloseButton());
        pumpMessagesFor (20);
        EXPECT_EQ (findOverlay<WhatsNewOverlay>(), nullptr);

        auto* again = findOverlay<WelcomeOverlay>();
        // One comparison covers both rounds: the welcome has to be back exactly when it was not
        // closed.
        EXPECT_EQ (again != nullptr, ! closeWelcomeMeanwhile);

        if (again != nullptr)
        {
            EXPECT_TRUE (again->isVisible());
            again->hide (false);
        }

        pumpMessagesFor (20);
    }
}

TEST_F (StartupOverlaysTest, FirstStepsStartsTheTutorialAndClosesTheWelcome)
{
    ContentService service ("{}");
    startWithEndpoint (service.server.getAddress());
    auto* welcome = showWelcome (service);
    ASSERT_NE (welcome, nullptr);

    click (welcome->getFirstStepsButton());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return findOverlay<velmora::Lirado::Features::HelpOverlays::StepByStepTutorial>() != nullptr; }));
    // Unlike the what's new button, this one closes the welcome and does not keep it for a later
    // return.
    EXPECT_EQ (findOverlay<WelcomeOverlay>(), nullptr);

    findOverlay<velmora::Lirado::Features::HelpOverlays::StepByStepTutorial>()->hide (false);
    pumpMessagesFor (20);
}

TEST_F (StartupOverlaysTest, EscapeOnWhatsNewRunsItsClosedActionOnceKeyboard)
{
    startWithEndpoint ("");
    int closedCalls = 0;
    WhatsNewOverlay::show (*app, [&closedCalls] { ++closedCalls; });
    auto* whatsNew = findOverlay<WhatsNewOverlay>();
    ASSERT_NE (whatsNew, nullptr);
    ASSERT_TRUE (focusMainWindow());
    // Escape goes to whatever has the keyboard focus, so the key is pressed only once the overlay
    // or one of its children has it.
    ASSERT_TRUE (pumpMessagesUntil ([whatsNew] { return whatsNew->hasKeyboardFocus (true); }));

    pressKey (juce::KeyPress::escapeKey);
    pumpMessagesFor (50);
    EXPECT_EQ (findOverlay<WhatsNewOverlay>(), nullptr);
    EXPECT_EQ (closedCalls, 1);

    // Hiding all overlays after the Escape must not run the closed action a second time, so the
    // count stays at 1.
    app->getMainWindow().hideOverlays (false, true);
    pumpMessagesFor (20);
    EXPECT_EQ (closedCalls, 1);
}

TEST_F (StartupOverlaysTest, NewVersionIsAnnouncedOncePerCachedVersion)
{
    struct Case
    {
        const char* name;
        const char* cachedVersion; // null: no cache
        const char* storedBefore;
        bool shown;
        const char* storedAfter;
    };

    // An announcement needs a cached version that is newer than the running 1.2.2 and is not the
    // one stored as last shown. The stored version changes only when something is announced: 1.4.0
    // replaces 1.3.0, while 1.1.0 leaves the setting empty.
    const Case cases[] = {
        { "no cache", nullptr, "", false, "" },
        { "newer, never shown", "1.3.0", "", true, "1.3.0" },
        { "newer, shown already", "1.3.0", "1.3.0", false, "1.3.0" },
        { "newer than the one shown", "1.4.0", "1.3.0", true, "1.4.0" },
        { "the running version", "1.2.2", "", false, "" },
        { "older", "1.1.0", "", false, "" },
    };

    // With no server set, the decision rests on the cache file that each case prepares.
    startWithEndpoint ("");

    for (const auto& c : cases)
    {
        velmora::Lirado::DynamicContent::getCacheDirectory().deleteRecursively();

        if (c.cachedVersion != nullptr)
            writeCachedLatestVersion (c.cachedVersion);

        settings().lastShownLatestVersion = juce::String (c.storedBefore);
        const auto token = NewVersionOverlay::showIfNewer (*app);
        auto* overlay = findOverlay<NewVersionOverlay>();

        EXPECT_EQ (overlay != nullptr, c.shown) << c.name;
        // The returned token and the window's overlays have to agree on whether something was
        // shown.
        EXPECT_EQ (token.getOverlay() != nullptr, c.shown) << c.name;
        EXPECT_EQ (settings().lastShownLatestVersion.get(), juce::String (c.storedAfter)) << c.name;

        if (overlay != nullptr)
        {
            EXPECT_EQ (overlay->getLink().getButtonText(), "Lirado " + juce::String (c.cachedVersion) + " is available!");

            if (juce::String (c.cachedVersion) == "1.3.0")
            {
                EXPECT_TRUE (saveComponentSnapshot (*overlay, "new-version-overlay.png").existsAsFile());
            }

            click (overlay->getCloseButton());
            pumpMessagesFor (20);
            EXPECT_EQ (findOverlay<NewVersionOverlay>(), nullptr);

            // The next start decides again from the same cache and shows nothing.
            EXPECT_EQ (NewVersionOverlay::showIfNewer (*app).getOverlay(), nullptr) << c.name;
        }

        pumpMessagesFor (20);
    }
}

TEST_F (StartupOverlaysTest, WithoutNetworkTheWelcomeShowsAndEscapeClosesItKeyboard)
{
    struct Case
    {
        const char* name;
        bool holdingServer;
    };

    // Two ways to be without an answer: a closed port refuses the connection at once, while the
    // holding server accepts the request and leaves it open. Each round starts and stops an
    // application of its own.
    for (const auto& c : { Case { "closed port", false }, Case { "server holding every request", true } })
    {
        // Declared outside the application's run, so the server still holds its request while the
        // application quits and goes away only at the end of the round.
        std::unique_ptr<LoopbackHttpServer> holding;

        if (c.holdingServer)
            holding = std::make_unique<LoopbackHttpServer> ([] (const auto&) {
                LoopbackHttpServer::Response response;
                response.hold = true;
                return response;
            });

        writeSettingsFile ([&] (auto& s) {
            s.showWelcomeScreenOnStartup = true;
            s.dynamicContentEndpoint = holding != nullptr ? juce::String (holding->getAddress()) : juce::String ("http://127.0.0.1:1");
        });
        // No test code shows the welcome here; it has to appear by itself because of the start-up
        // setting written above.
        startApplication (false);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return findOverlay<WelcomeOverlay>() != nullptr; }, 15000)) << c.name;
        pumpMessagesFor (300);

        auto* welcome = findOverlay<WelcomeOverlay>();
        ASSERT_NE (welcome, nullptr);
        const bool builtInList = welcome->getLinkLists().size() == 3;
        const bool waiting = welcome->getStatusLabel().isVisible() && welcome->getStatusLabel().getText() == "Updating tutorial list...";
        EXPECT_TRUE (builtInList || waiting) << c.name;
        // The refused connection must already have led to the built-in list of three groups, while
        // the held request must still leave the status text standing.
        EXPECT_TRUE (builtInList != c.holdingServer) << c.name;

        ASSERT_TRUE (focusMainWindow());
        pumpMessagesFor (100);
        EXPECT_TRUE (saveScreenshot (juce::String ("welcome-without-network-") + (c.holdingServer ? "holding" : "closed-port") + ".png").existsAsFile());

        // Shown while the window was still coming up, the overlay takes the focus at the user's first click.
        if (! welcome->hasKeyboardFocus (true))
            click (*welcome, { 5, 5 });

        ASSERT_TRUE (pumpMessagesUntil ([&] { return welcome->hasKeyboardFocus (true); }));
        pressKey (juce::KeyPress::escapeKey);
        pumpMessagesFor (50);
        EXPECT_EQ (findOverlay<WelcomeOverlay>(), nullptr) << c.name;

        // Quitting ends the held request; the application goes down without waiting for it.
        const auto started = juce::Time::getMillisecondCounter();
        app->systemRequestedQuit();
        stopApplication();
        // The bound is wide enough for a slow machine, yet fails if the shutdown hangs on the held
        // request.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u) << c.name;
    }
}
} // namespace
} // namespace lirado::test
