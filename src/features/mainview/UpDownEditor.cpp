/*
 * Supplies the button options that do not depend on the editor's label type, compiles the template
 * for two label types and gives the sidebar variant its look. The sidebar editor stores no hover
 * flag: entering and leaving merely ask for a repaint, and paint reads the mouse state afresh.
 */
#include "features/mainview/UpDownEditor.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/Icons.h"

namespace velmora::Lirado
{
Appearance::IconButton::Options makeUpDownEditorButtonOptions (bool up)
{
    Appearance::IconButton::Options options;
    options.name = up ? "Up" : "Down";
    options.normalSvg = up ? Appearance::ThemeIcons.ChevXSup0 : Appearance::ThemeIcons.ChevXSdown0;
    options.secondSvg = nullptr;
    options.normalColourId = 0x3000057;
    options.secondColourId = -1;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.secondIsHoverImage = false;
    options.justification = juce::Justification::centredRight;
    return options;
}

// The header declares these two instantiations extern, so code that uses them relies on these
// lines to link.
template class UpDownEditor<velmora::LabelWithoutTextEditorPopup>;
template class UpDownEditor<velmora::LabelAlignedToBaseline>;

namespace Features::MainView
{
SidebarUpDownEditor::SidebarUpDownEditor() : UpDownEditor (velmora::ColoredBox::defaultColourId, false)
{
    label.setColour (juce::Label::textColourId, findColour (0x3000001));
    label.setMinimumHorizontalScale (1.0f);
    label.setFont (juce::Font (24.0f, juce::Font::plain));
    // The buttons cover the editor and take the mouse themselves. Listening to nested children
    // brings their enter and exit events here too.
    addMouseListener (this, true);
}

SidebarUpDownEditor::~SidebarUpDownEditor()
{
    removeMouseListener (this);
}

void SidebarUpDownEditor::paint (juce::Graphics& g)
{
    Appearance::drawItemBackground (*this, g, isMouseOver (true));
}

void SidebarUpDownEditor::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void SidebarUpDownEditor::mouseExit (const juce::MouseEvent&)
{
    repaint();
}
} // namespace Features::MainView
} // namespace velmora::Lirado
