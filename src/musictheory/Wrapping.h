#pragma once

namespace velmora::MusicTheory
{
/** `value` wrapped into lo..hi (both inclusive, lo <= hi): lo + ((value - lo) mod (hi - lo + 1)) with a
    modulo that is never negative. -1 into 0..11 is 11; 13 into 1..7 is 6; -6 into -5..+6 is 6.
    The naming rules of pitch classes, intervals and keys all share this rule. [any thread] */
constexpr int wrapInto (int value, int lo, int hi) noexcept
{
    const int span = hi - lo + 1;
    int offset = (value - lo) % span;
    if (offset < 0)
        offset += span;
    return lo + offset;
}

/** Division of `numerator` by a positive `denominator` rounded towards minus infinity. [any thread] */
constexpr int floorDivide (int numerator, int denominator) noexcept
{
    const int quotient = numerator / denominator;
    return (numerator % denominator != 0 && numerator < 0) ? quotient - 1 : quotient;
}
} // namespace velmora::MusicTheory
