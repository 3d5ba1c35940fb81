/*
 * Holds one plug-in's user and factory presets in memory and carries changes of the user presets
 * over to files. reload fills both lists; saving, renaming and deleting change the user list at
 * once and queue the file work for the Writer's thread. As the disk can lag behind, queued changes
 * are also recorded per folder and laid over what a reload reads. Lists, selection and records
 * have no lock and belong to the calling thread; queued changes work on their own copies. After
 * another plug-in is loaded, reload must run before a save, which writes the whole list into the
 * loaded plug-in's folder.
 */
#include "plugins/PluginPresets.h"

#include "library/LocalAudioFormatReaderFactory.h"
#include "model/AtomicFileWriter.h"
#include "plugins/PluginSearch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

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
    // The identifier is the key for finding, writing and deleting a preset, and a juce::Identifier
    // must not be made from an empty string, so content without one does not count as a preset.
    return preset.identifier.isNotEmpty();
}

// Gives the file a preset is written to, named after its identifier and not its display name, so a
// rename keeps the file. An identifier that would lead anywhere but directly into `folder` gives
// an empty File, and writeUserPresets skips that preset.
juce::File presetFileIn (const juce::File& folder, const juce::String& identifier)
{
    const auto file = folder.getChildFile (makeLegalSingleFileName (identifier));
    return file.getParentDirectory() == folder ? file : juce::File();
}
} // namespace

// Looks at every file directly in `folder`, whatever its name, and keeps the presets whose stored
// plug-in is a duplicate of `description`. That test is needed because the folder comes from the
// descriptive name alone, which two plug-ins may share. `sourceFiles`, when given, receives the
// file each kept preset came from.
std::vector<Model::PluginPreset> readPresetsForPlugin (const juce::PluginDescription& description, const juce::File& folder,
                                                      std::map<juce::String, juce::File>* sourceFiles)
{
    std::vector<Model::PluginPreset> presets;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        Model::PluginPreset preset;

        if (readPresetFile (file, preset) && preset.pluginState.getPluginDescription().isDuplicateOf (description))
        {
            // Must come before the move below, which may leave the identifier empty. emplace keeps
            // the first file when two files hold the same identifier.
            if (sourceFiles != nullptr)
                sourceFiles->emplace (preset.identifier, file);

            presets.push_back (std::move (preset));
        }
    }

    return presets;
}

//==============================================================================
/** Runs the changes of the preset files one after another on a thread of its own. What the changes
    share (which file each preset was read from) lives on that thread alone. */
class PluginPresets::Writer
{
public:
    /** Identifier → the file the preset was read from or written to. [the writer's thread] */
    using SourceFiles = std::map<juce::String, juce::File>;
    using Change = std::function<void (SourceFiles&)>;

    Writer() : thread ([this] { run(); }) {}

    /** Makes every change asked for, then ends the thread. */
    ~Writer()
    {
        {
            // `stopping` is set under the lock so that the thread cannot check its wait condition
            // just before the change and then miss the wake-up.
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }

        changed.notify_all();
        thread.join();
    }

    /** Queues `change` after those before; its number. [message thread] */
    std::uint64_t add (Change change)
    {
        std::uint64_t number = 0;
        {
            const std::lock_guard<std::mutex> guard (lock);
            queue.push_back (std::move (change));
            // Numbers start at 1 and follow the queue's order, so comparing one with `made` tells
            // whether that change is done: with three asked for and two made, numbers 1 and 2 are
            // done and 3 is waiting or running.
            number = ++asked;
        }

        changed.notify_all();
        return number;
    }

    /** True once the change numbered `number` and those before it have been made. */
    bool hasMade (std::uint64_t number)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return made >= number;
    }

    /** True once every change asked for has been made, within `timeoutMs` (negative: no limit). */
    bool waitForAll (int timeoutMs)
    {
        std::unique_lock<std::mutex> guard (lock);
        const auto done = [this] { return made >= asked; };

        if (timeoutMs < 0)
        {
            changed.wait (guard, done);
            return true;
        }

        // A timeout of 0 only tests the condition, and the result is false when changes are still
        // outstanding at the end of the wait.
        return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), done);
    }

