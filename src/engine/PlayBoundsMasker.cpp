#include "engine/PlayBoundsMasker.h"

#include <cmath>
#include <limits>

namespace velmora::Lirado
{
namespace
{
std::int64_t addSaturated (std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t sum = 0;

    if (__builtin_add_overflow (a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();

    return sum;
}
} // namespace

PlayBoundsMasker::PlayBoundsMasker() = default;

PlayBoundsMasker::~PlayBoundsMasker() = default;

const juce::String PlayBoundsMasker::getName() const { return "PlayBoundsMasker"; }

void PlayBoundsMasker::prepareToPlay (double newSampleRate, int) { sampleRate = newSampleRate; }

void PlayBoundsMasker::setBounds (juce::RelativeTime start, juce::RelativeTime end) noexcept
{
    boundsStartSeconds.store (start.inSeconds(), std::memory_order_relaxed);
    boundsEndSeconds.store (end.inSeconds(), std::memory_order_relaxed);
}

std::int64_t PlayBoundsMasker::secondsToFrames (double seconds, double rate) noexcept
{
    const double frames = seconds * rate;

    if (std::isnan (frames))
        return 0;

    // 2^63 is exact as a double; every double below it converts to int64 without overflow.
    constexpr double limit = 9223372036854775808.0;

    if (frames >= limit)
        return std::numeric_limits<std::int64_t>::max();

    if (frames <= -limit)
        return std::numeric_limits<std::int64_t>::min();

    return static_cast<std::int64_t> (frames);
}

PlayBoundsMasker::Mask PlayBoundsMasker::computeMask (std::int64_t blockStartFrame, int numFrames,
                                                      std::int64_t startFrame, std::int64_t endFrame) noexcept
{
    Mask mask;

    if (numFrames <= 0)
        return mask;

    const std::int64_t blockEndFrame = addSaturated (blockStartFrame, numFrames);
    const std::int64_t lower = std::max (startFrame, blockStartFrame);
    const std::int64_t upper = std::min (std::max (startFrame, endFrame), blockEndFrame);

    if (lower >= upper)
        return mask;

    mask.silent = false;

    // Both distances lie in 0..numFrames because blockStart <= lower < upper <= blockEnd.
    const auto framesBeforeStart = static_cast<int> (lower - blockStartFrame);
    const auto framesAfterEnd = static_cast<int> (blockEndFrame - upper);

    mask.fadeInEnd = framesBeforeStart;
    mask.silentBefore = std::max (0, framesBeforeStart - maximumFadeFrames);

    mask.fadeOutStart = numFrames - framesAfterEnd;
    mask.silentFrom = std::min (numFrames, mask.fadeOutStart + maximumFadeFrames);

    return mask;
}

void PlayBoundsMasker::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    const int numFrames = buffer.getNumSamples();
    Mask mask;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto timeInSamples = position->getTimeInSamples())
            {
                const double rate = sampleRate;
                const auto startFrame = secondsToFrames (boundsStartSeconds.load (std::memory_order_relaxed), rate);
                const auto endFrame = secondsToFrames (boundsEndSeconds.load (std::memory_order_relaxed), rate);
                mask = computeMask (*timeInSamples, numFrames, startFrame, endFrame);
            }
        }
    }

    if (mask.silent)
    {
        buffer.clear();
        return;
    }

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        if (mask.silentBefore > 0)
            buffer.clear (channel, 0, mask.silentBefore);

        if (mask.fadeInEnd > mask.silentBefore)
            buffer.applyGainRamp (channel, mask.silentBefore, mask.fadeInEnd - mask.silentBefore, 0.0f, 1.0f);

        if (mask.silentFrom > mask.fadeOutStart)
            buffer.applyGainRamp (channel, mask.fadeOutStart, mask.silentFrom - mask.fadeOutStart, 1.0f, 0.0f);

        if (mask.silentFrom < numFrames)
            buffer.clear (channel, mask.silentFrom, numFrames - mask.silentFrom);
    }
}
} // namespace velmora::Lirado
