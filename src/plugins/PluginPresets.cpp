#include "plugins/PluginPresets.h"

#include "library/LocalAudioFormatReaderFactory.h"
#include "model/AtomicFileWriter.h"
#include "plugins/PluginSearch.h"

#include <algorithm>

namespace velmora::Lirado
{
namespace
{
bool readPresetFile (const juce::File& file, Model::PluginPreset& preset)
{
    // A pipe in a preset folder is never opened: its opening would wait for a writer, with the
    // window waiting behind it.
    if (! LocalAudioFormatReaderFactory::isRegularFile (file))
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    preset = StoredForm<Model::PluginPreset>::fromVar (juce::var::readFromStream (in));
    return preset.identifier.isNotEmpty();
}

juce::File presetFileIn (const juce::File& folder, const juce::String& identifier)
{
    const auto file = folder.getChildFile (makeLegalSingleFileName (identifier));
    return file.getParentDirectory() == folder ? file : juce::File();
}
} // namespace

std::vector<Model::PluginPreset> readPresetsForPlugin (const juce::PluginDescription& description, const juce::File& folder,
                                                      std::map<juce::String, juce::File>* sourceFiles)
{
    std::vector<Model::PluginPreset> presets;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        Model::PluginPreset preset;

        if (readPresetFile (file, preset) && preset.pluginState.getPluginDescription().isDuplicateOf (description))
        {
            if (sourceFiles != nullptr)
                sourceFiles->emplace (preset.identifier, file);

            presets.push_back (std::move (preset));
        }
    }

    return presets;
}

PluginPresets::PluginPresets (ControllerEngine& engineToUse, juce::File userRootFolder, juce::File factoryRootFolder)
    : engine (engineToUse),
      userRoot (std::move (userRootFolder)),
      factoryRoot (std::move (factoryRootFolder))
{
}

juce::File PluginPresets::getUserPresetFolder (const juce::PluginDescription& description) const
{
    return userRoot.getChildFile (makeLegalSingleFileName (description.descriptiveName));
}

juce::File PluginPresets::getFactoryPresetFolder (const juce::PluginDescription& description) const
{
    return factoryRoot.getChildFile (makeLegalSingleFileName (description.descriptiveName));
}

void PluginPresets::reload (const juce::PluginDescription& description)
{
    userPresetFiles.clear();
    userPresets = readPresetsForPlugin (description, getUserPresetFolder (description), &userPresetFiles);
    factoryPresets = readPresetsForPlugin (description, getFactoryPresetFolder (description));
}

const Model::PluginPreset* PluginPresets::findPreset (const juce::Identifier& id) const
{
    if (id.isNull())
        return nullptr;

    for (const auto* list : { &userPresets, &factoryPresets })
        for (const auto& preset : *list)
            if (preset.identifier == id.toString())
                return &preset;

    return nullptr;
}

PresetMenuEntry PluginPresets::makeEntry (const Model::PluginPreset& preset, bool isFactory) const
{
    return { juce::Identifier (preset.identifier), preset.name, currentPresetId.isValid() && preset.identifier == currentPresetId.toString(), isFactory };
}

std::vector<PresetMenuEntry> PluginPresets::getFactoryPresetEntries() const
{
    std::vector<PresetMenuEntry> entries;
    for (const auto& preset : factoryPresets)
        entries.push_back (makeEntry (preset, true));
    return entries;
}

std::vector<PresetMenuEntry> PluginPresets::getUserPresetEntries() const
{
    std::vector<PresetMenuEntry> entries;
    for (const auto& preset : userPresets)
        entries.push_back (makeEntry (preset, false));
    return entries;
}

PresetMenuEntry PluginPresets::getPresetEntry (const juce::Identifier& id) const
{
    const auto* preset = findPreset (id);

    if (preset == nullptr)
        return {};

    const auto isFactory = std::any_of (factoryPresets.begin(), factoryPresets.end(),
                                        [&] (const auto& factory) { return factory.identifier == preset->identifier; });
    return makeEntry (*preset, isFactory);
}

void PluginPresets::selectPreset (const juce::Identifier& id)
{
    const auto* preset = findPreset (id);
    const auto loaded = engine.getPluginDescription();

    if (preset != nullptr && loaded.has_value() && preset->pluginState.getPluginDescription().isDuplicateOf (*loaded))
    {
        currentPresetId = id;
        engine.setPluginState (preset->pluginState.getState());
        return;
    }

    currentPresetId = {};
}

