/*
 * Builds and runs a stereo playback graph in which the song chain (file player, focus, fader,
 * masker) and three synthesiser chains (metronome, notes, chords) meet in one limiter. The
 * constructor wires the lasting nodes, while prepareToPlay adds the audio output and MIDI input
 * nodes that releaseNodes takes away again. Setters keep the play range, start position and
 * count-in in Impl and push what follows from them into the nodes. processBlock records where each
 * rendered block stands in song time, and the audible position is looked up in that record. The
 * file player's end and failure reports, like a device release, only set atomic flags, which a
 * timer turns into the owner's callbacks.
 */
#include "engine/EngineProcessor.h"

#include "engine/AlignmentDelay.h"
#include "engine/FaderProcessor.h"
#include "engine/FilePlayerProcessor.h"
#include "engine/FocusProcessor.h"
#include "engine/LatencySwitch.h"
#include "engine/LimiterProcessor.h"
#include "engine/PlayBoundsMasker.h"
#include "engine/PositionHistory.h"
#include "engine/Synth.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>

namespace velmora::Lirado
{
namespace
{
using NodeID = juce::AudioProcessorGraph::NodeID;

// Fixed node identifiers, counted from 1 in the order the nodes are added.
namespace Nodes
{
    // Each identifier must stay unique, since JUCE refuses a second node with the same one, and
    // lookUpNodes finds the processors by them again.
    const NodeID limiter { 1 };
    const NodeID fileMasker { 2 };
    const NodeID fileFader { 3 };
    const NodeID focus { 4 };
    const NodeID filePlayer { 5 };
    const NodeID metronomeMasker { 6 };
    const NodeID metronomeFader { 7 };
    const NodeID metronomeSynth { 8 };
    const NodeID metronomeSequence { 9 };
    const NodeID noteMasker { 10 };
    const NodeID noteFader { 11 };
    const NodeID noteSynth { 12 };
    const NodeID noteSequence { 13 };
    const NodeID chordMasker { 14 };
    const NodeID chordGroupFader { 15 };
    const NodeID chordPreviewSynth { 16 };
    const NodeID chordFader { 17 };
    const NodeID chordSynth { 18 };
    const NodeID chordSequence { 19 };
    // The output and MIDI input nodes come and go with prepareToPlay and releaseNodes; the other
    // identifiers belong to nodes that stay as long as the graph.
    const NodeID audioOutput { 20 };
    const NodeID midiInput { 21 };
    const NodeID metronomeAlignment { 22 };
    const NodeID noteAlignment { 23 };
    const NodeID chordAlignment { 24 };
} // namespace Nodes

// Period of the timer that looks at the pending flags, and so roughly the delay between the end of
// playback and its callback while the message thread is free.
constexpr int finishedPollIntervalMs = 10;

/** A graph parameter standing for a node's parameter under "<label>|<name>". */
class ProxyParameter final : public juce::AudioProcessorParameter
{
public:
    // Keeps only a reference, so the node must outlive every use of the proxy. That holds because
    // the wrapped nodes are those the constructor adds, and none of them is removed later.
    ProxyParameter (juce::AudioProcessorParameter& wrappedParameter, juce::String proxyName)
        : wrapped (wrappedParameter), name (std::move (proxyName))
    {
    }

