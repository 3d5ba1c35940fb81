/*
 * Holds the application's preferences as properties on one tree node and moves them, together with
 * the mixer's state, to and from a compressed file. Saving works on a stamped copy of the node.
 * Loading reads a separate node, checks its name and version, upgrades it step by step, replaces
 * out-of-range numbers and only then copies it into the live node, so a refused file changes
 * nothing. Beside that, the location of the library folder is kept in a small text file, from
 * which it can be found again when the settings file is damaged. The last part turns the
 * enumerations into stored texts and back.
 */
#include "model/Settings.h"

#include "model/AtomicFileWriter.h"
#include "model/ListenerCalls.h"
#include "model/Mixer.h"
#include "model/SettingsIdentifiers.h"
#include "model/StateIdentifiers.h"
#include "model/StoredTreeReader.h"

#include "musictheory/SemanticVersion.h"

#include <cmath>
#include <cstring>

namespace velmora::Lirado::Model
{
namespace
{
using velmora::MusicTheory::SemanticVersion;

// A settings file holds preferences and a few XML documents; anything this large is not one.
constexpr size_t maximumSettingsFileBytes = 16 * 1024 * 1024;

SemanticVersion versionOf (const char* text) { return SemanticVersion::fromString (text); }

/** The library folder that the bytes of a settings file still name, read as far as they decompress:
    the property is found by its name and read as the tree's writer wrote it (the name, its zero,
    then the value). An invalid file when none is found. */
juce::File findLibraryDirectoryInBytes (const juce::File& settingsFile)
{
    juce::FileInputStream in (settingsFile);

    if (! in.openedOk())
        return {};

    juce::MemoryBlock bytes;
    {
        // The decompressor borrows the file stream (false: it does not delete it), so the stream
        // must outlive this block.
        juce::GZIPDecompressorInputStream decompressor (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
        juce::HeapBlock<char> block (65536);

        // A damaged stream ends wherever the damage begins; what came before it is kept.
        while (bytes.getSize() < maximumSettingsFileBytes)
        {
            const auto count = decompressor.read (block.get(), 65536);

            if (count <= 0)
                break;

            bytes.append (block.get(), (size_t) count);
        }
    }

    const juce::String name (SettingsIDs::libraryDirectory.toString());
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    // Comparing the zero as well keeps a longer name that merely starts with this one from
    // matching.
    const auto nameBytes = (size_t) name.getNumBytesAsUTF8() + 1; // with its terminating zero

    // The strict comparison leaves at least one byte for the value and keeps the subtraction below
    // from wrapping around. With 100 bytes and a nameBytes of 17, the last start tried is 82,
    // which leaves 1 byte. Empty data gives no round at all.
    for (size_t at = 0; at + nameBytes < size; ++at)
    {
        if (std::memcmp (data + at, name.toRawUTF8(), nameBytes) != 0)
            continue;

        // Reads in place without copying, so the bytes must stay unchanged while the value is
        // read.
        juce::MemoryInputStream value (data + at + nameBytes, size - at - nameBytes, false);
        const auto stored = juce::var::readFromStream (value);

        // The name may also turn up inside other data. A match whose value is not a text with an
        // absolute path is passed over, and the search goes on at the next byte.
        if (stored.isString() && juce::File::isAbsolutePath (stored.toString()))
            return juce::File (stored.toString());
    }

    return {};
}

// Steps of the upgrade chain: each runs when the working version is older than its own, then sets
// the working version to its own. The chain must end at the current version.
struct UpgradeStep
{
    // The version a tree has reached once apply has run, not the version it comes from.
    const char* version;
    void (*apply) (juce::ValueTree& node);
};

void noChange (juce::ValueTree&) {}

void upgradeTo110Beta1 (juce::ValueTree& node)
{
    // Overwrites whatever the file held under this name; the line below leaves its property
    // present but with a void value.
    node.setProperty (SettingsIDs::showWelcomeScreenOnStartup, true, nullptr);
    node.setProperty (SettingsIDs::lastOpenedProjectLibraryId, juce::var(), nullptr);
}

void upgradeTo110 (juce::ValueTree& node)
{
    node.removeProperty (SettingsIDs::libraryDirectory_beta, nullptr);
}

// Must stay in ascending order: a step placed after a higher version would be skipped, because the
// working version has passed it by then.
const UpgradeStep upgradeSteps[] = {
    { "1.0.0", noChange },
    { "1.0.1", noChange },
    { "1.0.2", noChange },
    { "1.0.3", noChange },
    { "1.1.0-beta.1", upgradeTo110Beta1 },
    { "1.1.0-beta.2", noChange },
    { "1.1.0-beta.3", noChange },
    { "1.1.0", upgradeTo110 },
    { "1.1.1", noChange },
    { "1.1.2", noChange },
    { "1.2.0", noChange },
    // Files of 1.2.0 and 1.2.1 need no change; this step lets the chain reach the current version.
    { Settings::currentApplicationVersion, noChange },
};

void log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

// Copies every property of `source` into `destination`, in `source`'s order. Outside the undo
// history: a loaded file is the starting point, not something the user may undo.
void copyProperties (const juce::ValueTree& source, juce::ValueTree& destination)
{
    // Merges rather than replaces: a property that the source lacks keeps its value in the
    // destination, and child nodes are not copied.
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        destination.setProperty (name, source.getProperty (name), nullptr);
    }
}
} // namespace

// The last argument true asks for the default to be written into the node, so that such a
// preference is in the file even when the user never touched it. Working out the default library
// folder calls getApplicationDataDirectory, which creates that directory, so building this object
// can touch the disk.
Settings::Settings (juce::ValueTree settingsNode, juce::UndoManager* undo)
    : ModelObject (std::move (settingsNode), undo),
      language (getTree(), SettingsIDs::language, undo, Language::english, true),
      showWelcomeScreenOnStartup (getTree(), SettingsIDs::showWelcomeScreenOnStartup, undo, true, true),
      showWhatsNewScreenOnStartup (getTree(), SettingsIDs::showWhatsNewScreenOnStartup, undo, true, true),
      followPlayCursorOnStepSizeChange (getTree(), SettingsIDs::followPlayCursorOnStepSizeChange, undo, false, true),
      restartPlaybackOnLoopStartChange (getTree(), SettingsIDs::restartPlaybackOnLoopStartChange, undo, true, true),
      restoreAllParametersWhenLoadingBookmark (getTree(), SettingsIDs::restoreAllParametersWhenLoadingBookmark, undo, false, true),
      updateAllParametersOfSelectedBookmark (getTree(), SettingsIDs::updateAllParametersOfSelectedBookmark, undo, true, true),
      autoPrelistenWhileChordEditing (getTree(), SettingsIDs::autoPrelistenWhileChordEditing, undo, true, true),
      continuePlaybackFromLastStopPosition (getTree(), SettingsIDs::continuePlaybackFromLastStopPosition, undo, false, true),
      chordBarMode (getTree(), SettingsIDs::chordBarMode, undo, ChordBarMode::scrolling, true),
      colourTheme (getTree(), SettingsIDs::colourTheme, undo, ColourTheme::dark, true),
      newColourTheme (getTree(), SettingsIDs::newColourTheme, undo, ColourTheme::dark, true),
      tuningFrequency (getTree(), SettingsIDs::tuningFrequency, undo, velmora::MusicTheory::Frequency (defaultTuningFrequencyInHz), true),
      noteLevelWhenScrubbing (getTree(), SettingsIDs::noteLevelWhenScrubbing, undo, defaultNoteLevelWhenScrubbing, true),
      libraryDirectory (getTree(), SettingsIDs::libraryDirectory, undo, getApplicationDataDirectory().getChildFile ("Library"), true),
      storeOriginalAudioFileInLibrary (getTree(), SettingsIDs::storeOriginalAudioFileInLibrary, undo, true, true),
      exportOriginalAudioFile (getTree(), SettingsIDs::exportOriginalAudioFile, undo, true, true),
      defaultMidiApp (getTree(), SettingsIDs::defaultMidiApp, undo, juce::String(), true),
      chordProApp (getTree(), SettingsIDs::chordProApp, undo, juce::String(), true),
      audioDeviceManagerState (getTree(), SettingsIDs::audioDeviceManagerState, undo),
      useSystemAudioDevices (getTree(), SettingsIDs::useSystemAudioDevices, undo, true, true),
      keyPressMapping (getTree(), SettingsIDs::keyPressMapping, undo),
      lastOpenDirectory (getTree(), SettingsIDs::lastOpenDirectory, undo),
      lastExportDirectory (getTree(), SettingsIDs::lastExportDirectory, undo),
      lastLeadsheetExportSettings (getTree(), SettingsIDs::lastLeadsheetExportSettings, undo),
      lastOpenedProjectLibraryId (getTree(), SettingsIDs::lastOpenedProjectLibraryId, undo),
      lastShownLatestVersion (getTree(), SettingsIDs::lastShownLatestVersion, undo),
      dynamicContentEndpoint (getTree(), SettingsIDs::dynamicContentEndpoint, undo),
      lastMainWindowBounds (getTree(), SettingsIDs::lastMainWindowBounds, undo),
      pluginWindowIsAlwaysOnTop (getTree(), SettingsIDs::pluginWindowIsAlwaysOnTop, undo, false),
      isPluginWindowCollapsed (getTree(), SettingsIDs::isPluginWindowCollapsed, undo, false),
      defaultPluginDescription (getTree(), SettingsIDs::defaultPluginDescription, undo),
      pluginSearchPath (getTree(), SettingsIDs::pluginSearchPath, undo),
      knownPluginList (getTree(), SettingsIDs::knownPluginList, undo),
      searchForAmplitubeOnStartup (getTree(), SettingsIDs::searchForAmplitubeOnStartup, undo, true, true)
{
    // Changes of these properties arrive in modelPropertyChanged, which hands them to the
    // listeners. A further preference that listeners are to hear of in this way has to be added
    // here.
    listenTo (language, followPlayCursorOnStepSizeChange, restartPlaybackOnLoopStartChange, chordBarMode,
              tuningFrequency, noteLevelWhenScrubbing, knownPluginList);
}

Settings::~Settings() = default;

void Settings::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Settings::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void Settings::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    velmora::callListenersLastFirst (listeners, [&property] (Listener& listener) { listener.settingsPropertyChanged (property); });
}

