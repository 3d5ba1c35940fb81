// A script whose host calls can no longer reach the message thread (the message loop has ended)
// must end quietly instead of waiting forever.
#include "scripting/LiradoObject.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptingContext.h"
#include "scripting/ScriptingEngine.h"

#include "model/Model.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace
{
using velmora::Lirado::Scripting::ScriptingEngine;

class Context final : public velmora::Lirado::Scripting::ScriptingContext
{
public:
    juce::ThreadPool& getThreadPool() override { return pool; }
    velmora::Lirado::Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commandManager; }

    juce::UndoManager undoManager;
    velmora::Lirado::Model::Model model { &undoManager };
    juce::ApplicationCommandManager commandManager;
    juce::ThreadPool pool { 1 };
};

/** Counts the calls of its one native, which the script makes after the Lirado calls. */
class Counter final : public ScriptingEngine::ScriptObject
{
public:
    Counter() { setNative ("count", 0, &Counter::count); }
    void cancelWaits() override { releaseWaits(); }

    std::atomic<int> numCalls { 0 };

private:
    void count (const juce::var::NativeFunctionArgs&) { ++numCalls; }
};

TEST (ScriptingEngineShutdown, AScriptWhoseHostCallsCannotReachTheMessageThreadEndsQuietly)
{
    std::optional<juce::ScopedJuceInitialiser_GUI> juce;
    juce.emplace();

    {
        Context context;
        ScriptingEngine engine (context);
        juce::ReferenceCountedObjectPtr<Counter> counter (new Counter());
        engine.registerObject ("Counter", counter.get());

        juce::MessageManager::getInstance()->stopDispatchLoop();

        engine.execute ("Lirado.getIsPlaying();\n"
                        "Lirado.setProperty (\"FILE/VIEWSTATE/fromScript\", 1);\n"
                        "Lirado.waitForCommandInvoked (\"PlayPause\");\n"
                        "Lirado.waitForPlaybackStateChanged();\n"
                        "Lirado.waitForPropertyChanged (\"FILE/VIEWSTATE/zoomBounds\");\n"
                        "Counter.count();");

        // The message thread never dispatches here: the job has to end by itself.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (context.pool.getNumJobs() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        EXPECT_EQ (context.pool.getNumJobs(), 0);
        EXPECT_EQ (counter->numCalls.load(), 1);
        EXPECT_FALSE (context.model.getValueTree().getChildWithName ("FILE").getChildWithName ("VIEWSTATE").hasProperty ("fromScript"));
    }

    juce.reset();
}
} // namespace
