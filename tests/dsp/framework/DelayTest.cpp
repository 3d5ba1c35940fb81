/*
 * Checks that Delay puts out its input a fixed number of samples later, with zeros first, however
 * the signal is cut into blocks. Most tests prepare a Delay, feed a rising ramp through runDelay()
 * and compare the output exactly, so a lost, repeated or shifted sample shows up as a wrong
 * number. The remaining ones cover refused parameters and block sizes, and the absence of
 * allocations while processing.
 */
#include "AllocationGuard.h"

#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/Delay.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
namespace AE = velmora::AlgorithmExceptions;

Parameters delayParameters (int delayInSamples)
{
    Parameters parameters;
    parameters.set ("delayInSamples", delayInSamples);
    return parameters;
}

// Runs `signal` through `delay` in blocks of the given lengths (cycled) and returns the output.
std::vector<float> runDelay (Delay& delay, const std::vector<float>& signal, const std::vector<int>& lengths)
{
    std::vector<float> result;
    std::size_t position = 0;
    for (std::size_t call = 0; position < signal.size(); ++call)
    {
        // The last block is cut to what is left. With 600 samples and the pattern 3, 0, 17, 1 (21
        // per round), 28 rounds leave 12 samples, which go out as 3, 0 and 9. A length of 0 makes
        // an empty process() call and moves on to the next entry, so a pattern needs at least one
        // positive length for the loop to end.
        const int length = std::min (lengths[call % lengths.size()], static_cast<int> (signal.size() - position));
        Vector<float> input (length), output (length);
        std::copy (signal.begin() + static_cast<long> (position), signal.begin() + static_cast<long> (position) + length,
                   input.data);
        delay.process (input, output);
        result.insert (result.end(), output.data, output.data + length);
        position += static_cast<std::size_t> (length);
    }
    return result;
}

std::vector<float> ramp (int length)
{
    // Starts at 1, not 0, so the first signal sample can be told from the zeros that the delay
    // puts before it.
    std::vector<float> values (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
        values[static_cast<std::size_t> (i)] = static_cast<float> (i + 1);
    return values;
}

TEST (Delay, DelaysBySeveralLengthsWithAnyBlockPattern)
{
    // The fixed seed and the direct use of the generator's output give the same block lengths, 0
    // to 39, on each run.
    std::mt19937 random (4204);
    std::vector<int> randomLengths;
    for (int i = 0; i < 50; ++i)
        randomLengths.push_back (static_cast<int> (random() % 40));

    const std::vector<std::vector<int>> patterns { { 1 }, { 2 }, { 10 }, { 100 }, { 3, 0, 17, 1 }, randomLengths };
    const auto signal = ramp (600);
    // The delays run from none at all to 257, which is longer than the largest block of 100, so
    // samples have to survive several calls.
    for (const int delayInSamples : { 0, 1, 3, 5, 64, 257 })
    {
        for (const auto& pattern : patterns)
        {
            Delay delay ("delay");
            delay.prepare (delayParameters (delayInSamples), true);
            const auto output = runDelay (delay, signal, pattern);
            ASSERT_EQ (output.size(), signal.size());
            for (std::size_t i = 0; i < signal.size(); ++i)
            {
                // With a delay of 3, sample 5 must be signal[2], which is 3. The comparison comes
                // first because the unsigned index would wrap around for samples before the delay
                // has passed.
                const float expected = i < static_cast<std::size_t> (delayInSamples) ? 0.0f : signal[i - static_cast<std::size_t> (delayInSamples)];
                ASSERT_EQ (output[i], expected) << "delay " << delayInSamples << ", sample " << i;
            }
        }
    }
}

TEST (Delay, FirstBlocksFollowTheExamples)
{
    Delay delay ("delay");
    delay.prepare (delayParameters (3), true);
    const auto output = runDelay (delay, ramp (20), { 10 });
    EXPECT_EQ (std::vector<float> (output.begin(), output.begin() + 10), (std::vector<float> { 0, 0, 0, 1, 2, 3, 4, 5, 6, 7 }));
    // The second block opens with 8, 9 and 10, the samples held back from the first one.
    EXPECT_EQ (std::vector<float> (output.begin() + 10, output.end()),
               (std::vector<float> { 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 }));
}

TEST (Delay, ResetInTheMiddleStartsWithZerosAgain)
{
    Delay delay ("delay");
    delay.prepare (delayParameters (4), true);
    runDelay (delay, ramp (9), { 9 });
    // Without the reset the next block would begin with 6, 7, 8 and 9, still held from the first
    // ramp. The delay length of 4 has to survive the reset.
    delay.resetRecursive();
    const auto output = runDelay (delay, ramp (6), { 6 });
    EXPECT_EQ (output, (std::vector<float> { 0, 0, 0, 0, 1, 2 }));
}

TEST (Delay, ParametersAndArguments)
{
    Delay defaulted ("d");
    defaulted.prepare (Parameters(), true);
    EXPECT_EQ (defaulted.getDelayInSamples(), 0);

    Delay negative ("d");
    try
    {
        negative.prepare (delayParameters (-1), true);
        FAIL() << "a negative delay was accepted";
    }
    catch (const AE::CannotPrepare& error)
    {
        const std::string text = error.what();
        // Only the end of the message is compared, so the wording before it may change without
        // breaking the test.
        const std::string tail = "value: -1; violated condition: >= 0";
        EXPECT_EQ (text.substr (text.size() - tail.size()), tail) << text;
    }

    Delay delay ("d");
    delay.prepare (delayParameters (2), true);
    Vector<float> input (4), output (5);
    try
    {
        delay.process (input, output);
        FAIL() << "blocks of different lengths were accepted";
    }
    catch (const AE::CannotProcess& error)
    {
        EXPECT_NE (std::string (error.what()).find ("input and output must be of the same length"), std::string::npos);
    }
}

TEST (Delay, ProcessAndResetAllocateNothing)
{
    Delay delay ("d");
    delay.prepare (delayParameters (100), true);
    // Block lengths below and above the delay of 100 are both run under the guard. The buffers are
    // created before it so that their own memory is not counted.
    Vector<float> input (64), output (64), longInput (300), longOutput (300);
    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 50; ++i)
            delay.process (input, output);
        delay.process (longInput, longOutput);
        delay.resetRecursive();
    });
}
} // namespace
