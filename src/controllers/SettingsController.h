#pragma once

#include "controllers/ControllerBase.h"
#include "model/ModelPropertyListener.h"
#include "model/ViewState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::Lirado
{
/** Moves the settings between the settings file, the settings model and the live objects that keep
    their own state (audio-device manager, key-press mappings, main window). [message thread] */
class SettingsController : public ControllerBase,
                           private velmora::ModelPropertyListener,
                           private velmora::ApplicationContext::Listener
{
public:
    /** Remembers the main window's content and follows it: leaving the preferences has the
        settings file written on the controller's thread. */
    explicit SettingsController (ControllerHost& host);
    ~SettingsController() override;

    /** Reads the settings file into the model (settings and mixer). `firstStart` becomes true only
        when nothing is at the settings file's path and nothing names a library. A file that cannot be
        read as settings is kept beside it as "Lirado.settings.damaged" (and logged) and the defaults
        stay, but for the library folder: the first of the known ones
        (Model::Settings::findKnownLibraryDirectories) that holds a library database is kept, else the
        first named, also when it cannot be reached now (LibraryController::isOutOfReach), and
        `damagedNotice`, when given, receives the text that tells the user so; a missing file keeps and
        tells the library the same way (the notice is left as it was when the file was read). What is there but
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
        through saveSettingsBeforeQuitInBackground). The write goes after those handed to the controller's
        thread before (saveSettingsInBackground), which it waits for. [writes the disk] */
    bool saveSettings();

    /** Stores the live state into the settings as saveSettings does and has the file written on a
        thread of the controller's, after every write asked for before: the message thread does not
        wait for the disk. A failed write is logged and told as saveSettings tells it, once the write
        has ended (after the quit was asked for, only logged). Nothing is written after a restart
        has handed the file over. [message thread; the disk is written later] */
    void saveSettingsInBackground();

    /** Writes the settings as saveSettings does, on the controller's thread, for a quit that is
        about to end the program, and calls `then` on the message thread once the write has ended: a
        failed write that has not been told yet is not shown but handed to `then` as the error box's
        text (the file and the system's reason), for the caller to show before the program ends;
        empty when written, after a restart has handed the file over, or when the failure was told
        already. `then` is not called when the controller goes first. [message thread] */
    void saveSettingsBeforeQuitInBackground (std::function<void (const juce::String& notTold)> then);

    /** Writes the settings as saveSettings does, unless what it would write is what the quit's write
        (saveSettingsBeforeQuitInBackground) put into the file: the end of the program after a quit
        that wrote them writes them once. True when they are in the file. [writes the disk] */
    bool saveSettingsIfChangedSinceTheQuit();

    /** From now on `saveSettings` writes nothing and returns false: a restart has handed the settings
        file to the new process, which may already have read it or written newer choices into it.
        The settings model stops every other write of the file as well (Model::Settings::handOverFile). */
    void stopWritingSettings() noexcept;

private:
    class FileWriter;

    /** What a write of the settings file did. */
    struct WriteOutcome
    {
        bool written = false;
        juce::String failure;
        /** The writer's number of the content written, and that content; 0 and empty for none. */
        std::uint64_t number = 0;
        juce::MemoryBlock content;
    };

    /** Stores the live state into the settings and writes the file; a failure not yet told leaves
        its message in `notTold`. */
    bool writeSettings (juce::String& notTold);
    /** Stores the live state into the settings and returns the file's content: none after the
        file was handed over, an empty block when the settings cannot be written as a stream. */
    std::optional<juce::MemoryBlock> captureSettings();
    /** Hands `content` to the writer; `then` gets its outcome on the message thread. */
    void writeInBackground (juce::MemoryBlock content, std::function<void (const WriteOutcome&)> then);
    /** Logs a write's outcome and notes what was written; a failure not yet told is returned as the
        error box's text. */
    juce::String takeOutcome (const WriteOutcome& outcome);
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void applicationQuitRequested() override;
    void applicationShuttingDown() override;

    Model::ViewState::MainWindowContent lastMainWindowContent;
    bool settingsHandedOver = false;
    bool toldNotSaved = false;
    bool quitting = false;
    /** What the last successful write put into the file, and its writer's number. */
    juce::MemoryBlock lastWritten;
    std::uint64_t lastWrittenNumber = 0;
    /** The number of the newest write whose outcome was taken, written or not. */
    std::uint64_t lastOutcomeNumber = 0;
    /** What the quit's write put into the file; empty when it wrote nothing. */
    juce::MemoryBlock writtenByTheQuit;
    std::unique_ptr<FileWriter> writer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SettingsController)
};
} // namespace velmora::Lirado
