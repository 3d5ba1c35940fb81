#include "scripting/LiradoObject.h"

#include "scripting/CommandInvokedEvent.h"
#include "scripting/ModelPropertyChangeEvent.h"
#include "scripting/PlaybackStateChangedEvent.h"
#include "scripting/PropertyPath.h"
#include "scripting/ScriptCommandIds.h"
#include "scripting/ScriptingContext.h"

#include "model/Model.h"

#include <memory>
#include <optional>

namespace velmora::Lirado::Scripting
{
LiradoObject::LiradoObject (ScriptingContext& contextToUse) : context (contextToUse)
{
    setNative ("getProperty", 1, &LiradoObject::readProperty);
    setNative ("setProperty", 2, &LiradoObject::writeProperty);
    setNative ("getIsPlaying", 0, &LiradoObject::readIsPlaying);
    setNative ("waitForPropertyChanged", 1, &LiradoObject::awaitPropertyChange);
    setNative ("waitForPlaybackStateChanged", 0, &LiradoObject::awaitPlaybackStateChange);
    setNative ("waitForCommandInvoked", 1, &LiradoObject::awaitCommand);
    setNative ("waitForCommandsInvoked", 0, &LiradoObject::awaitCommands);
}

LiradoObject::~LiradoObject() = default;

void LiradoObject::cancelWaits()
{
    releaseWaits();
}

juce::var LiradoObject::readProperty (const Args& args)
{
    const auto path = args.arguments[0].toString();
    juce::var value;

    callOnMessageThread ([&] {
        const auto resolved = resolvePropertyPath (context.getModel().getValueTree(), path);

        // A copy made here: the script's thread must not share the model's arrays and objects.
        if (resolved.isResolved())
            value = resolved.tree.getProperty (resolved.name).clone();
    });

    // Nothing there reads as the script's own undefined: the interpreter's void is neither
    // "=== undefined" nor of type "undefined".
    return value.isVoid() ? juce::var::undefined() : value;
}

void LiradoObject::writeProperty (const Args& args)
{
    const auto path = args.arguments[0].toString();
    // Copied on the script's thread, which owns the script's arrays and objects.
    const auto value = args.arguments[1].clone();

    callOnMessageThread ([&] {
        auto resolved = resolvePropertyPath (context.getModel().getValueTree(), path);

        // No undo manager: a script's write is not one of the user's edits.
        if (resolved.isResolved())
            resolved.tree.setProperty (resolved.name, value, nullptr);
    });
}

juce::var LiradoObject::readIsPlaying (const Args&)
{
    bool playing = false;
    callOnMessageThread ([&] { playing = context.getModel().getFile().engineState.isPlaying(); });
    return playing;
}

void LiradoObject::awaitPropertyChange (const Args& args)
{
    Wait wait (*this);
    const auto path = args.arguments[0].toString();
    // Copied on the script's thread, which owns the script's arrays and objects.
    const auto seen = args.numArguments > 1 ? std::optional<juce::var> (args.arguments[1].clone()) : std::nullopt;
    bool listening = false;

    const bool ran = callOnMessageThread ([&] {
        const auto resolved = resolvePropertyPath (context.getModel().getValueTree(), path);

        if (! resolved.isResolved() || wait.isCancelled())
            return;

        // Compared in the same message that starts listening, so that no change falls between the two.
        if (seen.has_value() && ! (resolved.tree.getProperty (resolved.name) == *seen))
            return;

        listening = wait.hold (std::make_unique<ModelPropertyChangeEvent> (resolved.tree, resolved.name, wait.getReleaser()));
    });

    if (ran && listening)
        wait.block();
}

void LiradoObject::awaitPlaybackStateChange (const Args&)
{
    Wait wait (*this);
    bool listening = false;

    const bool ran = callOnMessageThread ([&] {
        if (! wait.isCancelled())
            listening = wait.hold (std::make_unique<PlaybackStateChangedEvent> (context.getModel().getFile().engineState, wait.getReleaser()));
    });

    if (ran && listening)
        wait.block();
}

void LiradoObject::awaitCommand (const Args& args)
{
    if (const auto commandId = findScriptCommandId (args.arguments[0].toString()); commandId != 0)
        awaitCommandSet ({ commandId });
}

void LiradoObject::awaitCommands (const Args& args)
{
    std::set<int> commandIds;

    for (int i = 0; i < args.numArguments; ++i)
        if (const auto commandId = findScriptCommandId (args.arguments[i].toString()); commandId != 0)
            commandIds.insert (commandId);

    awaitCommandSet (std::move (commandIds));
}

void LiradoObject::awaitCommandSet (std::set<int> commandIds)
{
    if (commandIds.empty())
        return;

    Wait wait (*this);
    bool listening = true;

    const bool ran = callOnMessageThread ([&] {
        // A wait cancelled on its way here does not even start to listen.
        listening = ! wait.isCancelled();

        // Touched only on the message thread, by the callbacks below.
        auto remaining = std::make_shared<std::set<int>> (commandIds);
        const auto release = wait.getReleaser();

        for (const auto commandId : commandIds)
        {
            auto onInvoked = [remaining, release, commandId] {
                if (remaining->erase (commandId) > 0 && remaining->empty())
                    release();
            };

            listening = listening
                     && wait.hold (std::make_unique<CommandInvokedEvent> (context.getCommandManager(), commandId, std::move (onInvoked)));
        }
    });

    if (ran && listening)
        wait.block();
}
} // namespace velmora::Lirado::Scripting
