#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::Lirado::Appearance
{
/** Look-and-feel of the application's combo boxes and their popup menus: a sunken or flat face with
    a chevron, 28-pixel popup items, inward-shadowed popup background, shadowed popup window that
    opens inside the application window. Apply the colour scheme to it before use; it must outlive
    the combo box's use of it. [message thread] */
class ComboBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** `owner` (not owned, may be null): the combo box served. `flatFace`: the closed box is a flat
        item background (the owner is repainted on every mouse press). `shadedHighlight`: popup
        background and highlighted items in the shaded style. Parses its three icons from the active
        icon set (allocates). */
    ComboBoxLookAndFeel (juce::Component* owner, bool flatFace, bool shadedHighlight);
    ~ComboBoxLookAndFeel() override;

    /** True when the closed box is drawn as a flat item background. */
    bool hasFlatFace() const noexcept { return flatFace; }
    /** True when the popup uses the shaded highlight style. */
    bool hasShadedHighlight() const noexcept { return shadedHighlight; }

    /** Called with the label that `createComboBoxTextBox` made, when set. */
    std::function<void (juce::Label*)> onTextBoxCreated;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void preparePopupMenuWindow (juce::Component& newWindow) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) override {}

private:
    struct OwnerPressListener : public juce::MouseListener
    {
        explicit OwnerPressListener (juce::Component* ownerToRepaint) : owner (ownerToRepaint) {}
        void mouseDown (const juce::MouseEvent&) override;
        juce::Component::SafePointer<juce::Component> owner;
    };

    bool flatFace;
    bool shadedHighlight;
    std::unique_ptr<juce::Drawable> arrowIcon, scrollUpIcon, scrollDownIcon;
    juce::Component::SafePointer<juce::Component> owner;
    OwnerPressListener pressListener;
};
} // namespace velmora::Lirado::Appearance
