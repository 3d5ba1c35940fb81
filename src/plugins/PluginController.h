#pragma once

#include <optional>

#include "controllers/ControllerBase.h"
#include "engine/PluginScanner.h"
#include "kit/OverlayPlacer.h"
#include "model/Optional.h"
#include "plugins/PluginPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace velmora::Lirado
{
/** The result of the start-up search for the amplifier plug-in. */
struct AmplitubeScanResult
{
    enum Status
    {
        notInstalled = 0,      ///< no plug-in in the search path has a name matching "amplitube*"
        found = 1,             ///< at least one matching effect plug-in was read; pluginDescription holds the first
        installationDefect = 2, ///< matching files exist, but none gave an effect plug-in
        stoppedAtTimeLimit = 3  ///< matching files exist, but the search reached its time limit before one gave an effect plug-in
    };

    int status = notInstalled;
    velmora::Optional<juce::PluginDescription> pluginDescription;
};

/** The controller of the live-input effect plug-in.

    It owns the list of known plug-ins (kept in the settings) and the plug-in formats, makes the loaded
    plug-in follow the document (each project and each bookmark may store a plug-in with its state),
    writes the plug-in's state back into the model when asked, holds the plug-in's presets and runs the
    plug-in scans. [message thread, except scanForAmplitube]

    A plug-in that the document gives without settings starts at its own defaults as a new instance,
    even when the same plug-in is loaded. A recorded change of the plug-in keeps, in its undo step,
    the setting the plug-in had when an undo took it away, and its redo brings that back.

    A plug-in that takes the program down while it is loaded or run is not loaded automatically at the
    next start (see `PluginLoadGuard`). */
class PluginController : public ControllerBase
{
public:
    /** Told about the presets. Every operation does nothing by default. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The current preset changed (or may have). */
        virtual void currentPresetChanged() {}
        /** The preset lists changed. */
        virtual void presetsChanged() {}
    };

    /** Shows the progress of a scan with `title` (already translated; empty: the default title) and
        returns the token that hides it; the display may cancel `scanner`. [message thread] */
    using ScanProgressDisplay = std::function<velmora::OverlayPlacer::HideToken (PluginScanner& scanner, const juce::String& title)>;

    /** Where the controller keeps its files and how it scans; empty members take the defaults. */
    struct Options
    {
        /** How the scanner runs (default: Sondex beside the running program). */
        PluginScannerSettings scanner;
        /** The folder of the user's presets (default: the settings' preset folder). */
        juce::File userPresetsFolder;
        /** The folder of the factory presets (default: "PluginPresets" beside the program). */
        juce::File factoryPresetsFolder;
        /** The guard file of plug-in loads (default: in the application data folder). */
        juce::File guardFile;
        /** The scan progress display (default: none; the application shows its overlays). */
        ScanProgressDisplay showScanProgress;
        /** How long the search for the amplifier plug-in may take as a whole, folder walk and
            examinations together (default: 10 s); files not examined by then are left for a later
            rescan. */
        std::optional<int> amplifierSearchLimitMs;
    };

    /** Restores the known list from the settings, follows the document and writes the default plug-in
        folders into the settings at the first start. */
    explicit PluginController (ControllerHost& host, Options options = {});
    ~PluginController() override;

    /** The known plug-ins. */
    juce::KnownPluginList& getKnownPluginList();
    /** The plug-in formats, with which plug-ins are searched and loaded. */
    juce::AudioPluginFormatManager& getFormatManager();

    /** Writes the loaded plug-in and its state (or an empty description) into the engine state's
        `pluginState`; leaves it unchanged while the document's own plug-in could not be loaded. */
    void storePluginStateInModel();

    /** Appends `listener`; null and duplicates are ignored. */
    void addListener (Listener* listener);
    /** Removes `listener` if present. */
    void removeListener (Listener* listener);

    // Presets of the loaded plug-in.

    /** Fills `menu` with the presets; choosing one selects it. */
    void buildPresetMenu (juce::PopupMenu& menu);
    std::vector<PresetMenuEntry> getFactoryPresetEntries() const;
    std::vector<PresetMenuEntry> getUserPresetEntries() const;
    PresetMenuEntry getPresetEntry (const juce::Identifier& id) const;
    /** Always engaged; the null identifier when no preset is selected. */
    velmora::Optional<juce::Identifier> getCurrentPresetId() const;
    /** Selects the preset and tells currentPresetChanged. */
    void selectPreset (const juce::Identifier& id);
    /** Saves the loaded plug-in's state as a new preset; tells presetsChanged in every case. */
    velmora::Optional<juce::Identifier> savePreset (const juce::String& name);
    /** Renames a user preset; tells currentPresetChanged when it did. */
    bool renamePreset (const juce::Identifier& id, const juce::String& newName);
    /** Removes a user preset and its file; tells presetsChanged. */
    void deletePreset (const juce::Identifier& id);
    /** The preset folders of the loaded plug-in's presets. */
    PluginPresets& getPresets();
    /** True once the presets' files are written as the lists stand, waiting `timeoutMs` at most (0: only
        asks). A quit lets the window go only then. */
    bool waitForPendingPresetWrites (int timeoutMs);

    // Scans.

    /** The folders every scan searches: the default plug-in folders, then those of the settings not
        already among them. */
    juce::FileSearchPath getSearchPath();

    /** Starts a rescan of the search path in the background and returns. When it ends, the known list
        holds what it found (instruments left out); a cancelled rescan keeps the entries of the files it
        did not examine, and one that failed keeps the whole old list. */
    void scanSearchPaths();

    /** Searches for the amplifier plug-in, adds what it finds to the known list and says whether it is
        installed. Blocks until done, at most about `amplifierSearchLimitMs`: a search cut short that
        found nothing says "not installed". [any thread but the message thread] */
    AmplitubeScanResult scanForAmplitube();

    /** Adds the types and failed files of `result` to the known list, sorts it by name and writes it into
        the settings; an empty result changes nothing. */
    void mergeScanResult (const juce::KnownPluginList& result);

    /** The number of rescans not yet applied. */
    int getNumRunningRescans() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado
