/*
 * Checks a ring of floats whose capacity is a power of two: creation, FIFO order against a
 * std::deque model, use as a delay line, block writes longer than the ring, and wrapping of
 * positions. Expected slots come from position & (capacity - 1), the same arithmetic that the
 * ring's mask stands for. The available count is the masked distance from read to write position,
 * so equal positions mean empty and FIFO use has to leave one slot free.
 */
#include "dsp/vector/RingBuffer.h"

#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Ring = CRingBuffer<float>;

struct RingDeleter
{
    void operator() (Ring* ring) const noexcept { delete ring; }
};
using RingPtr = std::unique_ptr<Ring, RingDeleter>;

// Passes the new ring straight to an owning pointer. The check is an EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
RingPtr makeRing (int minimumCapacity)
{
    Ring* ring = nullptr;
    EXPECT_EQ (Ring::CreateInstance (ring, minimumCapacity), 0);
    return RingPtr (ring);
}

TEST (RingBuffer, CreateRoundsUpToAPowerOfTwoOrRefusesTheSize)
{
    struct Case
    {
        int minimumCapacity;
        int expectedStatus;
        int expectedCapacity;
    };
    const Case cases[] = {
        { 1, 0, 1 }, { 2, 0, 2 }, { 3, 0, 4 }, { 482, 0, 512 }, { 1024, 0, 1024 }, { 1025, 0, 2048 },
        { 0, 2, 0 }, { -5, 2, 0 }, { Ring::maximumCapacity + 1, 2, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.minimumCapacity);
        Ring* ring = reinterpret_cast<Ring*> (&ring); // a stale value that CreateInstance must clear
        EXPECT_EQ (Ring::CreateInstance (ring, c.minimumCapacity), c.expectedStatus);
        // Takes ownership before the ASSERT below can leave the test early. After a refused size
        // it holds null and deletes nothing.
        RingPtr owner (ring);
        if (c.expectedStatus != 0)
        {
            EXPECT_EQ (ring, nullptr);
            continue;
        }
        ASSERT_NE (ring, nullptr);
        EXPECT_EQ (ring->GetCapacity(), c.expectedCapacity);
        EXPECT_EQ (ring->GetMask(), c.expectedCapacity - 1);
        EXPECT_EQ (ring->GetReadPosition(), 0);
        EXPECT_EQ (ring->GetWritePosition(), 0);
        EXPECT_EQ (ring->GetLastPosition(), 0);
        EXPECT_EQ (ring->GetNumAvailable(), 0);
        for (int i = 0; i < ring->GetCapacity(); ++i)
            ASSERT_EQ (ring->GetData()[i], 0.0f) << i;
    }
}

// Every operation against a FIFO model; block operations must match value-by-value ones across wraps.
TEST (RingBuffer, BlockAndSingleOperationsBehaveLikeAFifo)
{
    auto ring = makeRing (50); // capacity 64
    std::deque<float> model;
    std::mt19937 random (20261214u);
    std::uniform_int_distribution<int> operation (0, 4);
    std::uniform_int_distribution<int> count (0, 40);
    // Values count up by one, so a lost, repeated or swapped sample shows. At most 4000 * 40 =
    // 160000 are used, well below 2^24, so each is exact as a float.
    float nextValue = 1.0f;
    std::vector<float> block (64);

    for (int step = 0; step < 4000; ++step)
    {
        // One slot stays unused: with 64 stored values the positions would be equal and the ring
        // would report 0 available.
        const int free = ring->GetCapacity() - 1 - static_cast<int> (model.size());
        switch (operation (random))
        {
            case 0:
                if (free > 0)
                {
                    const int writeStart = ring->GetWritePosition();
                    ring->Write (nextValue);
                    EXPECT_EQ (ring->GetLastPosition(), writeStart);
                    model.push_back (nextValue++);
                }
                break;
            case 1:
            {
                // Clipping can give 0, so empty block writes are exercised too; the last position
                // is then not checked.
                const int n = std::min (count (random), free);
                const int writeStart = ring->GetWritePosition();
                for (int i = 0; i < n; ++i)
                    block[static_cast<std::size_t> (i)] = nextValue++;
                ring->Write (block.data(), n);
                if (n > 0)
                {
                    EXPECT_EQ (ring->GetLastPosition(), writeStart);
                }
                model.insert (model.end(), block.begin(), block.begin() + n);
                break;
            }
            case 2:
                if (! model.empty())
                {
                    ASSERT_EQ (ring->Read(), model.front());
                    model.pop_front();
                }
                break;
            case 3:
            {
                const int n = std::min (count (random), static_cast<int> (model.size()));
                ring->Read (block.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (block[static_cast<std::size_t> (i)], model.front()) << "step " << step;
                    model.pop_front();
                }
                break;
            }
            default:
            {
                const int n = std::min (count (random), static_cast<int> (model.size()));
                ring->Skip (n);
                model.erase (model.begin(), model.begin() + n);
                break;
            }
        }
        ASSERT_EQ (ring->GetNumAvailable(), static_cast<int> (model.size())) << "step " << step;
    }
}

TEST (RingBuffer, ReadPositionBehindTheWritePositionDelaysBySoManySamples)
{
    auto ring = makeRing (482 + 2);
    const int delay = 480;
    // Adding the capacity keeps the sum positive: 512 + 0 - 480 = 32, which is 480 slots behind
    // the write position. The first 480 reads return the zeros of a fresh ring.
    ring->SetReadPosition (ring->GetCapacity() + ring->GetWritePosition() - delay);

    std::vector<float> output;
    // Reserved up front so that push_back does not allocate inside the guarded block.
    output.reserve (3000);
    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 3000; ++i)
        {
            ring->Write (static_cast<float> (i + 1));
            output.push_back (ring->Read());
        }
    });
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (output[static_cast<std::size_t> (i)], i < delay ? 0.0f : static_cast<float> (i + 1 - delay)) << i;
}

TEST (RingBuffer, WritingMoreThanTheCapacityKeepsTheLastValuesInPlace)
{
    auto ring = makeRing (8);
    ring->SetWritePosition (5);
    std::vector<float> values (21);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float> (i);
    ring->Write (values.data(), 21);

    // 26 & 7 = 2, while the last position stays at the start of the block, 5.
    EXPECT_EQ (ring->GetWritePosition(), (5 + 21) & 7);
    EXPECT_EQ (ring->GetLastPosition(), 5);
    // Value i went to slot (5 + i) & 7; the last write to each slot wins.
    for (int slot = 0; slot < 8; ++slot)
    {
        // Values 13 to 20 survive: slot 2 ends with 13 and slot 1 with 20.
        int expected = -1;
        for (int i = 0; i < 21; ++i)
            if (((5 + i) & 7) == slot)
                expected = i;
        EXPECT_EQ (ring->GetData()[slot], static_cast<float> (expected)) << slot;
    }
}

TEST (RingBuffer, PositionsAreTakenUnderTheMask)
{
    auto ring = makeRing (16);
    // In two's complement -3 & 15 is 13, so a negative position counts back from the end.
    ring->SetReadPosition (-3);
    EXPECT_EQ (ring->GetReadPosition(), 13);
    ring->SetWritePosition (16 + 4);
    EXPECT_EQ (ring->GetWritePosition(), 4);
    // -9 & 15 = 7 samples, counted across the wrap.
    EXPECT_EQ (ring->GetNumAvailable(), (4 - 13) & 15);
}
} // namespace
