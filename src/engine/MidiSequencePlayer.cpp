/*
 * Turns a sorted copy of a MIDI sequence into per-block MIDI output that follows the play head's
 * song time forwards, backwards and across jumps. Sequences and seeks are put in place under
 * stateLock, while processBlock hands each playing block to render, which merely tries that lock.
 * The cursor and the last rendered time record how far the sequence has been passed; chaseUpTo
 * catches up with events before the window, and emit places notes and records them in noteTable.
 * That table later supplies the pending note-offs and the keyboard flags, and a flag polled by the
 * timer reports changes to the message thread.
 */
#include "engine/MidiSequencePlayer.h"

#include <cmath>
#include <unordered_map>

namespace velmora::Lirado
{
namespace
{
constexpr int notificationIntervalMs = 20;
constexpr int numMidiChannels = 16;
constexpr int numNotes = 128;

// Offsets within this distance below a whole frame count as that frame, so that an event meant for
// frame 441 does not fall to 440 through rounding of the time arithmetic.
constexpr double frameTolerance = 1.0e-6;

// Flattens channel and note into the order [channel - 1][note]: channel 2, note 60 gives 1 x 128 +
// 60 = 188. Pass note events alone, because a message without a channel reports channel 0 and
// would index outside the table.
std::size_t tableIndex (const juce::MidiMessage& message) noexcept
{
    return static_cast<std::size_t> ((message.getChannel() - 1) * numNotes + message.getNoteNumber());
}

bool isNoteEvent (const juce::MidiMessage& message) noexcept { return message.isNoteOn() || message.isNoteOff(); }
} // namespace

MidiSequencePlayer::MidiSequencePlayer() : AudioProcessorBase (FrameworkDefaultBuses {})
{
    for (auto& entry : noteTable)
        entry.store (0, std::memory_order_relaxed);

    startTimer (notificationIntervalMs);
}

// The timer stops while the members still exist, since timerCallback uses notesChanged and
// onNotesChanged.
MidiSequencePlayer::~MidiSequencePlayer() { stopTimer(); }

const juce::String MidiSequencePlayer::getName() const { return "MidiSequencePlayer"; }

bool MidiSequencePlayer::producesMidi() const { return true; }

void MidiSequencePlayer::prepareToPlay (double newSampleRate, int) { sampleRate = newSampleRate; }

void MidiSequencePlayer::setSequence (const juce::MidiMessageSequence& newSequence)
{
    // Everything that allocates happens before the lock: the audio thread loses at most the block in
    // which the swap takes place.
    juce::MidiMessageSequence copy (newSequence);
    // Sorting comes first because pairing searches forward from each note-on. Pairing can also
    // insert a note-off where the same note starts again before it has ended, so the event count
    // and the indices are taken after both calls.
    copy.sort();
    copy.updateMatchedPairs();

    const int numEvents = copy.getNumEvents();
    std::unordered_map<const Event*, int> indexOfEvent;
    indexOfEvent.reserve (static_cast<std::size_t> (numEvents));

    for (int i = 0; i < numEvents; ++i)
        indexOfEvent.emplace (copy.getEventPointer (i), i);

    // A note-on points to its note-off, but a note-off has no pointer back. This table holds the
    // reverse link: a note-on at index 3 that ends at index 7 gives noteOnIndices[7] = 3, which
    // render needs when it steps backwards.
    std::vector<int> noteOnIndices (static_cast<std::size_t> (numEvents), -1);

    for (int i = 0; i < numEvents; ++i)
    {
        const auto* event = copy.getEventPointer (i);

        if (event->message.isNoteOn() && event->noteOffObject != nullptr)
            if (const auto found = indexOfEvent.find (event->noteOffObject); found != indexOfEvent.end())
                noteOnIndices[static_cast<std::size_t> (found->second)] = i;
    }

    {
        const juce::ScopedLock lock (stateLock);
        sequence.swapWith (copy);
        noteOnIndexOfNoteOff.swap (noteOnIndices);
        // Cursor 0 together with time 0 makes the next block at a later time chase from the first
        // event, wherever the play head is.
        lastTimeInSeconds = 0.0;
        cursor = 0;
        allNotesOffPending = true;
        // Set inside the lock: a block that sees the new sequence also sees this flag (or the one after
        // it does), so the all-notes-off never follows the new sequence's first notes.
        sequenceChanged.store (true);
    }
    // The previous sequence is freed here, outside the lock.
}

void MidiSequencePlayer::seek (juce::RelativeTime time)
{
    const juce::ScopedLock lock (stateLock);
    // Cleared under the lock, where render also consumes requests, so an older request cannot
    // override this seek in a later block.
    seekRequested.store (false);
    lastTimeInSeconds = time.inSeconds();
    cursor = 0;
    allNotesOffPending = true;
}

void MidiSequencePlayer::requestSeek (juce::RelativeTime time) noexcept
{
    // The time is stored before the flag, so a render that sees the flag reads this time or a
    // newer one.
    requestedSeekSeconds.store (time.inSeconds());
    seekRequested.store (true);
}

void MidiSequencePlayer::setStretchFactor (double stretchFactor) noexcept
{
    // Zero must stay out because render divides by sample rate x stretch factor.
    if (std::isfinite (stretchFactor) && stretchFactor > 0.0)
        stretch.store (stretchFactor);
}

void MidiSequencePlayer::setNoteLevel (float noteLevel) noexcept { level.store (noteLevel); }

void MidiSequencePlayer::copyNoteFlags (std::span<std::uint8_t, noteTableSize> destination) const noexcept
{
    // Entries are read one at a time without a lock, so a copy taken while a block renders can mix
    // notes from before and after its events.
    for (std::size_t i = 0; i < noteTableSize; ++i)
        destination[i] = noteTable[i].load (std::memory_order_relaxed) > 0 ? 1 : 0;
}

void MidiSequencePlayer::timerCallback()
{
    // The flag is cleared before the call, so events emitted during the callback cause another
    // call at a later tick. Several blocks within one interval share a single call.
    if (notesChanged.exchange (false) && onNotesChanged)
        onNotesChanged();
}

void MidiSequencePlayer::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept
{
    // A missing play head or position counts as stopped, which sends all-notes-off below if the
    // previous block was playing.
    bool playing = false;
    std::optional<double> timeInSeconds;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying();

            if (const auto seconds = position->getTimeInSeconds())
                timeInSeconds = *seconds;
        }
    }

    // All-notes-off goes first, so that notes the new sequence starts in this same block survive it.
    if (sequenceChanged.exchange (false) || (lastPlaying && ! playing))
        for (int channel = 1; channel <= numMidiChannels; ++channel)
            midiMessages.addEvent (juce::MidiMessage::allNotesOff (channel), 0);

    // While stopped, render is not entered, so a requested seek and pending note-offs wait for the
    // next playing block.
    if (playing && timeInSeconds.has_value())
        if (render (midiMessages, *timeInSeconds, buffer.getNumSamples()))
            notesChanged.store (true);

    lastPlaying = playing;
}

