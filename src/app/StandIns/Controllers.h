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
#include "plugins/PluginController.h"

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
} // namespace velmora::Lirado
