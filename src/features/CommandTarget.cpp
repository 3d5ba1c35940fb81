/*
 * Answers the command manager from one map ordered by id, forwarding queries and invocations to
 * the command found; commands have to be added before the target is registered, because JUCE
 * collects the ids at registration.
 */
#include "features/CommandTarget.h"

namespace velmora
{
CommandTarget::~CommandTarget()
{
    commands.clear();
}

void CommandTarget::addCommand (std::unique_ptr<CommandBase> command)
{
    if (command == nullptr)
        return;

    // try_emplace leaves the map alone when the id is present; the new command dies with `command`.
    const auto id = command->getCommandID();
    commands.try_emplace (id, std::move (command));
}

juce::ApplicationCommandTarget* CommandTarget::getNextCommandTarget()
{
    return nullptr;
}

void CommandTarget::getAllCommands (juce::Array<juce::CommandID>& commandIds)
{
    for (const auto& entry : commands)
        commandIds.add (entry.first);
}

void CommandTarget::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // An untouched `result` keeps the disabled flag that JUCE presets in `isCommandActive`, so an
    // id not held counts as inactive.
    if (const auto found = commands.find (commandID); found != commands.end())
        found->second->getCommandInfo (result);
}

bool CommandTarget::perform (const InvocationInfo& info)
{
    if (const auto found = commands.find (info.commandID); found != commands.end())
        return found->second->perform (info);

    return false;
}
} // namespace velmora
