#include "engine/FilePlayerProcessor.h"

#include "dsp/timestretch/DraltoPrimeV3If.h"
#include "engine/PlaybackSource.h"
#include "engine/ReadAheadSource.h"
#include "model/AudioFormatReaderFactory.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::Lirado
{
namespace
{
constexpr int fadeLengthInFrames = 200;
constexpr int maxFramesPerEngineCall = 1024;
// The standby engine starts the next pass this many blocks before the current one ends: its reset in one
// block, its priming in the next, then one of its start-up frames per block, so that the restart's work
// (in one block a quarter of the budget) adds about half a block's usual work to each of the pass's last
// blocks.
constexpr int standbyLeadInBlocks = 16;
constexpr int standbyFramesPerBlock = 1;
// A fresh start waits at most this long for the read-ahead to hold its first audio; a disk that takes longer
// is played through as silence, as any read that finds no audio is.
constexpr double longestWaitForAudioInSeconds = 2.0;

/** A few doubles written together by one thread at a time and read whole by any thread, without a lock:
    a reader retries while a write is under way (a sequence lock). */
template <std::size_t Size>
class SharedValues
{
public:
    using Values = std::array<double, Size>;

    void write (const Values& values) noexcept
    {
        const auto sequence = counter.load (std::memory_order_relaxed);
        counter.store (sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        for (std::size_t i = 0; i < Size; ++i)
            slots[i].store (values[i], std::memory_order_relaxed);

        counter.store (sequence + 2, std::memory_order_release);
    }

    [[nodiscard]] Values read() const noexcept
    {
        Values values {};

        for (;;)
        {
            const auto before = counter.load (std::memory_order_acquire);

            if ((before & 1u) == 0)
            {
                for (std::size_t i = 0; i < Size; ++i)
                    values[i] = slots[i].load (std::memory_order_relaxed);

                std::atomic_thread_fence (std::memory_order_acquire);

                if (counter.load (std::memory_order_relaxed) == before)
                    return values;
            }
        }
    }

private:
    std::atomic<std::uint64_t> counter { 0 };
    std::array<std::atomic<double>, Size> slots {};
};

/** The play position for an anchor (the last seek), a range and the engine's source position, all in
    seconds: the range start plus the distance from it, wrapped into the range. Just after a seek, before
    the engine delivered its first output, the distance can be negative and is not wrapped. */
double computePlayPosition (double anchor, double rangeStart, double rangeEnd, double enginePosition) noexcept
{
    double distance = (anchor - rangeStart) + enginePosition;
    const double length = rangeEnd - rangeStart;

    if (distance >= 0.0 && length > 0.0)
        distance = std::fmod (distance, length);

    return rangeStart + distance;
}

void rampChannels (float* const* channels, int startFrame, int numFrames, float startGain, float endGain) noexcept
{
    if (numFrames <= 0)
        return;

    const float step = (endGain - startGain) / static_cast<float> (numFrames);

    for (int channel = 0; channel < 2; ++channel)
    {
        float gain = startGain;
        float* samples = channels[channel] + startFrame;

        for (int i = 0; i < numFrames; ++i, gain += step)
            samples[i] *= gain;
    }
}

void clearChannels (float* const* channels, int startFrame, int numFrames) noexcept
{
    if (numFrames > 0)
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::clear (channels[channel] + startFrame, numFrames);
}
} // namespace

struct FilePlayerProcessor::Impl : private juce::AsyncUpdater
{
    /** The time-stretch engine with the input buffer sized for its largest request. */
    struct Stretcher
    {
        ~Stretcher() { CDraltoPrimeV3If::DestroyInstance (engine); }

        int maxFramesPerCall = 0;
        int maxFramesNeeded = 0;
        CDraltoPrimeV3If* engine = nullptr;
        juce::AudioBuffer<float> input;
        std::array<float*, 2> inputChannels {};
        bool inputEnded = false; // the range end was read: silence from here on
    };

    /** The playing and the standby engine for one rate and block size, and the start input sized for them:
        what preparing costs most (tens of milliseconds of allocation and clearing), made in one piece so
        that it can be made away from the message thread. */
    struct Engines
    {
        std::unique_ptr<Stretcher> stretcher, standby;
        juce::AudioBuffer<float> startInput;
        std::uint64_t generation = 0; // that of the preparation it was made for
    };

    static Engines makeEngines (double rate, int maximumBlockSize, std::uint64_t forGeneration)
    {
        Engines engines;
        engines.generation = forGeneration;
        engines.stretcher = createStretcher (rate, maximumBlockSize);

        // Without a standby engine every pass starts afresh in its first block, as a seek does.
        if (engines.stretcher != nullptr)
            engines.standby = createStretcher (rate, maximumBlockSize);

        engines.startInput.setSize (2, engines.standby != nullptr ? engines.stretcher->maxFramesNeeded : 0);
        engines.startInput.clear();
        return engines;
    }

    /** Creates an engine for the rate and block size; null (logged) when it cannot be made. */
    static std::unique_ptr<Stretcher> createStretcher (double rate, int maximumBlockSize)
    {
        auto created = std::make_unique<Stretcher>();
        created->maxFramesPerCall = std::min (maximumBlockSize, maxFramesPerEngineCall);
        const int status = CDraltoPrimeV3If::CreateInstance (created->engine, created->maxFramesPerCall, 2,
                                                             static_cast<float> (rate), 0, 0.1f);

        if (status != 0 || created->engine == nullptr)
        {
            juce::Logger::writeToLog ("File player: could not create the time-stretch engine (status "
                                      + juce::String (status) + "); playing silence");
            return nullptr;
        }

        created->maxFramesNeeded = created->engine->GetMaxFramesNeeded();
        created->input.setSize (2, std::max (1, created->maxFramesNeeded));
        created->input.clear();
        created->inputChannels = { created->input.getWritePointer (0), created->input.getWritePointer (1) };
        return created;
    }

    /** What the standby engine holds: nothing, or the start of the range at `standbyRangeStart` with the
        factors `standbyStretch` and `standbyPitch`: reset with the factors set (no input taken yet), its
        start-up work under way, stopped for want of start input (the wrap block runs the rest) or done. */
    enum class StandbyState
    {
        empty,
        reset,
        priming,
        stalled,
        ready
    };

    /** The start input: none, being recorded after a seek to the range start, or complete. */
    enum class StartInputState
    {
        none,
        recording,
        complete
    };

    // Control values written by the message thread: range start, range end, seek target, seek count.
    enum ControlSlot : std::size_t
    {
        controlRangeStart,
        controlRangeEnd,
        controlSeekTarget,
        controlSeekCount,
        numControlSlots
    };

    // What the audio thread last rendered: anchor, range, engine position, seeks applied, in pause.
    enum PlayHeadSlot : std::size_t
    {
        playHeadAnchor,
        playHeadRangeStart,
        playHeadRangeEnd,
        playHeadEnginePosition,
        playHeadSeekCount,
        playHeadInPause,
        numPlayHeadSlots
    };

    explicit Impl (FilePlayerProcessor& processor) : owner (processor) {}

    ~Impl() override
    {
        // The engine maker goes first: a job under way ends before what it writes to.
        maker.reset();
        cancelPendingUpdate();
    }

    //==================================================================================================
    // Engines (message thread, but for the maker's job)

    /** Lets go of the engines, and of any being made for an earlier preparation. When preparing in the
        background they are freed on the maker's thread as well: freeing tens of megabytes costs the
        calling thread tens of milliseconds too. */
    void dropEngines()
    {
        ++generation;
        enginesPending = false;
        standbyState = StandbyState::empty;

        if ((preparesInBackground || maker != nullptr) && (stretcher != nullptr || standby != nullptr))
        {
            auto dropped = std::make_unique<Engines>();
            dropped->stretcher = std::move (stretcher);
            dropped->standby = std::move (standby);
            freeOnMaker (std::move (dropped));
        }

        stretcher.reset();
        standby.reset();
    }

    /** The maker's thread, started when first needed. */
    juce::ThreadPool& getMaker()
    {
        if (maker == nullptr)
            maker = std::make_unique<juce::ThreadPool> (1);

        return *maker;
    }

    /** Frees `engines` on the maker's thread. */
    void freeOnMaker (std::unique_ptr<Engines> engines)
    {
        std::shared_ptr<Engines> dropped (std::move (engines));
        getMaker().addJob ([dropped]() mutable { dropped.reset(); });
    }

    /** Makes the engines for the prepared rate on the maker's thread; the message thread puts them in
        place when they are ready (see handleAsyncUpdate). */
    void makeEnginesInBackground()
    {
        enginesPending = true;
        getMaker().addJob ([this, rate = sampleRate, frames = blockSize, wanted = generation.load()]
        {
            // Asked for by a preparation since replaced or released: not made.
            if (wanted != generation.load())
                return;

            auto engines = std::make_unique<Engines> (makeEngines (rate, frames, wanted));

            // A fresh engine's memory is touched first by its reset: here rather than in the seek that
            // starts it on the message thread.
            if (engines->stretcher != nullptr)
                engines->stretcher->engine->Reset();

            {
                const std::lock_guard<std::mutex> lock (madeLock);
                made = std::move (engines);
            }
            triggerAsyncUpdate();
        });
    }

    /** Puts the engines in place and sizes the read path for them, then starts the engine afresh where
        playback is. Only while the audio thread is not in processBlock (prepare, or holding `rendering`).
        What is replaced ends up in `engines`, to be freed by the caller. */
    void installEngines (Engines& engines)
    {
        enginesPending = false;

        if (engines.stretcher == nullptr)
            return;

        std::swap (stretcher, engines.stretcher);
        std::swap (standby, engines.standby);
        std::swap (startInput, engines.startInput);
        startInputState = StartInputState::none;
        standbyState = StandbyState::empty;
        maxFramesPerRead = std::max (blockSize, stretcher->maxFramesNeeded);

        // The source reads at most maxFramesNeeded frames at once; its buffers are sized for that here.
        settleSources();

        if (source != nullptr)
            source->prepare (sampleRate, maxFramesPerRead);

        // Whatever was requested before, the next block starts the engine afresh at the anchor.
        const auto values = control.read();
        rangeStart = values[controlRangeStart];
        rangeEnd = values[controlRangeEnd];
        const double target = values[controlSeekCount] == appliedSeekCount ? playPosition() : values[controlSeekTarget];
        appliedSeekCount = values[controlSeekCount];
        seek (target);
    }

    void handleAsyncUpdate() override
    {
        std::unique_ptr<Engines> ready;
        {
            const std::lock_guard<std::mutex> lock (madeLock);
            ready = std::move (made);
        }

        if (ready == nullptr)
            return;

        // Made for a preparation since replaced or released: dropped, where it was made.
        if (ready->generation != generation.load())
        {
            freeOnMaker (std::move (ready));
            return;
        }

        // The audio thread is in processBlock for at most one block, and plays silence while this holds.
        while (rendering.exchange (true, std::memory_order_acquire))
            std::this_thread::yield();

        installEngines (*ready);
        rendering.store (false, std::memory_order_release);
    }

    bool preparesInBackground = false;
    bool preparedBefore = false; // engines were made here once (message thread)
    std::atomic<std::uint64_t> generation { 0 }; // of the latest preparation or release (written on the message thread)
    std::atomic<bool> enginesPending { false }; // being made for the latest preparation
    std::atomic<bool> rendering { false };      // the audio thread is in processBlock, or the engines are being put in place
    std::mutex madeLock;                        // the message thread and the maker's job, never the audio thread
    std::unique_ptr<Engines> made;

    //==================================================================================================
    // Message thread

    /** Hands `next` (null: no source) to the audio thread, which takes it at its next block, and frees the
        sources it has left. */
    void installSource (std::unique_ptr<PlaybackSource> next)
    {
        auto* const raw = next.get();

        if (next != nullptr)
            sources.push_back (std::move (next));

        requestedSource.store (raw);
        freeSourcesLeft();
    }

    /** Frees every source but the requested one and the one the audio thread may still read. */
    void freeSourcesLeft()
    {
        const auto* requested = requestedSource.load();
        const auto* inUse = sourceInUse.load();
        sources.erase (std::remove_if (sources.begin(), sources.end(),
                                       [&] (const auto& candidate) {
                                           return candidate.get() != requested && candidate.get() != inUse;
                                       }),
                       sources.end());
    }

    /** While the audio thread is not running (prepare, release): it is given the requested source at once,
        and every other one is freed. */
    void settleSources()
    {
        source = requestedSource.load();
        sourceInUse.store (source);
        freeSourcesLeft();
    }

    void requestSeek (double targetInSeconds, double newRangeStart, double newRangeEnd)
    {
        const juce::ScopedLock lock (controlWriteLock);
        auto values = control.read();
        values[controlRangeStart] = newRangeStart;
        values[controlRangeEnd] = newRangeEnd;
        values[controlSeekTarget] = targetInSeconds;
        values[controlSeekCount] += 1.0;
        control.write (values);
    }

    //==================================================================================================
    // Audio thread

    void publishPlayHead() noexcept
    {
        playHead.write ({ anchor, rangeStart, rangeEnd, enginePosition, appliedSeekCount, inPause.load() ? 1.0 : 0.0 });
    }

    [[nodiscard]] double playPosition() const noexcept
    {
        return computePlayPosition (anchor, rangeStart, rangeEnd, enginePosition);
    }

    /** Takes the source the message thread requested last. The pointer in use is published before it is
        used and checked again after, so that the message thread never frees a source this thread is
        about to read. */
    void takeRequestedSource() noexcept
    {
        auto* requested = requestedSource.load();

        for (;;)
        {
            sourceInUse.store (requested);
            auto* const again = requestedSource.load();

            if (again == requested)
                break;

            requested = again;
        }

        if (requested == source)
            return;

        // A new song: what was kept of the old one's range start is no longer its audio.
        source = requested;
        startInputState = StartInputState::none;
        replayFrom = -1;
        standbyState = StandbyState::empty;
    }

    /** The read-ahead follows the range, so a new pass finds its audio already read. */
    void setReadAheadLoop() noexcept
    {
        readAheadLoop.start = rangeStart;
        readAheadLoop.end = rangeEnd;
    }

    void moveReadPositionTo (std::int64_t frame) noexcept
    {
        setReadAheadLoop();

        if (source != nullptr)
            source->setNextReadPosition (frame);
    }

    void moveReadPositionToTime (double timeInSeconds) noexcept
    {
        moveReadPositionTo (static_cast<std::int64_t> (std::max (0.0, timeInSeconds) * sampleRate));
    }

    /** The playing engine reads on from `timeInSeconds`; a standby engine's input is no longer next. */
    void movePlayingInputTo (double timeInSeconds) noexcept
    {
        moveReadPositionToTime (timeInSeconds);
        replayFrom = -1;
        stretcher->inputEnded = false;
        standbyState = StandbyState::empty;

        if (startInputState == StartInputState::recording)
            startInputState = StartInputState::none;
    }

    /** Starts playback afresh at `target`: read position, engine, anchor and engine position. */
    void seek (double target) noexcept
    {
        movePlayingInputTo (target);
        stretcher->engine->Reset();

        // A pass that starts here records the range's first frames for the standby engine: at most half
        // the range, so that the range end never cuts the recording.
        const auto halfRange = static_cast<std::int64_t> ((rangeEnd - rangeStart) * sampleRate / 2.0);

        if (target == rangeStart && ! hasStartInput() && halfRange > 0)
        {
            startInputState = StartInputState::recording;
            startInputRangeStart = rangeStart;
            startInputFrames = 0;
            startInputLength = static_cast<int> (std::min<std::int64_t> (halfRange, startInput.getNumSamples()));
        }

        anchor = target;
        enginePosition = 0.0;
        restartPending = false;
        awaitingAudio = true;
        framesAwaited = 0;
        publishPlayHead();
    }

    /** Takes a seek requested by the message thread, with the range that came with it. */
    void applyRequestedSeek() noexcept
    {
        const auto values = control.read();

        if (values[controlSeekCount] == appliedSeekCount)
            return;

        appliedSeekCount = values[controlSeekCount];
        rangeStart = values[controlRangeStart];
        rangeEnd = values[controlRangeEnd];
        seek (values[controlSeekTarget]);
    }

    /** Reads numFrames frames into the engine's input buffer at `offset`, ending the input at the range end:
        the last frames before it fade out, the rest of the request is silence. */
    void readInput (Stretcher& target, int offset, int numFrames) noexcept
    {
        bool recording = startInputState == StartInputState::recording && &target == stretcher.get();
        const bool resampling = source != nullptr && source->isResampling();

        // The interpolation of a file at another rate can only be marked between reads: the recording ends
        // before a read that would not fit.
        if (recording && resampling && startInputFrames + numFrames > startInputLength)
        {
            if (startInputFrames > 0)
                completeStartInput (startInputFrames);
            else
                startInputState = StartInputState::none;

            recording = false;
        }

        const int underrunsBefore = underrunCount();
        const auto positionBefore = recording && source != nullptr ? source->getNextReadPosition() : 0;
        readSource (target, offset, numFrames);

        if (recording)
            recordStartInput (target, offset, underrunCount() == underrunsBefore ? numFrames : framesDelivered (positionBefore, numFrames));
    }

    /** The start input holds its first `numFrames` frames and is complete; for a file at another rate the
        source marks where they end, for the hand-over to continue from there. */
    void completeStartInput (int numFrames) noexcept
    {
        startInputLength = numFrames;
        startInputState = StartInputState::complete;

        if (source != nullptr && source->isResampling())
            source->markPosition();
    }

    /** After a read that found part of its audio missing (the read-ahead had not got there yet): the frames
        the source delivered before the silence, which is where its read position stays; -1 when that is
        not known exactly (the interpolation of a file at another rate took in the silence). A read that
        found nothing at the range's start leaves the interpolation as if nothing had been read. */
    int framesDelivered (std::int64_t positionBefore, int numFrames) noexcept
    {
        if (source == nullptr)
            return -1;

        const auto delivered = source->getNextReadPosition() - positionBefore;

        if (! source->isResampling())
            return delivered >= 0 && delivered <= numFrames ? static_cast<int> (delivered) : -1;

        if (startInputFrames != 0 || source->getReader().getNextReadPosition() != static_cast<std::int64_t> (
                                         static_cast<double> (rangeStartFrame()) * source->getFileFramesPerFrame()))
            return -1;

        source->setNextReadPosition (rangeStartFrame());
        return 0;
    }

    void readSource (Stretcher& target, int offset, int numFrames) noexcept
    {
        auto& input = target.input;

        if (target.inputEnded)
        {
            input.clear (offset, numFrames);
            return;
        }

        // After a hand-over at a file at another rate the engine first reads the rest of the start input.
        if (replayFrom >= 0 && &target == stretcher.get())
        {
            const int replayed = std::min (numFrames, startInputFrames - replayFrom);

            for (int channel = 0; channel < 2 && replayed > 0; ++channel)
                input.copyFrom (channel, offset, startInput, channel, replayFrom, replayed);

            replayFrom = replayFrom + replayed < startInputFrames ? replayFrom + replayed : -1;
            offset += replayed;
            numFrames -= replayed;

            if (numFrames == 0)
                return;
        }

        const auto startFrame = static_cast<std::int64_t> (sampleRate * rangeStart);
        const auto endFrame = std::max (startFrame, static_cast<std::int64_t> (sampleRate * rangeEnd));
        if (source == nullptr)
        {
            input.clear (offset, numFrames);
            return;
        }

        const auto position = source->getNextReadPosition();

        if (position + numFrames <= endFrame)
        {
            source->read (input, offset, numFrames);
            return;
        }

        const int cut = static_cast<int> (std::clamp<std::int64_t> (endFrame - position, 0, numFrames));

        if (cut > 0)
        {
            source->read (input, offset, cut);
            // A short fade into the silence that follows (not over the whole read, which can be long).
            const int fade = std::min (cut, fadeLengthInFrames);
            rampChannels (target.inputChannels.data(), offset + cut - fade, fade, 1.0f, 0.0f);
        }

        input.clear (offset + cut, numFrames - cut);
        target.inputEnded = true;
    }

    /** Mode 2 renders into `block`, mode 0 into the scratch buffer, mode 1 cross-fades from the scratch
        buffer's audio into the newly rendered audio in `block` (which the caller cleared). */
    void render (float* const* block, int numFrames, int mode) noexcept
    {
        float* const* scratchChannels = scratch.getArrayOfWritePointers();

        if (mode == 1)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                juce::FloatVectorOperations::clear (block[channel], numFrames);
                addWithRamp (block[channel], scratchChannels[channel], numFrames, 1.0f, 0.0f);
            }
        }

        float* const* target = mode == 2 ? block : scratchChannels;
        auto& engine = *stretcher->engine;

        for (int done = 0; done < numFrames;)
        {
            const int chunk = std::min (stretcher->maxFramesPerCall, numFrames - done);
            const int needed = std::clamp (engine.SetOutputBlockSize (chunk), 0, stretcher->maxFramesNeeded);
            readInput (*stretcher, 0, needed);

            std::array<float*, 2> output { target[0] + done, target[1] + done };
            (void) engine.ProcessData (stretcher->inputChannels.data(), needed, output.data());
            done += chunk;
        }

        if (mode == 1)
            for (int channel = 0; channel < 2; ++channel)
                addWithRamp (block[channel], scratchChannels[channel], numFrames, 0.0f, 1.0f);
    }

    static void addWithRamp (float* destination, const float* source, int numFrames, float startGain, float endGain) noexcept
    {
        const float step = numFrames > 0 ? (endGain - startGain) / static_cast<float> (numFrames) : 0.0f;
        float gain = startGain;

        for (int i = 0; i < numFrames; ++i, gain += step)
            destination[i] += source[i] * gain;
    }

    void processNormalBlock (float* const* block, int numFrames) noexcept
    {
        if (inPause.load())
        {
            if (pauseElapsed < loopPause.load())
            {
                clearChannels (block, 0, numFrames);
                pauseElapsed += numFrames / sampleRate;
                return;
            }

            inPause = false;

            if (owner.onLoopRestart)
                owner.onLoopRestart();
        }

        const bool fadeIn = restartPending || fadeInWhenAudioArrives;

        if (restartPending)
            restartPass();

        auto& engine = *stretcher->engine;
        float pitch = owner.pitchFactor->get();

        if (setFactors (engine, owner.stretchFactor->get(), pitch))
            appliedPitch = pitch;

        // Silence, with the play position held at the start, until the source holds what the engine asks
        // for first.
        if (awaitingAudio && ! isFirstInputThere (engine, numFrames))
        {
            fadeInWhenAudioArrives = fadeIn;
            framesHeldForAudio.fetch_add (numFrames, std::memory_order_relaxed);
            clearChannels (block, 0, numFrames);
            publishPlayHead();
            return;
        }

        awaitingAudio = false;
        fadeInWhenAudioArrives = false;
        const double before = playPosition();
        render (block, numFrames, 2);
        enginePosition = static_cast<double> (engine.GetSourcePosition()) / sampleRate;

        if (fadeIn)
            rampChannels (block, 0, std::min (fadeLengthInFrames, numFrames), 0.0f, 1.0f);

        const double after = playPosition();

        if (after < before)
            endPass (block, numFrames, before, after);

        publishPlayHead();
    }

    /** After a fresh start (the engine reset and the read position moved): true when the source can deliver
        the input that the engine asks for first, and a block's worth more, at once, or when the wait has
        lasted longestWaitForAudioInSeconds. The engine takes a read that finds no audio as silence while
        the source's read position stays: the song would then be heard that much input later than the
        engine's source position, and so later than the play position, the metronome and the pass end,
        which all follow that position. */
    bool isFirstInputThere (CDraltoPrimeV3If& engine, int numFrames) noexcept
    {
        if (source == nullptr || framesAwaited >= longestWaitForAudioInSeconds * sampleRate)
            return true;

        const int chunk = std::min (stretcher->maxFramesPerCall, numFrames);
        const int needed = std::clamp (engine.SetOutputBlockSize (chunk), 0, stretcher->maxFramesNeeded);
        const auto stretch = std::max (0.1, static_cast<double> (owner.stretchFactor->get()));
        const int more = static_cast<int> (std::ceil (numFrames / stretch));

        if (source->hasAudioFor (needed + more))
            return true;

        framesAwaited += numFrames;
        return false;
    }

    /** Playing factors, as every normal block sets them; true when the engine took them. */
    static bool setFactors (CDraltoPrimeV3If& engine, float stretch, float& pitch) noexcept
    {
        (void) engine.SetFreezeMode (false, false);
        return engine.SetStretchPitchQFactor (stretch, pitch, false) == 0;
    }

    /** A new pass from the range start: the standby engine takes over when it holds that start at the
        current factors (the read position jumps to the input that follows the standby's), else the engine
        starts afresh. */
    void restartPass() noexcept
    {
        if (standbyState != StandbyState::empty && standbyRangeStart == rangeStart && hasStartInput()
            && standbyStretch == owner.stretchFactor->get() && standbyPitch == owner.pitchFactor->get())
        {
            std::swap (stretcher, standby);
            standbyState = StandbyState::empty;
            passesStartedAhead.fetch_add (1, std::memory_order_relaxed);

            // A file at another rate continues where the start input ends, with the interpolation as it was
            // there, after the frames of it the standby engine has not taken yet; a jump to the frame after
            // those would start the interpolation afresh and differ from a fresh pass.
            if (source != nullptr && source->isResampling())
            {
                setReadAheadLoop();
                source->returnToMark();
                replayFrom = standbyInputTaken < startInputFrames ? standbyInputTaken : -1;
            }
            else
            {
                moveReadPositionTo (rangeStartFrame() + standbyInputTaken);
            }

            stretcher->inputEnded = false;
            anchor = rangeStart;
            enginePosition = 0.0;
            restartPending = false;
            publishPlayHead();
            return;
        }

        seek (rangeStart);
    }

    [[nodiscard]] std::int64_t rangeStartFrame() const noexcept
    {
        return static_cast<std::int64_t> (std::max (0.0, rangeStart) * sampleRate);
    }

    /** True when the start input holds the current range's first frames. */
    [[nodiscard]] bool hasStartInput() const noexcept
    {
        return startInputState == StartInputState::complete && startInputRangeStart == rangeStart;
    }

    /** Output frames left in the pass at the current stretch (0 in a pause). */
    [[nodiscard]] double outputFramesLeftInPass() const noexcept
    {
        if (inPause.load())
            return 0.0;

        return std::max (0.0, rangeEnd - playPosition()) * sampleRate * static_cast<double> (owner.stretchFactor->get());
    }

    /** Copies the next numFrames frames of the start input into the standby's input; false when it holds
        fewer. */
    bool takeStartInput (int numFrames) noexcept
    {
        if (standbyInputTaken + numFrames > startInputFrames)
            return false;

        for (int channel = 0; channel < 2; ++channel)
            standby->input.copyFrom (channel, 0, startInput, channel, standbyInputTaken, numFrames);

        standbyInputTaken += numFrames;
        return true;
    }

    /** Near the end of a pass that will wrap, the standby engine starts the next one from the start input
        (the range's first frames, kept from the pass that began with a seek there), so that it needs
        neither the source's read position nor the disk: the reset in one block, the priming in the next,
        then a frame per block. The wrap block then costs no more than any other. */
    void advanceStandby() noexcept
    {
        if (standby == nullptr || ! looping.load() || scrubActive || ! hasStartInput())
            return;

        auto& engine = *standby->engine;

        if (standbyState == StandbyState::empty)
        {
            if (outputFramesLeftInPass() > standbyLeadInBlocks * blockSize)
                return;

            standbyStretch = owner.stretchFactor->get();
            standbyPitch = owner.pitchFactor->get();
            standbyRangeStart = rangeStart;
            standbyInputTaken = 0;
            engine.Reset();
            float pitch = standbyPitch;

            if (setFactors (engine, standbyStretch, pitch))
                standbyState = StandbyState::reset;

            return;
        }

        if (standbyState == StandbyState::reset)
        {
            const int needed = std::max (0, engine.SetOutputBlockSize (std::min (blockSize, standby->maxFramesPerCall)));
            standbyState = StandbyState::stalled;

            if (! takeStartInput (needed))
                return;

            standbyState = StandbyState::priming;
            (void) engine.ProcessAhead (standby->inputChannels.data(), needed, 1);
            return;
        }

        if (standbyState != StandbyState::priming)
            return;

        // Later frames may want more input than the estimate made before the priming asked for.
        const int needed = std::max (0, engine.GetFramesNeeded());

        if (! takeStartInput (needed))
        {
            standbyState = StandbyState::stalled; // the rest runs in the wrap block
            return;
        }

        if (engine.ProcessAhead (standby->inputChannels.data(), needed, standbyFramesPerBlock) != 1)
            standbyState = StandbyState::ready;
    }

    /** After a seek to the range start, keeps the range's first frames (up to startInputLength) for the
        standby engine as the playing engine reads them: of each read the `numFrames` frames the source
        delivered from `offset` on, so that the silence of a read that came before the read-ahead had the
        audio is left out (the source reads on from where the audio stopped). The copy is dropped when a
        read's delivered frames are not known (-1) or the range ended within it. */
    void recordStartInput (const Stretcher& reader, int offset, int numFrames) noexcept
    {
        if (reader.inputEnded || numFrames < 0)
        {
            startInputState = StartInputState::none;
            return;
        }

        const int count = std::min (numFrames, startInputLength - startInputFrames);

        for (int channel = 0; channel < 2; ++channel)
            startInput.copyFrom (channel, startInputFrames, reader.input, channel, offset, count);

        startInputFrames += count;

        if (startInputFrames == startInputLength)
            completeStartInput (startInputFrames);
    }

    [[nodiscard]] int underrunCount() const noexcept
    {
        return source != nullptr ? source->getReader().getUnderrunCount() : 0;
    }

    /** The range end became audible inside this block: fade out before it, silence after it, then pause
        (looping) or stop. */
    void endPass (float* const* block, int numFrames, double before, double after) noexcept
    {
        const double afterWrap = std::max (0.0, after - rangeStart);
        const double beforeWrap = std::max (0.0, rangeEnd - before);
        const double total = beforeWrap + afterWrap;
        const int wrapFrame = total > 0.0 ? static_cast<int> (numFrames * beforeWrap / total) : 0;
        const int fadeStart = wrapFrame > fadeLengthInFrames ? wrapFrame - fadeLengthInFrames : 0;

        rampChannels (block, fadeStart, wrapFrame - fadeStart, 1.0f, 0.0f);
        clearChannels (block, wrapFrame, numFrames - wrapFrame);

        if (looping.load())
        {
            pauseElapsed = (numFrames - wrapFrame) / sampleRate;
            inPause = true;
            restartPending = true;
            return;
        }

        playing = false;
        restartPending = true;

        if (owner.onFinished)
            owner.onFinished();
    }

    void processScrubBlock (float* const* block, int numFrames) noexcept
    {
        const double startTime = juce::Time::getMillisecondCounterHiRes();
        auto& engine = *stretcher->engine;
        (void) engine.SetFreezeMode (true, false);
        int mode = 2;
        const double requested = scrubPosition.load();

        if (requested != lastScrubPosition)
        {
            lastScrubPosition = requested;
            render (block, numFrames, 0);

            (void) engine.SetFreezeMode (false, false);
            engine.Reset();
            float pitch = owner.pitchFactor->get();
            (void) engine.SetStretchPitchQFactor (1.0f, pitch, false);

            const int underrunsBefore = underrunCount();
            movePlayingInputTo (requested - 2.0 * numFrames / sampleRate);
            render (block, numFrames, 2);

            (void) engine.SetFreezeMode (true, false);
            std::array<float*, 2> output { block[0], block[1] };

            // The engine stops asking once the frame in progress has its input; the bound only guards.
            for (int round = 0; round < 64; ++round)
            {
                const int needed = std::min (engine.GetFramesNeeded(), stretcher->maxFramesNeeded);

                if (needed <= 0)
                    break;

                readInput (*stretcher, 0, needed);
                (void) engine.ProcessData (stretcher->inputChannels.data(), needed, output.data());
            }

            clearChannels (block, 0, numFrames);
            mode = 1;

            // The read-ahead had not reached the new place yet: silence now, prime again next block (the
            // read-ahead goes on reading from the pre-roll meanwhile).
            if (underrunCount() != underrunsBefore)
            {
                lastScrubPosition = std::numeric_limits<double>::quiet_NaN();
                lastScrubBlockDuration = juce::Time::getMillisecondCounterHiRes() - startTime;
                return;
            }
        }

        movePlayingInputTo (lastScrubPosition);
        render (block, numFrames, mode);
        lastScrubBlockDuration = juce::Time::getMillisecondCounterHiRes() - startTime;
    }

    void processSlice (float* const* block, int numFrames) noexcept
    {
        applyRequestedSeek();

        const bool scrubRequested = scrubRequest.load();
        const bool scrubChanged = scrubRequested != scrubActive;
        scrubActive = scrubRequested;

        if (scrubChanged && ! scrubActive)
            seek (scrubPosition.load());

        if (rangeEnd <= rangeStart)
        {
            clearChannels (block, 0, numFrames);
            return;
        }

        if (scrubActive)
        {
            processScrubBlock (block, numFrames);
            return;
        }

        processNormalBlock (block, numFrames);
        advanceStandby();
    }

    FilePlayerProcessor& owner;

    ReadAheadSource::LoopInSeconds readAheadLoop; // shared by every source
    juce::CriticalSection controlWriteLock;       // message-thread writers only; the audio thread never takes it

    // Sources: the message thread owns each one it made until the audio thread has left it.
    std::vector<std::unique_ptr<PlaybackSource>> sources;
    std::atomic<PlaybackSource*> requestedSource { nullptr }; // the message thread's latest
    std::atomic<PlaybackSource*> sourceInUse { nullptr };     // the one the audio thread may be reading
    PlaybackSource* source = nullptr;                         // audio thread (and prepare, release)

    SharedValues<numControlSlots> control;
    SharedValues<numPlayHeadSlots> playHead;

    std::atomic<double> loopPause { 0.0 };
    std::atomic<bool> playing { false };
    std::atomic<bool> looping { true };
    std::atomic<bool> inPause { false };
    std::atomic<bool> scrubRequest { false };
    std::atomic<double> scrubPosition { 0.0 };
    std::atomic<double> lastScrubBlockDuration { 0.0 };
    std::atomic<float> appliedPitch { 1.0f };
    std::atomic<double> processingRate { 0.0 };
    std::atomic<int> passesStartedAhead { 0 };
    std::atomic<std::int64_t> framesHeldForAudio { 0 };

    int maxFramesPerRead = 1; // the most frames read from the source at once (set in prepare)

    // Audio thread (and prepare)
    double sampleRate = 44100.0;
    int blockSize = 0;
    std::unique_ptr<Stretcher> stretcher;
    std::unique_ptr<Stretcher> standby; // starts the next pass ahead of the wrap
    StandbyState standbyState = StandbyState::empty;
    double standbyRangeStart = 0.0;
    float standbyStretch = 1.0f;
    float standbyPitch = 1.0f;
    int standbyInputTaken = 0;
    juce::AudioBuffer<float> startInput; // the range's first frames, as the playing engine read them
    StartInputState startInputState = StartInputState::none;
    double startInputRangeStart = 0.0;
    int startInputFrames = 0;
    int startInputLength = 0; // frames to record
    int replayFrom = -1;      // after a hand-over at a file at another rate: the next start-input frame to read
    juce::AudioBuffer<float> scratch;
    double appliedSeekCount = 0.0;
    double anchor = 0.0;
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
    double enginePosition = 0.0;
    double pauseElapsed = 0.0;
    double lastScrubPosition = -1.0;
    bool scrubActive = false;
    bool restartPending = false;
    bool awaitingAudio = false;          // a fresh start whose first input the source may not hold yet
    bool fadeInWhenAudioArrives = false; // a restart that waited fades in when it begins
    int framesAwaited = 0;               // output frames of silence played while awaiting the audio

    // Last: it is made when first needed, and ends first.
    std::unique_ptr<juce::ThreadPool> maker;
};

