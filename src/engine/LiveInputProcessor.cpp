/*
 * Hosts one plug-in inside a small processor graph and tells it a stationary transport with a
 * tempo. Loading, removing, bypassing and preparing change the nodes or flags and then rebuild the
 * connections from scratch in one place, so the wiring follows from the current state rather than
 * from the order of calls. A removed plug-in leaves the path but keeps its node, so a node's
 * existence alone does not mean that a plug-in is current.
 */
#include "engine/LiveInputProcessor.h"

#include "model/Model.h"

#include <algorithm>
#include <cmath>

namespace velmora::Lirado
{
//======================================================================================================
void LiveInputAudioPlayHead::setTempo (double beatsPerMinute) noexcept
{
    // NaN, infinities and negative values are stored as 0, so readers need only test for above 0.
    tempoInBpm = (std::isfinite (beatsPerMinute) && beatsPerMinute > 0.0) ? beatsPerMinute : 0.0;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> LiveInputAudioPlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (false);
    info.setIsRecording (false);
    info.setIsLooping (false);
    info.setTimeInSamples (0);
    info.setTimeInSeconds (0.0);
    info.setPpqPosition (0.0);
    info.setPpqPositionOfLastBarStart (0.0);

    // No tempo is told as none rather than 0 bpm, which a plug-in could divide by.
    if (const double bpm = tempoInBpm.load(); bpm > 0.0)
        info.setBpm (bpm);

    return info;
}

// With an engine tempo of 0 and an analysed tempo of 120 this gives 120; with an engine tempo of
// 90 it gives 90, whatever the analysis says.
double LiveInputAudioPlayHead::readPlaybackTempo (Model::Model& model)
{
    auto& file = model.getFile();
    const double chosen = file.engineState.tempo.get().getBpm();

    if (std::isfinite (chosen) && chosen > 0.0)
        return chosen;

    const double song = file.analysis.tempo.get().getBpm();
    return std::isfinite (song) && song > 0.0 ? song : 0.0;
}

//======================================================================================================
namespace
{
using NodeID = juce::AudioProcessorGraph::NodeID;
using Connection = juce::AudioProcessorGraph::Connection;
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

// Fixed identifiers let the code look nodes up in the graph each time instead of keeping node
// pointers that a removal would leave dangling.
const NodeID audioInputId { LiveInputProcessor::audioInputNodeUid };
const NodeID midiInputId { LiveInputProcessor::midiInputNodeUid };
const NodeID audioOutputId { LiveInputProcessor::audioOutputNodeUid };
const NodeID faderId { LiveInputProcessor::faderNodeUid };
const NodeID pluginId { LiveInputProcessor::pluginNodeUid };

/** Suspends the graph's processing for its lifetime and restores the previous state afterwards. */
class ScopedSuspension
{
public:
    // The earlier state is read before suspending. This lets suspensions nest: when rewire ends
    // inside loadPlugin, it restores "suspended", and processing resumes only when the outermost
    // one ends.
    explicit ScopedSuspension (juce::AudioProcessor& processorToSuspend)
        : processor (processorToSuspend), wasSuspended (processorToSuspend.isSuspended())
    {
        processor.suspendProcessing (true);
    }

    ~ScopedSuspension() { processor.suspendProcessing (wasSuspended); }

private:
    juce::AudioProcessor& processor;
    const bool wasSuspended;

    JUCE_DECLARE_NON_COPYABLE (ScopedSuspension)
};
/** Prepares a new instance and runs one silent block through it here, so that the host's buffers are
    sized before the audio thread calls it (the graph prepares it again with the same settings). */
void warmUp (juce::AudioPluginInstance& instance, double sampleRate, int maximumBlockSize)
{
    instance.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    instance.prepareToPlay (sampleRate, maximumBlockSize);

    // The host processes in place, so one buffer must hold the larger of the input and output
    // counts: 1 in and 4 out needs 4 channels, 1 in and 1 out still gets 2.
    const int numChannels = std::max ({ 2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels() });
    juce::AudioBuffer<float> block (numChannels, maximumBlockSize);
    block.clear();
    juce::MidiBuffer midi;
    instance.processBlock (block, midi);
}
} // namespace

// Holds the wiring state. `current` is the plug-in in use, even while bypassed; `remembered`
// describes a removed one whose instance still sits in the plug-in node and can be taken back.
struct LiveInputProcessor::Impl
{
    Impl (LiveInputProcessor& graphToUse, FaderProcessor& faderToUse) : graph (graphToUse), fader (faderToUse) {}

