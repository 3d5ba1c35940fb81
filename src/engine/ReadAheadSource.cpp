#include "engine/ReadAheadSource.h"

#include <algorithm>

namespace velmora::Lirado
{
namespace
{
constexpr int chunkLengthInFrames = 4096;
constexpr int idleWaitMs = 2;
constexpr int offlineWaitLimitMs = 5000;
constexpr int failedWaitMs = 50;

std::uint64_t pack (std::uint32_t generation, std::int64_t frames) noexcept
{
    return (static_cast<std::uint64_t> (generation) << 32) | (static_cast<std::uint64_t> (frames) & 0xffffffffu);
}

std::uint32_t generationOf (std::uint64_t value) noexcept { return static_cast<std::uint32_t> (value >> 32); }
std::int64_t framesOf (std::uint64_t value) noexcept { return static_cast<std::int64_t> (value & 0xffffffffu); }

/** The file frame `frames` frames after `base` when the read follows the loop [loopStart, loopEnd) and
    wraps at the file's end. */
std::int64_t mapPosition (std::int64_t base, std::int64_t loopStart, std::int64_t loopEnd, std::int64_t frames,
                          std::int64_t totalLength) noexcept
{
    std::int64_t position = base + frames;

    if (loopEnd > loopStart && base < loopEnd && position >= loopEnd)
        position = loopStart + (position - loopEnd) % (loopEnd - loopStart);

    return totalLength > 0 ? position % totalLength : 0;
}

/** Frames from `position` before the next jump of the mapping (loop end or file end). */
std::int64_t framesBeforeJump (std::int64_t base, std::int64_t loopStart, std::int64_t loopEnd, std::int64_t position,
                               std::int64_t totalLength) noexcept
{
    std::int64_t run = totalLength - position;

    if (loopEnd > loopStart && base < loopEnd && position < loopEnd)
        run = std::min (run, loopEnd - position);

    return std::max<std::int64_t> (1, run);
}

/** Frames from `current` forward to `target` through the next jump of the mapping: from the loop end to
    the loop start when the read follows the loop, else from the file's end to its start. Negative when
    the jump does not lead to `target` (the caller checks the result against the mapping). */
std::int64_t framesAheadAcrossJump (std::int64_t base, std::int64_t loopStart, std::int64_t loopEnd, std::int64_t current,
                                    std::int64_t target, std::int64_t totalLength) noexcept
{
    if (loopEnd > loopStart && base < loopEnd)
        return target >= loopStart && current < loopEnd ? (loopEnd - current) + (target - loopStart) : -1;

    return totalLength - current + target;
}
} // namespace

/** The background thread: fills the ring for the current generation as far as the audio thread allows. */
class ReadAheadSource::Reader : public juce::Thread
{
public:
    Reader (ReadAheadSource& sourceToFill, std::unique_ptr<juce::AudioFormatReader> fileReader)
        : juce::Thread ("Read-ahead"), source (sourceToFill), reader (std::move (fileReader)),
          chunk (2, chunkLengthInFrames)
    {
    }

    ~Reader() override { stopThread (2000); }

