// Vector<T>: owning vectors, views (sections), copies and moves.

#include "VectorOperationsTestSupport.h"

#include "dsp/vector/ComplexVector.h"
#include "dsp/vector/Vector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace
{
using vmrftest::isAlignedTo;

// One check for the three ways the tests reach an empty vector: default construction, size 0 and
// being moved from. All must end with size 0, null data and no ownership.
void expectEmpty (const Vector<float>& v)
{
    EXPECT_EQ (v.size, 0);
    EXPECT_EQ (v.data, nullptr);
    EXPECT_FALSE (v.ownsData);
}

// Index i holds i + 1, so the sum is size * (size + 1) / 2: 10 for 4 elements, 21 for 6, 5050 for
// 100. The tests below rely on these values.
Vector<float> makeCounting (int size)
{
    Vector<float> v (size);
    for (int i = 0; i < size; ++i)
        v.data[i] = static_cast<float> (i + 1);
    return v;
}

TEST (Vector, ConstructionGivesEmptyOrZeroedOwningVectors)
{
    expectEmpty (Vector<float>());
    expectEmpty (Vector<float> (0));

    const Vector<float> three (3);
    ASSERT_EQ (three.size, 3);
    ASSERT_TRUE (three.ownsData);
    // The expected alignment is looked up at run time because it depends on the level the
    // process-wide table holds.
    EXPECT_TRUE (isAlignedTo (three.data, vmrf::getAlignmentForLevel (vmrfGetCpuLevel())));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (three.data[i], 0.0f);

    const Vector<int> indices (5);
    ASSERT_EQ (indices.size, 5);
    EXPECT_TRUE (indices.ownsData);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (indices.data[i], 0);

    // A negative size must be refused with an exception, not taken as empty, whatever the element
    // type.
    EXPECT_THROW (Vector<float> (-1), std::bad_alloc);
    EXPECT_THROW (Vector<int> (-4), std::bad_alloc);
}

TEST (Vector, SumAddsInIndexOrderInSinglePrecision)
{
    Vector<float> v (3);
    // The order of the values matters: floats near 1e8 are 8 apart, so the 1 is lost when added
    // second, whereas 1e8 - 1e8 + 1 would give 1.
    v.data[0] = 1e8f;
    v.data[1] = 1.0f;
    v.data[2] = -1e8f;
    EXPECT_EQ (v.sum(), 0.0f); // 1e8 + 1 rounds back to 1e8 in float; in double it would be 1

    // Every partial sum is a whole number below 2^24, so float holds it exactly and an exact
    // comparison is right.
    EXPECT_EQ (makeCounting (100).sum(), 5050.0f);
    EXPECT_EQ (Vector<float>().sum(), 0.0f);

    Vector<int> indices (4);
    for (int i = 0; i < 4; ++i)
        indices.data[i] = i * 10;
    EXPECT_EQ (indices.sum(), 60);
}

TEST (Vector, CopiesOfOwningVectorsOwnTheirElements)
{
    const Vector<float> original = makeCounting (6);
    Vector<float> copy (original);
    ASSERT_TRUE (copy.ownsData);
    ASSERT_EQ (copy.size, 6);
    // Both vectors own their storage, so a shared block would be freed twice.
    ASSERT_NE (copy.data, original.data);
    EXPECT_TRUE (isAlignedTo (copy.data, vmrf::getAlignmentForLevel (vmrfGetCpuLevel())));
    copy.data[2] = -1.0f;
    EXPECT_EQ (original.data[2], 3.0f);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (copy.data[i], i == 2 ? -1.0f : static_cast<float> (i + 1));

    // Starting with 2 elements makes the assignment change the size and replace storage the vector
    // already owns.
    Vector<float> assigned (2);
    assigned = original;
    ASSERT_TRUE (assigned.ownsData);
    ASSERT_EQ (assigned.size, 6);
    ASSERT_NE (assigned.data, original.data);
    EXPECT_EQ (assigned.sum(), 21.0f);

    assigned = assigned; // self-assignment keeps the elements
    EXPECT_EQ (assigned.sum(), 21.0f);

    Vector<int> indices (3);
    indices.data[1] = 42;
    const Vector<int> indexCopy (indices);
    EXPECT_NE (indexCopy.data, indices.data);
    EXPECT_EQ (indexCopy.data[1], 42);
}

TEST (Vector, MovesHandOwnershipOver)
{
    Vector<float> source = makeCounting (4);
    // Kept before the move, since source.data is null afterwards. Finding the same address in the
    // new owner shows that no elements were copied.
    float* const storage = source.data;

    Vector<float> moved (std::move (source));
    expectEmpty (source);
    EXPECT_EQ (moved.data, storage);
    EXPECT_TRUE (moved.ownsData);
    EXPECT_EQ (moved.size, 4);

    // The target already owns 8 elements and must end up with the moved block of 4 instead, hence
    // the sum 1 + 2 + 3 + 4 = 10.
    Vector<float> target (8);
    target = std::move (moved);
    expectEmpty (moved);
    EXPECT_EQ (target.data, storage);
    EXPECT_EQ (target.sum(), 10.0f);
}

TEST (Vector, SectionsAndTheirCopiesViewTheParent)
{
    Vector<float> parent = makeCounting (10);
    {
        // Start 2 and length 5 cover parent elements 2 to 6, so section.data[1] is parent.data[3].
        Vector<float>::Section section (parent, 2, 5);
        EXPECT_EQ (section.size, 5);
        EXPECT_EQ (section.data, parent.data + 2);
        EXPECT_FALSE (section.ownsData);

        parent.data[3] = 100.0f;
        EXPECT_EQ (section.data[1], 100.0f);

        Vector<float>::Section copy (section);
        EXPECT_EQ (copy.data, section.data);
        EXPECT_FALSE (copy.ownsData);
        copy.data[0] = -5.0f;
        EXPECT_EQ (parent.data[2], -5.0f);

        // A section passed where a vector is expected, copied by value: still a view.
        const Vector<float>& asVector = section;
        // The static type here is Vector, not Section, so the copy must learn from the object
        // itself that it is a view.
        const Vector<float> viewCopy (asVector);
        EXPECT_EQ (viewCopy.data, parent.data + 2);
        EXPECT_FALSE (viewCopy.ownsData);

        Vector<float>::Section fromPointer (parent.data + 9, 1);
        EXPECT_EQ (fromPointer.data[0], 10.0f);
    }
    // The sections freed nothing: the parent's storage is still there.
    EXPECT_EQ (parent.data[9], 10.0f);
    EXPECT_TRUE (parent.ownsData);
}

// Vectors take their storage from the table, so their alignment follows the table's level. Lowering the
// level is for good, so each level runs in a child process.
TEST (VectorDeathTest, StorageFollowsEveryLevelOfTheTable)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const int level : { vmrfLevelAvx, vmrfLevelSse4, vmrfLevelSse3, vmrfLevelSse2, vmrfLevelGeneric })
    {
        if (! vmrf::isLevelSupported (level))
            continue;
        SCOPED_TRACE (vmrftest::levelName (level));
        // Failed expectations inside the child would not reach the parent, so the checks are
        // gathered in ok and reported through the exit code.
        EXPECT_EXIT (
            {
                vmrfInitDispatch (level);
                const std::size_t alignment = vmrf::getAlignmentForLevel (level);
                bool ok = vmrfGetCpuLevel() == level;
                for (int size = 1; size < 40 && ok; size += 3)
                {
                    Vector<float> v (size);
                    ComplexVector c (size);
                    const Vector<float> copy (v);
                    const ComplexVector complexCopy (c);
                    // The last elements are checked for zero as well: for size 4 these are
                    // v.data[3] and c.re[7], as the complex vector holds two floats per element.
                    ok = isAlignedTo (v.data, alignment) && isAlignedTo (copy.data, alignment)
                         && isAlignedTo (c.re, alignment) && isAlignedTo (complexCopy.re, alignment)
                         && v.data[size - 1] == 0.0f && c.re[2 * size - 1] == 0.0f;
                }
                std::exit (ok ? 0 : 1);
            },
            ::testing::ExitedWithCode (0),
            "");
    }
}
} // namespace
