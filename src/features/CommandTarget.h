#pragma once

#include "features/CommandBase.h"

#include <map>
#include <memory>

namespace velmora
{
/** The command target of one feature: owns the feature's commands keyed by id and answers the
    command manager for them. It never passes a command on to another target. [message thread] */
class CommandTarget : public juce::ApplicationCommandTarget
{
public:
    CommandTarget() = default;
    ~CommandTarget() override;

    /** Takes `command` over. A null command is ignored; when a command with the same id is held
        already, that one stays and `command` is destroyed at once. */
    void addCommand (std::unique_ptr<CommandBase> command);

    /** Null: a feature's target handles only its own commands. */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;

    /** Appends the ids held, in ascending order (not in the order of adding). */
    void getAllCommands (juce::Array<juce::CommandID>& commandIds) override;

    /** Lets the command with `commandID` fill `result`; leaves `result` as it was for an id not held. */
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;

    /** The result of the invoked command's `perform`; false, changing nothing, for an id not held. */
    bool perform (const InvocationInfo& info) override;

private:
    std::map<int, std::unique_ptr<CommandBase>> commands;

    JUCE_DECLARE_NON_COPYABLE (CommandTarget)
};
} // namespace velmora
