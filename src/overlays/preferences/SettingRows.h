#pragma once

#include "appearance/ComboBoxLookAndFeel.h"
#include "appearance/TextButtons.h"
#include "kit/ApplicationContext.h"
#include "kit/ColoredBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::Lirado::Features::Preferences
{
/** `text` in upper case by the full Unicode case mapping of the system (accented letters included;
    letters without a single upper-case letter stay as they are). [any thread] */
juce::String toUpperCaseAllLetters (const juce::String& text);

/** One row of a preference page: an upper-cased label on the left (1/2.7 of the width) and the
    row's value part on the right (1.7/2.7). The row holds no value of its own: its page binds the
    value part to a setting. [message thread] */
class SettingBase : public juce::Component
{
public:
    /** A row labelled `text` (already translated), shown upper-cased in a plain 15-unit font in the
        scheme colour 0x3000002, never squeezed. */
    explicit SettingBase (const juce::String& text);

    /** Changes the label's text colour (hosts on other backgrounds use it). */
    virtual void setLabelColour (juce::Colour colour);

    /** The row's value part. */
    virtual juce::Component& getValueComponent() = 0;

    /** The row's own height in a page, or 0 for the page's row height. */
    virtual int getFixedHeight() const { return 0; }

    /** The label. */
    juce::Label& getLabel() noexcept { return label; }

    /** Adds the value part as a child (once) and lays label and value part out side by side. */
    void resized() override;

protected:
    juce::Label label;
};

/** A row with an on/off switch; the page binds the switch's toggle-state value. [message thread] */
class ToggleSetting : public SettingBase
{
public:
    /** The switch, 64 wide. */
    class ValueComponent : public juce::Component
    {
    public:
        ValueComponent();
        void resized() override;

        Appearance::SettingsToggleButton button;
    };

    explicit ToggleSetting (const juce::String& text);

    juce::Component& getValueComponent() override { return value; }
    /** The switch. */
    juce::Button& getButton() noexcept { return value.button; }

private:
    ValueComponent value;
};

/** A row with N (1 or 2) drop-down lists, each with its own look-and-feel in the running theme; the
    page fills and binds the boxes. [message thread] */
template <int N>
class ComboBoxSetting : public SettingBase
{
public:
    /** The boxes, 200 wide each, 10 apart. */
    class ValueComponent : public juce::Component
    {
    public:
        explicit ValueComponent (velmora::ApplicationContext& application);
        /** Every box drops its look-and-feel before the look-and-feels go. */
        ~ValueComponent() override;
        void resized() override;

        /** The look-and-feel of each box (declared first: they outlive the boxes). */
        std::array<std::unique_ptr<Appearance::ComboBoxLookAndFeel>, N> lookAndFeels;
        std::array<juce::ComboBox, N> boxes;
    };

    ComboBoxSetting (const juce::String& text, velmora::ApplicationContext& application);

    juce::Component& getValueComponent() override { return value; }
    /** The box at `index`. */
    juce::ComboBox& getBox (int index) { return value.boxes[(size_t) index]; }
    /** The look-and-feel of the box at `index`. */
    Appearance::ComboBoxLookAndFeel& getBoxLookAndFeel (int index) { return *value.lookAndFeels[(size_t) index]; }

private:
    ValueComponent value;
};

/** The audio device-type row: one drop-down list, a test button and a control-panel button (hidden
    until the page shows it). Both buttons are drawn switched on. [message thread] */
class AudioDeviceTypeSetting : public SettingBase
{
public:
    /** Box 200, gap 10, test button 60, gap 10, control-panel button (grows, at most 170). */
    class ValueComponent : public ComboBoxSetting<1>::ValueComponent
    {
    public:
        explicit ValueComponent (velmora::ApplicationContext& application);
        void resized() override;

        Appearance::SettingsButton testButton;
        Appearance::SettingsButton controlPanelButton;
    };

    AudioDeviceTypeSetting (const juce::String& text, velmora::ApplicationContext& application);

    juce::Component& getValueComponent() override { return value; }
    ValueComponent& getValue() noexcept { return value; }

private:
    ValueComponent value;
};

/** A row of choice buttons, one per enumerator of E, that behave as a radio group through the values
    they are bound to. [message thread] */
template <typename E>
class EnumSetting : public SettingBase
{
public:
    /** The buttons, 64 wide each with 5 to the right, in the order added. */
    class Buttons : public juce::Component
    {
    public:
        void resized() override;

        std::vector<std::pair<E, std::unique_ptr<Appearance::SettingsButton>>> items;
    };

    explicit EnumSetting (const juce::String& text);

    /** Adds a button for `enumerator` reading `text` (already translated and upper-cased); its click
        switches it on through its bound value. */
    void addButton (E enumerator, const juce::String& text);

    /** The button of `enumerator`, or null. */
    juce::Button* getButton (E enumerator) const;

    juce::Component& getValueComponent() override { return buttons; }

private:
    Buttons buttons;
};

/** A row with a value label and a horizontal fader. [message thread] */
class SliderSetting : public SettingBase
{
public:
    /** Label 60 x 16 centred vertically, gap 10, fader 132. */
    class ValueComponent : public juce::Component
    {
    public:
        explicit ValueComponent (int fillColourId);
        void resized() override;

        /** A plain horizontal slider: dragging it never scrolls an enclosing viewport, and the mouse
            wheel moves it only once a click has given it the keyboard focus; before that the wheel
            scrolls the page under the pointer, so scrolling past a fader never changes its setting. */
        class Fader : public juce::Slider
        {
        public:
            Fader();
            void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
        };

        juce::Label valueLabel;
        Fader fader;
    };

    /** A row whose label shows on `fillColourId` and whose fader track is filled with it up to the
        thumb (the rest in the scheme colour 0x3000002). */
    SliderSetting (const juce::String& text, int fillColourId);

    juce::Component& getValueComponent() override { return value; }
    juce::Label& getValueLabel() noexcept { return value.valueLabel; }
    juce::Slider& getFader() noexcept { return value.fader; }

private:
    ValueComponent value;
};

/** A row with a "..." button that opens a file or folder chooser and a label with the path, editable
    on a single click when typing is allowed. [message thread] */
class FileSetting : public SettingBase
{
public:
    /** The chooser that the button opens: (title, start, choose a folder) → the choice, if any. */
    using Chooser = std::function<std::optional<juce::File> (const juce::String&, const juce::File&, bool)>;

    /** Button 64, then the path label (grows). */
    class ValueComponent : public juce::Component
    {
    public:
        /** The "..." button: an item background, highlighted while hovered, with a bold text. */
        class ChangeButton : public juce::TextButton
        {
        public:
            ChangeButton() : juce::TextButton ("...") {}
            void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;
        };

        ValueComponent (const juce::String& chooserTitle, bool isDirectory, bool allowTyping);
        void resized() override;

        /** Opens the chooser at the label's path and hands a confirmed choice to `onFileChosen`. */
        void choose();

        bool isDirectory;
        juce::String chooserTitle;
        std::function<void (const juce::File&)> onFileChosen;
        Chooser chooser;
        ChangeButton changeButton;
        velmora::LabelWithoutTextEditorPopup pathLabel;
    };

    FileSetting (const juce::String& text, const juce::String& chooserTitle, bool isDirectory, bool allowTyping, Chooser chooser);

    /** The path label shows (and, when typing is allowed, edits) `value`; a chosen file goes to
        `callback`. */
    void bind (const juce::Value& value, std::function<void (const juce::File&)> callback);

    juce::Component& getValueComponent() override { return value; }
    ValueComponent& getValue() noexcept { return value; }

private:
    ValueComponent value;
};

/** A preference page: a column of rows, each 28 high (unless it has its own height) with 16 above and
    below and 20 to the left. [message thread] */
class GroupContent : public juce::Component
{
public:
    /** Called by the page after its content height changed; the host lays itself out again. */
    std::function<void()> onContentHeightChanged;

    /** The height in pixels that the page needs. */
    virtual int getContentHeight() = 0;

    const int rowHeight = 28;
    const int rowMargin = 16;

    /** Lays the visible rows out as a column. */
    void resized() override;

protected:
    /** The rows, in page order, that `resized` and `getRowsHeight` use. */
    std::vector<SettingBase*> rows;

    /** The sum of the visible rows' heights with their margins. */
    int getRowsHeight() const;
};
} // namespace velmora::Lirado::Features::Preferences
