/*
 * Lays out a row of toggle buttons and a Close button, and connects the toggles to edit-state
 * properties through value sources. A click on a toggle reaches the source's setValue, which calls
 * the undo-step callback and writes the property only when the stored value would change. A
 * property change, from a click or from elsewhere, travels back through the source's change
 * message, so the button shows the model rather than a state of its own. The undo callback arrives
 * after construction through setBeginUndoTransaction and is handed to the sources and to Close.
 */
#include "EditToolbar.h"

#include "appearance/Icons.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"

namespace velmora::Lirado::Features::PianoRollView
{
namespace
{
// Built in a function so that the finished options can be passed to the base class in
// CloseButton's initialiser list.
Appearance::IconButton::Options closeButtonOptions()
{
    Appearance::IconButton::Options options;
    options.name = "Close";
    options.normalSvg = Appearance::ThemeIcons.xIcon;
    options.normalColourId = 0x3000002;
    return options;
}
} // namespace

CloseButton::CloseButton() : Appearance::IconButton (closeButtonOptions())
{
}
} // namespace velmora::Lirado::Features::PianoRollView

namespace velmora::Lirado::Features::PianoRoll
{
SnapToGridValueSource::SnapToGridValueSource (velmora::ModelProperty<bool>& enabledToUse, velmora::ModelProperty<bool>& invertedToUse)
    : enabled (enabledToUse), inverted (invertedToUse)
{
    // Both properties are observed because a change of either one flips the value shown.
    listenTo (enabled, inverted);
}

juce::var SnapToGridValueSource::getValue() const
{
    // For two bools, unequal is exclusive or: enabled and inverted gives off, disabled and
    // inverted gives on.
    return enabled.get() != inverted.get();
}

void SnapToGridValueSource::setValue (const juce::var& newValue)
{
    // Undoes the inversion before storing. With enabled and inverted both true the button shows
    // off; switching it on gives true != true, so false is stored, and getValue then returns false
    // != true, which is on.
    const auto stored = static_cast<bool> (newValue) != inverted.get();

    if (stored != enabled.get())
    {
        // The undo step must begin before the write, so that the write falls inside it; an
        // unchanged value begins no step.
        beginStep();
        enabled.set (stored, nullptr);
    }

    // Sent even when nothing was written, so that the button reads the stored state again. The
    // false makes the message asynchronous.
    sendChangeMessage (false);
}

TripletValueSource::TripletValueSource (velmora::ModelProperty<Model::Grid::TupletMode>& modeToUse) : mode (modeToUse)
{
    listenTo (mode);
}

juce::var TripletValueSource::getValue() const
{
    return mode.get() == Model::Grid::TupletMode::triplets;
}

void TripletValueSource::setValue (const juce::var& newValue)
{
    // Only a bool var holding true selects triplets; a number such as 1 is not a bool and selects
    // straight.
    const auto wanted = newValue.isBool() && static_cast<bool> (newValue) ? Model::Grid::TupletMode::triplets
                                                                          : Model::Grid::TupletMode::straight;

    if (wanted != mode.get())
    {
        beginStep();
        mode.set (wanted, nullptr);
    }

    sendChangeMessage (false);
}

//==============================================================================
class EditToolbar::Impl
{
public:
    Impl (EditToolbar& owner, velmora::ApplicationContext& application) : editState (application.getModel().getFile().editState)
    {
        using Resolution = Model::Grid::Resolution;
        // Listed in ButtonIndex order, because the loop below uses one index for the key, the
        // button and its source. Each key serves both as translation key and as component ID.
        const std::array<const char*, numToggleButtons> keys { "labelSnapToGrid", "labelGrid32", "labelGrid16", "labelGrid8",
                                                               "labelGrid4",      "labelGrid2",  "labelTriplets" };
        // Indexed by button index minus one, since the snap button comes first: grid32Button (1)
        // takes entry 0, a thirty-second, and grid2Button (5) takes entry 4, a half.
        const std::array<Resolution, 5> resolutions { Resolution::thirtysecond, Resolution::sixteenth, Resolution::eighth, Resolution::quarter,
                                                      Resolution::half };

        for (size_t i = 0; i < buttons.size(); ++i)
        {
            EditStateValueSource* source = nullptr;

            if (i == snapButton)
                source = new SnapToGridValueSource (editState.isSnapToGridEnabled, editState.isSnapToGridInvertedByKeyboard);
            else if (i == tripletsButton)
                source = new TripletValueSource (editState.noteGridTupletMode);
            else
                source = new EnumValueSource<Resolution> (editState.noteGridResolution, resolutions[i - 1]);

            sources[i] = source;
            auto& button = buttons[i];
            button = std::make_unique<Appearance::EditToolbarButton> (juce::translate (keys[i]));
            button->setComponentID (keys[i]);
            button->setClickingTogglesState (true);
            // The value takes shared ownership of the source, which is reference counted, and the
            // button's value keeps it alive after this temporary is gone. The raw pointer in
            // sources is only for passing on the undo callback.
            button->getToggleStateValue().referTo (juce::Value (source));
            owner.addAndMakeVisible (*button);
        }

        closeButton.onClick = [this]
        {
            // Looked up at click time, so a callback installed after construction is used; an
            // empty one is skipped.
            if (beginUndoTransaction)
                beginUndoTransaction();
            editState.isInNoteEditMode.set (false, nullptr);
        };
        owner.addAndMakeVisible (closeButton);
    }