velmora::Optional<juce::Identifier> PluginPresets::savePreset (const juce::String& name)
{
    const auto loaded = engine.getPluginDescription();

    if (! loaded.has_value())
        return {};

    juce::MemoryBlock block;
    engine.getPluginState (block);

    const auto identifier = juce::Uuid().toDashedString();
    userPresets.emplace_back (name, identifier, Model::PluginState (*loaded, block));
    writeUserPresets (*loaded);
    return juce::Identifier (identifier);
}

bool PluginPresets::renamePreset (const juce::Identifier& id, const juce::String& newName)
{
    auto preset = std::find_if (userPresets.begin(), userPresets.end(), [&] (const auto& p) { return id.isValid() && p.identifier == id.toString(); });

    if (preset == userPresets.end() || preset->name == newName)
        return false;

    preset->name = newName;

    // Without a loaded plug-in the renamed preset's own plug-in names the folder.
    const auto loaded = engine.getPluginDescription();
    writeUserPresets (loaded.has_value() ? *loaded : preset->pluginState.getPluginDescription());
    return true;
}

void PluginPresets::deletePreset (const juce::Identifier& id)
{
    auto preset = std::find_if (userPresets.begin(), userPresets.end(), [&] (const auto& p) { return id.isValid() && p.identifier == id.toString(); });

    if (preset == userPresets.end())
        return;

    const auto description = preset->pluginState.getPluginDescription();
    userPresets.erase (preset);

    // A preset that is gone cannot stay the selected one.
    if (currentPresetId == id)
        currentPresetId = {};

    // The file may have any name: every file of the user's folder that holds this preset goes.
    for (const auto& file : getUserPresetFolder (description).findChildFiles (juce::File::findFiles, false, "*"))
    {
        Model::PluginPreset stored;

        if (readPresetFile (file, stored) && stored.identifier == id.toString()
            && stored.pluginState.getPluginDescription().isDuplicateOf (description))
            file.deleteFile();
    }
}

void PluginPresets::writeUserPresets (const juce::PluginDescription& description)
{
    const auto folder = getUserPresetFolder (description);

    if (! folder.isDirectory())
        folder.createDirectory();

    for (const auto& preset : userPresets)
    {
        const auto file = presetFileIn (folder, preset.identifier);

        if (file == juce::File())
            continue;

        const auto stored = StoredForm<Model::PluginPreset>::toVar (preset);
        const auto written = Model::AtomicFileWriter::write (file, [&stored] (juce::OutputStream& out)
                                                             {
                                                                 stored.writeToStream (out);
                                                                 return true;
                                                             });

        // A preset read from a file of another name now lives in its own file: the old one would list it twice.
        if (written)
        {
            const auto source = userPresetFiles.find (preset.identifier);

            if (source != userPresetFiles.end() && source->second != file && source->second.getParentDirectory() == folder)
                source->second.deleteFile();

            userPresetFiles[preset.identifier] = file;
        }
    }
}

void PluginPresets::buildPresetMenu (juce::PopupMenu& menu, std::function<void (const juce::Identifier&)> onSelect) const
{
    int itemId = 0;

    const auto addEntries = [&] (juce::PopupMenu& target, const std::vector<PresetMenuEntry>& entries)
    {
        for (const auto& entry : entries)
        {
            juce::PopupMenu::Item item (entry.name);
            item.itemID = ++itemId;
            item.isEnabled = true;
            item.isTicked = entry.isTicked;
            item.action = [onSelect, id = entry.id]
            {
                if (onSelect)
                    onSelect (id);
            };
            target.addItem (std::move (item));
        }
    };

    juce::PopupMenu factoryMenu;
    addEntries (factoryMenu, getFactoryPresetEntries());
    menu.addSubMenu (TRANS ("labelFactoryPresetSubMenu"), factoryMenu, true);

    auto userEntries = getUserPresetEntries();
    std::stable_sort (userEntries.begin(), userEntries.end(),
                      [] (const auto& a, const auto& b) { return a.name.compareNatural (b.name, false) < 0; });
    addEntries (menu, userEntries);
}
} // namespace velmora::Lirado
