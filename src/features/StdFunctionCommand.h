#pragma once

#include "features/CommandBase.h"

#include <functional>

namespace velmora
{
/** A command with texts, default keys and flags fixed at construction; its active state comes from a
    function asked at every query. [message thread] */
class StdFunctionCommand : public CommandBase
{
public:
    /** A command described by `commandInfo` that runs `performFunction` and is active while
        `isActiveFunction` says so. Both functions must be set. */
    StdFunctionCommand (const juce::ApplicationCommandInfo& commandInfo, std::function<bool()> performFunction,
                        std::function<bool()> isActiveFunction);

    /** The id held in the info. */
    int getCommandID() const override;

    /** Copies the whole fixed info (id, texts, keys, flags) into `result`, then marks it active or
        inactive by the active function. */
    void getCommandInfo (juce::ApplicationCommandInfo& result) const override;

    /** The perform function's result. */
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info) override;

private:
    juce::ApplicationCommandInfo info;
    std::function<bool()> performFunction;
    std::function<bool()> isActiveFunction;
};
} // namespace velmora