    void setBeginUndoTransaction (std::function<void()> function)
    {
        // Close and each source keep their own copy, so a later call has to replace them all, as
        // this one does.
        beginUndoTransaction = function;

        for (auto* source : sources)
            source->beginUndoStep = function;
    }

    Model::EditState& editState;
    std::array<std::unique_ptr<Appearance::EditToolbarButton>, numToggleButtons> buttons;
    // Owned by the buttons' values, which live as long as the buttons.
    std::array<EditStateValueSource*, numToggleButtons> sources {};
    PianoRollView::CloseButton closeButton;
    std::function<void()> beginUndoTransaction;
};

EditToolbar::EditToolbar (velmora::ApplicationContext& application)
{
    setName ("editToolbar");
    impl = std::make_unique<Impl> (*this, application);
    velmora::setTooltipIdAndMode (*this, "tooltipPianoRollEditToolbar", velmora::tooltipModeControl);
}

// Defaulted here, where Impl is a complete type, as the unique_ptr needs in order to delete it.
EditToolbar::~EditToolbar() = default;

void EditToolbar::setBeginUndoTransaction (std::function<void()> beginUndoTransaction)
{
    impl->setBeginUndoTransaction (std::move (beginUndoTransaction));
}

juce::Button& EditToolbar::getToggleButton (int index)
{
    // An index out of range is clamped instead of failing: -1 gives the snap button and 9 the
    // triplets button.
    return *impl->buttons[static_cast<size_t> (juce::jlimit (0, numToggleButtons - 1, index))];
}

juce::Button& EditToolbar::getCloseButton()
{
    return impl->closeButton;
}

void EditToolbar::paint (juce::Graphics& g)
{
    // A shadow along the top edge.
    const juce::ColourGradient shadow (juce::Colour (0, 23, 64).withAlpha (0.08f), 0.0f, 0.0f, juce::Colour (0, 47, 132).withAlpha (0.0f), 0.0f,
                                       8.0f, false);
    g.setGradientFill (shadow);
    // The filled strip is as high as the gradient is long, so the shadow has faded to nothing at
    // its lower edge.
    g.fillRect (0, 0, getWidth(), 8);
}

void EditToolbar::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.alignItems = juce::FlexBox::AlignItems::center;
    box.alignContent = juce::FlexBox::AlignContent::center;

    // Flexible spacers share the width left by the fixed items, which take 8 x 64 + 4 x 20 = 592
    // px. At a width of 1022 px the remaining 430 px are split over weights totalling 2.15, so
    // 200, 40, 40 and 150 px.
    const auto space = [] (float flex) { return juce::FlexItem().withFlex (flex); };
    const auto button = [] (juce::Component& c) { return juce::FlexItem (c).withWidth (64.0f).withHeight (28.0f); };
    const auto gap = [] { return juce::FlexItem().withWidth (20.0f).withHeight (20.0f); };

    box.items.add (space (1.0f));
    box.items.add (button (*impl->buttons[snapButton]));
    box.items.add (space (0.2f));

    for (int i = grid32Button; i <= grid4Button; ++i)
    {
        box.items.add (button (*impl->buttons[static_cast<size_t> (i)]));
        box.items.add (gap());
    }

    // Placed outside the loop because a flexible spacer follows it, not a fixed gap.
    box.items.add (button (*impl->buttons[grid2Button]));
    box.items.add (space (0.2f));
    box.items.add (button (*impl->buttons[tripletsButton]));
    box.items.add (space (0.75f));
    // Nothing follows Close, so the spacers push it against the right edge.
    box.items.add (button (impl->closeButton));
    box.performLayout (getLocalBounds());
}
} // namespace velmora::Lirado::Features::PianoRoll
