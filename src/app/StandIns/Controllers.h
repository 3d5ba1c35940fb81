#pragma once

// Stand-ins for the sixteen controllers until they land: each does the least that the application
// frame relies on, and notes its calls in the stand-in log.
#include "controllers/ControllerBase.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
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

/** Loads and saves the settings file, restores key mappings. [message thread] */
class SettingsController : public StandInController
{
public:
    using StandInController::StandInController;

    /** Reads the settings file into the model (firstStart false) or keeps the defaults when there is
        none (firstStart true); then selects the icon set of the theme, fills an empty "chordProApp"
        and installs the English translations. [message thread; allocates; reads the disk] */
    static void loadSettings (Application& application, bool& firstStart);

    /** Applies the stored key mappings to the command manager when they parse. [message thread] */
    void restoreKeyMappings();

    /** Stores the device state, the known plug-ins and the main window's bounds into the settings
        and writes the settings file (the old file stays when writing fails). Returns true when
        written. [message thread; writes the disk] */
    bool saveSettings();
};

class EngineStateController : public StandInController
{
public:
    using StandInController::StandInController;
};

class ExportController : public StandInController
{
public:
    using StandInController::StandInController;
};

/** Applies the colour scheme and shows the main menu when the view state asks for it. [message thread] */
class ViewStateController : public StandInController,
                            private velmora::ModelPropertyListener
{
public:
    /** Applies the scheme of "colourTheme" to the default look-and-feel, repaints the main window and
        starts listening to "isMainMenuShowing". */
    explicit ViewStateController (Application& application);

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
};

class SpectrogramController : public StandInController
{
public:
    using StandInController::StandInController;
};

class EditController : public StandInController
{
public:
    using StandInController::StandInController;
};

class SynthController : public StandInController
{
public:
    using StandInController::StandInController;
};

class FocusController : public StandInController
{
public:
    using StandInController::StandInController;
};

class BookmarkController : public StandInController
{
public:
    using StandInController::StandInController;
};

class SectionController : public StandInController
{
public:
    using StandInController::StandInController;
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

class ChordEditController : public StandInController
{
public:
    using StandInController::StandInController;
};

/** The audio device set-up. */
class AudioDeviceController : public StandInController
{
public:
    using StandInController::StandInController;

    /** Opens no device until the engine lands; answers as `StandIns::getBehaviour` says. */
    juce::Result initialiseAudioDevices();
};
} // namespace velmora::Lirado
