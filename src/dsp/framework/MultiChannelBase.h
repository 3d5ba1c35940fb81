#pragma once

#include "dsp/framework/MultiChannelLayout.h"

namespace velmora
{
/** The layout-carrying base of multichannel containers. The layout is never null: a container without
    one has MultiChannelLayout::emptyLayout. [one thread at a time] */
class MultiChannelBase
{
public:
    virtual ~MultiChannelBase();

    /** The channel count of the channel data in use. */
    [[nodiscard]] virtual int getNumChannels() const = 0;

    /** True when the container uses its own channel storage, false for a view of another's. */
    [[nodiscard]] virtual bool ownsChannelData() const = 0;

    /** The container's layout. */
    [[nodiscard]] const MultiChannelLayout& getLayout() const noexcept { return *layout; }

protected:
    MultiChannelBase() noexcept = default;
    MultiChannelBase (const MultiChannelBase&) noexcept = default;
    MultiChannelBase& operator= (const MultiChannelBase&) noexcept = default;

    const MultiChannelLayout* layout = &MultiChannelLayout::emptyLayout;
};
} // namespace velmora
