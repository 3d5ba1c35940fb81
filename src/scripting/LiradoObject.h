#pragma once

#include "scripting/ScriptObject.h"

#include <set>

namespace velmora::Lirado::Scripting
{
class ScriptingContext;

/** The host object "Lirado": lets a script read and write document-model properties by path, ask
    whether playback runs, and wait until a property changes, playback starts or stops, or the user
    invokes given commands. Natives, as a script sees them (minimum number of arguments in
    brackets; arguments are taken as text, except the value of setProperty):

    - getProperty (1): path → a copy of the property's value; undefined when the path does not
      resolve or the tree lacks the property.
    - setProperty (2): path, value → writes a copy of the value, outside the undo history (the
      model's listeners react as to any change); an unresolved path changes nothing.
    - getIsPlaying (0) → whether the song plays.
    - waitForPropertyChanged (1): path[, value seen] → returns after that property of that tree has
      changed; at once for an unresolved path. With the value the script last read, it also returns
      at once when the property no longer holds it: a change between that read and this wait is not
      lost (a user turning a control twice in quick succession).
    - waitForPlaybackStateChanged (0) → returns after playback has started or stopped.
    - waitForCommandInvoked (1): script command name → returns after that command has been
      invoked; at once for a name that scriptCommandIds does not know.
    - waitForCommandsInvoked (0 or more): names → returns after every known name's command has been
      invoked at least once, in any order; at once when no known name is given.

    Values cross between the script's thread and the model only as deep copies, so a script never
    shares an array or object with the model. A change or command that comes before a wait has
    registered its listener is not seen, unless the wait is given the value seen. Every native does its model and command-manager work on
    the message thread and blocks only the script's thread. */
class LiradoObject : public ScriptingEngine::ScriptObject
{
public:
    /** Installs the seven natives. `context` must outlive the object's runs. */
    explicit LiradoObject (ScriptingContext& context);

    ~LiradoObject() override;

    /** Releases every wait that has begun and unregisters its listeners. [message thread] */
    void cancelWaits() override;

private:
    using Args = juce::var::NativeFunctionArgs;

    juce::var readProperty (const Args& args);
    void writeProperty (const Args& args);
    juce::var readIsPlaying (const Args& args);
    void awaitPropertyChange (const Args& args);
    void awaitPlaybackStateChange (const Args& args);
    void awaitCommand (const Args& args);
    void awaitCommands (const Args& args);

    /** Blocks until every command of `commandIds` has been invoked; returns at once for an empty
        set. */
    void awaitCommandSet (std::set<int> commandIds);

    ScriptingContext& context;
};
} // namespace velmora::Lirado::Scripting
