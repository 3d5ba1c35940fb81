#pragma once

#include "controllers/ControllerBase.h"
#include "kit/CancellationTokenSource.h"
#include "kit/OverlayPlacer.h"
#include "model/LeadsheetExportSettings.h"

#include <functional>
#include <memory>

namespace velmora::Lirado
{
/** Carries out the exports of the open song: the lead sheet (plain text, ChordPro, or ChordPro turned
    into a PDF by the outside ChordPro program), the current loop's audio as a WAV file, the project as a
    project package and the notes or chords as a MIDI file. Proposes file names, remembers the export
    folder and the lead-sheet choices in the settings, never writes over the song's own audio or the
    library's files, reports failures with message boxes and every finished export with a message that
    names the written file, and can open the written file (saying so when nothing could open it).

    The ChordPro program runs as a child process from an argument vector on a pool job with a time
    limit; the audio loop renders on the pool into a temporary file beside the target, which replaces
    the target only when the render succeeded and was not cancelled. [message thread, except where a
    function says otherwise] */
class ExportController : public ControllerBase
{
public:
    /** What the exports need outside the controllers: the save dialog, the programs that open the
        written files and a progress overlay with a cancel action. The application gives the real ones;
        tests give their own, so that no dialog ever blocks them. [message thread] */
    class Outside
    {
    public:
        virtual ~Outside() = default;

        /** Shows the native save dialog titled `title`, starting at `initialFile`, offering names that
            match `pattern`, and asking before an existing file is replaced. Returns the chosen file,
            or the empty file when the user cancelled. Modal. */
        virtual juce::File chooseFileToSave (const juce::String& title, const juce::File& initialFile, const juce::String& pattern) = 0;
        /** Opens `file` with the application that the desktop associates with its type. When no
            program could open it (nor its folder), `onNothingOpened` runs on the message thread,
            at once or later. */
        virtual void openWithAssociatedApplication (const juce::File& file, std::function<void()> onNothingOpened) = 0;
        /** Lets the user choose the application that opens `file`; `onNothingOpened` as above. */
        virtual void openWithSystemDialog (const juce::File& file, std::function<void()> onNothingOpened) = 0;
        /** Opens `file` with the program of `commandTemplate`; an empty template or a program that
            does not start falls back to openWithSystemDialog. `onNothingOpened` as above. */
        virtual void openWithApplication (const juce::String& commandTemplate, const juce::File& file,
                                          std::function<void()> onNothingOpened) = 0;
        /** Shows a progress overlay with `text` (translated) whose cancel action runs `onCancel`, and
            returns its token. */
        virtual velmora::OverlayPlacer::HideToken showProgress (const juce::String& text, std::function<void()> onCancel) = 0;
    };

    /** What an export covers: `loopScope` the current loop (ViewState::getLoop), `audioLoopScope`
        the range that the audio loop export renders (the engine state's `loopBounds` while looping,
        else the loop that looping, which the export switches on, plays), any other value the whole
        song. */
    static constexpr int loopScope = 1;
    static constexpr int audioLoopScope = 2;

    /** The longest the ChordPro program may run before it is killed (60 s). */
    static constexpr int defaultChordProTimeLimitMs = 60000;

    /** The folder name, in the application data folder, of the loop notes exported for opening. */
    static constexpr const char* exportedMidiFolderName = "Exported MIDI files";

    /** A controller of `host`'s open song that reaches the dialog, the openers and the progress
        overlay through `outside` (never null). */
    ExportController (ControllerHost& host, std::unique_ptr<Outside> outside);

    /** Cancels the running jobs (a running ChordPro program is killed) and waits until they have let
        go of their tokens. */
    ~ExportController() override;

    /** The dialog, openers and progress overlay in use. */
    Outside& getOutside() noexcept { return *outside; }

    //==============================================================================
    /** True for the window-based ChordPro program, which only opens ChordPro files: its lower-case
        path contains "wxchordpro.exe", or its file name is "wxchordpro" (the Linux program). [any thread] */
    static bool isWindowBasedChordPro (const juce::String& program);

    /** True when `chordProApp` is set and is not the window-based program: a PDF can be made. */
    bool canConvertToPdf() const;

    /** Asks for a file (the save dialog in the export folder with the proposed name) and writes the
        lead sheet of the song, or of the loop when `scope` is `loopScope`, in `settings.format`. A PDF
        asked for without a usable ChordPro program becomes a ChordPro file. Stores the chosen folder
        and the settings as used; a cancelled dialog changes nothing. The PDF conversion runs on the
        pool (under a progress overlay) and this returns once it has started; failures show
        "errorCouldNotExportLeadSheet". */
    void exportLeadSheet (int scope, Model::LeadsheetExportSettings settings);

