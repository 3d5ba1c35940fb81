/*
 * These tests cover a block framer that takes hopSize new samples per call and returns the latest
 * blockSize samples, oldest first. Between calls it keeps a history of past samples, which starts
 * silent and becomes silent again on reset, so the result of a call depends on the calls before
 * it. The tests compare frames with a recorded signal, check that refused calls leave that history
 * alone, and pin the exact error texts. They also cover the declared parameters and the absence of
 * allocation while processing.
 */
#include "ExceptionText.h"
#include "AllocationGuard.h"

#include "dsp/framework/Hopping.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
namespace AE = velmora::AlgorithmExceptions;

using velmora::test::textOf;

// Values are passed on unchecked, so the same helper also builds the invalid sets for the refusal
// tests.
Parameters hoppingParameters (int blockSize, int hopSize)
{
    Parameters parameters;
    parameters.set ("blockSize", blockSize);
    parameters.set ("hopSize", hopSize);
    return parameters;
}

std::vector<float> toStdVector (const Vector<float>& vector) { return { vector.data, vector.data + vector.size }; }

// Feeds the hops one by one and returns every output frame.
std::vector<std::vector<float>> run (Hopping& hopping, const std::vector<std::vector<float>>& hops, int blockSize)
{
    std::vector<std::vector<float>> frames;
    // One output vector serves all the hops, so each frame has to be copied out before the next
    // call overwrites it.
    Vector<float> output (blockSize);
    for (const auto& hop : hops)
    {
        // The input takes its size from the hop itself; it must match the prepared hopSize, or
        // process throws.
        Vector<float> input (static_cast<int> (hop.size()));
        std::copy (hop.begin(), hop.end(), input.data);
        hopping.process (input, output);
        frames.push_back (toStdVector (output));
    }
    return frames;
}

TEST (Hopping, FramesTheWorkedExample)
{
    const std::vector<std::vector<float>> hops { { 1, 2 }, { 3, 4 }, { 5, 6 } };
    const std::vector<std::vector<float>> expected { { 0, 0, 1, 2 }, { 1, 2, 3, 4 }, { 3, 4, 5, 6 } };

    // Prepared with or without reset, the history starts silent.
    for (const bool reset : { true, false })
    {
        Hopping hopping ("h");
        hopping.prepare (hoppingParameters (4, 2), reset);
        EXPECT_EQ (run (hopping, hops, 4), expected) << "reset " << reset;
        // The latency is the part of a frame that was already known before the call: 4 - 2 = 2
        // samples.
        EXPECT_EQ (hopping.getLatency(), 2);
    }

    // After a reset the next frame starts with blockSize - hopSize zeros again.
    Hopping hopping ("h");
    hopping.prepare (hoppingParameters (4, 2), true);
    (void) run (hopping, hops, 4);
    // The history now ends in 3, 4, 5, 6. Without the reset the next frame would begin with 5, 6
    // instead of two zeros.
    hopping.resetRecursive();
    EXPECT_EQ (run (hopping, { { 7, 8 } }, 4), (std::vector<std::vector<float>> { { 0, 0, 7, 8 } }));
}