    // No value is stored here: reads and writes go straight to the node's parameter, so the two
    // can't drift apart.
    float getValue() const override { return wrapped.getValue(); }
    void setValue (float newValue) override { wrapped.setValue (newValue); }
    float getDefaultValue() const override { return wrapped.getDefaultValue(); }
    juce::String getName (int maximumStringLength) const override { return name.substring (0, maximumStringLength); }
    juce::String getLabel() const override { return wrapped.getLabel(); }
    float getValueForText (const juce::String& text) const override { return wrapped.getValueForText (text); }

private:
    juce::AudioProcessorParameter& wrapped;
    const juce::String name;
};

// Gives null both for a missing node and for a processor of another type. The result stays owned
// by the graph.
template <typename Processor>
Processor* findProcessor (const juce::AudioProcessorGraph& graph, NodeID id)
{
    auto* node = graph.getNodeForId (id);
    return node != nullptr ? dynamic_cast<Processor*> (node->getProcessor()) : nullptr;
}

void connectAudio (juce::AudioProcessorGraph& graph, NodeID source, NodeID destination)
{
    // Both nodes must be in the graph already and have the channels, or JUCE refuses the
    // connection; the refusal would go unnoticed because the result is dropped.
    for (int channel = 0; channel < 2; ++channel)
        (void) graph.addConnection ({ { source, channel }, { destination, channel } });
}

// MIDI travels over JUCE's one reserved channel index, so a single connection carries all
// messages.
void connectMidi (juce::AudioProcessorGraph& graph, NodeID source, NodeID destination)
{
    (void) graph.addConnection ({ { source, juce::AudioProcessorGraph::midiChannelIndex },
                                  { destination, juce::AudioProcessorGraph::midiChannelIndex } });
}
} // namespace

//======================================================================================================
class EngineProcessor::Impl final : public juce::AudioProcessorParameter::Listener,
                                    private juce::Timer
{
public:
    // The owner has no nodes yet at this point: the node pointers stay null until lookUpNodes
    // runs.
    explicit Impl (EngineProcessor& graph) : owner (graph) {}

    // The timer must be stopped before the members its callback reads are destroyed.
    ~Impl() override { stopTimer(); }

    // The value JUCE passes is normalised to 0..1, so the real factor is read from the parameter
    // itself.
    void parameterValueChanged (int, float) override
    {
        // The file player's speed changed: the song-time nodes follow it and the clicks' lengths change.
        const double stretch = filePlayer->getStretchFactorParameter().get();

        for (auto* player : sequencePlayers())
            player->setStretchFactor (stretch);

        for (auto* masker : { fileMasker, metronomeMasker, noteMasker, chordMasker })
            masker->setStretchFactor (stretch);

        // Clicks are built for one stretch factor, so the stored list has to be turned into a new
        // sequence for the new one.
        rebuildMetronomeSequence();
    }

    void parameterGestureChanged (int, bool) override {}

    // Must run after the constructor has added the nodes and before anything else here is used, as
    // the other methods use these pointers without testing them. The metronome's synthesiser isn't
    // looked up because nothing touches it after the wiring.
    void lookUpNodes()
    {
        limiter = findProcessor<LimiterProcessor> (owner, Nodes::limiter);
        filePlayer = findProcessor<FilePlayerProcessor> (owner, Nodes::filePlayer);
        focus = findProcessor<FocusProcessor> (owner, Nodes::focus);
        fileMasker = findProcessor<PlayBoundsMasker> (owner, Nodes::fileMasker);
        fileFader = findProcessor<FaderProcessor> (owner, Nodes::fileFader);
        metronomeMasker = findProcessor<PlayBoundsMasker> (owner, Nodes::metronomeMasker);
        metronomeFader = findProcessor<FaderProcessor> (owner, Nodes::metronomeFader);
        metronomeSequence = findProcessor<MidiSequencePlayer> (owner, Nodes::metronomeSequence);
        noteMasker = findProcessor<PlayBoundsMasker> (owner, Nodes::noteMasker);
        noteFader = findProcessor<FaderProcessor> (owner, Nodes::noteFader);
        noteSynth = findProcessor<Synth> (owner, Nodes::noteSynth);
        noteSequence = findProcessor<MidiSequencePlayer> (owner, Nodes::noteSequence);
        chordMasker = findProcessor<PlayBoundsMasker> (owner, Nodes::chordMasker);
        chordGroupFader = findProcessor<FaderProcessor> (owner, Nodes::chordGroupFader);
        chordPreviewSynth = findProcessor<Synth> (owner, Nodes::chordPreviewSynth);
        chordFader = findProcessor<FaderProcessor> (owner, Nodes::chordFader);
        chordSynth = findProcessor<Synth> (owner, Nodes::chordSynth);
        chordSequence = findProcessor<MidiSequencePlayer> (owner, Nodes::chordSequence);
        metronomeAlignment = findProcessor<AlignmentDelay> (owner, Nodes::metronomeAlignment);
        noteAlignment = findProcessor<AlignmentDelay> (owner, Nodes::noteAlignment);
        chordAlignment = findProcessor<AlignmentDelay> (owner, Nodes::chordAlignment);
    }

    // Returns a fixed array by value, so walking the players allocates nothing and can be done on
    // the audio thread too (see loopRestarted).
    std::array<MidiSequencePlayer*, 3> sequencePlayers() const noexcept { return { metronomeSequence, noteSequence, chordSequence }; }

    void startFinishedTimer() { startTimer (finishedPollIntervalMs); }

    //==================================================================================================
    // Play range, start position and count-in

    [[nodiscard]] bool isStartPositionAtRangeStart() const noexcept { return startPosition == playRange.getStart(); }

    // The count-in applies only to a start at the very beginning of the range; a start further in
    // gets a length of zero.
    [[nodiscard]] juce::RelativeTime getEffectiveCountIn() const noexcept
    {
        return isStartPositionAtRangeStart() ? countInLength : juce::RelativeTime();
    }

    // With a range of 10 to 20 s and a count-in of 2 s, a start position of 10 s gives 8 s, while
    // a start position of 12 s gives 12 s. A range that begins at 0 gives a negative time, here -2
    // s.
    [[nodiscard]] juce::RelativeTime getPlayStart() const noexcept
    {
        const auto countIn = getEffectiveCountIn();
        return countIn != juce::RelativeTime() ? playRange.getStart() - countIn : startPosition;
    }

    // What the file player loops over. With a range of 10 to 20 s and a repeated count-in of 2 s
    // this is 8 to 20 s; without the repetition it stays 10 to 20 s, and the count-in is played
    // only once, through getPlayStart.
    [[nodiscard]] juce::Range<juce::RelativeTime> getEffectivePlayRange() const noexcept
    {
        if (! repeatCountIn || getEffectiveCountIn() == juce::RelativeTime())
            return playRange;

        const auto start = getPlayStart();
        // The end is kept from falling before the start, which could happen only with a negative
        // count-in longer than the range.
        return { start, std::max (start, playRange.getEnd()) };
    }

    // The file player and the sequence players must be sent to the same time together, or clicks
    // and notes would drift from the song. The time isn't limited here; callers do that where they
    // need it.
    void moveTo (juce::RelativeTime time)
    {
        filePlayer->setPosition (time);

        for (auto* player : sequencePlayers())
            player->seek (time);
    }

    // Pushes the stored range, loop and count-in settings into the nodes. Every setter that
    // changes one of them ends here, so the nodes never keep a mix of old and new settings. While
    // playing, it also sends playback to a position again.
    void update()
    {
        // Read before the loop settings are replaced, so the decision at the end rests on where
        // playback was. Without a known position it counts as 0.
        double currentSeconds = 0.0;

        if (const auto position = filePlayer->getPosition())
            currentSeconds = position->getTimeInSeconds().orFallback (0.0);

        const auto effectiveRange = getEffectivePlayRange();
        // Left in an atomic for loopRestarted, which can't read the range fields while this thread
        // may be writing them.
        effectiveRangeStartSeconds = effectiveRange.getStart().inSeconds();
        filePlayer->setLoopRange (effectiveRange.getStart(), effectiveRange.getEnd());
        filePlayer->setLoopPause (pauseAfterLoop);
        filePlayer->setLooping (looping);

        // These get the plain play range, without the count-in, even where the file player loops
        // from before it.
        for (auto* masker : { fileMasker, noteMasker, chordMasker })
            masker->setBounds (playRange.getStart(), playRange.getEnd());

        // No lower limit, so the clicks before the range, which are the count-in, get through;
        // they still end with the range.
        metronomeMasker->setBounds (juce::RelativeTime (-std::numeric_limits<double>::max()), playRange.getEnd());

        if (playing.load())
        {
            const juce::RelativeTime current (currentSeconds);
            // The range excludes its end. For 10 to 20 s a position of 15 s is kept, while 20 s
            // goes to 10 s, and so does 9 s, although it may lie in the count-in.
            moveTo (playRange.contains (current) ? current : playRange.getStart());
        }
    }

    /** Runs `change`, then tells the owner when it changed whether the start position is at the range start. */
    template <typename Change>
    void changeRangeOrStart (Change&& change)
    {
        // Taken before the change so the two states can be compared afterwards.
        const bool wasAtStart = isStartPositionAtRangeStart();
        change();
        update();

        // Called only after update, so the callback finds the nodes already following the new
        // range.
        if (wasAtStart != isStartPositionAtRangeStart() && owner.onStartPositionAtLoopStartChanged)
            owner.onStartPositionAtLoopStartChanged();
    }

    //==================================================================================================
    // Metronome

    void updateMetronomeMute() { metronomeFader->getMuteParameter() = ! metronomeEnabled || scrubbing; }

    // Works from the stored clicks, beat level, resolution and the current stretch, and therefore
    // has to be called after a change to any of the four.
    void rebuildMetronomeSequence()
    {
        MetronomeClicks list;
        list.clicks = clicks;
        list.beatLevel = beatLevel;
        const double stretch = filePlayer->getStretchFactorParameter().get();
        metronomeSequence->setSequence (Metronome::createSequence (list, metronomeResolution, stretch));
    }

    //==================================================================================================
    // Audio thread

    void loopRestarted() noexcept
    {
        // The file player has gone back to the start of its loop, which includes a repeated
        // count-in, and the sequence players have to follow it there.
        const juce::RelativeTime start (effectiveRangeStartSeconds.load());

        for (auto* player : sequencePlayers())
            player->requestSeek (start);
    }

    /** The newest block rendered was played from where playback was last sent: until then what the blocks
        say is heard is where it was before, and the file player's own position (where it was sent) is
        shown. [any thread] */
    [[nodiscard]] bool hasRenderedTheLatestSeek() const noexcept
    {
        // Compares two counters: if five seeks were requested and the newest block was rendered
        // after four of them, the recorded positions are still those from before the jump.
        return positions.getNewestSeeks() == filePlayer->getSeeksRequested();
    }

    void finished() noexcept
    {
        // The playing flag is cleared first, so whoever sees the pending flag already finds
        // isPlaying false.
        playing = false;
        finishedPending = true;
    }

    void readFailed() noexcept
    {
        // Same order as in finished. The separate flag lets the timer tell a failure from a plain
        // end.
        playing = false;
        readFailedPending = true;
    }

    //==================================================================================================
    EngineProcessor& owner;

    // Lies between the start and the end of playRange, both included: setPlayRange moves it to the
    // new start when the new range doesn't contain it, and setStartPosition clips it.
    juce::RelativeTime startPosition;
    juce::Range<juce::RelativeTime> playRange;
    juce::RelativeTime pauseAfterLoop;
    // Set by setPlaying but also cleared by the file player's end and failure reports, hence
    // atomic.
    std::atomic<bool> playing { false };
    bool looping = true;
    bool scrubbing = false;
    // Read only when setScrubbing is called, so a new value takes effect with the next call.
    double noteLevelWhenScrubbing = 1.0;
    bool metronomeEnabled = false;
    juce::RelativeTime countInLength;
    bool repeatCountIn = false;
    // Kept as given, before any stretching, so that the sequence can be rebuilt for another
    // stretch or resolution.
    std::vector<MetronomeClick> clicks;
    int beatLevel = 0;
    int metronomeResolution = 0;

    // Read on the audio thread.
    std::atomic<double> effectiveRangeStartSeconds { 0.0 };
    // Shared by address with the focus and the three alignment delays, so that the song chain and
    // the synthesiser chains take their delay from one place.
    LatencySwitch latencySwitch;
    // Counts from the last prepareToPlay; during a block it is the number of the block's first
    // frame, and it is raised after rendering.
    std::int64_t framesRendered = 0; // audio thread
    // Filled by processBlock with one entry per block that has a song time, and read by the
    // audible position lookups.
    PositionHistory positions;
    // Never null, as setMillisecondClock puts the default back in place of null; it can therefore
    // be called without a test.
    std::atomic<MillisecondClock> clock { &readMillisecondCounter };
    std::atomic<int> limiterLookAheadFrames { 0 };
    AlignmentDelay* metronomeAlignment = nullptr;
    AlignmentDelay* noteAlignment = nullptr;
    AlignmentDelay* chordAlignment = nullptr;
    // The pending flags are set where the event happens and cleared by the timer that reports
    // them, or by setPlaying when a new run begins.
    std::atomic<bool> finishedPending { false };
    std::atomic<bool> readFailedPending { false };
    // Released by the device: reported as finished unless the device starts again as it was first.
    std::atomic<bool> releasePending { false };

    /** What the nodes were last prepared for (the graph always has two outputs), and whether they are kept
        prepared after a release. */
    struct PreparedFor
    {
        double sampleRate = 0.0;
        int blockSize = 0;
        juce::AudioProcessor::ProcessingPrecision precision = juce::AudioProcessor::singlePrecision;

        // All three members must match exactly; any difference makes prepareToPlay prepare the
        // nodes anew.
        bool operator== (const PreparedFor&) const = default;
    };
    // Empty until the first prepareToPlay and again after releaseNodes.
    std::optional<PreparedFor> preparedFor;
    // True only between a releaseResources that left the nodes prepared and the next prepareToPlay
    // or releaseNodes.
    bool keptPrepared = false;

    // The graph owns the processors behind these pointers. Their nodes are never removed one by
    // one, so the pointers stay valid for the whole life of Impl.
    LimiterProcessor* limiter = nullptr;
    FilePlayerProcessor* filePlayer = nullptr;
    FocusProcessor* focus = nullptr;
    PlayBoundsMasker* fileMasker = nullptr;
    FaderProcessor* fileFader = nullptr;
    PlayBoundsMasker* metronomeMasker = nullptr;
    FaderProcessor* metronomeFader = nullptr;
    MidiSequencePlayer* metronomeSequence = nullptr;
    PlayBoundsMasker* noteMasker = nullptr;
    FaderProcessor* noteFader = nullptr;
    Synth* noteSynth = nullptr;
    MidiSequencePlayer* noteSequence = nullptr;
    PlayBoundsMasker* chordMasker = nullptr;
    FaderProcessor* chordGroupFader = nullptr;
    Synth* chordPreviewSynth = nullptr;
    FaderProcessor* chordFader = nullptr;
    Synth* chordSynth = nullptr;
    MidiSequencePlayer* chordSequence = nullptr;

private:
    void timerCallback() override
    {
        // Reading and clearing in one step means that a flag set at the same moment is either
        // handled now or left for the next tick, never lost.
        if (readFailedPending.exchange (false))
        {
            // Told instead of a plain end: the stop has a reason the user must hear of.
            finishedPending = false;

            if (auto callback = owner.onSongReadFailed)
                callback();

            return;
        }

        // Fetched into a variable first, because the test below would otherwise skip clearing this
        // flag when a release is pending too. A release and an end in the same tick thus give one
        // callback, not two.
        const bool finishedNow = finishedPending.exchange (false);

        if (! releasePending.exchange (false) && ! finishedNow)
            return;

        // A copy: the callback may replace itself.
        if (auto callback = owner.onPlaybackFinished)
            callback();
    }
};

//======================================================================================================
EngineProcessor::EngineProcessor() : impl (std::make_unique<Impl> (*this))
{
    // The asynchronous update keeps each added node from causing an immediate rebuild of the
    // graph's rendering order. The optional label replaces the processor's own name in the
    // parameter names made further down.
    const auto add = [this] (std::unique_ptr<juce::AudioProcessor> processor, NodeID id, const char* label = nullptr)
    {
        if (auto node = addNode (std::move (processor), id, UpdateKind::async); node != nullptr && label != nullptr)
            node->properties.set ("label", juce::String (label));
    };

    add (std::make_unique<LimiterProcessor>(), Nodes::limiter);
    add (std::make_unique<PlayBoundsMasker>(), Nodes::fileMasker);
    add (std::make_unique<FaderProcessor>(), Nodes::fileFader, "FileFader");
    add (std::make_unique<FocusProcessor>(), Nodes::focus);
    add (std::make_unique<FilePlayerProcessor>(), Nodes::filePlayer);
    add (std::make_unique<PlayBoundsMasker>(), Nodes::metronomeMasker);
    add (std::make_unique<FaderProcessor>(), Nodes::metronomeFader, "MetronomeFader");
    add (std::make_unique<Synth>(), Nodes::metronomeSynth, "MetronomeSynth");
    add (std::make_unique<MidiSequencePlayer>(), Nodes::metronomeSequence);
    add (std::make_unique<PlayBoundsMasker>(), Nodes::noteMasker);
    add (std::make_unique<FaderProcessor>(), Nodes::noteFader);
    add (std::make_unique<Synth>(), Nodes::noteSynth);
    add (std::make_unique<MidiSequencePlayer>(), Nodes::noteSequence);
    add (std::make_unique<PlayBoundsMasker>(), Nodes::chordMasker);
    add (std::make_unique<FaderProcessor>(), Nodes::chordGroupFader);
    add (std::make_unique<Synth>(), Nodes::chordPreviewSynth);
    add (std::make_unique<FaderProcessor>(), Nodes::chordFader);
    add (std::make_unique<Synth>(), Nodes::chordSynth);
    add (std::make_unique<MidiSequencePlayer>(), Nodes::chordSequence);
    add (std::make_unique<AlignmentDelay>(), Nodes::metronomeAlignment);
    add (std::make_unique<AlignmentDelay>(), Nodes::noteAlignment);
    add (std::make_unique<AlignmentDelay>(), Nodes::chordAlignment);

    // Written from the limiter backwards; the sound runs from the file player through focus, fader
    // and masker to the limiter. There is no alignment delay here, because the focus itself delays
    // the song.
    connectAudio (*this, Nodes::fileMasker, Nodes::limiter);
    connectAudio (*this, Nodes::fileFader, Nodes::fileMasker);
    connectAudio (*this, Nodes::focus, Nodes::fileFader);
    connectAudio (*this, Nodes::filePlayer, Nodes::focus);

    // The alignment delay comes after the masker, which therefore works on undelayed sound; the
    // delay then makes up for the one the focus gives the song.
    connectAudio (*this, Nodes::metronomeAlignment, Nodes::limiter);
    connectAudio (*this, Nodes::metronomeMasker, Nodes::metronomeAlignment);
    connectAudio (*this, Nodes::metronomeFader, Nodes::metronomeMasker);
    connectAudio (*this, Nodes::metronomeSynth, Nodes::metronomeFader);
    connectMidi (*this, Nodes::metronomeSequence, Nodes::metronomeSynth);

    connectAudio (*this, Nodes::noteAlignment, Nodes::limiter);
    connectAudio (*this, Nodes::noteMasker, Nodes::noteAlignment);
    connectAudio (*this, Nodes::noteFader, Nodes::noteMasker);
    connectAudio (*this, Nodes::noteSynth, Nodes::noteFader);
    connectMidi (*this, Nodes::noteSequence, Nodes::noteSynth);

    connectAudio (*this, Nodes::chordAlignment, Nodes::limiter);
    connectAudio (*this, Nodes::chordMasker, Nodes::chordAlignment);
    connectAudio (*this, Nodes::chordGroupFader, Nodes::chordMasker);
    // The preview synthesiser enters behind the chord fader, so muting that fader silences the
    // chord sequence but not the preview. The group fader acts on both.
    connectAudio (*this, Nodes::chordPreviewSynth, Nodes::chordGroupFader);
    connectAudio (*this, Nodes::chordFader, Nodes::chordGroupFader);
    connectAudio (*this, Nodes::chordSynth, Nodes::chordFader);
    connectMidi (*this, Nodes::chordSequence, Nodes::chordSynth);

    // Every node parameter again as a graph parameter, named after its node.
    for (auto* node : getNodes())
    {
        auto* processor = node->getProcessor();

        if (processor == nullptr)
            continue;

        const auto label = node->properties.contains ("label") ? node->properties["label"].toString() : processor->getName();

        for (auto* parameter : processor->getParameters())
        {
            // Spaces are removed from the whole name: a parameter called "Pre Gain" on the node
            // labelled FileFader would become "FileFader|PreGain".
            const auto name = (label + "|" + parameter->getName (1000)).removeCharacters (" ");
            // The graph takes ownership of the proxy.
            addParameter (new ProxyParameter (*parameter, name));
        }
    }

    auto& state = *impl;
    // Everything below uses the node pointers, so the look-up has to come first.
    state.lookUpNodes();

    // Both synthesisers receive the same MIDI input. 0xfffd has the bits 0 to 15 set except bit 1,
    // and the preview's mask is bit 1 alone, so the masks never overlap and no channel is played
    // by both.
    state.noteSynth->setMidiChannelMask (juce::BigInteger (0xfffd));
    state.chordPreviewSynth->setMidiChannelMask (juce::BigInteger (2));
    state.noteSynth->getHarmonicsParameter() = 1.0f;

    // The file player's time becomes the song time that the other nodes see through the graph's
    // play head.
    setPlayHead (state.filePlayer);
    state.focus->setLatencySwitch (&state.latencySwitch);
    // The song's masker masks by the song time of the audio it receives, which the focus may delay.
    state.focus->onAudibleLatencyChanged = [&state] (int latency) { state.fileMasker->setAudioLag (latency, true); };
    state.filePlayer->getStretchFactorParameter().addListener (&state);

    state.filePlayer->onLoopRestart = [&state] { state.loopRestarted(); };
    state.filePlayer->onFinished = [&state] { state.finished(); };
    state.filePlayer->onReadFailed = [&state] { state.readFailed(); };
    state.noteSequence->onNotesChanged = [this]
    {
        // Looked up when the notes change rather than now, so the owner's callback may be set or
        // replaced after construction.
        if (onNoteStatesChanged)
            onNoteStatesChanged();
    };

    // The metronome starts switched off.
    state.updateMetronomeMute();
    // Runs until destruction, not just while playing, since a release by the device has to be
    // reported as well.
    state.startFinishedTimer();
}

// The nodes are destroyed only later, by the base class, so every callback and listener that leads
// into Impl is cut off first.
EngineProcessor::~EngineProcessor()
{
    auto& state = *impl;
    state.filePlayer->getStretchFactorParameter().removeListener (&state);
    state.filePlayer->onLoopRestart = nullptr;
    state.filePlayer->onFinished = nullptr;
    state.filePlayer->onReadFailed = nullptr;
    state.noteSequence->onNotesChanged = nullptr;
    state.focus->onAudibleLatencyChanged = nullptr;
    // The play head is one of the graph's own processors and must not be referred to once the
    // nodes go.
    setPlayHead (nullptr);

    // Nodes kept prepared after a release haven't been released themselves yet. It must happen
    // before the reset below, because releaseNodes writes to Impl.
    if (state.keptPrepared)
        releaseNodes();

    // This also stops the timer, so no callback can be running from it when the callbacks are
    // cleared.
    impl.reset();
    onPlaybackFinished = nullptr;
    onSongReadFailed = nullptr;
    onStartPositionAtLoopStartChanged = nullptr;
    onNoteStatesChanged = nullptr;
}

void EngineProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    auto& state = *impl;

