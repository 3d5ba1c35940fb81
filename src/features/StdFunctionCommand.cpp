/*
 * Adapts two callables to the command interface: the descriptive info stays as it was at
 * construction, while running and the active state are forwarded to the stored functions at each
 * request.
 */
#include "features/StdFunctionCommand.h"

namespace velmora
{
StdFunctionCommand::StdFunctionCommand (const juce::ApplicationCommandInfo& commandInfo, std::function<bool()> performToUse,
                                        std::function<bool()> isActiveToUse)
    : info (commandInfo),
      performFunction (std::move (performToUse)),
      isActiveFunction (std::move (isActiveToUse))
{
    jassert (performFunction != nullptr && isActiveFunction != nullptr);
}

int StdFunctionCommand::getCommandID() const
{
    return info.commandID;
}

void StdFunctionCommand::getCommandInfo (juce::ApplicationCommandInfo& result) const
{
    result = info;
    // Must follow the copy, which would otherwise overwrite the flag.
    result.setActive (isActiveFunction());
}

bool StdFunctionCommand::perform (const juce::ApplicationCommandTarget::InvocationInfo&)
{
    return performFunction();
}
} // namespace velmora