private:
    void run()
    {
        // Local to the thread and handed to each change by reference, so it needs no lock.
        SourceFiles sources;

        for (;;)
        {
            Change change;
            {
                std::unique_lock<std::mutex> guard (lock);
                changed.wait (guard, [this] { return ! queue.empty() || stopping; });

                // Reached with an empty queue only when stopping, so changes queued before the
                // destructor ran are still carried out.
                if (queue.empty())
                    return;

                change = std::move (queue.front());
                queue.pop_front();
            }

            // Runs without the lock, so that add and hasMade on the message thread never wait for
            // the disk.
            change (sources);

            {
                const std::lock_guard<std::mutex> guard (lock);
                // Counted only after the change has returned; counting it when it leaves the queue
                // would let waitForAll report success while a file is still being written.
                ++made;
            }

            changed.notify_all();
        }
    }

    // Guards the queue, both counters and `stopping`.
    std::mutex lock;
    // Serves both the thread waiting for work and callers waiting for completion, which is why it
    // is signalled with notify_all: notify_one could wake the wrong one.
    std::condition_variable changed;
    std::deque<Change> queue;
    std::uint64_t asked = 0;
    std::uint64_t made = 0;
    bool stopping = false;
    // Declared last so that the lock, the queue and the counters are initialised before run()
    // starts using them.
    std::thread thread;
};

//==============================================================================
PluginPresets::PluginPresets (ControllerEngine& engineToUse, juce::File userRootFolder, juce::File factoryRootFolder)
    : engine (engineToUse),
      userRoot (std::move (userRootFolder)),
      factoryRoot (std::move (factoryRootFolder)),
      writer (std::make_unique<Writer>())
{
}

// Defined here because destroying the unique_ptr needs the complete Writer type. It blocks until
// the queued file changes have been made.
PluginPresets::~PluginPresets() = default;

bool PluginPresets::waitForPendingWrites (int timeoutMs)
{
    if (! writer->waitForAll (timeoutMs))
        return false;

    // With nothing left in the queue, the records have nothing more to add to what a reload reads.
    pendingChanges.clear();
    return true;
}

// Creates an empty record at the first use of a folder. The key is the folder and not the plug-in,
// so plug-ins sharing a folder share its record.
PluginPresets::PendingChanges& PluginPresets::pendingChangesIn (const juce::File& folder)
{
    return pendingChanges[folder.getFullPathName()];
}

// Brings a list just read from `folder` up to date with changes the writer has yet to make.
// Without it, a preset deleted a moment ago would reappear after a reload, and one just saved
// would be absent.
void PluginPresets::applyPendingChanges (const juce::File& folder, std::vector<Model::PluginPreset>& presets)
{
    const auto found = pendingChanges.find (folder.getFullPathName());

    if (found == pendingChanges.end())
        return;

    if (writer->hasMade (found->second.lastChange))
    {
        pendingChanges.erase (found);
        return;
    }

    const auto& pending = found->second;
    presets.erase (std::remove_if (presets.begin(), presets.end(), [&] (const auto& p) { return pending.deleted.count (p.identifier) > 0; }),
                   presets.end());

    // A recorded preset replaces the one read, as the file may still hold the older version: after
    // renaming "Clean" to "Crunch" the disk can still say "Clean" while the list must show
    // "Crunch".
    for (const auto& preset : pending.written)
    {
        const auto same = std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.identifier == preset.identifier; });

        if (same != presets.end())
            *same = preset;
        else
            presets.push_back (preset);
    }
}

juce::File PluginPresets::getUserPresetFolder (const juce::PluginDescription& description) const
{
    return userRoot.getChildFile (makeLegalSingleFileName (description.descriptiveName));
}

juce::File PluginPresets::getFactoryPresetFolder (const juce::PluginDescription& description) const
{
    return factoryRoot.getChildFile (makeLegalSingleFileName (description.descriptiveName));
}

// Replaces both lists, so pointers from findPreset are invalid afterwards. The selected identifier
// is left as it is. Only the user folder's source files are collected, since factory presets are
// never written or deleted here.
void PluginPresets::reload (const juce::PluginDescription& description)
{
    const auto folder = getUserPresetFolder (description);
    Writer::SourceFiles read;
    userPresets = readPresetsForPlugin (description, folder, &read);
    applyPendingChanges (folder, userPresets);
    factoryPresets = readPresetsForPlugin (description, getFactoryPresetFolder (description));

    // After the changes asked for before: those may still move files of the folder as they were read.
    writer->add ([read = std::move (read)] (Writer::SourceFiles& sources) { sources = read; });
}

// Searches the user presets before the factory ones. The pointer leads into the list itself and
// holds only until that list changes.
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

// Applies a preset only when it was stored for the plug-in now loaded, as a state means nothing to
// a different plug-in. In every other case, such as a null or unknown identifier or no loaded
// plug-in, the selection is cleared and the plug-in's state stays untouched.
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