    void connectStereo (NodeID source, NodeID destination)
    {
        for (int channel = 0; channel < 2; ++channel)
            graph.addConnection ({ { source, channel }, { destination, channel } });
    }

    /** Input -> (plug-in ->) fader -> output, as far as the nodes exist. */
    void rewire()
    {
        const ScopedSuspension suspension (graph);

        // getConnections returns a copy, so removing connections while looping over it is fine.
        for (const auto& connection : graph.getConnections())
            graph.removeConnection (connection);

        // `source` is whatever feeds the fader: the device input, unless the plug-in is put in
        // between below.
        NodeID source = audioInputId;

        // The node test is not enough, since a removed plug-in keeps its node; `current` tells the
        // two cases apart.
        if (graph.getNodeForId (pluginId) != nullptr && current.has_value() && ! bypassed)
        {
            graph.addConnection ({ { midiInputId, juce::AudioProcessorGraph::midiChannelIndex },
                                   { pluginId, juce::AudioProcessorGraph::midiChannelIndex } });
            connectStereo (audioInputId, pluginId);
            source = pluginId;
        }

        connectStereo (source, faderId);
        connectStereo (faderId, audioOutputId);
    }

    /** Takes the plug-in out of the path; its node stays and is remembered. */
    void removePlugin()
    {
        const ScopedSuspension suspension (graph);

        // With no plug-in current (already removed) the one removed before stays remembered, so that
        // loading it again finds its node.
        if (current.has_value())
            remembered = current;

        // Must be cleared before rewire, which would otherwise connect the plug-in again.
        current.reset();

        if (auto* node = graph.getNodeForId (pluginId))
        {
            // The plug-in window deletes the editor itself; the processor must not hand it out again.
            if (auto* processor = node->getProcessor())
                if (auto* editor = processor->getActiveEditor())
                    processor->editorBeingDeleted (editor);

            rewire();
        }
    }

    // May return the processor of a removed plug-in; callers that need the current one must check
    // `current` as well.
    juce::AudioProcessor* getPluginProcessor() const
    {
        auto* node = graph.getNodeForId (pluginId);
        return node != nullptr ? node->getProcessor() : nullptr;
    }

