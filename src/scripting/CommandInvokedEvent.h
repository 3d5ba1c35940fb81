#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::Lirado::Scripting
{
/** Calls its callback whenever the command manager invokes one command (by key, button, menu or
    directly). Registers itself with the command manager when created and unregisters when
    destroyed. [message thread] */
class CommandInvokedEvent final : public juce::ApplicationCommandManagerListener
{
public:
    /** Starts listening to `commandManager` for `commandId`. [message thread] */
    CommandInvokedEvent (juce::ApplicationCommandManager& commandManager, juce::CommandID commandId, std::function<void()> callback);

    /** Stops listening. [message thread] */
    ~CommandInvokedEvent() override;

    /** Calls the callback when `info` is the awaited command. */
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    /** Ignored. */
    void applicationCommandListChanged() override {}

private:
    juce::ApplicationCommandManager& commandManager;
    const juce::CommandID commandId;
    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE (CommandInvokedEvent)
};
} // namespace velmora::Lirado::Scripting
