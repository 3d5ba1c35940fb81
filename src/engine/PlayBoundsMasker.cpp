/*
 * Silences audio outside a range of song time and adds short fades just outside its edges. For
 * each block, processBlock reads the play head, findBlockStart works out which song frame the
 * first audio frame belongs to, and computeMask turns the overlap with the bounds into output
 * frame positions, which are then applied to every channel. The bounds, stretch factor and lag are
 * atomics that the setters write and processing reads. The block history belongs to processing and
 * is restarted by prepareToPlay.
 */
#include "engine/PlayBoundsMasker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::Lirado
{
namespace
{
// Overflow needs two operands of the same sign, so the sign of b tells which limit to return.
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

void PlayBoundsMasker::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The output frame count restarts at 0, so entries from the previous run must go too or they
    // would match the wrong frames.
    historyCount = 0;
    historyNext = 0;
    outputFramesDone = 0;
}

void PlayBoundsMasker::setAudioLag (int latencyInFrames, bool playHeadAtBlockEnd) noexcept
{
    latencyFrames.store (std::max (0, latencyInFrames), std::memory_order_relaxed);
    headAtBlockEnd.store (playHeadAtBlockEnd, std::memory_order_relaxed);
}

bool PlayBoundsMasker::findBlockStart (double headSongFrame, bool isPlaying, int numFrames, double stretchFactor,
                                       double& songFrame) noexcept
{
    // A stopped play head stays where it is: its time is that of the whole block.
    const bool atEnd = isPlaying && headAtBlockEnd.load (std::memory_order_relaxed);
    // Song frames advance by output frames / stretch: with the head at 48000 after a block of 480
    // frames at stretch 2, the block began at 48000 - 240 = 47760.
    const double start = atEnd ? headSongFrame - numFrames / stretchFactor : headSongFrame;
    const int latency = latencyFrames.load (std::memory_order_relaxed);

    // Recorded even without latency, so that a latency set later finds earlier blocks to look up.
    // The ring overwrites its oldest entry when full.
    history[historyNext] = { outputFramesDone, start, stretchFactor };
    historyNext = (historyNext + 1) % history.size();
    historyCount = std::min (historyCount + 1, history.size());
    outputFramesDone += numFrames;

    if (latency == 0)
    {
        songFrame = start;
        return true;
    }

    // The audio's first frame left the play head's source `latency` output frames ago: find the block that
    // held that frame and continue its song time from its start.
    const std::int64_t target = outputFramesDone - numFrames - latency;

    // Searches from the newest block back, so the first one starting at or before the target holds
    // it. With blocks of 512 and latency 700, the block at 2048 has target 1348; the block at 1024
    // matches, 324 frames in, which is 162 song frames at stretch 2.
    for (std::size_t i = 1; i <= historyCount; ++i)
    {
        const auto& block = history[(historyNext + history.size() - i) % history.size()];

        if (block.outputFrame <= target)
        {
            songFrame = block.songFrame + static_cast<double> (target - block.outputFrame) / block.stretchFactor;
            return true;
        }
    }

    // The target lies before the oldest recorded block, as in the first blocks after prepareToPlay
    // while the latency has not yet passed.
    return false;
}

void PlayBoundsMasker::setBounds (juce::RelativeTime start, juce::RelativeTime end) noexcept
{
    boundsStartSeconds.store (start.inSeconds(), std::memory_order_relaxed);
    boundsEndSeconds.store (end.inSeconds(), std::memory_order_relaxed);
}

void PlayBoundsMasker::setStretchFactor (double stretchFactor) noexcept
{
    // Refuses zero and non-finite factors because the song position is found by dividing by this
    // value.
    if (std::isfinite (stretchFactor) && stretchFactor > 0.0)
        stretch.store (stretchFactor, std::memory_order_relaxed);
}

// Converts without undefined behaviour for any input: NaN gives 0, values beyond the int64 range
// saturate, and the rest truncate towards zero.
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
                                                      std::int64_t startFrame, std::int64_t endFrame,
                                                      double stretchFactor) noexcept
{
    Mask mask;

    if (numFrames <= 0 || ! (stretchFactor > 0.0) || ! std::isfinite (stretchFactor))
        return mask;

    // The song frames the block covers, rounded up so that a partly covered frame counts.
    const auto songFrames = static_cast<std::int64_t> (std::min (std::ceil (numFrames / stretchFactor), 0x1p62));
    // Saturates so that a block start near the int64 limit cannot wrap round and appear to end
    // before it begins.
    const std::int64_t blockEndFrame = addSaturated (blockStartFrame, songFrames);
    const std::int64_t lower = std::max (startFrame, blockStartFrame);
    // An end before the start is treated as equal to the start, giving an empty range that the
    // next test rejects.
    const std::int64_t upper = std::min (std::max (startFrame, endFrame), blockEndFrame);

    if (lower >= upper)
        return mask;

    mask.silent = false;

    // Output frame i plays song frame blockStart + i / stretch: it lies before the bounds start while
    // i < (lower - blockStart) x stretch, and after the bounds end from i >= (upper - blockStart) x stretch.
    // Both song distances lie in 0..songFrames because blockStart <= lower < upper <= blockEnd.
    const auto toOutputFrame = [numFrames, stretchFactor] (std::int64_t songDistance)
    { return static_cast<int> (std::clamp (std::ceil (static_cast<double> (songDistance) * stretchFactor), 0.0, double (numFrames))); };

    // For a block at song frame 1000 with 512 frames at stretch 2, the song range is 1000 to 1256.
    // Bounds of 1100 to 1200 then give fadeInEnd = 200 and fadeOutStart = 400.
    mask.fadeInEnd = toOutputFrame (lower - blockStartFrame);
    // The fade-in ends where the bounds begin, so audio inside them keeps full gain. It is shorter
    // when the start lies close to the block's beginning.
    mask.silentBefore = std::max (0, mask.fadeInEnd - maximumFadeFrames);

    mask.fadeOutStart = std::max (mask.fadeInEnd, toOutputFrame (upper - blockStartFrame));
    // The fade-out begins after the bounds end and is cut at the block's end. The four positions
    // keep the order silentBefore, fadeInEnd, fadeOutStart, silentFrom, which processBlock relies
    // on for non-negative lengths.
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
                const double stretchFactor = stretch.load (std::memory_order_relaxed);
                double blockStart = 0.0;

                // Rounds down rather than towards zero, so a start at -0.5 becomes frame -1 and
                // not frame 0. If no start is found, the mask stays as constructed.
                if (findBlockStart (static_cast<double> (*timeInSamples), position->getIsPlaying(), numFrames, stretchFactor, blockStart))
                    mask = computeMask (static_cast<std::int64_t> (std::floor (blockStart)), numFrames, startFrame, endFrame, stretchFactor);
            }
        }
    }

    if (mask.silent)
    {
        buffer.clear();
        return;
    }

    // Frames between fadeInEnd and fadeOutStart are left untouched; the conditions skip sections
    // of zero length.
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
