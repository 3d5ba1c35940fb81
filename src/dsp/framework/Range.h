#pragma once

#include <utility>

/** A closed interval [low, high] of T (not juce::Range). Built from two ends in either order, it keeps the
    smaller as the low end. [any thread] Does not allocate. */
template <typename T>
class Range
{
public:
    /** The interval [0, 0]. */
    Range() noexcept = default;

    /** The interval between `first` and `second`, whichever is smaller becoming the low end. */
    Range (T first, T second) noexcept : low (first), high (second)
    {
        if (low > high)
            std::swap (low, high);
    }

    Range (const Range&) = default;
    Range& operator= (const Range&) = default;
    virtual ~Range() = default;

    /** The low end. */
    T getLow() const noexcept { return low; }

    /** The high end. */
    T getHigh() const noexcept { return high; }

private:
    T low {};
    T high {};
};
