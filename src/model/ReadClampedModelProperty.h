#pragma once

#include "model/ConstrainedModelProperty.h"
#include "model/Tempo.h"

#include <cmath>

namespace velmora
{
/** How a ranged property looks at its value as a number, to test it for NaN and infinity.
    [any thread] */
template <typename T>
struct RangeCheckedNumber
{
    /** The value as a double. */
    static double toDouble (const T& value) { return static_cast<double> (value); }
};

/** A tempo is checked by its beats per minute. */
template <>
struct RangeCheckedNumber<Lirado::Model::Tempo>
{
    /** The tempo in beats per minute. */
    static double toDouble (const Lirado::Model::Tempo& value) { return value.getBpm(); }
};

/** A ConstrainedModelProperty that keeps its range in both directions: values read from the node
    (a loaded project, the settings file, a direct write) are brought into [minimum, maximum] just
    like written values, so a damaged or hand-edited file cannot hand the engine a gain of 1000 or a
    transposition of 100 semitones. A value that is not finite (NaN, infinity), written or read,
    becomes the default.

    With `zeroMeansUnset`, zero is a value of its own that is neither clamped on writing nor on
    reading (the empty tempo: "play at the song's own speed").

    An out-of-range value found in the node is replaced there by the value brought into range,
    outside the undo history (the change that brought it, say a load, stays one undoable step), and
    the property's listeners hear of the corrected value once. [message thread only] */
template <typename T, int minimum, int maximum, bool zeroMeansUnset = false>
class ReadClampedModelProperty : public ConstrainedModelProperty<T, minimum, maximum>
{
public:
    using Base = ConstrainedModelProperty<T, minimum, maximum>;

    /** Binds the property as ModelProperty does, then brings a value already in the node into
        range (outside the undo history). [message thread; allocates] */
    ReadClampedModelProperty (juce::ValueTree& node,
                              const juce::Identifier& propertyName,
                              juce::UndoManager* undo,
                              T defaultVal = T(),
                              bool writeDefault = false)
        : Base (node, propertyName, undo, defaultVal, writeDefault)
    {
        if (this->tree.hasProperty (this->name) && ! isStoredValueInRange())
            ReadClampedModelProperty::valueTreePropertyChanged (this->tree, this->name);
    }

    ~ReadClampedModelProperty() override = default;

    /** set (value, nullptr), brought into range. [message thread] */
    ReadClampedModelProperty& operator= (const T& value) override
    {
        set (value, nullptr);
        return *this;
    }

    /** Brings `value` into range (see bringIntoRange), then writes it as ModelProperty::set does.
        [message thread; allocates] */
    void set (const T& value, juce::UndoManager* undo) override
    {
        ModelProperty<T>::set (bringIntoRange (value), undo);
    }

    /** `value` as this property keeps it: the default when not finite; zero unchanged when zero
        means unset; else clamped into [minimum, maximum]. [message thread] */
    T bringIntoRange (const T& value) const
    {
        const auto number = RangeCheckedNumber<T>::toDouble (value);

        if (! std::isfinite (number))
            return this->getDefaultValue();

        if (zeroMeansUnset && number == 0.0)
            return value;

        return Base::constrain (value);
    }

    /** Corrects an out-of-range value that reached the node, then runs the usual change handling
        once, with the corrected value. [message thread] */
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& changed) override
    {
        if (changed != this->name || node != this->tree)
            return;

        // The correcting write below reports itself synchronously; the outer call finishes it.
        if (isCorrecting)
            return;

        if (this->tree.hasProperty (this->name) && ! isStoredValueInRange())
        {
            const juce::ScopedValueSetter<bool> correcting (isCorrecting, true);
            const auto stored = StoredForm<T>::fromVar (this->tree.getProperty (this->name));
            this->tree.setProperty (this->name, StoredForm<T>::toVar (bringIntoRange (stored)), nullptr);
        }

        Base::valueTreePropertyChanged (node, changed);
    }

private:
    bool isStoredValueInRange() const
    {
        const auto stored = StoredForm<T>::fromVar (this->tree.getProperty (this->name));
        return ModelValueEquality<T>::areEqual (stored, bringIntoRange (stored));
    }

    bool isCorrecting = false;
};
} // namespace velmora
