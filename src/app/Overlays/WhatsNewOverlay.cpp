/*
 * Shows what version 1.2 brought. WhatsNewOverlay::show() builds the overlay and hands it, with
 * the callback for its closing, to StartupOverlayParts::show(). The overlay owns one page
 * component and lays it out above the close button and the start-up switch; when the page is given
 * its size, its own resized() places the texts and links in a centred block. The texts are set
 * once in the constructors. The page must be created before the overlay gets a size, because the
 * overlay's layout uses it without a check.
 */
#include "app/Overlays/WhatsNewOverlay.h"

#include "app/Application.h"
#include "model/Model.h"

namespace velmora::Lirado
{
namespace
{
constexpr int pageColourId = 0x3000054;
constexpr int startupLabelColourId = 0x3000055;

// Gives a link its text, address and look. Passing false to setFont keeps the size at 20 rather
// than fitting it to the button's height, and centredTop puts the text at the top of its row.
void styleLink (WebLinkButton& link, const juce::String& text, const juce::String& address)
{
    link.setButtonText (text);
    link.setURL (juce::URL (address));
    link.setFont (juce::Font (20.0f, juce::Font::plain), false, juce::Justification::centredTop);
    link.setColour (juce::HyperlinkButton::textColourId, link.findColour (pageColourId));
}
} // namespace

WhatsNew_1_2_0::WhatsNew_1_2_0()
{
    setName ("WhatsNew_1_2_0");

    FullWindowOverlay::styleLabel (titleLabel, 28.0f, juce::Justification::centred, pageColourId);
    // Comes after styleLabel(), so that this placing wins over the centred one passed there.
    titleLabel.setJustificationType (juce::Justification::centredTop);
    titleLabel.setText (TRANS ("labelWhatsNewInLirado") + " 1.2", juce::dontSendNotification);

    FullWindowOverlay::styleLabel (summaryLabel, 20.0f, juce::Justification::centred, pageColourId);
    // Without the label's own border the bottom-aligned text reaches right down to the lower edge.
    summaryLabel.setBorderSize ({});
    summaryLabel.setJustificationType (juce::Justification::centredBottom);
    summaryLabel.setText ("Lirado 1.2 mainly optimizes the performance\nbut we also added unquantized MIDI editing.", juce::dontSendNotification);

    FullWindowOverlay::styleLabel (leadSheetLabel, 20.0f, juce::Justification::centred, pageColourId);
    leadSheetLabel.setBorderSize ({});
    leadSheetLabel.setJustificationType (juce::Justification::centredBottom);
    leadSheetLabel.setText ("To take full advantage of the lead sheet export feature:", juce::dontSendNotification);

    // Debian 12 packages no ChordPro; the start-up looks for the program on the PATH (SettingsController).
    FullWindowOverlay::styleLabel (installNote, 18.0f, juce::Justification::centred, pageColourId);
    installNote.setJustificationType (juce::Justification::centredTop);
    installNote.setText ("(Debian 12 has no ChordPro package: install it as the installation page describes. "
                         "Lirado looks for chordpro on the PATH when it starts.)",
                         juce::dontSendNotification);

    styleLink (amplifierLink, "Get Amplitube", "https://www.ikmultimedia.com/products/amplitube5/");
    styleLink (chordProLink, "Get ChordPro", "https://www.chordpro.org/chordpro/chordpro-installation/");

    for (auto* part : std::initializer_list<juce::Component*> { &titleLabel, &summaryLabel, &amplifierLink, &leadSheetLabel,
                                                                 &chordProLink, &installNote })
        addAndMakeVisible (part);
}

WhatsNew_1_2_0::~WhatsNew_1_2_0() = default;

// Stacks the page as one block with equal spacers above and below. The fixed rows add up to 372
// pixels (32, 70, 45, 115 and 110), so a height of 772 leaves 200 on each side.
void WhatsNew_1_2_0::resized()
{
    juce::FlexBox amplifierBlock;
    amplifierBlock.flexDirection = juce::FlexBox::Direction::column;
    // The spacer pushes the link to the bottom of its block: of 115 pixels, 90 stay empty above
    // the 25 of the link.
    amplifierBlock.items.add (juce::FlexItem().withFlex (1.0f));
    amplifierBlock.items.add (juce::FlexItem (amplifierLink).withHeight (25.0f));

    juce::FlexBox leadSheetBlock;
    leadSheetBlock.flexDirection = juce::FlexBox::Direction::column;
    // The label takes what the link and the note leave: 110 less 30 and 20 gives 60, with its text
    // at the bottom, next to the link.
    leadSheetBlock.items.add (juce::FlexItem (leadSheetLabel).withFlex (1.0f));
    leadSheetBlock.items.add (juce::FlexItem (chordProLink).withHeight (30.0f));
    leadSheetBlock.items.add (juce::FlexItem (installNote).withHeight (20.0f));

    juce::FlexBox block;
    block.flexDirection = juce::FlexBox::Direction::column;
    block.items.add (juce::FlexItem().withFlex (1.0f));
    // The minimum keeps the title at 32 in a low window, where rows without one can be squeezed.
    block.items.add (juce::FlexItem (titleLabel).withMinHeight (32.0f).withHeight (32.0f));
    block.items.add (juce::FlexItem (summaryLabel).withHeight (70.0f));
    block.items.add (juce::FlexItem().withHeight (45.0f));
    block.items.add (juce::FlexItem (amplifierBlock).withHeight (115.0f));
    block.items.add (juce::FlexItem (leadSheetBlock).withHeight (110.0f));
    block.items.add (juce::FlexItem().withFlex (1.0f));

    // Caps the width: a window of 1400 gives 1050 with 175 free on each side, one of 800 is used
    // in full.
    const auto width = juce::jmin (1050, getWidth());
    block.performLayout (getLocalBounds().withSizeKeepingCentre (width, getHeight()));
}

//==============================================================================
WhatsNewOverlay::WhatsNewOverlay (Application& application)
    : FullWindowOverlay (application),
      startupSwitch (application.getModel().getSettings().showWhatsNewScreenOnStartup),
      closeButton (TRANS ("labelClose"))
{
    setName ("WhatsNewOverlay");

    FullWindowOverlay::styleLabel (startupLabel, 19.0f, juce::Justification::centred, startupLabelColourId);
    startupLabel.setText (TRANS ("labelShowWhatsNewScreenOnStartup"), juce::dontSendNotification);
    closeButton.onClick = [this] { hide (false); };

    page = std::make_unique<WhatsNew_1_2_0>();
    addAndMakeVisible (*page);
    addAndMakeVisible (startupLabel);
    addAndMakeVisible (startupSwitch);
    addAndMakeVisible (closeButton);
}

WhatsNewOverlay::~WhatsNewOverlay() = default;

velmora::OverlayPlacer::HideToken WhatsNewOverlay::show (Application& application, std::function<void()> onClosed)
{
    return StartupOverlayParts::show (application, std::make_unique<WhatsNewOverlay> (application), std::move (onClosed));
}

// The page takes the height left by the other rows, which use 233 pixels with the switch row's
// margins: at 733 it gets 500.
void WhatsNewOverlay::resized()
{
    juce::FlexBox buttonRow;
    buttonRow.items.add (juce::FlexItem().withFlex (1.0f));
    buttonRow.items.add (juce::FlexItem (closeButton).withWidth (140.0f));
    buttonRow.items.add (juce::FlexItem().withFlex (1.0f));

    juce::FlexBox startupRow;
    startupRow.alignItems = juce::FlexBox::AlignItems::center;
    startupRow.items.add (juce::FlexItem().withFlex (1.0f));
    startupRow.items.add (juce::FlexItem (startupLabel).withWidth ((float) StartupOverlayParts::getTextWidth (startupLabel)).withHeight (28.0f));
    startupRow.items.add (juce::FlexItem (startupSwitch).withWidth (64.0f).withHeight (28.0f));
    startupRow.items.add (juce::FlexItem().withFlex (1.0f));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem().withHeight (40.0f));
    column.items.add (juce::FlexItem (*page).withFlex (1.0f));
    column.items.add (juce::FlexItem().withHeight (50.0f));
    column.items.add (juce::FlexItem (buttonRow).withHeight (44.0f));
    column.items.add (juce::FlexItem().withHeight (35.0f));
    column.items.add (juce::FlexItem (startupRow).withHeight (28.0f).withMargin ({ 18.0f, 0.0f, 18.0f, 0.0f }));
    column.performLayout (getLocalBounds());
}

bool WhatsNewOverlay::keyPressed (const juce::KeyPress& key)
{
    // Any other key is left unhandled, so it can go on to the parent.
    if (! isUnmodifiedKey (key, juce::KeyPress::escapeKey))
        return false;

    hide (false);
    return true;
}
} // namespace velmora::Lirado