//======================================================================================================
FilePlayerProcessor::FilePlayerProcessor()
{
    auto stretch = std::make_unique<juce::AudioParameterFloat> ("StretchFactor", "StretchFactor",
                                                                juce::NormalisableRange<float> (0.1f, 10.0f), 1.0f);
    auto pitch = std::make_unique<juce::AudioParameterFloat> ("PitchFactor", "PitchFactor",
                                                              juce::NormalisableRange<float> (0.1f, 10.0f), 1.0f);
    stretchFactor = stretch.get();
    pitchFactor = pitch.get();
    addParameter (stretch.release());
    addParameter (pitch.release());
    impl = std::make_unique<Impl> (*this);
}

FilePlayerProcessor::~FilePlayerProcessor() = default;

const juce::String FilePlayerProcessor::getName() const { return "FilePlayer"; }

void FilePlayerProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    auto& state = *impl;
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    maximumBlockSize = std::max (1, maximumBlockSize);
    state.dropEngines();

    state.sampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    state.processingRate = state.sampleRate;
    state.blockSize = maximumBlockSize;
    state.enginePosition = 0.0;
    state.scratch.setSize (2, maximumBlockSize);
    state.scratch.clear();

    state.settleSources();

    // The first preparation (the device opened at start-up) makes the engines here, so that the song
    // plays from the first block after Play; only later ones (a device switch) leave them to the maker.
    if (state.preparesInBackground && state.preparedBefore)
    {
        state.makeEnginesInBackground();
        return;
    }

    auto engines = Impl::makeEngines (state.sampleRate, maximumBlockSize, state.generation.load());
    state.installEngines (engines);
    state.preparedBefore = true;
}

