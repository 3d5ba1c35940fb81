/*
 * Builds the rows of the preferences pages, each a label beside a component that edits the
 * setting, and stacks them on a page. `SettingBase` owns the label and asks the derived row for
 * its value component, which it adopts at the first layout. The value components arrange their
 * parts with `layOutRow` or a flex box of their own. `GroupContent` places the visible rows and
 * reports their total height by the same formula.
 */
#include "overlays/preferences/SettingRows.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/ColourScheme.h"
#include "appearance/HoverEffects.h"
#include "model/Model.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace velmora::Lirado::Features::Preferences
{
namespace
{
constexpr int rowLabelColourId = 0x3000002;
constexpr int comboTextColourId = 0x3000001;
constexpr int itemTextColourId = 0x3000001;

/** A row of items laid over `bounds`; every item fills the height unless it says otherwise. */
void layOutRow (std::initializer_list<juce::FlexItem> items, juce::Rectangle<int> bounds)
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    for (const auto& item : items)
        box.items.add (item);
    box.performLayout (bounds);
}

bool isDarkTheme (velmora::ApplicationContext& application)
{
    return application.getModel().getSettings().colourTheme.get() == Model::Settings::ColourTheme::dark;
}
} // namespace

//==============================================================================
juce::String toUpperCaseAllLetters (const juce::String& text)
{
    // The framework maps case through the process's locale, which is "C" here: ASCII only. A UTF-8
    // locale of its own maps every letter that has an upper-case form.
    static const locale_t utf8 = []
    {
        // `newlocale` gives null when the system lacks the locale, hence the second name. The
        // result is kept for the life of the process, so the lookup is done once.
        auto locale = ::newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) nullptr);
        return locale != (locale_t) nullptr ? locale : ::newlocale (LC_CTYPE_MASK, "en_US.UTF-8", (locale_t) nullptr);
    }();

    // With neither locale installed, letters outside ASCII stay as they are: `Höhe` becomes `HöHE`
    // here and `HÖHE` below.
    if (utf8 == (locale_t) nullptr)
        return text.toUpperCase();

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 4);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result += (juce::juce_wchar) ::towupper_l ((wint_t) p.getAndAdvance(), utf8);

    return result;
}

//==============================================================================
SettingBase::SettingBase (const juce::String& text)
{
    label.setText (toUpperCaseAllLetters (text), juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    // The row has no parent yet, so the colour comes from the default look and feel and is fixed
    // here; `setLabelColour` can change it later.
    label.setColour (juce::Label::textColourId, findColour (rowLabelColourId));
    label.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (label);
}

void SettingBase::setLabelColour (juce::Colour colour)
{
    label.setColour (juce::Label::textColourId, colour);
}

void SettingBase::resized()
{
    auto& value = getValueComponent();

    // The value component is a member of the derived row and does not exist while the base
    // constructor runs, so it is added at the first layout.
    if (value.getParentComponent() != this)
        addAndMakeVisible (value);
    else
        value.setVisible (true);

    // The width is shared 1 to 1.7: a row 540 wide gives the label 200 and the value 340.
    layOutRow ({ juce::FlexItem (label).withFlex (1.0f), juce::FlexItem (value).withFlex (1.7f) }, getLocalBounds());
}

//==============================================================================
ToggleSetting::ValueComponent::ValueComponent()
{
    button.setClickingTogglesState (true);
    addAndMakeVisible (button);
}

void ToggleSetting::ValueComponent::resized()
{
    layOutRow ({ juce::FlexItem (button).withWidth (64.0f) }, getLocalBounds());
}

ToggleSetting::ToggleSetting (const juce::String& text) : SettingBase (text) {}

//==============================================================================
template <int N>
ComboBoxSetting<N>::ValueComponent::ValueComponent (velmora::ApplicationContext& application)
{
    // The theme is read once, at construction; a later change of the setting does not restyle
    // these boxes from here.
    const auto dark = isDarkTheme (application);
    const auto theme = dark ? Appearance::darkTheme : Appearance::lightTheme;

    for (size_t i = 0; i < (size_t) N; ++i)
    {
        auto& box = boxes[i];
        lookAndFeels[i] = std::make_unique<Appearance::ComboBoxLookAndFeel> (&box, dark, dark);
        Appearance::applyColourScheme (theme, *lookAndFeels[i]);
        Appearance::setHoverAndDisableStateEffect (box, true, true, 0.7f);
        box.setLookAndFeel (lookAndFeels[i].get());
        box.setColour (juce::ComboBox::textColourId, findColour (comboTextColourId));
        addAndMakeVisible (box);
    }
}

template <int N>
ComboBoxSetting<N>::ValueComponent::~ValueComponent()
{
    // The boxes must let go of their look and feels before the members are destroyed, as JUCE
    // requires that none is destroyed while in use.
    for (auto& box : boxes)
        box.setLookAndFeel (nullptr);
}

template <int N>
void ComboBoxSetting<N>::ValueComponent::resized()
{
    // The test is made at compile time so that `boxes[1]` is not instantiated for a single box.
    // Two boxes take 200 + 10 + 200 = 410.
    if constexpr (N == 1)
        layOutRow ({ juce::FlexItem (boxes[0]).withWidth (200.0f) }, getLocalBounds());
    else
        layOutRow ({ juce::FlexItem (boxes[0]).withWidth (200.0f).withMargin ({ 0.0f, 10.0f, 0.0f, 0.0f }),
                     juce::FlexItem (boxes[1]).withWidth (200.0f) },
                   getLocalBounds());
}

template <int N>
ComboBoxSetting<N>::ComboBoxSetting (const juce::String& text, velmora::ApplicationContext& application)
    : SettingBase (text),
      value (application)
{
}

// The template bodies live in this file, so another number of boxes needs its own line here.
template class ComboBoxSetting<1>;
template class ComboBoxSetting<2>;

//==============================================================================
AudioDeviceTypeSetting::ValueComponent::ValueComponent (velmora::ApplicationContext& application)
    : ComboBoxSetting<1>::ValueComponent (application)
{
    for (auto* button : { &testButton, &controlPanelButton })
        button->setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (testButton);
    addChildComponent (controlPanelButton);
}

void AudioDeviceTypeSetting::ValueComponent::resized()
{
    // The last button starts at 200 + 10 + 60 + 10 = 280 and takes what is left up to 170: 120 in
    // a component 400 wide, 170 in one 500 wide. Its place is laid out even while it is hidden.
    layOutRow ({ juce::FlexItem (boxes[0]).withWidth (200.0f), juce::FlexItem().withWidth (10.0f),
                 juce::FlexItem (testButton).withWidth (60.0f), juce::FlexItem().withWidth (10.0f),
                 juce::FlexItem (controlPanelButton).withFlex (1.0f).withMaxWidth (170.0f) },
               getLocalBounds());
}

AudioDeviceTypeSetting::AudioDeviceTypeSetting (const juce::String& text, velmora::ApplicationContext& application)
    : SettingBase (text),
      value (application)
{
}

//==============================================================================
template <typename E>
void EnumSetting<E>::Buttons::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    for (auto& item : items)
        box.items.add (juce::FlexItem (*item.second).withWidth (64.0f).withMargin ({ 0.0f, 5.0f, 0.0f, 0.0f }));
    box.performLayout (getLocalBounds());
}

