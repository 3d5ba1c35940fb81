#pragma once

#include "appearance/IconButton.h"
#include "appearance/TextButtons.h"
#include "kit/ApplicationContext.h"
#include "model/Grid.h"
#include "model/ModelProperty.h"
#include "model/ModelPropertyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace velmora::Lirado::Features::PianoRollView
{
/** The button of the edit toolbar that leaves note edit mode: the close icon of the active icon
    set, named "Close". [message thread] */
class CloseButton : public Appearance::IconButton
{
public:
    CloseButton();
};
} // namespace velmora::Lirado::Features::PianoRollView

namespace velmora::Lirado::Features::PianoRoll
{
/** Base of the toolbar's value adapters: a `juce::Value` source over edit-state properties that
    tells its values (and so the buttons bound to them) whenever one of the properties changes,
    also by undo. Writes go through the properties' undo history, each after `beginUndoStep`.
    [message thread] */
class EditStateValueSource : public juce::Value::ValueSource,
                             public velmora::ModelPropertyListener
{
public:
    /** Called before every write; may be empty. */
    std::function<void()> beginUndoStep;

    void modelPropertyChanged (velmora::ModelPropertySpec&) override { sendChangeMessage (false); }

protected:
    void beginStep() const
    {
        if (beginUndoStep)
            beginUndoStep();
    }
};

/** True while the property holds `value`; setting true writes `value`, setting false does nothing
    (the buttons of one property act as a radio group). */
template <typename Enum>
class EnumValueSource final : public EditStateValueSource
{
public:
    EnumValueSource (velmora::ModelProperty<Enum>& propertyToUse, Enum valueToUse) : property (propertyToUse), value (valueToUse)
    {
        listenTo (property);
    }

    juce::var getValue() const override { return property.get() == value; }

    void setValue (const juce::var& newValue) override
    {
        if (newValue.isBool() && static_cast<bool> (newValue))
        {
            if (property.get() != value)
            {
                beginStep();
                property.set (value, nullptr);
            }
        }

        // A button that was clicked off shows the stored state again.
        sendChangeMessage (false);
    }

private:
    velmora::ModelProperty<Enum>& property;
    const Enum value;
};

/** Snapping as shown while a key may invert it: "isSnapToGridEnabled" XOR
    "isSnapToGridInvertedByKeyboard"; setting v stores v XOR the inversion. */
class SnapToGridValueSource final : public EditStateValueSource
{
public:
    SnapToGridValueSource (velmora::ModelProperty<bool>& enabled, velmora::ModelProperty<bool>& inverted);

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

private:
    velmora::ModelProperty<bool>& enabled;
    velmora::ModelProperty<bool>& inverted;
};

/** Triplets on: the tuplet mode is triplets; setting true stores triplets, anything else straight. */
class TripletValueSource final : public EditStateValueSource
{
public:
    explicit TripletValueSource (velmora::ModelProperty<Model::Grid::TupletMode>& mode);

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

private:
    velmora::ModelProperty<Model::Grid::TupletMode>& mode;
};

/** The bar along the bottom of the piano roll in note edit mode: snapping on or off, the note
    grid from 1/32 to 1/2, triplets, and Close, which leaves note edit mode. Every button is a
    toggle bound to an edit-state property, so it always shows the model's state (also after undo
    or while Alt inverts snapping). Help: "tooltipPianoRollEditToolbar", a control. [message thread] */
class EditToolbar : public juce::Component
{
public:
    /** Index of each toggle button in `getToggleButtons`. */
    enum ButtonIndex
    {
        snapButton = 0,
        grid32Button = 1,
        grid16Button = 2,
        grid8Button = 3,
        grid4Button = 4,
        grid2Button = 5,
        tripletsButton = 6,
        numToggleButtons = 7
    };

    /** A toolbar over `application`'s edit state. [allocates] */
    explicit EditToolbar (velmora::ApplicationContext& application);
    ~EditToolbar() override;

    /** Called before each write of a button, so that every click is one undo step; may be empty. */
    void setBeginUndoTransaction (std::function<void()> beginUndoTransaction);

    /** The toggle button at `index` (a `ButtonIndex`). */
    juce::Button& getToggleButton (int index);

    /** The Close button. */
    juce::Button& getCloseButton();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (EditToolbar)
};
} // namespace velmora::Lirado::Features::PianoRoll