void FilePlayerProcessor::releaseResources()
{
    auto& state = *impl;
    state.dropEngines();
    state.settleSources();
}

void FilePlayerProcessor::setPreparesInBackground (bool shouldPrepareInBackground)
{
    impl->preparesInBackground = shouldPrepareInBackground;
}

bool FilePlayerProcessor::isPreparingInBackground() const noexcept { return impl->enginesPending.load(); }

void FilePlayerProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    auto& state = *impl;

    // The message thread is putting new engines in place: this block is silent (left untouched while
    // stopped).
    if (state.rendering.exchange (true, std::memory_order_acquire))
    {
        if (state.playing.load())
            buffer.clear();

        return;
    }

    struct EndOfRendering
    {
        std::atomic<bool>& flag;
        ~EndOfRendering() { flag.store (false, std::memory_order_release); }
    } endOfRendering { state.rendering };

    // Even while stopped, so that the message thread can free a source this thread has left.
    state.takeRequestedSource();

    if (! state.playing.load())
        return;

    // The song's file stopped answering: playing on would be silence that looks like playback.
    if (state.source != nullptr && state.source->getReader().hasReadFailed())
    {
        for (int channel = 0; channel < std::min (2, buffer.getNumChannels()); ++channel)
            buffer.clear (channel, 0, buffer.getNumSamples());

        state.inPause = false;
        state.playing = false;

        if (onReadFailed)
            onReadFailed();

        return;
    }

    const int numFrames = buffer.getNumSamples();

    if (state.stretcher == nullptr || buffer.getNumChannels() < 2)
    {
        buffer.clear();
        return;
    }

    // The graph passes at most the prepared block size; a longer block is rendered in prepared-size slices.
    for (int start = 0; start < numFrames && state.playing.load();)
    {
        const int length = std::min (state.blockSize, numFrames - start);
        std::array<float*, 2> slice { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
        state.processSlice (slice.data(), length);
        start += length;

        if (! state.playing.load())
            buffer.clear (start, numFrames - start);
    }
}