template <typename E>
EnumSetting<E>::EnumSetting (const juce::String& text) : SettingBase (text)
{
}

template <typename E>
void EnumSetting<E>::addButton (E enumerator, const juce::String& text)
{
    auto button = std::make_unique<Appearance::SettingsButton>();
    // A click asks the bound value for "on". The button's own idea of its state follows the value
    // only after the value's asynchronous change message, so toggling from it could undo a click
    // made before that message arrived.
    button->onClick = [target = button.get()] { target->getToggleStateValue() = true; };
    buttons.addAndMakeVisible (*button);
    button->setButtonText (text);
    // The callback's raw pointer stays valid after this move, since only ownership moves and the
    // button stays at its address. Buttons stand in the order they were added.
    buttons.items.emplace_back (enumerator, std::move (button));
    // Adding a child does not lay out its parent, so the new button would have no size without
    // this call.
    buttons.resized();
}

template <typename E>
juce::Button* EnumSetting<E>::getButton (E enumerator) const
{
    // The first match wins, and an enumerator that was given no button yields null. The row keeps
    // ownership of what it returns.
    for (auto& item : buttons.items)
        if (item.first == enumerator)
            return item.second.get();

    return nullptr;
}

template class EnumSetting<Model::Settings::ColourTheme>;
template class EnumSetting<Model::Settings::ChordBarMode>;

//==============================================================================
SliderSetting::ValueComponent::Fader::Fader()
{
    // A click gives the fader the focus, and with it the wheel.
    setWantsKeyboardFocus (true);
}

void SliderSetting::ValueComponent::Fader::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (hasKeyboardFocus (false))
        juce::Slider::mouseWheelMove (event, wheel);
    else
        juce::Component::mouseWheelMove (event, wheel); // on to the parents: the page scrolls
}

SliderSetting::ValueComponent::ValueComponent (int fillColourId)
{
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setMinimumHorizontalScale (1.0f);
    // Small enough that "440.0 Hz" and "-INF dB" fit the 60-unit label unsqueezed.
    valueLabel.setFont (juce::Font (12.0f));
    valueLabel.setColour (juce::Label::textColourId, findColour (0x3000017));
    valueLabel.setColour (juce::Label::backgroundColourId, findColour (fillColourId));
    addAndMakeVisible (valueLabel);

    fader.setSliderStyle (juce::Slider::LinearHorizontal);
    fader.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    fader.setColour (juce::Slider::trackColourId, findColour (fillColourId));
    fader.setColour (juce::Slider::backgroundColourId, findColour (rowLabelColourId));
    fader.setColour (juce::Slider::thumbColourId, findColour (fillColourId));
    Appearance::setHoverAndDisableStateEffect (fader, true, true, 0.7f);
    // Dragging the fader moves the fader, not the scrolling page around it.
    fader.setViewportIgnoreDragFlag (true);
    addAndMakeVisible (fader);
}

