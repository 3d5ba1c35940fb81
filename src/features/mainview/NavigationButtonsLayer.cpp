/*
 * Puts six icon buttons on a transparent layer and hands their clicks to the command manager, so
 * no action is carried out here. The Impl builds the buttons from one table and the layer adds
 * them as children in the table's order; resized then picks them by that same index. A change of
 * the correction mode hides or shows the whole layer at once.
 */
#include "features/mainview/NavigationButtonsLayer.h"

#include "appearance/IconButton.h"
#include "appearance/Icons.h"
#include "features/CommandIds.h"
#include "model/Model.h"

#include <array>

namespace velmora::Lirado::Features::MainView
{
namespace
{
// Icons are kept as pointers to members of IconSet, so the SVG text is read from ThemeIcons when
// the buttons are built. A row's position matters: resized takes buttons by index, so reordering
// the table moves them on screen.
struct ButtonRow
{
    const char* name;
    int commandId;
    const char* Appearance::IconSet::*normalIcon;
    const char* Appearance::IconSet::*secondIcon;
};

// Child order; the second icon shows while the pointer is over the button.
const std::array<ButtonRow, 6> buttonRows { {
    { "ScrollLeft", CommandUtils::scrollLeft, &Appearance::IconSet::Left, &Appearance::IconSet::Left_hov },
    { "ScrollRight", CommandUtils::scrollRight, &Appearance::IconSet::Right, &Appearance::IconSet::Right_hov },
    { "ExpandLeft", CommandUtils::expandLoopLengthLeft, &Appearance::IconSet::Expand_loopL0, &Appearance::IconSet::Expand_loopL1 },
    { "ExpandRight", CommandUtils::expandLoopLengthRight, &Appearance::IconSet::Expand_loopR0, &Appearance::IconSet::Expand_loopR1 },
    { "ReduceLeft", CommandUtils::reduceLoopLengthLeft, &Appearance::IconSet::Contract_loopL0, &Appearance::IconSet::Contract_loopL1 },
    { "ReduceRight", CommandUtils::reduceLoopLengthRight, &Appearance::IconSet::Contract_loopR0, &Appearance::IconSet::Contract_loopR1 },
} };

constexpr float scrollButtonWidth = 60.0f;
constexpr float resizeButtonWidth = 48.0f;
constexpr float resizeRowHeight = 54.0f;
constexpr float resizeRowBottomMargin = 5.0f;
constexpr float topSpacerHeight = 18.0f;
} // namespace

// Repeats the table's names by hand in the same order; a row added to the table needs its name
// here too.
const juce::StringArray NavigationButtonsLayer::buttonNames { "ScrollLeft", "ScrollRight", "ExpandLeft", "ExpandRight", "ReduceLeft", "ReduceRight" };

class NavigationButtonsLayer::Impl : public velmora::ModelPropertyListener
{
public:
    Impl (NavigationButtonsLayer& ownerToUse, velmora::ApplicationContext& applicationToUse)
        : owner (ownerToUse), application (applicationToUse)
    {
        for (const auto& row : buttonRows)
        {
            Appearance::IconButton::Options options;
            options.name = row.name;
            options.normalSvg = Appearance::ThemeIcons.*row.normalIcon;
            options.secondSvg = Appearance::ThemeIcons.*row.secondIcon;
            options.normalColourId = -1;
            options.secondColourId = -1;
            options.shadow = juce::DropShadow (juce::Colours::black.withAlpha (0.2f), 2, { 0, 2 });
            options.secondIsHoverImage = true;
            options.justification = juce::Justification::centred;

            auto button = std::make_unique<Appearance::IconButton> (options);
            // A click runs the command through the manager, so no click handler is needed. The
            // button also follows the command's enabled state, and the last argument asks for a
            // tooltip made from the command's description.
            button->setCommandToTrigger (&application.getCommandManager(), row.commandId, true);
            buttons.push_back (std::move (button));
        }

        listenTo (application.getModel().getFile().editState.isInCorrectionMode);
    }

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& editState = application.getModel().getFile().editState;
        if (property == editState.isInCorrectionMode)
            owner.setVisible (! editState.isInCorrectionMode.get());
    }