void FilePlayerProcessor::setSource (AudioFormatReaderFactory* factory)
{
    auto& state = *impl;
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (factory != nullptr)
        reader = factory->createWorkingCopyReader();

    std::unique_ptr<PlaybackSource> source;

    if (reader != nullptr)
    {
        // A few seconds of audio read ahead (the working copy is uncompressed: the disk is the only wait).
        const int ringLength = static_cast<int> (std::max (44100.0, reader->sampleRate) * 4.0);
        source = std::make_unique<PlaybackSource> (
            std::make_unique<ReadAheadSource> (std::move (reader), ringLength, &state.readAheadLoop));
        source->getReader().setWaitForData (isNonRealtime());
        source->prepare (state.sampleRate, state.maxFramesPerRead);
    }

    // Built and prepared here; the audio thread takes it whole at its next block, without a lock. The old
    // source (and its reading thread) ends once the audio thread has left it: here, at the next source or
    // at the release.
    state.installSource (std::move (source));
}

void FilePlayerProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    AudioProcessorBase::setNonRealtime (isNonRealtime);

    if (auto* source = impl->requestedSource.load())
        source->getReader().setWaitForData (isNonRealtime);
}

bool FilePlayerProcessor::hasSource() const noexcept { return impl->requestedSource.load() != nullptr; }

