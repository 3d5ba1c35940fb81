#pragma once

#include "controllers/ControllerEngine.h"
#include "model/Optional.h"
#include "model/PluginPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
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
    one step, so a failed write keeps the old file. [message thread] */
class PluginPresets
{
public:
    /** Presets below `userRoot` and `factoryRoot`, one sub-folder per plug-in. */
    PluginPresets (ControllerEngine& engine, juce::File userRoot, juce::File factoryRoot);

    /** Reads both lists for `description` afresh; the current preset stays. */
    void reload (const juce::PluginDescription& description);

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
        writes the user's presets; empty without a loaded plug-in. */
    velmora::Optional<juce::Identifier> savePreset (const juce::String& name);

    /** Renames the user preset `id`: false when there is none or it already has that name. */
    bool renamePreset (const juce::Identifier& id, const juce::String& newName);

    /** Removes the user preset `id` from the list and deletes its file; when it was the selected one,
        no preset is selected. Factory presets stay. */
    void deletePreset (const juce::Identifier& id);

    /** Fills `menu`: the factory presets in a sub-menu, then the user presets sorted by name (natural
        order, ignoring case); item ids count from 1 across both. `onSelect` runs with the chosen id. */
    void buildPresetMenu (juce::PopupMenu& menu, std::function<void (const juce::Identifier&)> onSelect) const;

private:
    const Model::PluginPreset* findPreset (const juce::Identifier& id) const;
    PresetMenuEntry makeEntry (const Model::PluginPreset& preset, bool isFactory) const;
    void writeUserPresets (const juce::PluginDescription& description);

    ControllerEngine& engine;
    juce::File userRoot;
    juce::File factoryRoot;
    std::vector<Model::PluginPreset> userPresets;
    std::map<juce::String, juce::File> userPresetFiles; // identifier → the file it was read from or written to
    std::vector<Model::PluginPreset> factoryPresets;
    juce::Identifier currentPresetId;
};

/** Every preset of `description` in files directly inside `folder`, in listing order; unreadable and
    foreign files are skipped. `sourceFiles`, when given, receives each preset's file by identifier. */
std::vector<Model::PluginPreset> readPresetsForPlugin (const juce::PluginDescription& description, const juce::File& folder,
                                                      std::map<juce::String, juce::File>* sourceFiles = nullptr);
} // namespace velmora::Lirado
