#pragma once

#include <string>
#include <vector>

namespace velmora
{
/** What the channels of a multichannel block are: a name, one entry per channel in channel order, and
    whether it is a generic layout made for a bare channel count. Layouts are immutable shared objects
    that live for the whole run and are compared by identity (address) everywhere: the generic 2-channel
    layout is not SurroundChannelLayout::Stereo. [any thread] */
class MultiChannelLayout
{
public:
    /** One channel's full name ("Left") and abbreviation ("L"). */
    struct ChannelInfo
    {
        std::string name;
        std::string shortName;
    };

    /** The generic layout for `numChannels`: named "3-channel", channels "Channel 1" / "1" and so on.
        Throws AlgorithmExceptions::InvalidArgument "numChannels must be greater than 0" (this layout as
        source) for a count below 1. Use getDefault for a shared one. [any thread] Allocates. */
    explicit MultiChannelLayout (int numChannels);

    MultiChannelLayout (const MultiChannelLayout&) = delete;
    MultiChannelLayout& operator= (const MultiChannelLayout&) = delete;

    virtual ~MultiChannelLayout();

    [[nodiscard]] const std::string& getName() const noexcept { return name; }
    [[nodiscard]] int getNumChannels() const noexcept { return static_cast<int> (channels.size()); }
    [[nodiscard]] bool isGeneric() const noexcept { return generic; }
    [[nodiscard]] const std::vector<ChannelInfo>& getChannels() const noexcept { return channels; }

    /** The process-wide generic layout for `numChannels`, created on first use and never destroyed, so the
        reference stays valid until exit. Throws AlgorithmExceptions::InvalidArgument "numChannels must be
        greater than 0" for 0 (no source) and, from the constructor, for a negative count. Safe to call from
        several threads at once: the cache is updated under a lock. [any thread] Allocates on first use of a
        count; never call it on the audio thread. */
    static const MultiChannelLayout& getDefault (int numChannels);

    /** The layout of a container that has none yet: named "empty", no channels, not generic. A different
        object from SurroundChannelLayout::Empty. */
    static const MultiChannelLayout emptyLayout;

protected:
    /** A named, non-generic layout. */
    MultiChannelLayout (std::string layoutName, std::vector<ChannelInfo> layoutChannels);

private:
    std::string name;
    std::vector<ChannelInfo> channels;
    bool generic = false;
};
} // namespace velmora