    // A device that stopped and starts again as it was (a sound server that came back) finds every node
    // prepared still: preparing them all again would hold the message thread for a tenth of a second and
    // more. Other settings prepare them anew, from a graph released as before.
    const Impl::PreparedFor asked { sampleRate, maximumBlockSize, getProcessingPrecision() };
    // Matching settings alone aren't enough: without a release in between, the nodes are prepared
    // in the ordinary way.
    const bool preparedAlready = state.keptPrepared && state.preparedFor == asked;

    if (state.keptPrepared && ! preparedAlready)
        releaseNodes();

    // A device that restarts as it was (a JACK client whose ports were connected elsewhere stops and starts
    // within one message) goes on playing: its release is no end of playback.
    if (preparedAlready)
        state.releasePending = false;

    state.keptPrepared = false;
    state.preparedFor = asked;
    // Must precede adding the output node, which takes its channel count from the graph; the
    // limiter's two channels need it to be two.
    setPlayConfigDetails (0, 2, sampleRate, maximumBlockSize);

    // True on the first start and after releaseNodes. Removing a node also drops its connections,
    // so they are made again here.
    if (getNodeForId (Nodes::audioOutput) == nullptr)
    {
        (void) addNode (std::make_unique<AudioGraphIOProcessor> (AudioGraphIOProcessor::audioOutputNode), Nodes::audioOutput,
                        UpdateKind::async);
        connectAudio (*this, Nodes::limiter, Nodes::audioOutput);
    }

