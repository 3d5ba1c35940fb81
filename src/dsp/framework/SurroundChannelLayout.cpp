/*
 * Builds speaker layouts that pair each channel with an optional direction, and defines the
 * standard ones as static objects. Names and channels go to the base class, while the directions
 * stay here in a parallel list matched by index. The constants in between are the shared building
 * blocks of those layouts.
 */
#include "dsp/framework/SurroundChannelLayout.h"

#include <utility>

namespace velmora
{
SurroundChannelLayout::SurroundChannelLayout (std::string layoutName, std::vector<ChannelInfo> layoutChannels,
                                              std::vector<std::optional<Position>> channelPositions)
    : MultiChannelLayout (std::move (layoutName), std::move (layoutChannels)), positions (std::move (channelPositions))
{
    // The count comes from the base because layoutChannels has been moved from by now. Two
    // channels given one position end up with that position and nullopt; surplus positions are
    // dropped.
    positions.resize (static_cast<std::size_t> (getNumChannels()));
}

SurroundChannelLayout::~SurroundChannelLayout() = default;

// All standard layouts live in this one translation unit so that they are built in a fixed order:
// the empty layout first, then the standard layouts; static destruction runs in reverse.
const MultiChannelLayout MultiChannelLayout::emptyLayout ("empty", {});

namespace
{
using Position = SurroundChannelLayout::Position;
// These must stay above the layouts that copy them, since objects in one translation unit are
// initialised in order of definition.
const MultiChannelLayout::ChannelInfo left{ "Left", "L" };
const MultiChannelLayout::ChannelInfo right{ "Right", "R" };
const MultiChannelLayout::ChannelInfo center{ "Center", "C" };
const MultiChannelLayout::ChannelInfo lowFrequencyEffects{ "Low frequency effects", "LFE" };
const MultiChannelLayout::ChannelInfo leftSurround{ "Left surround", "Ls" };
const MultiChannelLayout::ChannelInfo rightSurround{ "Right surround", "Rs" };
constexpr Position leftFront{ -30.0f, 0.0f };
constexpr Position rightFront{ 30.0f, 0.0f };
constexpr Position centerFront{ 0.0f, 0.0f };
constexpr Position leftRear{ -110.0f, 0.0f };
constexpr Position rightRear{ 110.0f, 0.0f };
} // namespace

const SurroundChannelLayout SurroundChannelLayout::Empty ("Empty", {}, {});
// Centre is second here but third in 5.0 and 5.1; positions must follow each layout's own channel
// order.
const SurroundChannelLayout SurroundChannelLayout::LCR ("LCR", { left, center, right },
                                                        { leftFront, centerFront, rightFront });
const SurroundChannelLayout SurroundChannelLayout::Mono ("Mono", { center }, { centerFront });
const SurroundChannelLayout SurroundChannelLayout::Stereo ("Stereo", { left, right }, { leftFront, rightFront });
const SurroundChannelLayout
    SurroundChannelLayout::FivePointZero ("5.0", { left, right, center, leftSurround, rightSurround },
                                          { leftFront, rightFront, centerFront, leftRear, rightRear });
// The nullopt holds the LFE's place; without it both surround positions would shift by one
// channel.
const SurroundChannelLayout
    SurroundChannelLayout::FivePointOne ("5.1",
                                         { left, right, center, lowFrequencyEffects, leftSurround, rightSurround },
                                         { leftFront, rightFront, centerFront, std::nullopt, leftRear, rightRear });
} // namespace velmora
