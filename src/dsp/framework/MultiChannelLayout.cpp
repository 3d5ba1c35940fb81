/*
 * Builds channel layouts, either generic ones from a count or named ones from a given channel
 * list, and shares one generic layout per count through getDefault. Sharing matters because
 * MultiChannel::copyFrom compares layouts by address, so two equal but separate objects would not
 * match.
 */
#include "dsp/framework/MultiChannelLayout.h"

#include "dsp/framework/AlgorithmExceptions.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora
{
namespace
{
constexpr const char* kCountMustBePositive = "numChannels must be greater than 0";

// Numbers channels from 1, so a count of 2 gives "Channel 1" and "Channel 2". A count below 1
// gives an empty list, letting the constructor body do the refusing.
std::vector<MultiChannelLayout::ChannelInfo> genericChannels (int numChannels)
{
    std::vector<MultiChannelLayout::ChannelInfo> channels;
    if (numChannels > 0)
    {
        channels.reserve (static_cast<std::size_t> (numChannels));
        for (int i = 1; i <= numChannels; ++i)
            channels.push_back ({ "Channel " + std::to_string (i), std::to_string (i) });
    }
    return channels;
}

struct DefaultLayoutCache
{
    std::mutex lock;
    std::map<int, const MultiChannelLayout*> layouts;
};
} // namespace

MultiChannelLayout::MultiChannelLayout (int numChannels)
    : name (std::to_string (numChannels) + "-channel"), channels (genericChannels (numChannels)), generic (true)
{
    if (numChannels <= 0)
        throw AlgorithmExceptions::InvalidArgument (this, kCountMustBePositive);
}

MultiChannelLayout::MultiChannelLayout (std::string layoutName, std::vector<ChannelInfo> layoutChannels)
    : name (std::move (layoutName)), channels (std::move (layoutChannels))
{
}

MultiChannelLayout::~MultiChannelLayout() = default;

const MultiChannelLayout& MultiChannelLayout::getDefault (int numChannels)
{
    // A negative count passes this test but throws in the constructor below, before anything
    // enters the cache.
    if (numChannels == 0)
        throw AlgorithmExceptions::InvalidArgument (nullptr, kCountMustBePositive);

    // Never destroyed: references handed out stay valid through static destruction.
    static auto* const cache = new DefaultLayoutCache();

    // Analysis runs on several worker threads, so creation and insertion happen under the lock.
    const std::lock_guard<std::mutex> guard (cache->lock);
    if (const auto found = cache->layouts.find (numChannels); found != cache->layouts.end())
        return *found->second;

    auto layout = std::make_unique<const MultiChannelLayout> (numChannels);
    cache->layouts.emplace (numChannels, layout.get());
    // Ownership is given up only after emplace succeeded, so a throwing insertion still frees the
    // layout.
    return *layout.release();
}
} // namespace velmora
