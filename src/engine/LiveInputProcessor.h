#pragma once

#include "engine/FaderProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>

namespace velmora::Lirado
{
namespace Model
{
    class Model;
}

/** The play head that the live-input plug-in sees: never playing, at time 0, at the current playback tempo.

    The tempo is handed over as an atomic: the message thread sets it whenever the engine state's tempo or
    the song's tempo changes, and the audio thread only reads it. */
class LiveInputAudioPlayHead : public juce::AudioPlayHead
{
public:
    /** No tempo. [message thread] */
    LiveInputAudioPlayHead() = default;

    /** Sets the tempo in beats per minute that the plug-in is told; 0 (or anything not above 0) tells it no
        tempo. [any thread] Does not allocate. */
    void setTempo (double beatsPerMinute) noexcept;

    /** The tempo last set; 0 for none. [any thread] */
    [[nodiscard]] double getTempo() const noexcept { return tempoInBpm.load(); }

    /** Not playing, not recording, not looping, time 0 in samples, seconds and quarter notes; the tempo when
        one is set, else no tempo. [audio thread] Does not allocate or wait. */
    juce::Optional<PositionInfo> getPosition() const override;

    /** The tempo playback runs at: the engine state's tempo (its override when one is set), or the song's
        analysed tempo when that is 0 (the song's own speed); 0 when neither is known. [message thread] */
    static double readPlaybackTempo (Model::Model& model);

private:
    std::atomic<double> tempoInBpm { 0.0 };
};

/** The live-input graph: the device's input passes through one hosted effect plug-in (VST or VST3) and a
    fader to the device's output, beside the song.

    Nodes and their fixed identifiers: audio input, MIDI input and audio output (present only between
    prepareToPlay and releaseResources), the fader (always) and the plug-in (once one was loaded). The plug-in
    is in the path only when it is loaded and not bypassed (bypassed is the initial state); otherwise the
    input goes straight to the fader. Removing the plug-in keeps its node, so loading the same plug-in again
    reuses the instance with its state.

    Loading, removing and bypassing run on the message thread with processing suspended, so the audio
    thread never runs a half-wired graph. Plug-in state transfer goes to the plug-in node's processor. */
class LiveInputProcessor : public juce::AudioProcessorGraph
{
public:
    /** Graph with the fader; no plug-in; bypassed. [message thread] Allocates. */
    LiveInputProcessor();
    ~LiveInputProcessor() override;

    /** Loads `description` through `formatManager` at the graph's rate and block size (44100 Hz and 512
        before preparation) and wires it in unless bypassed; the plug-in just removed is reused. Logs its
        steps and the time it took. Returns the format manager's error text, empty on success; on failure no
        plug-in is current and the input reaches the output through the fader. [message thread] */
    juce::String loadPlugin (const juce::PluginDescription& description, juce::AudioPluginFormatManager& formatManager);

    /** Takes the plug-in out of the signal path; its node stays for a reload of the same plug-in.
        [message thread] */
    void removePlugin();

    /** Lets go of the plug-in removed last, so that the next load of it makes a new instance at its own
        defaults instead of taking the old one back with its settings. [message thread] */
    void forgetRemovedPlugin();

    /** Bypasses the plug-in (true) or puts it back into the path, and rewires. [message thread] */
    void setPluginBypassed (bool shouldBeBypassed);

    /** True while a plug-in is current (loaded and not removed). [message thread] */
    [[nodiscard]] bool isPluginLoaded() const;

    /** The current plug-in's description; empty when none. [message thread] */
    [[nodiscard]] std::optional<juce::PluginDescription> getPluginDescription() const;

    /** The fader's "gain" parameter (linear 0 to 1). */
    juce::AudioParameterFloat& getFaderGainParameter() noexcept;
    /** The fader's "mute" parameter. */
    juce::AudioParameterBool& getFaderMuteParameter() noexcept;

    /** Prepares the graph and adds the input and output nodes, then wires them. [message thread] */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** Removes the input and output nodes and releases the graph. [message thread] */
    void releaseResources() override;

    /** A plug-in is current, its node exists and its processor has an editor. */
    bool hasEditor() const override;
    /** The current plug-in's editor (created when it has none yet); null unless hasEditor. The editor
        belongs to the plug-in's processor. [message thread] */
    juce::AudioProcessorEditor* createEditor() override;

    /** The plug-in node's state (the node may hold a removed plug-in); nothing without a plug-in node.
        [message thread] */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Restores the plug-in node's state; nothing without a plug-in node. [message thread] */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The node identifiers of the graph. */
    static constexpr juce::uint32 audioInputNodeUid = 1, midiInputNodeUid = 2, audioOutputNodeUid = 3,
                                  faderNodeUid = 4, pluginNodeUid = 5;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveInputProcessor)
};
} // namespace velmora::Lirado
