#pragma once

#include "features/CommandTarget.h"
#include "features/FeatureCommands.h"
#include "features/FeatureHost.h"
#include "features/mainview/ExportActions.h"
#include "features/mainview/Feature.h"
#include "features/mainview/MainWindowContent.h"
#include "features/mainview/WaveformDrawer.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

#include <map>

namespace velmora::Lirado::Features::MainView
{
/** The main view feature's state, shared by its command tables. [message thread] */
class Feature::Impl : private velmora::ModelPropertyListener,
                      private Model::File::Listener
{
public:
    Impl (Feature& owner, FeatureHost& application);
    ~Impl() override;

    Model::File& file() { return application.getModel().getFile(); }
    Model::ViewState& viewState() { return file().viewState; }
    Model::EngineState& engineState() { return file().engineState; }
    bool isSongReady() { return file().isReady(); }

    void showProjectSidebar();
    void hideProjectSidebar();

    /** Runs the open-file dialog and opens the chosen file. */
    void openFileFromDisk();

    /** Scrolls one step in `direction` unless a scroll ran within the last interval. */
    void scrollThrottled (int direction);

    Feature& owner;
    FeatureHost& application;
    velmora::CommandTarget commandTarget;
    WaveformDrawer waveformDrawer;
    std::unique_ptr<EngineConnection> engineConnection;
    MainWindowContent content;
    juce::int64 lastScrollTime = 0;
    bool hasScrolled = false;
    Clock clock;
    OpenFileChooser openFileChooser;
    BookmarkCalls bookmarkCalls;
    ExportActions exports;
    std::map<int, std::function<void()>> exportActions;
    velmora::OverlayPlacer::HideToken sidebarToken;

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void loadStateChanged (Model::File::State state) override;
};

/** The commands of each group, as behaviours for `CommandUtils::addTableCommands`. */
std::vector<CommandUtils::CommandBehaviour> makeApplicationAndViewCommands (Feature::Impl& impl);
std::vector<CommandUtils::CommandBehaviour> makeNavigationCommands (Feature::Impl& impl);
std::vector<CommandUtils::CommandBehaviour> makePlaybackCommands (Feature::Impl& impl);
std::vector<CommandUtils::CommandBehaviour> makeExportCommands (Feature::Impl& impl);
/** Adds Undo and Redo to the feature's target. */
void addUndoCommands (Feature::Impl& impl);
} // namespace velmora::Lirado::Features::MainView

namespace velmora::Lirado::Features::MainView
{
/** The rules of the playback commands, for their tests. */
int transposedUp (int semitones);
int transposedDown (int semitones);
/** True when the engine tempo (above 1 bpm) and the analysed tempo times `factor` round (halves to
    even) to the same whole bpm. */
bool isSpeedTicked (double engineTempoBpm, double analysedTempoBpm, double factor);
/** The tempo one step of `stepBpm` away: from the engine tempo, or from the analysed tempo while the
    engine tempo is 0; nothing when both are 0. */
std::optional<double> steppedTempo (double engineTempoBpm, double analysedTempoBpm, double stepBpm);
} // namespace velmora::Lirado::Features::MainView
