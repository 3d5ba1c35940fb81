#pragma once

#include "engine/AudioProcessorBase.h"
#include "engine/ReadAheadSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmora::Lirado
{
class AudioFormatReaderFactory;

/** The source node of the song chain: reads the song's working copy, plays it slower or faster and
    transposed through the time-stretch engine, keeps playback inside a play range (the loop or the whole
    song), wraps at the range end with an optional pause between passes or stops there when looping is off,
    and plays the audio under a dragged play cursor (scrubbing).

    It is also the play head of the engine's graph: its reported time is the song position audible in the
    block being rendered.

    Positions, the range and the scrub position are handed to the audio thread through atomics; only the
    audio thread moves the read position. At the range end the last 200 frames fade out and the rest of the
    block is silent; every later pass resumes exactly at the range start with a 200-frame fade-in, so each
    pass sounds like the first. With looping off, playback stops where the range end becomes audible.

    The file is read ahead on a background thread; the audio thread never reads the disk. A new source
    (setSource) is built and prepared on the message thread and handed to the audio thread by an atomic
    pointer; the audio thread takes no lock for it, and the old source is freed on the message thread once
    the audio thread has left it.

    Passes after the first cost no more than any block: a second time-stretch engine starts the next pass
    during the last blocks of the current one (or during the pause), from the range's first frames kept
    when a pass began there with a seek, and takes over at the wrap. The passes it starts are sample for
    sample those a fresh engine would play.

    Nothing escapes preparation or processing: an engine that cannot be created leaves the player silent
    (and logged); no reader or no range gives silence. A source whose file stopped answering (its read
    failed) stops playback at the next block and calls `onReadFailed`: the song is not played on as
    silence. */
class FilePlayerProcessor : public AudioProcessorBase,
                            public juce::AudioPlayHead
{
public:
    /** No source, stopped, looping on, empty range, no pause. [message thread] Allocates. */
    FilePlayerProcessor();
    ~FilePlayerProcessor() override;

    /** "FilePlayer". */
    const juce::String getName() const override;

    /** Creates the time-stretch engines for sampleRate and blocks of up to maximumBlockSize frames and sizes
        every buffer the audio thread uses. A failed creation is logged and leaves the player silent. When
        preparing in the background, every preparation after the first makes the engines on a thread of the
        player's own instead and puts them in place by a later message on the message thread; until then the
        player plays silence and holds its position. [never during processBlock] Allocates. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** Frees the engines and the read path's buffers; engines still being made are dropped. */
    void releaseResources() override;

    /** Whether prepareToPlay makes the time-stretch engines away from the calling thread (off by default).
        Making them costs tens of milliseconds, which a device switch would otherwise hold the message
        thread for. [message thread] */
    void setPreparesInBackground (bool shouldPrepareInBackground);
    /** The engines for the last preparation are being made in the background. [any thread] */
    [[nodiscard]] bool isPreparingInBackground() const noexcept;

    /** Playing: renders the block (channels 0 and 1; more channels are left as they are). Stopped: the
        block is left untouched. [audio thread] Does not allocate or wait. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;

    /** Offline rendering: the player waits for the file's audio instead of playing silence when the
        read-ahead has not read it yet. [message thread] */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    /** Opens a new working-copy reader from the factory (null: no source, silence); the audio thread takes
        it at its next block, reading it from its start. The factory is not owned and must outlive its use
        here. [message thread] Allocates. */
    void setSource (AudioFormatReaderFactory* factory);

    /** True when the last setSource made a source (its reader opened). [message thread] */
    [[nodiscard]] bool hasSource() const noexcept;

    /** Why the source the audio thread plays stopped reading (see ReadAheadSource); empty while it reads.
        [message thread] Allocates. */
    [[nodiscard]] std::optional<ReadAheadSource::ReadFailure> getReadFailure() const;

    /** Starts or stops playback; either leaves a running pause. [any thread] */
    void setPlaying (bool shouldPlay) noexcept;
    [[nodiscard]] bool isPlaying() const noexcept;

    /** Plays from song time `position` from the next block on (the engine starts afresh). [message thread] */
    void setPosition (juce::RelativeTime position);

    /** How many times playback was sent to a position (setPosition, and setLoopRange with a new range).
        [any thread] Does not allocate or wait. */
    [[nodiscard]] std::uint64_t getSeeksRequested() const noexcept;
    /** How many of those seeks the last block rendered had taken: fewer while the newest one is still to
        be rendered. [any thread] Does not allocate or wait. */
    [[nodiscard]] std::uint64_t getSeeksRendered() const noexcept;

    /** Sets the play range and plays from its start; nothing when the range is unchanged. [message thread] */
    void setLoopRange (juce::RelativeTime start, juce::RelativeTime end);
    /** The range last set (start, end). [any thread] */
    [[nodiscard]] std::pair<juce::RelativeTime, juce::RelativeTime> getLoopRange() const noexcept;

    /** The silence between two passes of the range. [any thread] */
    void setLoopPause (juce::RelativeTime pause) noexcept;
    /** Looping on: wrap at the range end; off: stop there. [any thread] */
    void setLooping (bool shouldLoop) noexcept;

    /** Scrubbing on: every block plays (frozen) the audio at the scrub position; off: playback continues
        from the last scrub position. [any thread] */
    void setScrubbing (bool shouldScrub) noexcept;
    void setScrubPosition (juce::RelativeTime position) noexcept;
    /** Wall-clock milliseconds the last scrubbing block took. [any thread] */
    [[nodiscard]] double getLastScrubBlockDuration() const noexcept;

    /** "StretchFactor": duration factor 0.1 to 10 (2 plays half as fast), default 1. */
    juce::AudioParameterFloat& getStretchFactorParameter() noexcept { return *stretchFactor; }
    /** "PitchFactor": frequency ratio 0.1 to 10, default 1. */
    juce::AudioParameterFloat& getPitchFactorParameter() noexcept { return *pitchFactor; }

    /** The pitch factor the engine applies for the current parameters (it may round the requested one);
        1 before the first block. [any thread] */
    [[nodiscard]] float getAppliedPitchFactor() const noexcept;

    /** Passes of the range that the standby engine started ahead of their wrap since creation; every other
        pass starts a fresh engine in its first block, which costs several blocks' work at once. For
        diagnostics and benchmarks. [any thread] */
    [[nodiscard]] int getPassesStartedAhead() const noexcept;

    /** Output frames of silence played since creation while a fresh start waited for its first audio from
        the disk (the play position held meanwhile). A real device gives the read-ahead the time those
        frames take; an offline device that renders faster than that reads this to count only the frames
        heard. [any thread] Does not allocate or wait. */
    [[nodiscard]] std::int64_t getFramesHeldForAudio() const noexcept;

    /** Playing flag, looping flag and song time: the scrub position while scrubbing is requested, the range
        end during a pause, else the audible position (a position just set is reported at once). Time in
        samples at the processing rate, truncated. [any thread] Does not allocate or wait. */
    juce::Optional<juce::AudioPlayHead::PositionInfo> getPosition() const override;

    /** Called on the audio thread when a new pass of the range starts after the pause. */
    std::function<void()> onLoopRestart;
    /** Called on the audio thread when the range end was played with looping off. */
    std::function<void()> onFinished;
    /** Called on the audio thread when playback stopped because the source's read failed. */
    std::function<void()> onReadFailed;

private:
    struct Impl;

    juce::AudioParameterFloat* stretchFactor = nullptr;
    juce::AudioParameterFloat* pitchFactor = nullptr;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePlayerProcessor)
};
} // namespace velmora::Lirado
