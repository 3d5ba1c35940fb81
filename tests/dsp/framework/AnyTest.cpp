/*
 * Checks the value holder any: what it reports as held, how it casts, copies, moves and compares,
 * and when it needs the heap. Each handle owns its own value behind the Value interface, which
 * getValue exposes and which can clone itself and compare itself with another. The later tests
 * count allocations to tell values stored inside the handle from those on the heap, and expect
 * both to behave alike from outside.
 */
#include "AllocationGuard.h"

#include "dsp/framework/Any.h"
#include "dsp/framework/MultiChannelLayout.h"
#include "dsp/framework/ReferenceWrapper.h"
#include "dsp/framework/SurroundChannelLayout.h"
#include "dsp/framework/WindowFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
using LayoutRef = ReferenceWrapper<const MultiChannelLayout>;

// Used with fillZeros as a pair of distinct window functions; the tests compare their addresses
// and do not run them.
void fillOnes (Vector<float>& window)
{
    for (int i = 0; i < window.size; ++i)
        window.data[i] = 1.0f;
}

void fillZeros (Vector<float>& window)
{
    for (int i = 0; i < window.size; ++i)
        window.data[i] = 0.0f;
}

// An empty handle has no value object to call equals on, so both sides are tested first. Two empty
// handles therefore count as unequal.
bool valuesEqual (const any& a, const any& b)
{
    return a.getValue() != nullptr && b.getValue() != nullptr && a.getValue()->equals (*b.getValue());
}

TEST (Any, EmptyHandle)
{
    const any empty;
    EXPECT_FALSE (empty.has_value());
    // An empty handle reports void instead of failing, so type() can be asked without has_value().
    EXPECT_EQ (empty.type(), typeid (void));

    const any copy (empty);
    EXPECT_FALSE (copy.has_value());
    EXPECT_THROW ((void)any_cast<int> (empty), bad_any_cast);
}

TEST (Any, CastsOnlyToTheHeldType)
{
    const any number (3.5f);
    EXPECT_EQ (number.type(), typeid (float));
    EXPECT_EQ (any_cast<float> (number), 3.5f);
    EXPECT_THROW ((void)any_cast<int> (number), bad_any_cast);
    // There is no numeric conversion: a held float cannot be read even as the wider double.
    EXPECT_THROW ((void)any_cast<double> (number), bad_any_cast);
    // The failed cast leaves the handle as it was.
    EXPECT_EQ (any_cast<float> (number), 3.5f);
}

TEST (Any, CopiesAreIndependentClones)
{
    any original (std::string ("first"));
    any copy (original);
    original = any (std::string ("second"));
    EXPECT_EQ (any_cast<std::string> (copy), "first");
    EXPECT_EQ (any_cast<std::string> (original), "second");
    EXPECT_NE (copy.getValue(), original.getValue());

    copy = any();
    EXPECT_FALSE (copy.has_value());
    // The handle takes over a value object built elsewhere; reset without an argument empties it.
    copy.reset (std::make_unique<any::TypedValue<int>> (7));
    EXPECT_EQ (any_cast<int> (copy), 7);
    copy.reset();
    EXPECT_FALSE (copy.has_value());
}

TEST (Any, SelfAssignmentKeepsTheValue)
{
    any value (std::string ("kept"));
    const any::Value* before = value.getValue();
    // The reference keeps the self-assignment out of sight of compilers that warn about assigning
    // a variable to itself.
    auto& alias = value;
    value = alias;
    ASSERT_TRUE (value.has_value());
    // The unchanged address shows that the value was neither cloned nor rebuilt.
    EXPECT_EQ (value.getValue(), before);
    EXPECT_EQ (any_cast<std::string> (value), "kept");
}

TEST (Any, PointersAreHeldNotTheirPointees)
{
    int target = 5;
    const any pointer (&target);
    // Changed after the handle was made: reading 6 proves that it holds the address and not a copy
    // of the 5.
    target = 6;
    EXPECT_EQ (*any_cast<int*> (pointer), 6);
}

