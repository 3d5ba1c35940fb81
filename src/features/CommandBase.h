#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** One application command: an id, the information the command manager shows and checks (texts,
    keys, active and ticked state), and the action. Commands are owned by a CommandTarget.
    [message thread] */
class CommandBase
{
public:
    virtual ~CommandBase() = default;

    /** The command id. */
    virtual int getCommandID() const = 0;

    /** Fills `result` (which already holds the id) with the command's texts, keys and state. Reads
        state only: the command manager calls it whenever it shows or is about to invoke the command. */
    virtual void getCommandInfo (juce::ApplicationCommandInfo& result) const = 0;

    /** Carries the command out; true when it was carried out. */
    virtual bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info) = 0;
};
} // namespace velmora
