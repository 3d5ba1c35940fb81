#include "engine/PositionHistory.h"

#include <algorithm>
#include <limits>

namespace velmora::Lirado
{
void PositionHistory::clear() noexcept
{
    for (auto& slot : slots)
        slot.sequence.store (0, std::memory_order_relaxed);

    count.store (0, std::memory_order_release);
}

void PositionHistory::push (const Entry& entry) noexcept
{
    const auto index = count.load (std::memory_order_relaxed);
    auto& slot = slots[index % slots.size()];
    slot.sequence.store (2 * index + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    slot.endFrame.store (entry.endFrame, std::memory_order_relaxed);
    slot.endSeconds.store (entry.endSeconds, std::memory_order_relaxed);
    slot.secondsPerFrame.store (entry.secondsPerFrame, std::memory_order_relaxed);
    slot.numFrames.store (entry.numFrames, std::memory_order_relaxed);
    slot.askedAtMs.store (entry.askedAtMs, std::memory_order_relaxed);
    slot.seeks.store (entry.seeks, std::memory_order_relaxed);
    slot.sequence.store (2 * index + 2, std::memory_order_release);
    count.store (index + 1, std::memory_order_release);
}

bool PositionHistory::readNewest (std::uint64_t& total, Entry& newest) const noexcept
{
    total = count.load (std::memory_order_acquire);
    return total > 0 && read (total - 1, newest);
}

std::optional<double> PositionHistory::lookUp (int latencyInFrames) const noexcept
{
    std::uint64_t total = 0;
    Entry newest;

    if (! readNewest (total, newest))
        return std::nullopt;

    // The device asks for a block as its first frame starts to go out: while this block's stretch of time
    // passes, the frame heard moves through it, and its middle is the best guess for any moment of it.
    return songSecondsAtFrame (static_cast<double> (newest.endFrame - newest.numFrames / 2 - std::max (0, latencyInFrames)));
}

std::optional<double> PositionHistory::lookUpAt (double millisecondCounter, double sampleRate, int latencyInFrames) const noexcept
{
    std::uint64_t total = 0;
    Entry newest;

    if (sampleRate <= 0.0 || ! readNewest (total, newest))
        return std::nullopt;

    const double blockMs = 1000.0 * newest.numFrames / sampleRate;
    const double sinceAskedMs = std::clamp (millisecondCounter - newest.askedAtMs, 0.0, blockMs + longestCarryMs);
    const double firstFrame = static_cast<double> (newest.endFrame - newest.numFrames);
    return songSecondsAtFrame (firstFrame + sinceAskedMs * sampleRate / 1000.0 - std::max (0, latencyInFrames));
}

std::optional<double> PositionHistory::songSecondsAtFrame (double frame) const noexcept
{
    std::uint64_t total = 0;
    Entry newest;

    if (! readNewest (total, newest))
        return std::nullopt;

    const auto oldest = total > slots.size() ? total - slots.size() : std::uint64_t { 0 };
    Entry entry = newest;
    bool isNewest = true;
    std::optional<Entry> firstPlayingAfter;
    Entry firstOfNewestSeek = newest;

    // The block holding the frame: the oldest block that ends after it.
    for (auto index = total - 1; index > oldest; --index)
    {
        Entry earlier;

        if (! read (index - 1, earlier) || static_cast<double> (earlier.endFrame) <= frame)
            break;

        if (entry.secondsPerFrame > 0.0)
            firstPlayingAfter = entry;

        entry = earlier;
        isNewest = false;

        if (entry.seeks == newest.seeks)
            firstOfNewestSeek = entry;
    }

    // Nothing rendered before playback was last sent elsewhere tells where it is now: the shown position
    // is where the seek sent it until its first block is heard.
    if (entry.seeks != newest.seeks)
        return firstOfNewestSeek.endSeconds - firstOfNewestSeek.numFrames * firstOfNewestSeek.secondsPerFrame;

    // Nothing of the song is heard from a stopped block: once playback has started, the shown position
    // is where it started, not where the song was stopped before.
    if (entry.secondsPerFrame == 0.0 && firstPlayingAfter.has_value())
        return firstPlayingAfter->endSeconds - firstPlayingAfter->numFrames * firstPlayingAfter->secondsPerFrame;

    // Only the newest block carries its speed on past its end.
    const double latest = isNewest ? -std::numeric_limits<double>::infinity() : 0.0;
    const double framesBeforeEnd = std::clamp (static_cast<double> (entry.endFrame) - frame, latest, static_cast<double> (entry.numFrames));
    return entry.endSeconds - framesBeforeEnd * entry.secondsPerFrame;
}

std::optional<std::uint64_t> PositionHistory::getNewestSeeks() const noexcept
{
    std::uint64_t total = 0;
    Entry newest;

    if (! readNewest (total, newest))
        return std::nullopt;

    return newest.seeks;
}

bool PositionHistory::read (std::uint64_t index, Entry& entry) const noexcept
{
    const auto& slot = slots[index % slots.size()];

    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const auto before = slot.sequence.load (std::memory_order_acquire);
        entry.endFrame = slot.endFrame.load (std::memory_order_relaxed);
        entry.endSeconds = slot.endSeconds.load (std::memory_order_relaxed);
        entry.secondsPerFrame = slot.secondsPerFrame.load (std::memory_order_relaxed);
        entry.numFrames = slot.numFrames.load (std::memory_order_relaxed);
        entry.askedAtMs = slot.askedAtMs.load (std::memory_order_relaxed);
        entry.seeks = slot.seeks.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);

        if (before == 2 * index + 2 && slot.sequence.load (std::memory_order_relaxed) == before)
            return true;

        if (before > 2 * index + 2)
            return false; // overwritten by a later block
    }

    return false;
}
} // namespace velmora::Lirado