    if (getNodeForId (Nodes::midiInput) == nullptr)
    {
        (void) addNode (std::make_unique<AudioGraphIOProcessor> (AudioGraphIOProcessor::midiInputNode), Nodes::midiInput,
                        UpdateKind::async);
        connectMidi (*this, Nodes::midiInput, Nodes::noteSynth);
        connectMidi (*this, Nodes::midiInput, Nodes::chordPreviewSynth);
    }

    // The latency depends on rate and block size, so it is updated before it is read for the
    // alignment delays.
    state.focus->updateLatency (sampleRate, maximumBlockSize);
    const int focusLatency = state.focus->getSeparationLatencySamples();

    // Every node starts undelayed; the focus switches its delay on again in the first block if it is on.
    state.latencySwitch.reset();
    // Frame numbers begin again at 0, so the recorded positions, which are tied to the old
    // numbers, have to be cleared with them.
    state.framesRendered = 0;
    state.positions.clear();
    state.limiterLookAheadFrames = LimiterProcessor::getLookAheadFrames (sampleRate);

    // The three synthesiser chains get the same delay as the separation, so they stay in step with
    // the song when it is switched on.
    for (auto* alignment : { state.metronomeAlignment, state.noteAlignment, state.chordAlignment })
        alignment->setLatencySwitch (&state.latencySwitch, focusLatency);