bool Settings::save (juce::OutputStream& out, Mixer& mixer)
{
    // The name, the version and the mixer go into a copy, so the live node gets no extra
    // properties or child and its listeners hear nothing of a save.
    auto copy = getTree().createCopy();
    copy.setProperty (SettingsIDs::app, applicationName, nullptr);
    copy.setProperty (SettingsIDs::appVersion, currentApplicationVersion, nullptr);
    // A node can have only one parent, so the mixer's node goes in as a copy and stays where it
    // is.
    copy.appendChild (getTreeOf (mixer).createCopy(), nullptr);

    juce::MemoryOutputStream uncompressed;
    copy.writeToStream (uncompressed);

    // Compress into memory first so that a failure of the caller's stream is seen in one place.
    juce::MemoryOutputStream compressed;
    {
        // The compressor holds data back until it is flushed. The block also ends its life before
        // the compressed bytes are read, so nothing can follow later. Level -1 means the default
        // compression of zlib.
        juce::GZIPCompressorOutputStream gzip (compressed, -1);

        if (! gzip.write (uncompressed.getData(), uncompressed.getDataSize()))
            return false;

        gzip.flush();
    }

    // The first bytes reach the caller's stream here, so a failure while compressing leaves it
    // untouched.
    if (! out.write (compressed.getData(), compressed.getDataSize()))
        return false;

    out.flush();
    return true;
}

