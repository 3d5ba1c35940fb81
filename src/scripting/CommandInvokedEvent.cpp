/*
 * Ties a callback to one command: the object registers itself as a listener for its whole
 * lifetime, so the command manager must outlive it.
 */
#include "scripting/CommandInvokedEvent.h"

namespace velmora::Lirado::Scripting
{
CommandInvokedEvent::CommandInvokedEvent (juce::ApplicationCommandManager& manager, juce::CommandID id, std::function<void()> callbackToUse)
    : commandManager (manager), commandId (id), callback (std::move (callbackToUse))
{
    commandManager.addListener (this);
}

CommandInvokedEvent::~CommandInvokedEvent()
{
    commandManager.removeListener (this);
}

void CommandInvokedEvent::applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (info.commandID == commandId && callback != nullptr)
        callback();
}
} // namespace velmora::Lirado::Scripting