void SliderSetting::ValueComponent::resized()
{
    // The label is 16 high and centred instead of stretched, leaving 7 above and below in a row 30
    // high. The widths add up to 60 + 10 + 132 = 202.
    layOutRow ({ juce::FlexItem (valueLabel).withWidth (60.0f).withHeight (16.0f).withAlignSelf (juce::FlexItem::AlignSelf::center),
                 juce::FlexItem().withWidth (10.0f), juce::FlexItem (fader).withWidth (132.0f) },
               getLocalBounds());
}

SliderSetting::SliderSetting (const juce::String& text, int fillColourId)
    : SettingBase (text),
      value (fillColourId)
{
}

//==============================================================================
void FileSetting::ValueComponent::ChangeButton::paintButton (juce::Graphics& g, bool isHighlighted, bool)
{
    Appearance::drawItemBackground (*this, g, isHighlighted);
    g.setColour (findColour (isHighlighted ? itemTextColourId : rowLabelColourId));
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

FileSetting::ValueComponent::ValueComponent (const juce::String& title, bool directory, bool allowTyping)
    : isDirectory (directory),
      chooserTitle (title)
{
    // The chooser and `onFileChosen` are set after construction, so `choose` reads them at click
    // time and checks both.
    changeButton.onClick = [this] { choose(); };
    addAndMakeVisible (changeButton);

    // When typing is allowed, one click starts editing, and losing the focus keeps the typed text.
    pathLabel.setEditable (allowTyping, false, false);
    pathLabel.setFont (juce::Font (15.0f));
    pathLabel.setMinimumHorizontalScale (1.0f);
    pathLabel.setColour (juce::Label::textColourId, findColour (rowLabelColourId));
    pathLabel.setColour (juce::Label::textWhenEditingColourId, findColour (rowLabelColourId));
    pathLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    pathLabel.setColour (juce::TextEditor::highlightedTextColourId, findColour (rowLabelColourId));
    pathLabel.setColour (juce::TextEditor::highlightColourId, findColour (0x300001a));
    pathLabel.setColour (juce::CaretComponent::caretColourId, findColour (0x300000d));
    addAndMakeVisible (pathLabel);
}

void FileSetting::ValueComponent::resized()
{
    layOutRow ({ juce::FlexItem (changeButton).withWidth (64.0f), juce::FlexItem (pathLabel).withFlex (1.0f) }, getLocalBounds());
}

void FileSetting::ValueComponent::choose()
{
    if (chooser == nullptr)
        return;

    const auto chosen = chooser (chooserTitle, juce::File (pathLabel.getText()), isDirectory);

    // The label is not set here: it shows the new path once the bound value changes, which is left
    // to the callback.
    if (chosen.has_value() && onFileChosen != nullptr)
        onFileChosen (*chosen);
}

FileSetting::FileSetting (const juce::String& text, const juce::String& chooserTitle, bool isDirectory, bool allowTyping, Chooser chooser)
    : SettingBase (text),
      value (chooserTitle, isDirectory, allowTyping)
{
    value.chooser = std::move (chooser);
}

void FileSetting::bind (const juce::Value& valueToShow, std::function<void (const juce::File&)> callback)
{
    // The label and the value share one source, so typed text goes straight into the value, and
    // `onFileChosen` is called for chosen files alone.
    value.pathLabel.getTextValue().referTo (valueToShow);
    value.onFileChosen = std::move (callback);
}

//==============================================================================
void GroupContent::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    const auto margin = (float) rowMargin;

    // Hidden rows take no room, and a fixed height of 0 stands for the standard `rowHeight`.
    // Margins run top, right, bottom, left, so the 20 is an indent on the left.
    for (auto* row : rows)
        if (row->isVisible())
            box.items.add (juce::FlexItem (*row)
                               .withHeight ((float) (row->getFixedHeight() > 0 ? row->getFixedHeight() : rowHeight))
                               .withMargin ({ margin, 0.0f, margin, 20.0f }));

    box.performLayout (getLocalBounds());
}

int GroupContent::getRowsHeight() const
{
    // The sum must follow the same rules as `resized`, or the page would not fit its rows. Two
    // ordinary rows and one fixed at 144 give 2 * rowHeight + 144 + 6 * rowMargin. Visibility is
    // each row's own flag, so the result also holds while the page is hidden.
    int height = 0;

    for (auto* row : rows)
        if (row->isVisible())
            height += (row->getFixedHeight() > 0 ? row->getFixedHeight() : rowHeight) + 2 * rowMargin;

    return height;
}
} // namespace velmora::Lirado::Features::Preferences
