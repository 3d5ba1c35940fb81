/*
 * The tests feed CBuffSrc frames whose values encode channel and stream position, so a lost,
 * repeated or swapped frame shows up as a wrong number. Input comes from Piece and output lands in
 * Block, both offering the float** tables that the calls take. The first tests trace fixed sizes
 * through the handover between the current input and the rings, then check latency, refusals and
 * the size limit. A random run compares the buffer with plain queues, and the last test checks
 * that streaming allocates nothing.
 */
#include "dsp/vector/BlockSourceBuffer.h"

#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace
{
/** Channel data that is easy to check: channel c, stream frame f holds 1000 c + f + 1 (never 0). */
float frameValue (int channel, int frame)
{
    // Channel 1, frame 255 gives 1256. A float holds whole numbers exactly up to 2^24, which even
    // the longest random run here stays below, so the tests can compare with ==.
    return static_cast<float> (1000 * channel + frame + 1);
}

/** A piece of input for all channels, frames first .. first + length - 1 of the stream. */
struct Piece
{
    // The pointers refer to this object's own rows, so a copied Piece would still point into the
    // original. A length of 0 gives empty rows, but get() still returns a table with one entry per
    // channel.
    Piece (int channels, int first, int length)
    {
        for (int c = 0; c < channels; ++c)
        {
            data.emplace_back (static_cast<std::size_t> (length));
            for (int f = 0; f < length; ++f)
                data.back()[static_cast<std::size_t> (f)] = frameValue (c, first + f);
        }
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }
    float** get() { return pointers.data(); }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

/** Output buffers of `frames` frames per channel. */
struct Block
{
    // The default fill of -1 equals neither a frame value nor a latency zero, so a frame that was
    // not written fails the comparison.
    Block (int channels, int frames, float fill = -1.0f)
        : data (static_cast<std::size_t> (channels), std::vector<float> (static_cast<std::size_t> (frames), fill))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }
    float** get() { return pointers.data(); }
    float at (int channel, int frame) const { return data[static_cast<std::size_t> (channel)][static_cast<std::size_t> (frame)]; }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};
} // namespace

TEST (BlockSourceBuffer, ScenariosOfTheFirstBlocks)
{
    CBuffSrc buffer;
    ASSERT_TRUE (buffer.Init (2, 1000, 0, true));
    EXPECT_EQ (buffer.GetNumFramesAvailable(), 0);

    // 300 frames in, 256 out, 300 more in: 44 frames go into the rings and come out first.
    Piece first (2, 0, 300);
    // Until its leftovers are stored, the buffer reads from the caller's memory, so the piece has
    // to stay alive and unchanged.
    ASSERT_TRUE (buffer.SetInput (first.get(), 300));
    Block block (2, 256);
    ASSERT_TRUE (buffer.GetBlock (block.get(), 256));
    EXPECT_EQ (block.at (1, 255), frameValue (1, 255));
    Piece second (2, 300, 300);
    ASSERT_TRUE (buffer.SetInput (second.get(), 300));
    // 300 - 256 leaves 44 frames of the first piece, and 44 + 300 = 344.
    EXPECT_EQ (buffer.GetNumFramesAvailable(), 344);
    first.data.assign (2, std::vector<float> (300, 0.0f)); // the old piece may be reused now
    // This block crosses the seam: 44 frames come from the rings and 212 from the second piece,
    // leaving 88.
    ASSERT_TRUE (buffer.GetBlock (block.get(), 256));
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 256; ++f)
            ASSERT_EQ (block.at (c, f), frameValue (c, 256 + f)) << c << ", " << f;

    // More than available: false, nothing moves.
    Block big (2, 200, 5.0f);
    // 89 is one more than the 88 left. The fill of 5 would reveal a partial copy made before the
    // refusal.
    EXPECT_FALSE (buffer.GetBlock (big.get(), 89));
    EXPECT_EQ (big.at (0, 0), 5.0f);
    EXPECT_EQ (buffer.GetNumFramesAvailable(), 88);

    // A null input is refused and the current one stays.
    EXPECT_FALSE (buffer.SetInput (nullptr, 10));
    EXPECT_EQ (buffer.GetNumFramesAvailable(), 88);

    // At the end of the stream: store the input, drain the rings.
    ASSERT_TRUE (buffer.StoreInput());
    // GetRemaining empties only the rings, so without the StoreInput above these 88 frames would
    // still sit in the current input. It takes no size: the block must have room for whatever the
    // rings hold.
    EXPECT_EQ (buffer.GetRemaining (big.get()), 88);
    EXPECT_EQ (big.at (1, 87), frameValue (1, 599));
    EXPECT_EQ (buffer.GetNumFramesAvailable(), 0);
}

