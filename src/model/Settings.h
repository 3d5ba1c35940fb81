#pragma once

#include "model/ConstrainedModelProperty.h"
#include "model/LeadsheetExportSettings.h"
#include "model/ModelObject.h"
#include "model/ModelProperty.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/PluginState.h"
#include "model/ReadClampedModelProperty.h"
#include "model/XmlProperty.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::Lirado::Model
{
class Mixer;

/** Every user preference of the application, as typed properties of the "SETTINGS" node under the
    model's root, and the application's data folders. Kept, together with the mixer's node, in
    one settings file that is written at shutdown and read back at start (with a version check and
    an upgrade chain for files of older versions). [message thread only] */
class Settings : public velmora::ModelObject,
                 public velmora::ModelPropertyListener
{
public:
    /** The language of the user interface (numbering fixed: it is stored). */
    enum class Language
    {
        english = 0,
        german = 1
    };

    /** How the chord bar shows the chords (numbering fixed: it is stored). */
    enum class ChordBarMode
    {
        normal = 0,
        scrolling = 1,
        scrollingXL = 2
    };

    /** The colour theme of the user interface (numbering fixed: it is stored). */
    enum class ColourTheme
    {
        light = 0,
        dark = 1
    };

    /** Told about changes of "language", "followPlayCursorOnStepSizeChange",
        "restartPlaybackOnLoopStartChange", "chordBarMode", "tuningFrequency",
        "noteLevelWhenScrubbing" and "knownPluginList". */
    class Listener
    {
    public:
        /** `property` (one of the seven above) changed. [message thread] */
        virtual void settingsPropertyChanged (velmora::ModelPropertySpec& property) = 0;

    protected:
        ~Listener() = default;
    };

    /** The application version written into settings files and compared with theirs. */
    static constexpr const char* currentApplicationVersion = "1.2.2";

    /** The application name written into settings files and required of them. */
    static constexpr const char* applicationName = "Lirado";

    /** Binds the properties to `settingsNode` (writing the defaults that are always written,
        outside the undo history), then listens to the seven forwarded properties.
        [message thread; allocates] */
    Settings (juce::ValueTree settingsNode, juce::UndoManager* undoManager);

    ~Settings() override;

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

    /** The lowest and highest tuning reference the preferences offer, and the default, in Hz. */
    static constexpr double lowestTuningFrequencyInHz = 400.0, highestTuningFrequencyInHz = 500.0, defaultTuningFrequencyInHz = 440.0;

    /** The default level of the notes sounded while scrubbing (linear). */
    static constexpr double defaultNoteLevelWhenScrubbing = 0.5;

    /** A stored number of the settings and the range the preferences give it. */
    struct StoredRange
    {
        juce::Identifier property;
        /** The range, ends included. */
        double minimum, maximum;
        /** What a stored number outside the range reads as: the property's default. */
        double defaultValue;
    };

    /** The numbers of the settings that the preferences set within a range: the tuning reference
        (lowestTuningFrequencyInHz to highestTuningFrequencyInHz) and the level of the notes sounded
        while scrubbing (0 to 1). [any thread; allocates] */
    static std::vector<StoredRange> getStoredRanges();

    /** Reads a settings file (gzip-compressed tree) from `in` and copies its properties into the
        settings and its mixer child into `mixer`, outside the undo history. A file that is not a
        Lirado settings file with a readable version, is truncated, damaged or too large is
        ignored as a whole and changes nothing. A number of getStoredRanges outside its range, or
        not a finite number, is not taken: it reads as its default (and is saved so).
        Returns true when the file was taken. [message thread; allocates; blocks on the stream] */
    bool load (juce::InputStream& in, Mixer& mixer);

    /** Writes the settings file: the settings node stamped with the application's name and
        version, with a copy of `mixer`'s node as its last child, gzip-compressed into `out` (not
        deleted). Returns false when the stream reported a failed write.
        [message thread; allocates; blocks on the stream] */
    bool save (juce::OutputStream& out, Mixer& mixer);

    /** Writes the settings file to `file` safely: into a temporary file beside it, which then
        replaces `file` only when everything was written; the old file stays intact otherwise.
        Returns true only on success; on failure `failure`, when given, receives the system's reason
        (see AtomicFileWriter::write). After `handOverFile` it writes nothing and returns false,
        leaving `failure` empty. [message thread; blocks on the file system] */
    bool saveToFile (const juce::File& file, Mixer& mixer, juce::String* failure = nullptr);

    /** From now on `saveToFile` writes nothing and returns false: a restart has handed the settings
        file to the new process, which may already have read it or written newer choices into it.
        Every writer of the file goes through `saveToFile`, so none of them writes it again.
        [message thread] */
    void handOverFile() noexcept { fileHandedOver = true; }

    /** True once `handOverFile` was called. [message thread] */
    bool isFileHandedOver() const noexcept { return fileHandedOver; }

    /** Says that `libraryDirectory` was not read from a settings file but recovered from what an
        earlier start left (a damaged settings file, the record of the library's place): a library
        there is the user's, but none is made where it cannot be reached. Not stored. [message thread] */
    void markLibraryDirectoryRecovered() noexcept { libraryDirectoryRecovered = true; }

    /** True once `markLibraryDirectoryRecovered` was called. [message thread] */
    bool isLibraryDirectoryRecovered() const noexcept { return libraryDirectoryRecovered; }

    /** Loads `file` when it exists (see load). Returns true when the file was taken.
        [message thread; blocks on the file system] */
    bool loadFromFile (const juce::File& file, Mixer& mixer);

    /** The application's data folder: the user's application data folder / "velmora" / "Lirado"
        (under ~/.config on Linux). Creates it, with missing parents, on every call and ignores
        failure. [any thread; touches the file system] */
    static juce::File getApplicationDataDirectory();

    /** The settings file: "Lirado.settings" in the application data folder. [any thread] */
    static juce::File getSettingsFile();

    /** The folder of stored plug-in presets: "PluginPresets" in the application data folder (not
        created here). [any thread] */
    static juce::File getPluginPresetsDirectory();

    /** The folder of temporary files: "Temp" in the application data folder (not created here).
        [any thread] */
    static juce::File getTempDirectory();

    /** "LibraryLocation" in the application data folder: the full path of the library folder last
        opened, kept apart from the settings file so that a damaged settings file does not lose the
        library. [any thread] */
    static juce::File getLibraryLocationRecordFile();

    /** Writes `folder` into the library-location record when it does not hold it already (the old
        record stays whole should the write fail). True when the record names `folder`.
        [any thread; touches the file system] */
    static bool recordLibraryLocation (const juce::File& folder);

    /** The library folders known to a start whose settings file `damagedSettings` cannot be read,
        the more trusted first: the one that the damaged file still names where its bytes can be
        read (a file cut short keeps what it held before the cut), then the one of the
        library-location record. Absolute paths only, no duplicates; whether they exist is not
        tested. [any thread; reads the disk; allocates] */
    static juce::Array<juce::File> findKnownLibraryDirectories (const juce::File& damagedSettings);

    /** Language of the user interface. Default english. */
    velmora::ModelProperty<Language> language;
    /** Show the welcome screen at start. Default true. */
    velmora::ModelProperty<bool> showWelcomeScreenOnStartup;
    /** Show the what's-new screen at start. Default true. */
    velmora::ModelProperty<bool> showWhatsNewScreenOnStartup;
    /** Move the view to the play cursor when the step size changes. Default false. */
    velmora::ModelProperty<bool> followPlayCursorOnStepSizeChange;
    /** Restart playback when the loop start changes. Default true. */
    velmora::ModelProperty<bool> restartPlaybackOnLoopStartChange;
    /** Restore every parameter when a bookmark is loaded. Default false. */
    velmora::ModelProperty<bool> restoreAllParametersWhenLoadingBookmark;
    /** Update every parameter of the selected bookmark. Default true. */
    velmora::ModelProperty<bool> updateAllParametersOfSelectedBookmark;
    /** Sound a chord while it is edited. Default true. */
    velmora::ModelProperty<bool> autoPrelistenWhileChordEditing;
    /** Start playback where it last stopped. Default false. */
    velmora::ModelProperty<bool> continuePlaybackFromLastStopPosition;
    /** How the chord bar shows chords. Default scrolling. */
    velmora::ModelProperty<ChordBarMode> chordBarMode;
    /** The colour theme in use. Default dark. */
    velmora::ModelProperty<ColourTheme> colourTheme;
    /** The colour theme chosen for the next start (copied into colourTheme by load). Default dark. */
    velmora::ModelProperty<ColourTheme> newColourTheme;
    /** Tuning reference (Hz). Default 440 Hz. */
    velmora::ModelProperty<velmora::MusicTheory::Frequency> tuningFrequency;
    /** Level of the notes sounded while scrubbing, linear 0 to 1. Default 0.5. */
    velmora::ReadClampedModelProperty<double, 0, 1> noteLevelWhenScrubbing;
    /** Folder of the song library. Default "Library" in the application data folder. */
    velmora::ModelProperty<juce::File> libraryDirectory;
    /** Copy a song's audio file into the library. Default true. */
    velmora::ModelProperty<bool> storeOriginalAudioFileInLibrary;
    /** Include the audio file in exports. Default true. */
    velmora::ModelProperty<bool> exportOriginalAudioFile;
    /** Program that opens exported MIDI files. Default empty. */
    velmora::ModelProperty<juce::String> defaultMidiApp;
    /** Program that converts ChordPro files. Default empty. */
    velmora::ModelProperty<juce::String> chordProApp;
    /** The audio device manager's state as XML. Default empty. */
    velmora::ModelProperty<velmora::XmlProperty> audioDeviceManagerState;
    /** Use the system's audio devices. Default true. */
    velmora::ModelProperty<bool> useSystemAudioDevices;
    /** The key mappings as XML. Default empty. */
    velmora::ModelProperty<velmora::XmlProperty> keyPressMapping;
    /** Folder last used to open a file. Default no file. */
    velmora::ModelProperty<juce::File> lastOpenDirectory;
    /** Folder last used to export. Default no file. */
    velmora::ModelProperty<juce::File> lastExportDirectory;
    /** The last lead-sheet export choices. Default ChordPro, opened after export. */
    velmora::ModelProperty<LeadsheetExportSettings> lastLeadsheetExportSettings;
    /** Library identifier of the project open at the last shutdown. Default empty. */
    velmora::ModelProperty<juce::String> lastOpenedProjectLibraryId;
    /** The latest version whose announcement was shown. Default empty. */
    velmora::ModelProperty<juce::String> lastShownLatestVersion;
    /** Address of the remote content service (tutorial videos, latest version). Default empty, which
        means no request is made; not written while it has its default. Only https addresses are used. */
    velmora::ModelProperty<juce::String> dynamicContentEndpoint;
    /** Bounds of the main window at the last shutdown (pixels). Default 0, 0, 0, 0. */
    velmora::ModelProperty<juce::Rectangle<int>> lastMainWindowBounds;
    /** The plug-in window stays on top. Default false. */
    velmora::ModelProperty<bool> pluginWindowIsAlwaysOnTop;
    /** The plug-in window is collapsed. Default false. */
    velmora::ModelProperty<bool> isPluginWindowCollapsed;
    /** The plug-in chosen by default. Default none. */
    velmora::ModelProperty<velmora::Optional<juce::PluginDescription>> defaultPluginDescription;
    /** Where plug-ins are searched. Default empty. */
    velmora::ModelProperty<juce::FileSearchPath> pluginSearchPath;
    /** The known plug-ins as XML. Default empty. */
    velmora::ModelProperty<velmora::XmlProperty> knownPluginList;
    /** Look for a particular amp-simulation plug-in at start. Default true. */
    velmora::ModelProperty<bool> searchForAmplitubeOnStartup;

    /** Forwards a change of one of the seven forwarded properties to the settings listeners, the
        last registered first. [message thread] */
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

private:
    juce::Array<Listener*> listeners;
    bool fileHandedOver = false;
    bool libraryDirectoryRecovered = false;
};
} // namespace velmora::Lirado::Model

namespace velmora
{
/** Stored as a void var for english, "de" for german; anything else reads as english. */
template <>
struct StoredForm<Lirado::Model::Settings::Language>
{
    static juce::var toVar (Lirado::Model::Settings::Language value);
    static Lirado::Model::Settings::Language fromVar (const juce::var& stored);
};

/** Stored as a void var for normal, else "scrolling" or "scrollingXL"; anything else reads as normal. */
template <>
struct StoredForm<Lirado::Model::Settings::ChordBarMode>
{
    static juce::var toVar (Lirado::Model::Settings::ChordBarMode value);
    static Lirado::Model::Settings::ChordBarMode fromVar (const juce::var& stored);
};

/** Stored as a void var for light, "dark" for dark; anything else reads as light. */
template <>
struct StoredForm<Lirado::Model::Settings::ColourTheme>
{
    static juce::var toVar (Lirado::Model::Settings::ColourTheme value);
    static Lirado::Model::Settings::ColourTheme fromVar (const juce::var& stored);
};
} // namespace velmora
