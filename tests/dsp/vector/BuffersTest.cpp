// CTBuffer rows and the CScopedPtr owning pointer.

#include "dsp/vector/ScopedPtr.h"
#include "dsp/vector/TBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>

namespace
{
// The ASSERT checks come before the pointers are used and end only this helper on failure; the
// calling test carries on.
template <typename T>
void expectZeroedRows (const CTBuffer<T>& buffer, int channels, int frames)
{
    ASSERT_EQ (buffer.numChannels, channels);
    ASSERT_EQ (buffer.numFrames, frames);
    ASSERT_NE (buffer.channels, nullptr);
    for (int c = 0; c < channels; ++c)
    {
        ASSERT_NE (buffer.channels[c], nullptr);
        // work is a second table of row pointers, expected to match channels after both Allocate
        // and Clear.
        EXPECT_EQ (buffer.work[c], buffer.channels[c]);
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (buffer.channels[c][i], T {}) << "channel " << c << " frame " << i;
    }
}

template <typename T>
void exerciseBuffer()
{
    CTBuffer<T> buffer;
    EXPECT_EQ (buffer.numChannels, 0);
    EXPECT_EQ (buffer.channels, nullptr);

    buffer.Allocate (3, 37);
    expectZeroedRows (buffer, 3, 37);
    // Rows are separate: writing one leaves the others alone.
    for (int i = 0; i < 37; ++i)
        buffer.channels[1][i] = static_cast<T> (i + 1);
    // Row 1 now holds 1 to 37, so an overlap with the end of row 0 or the start of row 2 would
    // show as a nonzero value.
    EXPECT_EQ (buffer.channels[0][36], T {});
    EXPECT_EQ (buffer.channels[2][0], T {});
    buffer.Clear();
    expectZeroedRows (buffer, 3, 37);

    // Leaves a nonzero frame behind, so the smaller allocation has to deliver zeros itself.
    buffer.channels[0][0] = static_cast<T> (5);
    buffer.Allocate (2, 5); // frees the old rows first
    expectZeroedRows (buffer, 2, 5);

    buffer.Free();
    EXPECT_EQ (buffer.numChannels, 0);
    EXPECT_EQ (buffer.channels, nullptr);
    EXPECT_EQ (buffer.work, nullptr);
    buffer.Free(); // twice is harmless
}

TEST (CTBuffer, AllocatesZeroedRowsAndFreesThem)
{
    exerciseBuffer<float>();
    exerciseBuffer<int>();
}

TEST (CTBuffer, RefusesImpossibleSizesAndStaysEmpty)
{
    // Covers a negative channel count, a negative frame count, and a row of INT_MAX floats, whose
    // byte size no longer fits in 32 bits.
    const std::pair<int, int> cases[] = { { -1, 4 }, { 2, -4 }, { 2, INT_MAX } };
    for (const auto& [channels, frames] : cases)
    {
        CTBuffer<float> buffer;
        // Starting with rows in place shows that a refused size also drops the old ones, leaving
        // the buffer empty.
        buffer.Allocate (1, 8);
        EXPECT_THROW (buffer.Allocate (channels, frames), std::bad_alloc) << channels << " x " << frames;
        EXPECT_EQ (buffer.numChannels, 0);
        EXPECT_EQ (buffer.channels, nullptr);
    }
}

// The counter belongs to the test and must outlive the object, whose destructor writes to it.
struct Counted
{
    explicit Counted (int& deletionsToCount) : deletions (deletionsToCount) {}
    virtual ~Counted() { ++deletions; }
    int& deletions;
};

struct DerivedCounted : Counted
{
    DerivedCounted (int& deletionsToCount, int& derivedDeletionsToCount)
        : Counted (deletionsToCount), derivedDeletions (derivedDeletionsToCount)
    {
    }
    ~DerivedCounted() override { ++derivedDeletions; }
    int& derivedDeletions;
};

TEST (CScopedPtr, DeletesWhatItNoLongerHolds)
{
    // Declared outside the inner scope so that the counts can still be read after the holders are
    // gone.
    int deletions = 0, derivedDeletions = 0;
    {
        CScopedPtr<Counted> holder (new DerivedCounted (deletions, derivedDeletions));
        EXPECT_TRUE (holder);

        auto* second = new Counted (deletions);
        holder = second;
        // The old object went through its virtual destructor.
        EXPECT_EQ (deletions, 1);
        EXPECT_EQ (derivedDeletions, 1);

        // Deleting here would leave the holder pointing at a dead object and delete it a second
        // time later.
        holder.reset (second); // the same pointer: kept
        EXPECT_EQ (deletions, 1);
        EXPECT_EQ (holder.get(), second);

        // The source must end up empty, or both holders would delete the same object.
        CScopedPtr<Counted> moved (std::move (holder));
        EXPECT_FALSE (holder);
        EXPECT_EQ (moved.get(), second);

        CScopedPtrIf<Counted>& asInterface = moved;
        // A reset through the base reference acts on moved itself: second is deleted and the count
        // goes from 1 to 2.
        asInterface.reset (new Counted (deletions));
        EXPECT_EQ (deletions, 2);

        // release gives up ownership without deleting, so the count reaches 3 only through the
        // explicit delete.
        Counted* released = moved.release();
        EXPECT_FALSE (moved);
        delete released;
        EXPECT_EQ (deletions, 3);
        moved.reset (new Counted (deletions));
    }
    EXPECT_EQ (deletions, 4); // destroying the holder deleted the last one
}
} // namespace