    void run() override
    {
        std::uint32_t generation = 0;
        std::int64_t base = 0, loopStart = 0, loopEnd = 0, count = 0;

        while (! threadShouldExit())
        {
            // Nothing more is read after a failure: the owner replaces this source.
            if (source.hasReadFailed())
            {
                wait (failedWaitMs);
                continue;
            }

            const auto requested = source.requestGeneration.load (std::memory_order_acquire);

            if (requested != generation || count == 0)
            {
                if (requested != generation)
                    count = 0;

                generation = requested;
                base = source.requestBase.load (std::memory_order_relaxed);
                loopStart = source.requestLoopStart.load (std::memory_order_relaxed);
                loopEnd = source.requestLoopEnd.load (std::memory_order_relaxed);
            }

            const auto consumedValue = source.consumed.load (std::memory_order_acquire);
            const std::int64_t consumedFrames = generationOf (consumedValue) == generation ? framesOf (consumedValue) : 0;
            // Half the ring reads ahead; the other half keeps the audio just played, so a short jump back
            // (a scrub, a restart) finds it still there.
            const std::int64_t space = source.ringLength / 2 - (count - consumedFrames);

            if (space < chunkLengthInFrames || source.totalLength <= 0)
            {
                wait (idleWaitMs);
                continue;
            }

            // Read one chunk, following the loop and the file's end.
            bool readOk = true;

            for (int done = 0; done < chunkLengthInFrames && readOk;)
            {
                const auto position = mapPosition (base, loopStart, loopEnd, count + done, source.totalLength);
                const int run = static_cast<int> (std::min<std::int64_t> (
                    chunkLengthInFrames - done, framesBeforeJump (base, loopStart, loopEnd, position, source.totalLength)));
                // Readers fill what they could not read with zeros, and some still say they succeeded:
                // the stream under them keeps the error.
                readOk = reader->read (&chunk, done, run, position, true, true) && ! hasStreamFailed();
                done += run;
            }

            if (! readOk)
            {
                source.noteReadFailure (describeFailure());
                source.dataArrived.signal();
                continue;
            }

            // Copy into the ring (which wraps) and publish.
            const int ringStart = static_cast<int> (count % source.ringLength);
            const int first = std::min (chunkLengthInFrames, source.ringLength - ringStart);

            for (int channel = 0; channel < 2; ++channel)
            {
                const int from = std::min (channel, source.numFileChannels - 1);
                source.ring.copyFrom (channel, ringStart, chunk, from, 0, first);

                if (first < chunkLengthInFrames)
                    source.ring.copyFrom (channel, 0, chunk, from, first, chunkLengthInFrames - first);
            }

            count += chunkLengthInFrames;

            if (source.requestGeneration.load (std::memory_order_acquire) == generation)
                source.produced.store (pack (generation, count), std::memory_order_release);

            source.dataArrived.signal();
        }
    }

private:
    [[nodiscard]] juce::FileInputStream* getFileStream() const { return dynamic_cast<juce::FileInputStream*> (reader->input); }

    [[nodiscard]] bool hasStreamFailed() const
    {
        auto* stream = getFileStream();
        return stream != nullptr && stream->getStatus().failed();
    }

    [[nodiscard]] ReadFailure describeFailure() const
    {
        ReadFailure described;

        if (auto* stream = getFileStream())
        {
            described.file = stream->getFile();

            if (stream->getStatus().failed())
                described.cause = stream->getStatus().getErrorMessage();
        }

        if (described.cause.isEmpty())
            described.cause = "the audio data could not be read";

        return described;
    }

    ReadAheadSource& source;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> chunk;
};

ReadAheadSource::ReadAheadSource (std::unique_ptr<juce::AudioFormatReader> reader, int ringLengthInFrames,
                                  const LoopInSeconds* loop)
    : loopSource (loop),
      ring (2, std::max (ringLengthInFrames, 4 * chunkLengthInFrames)),
      ringLength (std::max (ringLengthInFrames, 4 * chunkLengthInFrames)),
      totalLength (reader != nullptr ? reader->lengthInSamples : 0),
      fileSampleRate (reader != nullptr ? reader->sampleRate : 0.0),
      numFileChannels (reader != nullptr ? std::max (1, static_cast<int> (reader->numChannels)) : 1)
{
    ring.clear();
    readerThread = std::make_unique<Reader> (*this, std::move (reader));
    readerThread->startThread();
}

ReadAheadSource::~ReadAheadSource()
{
    readerThread.reset();
}

void ReadAheadSource::prepareToPlay (int, double) {}

void ReadAheadSource::releaseResources() {}

juce::int64 ReadAheadSource::getTotalLength() const { return totalLength; }

std::int64_t ReadAheadSource::availableFrames() const noexcept
{
    const auto value = produced.load (std::memory_order_acquire);
    return generationOf (value) == generation ? framesOf (value) - consumedFrames : 0;
}

void ReadAheadSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int numFrames = info.numSamples;
    const bool mayWait = waitForData.load();
    int copied = 0;

