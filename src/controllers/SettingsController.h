#pragma once

#include "controllers/ControllerBase.h"
#include "model/ModelPropertyListener.h"
#include "model/ViewState.h"

namespace velmora::Lirado
{
/** Moves the settings between the settings file, the settings model and the live objects that keep
    their own state (audio-device manager, key-press mappings, main window). [message thread] */
class SettingsController : public ControllerBase,
                           private velmora::ModelPropertyListener,
                           private velmora::ApplicationContext::Listener
{
public:
    /** Remembers the main window's content and follows it: leaving the preferences writes the
        settings file. */
    explicit SettingsController (ControllerHost& host);
    ~SettingsController() override;

    /** Reads the settings file into the model (settings and mixer). `firstStart` becomes true only
        when nothing is at the settings file's path. A file that cannot be read as settings is kept
        beside it as "Lirado.settings.damaged" (and logged) and the defaults stay, but for the library
        folder: the first of the known ones (Model::Settings::findKnownLibraryDirectories) that holds
        a library database is kept, and `damagedNotice`, when given, receives the text that tells the
        user so (it is left as it was when the file was read or there was none). What is there but
        cannot be read as a file at all (a folder, a file the user may not read, a pipe) counts as
        damaged too: it is moved to that name whole, and the notice names its path and the cause.
        Then an empty "chordProApp" is filled with the first `chordpro`, else `wxchordpro`, found on
        the PATH, and the English translations are installed. Runs before any controller exists;
        writes nothing through the undo history. [message thread; reads the disk] */
    static void loadSettings (ControllerHost& host, bool& firstStart, juce::String* damagedNotice = nullptr);

    /** The first executable `chordpro`, else `wxchordpro`, in the absolute folders of `searchPath`
        (a colon-separated list, as PATH); an empty string when there is none. [any thread] */
    static juce::String findChordProProgram (const juce::String& searchPath);

    /** Applies the stored key mappings to the command manager when they parse as XML; otherwise the
        default mappings stay. */
    void restoreKeyMappings();

    /** Stores the audio-device state, the key mappings (only their differences from the defaults) and
        the main window's bounds into the settings, outside the undo history, and writes the settings
        file safely: the old file stays when the write fails. True when written. A failed write is
        logged and told in an error box that names the file and the system's reason, once until a
        save works again; after the quit was asked for it is only logged here (the quit tells it
        through saveSettingsBeforeQuit). [writes the disk] */
    bool saveSettings();

    /** Writes the settings as saveSettings does, for a quit that is about to end the program: a
        failed write that has not been told yet is not shown but returned as the error box's text
        (the file and the system's reason), for the caller to show before the program ends. Empty
        when written, after a restart has handed the file over, or when the failure was told
        already. [message thread; writes the disk] */
    juce::String saveSettingsBeforeQuit();

    /** From now on `saveSettings` writes nothing and returns false: a restart has handed the settings
        file to the new process, which may already have read it or written newer choices into it.
        The settings model stops every other write of the file as well (Model::Settings::handOverFile). */
    void stopWritingSettings() noexcept;

private:
    /** Stores the live state into the settings and writes the file; a failure not yet told leaves
        its message in `notTold`. */
    bool writeSettings (juce::String& notTold);
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void applicationQuitRequested() override;
    void applicationShuttingDown() override;

    Model::ViewState::MainWindowContent lastMainWindowContent;
    bool settingsHandedOver = false;
    bool toldNotSaved = false;
    bool quitting = false;
};
} // namespace velmora::Lirado