// Stores the plug-in's present state under a fresh UUID, so equal names can coexist. It returns
// once the write is queued, does not select the new preset, and gives an empty result when no
// plug-in is loaded.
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

    // Factory presets are not searched, so they cannot be renamed, and an unchanged name causes no
    // write.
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

    // Copied before the erase, which destroys the preset; the folder and the queued change still
    // need it.
    const auto description = preset->pluginState.getPluginDescription();
    userPresets.erase (preset);

    // A preset that is gone cannot stay the selected one.
    if (currentPresetId == id)
        currentPresetId = {};

    const auto folder = getUserPresetFolder (description);
    auto& pending = pendingChangesIn (folder);
    const auto identifier = id.toString();
    // An identifier is recorded as either deleted or written, not both: it leaves `written` here,
    // and writeUserPresets takes it out of `deleted`. Otherwise applyPendingChanges would remove
    // the preset and then add it again.
    pending.deleted.insert (identifier);
    pending.written.erase (std::remove_if (pending.written.begin(), pending.written.end(), [&] (const auto& p) { return p.identifier == identifier; }),
                          pending.written.end());

    // The file may have any name: every file of the user's folder that holds this preset goes.
    pending.lastChange = writer->add ([folder, identifier, description] (Writer::SourceFiles& sources)
                                      {
                                          for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
                                          {
                                              Model::PluginPreset stored;

                                              if (readPresetFile (file, stored) && stored.identifier == identifier
                                                  && stored.pluginState.getPluginDescription().isDuplicateOf (description))
                                                  file.deleteFile();
                                          }

                                          sources.erase (identifier);
                                      });
}

// Queues a write of every user preset, not just the changed one, into the folder of `description`.
// The presets are turned into bytes here, on the calling thread, so the writer's thread never
// reads `userPresets` while it is being changed.
void PluginPresets::writeUserPresets (const juce::PluginDescription& description)
{
    const auto folder = getUserPresetFolder (description);

    struct Item
    {
        juce::String identifier;
        juce::File file;
        juce::MemoryBlock content;
    };

    std::vector<Item> items;
    auto& pending = pendingChangesIn (folder);

    for (const auto& preset : userPresets)
    {
        const auto file = presetFileIn (folder, preset.identifier);

        if (file == juce::File())
            continue;

        juce::MemoryOutputStream out;
        StoredForm<Model::PluginPreset>::toVar (preset).writeToStream (out);
        items.push_back ({ preset.identifier, file, out.getMemoryBlock() });

        pending.deleted.erase (preset.identifier);
        const auto same = std::find_if (pending.written.begin(), pending.written.end(), [&] (const auto& p) { return p.identifier == preset.identifier; });

        if (same != pending.written.end())
            *same = preset;
        else
            pending.written.push_back (preset);
    }

    pending.lastChange = writer->add ([folder, items = std::move (items)] (Writer::SourceFiles& sources)
                                      {
                                          if (! folder.isDirectory())
                                              folder.createDirectory();

                                          for (const auto& item : items)
                                          {
                                              // The result matters below: the old file goes only
                                              // after the new one is written, so a failed write
                                              // still leaves the preset on disk.
                                              const auto written = Model::AtomicFileWriter::write (item.file, [&item] (juce::OutputStream& out)
                                                                                                   { return out.write (item.content.getData(), item.content.getSize()); });

                                              // A preset read from a file of another name now lives in its own file: the old
                                              // one would list it twice.
                                              if (written)
                                              {
                                                  const auto source = sources.find (item.identifier);

                                                  // For example, a preset read from "Old lead" is
                                                  // written to the file named after its identifier,
                                                  // and then "Old lead" is deleted. The folder check
                                                  // spares files outside the folder being written.
                                                  if (source != sources.end() && source->second != item.file && source->second.getParentDirectory() == folder)
                                                      source->second.deleteFile();

                                                  sources[item.identifier] = item.file;
                                              }
                                          }
                                      });
}

void PluginPresets::buildPresetMenu (juce::PopupMenu& menu, std::function<void (const juce::Identifier&)> onSelect) const
{
    // Counts on through the submenu and the main menu, so identifiers are unique: three factory
    // presets get 1 to 3 and the user presets start at 4. Zero is never used, as JUCE returns it
    // for a menu closed without a choice.
    int itemId = 0;

    const auto addEntries = [&] (juce::PopupMenu& target, const std::vector<PresetMenuEntry>& entries)
    {
        for (const auto& entry : entries)
        {
            juce::PopupMenu::Item item (entry.name);
            item.itemID = ++itemId;
            item.isEnabled = true;
            item.isTicked = entry.isTicked;
            // Captures copies, because the action runs when the user chooses, after this method
            // and its entries are gone.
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

    // Sorts a copy, so the order of `userPresets` stays as it is. Natural comparison ignoring case
    // puts "Lead 2" before "lead 10", and equal names keep their list order.
    auto userEntries = getUserPresetEntries();
    std::stable_sort (userEntries.begin(), userEntries.end(),
                      [] (const auto& a, const auto& b) { return a.name.compareNatural (b.name, false) < 0; });
    addEntries (menu, userEntries);
}
} // namespace velmora::Lirado