TEST (BlockSourceBuffer, LatencyStartsAsZerosAndResetForgetsIt)
{
    for (const bool clear : { true, false })
    {
        SCOPED_TRACE (clear);
        CBuffSrc buffer;
        // Dirty the rings first, so that latency frames without clear would show old data.
        ASSERT_TRUE (buffer.Init (2, 1000, 0, true));
        Piece noise (2, 5000, 900);
        ASSERT_TRUE (buffer.SetInput (noise.get(), 900));
        // Storing is what puts the noise into the rings; until then it exists only in the piece.
        ASSERT_TRUE (buffer.StoreInput());

        // The latency must read as zeros whichever way the clear flag is set, even on a buffer
        // that has been used before.
        ASSERT_TRUE (buffer.Init (2, 1000, 256, clear));
        EXPECT_EQ (buffer.GetNumFramesAvailable(), 256);
        Piece input (2, 0, 300);
        ASSERT_TRUE (buffer.SetInput (input.get(), 300));
        Block block (2, 512);
        // 512 frames are the 256 latency zeros followed by input frames 0 to 255.
        ASSERT_TRUE (buffer.GetBlock (block.get(), 512));
        for (int c = 0; c < 2; ++c)
        {
            for (int f = 0; f < 256; ++f)
                ASSERT_EQ (block.at (c, f), 0.0f) << f;
            for (int f = 256; f < 512; ++f)
                ASSERT_EQ (block.at (c, f), frameValue (c, f - 256)) << f;
        }

        ASSERT_TRUE (buffer.Init (2, 1000, 256, clear));
        // Reset drops the latency frames too, so the count is 0 and not 256. With true it also
        // gives up the storage, which is why the next SetInput fails.
        EXPECT_TRUE (buffer.Reset (false));
        EXPECT_EQ (buffer.GetNumFramesAvailable(), 0);
        EXPECT_TRUE (buffer.Reset (true));
        EXPECT_EQ (buffer.GetNumFramesAvailable(), 0);
        EXPECT_FALSE (buffer.SetInput (input.get(), 300)); // released: nothing to feed
    }
}

TEST (BlockSourceBuffer, InitRefusesLatenciesAndSizesItCannotHold)
{
    CBuffSrc buffer;
    EXPECT_FALSE (buffer.Init (2, 1024, 1024, true));
    // The latency has to be below the requested size, so 1000 in 1000 is refused just like 1024 in
    // 1024.
    EXPECT_FALSE (buffer.Init (2, 1000, 1000, true));
    EXPECT_FALSE (buffer.Init (2, 1000, -1, true));
    EXPECT_FALSE (buffer.Init (0, 1000, 0, true));
    EXPECT_FALSE (buffer.Init (2, 0, 0, true));
    EXPECT_EQ (buffer.GetNumFramesAvailable(), 0);
    // The largest latency that a size of 1024 accepts.
    ASSERT_TRUE (buffer.Init (2, 1024, 1023, true));
    EXPECT_EQ (buffer.GetNumFramesAvailable(), 1023);
}

TEST (BlockSourceBuffer, LeftoversThatDoNotFitKeepTheCurrentInput)
{
    // A ring of exactly 1024 frames: storing 1024 would make it look empty, so at most 1023 are kept.
    CBuffSrc buffer;
    ASSERT_TRUE (buffer.Init (1, 1024, 0, true));
    Piece first (1, 0, 1024);
    ASSERT_TRUE (buffer.SetInput (first.get(), 1024));
    Piece second (1, 1024, 10);
    // Accepting the second piece would first move all 1024 unread frames into the rings. The
    // refusal must leave the first piece current, with its count unchanged.
    EXPECT_FALSE (buffer.SetInput (second.get(), 10));
    EXPECT_EQ (buffer.GetNumFramesAvailable(), 1024);
    EXPECT_FALSE (buffer.StoreInput());

    // Drain one frame and retry: now the leftovers fit.
    Block one (1, 1);
    ASSERT_TRUE (buffer.GetBlock (one.get(), 1));
    EXPECT_EQ (one.at (0, 0), frameValue (0, 0));
    ASSERT_TRUE (buffer.SetInput (second.get(), 10));
    // 1023 stored frames plus the 10 new ones; the new piece itself takes no ring space.
    EXPECT_EQ (buffer.GetNumFramesAvailable(), 1033);
    Block all (1, 1033);
    ASSERT_TRUE (buffer.GetBlock (all.get(), 1033));
    for (int f = 0; f < 1033; ++f)
        ASSERT_EQ (all.at (0, f), frameValue (0, f + 1)) << f;
}

