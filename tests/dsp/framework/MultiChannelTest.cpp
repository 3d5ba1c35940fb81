/*
 * Exercises a container of channel buffers: allocating it, cutting nested views from it, filling,
 * copying, mixing down to one channel and attaching it to buffers that belong to the caller.
 * Sections and copy-constructed blocks share the samples of the block they come from, so the tests
 * write through one and look for the change in the other. Refused arguments are compared by their
 * exception text, and a failed copy or attach must leave its target as it was. Calls meant to run
 * per audio block are wrapped in an AllocationGuard whose count must stay 0.
 */
#include "ExceptionText.h"
#include "AllocationGuard.h"

#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/MultiChannel.h"
#include "dsp/framework/SurroundChannelLayout.h"
#include "dsp/vector/VectorOperations.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
namespace AE = velmora::AlgorithmExceptions;
using Block = MultiChannel<Vector<float>>;
using lirado::test::AllocationGuard;

using velmora::test::textOf;

// Channel c, frame i holds 100 c + i, so any misplaced copy or view shows.
void writeRamp (const Block& block)
{
    // The block is const and still gives writable samples: constness covers the container, not the
    // memory it points to. Whole channels are written, so channel 1, frame 15 holds 115.
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getChannel (c).size; ++i)
            block.getChannel (c).data[i] = static_cast<float> (100 * c + i);
}

TEST (MultiChannel, DefaultContainerIsEmpty)
{
    const Block block;
    EXPECT_EQ (block.getNumChannels(), 0);
    EXPECT_EQ (block.getLayout().getName(), "empty");
    // The address is compared, not just the name: empty containers refer to the one shared empty
    // layout.
    EXPECT_EQ (&block.getLayout(), &MultiChannelLayout::emptyLayout);
    // An empty container counts as owning, although it has no samples.
    EXPECT_TRUE (block.ownsChannelData());
    EXPECT_EQ (block.getSectionStart(), 0);
    EXPECT_EQ (block.getSectionLength(), 0);
    // With no channels, even index 0 is out of range. This text has no type in brackets, unlike
    // the errors about sections.
    EXPECT_EQ (textOf<AE::InvalidArgument> ([&] { (void)block.getChannel (0); }),
               "Invalid argument(s) given: channel index out of bounds");
}

TEST (MultiChannel, AllocateGivesZeroedChannelsAndKeepsThemWhenSizesRepeat)
{
    Block block;
    block.allocate (SurroundChannelLayout::Stereo, 256);
    ASSERT_EQ (block.getNumChannels(), 2);
    EXPECT_EQ (block.getSectionLength(), 256);
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_EQ (block.getChannel (c).size, 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (block.getChannel (c).data[i], 0.0f);
    }

    // Both the channel object and its sample buffer are remembered, since repeating a size must
    // replace neither of them.
    Vector<float>* const firstChannel = &block.getChannel (0);
    const float* const firstSamples = firstChannel->data;
    {
        // The inner scope limits the guard to the two allocate calls, which give no layout and so
        // keep Stereo.
        AllocationGuard guard;
        block.allocate (256);
        block.allocate (0); // 0 never resizes channels of an unchanged count
        EXPECT_EQ (guard.getAllocationCount(), 0u);
    }
    EXPECT_EQ (&block.getChannel (0), firstChannel);
    EXPECT_EQ (block.getChannel (0).data, firstSamples);
    EXPECT_EQ (block.getSectionLength(), 256);

    // A different length does resize the channels, and a layout with another channel count
    // rebuilds the set from 2 to 6.
    block.allocate (128);
    EXPECT_EQ (block.getChannel (1).size, 128);
    block.allocate (SurroundChannelLayout::FivePointOne, 16);
    EXPECT_EQ (block.getNumChannels(), 6);

    // A range of 1 to 8 names no single length, so there is nothing definite to allocate.
    EXPECT_EQ (textOf<AE::InvalidState> ([&] { block.allocate (NumElementsSpecification (1, 8)); }),
               "[NumElementsSpecification] Instance is in an invalid state: the number of elements is not set to a "
               "fixed value");

    // Complex channels report their length through size() instead of a size member, and the
    // container has to work with both.
    MultiChannel<ComplexVector> spectra;
    spectra.allocate (SurroundChannelLayout::Stereo, 33);
    EXPECT_EQ (spectra.getChannel (1).size(), 33);
    EXPECT_EQ (spectra.getSectionLength(), 33);
}