TEST (Hopping, EveryFrameHoldsTheLastBlockOfTheSignal)
{
    struct Case
    {
        int blockSize;
        int hopSize;
    };
    // The pairs include hops that do not divide the block (8 and 3, 7 and 6), a hop as long as the
    // block, and a hop of one sample.
    const Case cases[] = { { 4, 2 }, { 8, 3 }, { 5, 5 }, { 16, 1 }, { 1024, 256 }, { 7, 6 } };

    std::mt19937 random (20);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    for (const auto& c : cases)
    {
        Hopping hopping ("h");
        hopping.prepare (hoppingParameters (c.blockSize, c.hopSize), true);
        ASSERT_EQ (hopping.getLatency(), c.blockSize - c.hopSize);

        // Enough hops to pass more than three full blocks, so the silent start is long gone by the
        // end. For block 8 and hop 3 this gives 24 / 3 + 2 = 10 hops, or 30 samples.
        const int numHops = 3 * c.blockSize / c.hopSize + 2;
        std::vector<float> signal;
        Vector<float> input (c.hopSize);
        Vector<float> output (c.blockSize);
        for (int call = 0; call < numHops; ++call)
        {
            // The inner assignment fills the input and records the same value in the signal, so
            // the two cannot drift apart.
            for (int i = 0; i < c.hopSize; ++i)
                signal.push_back (input.data[i] = sample (random));
            hopping.process (input, output);

            // Output sample k is the sample received blockSize - 1 - k samples before the newest one,
            // silence before the first.
            const auto newest = static_cast<int> (signal.size()) - 1;
            for (int k = 0; k < c.blockSize; ++k)
            {
                // For block 8 and hop 3 the first call ends with newest = 2. Then k = 5 maps to
                // sample 0, and k = 4 maps to -1, which is still silence.
                const int source = newest - (c.blockSize - 1 - k);
                const float expected = source >= 0 ? signal[static_cast<std::size_t> (source)] : 0.0f;
                // Exact equality is right here because samples are only moved, never computed
                // with.
                ASSERT_EQ (output.data[k], expected)
                    << "block " << c.blockSize << ", hop " << c.hopSize << ", call " << call << ", k " << k;
            }
        }
    }
}

TEST (Hopping, HopEqualToTheBlockPassesTheInputThrough)
{
    Hopping hopping ("h");
    hopping.prepare (hoppingParameters (3, 3), true);
    EXPECT_EQ (hopping.getLatency(), 0);

    // The same vector is input and output, so process must cope with both being one buffer. The
    // values change with each call (0, 1, 2, then 10, 11, 12), which would expose a frame left
    // over from the call before.
    Vector<float> block (3);
    for (int call = 0; call < 3; ++call)
    {
        for (int i = 0; i < 3; ++i)
            block.data[i] = static_cast<float> (10 * call + i);
        hopping.process (block, block); // in place
        EXPECT_EQ (toStdVector (block), (std::vector<float> { 10.0f * call, 10.0f * call + 1, 10.0f * call + 2 }));
    }
}

TEST (Hopping, RefusesBlocksOfTheWrongSizeBeforeTouchingTheHistory)
{
    Hopping hopping ("h");
    Vector<float> two (2);
    Vector<float> three (3);
    Vector<float> four (4);
    // Before prepare, even a pair of sizes that will be valid later is refused, and the message
    // names the missing prepare rather than a size.
    EXPECT_EQ (textOf<AE::CannotProcess> ([&] { hopping.process (two, four); }),
               "[Hopping] Instance cannot process: was not prepared");

    hopping.prepare (hoppingParameters (4, 2), true);
    two.data[0] = 1;
    two.data[1] = 2;
    hopping.process (two, four);

    // The nines serve as a marker: had the refused call stored its input, they would turn up in
    // the next frame.
    three.data[0] = three.data[1] = three.data[2] = 9;
    EXPECT_EQ (textOf<AE::CannotProcess> ([&] { hopping.process (three, four); }),
               "[Hopping] Instance cannot process: invalid input: actual size: 3; specified size: [2, 2]");
    // The input is valid this time, so the message must blame the output and state its own range.
    EXPECT_EQ (textOf<AE::CannotProcess> ([&] { hopping.process (two, three); }),
               "[Hopping] Instance cannot process: invalid output: actual size: 3; specified size: [4, 4]");

    two.data[0] = 3;
    two.data[1] = 4;
    hopping.process (two, four);
    // The frame joins the 1, 2 from before the refused calls to the new 3, 4.
    EXPECT_EQ (toStdVector (four), (std::vector<float> { 1, 2, 3, 4 }));

    hopping.unprepare();
    // Unprepare drops the sizes too: the latency returns to 0 and the output requirement to an
    // empty range.
    EXPECT_EQ (hopping.getLatency(), 0);
    EXPECT_EQ (hopping.getOutputRequirements().toString(), "[0, 0]");
    EXPECT_EQ (textOf<AE::CannotProcess> ([&] { hopping.process (two, four); }),
               "[Hopping] Instance cannot process: was not prepared");
}

