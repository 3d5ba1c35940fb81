#pragma once

#include "dsp/framework/Validator.h"

namespace velmora
{
/** Passes when the value is greater than the threshold (never for a NaN value). Its description is "> "
    followed by the threshold as a string stream writes it ("> 0"). [any thread] The constructor allocates. */
template <typename T>
class IsGreaterThan : public Validator<T>
{
public:
    explicit IsGreaterThan (const T& thresholdValue)
        : Validator<T> ("> " + formatValueText (thresholdValue)), threshold (thresholdValue)
    {
    }

    [[nodiscard]] bool test (const T& value) const override { return value > threshold; }

    /** The stored threshold. */
    [[nodiscard]] const T& getThreshold() const noexcept { return threshold; }

private:
    T threshold;
};
} // namespace velmora
