/*
 * Turns behaviours into commands and adds them to a feature's target. `addTableCommands` finds the
 * row of each behaviour and takes the fixed or the computed path; `addComputedCommand` goes
 * straight to the computed one. Both paths wrap the action in `withUndoStep`, and `makeComputed`
 * also joins a text filler with the ticked and active queries. The commands keep a reference to
 * `host`, which has to outlive them.
 */
#include "features/FeatureCommands.h"

#include "controllers/ControllerHost.h"

namespace velmora::Lirado::CommandUtils
{
namespace
{
/** The perform function with its undo transaction in front. */
std::function<void()> withUndoStep (ControllerHost& host, const juce::String& nameKey, std::function<void()> perform)
{
    // The key is captured and translated at each run, so the undo step is named in the language of
    // that moment.
    return [&host, nameKey, f = std::move (perform)]
    {
        host.beginUndoTransaction (juce::translate (nameKey));

        if (f)
            f();
    };
}

/** The computed command of `behaviour`, its texts and keys filled by `fillTexts`. */
std::unique_ptr<AppCommand> makeComputed (ControllerHost& host, CommandBehaviour behaviour, const juce::String& nameKey,
                                          std::function<void (juce::ApplicationCommandInfo&)> fillTexts)
{
    auto perform = withUndoStep (host, nameKey, std::move (behaviour.perform));

    return std::make_unique<AppCommand> (
        behaviour.commandId, host,
        [fillTexts = std::move (fillTexts), isTicked = std::move (behaviour.isTicked),
         isActive = std::move (behaviour.isActive)] (ControllerHost&, juce::ApplicationCommandInfo& info)
        {
            // Has to come first: `setInfo` overwrites the flags, so a tick or an inactive state
            // set earlier would be lost.
            fillTexts (info);

            if (isTicked)
                info.setTicked (isTicked());

            if (isActive)
                info.setActive (isActive());
        },
        [perform = std::move (perform)] (ControllerHost&) { perform(); });
}
} // namespace

void addTableCommands (velmora::CommandTarget& target, ControllerHost& host, std::vector<CommandBehaviour> behaviours)
{
    for (auto& behaviour : behaviours)
    {
        const auto* row = findCommandTableRow (behaviour.commandId);
        jassert (row != nullptr);

        // `jassert` does not stop a release build, so this check keeps a null row from being
        // dereferenced below.
        if (row == nullptr)
            continue;

        if (row->kind == CommandKind::fixed)
        {
            target.addCommand (createCommand (*row, withUndoStep (host, row->nameKey, std::move (behaviour.perform))));
            continue;
        }

        // The filler keeps the pointer `row`, not a copy, so the table's rows must stay in place
        // while the command lives.
        target.addCommand (makeComputed (host, std::move (behaviour), row->nameKey,
                                         [row] (juce::ApplicationCommandInfo& info) { setInfoFromTable (*row, info); }));
    }
}

void addComputedCommand (velmora::CommandTarget& target, ControllerHost& host, const juce::String& nameKey,
                         const juce::String& descriptionKey, const juce::String& categoryKey,
                         const std::vector<DefaultKeyPress>& defaultKeys, CommandBehaviour behaviour)
{
    // Keys are captured by value because the filler runs at later queries, when the caller's
    // arguments may be gone.
    target.addCommand (makeComputed (host, std::move (behaviour), nameKey,
                                     [nameKey, descriptionKey, categoryKey, defaultKeys] (juce::ApplicationCommandInfo& info)
                                     {
                                         info.setInfo (juce::translate (nameKey), juce::translate (descriptionKey),
                                                       juce::translate (categoryKey), 0);
                                         addDefaultKeyPresses (info, defaultKeys);
                                     }));
}
} // namespace velmora::Lirado::CommandUtils
