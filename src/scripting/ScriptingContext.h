#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Model
{
class Model;
}

namespace velmora::Lirado::Scripting
{
/** What the scripting engine and its host objects use of the application: the worker pool that
    runs scripts, the document model that scripts read and write, and the command manager whose
    invocations scripts wait for. The application implements it; the names and signatures are
    those of the application's other interfaces, so one implementation serves all of them. */
class ScriptingContext
{
public:
    virtual ~ScriptingContext() = default;

    /** The application's worker pool; a script runs as one job on it. [any thread] */
    virtual juce::ThreadPool& getThreadPool() = 0;

    /** The document model. [message thread] */
    virtual Lirado::Model::Model& getModel() = 0;

    /** The application command manager. [message thread] */
    virtual juce::ApplicationCommandManager& getCommandManager() = 0;
};
} // namespace velmora::Lirado::Scripting
