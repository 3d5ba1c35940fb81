/*
 * Builds the heading of a collapsible group: an upper-case title, a chevron button and a thin line
 * below. A click flips the button's own toggle state and is then passed on through `onToggle`;
 * nothing is folded here, so that is up to whoever sets the callback. The children are placed in
 * resized, and the line paints itself.
 */
#include "overlays/preferences/GroupHeader.h"

#include "appearance/Icons.h"
#include "overlays/preferences/SettingRows.h"

namespace velmora::Lirado::Features::Preferences
{
namespace
{
constexpr int headerColourId = 0x3000048;
constexpr int headerLineColourId = 0x3000049;

Appearance::IconButton::Options makeCollapseOptions()
{
    // Both icons use one colour id, so their direction alone tells them apart.
    Appearance::IconButton::Options options;
    options.name = "Collapse";
    options.normalSvg = Appearance::ThemeIcons.ChevronDown;
    options.secondSvg = Appearance::ThemeIcons.ChevronUp;
    options.normalColourId = headerColourId;
    options.secondColourId = headerColourId;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.secondIsHoverImage = false;
    options.justification = juce::Justification::centred;
    return options;
}
} // namespace

//==============================================================================
GroupHeader::GroupHeader (const juce::String& title, bool expanded) : collapseButton (makeCollapseOptions())
{
    titleLabel.setText (toUpperCaseAllLetters (title), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (23.0f).withTypefaceStyle ("Light"));
    // Copied into the label once, whereas the line looks its colour up at every paint.
    titleLabel.setColour (juce::Label::textColourId, findColour (headerColourId));
    // A scale of 1 keeps a long title from being squeezed; it is truncated instead.
    titleLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titleLabel);

    // The state flips before onClick runs, so a handler sees the new one.
    collapseButton.setClickingTogglesState (true);
    collapseButton.setToggleState (expanded, juce::dontSendNotification);
    collapseButton.onClick = [this]
    {
        if (onToggle != nullptr)
            onToggle();
    };
    addAndMakeVisible (collapseButton);
    addAndMakeVisible (separator);
}

void GroupHeader::resized()
{
    juce::FlexBox line;
    line.flexDirection = juce::FlexBox::Direction::row;
    line.items.add (juce::FlexItem (titleLabel).withFlex (1.0f));
    line.items.add (juce::FlexItem (collapseButton).withWidth (30.0f));

    auto bounds = getLocalBounds();
    // Taken off first, because this shrinks `bounds`: at a height of 40 the title and button share
    // the upper 38.
    const auto lineArea = bounds.removeFromBottom (2);
    line.performLayout (bounds);
    separator.setBounds (lineArea);
}

void GroupHeader::Line::paint (juce::Graphics& g)
{
    g.setColour (findColour (headerLineColourId));
    // Fills the upper pixel row of the two reserved.
    g.fillRect (getLocalBounds().removeFromTop (1));
}
} // namespace velmora::Lirado::Features::Preferences