    // The index has to be 0 to 5, a row of buttonRows; it is not checked.
    juce::Button& get (int index) { return *buttons[static_cast<size_t> (index)]; }

    NavigationButtonsLayer& owner;
    velmora::ApplicationContext& application;
    std::vector<std::unique_ptr<Appearance::IconButton>> buttons;
};

NavigationButtonsLayer::NavigationButtonsLayer (velmora::ApplicationContext& application)
    : impl (std::make_unique<Impl> (*this, application))
{
    // Clicks between the buttons fall through to what lies under the layer, while the buttons
    // still get theirs.
    setInterceptsMouseClicks (false, true);

    for (auto& button : impl->buttons)
        addAndMakeVisible (*button);
}

NavigationButtonsLayer::~NavigationButtonsLayer() = default;

// Needs the exact name; an unknown one gives null. The layer keeps ownership of the button.
juce::Button* NavigationButtonsLayer::getButton (const juce::String& name) const
{
    for (auto& button : impl->buttons)
        if (button->getName() == name)
            return button.get();

    return nullptr;
}

void NavigationButtonsLayer::resized()
{
    using Item = juce::FlexItem;

    juce::FlexBox scrollRow;
    scrollRow.flexDirection = juce::FlexBox::Direction::row;
    scrollRow.alignItems = juce::FlexBox::AlignItems::center;
    // No height is given and a centred item is not stretched, so the minimum height sets it and
    // the button is 60 by 60.
    scrollRow.items.add (Item (impl->get (0)).withWidth (scrollButtonWidth).withMinHeight (scrollButtonWidth).withAlignSelf (Item::AlignSelf::center));
    scrollRow.items.add (Item().withFlex (1.0f));
    scrollRow.items.add (Item (impl->get (1)).withWidth (scrollButtonWidth).withMinHeight (scrollButtonWidth).withAlignSelf (Item::AlignSelf::center));

    juce::FlexBox resizeRow;
    resizeRow.flexDirection = juce::FlexBox::Direction::row;
    // The order from the left is 2, 4, gap, 5, 3: expand buttons at the outer edges, reduce
    // buttons inside. At a width of 400 the gap runs from 96 to 304.
    resizeRow.items.add (Item (impl->get (2)).withWidth (resizeButtonWidth));
    resizeRow.items.add (Item (impl->get (4)).withWidth (resizeButtonWidth));
    resizeRow.items.add (Item().withFlex (1.0f));
    resizeRow.items.add (Item (impl->get (5)).withWidth (resizeButtonWidth));
    resizeRow.items.add (Item (impl->get (3)).withWidth (resizeButtonWidth));

    juce::FlexBox bottomColumn;
    bottomColumn.flexDirection = juce::FlexBox::Direction::column;
    bottomColumn.items.add (Item().withFlex (1.0f));
    bottomColumn.items.add (Item (resizeRow).withHeight (resizeRowHeight).withMargin (Item::Margin (0.0f, 0.0f, resizeRowBottomMargin, 0.0f)));

    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::column;
    // Below an 18 pixel spacer three equal parts share the height: an empty one, the scroll row,
    // and the column with the resize row at its bottom. At a height of 318 each gets 100, so the
    // scroll buttons are centred at 168 and the resize row runs from 259 to 313.
    outer.items.add (Item().withHeight (topSpacerHeight));
    outer.items.add (Item().withFlex (1.0f));
    outer.items.add (Item (scrollRow).withFlex (1.0f));
    outer.items.add (Item (bottomColumn).withFlex (1.0f));
    outer.performLayout (getLocalBounds());
}
} // namespace velmora::Lirado::Features::MainView