    // The file player renders first: the play head tells every node the song time at the block's end. The
    // song reaches its masker through the focus (undelayed until its separation is heard); the other chains
    // are delayed after their maskers.
    for (auto* masker : { state.fileMasker, state.metronomeMasker, state.noteMasker, state.chordMasker })
        masker->setAudioLag (0, true);

    // Only the preparation of the nodes is skipped; the resets above are needed for every start.
    if (! preparedAlready)
        juce::AudioProcessorGraph::prepareToPlay (sampleRate, maximumBlockSize);
}

void EngineProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    auto& state = *impl;
    // Read before rendering, so that the time the rendering takes doesn't shift the stamp.
    const double askedAtMs = state.clock.load (std::memory_order_relaxed)();
    const int numFrames = buffer.getNumSamples();
    // Gets the number of the block's first frame, and must be called before any node renders, as
    // the nodes share the switch.
    state.latencySwitch.beginBlock (state.framesRendered);
    juce::AudioProcessorGraph::processBlock (buffer, midiMessages);
    state.framesRendered += numFrames;

    // Read after rendering, so it is the song time at the end of the block and belongs to the
    // raised frame count.
    const auto position = state.filePlayer->getPosition();
    const auto seconds = position ? position->getTimeInSeconds() : juce::Optional<double>();

    if (! seconds.hasValue())
        return;

    const double rate = getSampleRate();
    const double stretch = state.filePlayer->getStretchFactorParameter().get();
    // Also guards the division below against a rate or stretch of zero.
    const bool advancing = position->getIsPlaying() && rate > 0.0 && stretch > 0.0;
    // The third value is the song time per frame. At 48000 Hz and a stretch of 2 it is 1/96000 s,
    // so a block of 512 frames covers about 5.3 ms of the song. A block that stands still gets 0.
    state.positions.push ({ state.framesRendered, *seconds, advancing ? 1.0 / (rate * stretch) : 0.0, numFrames, askedAtMs,
                            state.filePlayer->getSeeksRendered() });
}