std::vector<Settings::StoredRange> Settings::getStoredRanges()
{
    // Both limits belong to the range: a note level of exactly 0.0 or 1.0 is kept, while 1.5 is
    // replaced by the default rather than cut to 1.0.
    return {
        { SettingsIDs::tuningFrequency, lowestTuningFrequencyInHz, highestTuningFrequencyInHz, defaultTuningFrequencyInHz },
        { SettingsIDs::noteLevelWhenScrubbing, 0.0, 1.0, defaultNoteLevelWhenScrubbing },
    };
}

bool Settings::load (juce::InputStream& in, Mixer& mixer)
{
    StoredTreeReader::Limits limits;
    limits.maximumBytes = maximumSettingsFileBytes;
    auto node = StoredTreeReader::readFromGZIPStream (in, limits);

    // Each refusal in this method comes before the first write to the live node or the mixer, so
    // after false both are as they were.
    if (! node.isValid() || ! node.hasType (SettingsIDs::SETTINGS))
        return false;

    // The two stamps describe the file, not the preferences. They are taken out here so that
    // copyProperties does not carry them into the live node; save writes fresh ones into its copy.
    const auto appName = node.getProperty (SettingsIDs::app).toString();
    const auto fileVersion = SemanticVersion::fromString (node.getProperty (SettingsIDs::appVersion).toString().toStdString());
    node.removeProperty (SettingsIDs::app, nullptr);
    node.removeProperty (SettingsIDs::appVersion, nullptr);

    // A version equal to a default-made SemanticVersion counts as no version, since the upgrade
    // chain would have no starting point.
    if (appName != applicationName || fileVersion == SemanticVersion())
        return false;

    const auto currentVersion = versionOf (currentApplicationVersion);

    if (fileVersion < currentVersion)
    {
        log ("Settings file was written with application version '" + juce::String (fileVersion.toString())
             + "', application is version '" + juce::String (currentVersion.toString()) + "'");

        auto version = fileVersion;

        // A file of 1.0.3 skips the first four steps, takes upgradeTo110Beta1 at 1.1.0-beta.1 and
        // upgradeTo110 at 1.1.0, and passes through the rest unchanged. A file of 1.1.0 starts at
        // 1.1.1 and so meets neither function.
        for (const auto& step : upgradeSteps)
        {
            const auto stepVersion = versionOf (step.version);

            if (version < stepVersion)
            {
                step.apply (node);
                version = stepVersion;
            }
        }

        // Speaks up when the table ends below the current version, as it would if its last entry
        // were a fixed older number. Loading goes on all the same.
        if (version < currentVersion)
            log ("Could not update settings to current application version!");
    }
    else if (fileVersion > currentVersion)
    {
        // No step applies to a newer file; its properties are taken as they stand.
        log ("Settings file was written with a newer application version!");
    }

    // A number the preferences never set (a tuning of 2^31 Hz) would play and show the song wrong:
    // it reads as its default.
    for (const auto& range : getStoredRanges())
    {
        // A missing number is not filled in here: the copy below then leaves the live value alone.
        if (! node.hasProperty (range.property))
            continue;

        const auto stored = node[range.property];
        // The property reads a text or a bool as a number too; anything else reads as its default.
        const auto isReadAsNumber = stored.isDouble() || stored.isInt() || stored.isInt64() || stored.isBool() || stored.isString();
        // A stored text "0.5" becomes 0.5 and a stored true becomes 1.0, and both are then held
        // against the range like any number.
        const auto number = static_cast<double> (stored);

        // The test for finite numbers is needed beside the limits: NaN compares false with both of
        // them and would otherwise pass as being in range.
        if (! isReadAsNumber || ! std::isfinite (number) || number < range.minimum || number > range.maximum)
        {
            log ("Settings: the stored " + range.property.toString() + " " + stored.toString() + " lies outside "
                 + juce::String (range.minimum) + " to " + juce::String (range.maximum) + "; the default is used");
            // Corrected in the loaded node, before the copy, so that listeners of the live node
            // never see the bad value.
            node.setProperty (range.property, range.defaultValue, nullptr);
        }
    }

    // Has to come after the upgrade and the range check, and before the theme is set below, which
    // reads newColourTheme from the live node. The mixer child stays behind, as only properties
    // are copied.
    copyProperties (node, getTree());

    // A ValueTree is a handle to shared data, so writing through this local variable changes the
    // mixer itself.
    auto mixerNode = getTreeOf (mixer);
    const auto storedMixer = node.getChildWithName (StateIDs::MIXER);

    // A file without a mixer node leaves the mixer as it is and still counts as loaded.
    if (storedMixer.isValid())
        copyProperties (storedMixer, mixerNode);

    // Through the node rather than the property, whose set() would record an undo step.
    getTree().setProperty (SettingsIDs::colourTheme, StoredForm<ColourTheme>::toVar (newColourTheme.get()), nullptr);
    return true;
}

