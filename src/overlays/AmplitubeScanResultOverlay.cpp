/*
 * Presents one of four outcomes of a plug-in search as a title, further text or a link, and
 * buttons. The Impl constructor picks the outcome once and adds just the parts that belong to it;
 * a part that was not added stays invisible. From then on visibility is the shared state: layOut()
 * reads it to decide which rows to build, without looking at the status again. The Yes button
 * writes the found plug-in into the settings before hiding, while the close button and Escape only
 * hide.
 */
#include "overlays/AmplitubeScanResultOverlay.h"

#include "appearance/TextButtons.h"
#include "model/Model.h"
#include "overlays/ShowOnStartupButton.h"

namespace velmora::Lirado
{
namespace
{
constexpr int titleColourId = 0x3000054;
constexpr int captionColourId = 0x3000055;
} // namespace

// Holds the child components and the result. It is a member of the overlay and is therefore
// destroyed before the overlay's Component base, so the children detach from a parent that still
// exists.
class AmplitubeScanResultOverlay::Impl
{
public:
    Impl (AmplitubeScanResultOverlay& ownerToUse, velmora::ApplicationContext& applicationToUse, AmplitubeScanResult resultToUse)
        : owner (ownerToUse),
          application (applicationToUse),
          result (std::move (resultToUse)),
          showOnStartupToggle (applicationToUse.getModel().getSettings().searchForAmplitubeOnStartup)
    {
        styleLabel (titleLabel, 28.0f, juce::Justification::centred, titleColourId);
        styleLabel (detailLabel, 20.0f, juce::Justification::centred, titleColourId);
        styleLabel (toggleCaption, 19.0f, juce::Justification::centred, captionColourId);
        toggleCaption.setText (TRANS ("labelSearchForAmplitubeOnStartupToggle"), juce::dontSendNotification);
        vendorLink.setButtonText (TRANS ("labelGetAmplitube"));
        vendorLink.setFont (juce::Font (20.0f), false, juce::Justification (juce::Justification::centredTop));
        vendorLink.setURL (juce::URL (getVendorLinkAddress()));

        // The close button belongs to every outcome, so it is set up before the switch; the found
        // case only changes its text to the answer No.
        closeButton.setButtonText (TRANS ("labelClose"));
        closeButton.onClick = [this] { owner.hide (false); };
        owner.addAndMakeVisible (closeButton);

        switch (result.status)
        {
            case AmplitubeScanResult::found:
                titleLabel.setText (TRANS ("labelAmplitubeFound"), juce::dontSendNotification);
                detailLabel.setText (TRANS ("labelShouldUseAmplitubeAsDefault"), juce::dontSendNotification);
                closeButton.setButtonText (TRANS ("labelNo"));
                yesButton.setButtonText (TRANS ("labelYes"));
                // The description is stored before hide(), so a callback that runs on hiding
                // already sees the new default. The lambda runs long after the constructor, which
                // is why it reads the result member and not the moved-from parameter.
                yesButton.onClick = [this]
                {
                    application.getModel().getSettings().defaultPluginDescription = result.pluginDescription;
                    owner.hide (false);
                };
                // The startup switch and its caption are left out here, so layOut() adds no bottom
                // row for this outcome.
                for (auto* part : std::initializer_list<juce::Component*> { &titleLabel, &detailLabel, &yesButton })
                    owner.addAndMakeVisible (*part);
                break;

            case AmplitubeScanResult::installationDefect:
                titleLabel.setText (TRANS ("labelAmplitubeInstallationDefect"), juce::dontSendNotification);
                detailLabel.setText (TRANS ("labelTryReinstallingAmplitube"), juce::dontSendNotification);
                for (auto* part : std::initializer_list<juce::Component*> { &titleLabel, &detailLabel, &toggleCaption, &showOnStartupToggle })
                    owner.addAndMakeVisible (*part);
                break;

            case AmplitubeScanResult::stoppedAtTimeLimit:
                titleLabel.setText (TRANS ("labelAmplitubeSearchStopped"), juce::dontSendNotification);
                detailLabel.setText (TRANS ("labelAmplitubeSearchStoppedDetail"), juce::dontSendNotification);
                for (auto* part : std::initializer_list<juce::Component*> { &titleLabel, &detailLabel, &toggleCaption, &showOnStartupToggle })
                    owner.addAndMakeVisible (*part);
                break;

            // Every status without a case of its own ends here and is reported as not installed.
            // The vendor link takes the place of the detail label, which is never added.
            default:
                titleLabel.setText (TRANS ("labelAmplitubeNotInstalled"), juce::dontSendNotification);
                for (auto* part : std::initializer_list<juce::Component*> { &titleLabel, &vendorLink, &toggleCaption, &showOnStartupToggle })
                    owner.addAndMakeVisible (*part);
                break;
        }
    }

