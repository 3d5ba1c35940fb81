#pragma once

#include "dsp/framework/MultiChannelLayout.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora
{
/** A named speaker layout with a direction per channel. The standard ones are static objects built during
    start-up: Empty, Mono, Stereo, LCR, "5.0" and "5.1" (the latter two in the order L, R, C, [LFE,] Ls,
    Rs). Never generic. [any thread] */
class SurroundChannelLayout : public MultiChannelLayout
{
public:
    /** A channel's direction in degrees; negative azimuth is to the listener's left. */
    struct Position
    {
        float azimuth = 0.0f;
        float elevation = 0.0f;
    };

    /** A layout of the given channels; `channelPositions` has one entry per channel (none for a channel
        without a direction, such as LFE); missing entries count as none. [any thread] Allocates. */
    SurroundChannelLayout (std::string layoutName, std::vector<ChannelInfo> layoutChannels,
                           std::vector<std::optional<Position>> channelPositions);

    ~SurroundChannelLayout() override;

    /** One entry per channel, in channel order. */
    [[nodiscard]] const std::vector<std::optional<Position>>& getPositions() const noexcept { return positions; }

    static const SurroundChannelLayout Empty;         ///< "Empty": no channels
    static const SurroundChannelLayout Mono;          ///< "Mono": Center
    static const SurroundChannelLayout Stereo;        ///< "Stereo": Left, Right
    static const SurroundChannelLayout LCR;           ///< "LCR": Left, Center, Right
    static const SurroundChannelLayout FivePointZero; ///< "5.0": L, R, C, Ls, Rs
    static const SurroundChannelLayout FivePointOne;  ///< "5.1": L, R, C, LFE, Ls, Rs

private:
    std::vector<std::optional<Position>> positions;
};
} // namespace velmora
