#pragma once

#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/ChannelInstances.h"

#include <memory>
#include <vector>

namespace velmora
{
/** The channel storage of a multichannel container: one heap channel object per channel, owned here and
    shared by every view of the container. [one thread at a time] */
template <typename T>
class SharedMultiChannelData
{
public:
    SharedMultiChannelData() noexcept = default;
    SharedMultiChannelData (const SharedMultiChannelData&) = delete;
    SharedMultiChannelData& operator= (const SharedMultiChannelData&) = delete;

    /** Destroys every channel object. */
    virtual ~SharedMultiChannelData() { clear(); }

    [[nodiscard]] int getNumChannels() const noexcept { return numChannels; }

    /** The channel object at `index`. Throws AlgorithmExceptions::InvalidArgument "channel index out of
        bounds" (no source) outside 0 .. getNumChannels() - 1. */
    [[nodiscard]] T& getChannel (int index) const
    {
        if (index < 0 || index >= numChannels || channels == nullptr)
            throw AlgorithmExceptions::InvalidArgument (nullptr, "channel index out of bounds");
        return *(*channels)[static_cast<std::size_t> (index)];
    }

    /** Destroys every channel object (freeing the samples each owned) and leaves no channels. */
    void clear() noexcept
    {
        channels.reset();
        numChannels = 0;
    }

    /** Replaces the channels with `count` new zeroed channel objects of `elements`' maximum count each
        (createInstance). On failure the storage is left without channels. Allocates. */
    void rebuild (int count, const NumElementsSpecification& elements)
    {
        clear();
        if (count <= 0)
            return;

        auto created = std::make_unique<std::vector<ChannelInstancePtr<T>>>();
        created->reserve (static_cast<std::size_t> (count));
        for (int i = 0; i < count; ++i)
            created->push_back (createInstance<T> (elements));

        channels = std::move (created);
        numChannels = count;
    }

private:
    int numChannels = 0;
    std::unique_ptr<std::vector<ChannelInstancePtr<T>>> channels;
};
} // namespace velmora