bool MidiSequencePlayer::render (juce::MidiBuffer& midiMessages, double t, int numFrames) noexcept
{
    // When the lock is busy, the cursor, the last time and any seek request stay untouched, so the
    // next block that gets the lock catches up from there.
    const juce::ScopedTryLock lock (stateLock);

    if (! lock.isLocked())
        return false;

    if (seekRequested.exchange (false))
    {
        lastTimeInSeconds = requestedSeekSeconds.load();
        cursor = 0;
        allNotesOffPending = true;
    }

    emittedInBlock = false;

    if (allNotesOffPending)
    {
        // Runs before any new event is emitted: both can land on frame 0, and the buffer keeps
        // events of equal position in the order they were added.
        sendPendingNoteOffs (midiMessages);
        allNotesOffPending = false;
        emittedInBlock = true;
    }

    const int numEvents = sequence.getNumEvents();

    // The rate is 0 until prepareToPlay, and the window length below divides by it. Note-offs
    // already sent are still reported.
    if (numEvents == 0 || ! (sampleRate > 0.0))
        return emittedInBlock;

    Window window;
    window.framesPerSecond = sampleRate * stretch.load();
    window.numFrames = numFrames;
    window.end = t;
    // At 48000 Hz, stretch 2 and 480 frames, framesPerSecond is 96000 and the window covers the
    // 0.005 s before t.
    window.start = t - numFrames / window.framesPerSecond;

    // If t equals the last time, neither branch runs and the cursor stays put.
    if (t > lastTimeInSeconds)
    {
        chaseUpTo (midiMessages, window);

        // An event exactly at t is left for a later block. The cursor, not the window start,
        // decides what has been played, so slightly overlapping windows do not repeat an event.
        for (; cursor < numEvents && sequence.getEventTime (cursor) < t; ++cursor)
        {
            const auto& message = sequence.getEventPointer (cursor)->message;

            if (isNoteEvent (message))
                emit (midiMessages, message, message.getTimeStamp(), window);
        }
    }
    else if (t < lastTimeInSeconds)
    {
        // Stepping back over (t, last time]: each passed event is undone at its mirror image around t, so a
        // step of one block plays the passed events backwards across the window.
        for (; cursor > 0 && sequence.getEventTime (cursor - 1) > t; --cursor)
        {
            const int index = cursor - 1;
            const auto* event = sequence.getEventPointer (index);
            // With t = 2.0 and a 0.01 s window, an event at 2.004 mirrors to 1.996, which is 0.006
            // s into the block. Later events are undone first and get earlier offsets, so the
            // output stays in time order.
            const double mirroredTime = t + (t - event->message.getTimeStamp());

            if (event->message.isNoteOff())
            {
                // An unmatched note-off has -1 here and brings nothing back.
                if (index < static_cast<int> (noteOnIndexOfNoteOff.size()))
                    if (const int noteOnIndex = noteOnIndexOfNoteOff[static_cast<std::size_t> (index)]; noteOnIndex >= 0)
                        emit (midiMessages, sequence.getEventPointer (noteOnIndex)->message, mirroredTime, window);
            }
            else if (event->message.isNoteOn() && event->noteOffObject != nullptr)
            {
                emit (midiMessages, event->noteOffObject->message, mirroredTime, window);
            }
        }
    }

    lastTimeInSeconds = t;
    return emittedInBlock;
}

