#pragma once

#include "dsp/framework/ValidationResult.h"

#include <optional>
#include <ostream>
#include <string>

namespace velmora
{
/** A range of element counts, both ends inclusive and each optional (absent: no bound). Fixed when both
    bounds are present and equal. Printed as "[min, max]" with an absent minimum as -2147483648 and an
    absent maximum as 2147483647. A plain value type. [any thread] */
class NumElementsSpecification
{
public:
    /** No bounds. */
    NumElementsSpecification() noexcept = default;

    /** Fixed at `numElements`. */
    NumElementsSpecification (int numElements) noexcept; // NOLINT: implicit on purpose

    /** Fixed at `numElements` when present, else no bounds. */
    NumElementsSpecification (std::optional<int> numElements) noexcept; // NOLINT: implicit on purpose

    /** The given bounds; a maximum below a present minimum is raised to it. */
    NumElementsSpecification (std::optional<int> minimum, std::optional<int> maximum) noexcept;

    /** No bounds. */
    [[nodiscard]] static NumElementsSpecification unbounded() noexcept { return {}; }

    [[nodiscard]] const std::optional<int>& getMinNumElements() const noexcept { return minNumElements; }
    [[nodiscard]] const std::optional<int>& getMaxNumElements() const noexcept { return maxNumElements; }

    [[nodiscard]] bool isFixed() const noexcept;

    /** The fixed count. Throws AlgorithmExceptions::InvalidState "the number of elements is not set to a
        fixed value" when not fixed. */
    [[nodiscard]] int getFixedNumElements() const;

    /** Fails when `actual` lies outside the range: "actual size: 511; specified size: [512, 512]".
        Allocates on failure. */
    [[nodiscard]] ValidationResult validate (int actual) const;

    /** Succeeds when the two ranges share at least one count (absent bounds reach to infinity); otherwise
        "size: [4, 7]; other size: [8, 16]". Allocates on failure. */
    [[nodiscard]] ValidationResult isCompatibleWith (const NumElementsSpecification& other) const;

    /** Narrows this range to the overlap with `other` (larger minimum, smaller maximum). Throws
        AlgorithmExceptions::InvalidArgument "these specifications are not compatible: " + the reason when
        they do not overlap; this range is then unchanged. */
    void intersectWith (const NumElementsSpecification& other);

    /** A copy narrowed by intersectWith (same exception). */
    [[nodiscard]] NumElementsSpecification intersection (const NumElementsSpecification& other) const;

    /** The printed form, "[min, max]". Allocates. */
    [[nodiscard]] std::string toString() const;

private:
    [[nodiscard]] NumElementsSpecification rawIntersection (const NumElementsSpecification& other) const noexcept;
    [[nodiscard]] bool contains (int count) const noexcept;

    std::optional<int> minNumElements;
    std::optional<int> maxNumElements;
};

/** Writes the printed form, "[min, max]". */
std::ostream& operator<< (std::ostream& stream, const NumElementsSpecification& specification);
} // namespace velmora
