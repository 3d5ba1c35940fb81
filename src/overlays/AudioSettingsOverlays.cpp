/*
 * Builds the two start-up overlays that wrap the audio settings page, one for a device that failed
 * to open and one for the first start. Each constructor fills and adds the parts, and `resized`
 * stacks them in one flex column through the small helpers below. The page decides its own height:
 * it reports a change through `onContentHeightChanged`, which runs `resized` again to read
 * `getContentHeight` afresh. The failure overlay also measures its wrapped message, and drops it
 * from the column once the page reports the problem taken down.
 */
#include "overlays/AudioSettingsOverlays.h"

#include "overlays/AboutOverlay.h"
#include "overlays/FullWindowOverlay.h"
#include "overlays/preferences/SettingRows.h"

namespace velmora::Lirado
{
namespace
{
constexpr int backgroundColourId = 0x3000000;
constexpr int textColourId = 0x3000054;

void styleLabel (juce::Label& label, const juce::String& text, float fontHeight)
{
    label.setText (text, juce::dontSendNotification);
    FullWindowOverlay::styleLabel (label, fontHeight, juce::Justification::centred, textColourId);
}

juce::FlexItem space (float height)
{
    return juce::FlexItem().withHeight (height);
}

// Takes a share of the height that the fixed items leave, but at least 10 pixels. One at each end
// of a column centres what lies between them.
juce::FlexItem growingSpace()
{
    return juce::FlexItem().withFlex (1.0f).withMinHeight (10.0f);
}

// Keeps the given width in the middle of the column; items made without a width stretch across the
// whole overlay instead.
juce::FlexItem centred (juce::Component& component, float width, float height)
{
    return juce::FlexItem (component).withWidth (width).withHeight (height).withAlignSelf (juce::FlexItem::AlignSelf::center);
}

// Spacer items carry no component and only take up room; for the others `performLayout` sets the
// component's bounds.
void layOutColumn (juce::Component& owner, juce::Array<juce::FlexItem> items)
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items = std::move (items);
    column.performLayout (owner.getLocalBounds());
}
} // namespace

//==============================================================================
ChangeAudioSettingsOverlay::ChangeAudioSettingsOverlay (ControllerHost& application, const juce::String& errorText)
    : page (application)
{
    setName ("ChangeAudioSettingsOverlay");
    const auto colour = findColour (textColourId);
    // With an error text the message ends in a colon and the text starts on a new line; with an
    // empty one it just ends in a full stop.
    const auto message = TRANS ("msgAudioSetupProblem") + (errorText.isNotEmpty() ? ":\n" + errorText : juce::String ("."));
    styleLabel (titleLabel, Features::Preferences::toUpperCaseAllLetters (TRANS ("errorInitializingAudioDevice")), 28.0f);
    styleLabel (messageLabel, message, 20.0f);
    styleLabel (hintLabel, TRANS ("msgCheckAudioSetup"), 20.0f);
    // `getMessageHeight` wraps the text at the full overlay width, so a border here would make the
    // label wrap earlier than measured and need more lines than it has room for.
    messageLabel.setBorderSize ({});
    page.setLabelColours (colour);
    page.onContentHeightChanged = [this] { resized(); };

    // Once a device plays again the start-up's failure is past: its message and the hint go with the
    // page's own problem line, whatever brought the device back.
    page.onProblemTakenDown = [this]
    {
        messageLabel.setVisible (false);
        hintLabel.setVisible (false);
        resized();
    };

    closeButton.setButtonText (TRANS ("labelClose"));
    closeButton.onClick = [this] { hide (true); };

    for (auto* part : std::initializer_list<juce::Component*> { &titleLabel, &messageLabel, &hintLabel, &page, &closeButton })
        addAndMakeVisible (*part);
}

ChangeAudioSettingsOverlay::~ChangeAudioSettingsOverlay()
{
    // `closeButton` is declared after `page` and so is destroyed before it. Without these resets,
    // a callback fired while the page is being destroyed would lay out a button that no longer
    // exists.
    page.onContentHeightChanged = nullptr;
    page.onProblemTakenDown = nullptr;
}