    LiveInputProcessor& graph;
    FaderProcessor& fader;
    std::optional<juce::PluginDescription> current;
    std::optional<juce::PluginDescription> remembered;
    bool bypassed = true;
};

//======================================================================================================
LiveInputProcessor::LiveInputProcessor()
{
    // The graph's own buses start disabled; its input and output nodes take their channels from them.
    enableAllBuses();

    auto fader = std::make_unique<FaderProcessor>();
    // The reference is taken before the graph takes ownership; moving the unique_ptr leaves the
    // fader itself where it is, so Impl can keep using it.
    auto& faderRef = *fader;
    addNode (std::move (fader), faderId);
    impl = std::make_unique<Impl> (*this, faderRef);
}

LiveInputProcessor::~LiveInputProcessor()
{
    // Needs impl and the plug-in node, so it comes before both go. The fader and plug-in nodes are
    // left to the base class destructor.
    impl->removePlugin();

    for (const auto id : { audioInputId, midiInputId, audioOutputId })
        removeNode (id);

    impl.reset();
}

juce::String LiveInputProcessor::loadPlugin (const juce::PluginDescription& description,
                                             juce::AudioPluginFormatManager& formatManager)
{
    const auto identifier = description.createIdentifierString();
    juce::Logger::writeToLog ("Try loading: " + identifier);
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    juce::String error;

    {
        const ScopedSuspension suspension (*this);
        // Moves the current plug-in to `remembered` first, so loading the plug-in that is already
        // loaded also finds its instance and keeps its state.
        impl->removePlugin();

        // All three must hold: something was removed, its identifier matches the request, and its
        // node is still in the graph.
        if (impl->remembered.has_value() && impl->remembered->createIdentifierString() == identifier
            && getNodeForId (pluginId) != nullptr)
        {
            juce::Logger::writeToLog ("Reuse old instance");
            impl->current = description;
        }
        else
        {
            const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
            const int maximumBlockSize = getBlockSize() > 0 ? getBlockSize() : 512;
            auto instance = formatManager.createPluginInstance (description, rate, maximumBlockSize, error);

            if (instance != nullptr)
            {
                juce::Logger::writeToLog ("Loading new instance");
                // Done before the instance joins the graph, while nothing else can call it.
                warmUp (*instance, rate, maximumBlockSize);
                // Both instances use the same node identifier, so the old node has to leave before
                // the new one is added. This happens only after creation succeeded; a failed load
                // leaves the old node in place, out of the path.
                removeNode (pluginId);
                addNode (std::move (instance), pluginId);
                impl->current = description;
                // Callers read an empty text as success, so anything the format manager left there
                // is dropped.
                error.clear();
            }
            else
            {
                impl->current.reset();

                if (error.isEmpty())
                    error = "Could not create an instance of " + description.name;
            }
        }

        // After a failure no rewiring is needed: removePlugin has already led the input straight
        // to the fader.
        if (impl->current.has_value())
            impl->rewire();

        // Valid for one load only. After a failed load the old plug-in is therefore created anew
        // when asked for again, although its node is still there.
        impl->remembered.reset();
    }

    const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    juce::Logger::writeToLog ("needed time to load: " + juce::String (elapsedSeconds));
    return error;
}

void LiveInputProcessor::removePlugin() { impl->removePlugin(); }

// Only the description is dropped; the node stays until the next successful load replaces it.
void LiveInputProcessor::forgetRemovedPlugin() { impl->remembered.reset(); }

void LiveInputProcessor::setPluginBypassed (bool shouldBeBypassed)
{
    // The flag is kept even with no plug-in loaded and applies to the next one.
    impl->bypassed = shouldBeBypassed;
    impl->rewire();
}

bool LiveInputProcessor::isPluginLoaded() const { return impl->current.has_value(); }

std::optional<juce::PluginDescription> LiveInputProcessor::getPluginDescription() const { return impl->current; }

juce::AudioParameterFloat& LiveInputProcessor::getFaderGainParameter() noexcept { return impl->fader.getGainParameter(); }

juce::AudioParameterBool& LiveInputProcessor::getFaderMuteParameter() noexcept { return impl->fader.getMuteParameter(); }

void LiveInputProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    juce::AudioProcessorGraph::prepareToPlay (sampleRate, maximumBlockSize);

    const std::pair<NodeID, IOProcessor::IODeviceType> ioNodes[] = { { audioInputId, IOProcessor::audioInputNode },
                                                                     { midiInputId, IOProcessor::midiInputNode },
                                                                     { audioOutputId, IOProcessor::audioOutputNode } };

    // Adds only what is missing, so preparing twice without a release in between does not add a
    // node twice.
    for (const auto& [id, type] : ioNodes)
        if (getNodeForId (id) == nullptr)
            addNode (std::make_unique<IOProcessor> (type), id);

    // Removing a node also removes its connections, so the path has to be laid again after each
    // release.
    impl->rewire();
}

void LiveInputProcessor::releaseResources()
{
    // The fader and plug-in nodes stay, so the plug-in's instance and settings outlast a release
    // and a new preparation.
    for (const auto id : { audioInputId, midiInputId, audioOutputId })
        removeNode (id);

    juce::AudioProcessorGraph::releaseResources();
}

bool LiveInputProcessor::hasEditor() const
{
    auto* processor = impl->getPluginProcessor();
    // Without the `current` test a removed plug-in, whose node remains, would still offer its
    // editor.
    return impl->current.has_value() && processor != nullptr && processor->hasEditor();
}

juce::AudioProcessorEditor* LiveInputProcessor::createEditor()
{
    if (! hasEditor())
        return nullptr;

    // hasEditor has just established that the processor is not null. An editor that is already
    // open is returned again rather than a second one made.
    return impl->getPluginProcessor()->createEditorIfNeeded();
}

void LiveInputProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto* processor = impl->getPluginProcessor())
        processor->getStateInformation (destData);
}

void LiveInputProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto* processor = impl->getPluginProcessor())
        processor->setStateInformation (data, sizeInBytes);
}
} // namespace velmora::Lirado
