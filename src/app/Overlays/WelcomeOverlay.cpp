/*
 * Builds and lays out the welcome screen and fills it as answers come in. The constructor sets up
 * the fixed parts, asks for the latest version at once and posts the creation of the tutorial
 * list. Both answers come back through callbacks that hold a weak reference, change the components
 * and then call resized(), which places everything and decides whether the status text or the link
 * columns take the middle. No lock guards the members, so all of this belongs on the message
 * thread.
 */
#include "app/Overlays/WelcomeOverlay.h"

#include "app/Application.h"
#include "app/Overlays/WhatsNewOverlay.h"
#include "app/TutorialStart.h"
#include "model/Model.h"
#include "overlays/AboutOverlay.h"

namespace velmora::Lirado
{
namespace
{
// The first two ids are also written out in WhatsNewOverlay.cpp, under other names; a change here
// does not reach that copy.
constexpr int titleColourId = 0x3000054;
constexpr int textColourId = 0x3000055;
constexpr int linkColourId = 0x3000056;

/** No browser could be started for a tutorial link: the address goes to the clipboard and the message
    shows it, so that it can be opened elsewhere. */
void tellLinkNotOpened (Application& application, const juce::URL& address)
{
    // The argument true keeps the query parameters, so the copied and shown address is the whole
    // one.
    const auto text = address.toString (true);
    juce::SystemClipboard::copyTextToClipboard (text);
    application.showMessage (TRANS ("msgLinkNotOpenedTitle"), TRANS ("msgLinkNotOpened") + "\n" + text);
}
} // namespace

WelcomeOverlay::WelcomeOverlay (Application& applicationToUse)
    : FullWindowOverlay (applicationToUse),
      application (applicationToUse),
      versionChecker (applicationToUse.getThreadPool(), applicationToUse.getModel().getSettings().dynamicContentEndpoint.get()),
      logo (AboutOverlay::makeLogoOptions()),
      startupSwitch (applicationToUse.getModel().getSettings().showWelcomeScreenOnStartup),
      whatsNewButton (TRANS ("labelWhatsNew")),
      firstStepsButton (TRANS ("labelFirstSteps")),
      closeButton (TRANS ("labelClose"))
{
    setName ("WelcomeOverlay");

    FullWindowOverlay::styleLabel (welcomeLabel, 28.0f, juce::Justification::centred, titleColourId);
    welcomeLabel.setText (TRANS ("labelWelcome").toUpperCase(), juce::dontSendNotification);

    newVersionLink.setFont (juce::Font (21.0f, juce::Font::plain), false, juce::Justification::centred);
    newVersionLink.setColour (juce::HyperlinkButton::textColourId, findColour (linkColourId));

    FullWindowOverlay::styleLabel (tutorialsLabel, 28.0f, juce::Justification::centred, titleColourId);
    auto tutorialsFont = tutorialsLabel.getFont();
    tutorialsFont.setExtraKerningFactor (0.1f);
    tutorialsLabel.setFont (tutorialsFont);
    tutorialsLabel.setText (TRANS ("labelTutorials").toUpperCase(), juce::dontSendNotification);

    FullWindowOverlay::styleLabel (statusLabel, 19.0f, juce::Justification::centred, textColourId);
    statusLabel.setText (TRANS ("labelDownloadingTutorialLinks"), juce::dontSendNotification);
    FullWindowOverlay::styleLabel (startupLabel, 19.0f, juce::Justification::centred, textColourId);
    startupLabel.setText (TRANS ("labelShowWelcomeScreenOnStartup"), juce::dontSendNotification);

    closeButton.onClick = [this] { hide (false); };
    // Posted: starting the tutorial hides this overlay, which must not go while its button calls.
    firstStepsButton.onClick = [&app = application] { juce::MessageManager::callAsync ([&app] { startTutorial (app); }); };
    whatsNewButton.onClick = [this] { showWhatsNew(); };

    for (auto* part : std::initializer_list<juce::Component*> { &welcomeLabel, &logo, &tutorialsLabel, &startupLabel, &startupSwitch,
                                                                 &whatsNewButton, &firstStepsButton, &closeButton })
        addAndMakeVisible (part);

    // Both start hidden: showNewerVersion() shows the link, and resized() decides on the status
    // text.
    addChildComponent (newVersionLink);
    addChildComponent (statusLabel);

    juce::WeakReference<WelcomeOverlay> weakThis (this);

    // Without a content server the built-in list would only offer links to pages that nothing here
    // can show: the overlay says what the videos need instead.
    if (applicationToUse.getModel().getSettings().dynamicContentEndpoint.get().isEmpty())
    {
        // tutorialList stays null in this branch, so no rows appear and resized() keeps this text
        // visible.
        statusLabel.setText (TRANS ("labelTutorialVideosNeedContentServer"), juce::dontSendNotification);
    }
    else
    {
        // The overlay may be gone before this message is handled, hence the check before a member
        // is touched.
        juce::MessageManager::callAsync ([weakThis] {
            if (auto* self = weakThis.get())
            {
                // Stored before request() is called, because tutorialListUpdated() stops at a null
                // list and would show no columns.
                self->tutorialList = std::make_unique<TutorialVideos> (self->application.getThreadPool(),
                                                                       self->application.getModel().getSettings().dynamicContentEndpoint.get(),
                                                                       [weakThis] {
                                                                           if (auto* overlay = weakThis.get())
                                                                               overlay->tutorialListUpdated();
                                                                       });
                self->tutorialList->request();
            }
        });
    }

    // Asked with or without an endpoint; an answer that comes after the overlay has gone is
    // dropped.
    versionChecker.fetchLatestVersion ([weakThis] (const VersionChecker::LatestVersion& latest) {
        if (auto* self = weakThis.get())
            self->showNewerVersion (latest);
    });
}

WelcomeOverlay::~WelcomeOverlay()
{
    // The links go before the list whose rows they show.
    linkLists.clear();
    tutorialList.reset();
}

velmora::OverlayPlacer::HideToken WelcomeOverlay::show (Application& application)
{
    return StartupOverlayParts::show (application, std::make_unique<WelcomeOverlay> (application));
}

void WelcomeOverlay::showNewerVersion (const VersionChecker::LatestVersion& latest)
{
    if (! latest.isNewer)
        return;

    newVersionLink.setButtonText ("Lirado " + juce::String (latest.version.toString()) + " is available!");
    newVersionLink.setURL (latest.url);
    newVersionLink.setVisible (true);
    // Making a child visible does not lay out its parent. The link must be visible before this
    // call, since resized() reads that state: it then takes 70 pixels, 35 of margin and 35 of
    // height, from the flexible parts.
    resized();
}

void WelcomeOverlay::showWhatsNew()
{
    // Only made invisible: the object stays with its columns, and the callback shows it again. The
    // callback holds a weak reference because this overlay can be destroyed in the meantime.
    setVisible (false);
    juce::WeakReference<WelcomeOverlay> weakThis (this);

    WhatsNewOverlay::show (application, [weakThis] {
        if (auto* self = weakThis.get())
            self->setVisible (true);
    });
}

void WelcomeOverlay::tutorialListUpdated()
{
    for (auto& list : linkLists)
        removeChildComponent (list.get());

    linkLists.clear();

    if (tutorialList == nullptr)
        return;

    const auto textColour = findColour (textColourId);

    for (const auto& group : tutorialList->getGroups())
    {
        auto list = std::make_unique<HyperlinkList>();
        list->setTitle (group.title);
        list->onNotOpened = [&app = application] (const juce::URL& address) { tellLinkNotOpened (app, address); };

        for (const auto& item : group.items)
            list->addLink ({ item.title, item.address, item.type, item.length, {}, textColour });

        // A group without links gives an empty column. It is still kept in linkLists, so index 2
        // remains the third group, but it is not made a child.
        if (! list->isEmpty())
            addAndMakeVisible (*list);

        linkLists.push_back (std::move (list));
    }

    if (linkLists.empty())
        statusLabel.setText (TRANS ("labelNoTutorialsAvailable"), juce::dontSendNotification);

    resized();
}

// Lays out everything anew from the current state: which columns have rows and whether the version
// link is visible. Code that changes either must call this afterwards.
void WelcomeOverlay::resized()
{
    bool anyRows = false;

    juce::FlexBox linksRow;
    // Equal spacers at both ends centre the columns. Columns of 300 and 200 with their 10-pixel
    // side margins use 540, so a width of 1000 leaves 230 on each side.
    linksRow.items.add (juce::FlexItem().withFlex (1.0f));

    for (auto& list : linkLists)
    {
        if (list->isEmpty())
            continue;

        anyRows = true;
        linksRow.items.add (juce::FlexItem (*list)
                                .withWidth ((float) list->getPreferredWidth())
                                .withMargin ({ 0.0f, 10.0f, 0.0f, 10.0f }));
    }

    linksRow.items.add (juce::FlexItem().withFlex (1.0f));
    statusLabel.setVisible (! anyRows);

    juce::FlexBox buttonRow;
    buttonRow.justifyContent = juce::FlexBox::JustifyContent::center;
    buttonRow.items.add (juce::FlexItem (closeButton).withWidth (140.0f));
    buttonRow.items.add (juce::FlexItem().withWidth (20.0f));
    buttonRow.items.add (juce::FlexItem (firstStepsButton).withWidth (140.0f));
    buttonRow.items.add (juce::FlexItem().withWidth (20.0f));
    buttonRow.items.add (juce::FlexItem (whatsNewButton).withWidth (140.0f));

    juce::FlexBox startupRow;
    startupRow.alignItems = juce::FlexBox::AlignItems::center;
    startupRow.items.add (juce::FlexItem().withFlex (1.0f));
    // The label gets just its measured text width, so text and switch stay together in the middle
    // whatever the language.
    startupRow.items.add (juce::FlexItem (startupLabel).withWidth ((float) StartupOverlayParts::getTextWidth (startupLabel)).withHeight (28.0f));
    startupRow.items.add (juce::FlexItem (startupSwitch).withWidth (64.0f).withHeight (28.0f));
    startupRow.items.add (juce::FlexItem().withFlex (1.0f));

    // Fixed rows use 298 pixels without the version link; the rest is split 1:3:1 between the top
    // spacer, the links or status, and the spacer under the buttons. At a height of 798 the shares
    // are 100, 300 and 100.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem (welcomeLabel).withHeight (35.0f));
    column.items.add (juce::FlexItem (logo).withHeight (35.0f));

    if (newVersionLink.isVisible())
        column.items.add (juce::FlexItem (newVersionLink)
                              .withHeight (35.0f)
                              .withWidth (500.0f)
                              .withAlignSelf (juce::FlexItem::AlignSelf::center)
                              .withMargin ({ 35.0f, 0.0f, 0.0f, 0.0f }));
    else
        column.items.add (juce::FlexItem().withHeight (0.0f));

    column.items.add (juce::FlexItem().withHeight (35.0f));
    column.items.add (juce::FlexItem (tutorialsLabel).withHeight (35.0f));
    column.items.add (juce::FlexItem().withHeight (15.0f));

    // The status and the links take the same room: the links come a moment after the overlay shows,
    // and buttons that moved then would take a click meant for them somewhere else.
    if (anyRows)
        column.items.add (juce::FlexItem (linksRow).withFlex (3.0f));
    else
        column.items.add (juce::FlexItem (statusLabel).withFlex (3.0f));

    column.items.add (juce::FlexItem().withHeight (35.0f));
    column.items.add (juce::FlexItem (buttonRow).withHeight (44.0f));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem (startupRow).withHeight (28.0f).withMargin ({ 18.0f, 0.0f, 18.0f, 0.0f }));
    // The items hold the nested boxes by address, so those must be complete and still alive here;
    // this one call lays out the nested rows too.
    column.performLayout (getLocalBounds());
}

bool WelcomeOverlay::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key unhandled, so it can go on to the parent.
    if (! isUnmodifiedKey (key, juce::KeyPress::escapeKey))
        return false;

    hide (false);
    return true;
}
} // namespace velmora::Lirado