    /** Renders the loop into `target` on the pool under a progress overlay whose cancel stops it, and
        calls `onFinished` with the result on the message thread (also after a cancel, then with
        success). A target that is the song's audio (an original, the library's stored copy, the
        working copy) or lies in the song's library folder is refused with "errorOverwriteOriginalFile"
        before anything changes; `onFinished` is not called then. A target without write permission
        (ExportFileWriter::canReplace) is refused through `onFinished` with its path and the reason,
        before anything is rendered; a target replaced keeps its permission bits. A failed or
        cancelled render leaves an existing target as it was and no temporary file. */
    void exportAudioLoop (const juce::File& target, std::function<void (juce::Result)> onFinished);

    /** Writes the loop's notes into the folder "Exported MIDI files" under the proposed name and opens
        the file with the setting `defaultMidiApp`; a failure is shown as an error message. */
    void exportLoopNotesToMidiAndOpen();

    /** Saves the song into the library and writes its library item as a project package into
        `target` on the pool; `onFinished` gets the result there. Without a library item (or for a
        target that is one of the song's own files) `onFinished` is called at once with a failure. */
    void exportProject (const juce::File& target, std::function<void (juce::Result)> onFinished);

    /** Writes the MIDI file of the song or the loop (`loopOnly`) with the notes (0), chords (1) or both
        (2). A target that is one of the song's own files is refused. [message thread; writes the disk] */
    juce::Result writeMidiFile (const juce::File& file, bool loopOnly, int content);

    /** The proposed file name: the title (`trackName`, else the audio file's name) without its path and
        its last extension, then " " + `suffix` when set, " " + the bar range for the two loop scopes, " " +
        the transposed key when the song is transposed, then `extension` (with its dot). */
    juce::String makeExportFileName (int scope, const juce::String& extension, const juce::String& suffix);

    /** The bars the loop covers: "bar 7" or "bars 5 to 8"; for `audioLoopScope` the bars of the
        loop that plays. */
    juce::String getBarRangeText (int scope = loopScope);

    /** The folder the save dialogs start in: `lastExportDirectory` when it is an existing folder, else
        the user's home folder. */
    juce::File getExportStartFolder() const;

    /** The save dialog of every export: titled "msgSelectFileToSave", starting at the proposed name
        (scope, extension, suffix) in the export folder, offering "*" + `extension`. On a choice stores
        its folder in `lastExportDirectory` and returns it; returns the empty file when cancelled. */
    juce::File chooseExportFile (int scope, const juce::String& extension, const juce::String& suffix);

    /** True when `target` names one of the open song's own files: an original location of its library
        item or the file it was opened from, the library's stored copy, the working copy, the work
        folder's "audio.wav", or anything inside the item's library folder. Paths are compared after
        symbolic links are resolved, letter case counting. */
    bool isSongFile (const juce::File& target);

    /** Sets the ChordPro program's time limit (tests use short ones). */
    void setChordProTimeLimit (int milliseconds) noexcept { chordProTimeLimitMs = milliseconds; }

    /** Tells the user that an export finished and where its file went ("msgExportFinished"). */
    void reportExportFinished (const juce::File& file);

    /** Waits up to `timeoutMs` until no export job holds a token. True when none does. [any thread] */
    bool waitForJobs (int timeoutMs);

    /** The work folder's ChordPro file of the PDF conversion ("chordproexport.cho"). [any thread] */
    static juce::File getChordProWorkFile();

private:
    void convertToPdf (const juce::File& target, bool loopOnly, bool openAfterExport);
    void openExportedFile (const juce::File& file, Model::LeadsheetExportSettings::Format format);
    /** What runs when nothing could open `file`: a warning with the text of `messageKey`, naming the file. */
    std::function<void()> makeNothingOpenedReport (const juce::File& file, const juce::String& messageKey);
    juce::File resolveSongFileLocations (juce::Array<juce::File>& files);

    std::unique_ptr<Outside> outside;
    velmora::CancellationTokenSource loopJobs;
    velmora::CancellationTokenSource conversions;
    int chordProTimeLimitMs = defaultChordProTimeLimitMs;
    /** Points at this controller until it is destroyed, for messages posted by the jobs. */
    std::shared_ptr<ExportController*> lifetime = std::make_shared<ExportController*> (this);
};
} // namespace velmora::Lirado
