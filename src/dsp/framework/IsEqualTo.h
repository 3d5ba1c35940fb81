#pragma once

#include "dsp/framework/Validator.h"

namespace velmora
{
/** Passes when the value equals the reference; for layout references that means the very same layout
    object (an equal copy fails). Its description is "== " followed by the reference as a string stream
    writes it (a layout reference as a pointer). [any thread] The constructor allocates. */
template <typename T>
class IsEqualTo : public Validator<T>
{
public:
    explicit IsEqualTo (const T& referenceValue)
        : Validator<T> ("== " + formatValueText (referenceValue)), reference (referenceValue)
    {
    }

    [[nodiscard]] bool test (const T& value) const override { return value == reference; }

    /** The stored reference. */
    [[nodiscard]] const T& getReference() const noexcept { return reference; }

private:
    T reference;
};
} // namespace velmora