// Collapses the skipped events to at most one note-on and one note-off per note. Call it with
// stateLock held and both chase tables all null; it leaves them null again.
void MidiSequencePlayer::chaseUpTo (juce::MidiBuffer& midiMessages, const Window& window) noexcept
{
    const int numEvents = sequence.getNumEvents();
    bool anyChased = false;

    // The last note-on and note-off of every note before the window.
    for (; cursor < numEvents && sequence.getEventTime (cursor) < window.start; ++cursor)
    {
        const auto* event = sequence.getEventPointer (cursor);

        if (event->message.isNoteOn())
            chasedNoteOns[tableIndex (event->message)] = event;
        else if (event->message.isNoteOff())
            chasedNoteOffs[tableIndex (event->message)] = event;
        else
            continue;

        anyChased = true;
    }

    // Saves scanning the whole table in ordinary blocks, where nothing lies before the window.
    if (! anyChased)
        return;

    // A note whose last message before the window was a note-on sounds now; one whose last message was a
    // note-off is stopped. Both land on frame 0 because their times lie before the window.
    for (std::size_t i = 0; i < noteTableSize; ++i)
    {
        const auto* noteOn = chasedNoteOns[i];
        const auto* noteOff = chasedNoteOffs[i];

        if (noteOn == nullptr && noteOff == nullptr)
            continue;

        if (noteOn != nullptr && noteOff == nullptr)
        {
            emit (midiMessages, noteOn->message, noteOn->message.getTimeStamp(), window);
        }
        else if (noteOn == nullptr)
        {
            emit (midiMessages, noteOff->message, noteOff->message.getTimeStamp(), window);
        }
        else if (! (noteOff->message.getTimeStamp() > noteOn->message.getTimeStamp()))
        {
            // The note restarted: its last note-off is no later than its last note-on. Equal times
            // occur when pairing inserted a note-off at the repeated note's start, so the off must
            // go out before the on.
            emit (midiMessages, noteOff->message, noteOff->message.getTimeStamp(), window);
            emit (midiMessages, noteOn->message, noteOn->message.getTimeStamp(), window);
        }

        // Cleared so that no pointer into this sequence outlives the call; setSequence may free
        // the events afterwards.
        chasedNoteOns[i] = nullptr;
        chasedNoteOffs[i] = nullptr;
    }
}

void MidiSequencePlayer::emit (juce::MidiBuffer& midiMessages, const juce::MidiMessage& message, double eventTime,
                               const Window& window) noexcept
{
    // Times outside the window are pulled to its edges, which puts chased notes, and events
    // mirrored by a step longer than the block, on frame 0.
    const double clampedTime = std::clamp (eventTime, window.start, window.end);
    const double frames = (clampedTime - window.start) * window.framesPerSecond;
    // Kept at 0 or above so that the clamp below has a valid range even for an empty block.
    const int lastFrame = std::max (0, window.numFrames - 1);
    const int offset = std::clamp (static_cast<int> (std::floor (frames + frameTolerance)), 0, lastFrame);

    const float noteLevel = level.load();
    emittedInBlock = true;

    if (message.isNoteOn() && noteLevel != 1.0f)
    {
        // Velocity 100 at level 0.5 is sent as 50. A result that rounds to velocity 0 counts as a
        // note-off, so the table then stores 0.
        const float velocity = std::clamp (message.getFloatVelocity() * noteLevel, 0.0f, 1.0f);
        const auto scaled = juce::MidiMessage::noteOn (message.getChannel(), message.getNoteNumber(), velocity);
        midiMessages.addEvent (scaled, offset);
        noteTable[tableIndex (scaled)].store (scaled.isNoteOn() ? scaled.getVelocity() : 0, std::memory_order_relaxed);
        return;
    }

    midiMessages.addEvent (message, offset);
    noteTable[tableIndex (message)].store (message.isNoteOn() ? message.getVelocity() : 0, std::memory_order_relaxed);
}

// Works from noteTable rather than the sequence, so it can still end notes of a sequence that has
// already been replaced.
void MidiSequencePlayer::sendPendingNoteOffs (juce::MidiBuffer& midiMessages) noexcept
{
    for (int channel = 1; channel <= numMidiChannels; ++channel)
    {
        for (int note = 0; note < numNotes; ++note)
        {
            auto& entry = noteTable[static_cast<std::size_t> ((channel - 1) * numNotes + note)];

            if (entry.load (std::memory_order_relaxed) != 0)
            {
                midiMessages.addEvent (juce::MidiMessage::noteOff (channel, note), 0);
                entry.store (0, std::memory_order_relaxed);
            }
        }
    }
}
} // namespace velmora::Lirado
