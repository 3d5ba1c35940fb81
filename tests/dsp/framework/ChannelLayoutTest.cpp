/*
 * Checks two families of channel layouts: generic ones, looked up by channel count through
 * getDefault(), and the named surround layouts, which also carry speaker positions. Object
 * identity matters as much as content here, so several checks compare addresses: equal counts must
 * give the same object, while a generic and a named layout of equal size must stay distinct. The
 * tests share the cache behind getDefault() when they run in one process, which is why the
 * threaded test at the end asks for counts of its own.
 */
#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/MultiChannelLayout.h"
#include "dsp/framework/SurroundChannelLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace velmora;
namespace AE = velmora::AlgorithmExceptions;

TEST (ChannelLayout, GenericLayoutsAreSharedPerCount)
{
    const auto& three = MultiChannelLayout::getDefault (3);
    EXPECT_EQ (three.getName(), "3-channel");
    EXPECT_TRUE (three.isGeneric());
    ASSERT_EQ (three.getNumChannels(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (three.getChannels()[static_cast<std::size_t> (i)].name, "Channel " + std::to_string (i + 1));
        EXPECT_EQ (three.getChannels()[static_cast<std::size_t> (i)].shortName, std::to_string (i + 1));
    }
    // Compares addresses, not contents: a second request for 3 must return the very same object,
    // so callers may keep the reference.
    EXPECT_EQ (&MultiChannelLayout::getDefault (3), &three);
    EXPECT_EQ (MultiChannelLayout::getDefault (12).getChannels().back().name, "Channel 12");

    const auto& two = MultiChannelLayout::getDefault (2);
    EXPECT_EQ (two.getName(), "2-channel");
    // Stereo has two channels as well, but the cache must not hand it out for a plain count of 2.
    // The cast gives both addresses the same pointer type.
    EXPECT_NE (static_cast<const MultiChannelLayout*> (&SurroundChannelLayout::Stereo), &two);
}

TEST (ChannelLayout, CountsBelowOneAreRejected)
{
    // Tries one of the two ways to a layout, the cache or the constructor, and returns the message
    // of the InvalidArgument it raises. Another exception type is not caught here and fails the
    // test; no exception at all gives the marker text, which matches none of the expected
    // messages.
    const auto textOf = [] (int numChannels, bool throughCache)
    {
        try
        {
            if (throughCache)
                (void)MultiChannelLayout::getDefault (numChannels);
            else
                MultiChannelLayout layout (numChannels);
        }
        catch (const AE::InvalidArgument& error)
        {
            return std::string (error.what());
        }
        return std::string ("<nothing thrown>");
    };
    // The whole text is compared, prefix included: 0 through the cache gives the message without
    // "[MultiChannelLayout]", while the other three calls give it with the prefix.
    EXPECT_EQ (textOf (0, true), "Invalid argument(s) given: numChannels must be greater than 0");
    EXPECT_EQ (textOf (-1, true), "[MultiChannelLayout] Invalid argument(s) given: numChannels must be greater than 0");
    EXPECT_EQ (textOf (-1, false),
               "[MultiChannelLayout] Invalid argument(s) given: numChannels must be greater than 0");
    EXPECT_EQ (textOf (0, false), "[MultiChannelLayout] Invalid argument(s) given: numChannels must be greater than 0");
}

TEST (ChannelLayout, StandardLayoutsMatchTheirTable)
{
    struct Channel
    {
        const char* name;
        const char* shortName;
        // Empty means the layout must hold no position for the channel, as for LFE. Left channels
        // have negative values and right ones positive, with the center at 0.
        std::optional<float> azimuth;
    };
    struct Case
    {
        const SurroundChannelLayout* layout;
        const char* name;
        std::vector<Channel> channels;
    };
    const Case cases[] = {
        { &SurroundChannelLayout::Empty, "Empty", {} },
        { &SurroundChannelLayout::Mono, "Mono", { { "Center", "C", 0.0f } } },
        { &SurroundChannelLayout::Stereo, "Stereo", { { "Left", "L", -30.0f }, { "Right", "R", 30.0f } } },
        { &SurroundChannelLayout::LCR,
          "LCR",
          { { "Left", "L", -30.0f }, { "Center", "C", 0.0f }, { "Right", "R", 30.0f } } },
        { &SurroundChannelLayout::FivePointZero,
          "5.0",
          { { "Left", "L", -30.0f },
            { "Right", "R", 30.0f },
            { "Center", "C", 0.0f },
            { "Left surround", "Ls", -110.0f },
            { "Right surround", "Rs", 110.0f } } },
        { &SurroundChannelLayout::FivePointOne,
          "5.1",
          { { "Left", "L", -30.0f },
            { "Right", "R", 30.0f },
            { "Center", "C", 0.0f },
            { "Low frequency effects", "LFE", std::nullopt },
            { "Left surround", "Ls", -110.0f },
            { "Right surround", "Rs", 110.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.layout->getName(), c.name);
        EXPECT_FALSE (c.layout->isGeneric());
        // These two size checks must stop the test on failure, because the loop below indexes the
        // channels and positions of the layout by the length of the expected table.
        ASSERT_EQ (c.layout->getNumChannels(), static_cast<int> (c.channels.size()));
        ASSERT_EQ (c.layout->getPositions().size(), c.channels.size());
        for (std::size_t i = 0; i < c.channels.size(); ++i)
        {
            EXPECT_EQ (c.layout->getChannels()[i].name, c.channels[i].name);
            EXPECT_EQ (c.layout->getChannels()[i].shortName, c.channels[i].shortName);
            const auto& position = c.layout->getPositions()[i];
            // Has to be fatal too: the next block dereferences the expected azimuth after testing
            // only the actual position.
            ASSERT_EQ (position.has_value(), c.channels[i].azimuth.has_value());
            if (position.has_value())
            {
                EXPECT_EQ (position->azimuth, *c.channels[i].azimuth);
                EXPECT_EQ (position->elevation, 0.0f);
            }
        }
    }

    // The base class has an empty layout of its own, which differs from
    // SurroundChannelLayout::Empty in name and address. It has no channels, yet it does not count
    // as generic.
    EXPECT_EQ (MultiChannelLayout::emptyLayout.getName(), "empty");
    EXPECT_EQ (MultiChannelLayout::emptyLayout.getNumChannels(), 0);
    EXPECT_FALSE (MultiChannelLayout::emptyLayout.isGeneric());
    EXPECT_NE (&MultiChannelLayout::emptyLayout,
               static_cast<const MultiChannelLayout*> (&SurroundChannelLayout::Empty));
}

TEST (ChannelLayout, ConcurrentFirstUseGivesOneLayoutPerCount)
{
    // Counts no other test asks for, so every thread races on creating them.
    constexpr int kThreads = 8;
    // Together with kCounts this covers the counts 40 to 71.
    constexpr int kFirstCount = 40;
    constexpr int kCounts = 32;
    // The outer vector gets its full size before the threads start, and each thread appends to its
    // own inner vector, so no lock is needed.
    std::vector<std::vector<const MultiChannelLayout*>> seen (kThreads);
    std::atomic<int> ready{ 0 };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back (
            [&, t]
            {
                // A start gate: each thread reports in and then spins until all 8 have done so,
                // which makes the first getDefault() calls overlap as far as possible.
                ready.fetch_add (1);
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                for (int n = kFirstCount; n < kFirstCount + kCounts; ++n)
                    seen[static_cast<std::size_t> (t)].push_back (&MultiChannelLayout::getDefault (n));
            });
    }
    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < kCounts; ++i)
    {
        // Entry i of each thread belongs to count 40 + i, so i = 5 must be a 45-channel layout.
        // Thread 0 serves as the reference for the other seven, which must have seen the same
        // address.
        const auto* first = seen[0][static_cast<std::size_t> (i)];
        EXPECT_EQ (first->getNumChannels(), kFirstCount + i);
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ (seen[static_cast<std::size_t> (t)][static_cast<std::size_t> (i)], first);
    }
}
} // namespace