bool Settings::saveToFile (const juce::File& file, Mixer& mixer, juce::String* failure)
{
    // Once the flag is set, this object writes no settings file any more. The caller gets false,
    // and the failure text is left as it was.
    if (fileHandedOver)
        return false;

    return AtomicFileWriter::write (file, [this, &mixer] (juce::OutputStream& out) { return save (out, mixer); }, failure);
}

bool Settings::loadFromFile (const juce::File& file, Mixer& mixer)
{
    // With no file there is nothing to load: the preferences keep their present values, and the
    // caller learns of it through false.
    if (! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return false;

    return load (in, mixer);
}

juce::File Settings::getApplicationDataDirectory()
{
    const auto directory = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                               .getChildFile ("velmora")
                               .getChildFile ("Lirado");
    // Created on each call, so the paths built on this directory have a parent to be written into.
    // The result is not acted on, and the path is returned even when the directory could not be
    // made.
    [[maybe_unused]] const auto result = directory.createDirectory();
    return directory;
}

juce::File Settings::getSettingsFile()
{
    return getApplicationDataDirectory().getChildFile ("Lirado.settings");
}

juce::File Settings::getPluginPresetsDirectory()
{
    return getApplicationDataDirectory().getChildFile ("PluginPresets");
}

juce::File Settings::getTempDirectory()
{
    return getApplicationDataDirectory().getChildFile ("Temp");
}

juce::File Settings::getLibraryLocationRecordFile()
{
    return getApplicationDataDirectory().getChildFile ("LibraryLocation");
}

bool Settings::recordLibraryLocation (const juce::File& folder)
{
    const auto record = getLibraryLocationRecordFile();
    const auto text = folder.getFullPathName() + "\n";

    // Spares the disk a write when the record already names this folder. A missing record reads as
    // empty text, which differs from the text here because of its line end, so it is written.
    if (record.loadFileAsString() == text)
        return true;

    // Plain UTF-8 without a byte order mark and with the line end left as it is; a converted line
    // end would make the comparison above fail every time.
    return AtomicFileWriter::write (record, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); });
}

