#pragma once

#include "model/StoredForm.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace velmora
{
/** Keeps a number inside [low, high]. */
struct RangeConstrainer
{
    double low = 0.0;
    double high = 1.0;

    /** `value` clamped to [low, high]. */
    double constrain (double value) const noexcept { return juce::jlimit (low, high, value); }
};

/** A value source over another value (usually a stored setting) that reads and writes its number
    clamped by a `RangeConstrainer`. A write that leaves the clamped number unchanged writes nothing,
    so a control that only shows an out-of-range value never stores it. Change messages are
    synchronous. [message thread] */
class ConstrainedValueSource : public juce::Value::ValueSource,
                               private juce::Value::Listener
{
public:
    ConstrainedValueSource (const juce::Value& sourceToUse, RangeConstrainer rangeToUse);
    ~ConstrainedValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

private:
    void valueChanged (juce::Value&) override;

    juce::Value source;
    RangeConstrainer range;
};

/** A read-only value source that shows another value through a converter (a number as a text, say).
    Writes are ignored. Change messages are asynchronous. [message thread] */
class ValueSourceAdapter : public juce::Value::ValueSource,
                           private juce::Value::Listener
{
public:
    using Converter = std::function<juce::var (const juce::var&)>;

    ValueSourceAdapter (const juce::Value& sourceToUse, Converter converterToUse);
    ~ValueSourceAdapter() override;

    juce::var getValue() const override;
    void setValue (const juce::var&) override {}

private:
    void valueChanged (juce::Value&) override;

    juce::Value source;
    Converter converter;
};

namespace Lirado
{
/** One button of a choice row: reads true exactly when the stored enumeration (in its stored text
    form) is `enumerator`; a write of true stores `enumerator`, every other write is ignored and only
    makes the button read the stored state again. Change messages are asynchronous.
    [message thread] */
template <typename E>
class EnumValueSource : public juce::Value::ValueSource,
                        private juce::Value::Listener
{
public:
    EnumValueSource (const juce::Value& sourceToUse, E enumeratorToHold)
        : source (sourceToUse),
          enumerator (enumeratorToHold)
    {
        source.addListener (this);
    }

    ~EnumValueSource() override { source.removeListener (this); }

    juce::var getValue() const override { return velmora::StoredForm<E>::fromVar (source.getValue()) == enumerator; }

    void setValue (const juce::var& newValue) override
    {
        if (newValue.isBool() && static_cast<bool> (newValue))
        {
            const auto stored = velmora::StoredForm<E>::toVar (enumerator);

            if (! stored.equalsWithSameType (source.getValue()))
            {
                source = stored;
                return;
            }
        }

        // Nothing was stored: a button that turned itself on or off reads the stored state again.
        sendChangeMessage (false);
    }

private:
    void valueChanged (juce::Value&) override { sendChangeMessage (false); }

    juce::Value source;
    E enumerator;
};
} // namespace Lirado
} // namespace velmora