    // Copies what is there; offline, waits for the rest (also for reads longer than the ring).
    for (int waitedMs = 0; copied < numFrames;)
    {
        const int available = static_cast<int> (std::clamp<std::int64_t> (availableFrames(), 0, numFrames - copied));

        if (available == 0)
        {
            if (! mayWait || waitedMs >= offlineWaitLimitMs || hasReadFailed())
                break;

            (void) dataArrived.wait (1);
            ++waitedMs;
            continue;
        }

        const int ringStart = static_cast<int> (consumedFrames % ringLength);
        const int first = std::min (available, ringLength - ringStart);

        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
        {
            const int from = std::min (channel, 1);
            info.buffer->copyFrom (channel, info.startSample + copied, ring, from, ringStart, first);

            if (first < available)
                info.buffer->copyFrom (channel, info.startSample + copied + first, ring, from, 0, available - first);
        }

        copied += available;
        consumedFrames += available;
        consumed.store (pack (generation, consumedFrames), std::memory_order_release);
    }

    if (copied < numFrames)
    {
        underruns.fetch_add (1);

        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
            info.buffer->clear (channel, info.startSample + copied, numFrames - copied);
    }
}

void ReadAheadSource::startGeneration (std::int64_t newBase, std::int64_t newLoopStart, std::int64_t newLoopEnd) noexcept
{
    ++generation;
    base = newBase;
    loopStart = newLoopStart;
    loopEnd = newLoopEnd;
    consumedFrames = 0;
    requestBase.store (base, std::memory_order_relaxed);
    requestLoopStart.store (loopStart, std::memory_order_relaxed);
    requestLoopEnd.store (loopEnd, std::memory_order_relaxed);
    consumed.store (pack (generation, 0), std::memory_order_relaxed);
    requestGeneration.store (generation, std::memory_order_release);
}

void ReadAheadSource::setNextReadPosition (juce::int64 position)
{
    position = totalLength > 0 ? std::clamp<juce::int64> (position, 0, totalLength - 1) : 0;

    std::int64_t newLoopStart = 0, newLoopEnd = 0;

    if (loopSource != nullptr)
    {
        newLoopStart = static_cast<std::int64_t> (loopSource->start.load() * fileSampleRate);
        newLoopEnd = static_cast<std::int64_t> (loopSource->end.load() * fileSampleRate);
    }

    // With the loop unchanged, a position the ring still holds (just played) or already holds (read ahead,
    // also beyond the loop's or the file's end, where the read went on at the loop's or the file's start)
    // is served from the ring.
    if (newLoopStart == loopStart && newLoopEnd == loopEnd)
    {
        const auto current = mapPosition (base, loopStart, loopEnd, consumedFrames, totalLength);
        const auto producedValue = produced.load (std::memory_order_acquire);
        const std::int64_t producedFrames = generationOf (producedValue) == generation ? framesOf (producedValue) : 0;
        const std::int64_t oldestKept = std::max<std::int64_t> (0, producedFrames + chunkLengthInFrames - ringLength);

        const auto isInRing = [&] (std::int64_t index) {
            return index >= oldestKept && index <= producedFrames
                   && mapPosition (base, loopStart, loopEnd, index, totalLength) == position;
        };

        const auto acrossJump = framesAheadAcrossJump (base, loopStart, loopEnd, current, position, totalLength);

        const std::int64_t candidates[] { consumedFrames + (position - current), acrossJump >= 0 ? consumedFrames + acrossJump : -1 };

        for (const auto index : candidates)
        {
            if (isInRing (index))
            {
                consumedFrames = index;
                consumed.store (pack (generation, consumedFrames), std::memory_order_release);
                return;
            }
        }
    }

    startGeneration (position, newLoopStart, newLoopEnd);
}

juce::int64 ReadAheadSource::getNextReadPosition() const
{
    return mapPosition (base, loopStart, loopEnd, consumedFrames, totalLength);
}

void ReadAheadSource::noteReadFailure (ReadFailure described)
{
    {
        const std::lock_guard<std::mutex> guard (failureLock);

        if (! failure.has_value())
            failure = std::move (described);
    }

    readFailed.store (true, std::memory_order_release);
}

std::optional<ReadAheadSource::ReadFailure> ReadAheadSource::getReadFailure() const
{
    const std::lock_guard<std::mutex> guard (failureLock);
    return failure;
}

bool ReadAheadSource::hasAudioFor (int numFrames) const noexcept
{
    return waitForData.load() || availableFrames() >= numFrames;
}

bool ReadAheadSource::waitUntilBuffered (int numFrames, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (availableFrames() < numFrames)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        (void) dataArrived.wait (1);
    }

    return true;
}
} // namespace velmora::Lirado
