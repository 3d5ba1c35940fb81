#pragma once

#include <vector>

namespace vmrOnsetTracking
{
/** Direct-form FIR filter over single values. Not thread-safe; only construction allocates. */
class CFIRFilter
{
public:
    /** Copies `length` coefficients and zeroes the delay line. Allocates. */
    CFIRFilter (const float* coefficients, int length);
    /** Shifts the delay line, stores `value` at its front and returns the weighted sum. */
    float Filter (float value) noexcept;
    /** Zeroes the delay line. */
    void Clear() noexcept;
    /** Number of taps. */
    int GetLength() const noexcept { return static_cast<int> (coefficients.size()); }

private:
    std::vector<float> coefficients;
    std::vector<float> delayLine;
};
} // namespace vmrOnsetTracking