// Random pieces and random requests against a plain queue of frames per channel.
TEST (BlockSourceBuffer, RandomisedUseMatchesAReferenceQueue)
{
    constexpr int channels = 3;
    constexpr int ringSize = 700;
    // The fixed seed lets a failing step be reproduced with the same standard library; the
    // distribution's results may differ between libraries.
    std::mt19937 random (2024);
    auto uniform = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };

    CBuffSrc buffer;
    const int latency = 37;
    ASSERT_TRUE (buffer.Init (channels, ringSize, latency, false));
    std::deque<float> reference[channels];
    for (auto& queue : reference)
        queue.assign (latency, 0.0f);

    int streamFrame = 0;
    // After each step keptInRings + currentInputLeft equals the length of every reference queue.
    // The split matters because only the ring part limits what can be stored.
    int keptInRings = latency; // frames the reference says are in the rings (not the current input)
    int currentInputLeft = 0;
    // The buffer reads from the current piece, so it must outlive the step that fed it. A refused
    // piece can go at once.
    std::unique_ptr<Piece> current, previous;
    Block out (channels, 1024);
    int refusedInputs = 0, refusedBlocks = 0;

    for (int step = 0; step < 4000; ++step)
    {
        // 0 to 2 feed, 3 to 6 take a block, 7 peeks and then advances, 8 stores the input and 9
        // drains the rings.
        const int action = uniform (0, 9);
        if (action < 3)
        {
            const int length = uniform (0, 400);
            auto piece = std::make_unique<Piece> (channels, streamFrame, length);
            // The new length plays no part. With 500 frames in the rings, 200 unread ones fit and
            // 201 do not.
            const bool fits = keptInRings + currentInputLeft <= ringSize;
            const bool accepted = buffer.SetInput (piece->get(), length);
            ASSERT_EQ (accepted, fits) << step;
            refusedInputs += accepted ? 0 : 1;
            if (accepted)
            {
                keptInRings += currentInputLeft;
                currentInputLeft = length;
                streamFrame += length;
                for (int c = 0; c < channels; ++c)
                    for (int f = 0; f < length; ++f)
                        reference[c].push_back (piece->data[static_cast<std::size_t> (c)][static_cast<std::size_t> (f)]);
                previous = std::move (current);
                current = std::move (piece);
            }
        }
        else if (action < 8)
        {
            const int frames = uniform (0, 300);
            // All channels grow and shrink together, so queue 0 speaks for every one. A request
            // for 0 frames must succeed even on an empty buffer.
            const bool enough = frames <= static_cast<int> (reference[0].size());
            const bool peekOnly = action == 7;
            const bool result = peekOnly ? buffer.PeekBlock (out.get(), frames) : buffer.GetBlock (out.get(), frames);
            ASSERT_EQ (result, enough) << step;
            if (! enough)
            {
                ++refusedBlocks;
                // A refused request must consume nothing. The check is repeated here because
                // continue skips the one at the end of the step.
                ASSERT_EQ (buffer.GetNumFramesAvailable(), static_cast<int> (reference[0].size())) << step;
                continue;
            }
            for (int c = 0; c < channels; ++c)
                for (int f = 0; f < frames; ++f)
                    ASSERT_EQ (out.at (c, f), reference[c][static_cast<std::size_t> (f)]) << step << ", " << c << ", " << f;
            if (peekOnly)
            {
                // Peeking leaves the frames in place; advancing by the same count makes the pair
                // equal to one GetBlock.
                buffer.Advance (frames);
            }
            for (int c = 0; c < channels; ++c)
                reference[c].erase (reference[c].begin(), reference[c].begin() + frames);
            // Ring frames are older and leave first: with 50 in the rings, a request for 120 takes
            // 50 there and 70 from the current input.
            const int fromRings = std::min (keptInRings, frames);
            keptInRings -= fromRings;
            currentInputLeft -= frames - fromRings;
        }
        else if (action == 8)
        {
            const bool fits = keptInRings + currentInputLeft <= ringSize;
            ASSERT_EQ (buffer.StoreInput(), fits) << step;
            if (fits)
            {
                keptInRings += currentInputLeft;
                currentInputLeft = 0;
            }
        }
        else
        {
            const int held = keptInRings;
            ASSERT_EQ (buffer.GetRemaining (out.get()), held) << step;
            for (int c = 0; c < channels; ++c)
                for (int f = 0; f < held; ++f)
                    ASSERT_EQ (out.at (c, f), reference[c][static_cast<std::size_t> (f)]) << step;
            for (int c = 0; c < channels; ++c)
                reference[c].erase (reference[c].begin(), reference[c].begin() + held);
            // currentInputLeft stays as it is, because draining the rings does not touch the
            // current input.
            keptInRings = 0;
        }
        ASSERT_EQ (buffer.GetNumFramesAvailable(), static_cast<int> (reference[0].size())) << step;
    }
    // The run must have met both refusals, or it would not test them.
    EXPECT_GT (refusedInputs, 0);
    EXPECT_GT (refusedBlocks, 0);
}

TEST (BlockSourceBuffer, FeedingAndTakingAllocateNothing)
{
    auto buffer = std::make_unique<CBuffSrc>();
    // Setup stays outside the guarded block, since creating the buffer, its rings and the test
    // data may allocate.
    ASSERT_TRUE (buffer->Init (2, 2048, 128, true));
    Piece piece (2, 0, 512);
    Block block (2, 300);
    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 8; ++i)
        {
            buffer->SetInput (piece.get(), 512);
            // Draining until refusal leaves fewer than 300 frames, so each later SetInput has
            // little to store and the final GetRemaining fits the block. In total 128 + 8 * 512 =
            // 4224 frames go through, leaving 24.
            while (buffer->GetBlock (block.get(), 300))
            {
            }
        }
        buffer->StoreInput();
        buffer->GetRemaining (block.get());
        buffer->Reset (false);
    });
}