TEST (MultiChannel, SectionsAreViewsInChannelCoordinates)
{
    Block block;
    block.allocate (SurroundChannelLayout::Stereo, 64);
    writeRamp (block);

    const Block first = block.getSection (10, 20);
    EXPECT_EQ (first.getSectionStart(), 10);
    EXPECT_EQ (first.getSectionLength(), 20);
    EXPECT_FALSE (first.ownsChannelData());

    // The start is relative to the view, but the result is in channel coordinates: 10 + 5 = 15.
    // With a length of 15 it ends at frame 30, exactly where the first view ends, which is
    // allowed. Channel 1, frame 15 reads 115.
    const Block second = first.getSection (5, 15);
    EXPECT_EQ (second.getSectionStart(), 15);
    EXPECT_EQ (second.getSectionLength(), 15);
    EXPECT_EQ (second.getChannelSection (1).data[0], 115.0f);
    EXPECT_EQ (second.getChannelSection (1).size, 15);

    struct Case
    {
        int start;
        int length;
        const char* detail;
    };
    // 50 + 20 exceeds 64 frames. In the last row start + length would overflow an int, so the
    // bounds check must not depend on that sum.
    const Case failures[] = {
        { 50, 20, "section is out of bounds" },
        { -1, 2, "start index must be greater or equal than 0" },
        { 0, -1, "length must be greater or equal than 0" },
        { 2147483647, 1, "section is out of bounds" },
    };
    for (const auto& f : failures)
        EXPECT_EQ (textOf<AE::InvalidArgument> ([&] { (void)block.getSection (f.start, f.length); }),
                   std::string ("[MultiChannel<Vector<float>>] Invalid argument(s) given: ") + f.detail);
    // A view limits its own sections: 21 frames would fit in the channel but not in a view of 20.
    EXPECT_EQ (textOf<AE::InvalidArgument> ([&] { (void)first.getSection (0, 21); }),
               "[MultiChannel<Vector<float>>] Invalid argument(s) given: section is out of bounds");

    // Writing through a copy changes the original's samples.
    const Block copy (block);
    // Copy construction gives a view and not a second buffer, so the original has to outlive it.
    EXPECT_FALSE (copy.ownsChannelData());
    copy.getChannel (0).data[3] = -1.0f;
    EXPECT_EQ (block.getChannel (0).data[3], -1.0f);

    const Block::ConstSection readOnly (second);
    EXPECT_EQ (readOnly.getNumChannels(), 2);
    EXPECT_FALSE (readOnly.ownsChannelData());
    EXPECT_EQ (readOnly.get().getSectionStart(), 15);
}

TEST (MultiChannel, FillClearsOnlyTheSection)
{
    Block block;
    block.allocate (SurroundChannelLayout::Stereo, 16);
    writeRamp (block);
    // Start 4 and length 8 cover frames 4 to 11. Their neighbours on both sides must keep the
    // ramp.
    block.getSection (4, 8).fill (0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (block.getChannel (c).data[i], (i >= 4 && i < 12) ? 0.0f : static_cast<float> (100 * c + i))
                << c << "," << i;

    block.fill (0.25f);
    EXPECT_EQ (block.getChannel (1).data[15], 0.25f);
}

TEST (MultiChannel, CopyFromChecksShapeThenCopiesSections)
{
    // This layout has two channels like Stereo but is a different layout, so a block using it
    // passes the channel count and length checks and fails on the layout alone.
    const auto& generic2 = MultiChannelLayout::getDefault (2);
    Block source;
    source.allocate (SurroundChannelLayout::Stereo, 32);
    writeRamp (source);

    Block target;
    target.allocate (SurroundChannelLayout::Stereo, 16);
    // The offset applies to the source only: target frame i receives source frame i + 8.
    target.copyFrom (source.getSection (8, 16));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ (target.getChannel (c).data[i], static_cast<float> (100 * c + i + 8));

    Block mono;
    mono.allocate (SurroundChannelLayout::Mono, 16);
    Block otherLayout;
    otherLayout.allocate (generic2, 16);
    otherLayout.getChannel (0).data[0] = 7.0f;

    const std::string prefix = "[MultiChannel<Vector<float>>] Instance is in an invalid state: ";
    // The mono block also differs in layout, but the channel count is reported first.
    EXPECT_EQ (textOf<AE::InvalidState> ([&] { target.copyFrom (mono); }),
               prefix + "cannot copy: different number of channels");
    EXPECT_EQ (textOf<AE::InvalidState> ([&] { target.copyFrom (source); }),
               prefix + "cannot copy: different number of elements");
    EXPECT_EQ (textOf<AE::InvalidState> ([&] { target.copyFrom (otherLayout); }),
               prefix + "cannot copy: different channel layouts");
    // 8 is the ramp value from the earlier copy. Had a refused copy written before its checks, the
    // 7 from the other block would be here.
    EXPECT_EQ (target.getChannel (0).data[0], 8.0f);

    // The copy allocates nothing: it runs per block.
    AllocationGuard guard;
    target.copyFrom (source.getSection (0, 16));
    EXPECT_EQ (guard.getAllocationCount(), 0u);
}

TEST (MultiChannel, MixToMonoAveragesChannels)
{
    Block block;
    block.allocate (SurroundChannelLayout::Stereo, 8);
    for (int i = 0; i < 8; ++i)
    {
        block.getChannel (0).data[i] = 1.0f;
        block.getChannel (1).data[i] = 3.0f;
    }
    Vector<float> mono (8);
    block.mixToMono (mono);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (mono.data[i], 2.0f);

    Block three;
    three.allocate (SurroundChannelLayout::LCR, 4);
    writeRamp (three);
    Vector<float> average (2);
    // The output must match the section's 2 frames, not the 4 frames of the channels.
    three.getSection (1, 2).mixToMono (average);
    // Channels hold 100 c + i: the mean over c = 0, 1, 2 at frame i is 100 + i.
    EXPECT_FLOAT_EQ (average.data[0], 101.0f);
    EXPECT_FLOAT_EQ (average.data[1], 102.0f);

    Vector<float> shorter (7);
    EXPECT_THROW (block.mixToMono (shorter), std::runtime_error);
    // EXPECT_THROW does not hand over the exception, so the call is repeated to compare the text.
    try
    {
        block.mixToMono (shorter);
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "Number of samples in of input and output must match.");
    }

    // With no channels there is nothing to average, and the matching length of 0 makes the call a
    // quiet no-op.
    Vector<float> untouched (0);
    Block empty;
    EXPECT_NO_THROW (empty.mixToMono (untouched));
}