std::optional<ReadAheadSource::ReadFailure> FilePlayerProcessor::getReadFailure() const
{
    // Sources are freed on this thread only, so the one in use stays valid while it is asked.
    if (auto* inUse = impl->sourceInUse.load())
        return inUse->getReader().getReadFailure();

    return std::nullopt;
}

void FilePlayerProcessor::setPlaying (bool shouldPlay) noexcept
{
    impl->inPause = false;
    impl->playing = shouldPlay;
}

bool FilePlayerProcessor::isPlaying() const noexcept { return impl->playing.load(); }

void FilePlayerProcessor::setPosition (juce::RelativeTime position)
{
    const auto values = impl->control.read();
    impl->requestSeek (position.inSeconds(), values[Impl::controlRangeStart], values[Impl::controlRangeEnd]);
}

std::uint64_t FilePlayerProcessor::getSeeksRequested() const noexcept
{
    return static_cast<std::uint64_t> (impl->control.read()[Impl::controlSeekCount]);
}

std::uint64_t FilePlayerProcessor::getSeeksRendered() const noexcept
{
    return static_cast<std::uint64_t> (impl->playHead.read()[Impl::playHeadSeekCount]);
}

void FilePlayerProcessor::setLoopRange (juce::RelativeTime start, juce::RelativeTime end)
{
    const auto values = impl->control.read();

    if (values[Impl::controlRangeStart] == start.inSeconds() && values[Impl::controlRangeEnd] == end.inSeconds())
        return;

    impl->requestSeek (start.inSeconds(), start.inSeconds(), end.inSeconds());
}

