#pragma once

#include "dsp/framework/Validator.h"

namespace velmora
{
/** Passes when the value differs from the reference; for window functions, any other function pointer
    (with a null reference: any non-null function). Its description is "!= " followed by the reference as
    a string stream writes it (a function as a pointer). [any thread] The constructor allocates. */
template <typename T>
class IsNotEqualTo : public Validator<T>
{
public:
    explicit IsNotEqualTo (const T& referenceValue)
        : Validator<T> ("!= " + formatValueText (referenceValue)), reference (referenceValue)
    {
    }

    [[nodiscard]] bool test (const T& value) const override { return ! (value == reference); }

    /** The stored reference. */
    [[nodiscard]] const T& getReference() const noexcept { return reference; }

private:
    T reference;
};
} // namespace velmora
