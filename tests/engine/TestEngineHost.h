/*
 * Lets a test run an Engine without the real application and then look at what the engine asked
 * for. Calls from the engine end up in public fields, such as the error texts and the two report
 * counters, which the test reads directly. The engine is held by reference and must outlive the
 * host.
 */
#pragma once

#include "engine/Engine.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "model/Model.h"

namespace velmora::Lirado::test
{
/** The application as the engine sees it: a model, a command manager, the error boxes and device reports shown, the
    life-cycle listeners and local reader factories. */
class TestEngineHost final : public EngineHost
{
public:
    explicit TestEngineHost (Engine& engineToUse) : engine (engineToUse) { formats.registerBasicFormats(); }

    void addListener (ApplicationContext::Listener* listener) override { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (ApplicationContext::Listener* listener) override { listeners.removeFirstMatchingValue (listener); }
    juce::AudioDeviceManager& getAudioDeviceManager() override { return engine.getDeviceManager(); }
    std::unique_ptr<AudioFormatReaderFactory> createLocalReaderFactory (const juce::URL& location) override
    {
        return LocalAudioFormatReaderFactory::create (formats, location);
    }
    Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commands; }
    void showErrorMessage (const juce::String& message) override { errors.add (message); }
    void reportUnusableAudioDevice() override { ++unusableDeviceReports; }
    void audioDevicePlaysAgain() override { ++playsAgainReports; }

    void requestQuit()
    {
        // Runs backwards and checks the index again because a listener may remove itself, or
        // others, while it is being called.
        for (int i = listeners.size(); --i >= 0;)
            if (i < listeners.size())
                listeners[i]->applicationQuitRequested();
    }

    Engine& engine;
    // Declared before the model, which is given its address, so it is built earlier and destroyed
    // later.
    juce::UndoManager undo;
    Model::Model model { &undo };
    juce::ApplicationCommandManager commands;
    juce::AudioFormatManager formats;
    juce::StringArray errors;
    int unusableDeviceReports = 0;
    int playsAgainReports = 0;
    juce::Array<ApplicationContext::Listener*> listeners;
};
} // namespace velmora::Lirado::test
