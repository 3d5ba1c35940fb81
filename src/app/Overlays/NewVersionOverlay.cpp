/*
 * Announces a newer version at start-up from an answer cached earlier, so that the start does not
 * wait for the network. showIfNewer compares the cached version with the one last shown, shows the
 * overlay if they differ, and then sends a fresh request whose answer serves a later start. The
 * overlay's constructor reads the same cache again for its link text and address.
 */
#include "app/Overlays/NewVersionOverlay.h"

#include "app/Application.h"
#include "model/Model.h"
#include "overlays/AboutOverlay.h"

namespace velmora::Lirado
{
namespace
{
/** Asks the service for the latest version so that the next start finds it in the cache; deletes
    itself when the answer arrives or quitting begins, whichever comes first. */
class CacheRefresh final : private velmora::ApplicationContext::Listener
{
public:
    // Nobody holds the new object; it frees itself. The callbacks therefore carry a weak
    // reference, which turns null once quitting has deleted it, and deleting null does nothing.
    static void start (Application& application)
    {
        auto* refresh = new CacheRefresh (application);
        juce::WeakReference<CacheRefresh> weakRefresh (refresh);
        refresh->checker.fetchLatestVersion ([weakRefresh] (const VersionChecker::LatestVersion&) {
            // Deleted from a posted call: the checker is still answering when this runs.
            juce::MessageManager::callAsync ([weakRefresh] { delete weakRefresh.get(); });
        });
    }

private:
    explicit CacheRefresh (Application& applicationToUse)
        : application (applicationToUse),
          checker (applicationToUse.getThreadPool(), applicationToUse.getModel().getSettings().dynamicContentEndpoint.get())
    {
        application.addListener (this);
    }

    // Unregistering here keeps the second quitting callback from reaching an object that the first
    // one has already deleted.
    ~CacheRefresh() { application.removeListener (this); }

    // A request still out when quitting is cancelled, so that it never holds up the end.
    void applicationQuitRequested() override { delete this; }
    void applicationShuttingDown() override { delete this; }

    Application& application;
    VersionChecker checker;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CacheRefresh)
};
} // namespace

velmora::OverlayPlacer::HideToken NewVersionOverlay::showIfNewer (Application& application)
{
    auto& settings = application.getModel().getSettings();
    velmora::OverlayPlacer::HideToken token;

    {
        const VersionChecker checker (application.getThreadPool(), settings.dynamicContentEndpoint.get());
        const auto latest = checker.getCachedLatestVersion();

        if (latest.isNewer)
        {
            // Compared as versions, not as text. With 1.2.0 stored and 1.3.0 cached as newer, the
            // overlay shows and 1.3.0 is stored; the next start finds them equal and stays quiet
            // until another version is cached.
            const auto shown = velmora::MusicTheory::SemanticVersion::fromString (settings.lastShownLatestVersion.get().toStdString());

            if (shown != latest.version)
            {
                token = show (application);
                // Stored as soon as the overlay is shown, without waiting for the user to close it
                // or follow the link.
                settings.lastShownLatestVersion = juce::String (latest.version.toString());
            }
        }
    }

    // Comes last, so the decision above rests on what the cache held before this request.
    CacheRefresh::start (application);
    return token;
}

velmora::OverlayPlacer::HideToken NewVersionOverlay::show (Application& application)
{
    return StartupOverlayParts::show (application, std::make_unique<NewVersionOverlay> (application));
}

NewVersionOverlay::NewVersionOverlay (Application& application)
    : FullWindowOverlay (application),
      logo (AboutOverlay::makeLogoOptions()),
      closeButton (TRANS ("labelClose"))
{
    setName ("NewVersionOverlay");

    link.setColour (juce::HyperlinkButton::textColourId, findColour (0x3000056));
    link.setFont (juce::Font (25.0f, juce::Font::plain), false, juce::Justification::centred);
    // Closes the overlay with the same call as Escape in keyPressed.
    closeButton.onClick = [this] { hide (false); };

    addAndMakeVisible (logo);
    addAndMakeVisible (link);
    addAndMakeVisible (closeButton);

    // Reads only the cache. A direct call of show() makes no check for a newer version, so the
    // text names whatever version is cached.
    const VersionChecker checker (application.getThreadPool(), application.getModel().getSettings().dynamicContentEndpoint.get());
    const auto latest = checker.getCachedLatestVersion();
    link.setButtonText ("Lirado " + juce::String (latest.version.toString()) + " is available!");
    link.setURL (latest.url);
}

NewVersionOverlay::~NewVersionOverlay() = default;

void NewVersionOverlay::resized()
{
    // Equal flexible items on both sides centre the button: in a width of 800 each takes (800 -
    // 140) / 2 = 330.
    juce::FlexBox buttonRow;
    buttonRow.items.add (juce::FlexItem().withFlex (1.0f));
    buttonRow.items.add (juce::FlexItem (closeButton).withWidth (140.0f));
    buttonRow.items.add (juce::FlexItem().withFlex (1.0f));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem (logo).withHeight (35.0f));
    column.items.add (juce::FlexItem().withHeight (70.0f));
    column.items.add (juce::FlexItem (link).withHeight (35.0f).withWidth (500.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withHeight (70.0f));
    // The item refers to buttonRow, which must therefore live until performLayout has run. The
    // fixed heights add up to 254, so a window 600 high leaves 173 above and below.
    column.items.add (juce::FlexItem (buttonRow).withHeight (44.0f));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.performLayout (getLocalBounds());
}

bool NewVersionOverlay::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets other handlers have the key.
    if (! isUnmodifiedKey (key, juce::KeyPress::escapeKey))
        return false;

    hide (false);
    return true;
}
} // namespace velmora::Lirado
