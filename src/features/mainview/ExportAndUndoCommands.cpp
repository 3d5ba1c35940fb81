// The main view's export commands (their actions are plugged in by the export actions) and the Undo
// and Redo commands of the shared undo history.
#include "features/mainview/FeatureImpl.h"

#include "controllers/ControllerBase.h"
#include "controllers/EditController.h"
#include "controllers/EngineStatePeers.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
using namespace CommandUtils;
} // namespace

std::vector<CommandBehaviour> makeExportCommands (Feature::Impl& impl)
{
    // Which exports a state offers is the export actions' rule.
    const auto exportCommand = [&impl] (int id)
    {
        return CommandBehaviour { id,
                                  [&impl, id]
                                  {
                                      const auto found = impl.exportActions.find (id);

                                      if (found != impl.exportActions.end() && found->second)
                                          found->second();
                                  },
                                  {},
                                  [&impl, id] { return impl.exports.isActive (id); } };
    };

    std::vector<CommandBehaviour> commands;

    for (int id = exportProject; id <= exportLoopLeadSheet; ++id)
        commands.push_back (exportCommand (id));

    return commands;
}

void addUndoCommands (Feature::Impl& impl)
{
    auto& app = impl.application;

    // The chord editor keeps its own undo while it is open.
    const auto isActive = [&impl, &app]
    {
        auto* chordEditing = app.getController<ChordEditState>();
        return impl.isSongReady() && (chordEditing == nullptr || ! chordEditing->isEditing());
    };

    constexpr int z = 'z';
    constexpr int y = 'y';
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;

    addComputedCommand (impl.commandTarget, app, "Undo", "Undo", "cmdCategoryView", { { z, ctrl } },
                        { Feature::undoCommandId,
                          [&app]
                          {
                              // Corrections still being computed are the newest steps: the edit
                              // controller cancels those before the history is undone.
                              if (auto* edits = app.getController<EditController>())
                                  edits->undo();
                              else
                                  app.getUndoManager().undo();
                          },
                          {},
                          isActive });
    addComputedCommand (impl.commandTarget, app, "Redo", "Redo", "cmdCategoryView", { { z, ctrl | shift }, { y, ctrl } },
                        { Feature::redoCommandId, [&app] { app.getUndoManager().redo(); }, {}, isActive });
}
} // namespace velmora::Lirado::Features::MainView
