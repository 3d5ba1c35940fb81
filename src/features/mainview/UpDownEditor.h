#pragma once

#include "appearance/IconButton.h"
#include "features/mainview/LabelAlignedToBaseline.h"
#include "kit/ColoredBox.h"
#include "kit/UpDownEditorMouseInteraction.h"

namespace velmora::Lirado
{
/** Options of the up and down chevron buttons of `UpDownEditor`: name "Up" or "Down", the active
    icon set's "ChevXSup0" or "ChevXSdown0" in colour id 0x3000057, placed at the right. */
Appearance::IconButton::Options makeUpDownEditorButtonOptions (bool up);

/** A small editor that shows one value in a label with a pair of chevrons and lets the user step it:
    the upper half of the editor steps up, the lower half down; a held half repeats (after 300 ms,
    then every 100 ms, speeding up to every 20 ms); a drag steps once per centimetre and the wheel
    steps too. It owns no value: the owner sets the label's content and the buttons' click callbacks
    (one click, one step). The members are public for that. [message thread] */
template <typename LabelType>
class UpDownEditor : public velmora::ColoredBox
{
public:
    /** An editor filled with `boxColourId`; with `invertHorizontalDrag` a rightward drag steps up. */
    UpDownEditor (int boxColourId, bool invertHorizontalDrag)
        : velmora::ColoredBox (boxColourId),
          upButton (makeUpDownEditorButtonOptions (true)),
          downButton (makeUpDownEditorButtonOptions (false)),
          mouseInteraction (upButton, downButton, invertHorizontalDrag)
    {
        // The buttons lie above the label and cover the editor: every click lands on one of them.
        addAndMakeVisible (label);

        for (auto* button : { &upButton, &downButton })
        {
            addAndMakeVisible (*button);
            button->setEdgeIndent (8);
            button->addMouseListener (&mouseInteraction, true);
            button->setRepeatSpeed (300, 100, 20);
        }
    }

    ~UpDownEditor() override
    {
        upButton.removeMouseListener (&mouseInteraction);
        downButton.removeMouseListener (&mouseInteraction);
    }

    void resized() override
    {
        const auto bounds = getLocalBounds().toFloat();

        juce::FlexBox buttons;
        buttons.flexDirection = juce::FlexBox::Direction::column;
        buttons.items.add (juce::FlexItem (upButton).withFlex (1.0f));
        buttons.items.add (juce::FlexItem (downButton).withFlex (1.0f));
        buttons.performLayout (bounds);

        juce::FlexBox row;
        row.flexDirection = juce::FlexBox::Direction::row;
        row.items.add (juce::FlexItem (label).withFlex (1.0f));
        row.items.add (juce::FlexItem().withWidth (0.6f * bounds.getHeight()));
        row.performLayout (bounds);
    }

    /** The value's label, below the buttons. */
    LabelType label;
    /** Steps up; covers the upper half. */
    Appearance::IconButton upButton;
    /** Steps down; covers the lower half. */
    Appearance::IconButton downButton;
    /** Drag and wheel stepping through the two buttons. */
    velmora::UpDownEditorMouseInteraction mouseInteraction;

private:
    JUCE_DECLARE_NON_COPYABLE (UpDownEditor)
};

extern template class UpDownEditor<velmora::LabelWithoutTextEditorPopup>;
extern template class UpDownEditor<velmora::LabelAlignedToBaseline>;

namespace Features::MainView
{
/** The up-down editor of the project sidebar: a plain label (24 pt, never squeezed) on an item
    background whose frame brightens while the mouse is over the editor or any of its parts.
    [message thread] */
class SidebarUpDownEditor : public UpDownEditor<velmora::LabelWithoutTextEditorPopup>
{
public:
    SidebarUpDownEditor();
    ~SidebarUpDownEditor() override;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
};
} // namespace Features::MainView
} // namespace velmora::Lirado
