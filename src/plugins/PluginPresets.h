#pragma once

#include "controllers/ControllerEngine.h"
#include "model/Optional.h"
#include "model/PluginPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace velmora::Lirado
{
/** One preset as the plug-in window's toolbar and the preset menu show it. */
struct PresetMenuEntry
{
    juce::Identifier id;
    juce::String name;
    bool isTicked = false;
    bool isFactoryPreset = false;
};

/** The named presets of the loaded live-input plug-in: the user's presets, which are read from and
    written to the user's folder of the plug-in, and the factory presets installed beside the program,
    which are only read. Each preset is one file directly in its folder, holding the preset's stored
    form; the files written here are named by the preset's identifier. Folder and file names are made
    legal single names, so nothing is written outside the user's folder, and every file is replaced in
    one step, so a failed write keeps the old file.

    The lists change at once; the files are written and deleted afterwards on a thread of the presets'
    own, one change after another in the order they were made, so that the window never waits for the
    disk. A list read again meanwhile shows the changes not yet on the disk. [message thread] */
class PluginPresets
{
public:
    /** Presets below `userRoot` and `factoryRoot`, one sub-folder per plug-in. */
    PluginPresets (ControllerEngine& engine, juce::File userRoot, juce::File factoryRoot);
    /** Waits until every change asked for is on the disk. */
    ~PluginPresets();

    /** Reads both lists for `description` afresh, with the user's changes still being written; the
        current preset stays. [reads the disk] */
    void reload (const juce::PluginDescription& description);

    /** True once every change of the files asked for so far has been made (or has failed), waiting
        `timeoutMs` at most for it (0: only asks; negative: as long as it takes). */
    bool waitForPendingWrites (int timeoutMs);

    /** The user's folder of the plug-in (not created here). */
    juce::File getUserPresetFolder (const juce::PluginDescription& description) const;
    /** The factory folder of the plug-in. */
    juce::File getFactoryPresetFolder (const juce::PluginDescription& description) const;

    /** One entry per factory preset, in list order. */
    std::vector<PresetMenuEntry> getFactoryPresetEntries() const;
    /** One entry per user preset, in list order. */
    std::vector<PresetMenuEntry> getUserPresetEntries() const;
    /** The entry of the preset `id` (user presets first); an empty entry when there is none. */
    PresetMenuEntry getPresetEntry (const juce::Identifier& id) const;

    /** The selected preset; null when none. */
    const juce::Identifier& getCurrentPresetId() const noexcept { return currentPresetId; }
    /** Selects no preset. */
    void clearCurrentPreset() { currentPresetId = {}; }

    /** Restores the preset `id` into the loaded plug-in and makes it current, when it belongs to that
        plug-in; otherwise no preset is current and nothing else changes. */
    void selectPreset (const juce::Identifier& id);

    /** Appends a user preset named `name` with the loaded plug-in's state under a new identifier and
        has the user's presets written; empty without a loaded plug-in. */
    velmora::Optional<juce::Identifier> savePreset (const juce::String& name);

    /** Renames the user preset `id`: false when there is none or it already has that name. */
    bool renamePreset (const juce::Identifier& id, const juce::String& newName);

    /** Removes the user preset `id` from the list and has its file deleted; when it was the selected
        one, no preset is selected. Factory presets stay. */
    void deletePreset (const juce::Identifier& id);

    /** Fills `menu`: the factory presets in a sub-menu, then the user presets sorted by name (natural
        order, ignoring case); item ids count from 1 across both. `onSelect` runs with the chosen id. */
    void buildPresetMenu (juce::PopupMenu& menu, std::function<void (const juce::Identifier&)> onSelect) const;

private:
    const Model::PluginPreset* findPreset (const juce::Identifier& id) const;
    PresetMenuEntry makeEntry (const Model::PluginPreset& preset, bool isFactory) const;
    void writeUserPresets (const juce::PluginDescription& description);

    class Writer;

    /** What the writer has still to do in one user folder, as the lists saw it when they asked. */
    struct PendingChanges
    {
        /** The writer's number of the last change asked for in the folder. */
        std::uint64_t lastChange = 0;
        /** The presets to be written, in list order, and the identifiers whose files are to go. */
        std::vector<Model::PluginPreset> written;
        std::set<juce::String> deleted;
    };

    /** Puts the changes to `folder` not yet on the disk into `presets`, read from it. */
    void applyPendingChanges (const juce::File& folder, std::vector<Model::PluginPreset>& presets);
    PendingChanges& pendingChangesIn (const juce::File& folder);

    ControllerEngine& engine;
    juce::File userRoot;
    juce::File factoryRoot;
    std::vector<Model::PluginPreset> userPresets;
    std::vector<Model::PluginPreset> factoryPresets;
    juce::Identifier currentPresetId;
    std::map<juce::String, PendingChanges> pendingChanges; // by the folder's full path
    std::unique_ptr<Writer> writer;
};

/** Every preset of `description` in files directly inside `folder`, in listing order; unreadable and
    foreign files are skipped. `sourceFiles`, when given, receives each preset's file by identifier. */
std::vector<Model::PluginPreset> readPresetsForPlugin (const juce::PluginDescription& description, const juce::File& folder,
                                                      std::map<juce::String, juce::File>* sourceFiles = nullptr);
} // namespace velmora::Lirado