TEST (MultiChannel, AttachViewsTheCallersBuffers)
{
    std::vector<float> left (32, 1.0f);
    std::vector<float> right (32, 2.0f);
    float* pointers[] = { left.data(), right.data() };

    // The final false leaves ownership with the two vectors, which must outlive the block. The
    // channels point straight at their memory, so the fill below changes left.
    Block block (SurroundChannelLayout::Stereo, 32, pointers, false);
    EXPECT_EQ (block.getNumChannels(), 2);
    EXPECT_EQ (block.getSectionLength(), 32);
    EXPECT_EQ (block.getChannel (1).data, right.data());
    EXPECT_FALSE (block.getChannel (1).ownsData);

    block.getSection (0, 4).fill (0.0f);
    EXPECT_EQ (left[3], 0.0f);
    EXPECT_EQ (left[4], 1.0f);

    // Re-attaching with the same layout on the audio thread allocates nothing.
    {
        AllocationGuard guard;
        block.attach (SurroundChannelLayout::Stereo, 16, pointers, false);
        EXPECT_EQ (guard.getAllocationCount(), 0u);
    }
    EXPECT_EQ (block.getSectionLength(), 16);

    // Handed-over buffers are freed by the container.
    float* owned[] = { vmrfAllocFloat (4) };
    block.attach (SurroundChannelLayout::Mono, 4, owned, true);
    EXPECT_TRUE (block.getChannel (0).ownsData);
}

TEST (MultiChannel, AttachWithoutChannelPointers)
{
    Block block;
    // A null pointer array is accepted as long as there are no frames to read, and the layout
    // still provides two channels.
    block.attach (SurroundChannelLayout::Stereo, 0, nullptr, false);
    EXPECT_EQ (block.getNumChannels(), 2);
    EXPECT_EQ (block.getSectionLength(), 0);

    // Frames without buffers would let later readers walk a null pointer: refused, nothing changed.
    Block untouched;
    EXPECT_EQ (
        textOf<AE::InvalidArgument> ([&] { untouched.attach (SurroundChannelLayout::Stereo, 8, nullptr, false); }),
        "[MultiChannel<Vector<float>>] Invalid argument(s) given: channel data must not be null when numFrames is "
        "greater than 0");
    EXPECT_EQ (&untouched.getLayout(), &MultiChannelLayout::emptyLayout);
    EXPECT_EQ (untouched.getSectionLength(), 0);

    // The pointer is valid here, so the negative frame count is the only reason to refuse.
    float sample = 0.0f;
    float* pointers[] = { &sample };
    EXPECT_EQ (
        textOf<AE::InvalidArgument> ([&] { untouched.attach (SurroundChannelLayout::Mono, -1, pointers, false); }),
        "[MultiChannel<Vector<float>>] Invalid argument(s) given: numFrames must be greater or equal than 0");
}
} // namespace