TEST (Any, EqualityFollowsTheValueTypes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Carries the channels of the stereo layout in a separate object, to show that layout
    // references compare by identity and not by content.
    const SurroundChannelLayout lookalike ("Stereo", { { "Left", "L" }, { "Right", "R" } }, {});

    struct Case
    {
        any a;
        any b;
        bool expected;
        const char* what;
    };
    // The held types have to match as well as the values, so int 3 and float 3.0f differ. Floats
    // follow their own ==, which is why NaN is unequal even to itself.
    const Case cases[] = {
        { any (3), any (3), true, "equal ints" },
        { any (3), any (4), false, "different ints" },
        { any (3), any (3.0f), false, "int and float of the same value" },
        { any (1.5f), any (1.5f), true, "equal floats" },
        { any (nan), any (nan), false, "NaN is never equal" },
        { any (true), any (true), true, "equal bools" },
        { any (LayoutRef (SurroundChannelLayout::Stereo)), any (LayoutRef (SurroundChannelLayout::Stereo)), true,
          "same layout" },
        { any (LayoutRef (SurroundChannelLayout::Stereo)), any (LayoutRef (lookalike)), false,
          "identical channels, other object" },
        { any (WindowFunction (&fillOnes)), any (WindowFunction (&fillOnes)), true, "same window function" },
        { any (WindowFunction (&fillOnes)), any (WindowFunction (&fillZeros)), false, "other window function" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (valuesEqual (c.a, c.b), c.expected) << c.what;

    // Clones compare equal to their originals.
    const any layout (LayoutRef (SurroundChannelLayout::Stereo));
    EXPECT_TRUE (layout.getValue()->clone()->equals (*layout.getValue()));
}
} // namespace

namespace
{
using namespace velmora;

// Four floats and no operator ==. It stands for the small records that must fit inside the handle
// and, further down, for types that cannot be compared.
struct Rectangle
{
    float frequencyStart;
    float frequencyEnd;
    float azimuthStart;
    float azimuthEnd;
};

// Sixteen doubles, too large for the handle's own storage, so holding one needs the heap.
struct LargeRecord
{
    double values[16];
};

void fillNothing (Vector<float>&) {}

// Process parameters and aux outputs travel as any on the audio thread: small values must not touch the heap.
TEST (Any, SmallValuesLiveInsideTheHandle)
{
    // Created before the measured section because the vector's elements need the heap; the test
    // passes just its address around.
    static const std::vector<int> points { 1, 2 };
    // Takes the value through copy and move construction and then two assignments, so an
    // allocation in one of these paths is noticed.
    const auto roundTrip = [] (auto value)
    {
        using T = decltype (value);
        any held (value);
        any copy (held);
        any moved (std::move (copy));
        any assigned;
        assigned = moved;
        assigned = any (value);
        return any_cast<T> (assigned);
    };

    const auto roundTripAll = [&]
    {
        EXPECT_EQ (roundTrip (3), 3);
        EXPECT_EQ (roundTrip (2.5f), 2.5f);
        EXPECT_EQ (roundTrip (true), true);
        EXPECT_EQ (roundTrip (&points), &points);
        EXPECT_EQ (roundTrip (WindowFunction (&fillNothing)), &fillNothing);
        EXPECT_EQ (&roundTrip (ReferenceWrapper<const MultiChannelLayout> (SurroundChannelLayout::Stereo)).get(),
                   &SurroundChannelLayout::Stereo);
        EXPECT_EQ (roundTrip (Rectangle { 1, 2, -1, 1 }).frequencyEnd, 2.0f);
    };
    EXPECT_NO_ALLOCATION (roundTripAll());

    // Larger values go to the heap, and behave the same.
    any large (LargeRecord { { 1.0, 2.0 } });
    any copy;
    lirado::test::AllocationGuard guard;
    // The guard is created after large, so the count covers this copy and not the construction of
    // the original.
    copy = large;
    EXPECT_GT (guard.getAllocationCount(), 0u);
    EXPECT_EQ (any_cast<LargeRecord> (copy).values[1], 2.0);
    any moved (std::move (copy));
    EXPECT_FALSE (copy.has_value()); // NOLINT: the moved-from state is specified
    EXPECT_EQ (any_cast<LargeRecord> (moved).values[0], 1.0);
}

TEST (Any, InlineValuesCopyMoveAndResetLikeHeapOnes)
{
    any first (Rectangle { 1, 2, 3, 4 });
    // A plain byte copy of the handle would leave two strings claiming the same characters, so
    // this value shows whether inline values are copied and moved by their own constructors.
    any second (std::string (100, 'x')); // the string object inside, its characters on the heap
    any third (first);
    // Swaps the two contents through third: it starts with the rectangle, takes the string from
    // second, and second then takes the rectangle from first. Each assignment replaces a value of
    // another type inside the same handle.
    third = second;
    second = first;
    EXPECT_EQ (any_cast<std::string> (third), std::string (100, 'x'));
    EXPECT_EQ (any_cast<Rectangle> (second).azimuthEnd, 4.0f);

    any moved (std::move (third));
    EXPECT_FALSE (third.has_value()); // NOLINT: the moved-from state is specified
    EXPECT_EQ (moved.type(), typeid (std::string));
    // Moves a rectangle over a held string, so the old value has to be destroyed before its
    // storage is used again.
    moved = std::move (first);
    EXPECT_FALSE (first.has_value()); // NOLINT: the moved-from state is specified
    EXPECT_EQ (any_cast<Rectangle> (moved).frequencyStart, 1.0f);
    // The value is compared with itself and still gives false, so a false result from equals does
    // not prove that two values differ.
    EXPECT_TRUE (moved.getValue()->equals (*moved.getValue()) == false) << "records without == never compare equal";

    moved.reset();
    EXPECT_FALSE (moved.has_value());
    EXPECT_EQ (moved.type(), typeid (void));
}
} // namespace