std::optional<juce::RelativeTime> EngineProcessor::getAudiblePositionAt (double millisecondCounter, int deviceOutputLatencyInFrames) const noexcept
{
    auto& state = *impl;
    const auto raw = state.filePlayer->getPosition();

    // Scrubbing shows where the hand is.
    if (raw.hasValue() && state.scrubbing)
        if (const auto seconds = raw->getTimeInSeconds())
            return juce::RelativeTime (*seconds);

    // Graph and device latency add up; a negative device latency counts as 0.
    const int latency = getOutputLatencyInFrames() + std::max (0, deviceOutputLatencyInFrames);

    // After a seek that no block has rendered yet, the record is passed over in favour of the file
    // player's own position. A heard time within a count-in before the song, say -1.5 s, is shown
    // as 0.
    if (state.hasRenderedTheLatestSeek())
        if (const auto heard = state.positions.lookUpAt (millisecondCounter, getSampleRate(), latency))
            return juce::RelativeTime (std::max (0.0, *heard));

    if (raw.hasValue())
        if (const auto seconds = raw->getTimeInSeconds())
            return juce::RelativeTime (*seconds);

    return std::nullopt;
}

void EngineProcessor::setMillisecondClock (MillisecondClock clockToUse) noexcept
{
    // Relaxed order is enough because the pointer stands alone and no other data is published with
    // it.
    impl->clock.store (clockToUse != nullptr ? clockToUse : &readMillisecondCounter, std::memory_order_relaxed);
}

