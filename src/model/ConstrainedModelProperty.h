#pragma once

#include "model/ModelProperty.h"

namespace velmora
{
/** A property that clamps every value written through it into [minimum, maximum] (integer
    bounds, converted to T). Values that reach the node by other ways (a loaded file, a direct
    write) are read back unclamped, and the default is not clamped. A double NaN passes
    unchanged. [message thread only] */
template <typename T, int minimum, int maximum>
class ConstrainedModelProperty : public ModelProperty<T>
{
public:
    static_assert (minimum <= maximum);

    using ModelProperty<T>::ModelProperty;

    ~ConstrainedModelProperty() override = default;

    /** set (value, nullptr), clamped. [message thread] */
    ConstrainedModelProperty& operator= (const T& value) override
    {
        set (value, nullptr);
        return *this;
    }

    /** Clamps `value`, then writes it as ModelProperty::set does. [message thread] */
    void set (const T& value, juce::UndoManager* undo) override
    {
        ModelProperty<T>::set (constrain (value), undo);
    }

    /** `value` clamped into the range: below the minimum gives the minimum, above the maximum
        gives the maximum, anything else (a NaN included) passes. [any thread] */
    static T constrain (const T& value)
    {
        const T low (static_cast<double> (minimum));
        const T high (static_cast<double> (maximum));

        if (value < low)
            return low;

        if (high < value)
            return high;

        return value;
    }
};
} // namespace velmora