int ChangeAudioSettingsOverlay::getMessageHeight() const
{
    // The label spans the overlay's width and wraps its lines there, the way it draws them.
    juce::GlyphArrangement lines;
    // Uses the label's own font and justification, so the measured line breaks depend on the
    // current width; call it again after a resize.
    lines.addJustifiedText (messageLabel.getFont(), messageLabel.getText(), 0.0f, 0.0f, (float) getWidth(), messageLabel.getJustificationType());
    return juce::roundToInt (lines.getBoundingBox (0, -1, false).getHeight());
}

void ChangeAudioSettingsOverlay::paint (juce::Graphics& g)
{
    // Forces full opacity whatever alpha the scheme colour has, so nothing behind the overlay
    // shines through.
    g.fillAll (findColour (backgroundColourId).withAlpha (1.0f));
}

void ChangeAudioSettingsOverlay::resized()
{
    juce::Array<juce::FlexItem> items { growingSpace(), juce::FlexItem (titleLabel).withHeight (35.0f) };

    // The flex box takes no notice of visibility, so hidden labels must be left out here or they
    // would leave a gap. Example without them: title 35, gap 20, a page of 300, gap 35 and button
    // 35 make 425; in an overlay 625 high each growing space gets 100.
    if (messageLabel.isVisible())
        items.addArray ({ space (20.0f), juce::FlexItem (messageLabel).withHeight ((float) getMessageHeight()), space (20.0f),
                          juce::FlexItem (hintLabel).withHeight (35.0f) });
    else
        items.add (space (20.0f));

    items.addArray ({ centred (page, 670.0f, (float) page.getContentHeight()), space (35.0f), centred (closeButton, 150.0f, 35.0f),
                      growingSpace() });
    layOutColumn (*this, std::move (items));
}

//==============================================================================
InitialAudioSettingsOverlay::InitialAudioSettingsOverlay (ControllerHost& application)
    : logo (AboutOverlay::makeLogoOptions()),
      page (application)
{
    setName ("InitialAudioSettingsOverlay");
    const auto colour = findColour (textColourId);
    styleLabel (welcomeLabel, Features::Preferences::toUpperCaseAllLetters (TRANS ("labelWelcome")), 28.0f);
    styleLabel (setupLabel, Features::Preferences::toUpperCaseAllLetters (TRANS ("labelInitialAudioSetup")), 28.0f);
    styleLabel (messageLabel, TRANS ("msgConfigureAudioSetup"), 20.0f);
    page.setLabelColours (colour);
    // The switch for the system's devices changes the page's height while the overlay stands.
    page.onContentHeightChanged = [this] { resized(); };

    nextButton.setButtonText (TRANS ("labelNext"));
    nextButton.onClick = [this] { hide (true); };

    for (auto* part : std::initializer_list<juce::Component*> { &welcomeLabel, &logo, &setupLabel, &messageLabel, &page, &nextButton })
        addAndMakeVisible (*part);
}

InitialAudioSettingsOverlay::~InitialAudioSettingsOverlay()
{
    // As in the other overlay, the button is destroyed before the page, so the page must not call
    // `resized` from then on.
    page.onContentHeightChanged = nullptr;
}

void InitialAudioSettingsOverlay::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId).withAlpha (1.0f));
}

void InitialAudioSettingsOverlay::resized()
{
    // The fixed rows and gaps add up to 265 besides the page. With a page of 300 in an overlay 765
    // high, 200 remain and each end spacer takes 100. These spacers have no minimum and may shrink
    // to nothing.
    layOutColumn (*this, { juce::FlexItem().withFlex (1.0f),
                           juce::FlexItem (welcomeLabel).withHeight (35.0f),
                           juce::FlexItem (logo).withHeight (35.0f),
                           space (35.0f),
                           juce::FlexItem (setupLabel).withHeight (35.0f),
                           space (20.0f),
                           juce::FlexItem (messageLabel).withHeight (35.0f),
                           centred (page, 670.0f, (float) page.getContentHeight()),
                           space (35.0f),
                           centred (nextButton, 150.0f, 35.0f),
                           juce::FlexItem().withFlex (1.0f) });
}
} // namespace velmora::Lirado
