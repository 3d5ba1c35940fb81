#include "engine/LatencySwitch.h"

#include <algorithm>
#include <cmath>

namespace velmora::Lirado
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Raised cosine over 0 ... 1: no step in the gain's slope at either end of the fade.
double rampAt (double progress) noexcept { return 0.5 - 0.5 * std::cos (pi * std::clamp (progress, 0.0, 1.0)); }

double progressFor (double ramp) noexcept { return std::acos (std::clamp (1.0 - 2.0 * ramp, -1.0, 1.0)) / pi; }
} // namespace

void LatencySwitch::reset() noexcept
{
    packed.store (0, std::memory_order_relaxed);
    blockStart.store (0, std::memory_order_relaxed);
}

LatencySwitch::Schedule LatencySwitch::load() const noexcept
{
    const auto word = packed.load (std::memory_order_acquire);
    const bool towards = (word & 1) != 0;
    return { (word - (towards ? 1 : 0)) / 2, towards };
}

float LatencySwitch::gainOf (Schedule schedule, std::int64_t frame) noexcept
{
    const double progress = static_cast<double> (frame - schedule.fadeStart) / fadeFrames;
    const double ramp = rampAt (progress);
    return static_cast<float> (schedule.towardsDelayed ? ramp : 1.0 - ramp);
}

bool LatencySwitch::switchTo (bool delayed, std::int64_t fromFrame) noexcept
{
    const auto current = load();

    if (current.towardsDelayed == delayed)
        return false;

    // The new fade starts where the gain stands at fromFrame: start it as far back as that gain needs.
    const double reached = gainOf (current, fromFrame);
    const double progress = progressFor (delayed ? reached : 1.0 - reached);
    const auto start = fromFrame - static_cast<std::int64_t> (std::llround (progress * fadeFrames));
    packed.store (start * 2 + (delayed ? 1 : 0), std::memory_order_release);
    return true;
}

bool LatencySwitch::isHeadingForDelayed() const noexcept { return load().towardsDelayed; }

float LatencySwitch::getDelayedGain (std::int64_t frame) const noexcept { return gainOf (load(), frame); }

std::int64_t LatencySwitch::getSettledFrame() const noexcept { return load().fadeStart + fadeFrames; }
} // namespace velmora::Lirado
