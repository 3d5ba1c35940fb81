#pragma once

#include "features/CommandUtils.h"

#include <vector>

namespace velmora::Lirado::CommandUtils
{
/** The feature that registers a command. */
enum class CommandFeature
{
    mainView,
    waveformView,
    pianoRollView,
    focusView,
    libraryView,
    preferences,
    helpOverlays
};

/** How a command is made: fixed (texts and keys set once by `createCommand`, always active, never
    ticked) or computed (an `AppCommand` whose info is computed at every query). */
enum class CommandKind
{
    fixed,
    computed
};

/** One application command: id, localisation keys of its name, description and category, its default
    keys in order, the feature that registers it and how it is made. */
struct CommandTableRow
{
    int commandId;
    const char* nameKey;
    const char* descriptionKey;
    const char* categoryKey;
    std::vector<DefaultKeyPress> defaultKeys;
    CommandFeature feature;
    CommandKind kind;
};

/** Every application command (55 rows, ids ascending). Default keys of named keys use this
    platform's `juce::KeyPress` codes. [any thread after first use; the first call allocates] */
const std::vector<CommandTableRow>& getCommandTable();

/** The row of `commandId`, or null for an id that no command has. */
const CommandTableRow* findCommandTableRow (int commandId);

/** Fills `info` from `row` as a computed command's info function starts: `setInfo` with the
    translated name, description and category and flags 0, then the default keys in order.
    [message thread] */
void setInfoFromTable (const CommandTableRow& row, juce::ApplicationCommandInfo& info);

/** The fixed command of `row` running `perform` (see `createCommand`). */
std::unique_ptr<StdFunctionCommand> createCommand (const CommandTableRow& row, std::function<void()> perform);
} // namespace velmora::Lirado::CommandUtils
