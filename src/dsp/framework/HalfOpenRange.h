#pragma once

#include <optional>

namespace velmora
{
/** A half-open interval [lower, upper) on one float axis; a missing bound leaves that side open.
    A plain value type. [any thread] */
struct HalfOpenRange
{
    std::optional<float> lower;
    std::optional<float> upper;

    /** True when (no lower bound or x >= lower) and (no upper bound or x < upper). No allocation. */
    [[nodiscard]] bool contains (float x) const noexcept
    {
        return (! lower.has_value() || x >= *lower) && (! upper.has_value() || x < *upper);
    }
};
} // namespace velmora
