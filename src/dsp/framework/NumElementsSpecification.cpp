/*
 * Does the arithmetic on inclusive ranges of element counts whose bounds may be absent.
 * Intersecting two ranges is a step that cannot fail, even when they are disjoint; a separate
 * compatibility check reads from its result whether they really overlap, and narrowing assigns the
 * result only after that check passes. Absent bounds stay absent in the stored range and are
 * replaced by the int limits only for comparing and printing.
 */
#include "dsp/framework/NumElementsSpecification.h"

#include "dsp/framework/AlgorithmExceptions.h"

#include <algorithm>
#include <limits>

namespace velmora
{
namespace
{
constexpr int kLowest = std::numeric_limits<int>::min();
constexpr int kHighest = std::numeric_limits<int>::max();
} // namespace

NumElementsSpecification::NumElementsSpecification (int numElements) noexcept
    : minNumElements (numElements), maxNumElements (numElements)
{
}

NumElementsSpecification::NumElementsSpecification (std::optional<int> numElements) noexcept
    : minNumElements (numElements), maxNumElements (numElements)
{
}

NumElementsSpecification::NumElementsSpecification (std::optional<int> minimum, std::optional<int> maximum) noexcept
    : minNumElements (minimum), maxNumElements (maximum)
{
    // Keeps the minimum at or below the maximum whenever both are present: (8, 7) becomes [8, 8].
    // isCompatibleWith relies on this collapse to recognise disjoint ranges.
    if (minNumElements.has_value() && maxNumElements.has_value() && *maxNumElements < *minNumElements)
        maxNumElements = minNumElements;
}

bool NumElementsSpecification::isFixed() const noexcept
{
    return minNumElements.has_value() && maxNumElements.has_value() && *minNumElements == *maxNumElements;
}

int NumElementsSpecification::getFixedNumElements() const
{
    if (! isFixed())
        throw AlgorithmExceptions::InvalidState (this, "the number of elements is not set to a fixed value");
    return *minNumElements;
}

std::string NumElementsSpecification::toString() const
{
    // An absent bound prints the same as one set explicitly to the int limit, so the text cannot
    // tell the two apart.
    return "[" + std::to_string (minNumElements.value_or (kLowest)) + ", " +
           std::to_string (maxNumElements.value_or (kHighest)) + "]";
}

bool NumElementsSpecification::contains (int count) const noexcept
{
    return ! (minNumElements.has_value() && count < *minNumElements) &&
           ! (maxNumElements.has_value() && count > *maxNumElements);
}

ValidationResult NumElementsSpecification::validate (int actual) const
{
    if (contains (actual))
        return ValidationResult (true);
    return ValidationResult (false, "actual size: " + std::to_string (actual) + "; specified size: " + toString());
}

NumElementsSpecification
NumElementsSpecification::rawIntersection (const NumElementsSpecification& other) const noexcept
{
    std::optional<int> minimum;
    std::optional<int> maximum;
    // A bound missing on both sides stays missing. With one side missing, the int limit loses to
    // the present value: max (lowest, 4) is 4.
    if (minNumElements.has_value() || other.minNumElements.has_value())
        minimum = std::max (minNumElements.value_or (kLowest), other.minNumElements.value_or (kLowest));
    if (maxNumElements.has_value() || other.maxNumElements.has_value())
        maximum = std::min (maxNumElements.value_or (kHighest), other.maxNumElements.value_or (kHighest));
    return { minimum, maximum };
}

ValidationResult NumElementsSpecification::isCompatibleWith (const NumElementsSpecification& other) const
{
    if (minNumElements == other.minNumElements && maxNumElements == other.maxNumElements)
        return ValidationResult (true);

    // Disjoint ranges collapse to one count (the maximum raised to the minimum) that lies outside one of them.
    const auto overlap = rawIntersection (other);
    // [4, 7] and [8, 16] give minimum 8 and maximum 7, raised to 8, which [4, 7] does not contain.
    // [4, 8] and [8, 16] also give a fixed 8, but both contain it, so they pass.
    if (overlap.isFixed() && (! contains (*overlap.minNumElements) || ! other.contains (*overlap.minNumElements)))
        return ValidationResult (false, "size: " + toString() + "; other size: " + other.toString());

    return ValidationResult (true);
}

void NumElementsSpecification::intersectWith (const NumElementsSpecification& other)
{
    const auto compatibility = isCompatibleWith (other);
    // Must precede the assignment, because rawIntersection turns disjoint ranges into a single
    // count without reporting anything.
    if (! compatibility.isValid())
        throw AlgorithmExceptions::InvalidArgument (this, "these specifications are not compatible: " +
                                                              compatibility.getMessage());
    *this = rawIntersection (other);
}

NumElementsSpecification NumElementsSpecification::intersection (const NumElementsSpecification& other) const
{
    auto narrowed = *this;
    narrowed.intersectWith (other);
    return narrowed;
}

std::ostream& operator<< (std::ostream& stream, const NumElementsSpecification& specification)
{
    return stream << specification.toString();
}
} // namespace velmora