    void layOut()
    {
        // Equal flexible spacers at both ends centre the buttons. Close alone takes 140; with Yes
        // to its right the group is 140 + 20 + 140 = 300 wide.
        juce::FlexBox buttons;
        buttons.flexDirection = juce::FlexBox::Direction::row;
        buttons.items.add (juce::FlexItem().withFlex (1.0f));
        buttons.items.add (juce::FlexItem (closeButton).withWidth (140.0f));

        if (yesButton.isVisible())
        {
            buttons.items.add (juce::FlexItem().withWidth (20.0f));
            buttons.items.add (juce::FlexItem (yesButton).withWidth (140.0f));
        }

        buttons.items.add (juce::FlexItem().withFlex (1.0f));

        juce::FlexBox toggleRow;
        toggleRow.flexDirection = juce::FlexBox::Direction::row;
        toggleRow.items.add (juce::FlexItem().withFlex (1.0f));
        // A tenth more than the measured text leaves the label some slack: a caption measuring 200
        // gets 220.
        toggleRow.items.add (juce::FlexItem (toggleCaption).withWidth (1.1f * (float) toggleCaption.getFont().getStringWidth (toggleCaption.getText())));
        toggleRow.items.add (juce::FlexItem (showOnStartupToggle).withWidth (64.0f).withHeight (28.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));
        toggleRow.items.add (juce::FlexItem().withFlex (1.0f));

        juce::FlexBox column;
        column.flexDirection = juce::FlexBox::Direction::column;
        column.items.add (juce::FlexItem().withFlex (1.0f));
        column.items.add (juce::FlexItem (titleLabel).withHeight (35.0f));

        // Detail and link each bring their own gap of 35, so a hidden one leaves no hole. Each
        // outcome shows exactly one of them, which keeps the block at 35 + 70 + 15 + 35 + 44 = 199
        // high.
        if (detailLabel.isVisible())
        {
            column.items.add (juce::FlexItem().withHeight (35.0f));
            column.items.add (juce::FlexItem (detailLabel).withHeight (35.0f));
        }

        if (vendorLink.isVisible())
        {
            column.items.add (juce::FlexItem().withHeight (35.0f));
            column.items.add (juce::FlexItem (vendorLink).withHeight (35.0f));
        }

        column.items.add (juce::FlexItem().withHeight (15.0f));
        column.items.add (juce::FlexItem().withHeight (35.0f));
        // The item refers to the nested box and does not copy it, so buttons, like toggleRow, must
        // live until performLayout() has run.
        column.items.add (juce::FlexItem (buttons).withHeight (44.0f));
        column.items.add (juce::FlexItem().withFlex (1.0f));

        // Coming after the last flexible spacer, this row sits at the bottom edge instead of in
        // the centred block. With its margins it takes 18 + 28 + 18 = 64, which the spacers lose.
        if (showOnStartupToggle.isVisible())
            column.items.add (juce::FlexItem (toggleRow).withHeight (28.0f).withMargin ({ 18.0f, 0.0f, 18.0f, 0.0f }));

        column.performLayout (owner.getLocalBounds());
    }

    AmplitubeScanResultOverlay& owner;
    velmora::ApplicationContext& application;
    // Kept for the life of the overlay because the Yes button needs the plug-in description when
    // it is clicked.
    AmplitubeScanResult result;
    juce::Label titleLabel, detailLabel;
    LinkButton vendorLink;
    juce::Label toggleCaption;
    ShowOnStartupButton showOnStartupToggle;
    Appearance::OverlayButton yesButton, closeButton;
};

//==============================================================================
const char* AmplitubeScanResultOverlay::getVendorLinkAddress() noexcept
{
    return "https://duckduckgo.com/?q=Amplitube+guitar+amplifier+plug-in";
}

velmora::OverlayPlacer::HideToken AmplitubeScanResultOverlay::show (velmora::ApplicationContext& application, AmplitubeScanResult result,
                                                                    std::function<void()> onHidden, std::function<void (const juce::URL&)> openLink)
{
    return showFullWindow (application, create (application, std::move (result), std::move (openLink)), std::move (onHidden));
}

std::unique_ptr<AmplitubeScanResultOverlay> AmplitubeScanResultOverlay::create (velmora::ApplicationContext& application, AmplitubeScanResult result,
                                                                                std::function<void (const juce::URL&)> openLink)
{
    // The opener is attached only here; an overlay made directly through its constructor has to be
    // given one through getVendorLink().
    auto overlay = std::make_unique<AmplitubeScanResultOverlay> (application, std::move (result));
    overlay->getVendorLink().onOpen = std::move (openLink);
    return overlay;
}

AmplitubeScanResultOverlay::AmplitubeScanResultOverlay (velmora::ApplicationContext& application, AmplitubeScanResult result)
    : FullWindowOverlay (application)
{
    setName ("AmplitubeScanResultOverlay");
    // Impl adds children to this object while it is being built, so the FullWindowOverlay base
    // must be complete by then, as it is in the constructor body.
    impl = std::make_unique<Impl> (*this, application, std::move (result));
}

// Defined here because the unique_ptr needs the complete Impl type to delete it; the header only
// declares that class.
AmplitubeScanResultOverlay::~AmplitubeScanResultOverlay() = default;

// These accessors work in every outcome, since all parts are constructed even when they are not
// added; isVisible() tells which are in use. The references last as long as the overlay.
juce::Label& AmplitubeScanResultOverlay::getTitleLabel() noexcept { return impl->titleLabel; }
juce::Label& AmplitubeScanResultOverlay::getDetailLabel() noexcept { return impl->detailLabel; }
LinkButton& AmplitubeScanResultOverlay::getVendorLink() noexcept { return impl->vendorLink; }
juce::Label& AmplitubeScanResultOverlay::getToggleCaption() noexcept { return impl->toggleCaption; }
ShowOnStartupButton& AmplitubeScanResultOverlay::getStartupToggle() noexcept { return impl->showOnStartupToggle; }
juce::Button& AmplitubeScanResultOverlay::getYesButton() noexcept { return impl->yesButton; }
juce::Button& AmplitubeScanResultOverlay::getCloseButton() noexcept { return impl->closeButton; }

bool AmplitubeScanResultOverlay::keyPressed (const juce::KeyPress& key)
{
    if (! isUnmodifiedKey (key, juce::KeyPress::escapeKey))
        return false;

    // Escape in the found outcome counts as No: the default plug-in stays as it was.
    hide (false);
    return true;
}

void AmplitubeScanResultOverlay::resized()
{
    // The pointer stays null until the Impl constructor has returned, so a resize that arrives
    // before then is skipped.
    if (impl != nullptr)
        impl->layOut();
}
} // namespace velmora::Lirado