double EngineProcessor::readMillisecondCounter() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

double EngineProcessor::readClock() const noexcept
{
    // Uses the clock that stamps the blocks, so its values can be compared with theirs in
    // getAudiblePositionAt.
    return impl->clock.load (std::memory_order_relaxed)();
}

// Works like getAudiblePositionAt, but looks back by the latency from the newest block alone,
// without taking the time passed since then into account.
std::optional<juce::RelativeTime> EngineProcessor::getAudiblePosition (int deviceOutputLatencyInFrames) const noexcept
{
    auto& state = *impl;
    const auto raw = state.filePlayer->getPosition();

    // Scrubbing shows where the hand is.
    if (raw.hasValue() && state.scrubbing)
        if (const auto seconds = raw->getTimeInSeconds())
            return juce::RelativeTime (*seconds);

    if (state.hasRenderedTheLatestSeek())
        if (const auto heard = state.positions.lookUp (getOutputLatencyInFrames() + std::max (0, deviceOutputLatencyInFrames)))
            return juce::RelativeTime (std::max (0.0, *heard));

    if (raw.hasValue())
        if (const auto seconds = raw->getTimeInSeconds())
            return juce::RelativeTime (*seconds);

    return std::nullopt;
}

int EngineProcessor::getOutputLatencyInFrames() const noexcept
{
    // The focus part changes while running, so this is added up at each call. The alignment delays
    // aren't counted, as they lie beside the focus and not behind it. A focus latency of 4096 and
    // a look-ahead of 240 would give 4336 frames.
    return impl->focus->getAudibleLatencySamples() + impl->limiterLookAheadFrames.load();
}

void EngineProcessor::releaseResources()
{
    auto& state = *impl;
    // Only noted here and reported by the timer, which gives a device that restarts at once the
    // chance to take it back in prepareToPlay.
    state.releasePending = true;

    // The nodes stay prepared for a start with the same settings (see prepareToPlay); the graph lets go of
    // them when prepared otherwise, or when it goes.
    if (state.preparedFor.has_value() && getNodeForId (Nodes::audioOutput) != nullptr)
        state.keptPrepared = true;
    else
        releaseNodes();
}

void EngineProcessor::releaseNodes()
{
    // Both marks are cleared, so the next prepareToPlay prepares every node and adds the two
    // removed ones again.
    impl->keptPrepared = false;
    impl->preparedFor.reset();
    juce::AudioProcessorGraph::releaseResources();
    (void) removeNode (Nodes::audioOutput);
    (void) removeNode (Nodes::midiInput);
}

void EngineProcessor::setPlaying (bool shouldPlay)
{
    auto& state = *impl;
    state.playing = shouldPlay;

    if (shouldPlay)
    {
        // A finished report of an earlier run must not stop this one.
        state.finishedPending = false;
        // The flags are cleared before the file player starts, so an end or a failure of the new
        // run can't be wiped out by this.
        state.readFailedPending = false;
        state.releasePending = false;
        // The players are moved before the file player is started below, so the first block
        // already begins at the count-in or start position. Stopping leaves the position where it
        // is.
        state.moveTo (state.getPlayStart());
    }

    state.filePlayer->setPlaying (shouldPlay);
    state.updateMetronomeMute();
}

bool EngineProcessor::isPlaying() const noexcept { return impl->playing.load(); }

void EngineProcessor::setPosition (juce::RelativeTime time)
{
    auto& state = *impl;
    // Limited to the range with both ends included: for 10 to 20 s, 25 s becomes 20 s and 5 s
    // becomes 10 s. A count-in can't be reached this way.
    state.moveTo (state.playRange.clipValue (time));
}

// Unlike setPosition this isn't limited to the play range and doesn't move the sequence players.
void EngineProcessor::requestPosition (juce::RelativeTime time) { impl->filePlayer->setScrubPosition (time); }

juce::RelativeTime EngineProcessor::getLastScrubBlockDuration() const noexcept
{
    // The file player's figure is in milliseconds and RelativeTime takes seconds, so 250 becomes
    // 0.25 s.
    return juce::RelativeTime (impl->filePlayer->getLastScrubBlockDuration() / 1000.0);
}

// Takes all four values in one change, so the nodes are updated, and a running playback is
// repositioned, only once.
void EngineProcessor::setPlayRange (juce::Range<juce::RelativeTime> range, bool looping, juce::RelativeTime countInLength,
                                    bool repeatCountIn)
{
    auto& state = *impl;
    state.changeRangeOrStart ([&]
    {
        // Tested against the new range, whose end is excluded. A start position of 12 s moves to
        // 15 s for a range of 15 to 30 s, and one exactly at the new end moves to the start too.
        if (! range.contains (state.startPosition))
            state.startPosition = range.getStart();

        state.playRange = range;
        state.looping = looping;
        state.countInLength = countInLength;
        state.repeatCountIn = repeatCountIn;
    });
}