juce::Array<juce::File> Settings::findKnownLibraryDirectories (const juce::File& damagedSettings)
{
    juce::Array<juce::File> found;

    // The folder named by the settings file comes first and the recorded one second; when both are
    // the same it is listed once. Neither is checked for existence, so the caller must do that.
    if (const auto named = findLibraryDirectoryInBytes (damagedSettings); named != juce::File())
        found.add (named);

    // Trimming takes off the line end that recordLibraryLocation adds. A missing record gives
    // empty text, which is no absolute path and adds nothing.
    const auto recorded = getLibraryLocationRecordFile().loadFileAsString().trim();

    if (juce::File::isAbsolutePath (recorded))
        found.addIfNotAlreadyThere (juce::File (recorded));

    return found;
}
} // namespace velmora::Lirado::Model

namespace velmora
{
using Lirado::Model::Settings;

juce::var StoredForm<Settings::Language>::toVar (Settings::Language value)
{
    // The number of the enumeration is passed with the list, so the texts must stand in the
    // enumeration's order, with "de" belonging to number 1. fromVar needs the same list, or a
    // saved language would come back as another one.
    return writeEnumerationText (static_cast<int> (value), { "", "de" });
}

Settings::Language StoredForm<Settings::Language>::fromVar (const juce::var& stored)
{
    return static_cast<Settings::Language> (readEnumerationText (stored, { "", "de" }));
}

juce::var StoredForm<Settings::ChordBarMode>::toVar (Settings::ChordBarMode value)
{
    // A new mode needs its text at the matching place in both lists. Changing a text already in
    // use would cut off the files that hold it.
    return writeEnumerationText (static_cast<int> (value), { "", "scrolling", "scrollingXL" });
}

Settings::ChordBarMode StoredForm<Settings::ChordBarMode>::fromVar (const juce::var& stored)
{
    return static_cast<Settings::ChordBarMode> (readEnumerationText (stored, { "", "scrolling", "scrollingXL" }));
}

juce::var StoredForm<Settings::ColourTheme>::toVar (Settings::ColourTheme value)
{
    // load also uses this form directly when it writes colourTheme into the node, so both ways of
    // storing a theme give the same text.
    return writeEnumerationText (static_cast<int> (value), { "", "dark" });
}

Settings::ColourTheme StoredForm<Settings::ColourTheme>::fromVar (const juce::var& stored)
{
    return static_cast<Settings::ColourTheme> (readEnumerationText (stored, { "", "dark" }));
}
} // namespace velmora
