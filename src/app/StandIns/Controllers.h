#pragma once

// Stand-ins for the controllers that have not landed yet: each does the least that the application
// frame relies on, and notes its calls in the stand-in log.
#include "controllers/ControllerBase.h"
#include "controllers/EngineStatePeers.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "controllers/SectionController.h"
#include "controllers/ViewStateController.h"
#include "model/LibraryItem.h"
#include "model/ModelPropertyListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace velmora::Lirado
{
class Application;

/** Base of the stand-ins: the controller base plus the whole application object, which the
    stand-ins reach into where their real counterparts will use their own services. */
class StandInController : public ControllerBase
{
public:
    explicit StandInController (Application& application);

protected:
    Application& frame;
};

/** The result of the search for the amp-simulation plug-in. */
struct AmplitubeScanResult
{
    /** 0 no candidate file found, 1 found, 2 candidates found but none loaded. */
    int status = 0;
    /** The first plug-in found. */
    std::optional<juce::PluginDescription> plugin;
};

/** Plug-ins: the known list, and a search that finds nothing until hosting lands. */
class PluginController : public StandInController
{
public:
    using StandInController::StandInController;

    /** The known plug-ins. [message thread] */
    juce::KnownPluginList& getKnownPluginList() noexcept { return knownPlugins; }
    /** Notes the search and reports that nothing was found. [worker thread] */
    AmplitubeScanResult scanForAmplitube();

private:
    juce::KnownPluginList knownPlugins;
};

class PluginWindowController : public StandInController
{
public:
    using StandInController::StandInController;
};
} // namespace velmora::Lirado
