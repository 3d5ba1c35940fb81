#pragma once

#include "features/CommandTable.h"
#include "features/CommandTarget.h"

#include <functional>
#include <vector>

namespace velmora::Lirado
{
class ControllerHost;

namespace CommandUtils
{
/** What one command of the application command table does: its perform function and, for computed
    rows, when it shows ticked and when it is active. Texts, category, keys and kind come from the
    table row of `commandId`. */
struct CommandBehaviour
{
    int commandId = 0;
    /** Carries the command out. */
    std::function<void()> perform;
    /** The ticked state; empty: the command reports none. Ignored for fixed rows. */
    std::function<bool()> isTicked;
    /** The active state; empty: always active. Ignored for fixed rows (always active). */
    std::function<bool()> isActive;
};

/** Adds to `target` one command per behaviour, made as its table row says: fixed rows by
    `createCommand`, computed rows as an `AppCommand` whose info is filled from the row and then
    ticked and active as the behaviour says. Every perform starts a new undo transaction named after
    the command first, so that one key press or click is one undo step. An id without a table row is
    skipped. [message thread] */
void addTableCommands (velmora::CommandTarget& target, ControllerHost& host, std::vector<CommandBehaviour> behaviours);

/** A computed command outside the table (`name` and `description` translated at query time),
    built the same way as `addTableCommands` builds a computed row. [message thread] */
void addComputedCommand (velmora::CommandTarget& target, ControllerHost& host, const juce::String& nameKey,
                         const juce::String& descriptionKey, const juce::String& categoryKey,
                         const std::vector<DefaultKeyPress>& defaultKeys, CommandBehaviour behaviour);
} // namespace CommandUtils
} // namespace velmora::Lirado