std::pair<juce::RelativeTime, juce::RelativeTime> FilePlayerProcessor::getLoopRange() const noexcept
{
    const auto values = impl->control.read();
    return { juce::RelativeTime (values[Impl::controlRangeStart]), juce::RelativeTime (values[Impl::controlRangeEnd]) };
}

void FilePlayerProcessor::setLoopPause (juce::RelativeTime pause) noexcept { impl->loopPause = pause.inSeconds(); }

void FilePlayerProcessor::setLooping (bool shouldLoop) noexcept { impl->looping = shouldLoop; }

void FilePlayerProcessor::setScrubbing (bool shouldScrub) noexcept { impl->scrubRequest.exchange (shouldScrub); }

void FilePlayerProcessor::setScrubPosition (juce::RelativeTime position) noexcept
{
    impl->scrubPosition.exchange (position.inSeconds());
}

double FilePlayerProcessor::getLastScrubBlockDuration() const noexcept { return impl->lastScrubBlockDuration.load(); }

float FilePlayerProcessor::getAppliedPitchFactor() const noexcept { return impl->appliedPitch.load(); }

int FilePlayerProcessor::getPassesStartedAhead() const noexcept { return impl->passesStartedAhead.load(); }

std::int64_t FilePlayerProcessor::getFramesHeldForAudio() const noexcept { return impl->framesHeldForAudio.load(); }

juce::Optional<juce::AudioPlayHead::PositionInfo> FilePlayerProcessor::getPosition() const
{
    const auto& state = *impl;
    PositionInfo info;
    info.setIsPlaying (state.playing.load());
    info.setIsLooping (state.looping.load());

    double timeInSeconds = 0.0;

    if (state.scrubRequest.load())
    {
        timeInSeconds = state.scrubPosition.load();
    }
    else
    {
        const auto control = state.control.read();
        const auto rendered = state.playHead.read();

        if (rendered[Impl::playHeadSeekCount] != control[Impl::controlSeekCount])
            timeInSeconds = control[Impl::controlSeekTarget];
        else if (rendered[Impl::playHeadInPause] != 0.0)
            timeInSeconds = rendered[Impl::playHeadRangeEnd];
        else
            timeInSeconds = computePlayPosition (rendered[Impl::playHeadAnchor], rendered[Impl::playHeadRangeStart],
                                                 rendered[Impl::playHeadRangeEnd], rendered[Impl::playHeadEnginePosition]);
    }

    info.setTimeInSeconds (timeInSeconds);
    info.setTimeInSamples (static_cast<std::int64_t> (state.processingRate.load() * timeInSeconds));
    return info;
}
} // namespace velmora::Lirado