TEST (Hopping, PrepareRefusesBadSizes)
{
    struct Case
    {
        Parameters parameters;
        const char* expected;
    };
    Parameters onlyBlock;
    onlyBlock.set ("blockSize", 4);
    // The plain hopSize of 8 would be refused for a block of 4. The key scoped to the type name
    // takes precedence, so prepare sees 2 and succeeds.
    Parameters typeScoped = hoppingParameters (4, 8);
    typeScoped.set ("Hopping::hopSize", 2);

    // Problems with separate parameters are gathered into one message, joined by semicolons. The
    // comparison of hopSize with blockSize shows up only when both values are valid on their own,
    // as 0 and -1 produce no such complaint. An empty expected text marks the set that must be
    // accepted.
    const Case cases[] = {
        { {}, "[Hopping] Cannot prepare instance: [Hopping] h: Missing required parameter: blockSize; "
              "[Hopping] h: Missing required parameter: hopSize" },
        { onlyBlock, "[Hopping] Cannot prepare instance: [Hopping] h: Missing required parameter: hopSize" },
        { hoppingParameters (0, -1), "[Hopping] Cannot prepare instance: [Hopping] h: value: 0; violated condition: > 0; "
                                     "[Hopping] h: value: -1; violated condition: > 0" },
        { hoppingParameters (4, 8),
          "[Hopping] Cannot prepare instance: [Hopping] h: hopSize (8) must not be greater than blockSize (4)" },
        { typeScoped, "" },
    };
    for (const auto& c : cases)
    {
        Hopping hopping ("h");
        if (*c.expected == '\0')
        {
            hopping.prepare (c.parameters, true);
            // A latency of 4 - 2 shows that the scoped value was used.
            EXPECT_EQ (hopping.getLatency(), 2);
        }
        else
        {
            EXPECT_EQ (textOf<AE::CannotPrepare> ([&] { hopping.prepare (c.parameters, true); }), c.expected);
            // A refused prepare must not leave the instance looking usable.
            EXPECT_FALSE (hopping.isPrepared());
        }
    }
}

TEST (Hopping, DeclaresItsTwoParameters)
{
    // No prepare is needed: the declarations can be read from a const instance that has only been
    // constructed.
    const Hopping hopping ("h");
    const auto& infos = hopping.getPrepareParameterInfos();
    ASSERT_EQ (infos.size(), 2u);
    const std::pair<const ParameterBase*, const char*> expected[] = {
        { &Hopping::blockSizeParameter, "blockSize" },
        { &Hopping::hopSizeParameter, "hopSize" },
    };
    for (std::size_t i = 0; i < 2; ++i)
    {
        // Comparing addresses ties each entry to the static parameter object itself, and the loop
        // also fixes the order, block size first.
        EXPECT_EQ (&infos[i].getParameter(), expected[i].first);
        EXPECT_EQ (infos[i].getName(), expected[i].second);
        EXPECT_EQ (infos[i].getType(), typeid (int));
        EXPECT_TRUE (infos[i].isRequired());
        EXPECT_EQ (infos[i].getConditionDescription(), "> 0");
        EXPECT_EQ (infos[i].getOwner(), &hopping);
    }
    EXPECT_TRUE (hopping.getProcessParameterInfos().empty());
    EXPECT_TRUE (hopping.getAuxOutputInfos().empty());
}

TEST (Hopping, ProcessAndResetAllocateNothing)
{
    Hopping hopping ("h");
    hopping.prepare (hoppingParameters (4096, 256), true);
    // Both buffers are created before the guarded block, so their own allocations are not counted.
    Vector<float> input (256);
    Vector<float> output (4096);
    // The 64 hops of 256 samples make 16384 samples, four times the block, so the check reaches
    // well past the first filling of the history. The reset is held to the same rule.
    EXPECT_NO_ALLOCATION ({
        for (int call = 0; call < 64; ++call)
            hopping.process (input, output);
        hopping.resetRecursive();
    });
}
} // namespace
