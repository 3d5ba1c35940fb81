/*
 * Puts a title and two buttons around an embedded settings page and reports when the user is done.
 * The page's change callback enables OK; OK stores the page's selection and then takes the same
 * closing path as Cancel. Closing is always posted to the message loop, so the button's click
 * handler has returned before the owner can delete the overlay.
 */
#include "overlays/SelectPluginOverlay.h"

#include "overlays/FullWindowOverlay.h"
#include "overlays/preferences/SettingRows.h"

namespace velmora::Lirado
{
SelectPluginOverlay::SelectPluginOverlay (ControllerHost& application, std::function<void()> onCloseToUse)
    : onClose (std::move (onCloseToUse)),
      page (application, false, [this] { okButton.setEnabled (true); })
{
    setName ("SelectPluginOverlay");
    titleLabel.setText (Features::Preferences::toUpperCaseAllLetters (TRANS ("labelSelectPluginLabel")), juce::dontSendNotification);
    FullWindowOverlay::styleLabel (titleLabel, 28.0f, juce::Justification::centred, 0x3000054);

    okButton.setButtonText (TRANS ("labelOk"));
    okButton.setEnabled (false);
    okButton.onClick = [this]
    {
        // Stored before the close is posted, because the page goes away with the overlay.
        page.applySelection();
        postClose();
    };
    cancelButton.setButtonText (TRANS ("labelCancel"));
    cancelButton.onClick = [this] { postClose(); };

    for (auto* part : std::initializer_list<juce::Component*> { &titleLabel, &page, &okButton, &cancelButton })
        addAndMakeVisible (*part);
}

SelectPluginOverlay::~SelectPluginOverlay() = default;

void SelectPluginOverlay::postClose()
{
    // The callback usually deletes this overlay: it runs later, and not at all once the overlay is gone.
    juce::MessageManager::callAsync ([overlay = juce::Component::SafePointer<SelectPluginOverlay> (this)]
                                     {
                                         if (overlay != nullptr && overlay->onClose != nullptr)
                                         {
                                             // Called through a copy: deleting the overlay inside
                                             // the callback destroys the onClose member, which
                                             // must not be the function still running.
                                             auto callback = overlay->onClose;
                                             callback();
                                         }
                                     });
}

void SelectPluginOverlay::paint (juce::Graphics& g)
{
    // Forces full opacity whatever alpha the colour carries, so nothing behind shows through.
    g.fillAll (findColour (0x3000000).withAlpha (1.0f));
}

void SelectPluginOverlay::resized()
{
    juce::FlexBox buttons;
    buttons.flexDirection = juce::FlexBox::Direction::row;
    buttons.items.add (juce::FlexItem (okButton).withWidth (80.0f).withHeight (35.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));
    buttons.items.add (juce::FlexItem().withWidth (30.0f));
    buttons.items.add (juce::FlexItem (cancelButton).withWidth (80.0f).withHeight (35.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    // The flexible items at both ends centre the block vertically. The fixed parts add up to 160
    // units plus the page: a page 200 high in a height of 760 leaves 400, so 200 above and 200
    // below.
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem().withHeight (35.0f));
    column.items.add (juce::FlexItem (titleLabel).withHeight (35.0f));
    column.items.add (juce::FlexItem().withHeight (20.0f));
    column.items.add (juce::FlexItem (page).withHeight ((float) page.getContentHeight()).withWidth (670.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withHeight (35.0f));
    // The width is the sum of the row: 80 + 30 + 80 = 190. The item only refers to the nested box,
    // which must therefore live until performLayout has run.
    column.items.add (juce::FlexItem (buttons).withHeight (35.0f).withWidth (190.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.performLayout (getLocalBounds());
}
} // namespace velmora::Lirado
