#pragma once

#include "ControllerTestSupport.h"
#include "MessagePump.h"
#include "UniqueTemporaryFolder.h"

#include "controllers/BookmarkController.h"
#include "model/Model.h"
#include "plugins/PluginController.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lirado::test
{
/** An instance of the gain fixture that turns gains into its state blocks and back; set by the fixture. */
inline juce::AudioPluginInstance* gainInstance = nullptr;

/** The gain parameter's value (0 to 2) of a plug-in instance. */
inline float gainOfInstance (juce::AudioPluginInstance& instance)
{
    // The parameter's own value runs from 0 to 1, so 0.25 reads as a gain of 0.5. An instance
    // without parameters gives -1, which no real gain can equal.
    const auto& parameters = instance.getParameters();
    return parameters.isEmpty() ? -1.0f : parameters[0]->getValue() * 2.0f;
}

/** The gain fixture's state with `gain`. */
inline juce::MemoryBlock gainState (float gain)
{
    // Sets the shared instance and saves it, so a gain of 1.5 goes in as 0.75 and the instance
    // keeps that value afterwards. Without an instance or parameters the block stays empty.
    juce::MemoryBlock block;
    if (gainInstance != nullptr && ! gainInstance->getParameters().isEmpty())
    {
        gainInstance->getParameters()[0]->setValue (gain / 2.0f);
        gainInstance->getStateInformation (block);
    }
    return block;
}

/** The gain that a state of the gain fixture holds. */
inline float gainOf (const juce::MemoryBlock& block)
{
    // Decoding loads the block into the shared instance and so overwrites the gain it held. A
    // missing instance or an empty block gives -1 instead of a stale value.
    if (gainInstance == nullptr || block.isEmpty())
        return -1.0f;
    gainInstance->setStateInformation (block.getData(), (int) block.getSize());
    return gainOfInstance (*gainInstance);
}

/** An engine that hosts the live-input plug-in in this process, as the real one does, and counts loads. */
struct HostingEngine : velmora::Lirado::ControllerEngine
{
    void setPosition (juce::RelativeTime) override {}
    juce::AudioDeviceManager& getDeviceManager() override { return devices; }

    std::optional<juce::PluginDescription> getPluginDescription() const override
    {
        if (plugin == nullptr)
            return std::nullopt;
        return plugin->getPluginDescription();
    }
    void getPluginState (juce::MemoryBlock& state) override
    {
        if (plugin != nullptr)
            plugin->getStateInformation (state);
    }
    void setPluginState (const juce::MemoryBlock& state) override
    {
        // Counted before the null check, so a restore that arrives while no plug-in is loaded
        // counts too.
        ++stateRestores;
        if (plugin != nullptr)
            plugin->setStateInformation (state.getData(), (int) state.getSize());
    }
    juce::Result loadPlugin (const juce::PluginDescription& description, juce::AudioPluginFormatManager& formats) override
    {
        // The old plug-in goes before anything else happens, so onLoad finds none and a failed
        // load leaves none behind. Only successful loads reach the counter.
        plugin.reset();
        if (onLoad)
            onLoad();
        juce::String error;
        plugin = formats.createPluginInstance (description, 44100.0, 512, error);
        if (plugin == nullptr)
            return juce::Result::fail (error.isNotEmpty() ? error : "Unknown Error");
        ++loads;
        return juce::Result::ok();
    }
    void unloadPlugin() override { plugin.reset(); }

    float gain() { return plugin != nullptr ? gainOfInstance (*plugin) : -1.0f; }

    juce::AudioDeviceManager devices;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    int loads = 0;
    /** How often a state was handed to the plug-in. */
    int stateRestores = 0;
    // Runs inside loadPlugin, between the end of the old plug-in and the creation of the new one;
    // may be left empty.
    std::function<void()> onLoad;
};

// Replaces the fake host's engine with the hosting one, which tests can inspect directly through
// the public member.
class HostingHost : public controllers_test::FakeHost
{
public:
    velmora::Lirado::ControllerEngine& getControllerEngine() override { return hosting; }
    HostingEngine hosting;
};

/** Collects the log. */
struct LogCollector : juce::Logger
{
    // Installs itself for its lifetime. The destructor sets no logger at all rather than the
    // previous one, so collectors should not be nested.
    LogCollector() { juce::Logger::setCurrentLogger (this); }
    ~LogCollector() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    bool contains (const juce::String& text) const
    {
        // A case-sensitive search for part of a line, so the text may not span two lines.
        for (const auto& line : lines)
            if (line.contains (text))
                return true;
        return false;
    }
    juce::StringArray lines;
};

struct CountingPluginListener : velmora::Lirado::PluginController::Listener
{
    void currentPresetChanged() override { ++currentChanges; }
    void presetsChanged() override { ++presetChanges; }
    int currentChanges = 0;
    int presetChanges = 0;
};

/** A private home with the gain fixture in ~/.vst3, a host that hosts plug-ins and a plug-in controller
    made by `makeController`. */
class PluginFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // HOME is read before it is overwritten, so that TearDown can put the old value back.
        home = createUniqueTemporaryFolder ("lirado-plugins");
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        vst3 = home.getChildFile (".vst3");
        vst3.createDirectory();

        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        juce::String error;
        // If this fails, the assertion leaves SetUp with gainInstance still null; the test body is
        // then skipped, but TearDown runs all the same.
        gainMaker = formats.createPluginInstance (describe (juce::File (GAIN_FIXTURE)), 44100.0, 512, error);
        ASSERT_NE (gainMaker, nullptr) << error;
        gainInstance = gainMaker.get();
    }

    void TearDown() override
    {
        // Controllers go first, while the engine, the callbacks and the temporary folder they were
        // given still exist. The global pointer is cleared before its owner, so it never dangles.
        host.controllers.clear();
        gainInstance = nullptr;
        gainMaker.reset();
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    /** Copies a fixture bundle into ~/.vst3 under `name` (default: its own). */
    juce::File install (const char* bundle, juce::String name = {})
    {
        // A VST3 bundle is a folder, hence the directory copy. Passing different names installs
        // the same bundle more than once.
        const juce::File source (bundle);
        const auto target = vst3.getChildFile (name.isNotEmpty() ? name : source.getFileName());
        source.copyDirectoryTo (target);
        return target;
    }

    juce::PluginDescription describe (const juce::File& bundle)
    {
        // Reads the description from the bundle itself. Only the first type found is used, and a
        // bundle without any gives a default description.
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    }

    velmora::Lirado::PluginController::Options makeOptions()
    {
        // Each folder and file set here lies under the temporary home, so deleting that removes
        // them all. The scanner gets 20 seconds before it times out.
        velmora::Lirado::PluginController::Options options;
        options.scanner.scannerProgram = juce::File (SONDEX_EXECUTABLE);
        options.scanner.timeOutMs = 20000;
        options.scanner.temporaryFolder = home.getChildFile ("tmp");
        options.scanner.temporaryFolder.createDirectory();
        options.userPresetsFolder = home.getChildFile ("UserPresets");
        options.factoryPresetsFolder = home.getChildFile ("FactoryPresets");
        options.guardFile = home.getChildFile ("guard");
        // The callback keeps a pointer to the fixture, so a controller holding it must not outlive
        // the fixture's members. It shows nothing: it records the title, lets the test act on the
        // scanner, and returns a default token.
        options.showScanProgress = [this] (velmora::PluginScanner& scanner, const juce::String& title)
        {
            shownTitles.add (title);
            if (onScanShown)
                onScanShown (scanner);
            return velmora::OverlayPlacer::HideToken();
        };
        return options;
    }

    velmora::Lirado::PluginController& makeController()
    {
        // prepareOptions has to be set before this call, because the options are moved into the
        // controller. After a second call the pointer means the newer controller, while the
        // earlier one stays in the host's list.
        auto options = makeOptions();
        if (prepareOptions)
            prepareOptions (options);
        controller = new velmora::Lirado::PluginController (host, std::move (options));
        host.controllers.add (controller);
        return *controller;
    }

    velmora::Lirado::Model::File& file() { return host.model.getFile(); }
    velmora::Lirado::Model::Settings& settings() { return host.model.getSettings(); }

    // Writes only to the model; the engine is not touched. Building the state also moves the
    // shared instance to this gain.
    void setStored (const juce::PluginDescription& description, float gain)
    {
        file().engineState.pluginState = velmora::Optional<velmora::Lirado::Model::PluginState> (
            velmora::Lirado::Model::PluginState (description, gainState (gain)));
    }

    /** Opens a project: the document is reset, its values arrive, then it reaches the opened state. */
    void openProject (const std::function<void()>& fill)
    {
        file().setLoadState (velmora::Lirado::Model::File::State::closing);
        file().setLoadState (velmora::Lirado::Model::File::State::opening);
        fill();
        file().setLoadState (velmora::Lirado::Model::File::State::opened);
    }

    // Owns the instance that the global gainInstance points to.
    std::unique_ptr<juce::AudioPluginInstance> gainMaker;
    juce::File home, vst3;
    juce::String previousHome;
    // Members are destroyed in reverse order, so the callbacks and titles below would go before
    // the host. That is why TearDown empties the host's controllers itself.
    HostingHost host;
    velmora::Lirado::PluginController* controller = nullptr;
    std::function<void (velmora::Lirado::PluginController::Options&)> prepareOptions;
    std::function<void (velmora::PluginScanner&)> onScanShown;
    juce::StringArray shownTitles;
};
} // namespace lirado::test
