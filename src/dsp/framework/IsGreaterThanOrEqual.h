#pragma once

#include "dsp/framework/Validator.h"

namespace velmora
{
/** Passes when the value is at least the threshold. Its description is ">= " followed by the threshold
    as a string stream writes it (">= 0"). [any thread] The constructor allocates. */
template <typename T>
class IsGreaterThanOrEqual : public Validator<T>
{
public:
    explicit IsGreaterThanOrEqual (const T& thresholdValue)
        : Validator<T> (">= " + formatValueText (thresholdValue)), threshold (thresholdValue)
    {
    }

    [[nodiscard]] bool test (const T& value) const override { return value >= threshold; }

    /** The stored threshold. */
    [[nodiscard]] const T& getThreshold() const noexcept { return threshold; }

private:
    T threshold;
};
} // namespace velmora