void EngineProcessor::setStartPosition (juce::RelativeTime time)
{
    auto& state = *impl;

    // Leaves early because update would send a running playback to its position again for nothing.
    if (time == state.startPosition)
        return;

    state.changeRangeOrStart ([&] { state.startPosition = state.playRange.clipValue (time); });
}

void EngineProcessor::setPauseAfterLoop (juce::RelativeTime pause)
{
    impl->pauseAfterLoop = pause;
    impl->update();
}

// Neither the range nor the start position changes, so there is nothing to tell the owner and
// update alone is enough.
void EngineProcessor::setPreroll (juce::RelativeTime countInLength, bool repeatCountIn)
{
    impl->countInLength = countInLength;
    impl->repeatCountIn = repeatCountIn;
    impl->update();
}

void EngineProcessor::setScrubbing (bool shouldScrub)
{
    auto& state = *impl;
    state.filePlayer->setScrubbing (shouldScrub);
    state.scrubbing = shouldScrub;
    // Notes and chords return to full level when scrubbing ends; the metronome is muted for as
    // long as it lasts.
    const auto level = static_cast<float> (shouldScrub ? state.noteLevelWhenScrubbing : 1.0);
    state.noteSequence->setNoteLevel (level);
    state.chordSequence->setNoteLevel (level);
    state.updateMetronomeMute();
}

void EngineProcessor::setNoteLevelWhenScrubbing (double noteLevel) { impl->noteLevelWhenScrubbing = noteLevel; }

void EngineProcessor::setMetronomeEnabled (bool shouldBeEnabled)
{
    impl->metronomeEnabled = shouldBeEnabled;
    impl->updateMetronomeMute();
}

void EngineProcessor::setMetronomeResolution (int resolution)
{
    impl->metronomeResolution = resolution;
    impl->rebuildMetronomeSequence();
}

void EngineProcessor::setMetronomeClicks (const std::vector<MetronomeClick>& clicks, int beatLevel)
{
    // When the stored list itself is passed in, there is nothing to copy.
    if (&clicks != &impl->clicks)
        impl->clicks = clicks;

    impl->beatLevel = beatLevel;
    impl->rebuildMetronomeSequence();
}

void EngineProcessor::setNoteSequence (const juce::MidiMessageSequence& sequence) { impl->noteSequence->setSequence (sequence); }

void EngineProcessor::setAudioSource (AudioFormatReaderFactory* factory) { impl->filePlayer->setSource (factory); }

void EngineProcessor::setSynthTuningFrequency (double frequencyHz)
{
    // The metronome's synthesiser is left out, so the clicks don't follow the song's tuning.
    for (auto* synth : { impl->noteSynth, impl->chordSynth, impl->chordPreviewSynth })
        synth->getTuningParameter() = static_cast<float> (frequencyHz);
}

void EngineProcessor::setFocusEnabled (bool shouldBeEnabled) { impl->focus->setActive (shouldBeEnabled); }

bool EngineProcessor::isFocusEnabled() const noexcept { return impl->focus->isActive(); }

// Mutes the fader of the chord sequence only; the preview synthesiser stays audible because it
// joins behind it.
void EngineProcessor::setChordsEnabled (bool shouldBeEnabled) { impl->chordFader->getMuteParameter() = ! shouldBeEnabled; }

void EngineProcessor::copyNoteStates (std::span<std::uint8_t, MidiSequencePlayer::noteTableSize> destination) const noexcept
{
    impl->noteSequence->copyNoteFlags (destination);
}

bool EngineProcessor::isStartPositionAtLoopStart() const noexcept { return impl->isStartPositionAtRangeStart(); }

// The targets hold plain pointers to nodes and functions that capture this object, so they must
// not be used after the graph is gone.
PlaybackTargets EngineProcessor::getPlaybackTargets()
{
    auto& state = *impl;
    PlaybackTargets targets;
    targets.fileFader = state.fileFader;
    targets.noteFader = state.noteFader;
    targets.metronomeFader = state.metronomeFader;
    targets.chordGroupFader = state.chordGroupFader;
    targets.filePlayer = state.filePlayer;
    targets.focus = state.focus;
    targets.setChordsEnabled = [this] (bool enabled) { setChordsEnabled (enabled); };
    targets.setFocusEnabled = [this] (bool enabled) { setFocusEnabled (enabled); };
    return targets;
}

// These references point into nodes the graph owns and are valid as long as the graph lives.
FilePlayerProcessor& EngineProcessor::getFilePlayer() noexcept { return *impl->filePlayer; }
FocusProcessor& EngineProcessor::getFocus() noexcept { return *impl->focus; }
FaderProcessor& EngineProcessor::getFileFader() noexcept { return *impl->fileFader; }
FaderProcessor& EngineProcessor::getMetronomeFader() noexcept { return *impl->metronomeFader; }
FaderProcessor& EngineProcessor::getNoteFader() noexcept { return *impl->noteFader; }
FaderProcessor& EngineProcessor::getChordGroupFader() noexcept { return *impl->chordGroupFader; }
FaderProcessor& EngineProcessor::getChordFader() noexcept { return *impl->chordFader; }
MidiSequencePlayer& EngineProcessor::getNoteSequencePlayer() noexcept { return *impl->noteSequence; }
MidiSequencePlayer& EngineProcessor::getChordSequencePlayer() noexcept { return *impl->chordSequence; }
MidiSequencePlayer& EngineProcessor::getMetronomeSequencePlayer() noexcept { return *impl->metronomeSequence; }
} // namespace velmora::Lirado
