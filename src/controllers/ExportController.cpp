/*
 * Writes the open song to files: lead sheets as text, ChordPro or PDF, the rendered audio loop,
 * MIDI notes and the whole project. Each export first refuses a target that belongs to the song
 * itself. Text and MIDI are written during the call, while PDF conversion and audio rendering run
 * on the thread pool and post their outcome to the message thread. Those jobs hold a token from
 * conversions or loopJobs, through which a newer job or the destructor cancels them and waits.
 * Late callbacks reach the controller through the shared lifetime pointer, which the destructor
 * clears first.
 */
#include "controllers/ExportController.h"

#include "controllers/BoundedChildProcess.h"
#include "controllers/ControllerEngine.h"
#include "controllers/LibraryController.h"
#include "library/BarRangeText.h"
#include "library/ExportFileWriter.h"
#include "library/LeadSheetWriter.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "library/MidiExport.h"
#include "kit/EnglishTranslations.h"
#include "model/AtomicFileWriter.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"
#include "model/UnfinishedWork.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <limits.h>

namespace velmora::Lirado
{
namespace
{
using Format = Model::LeadsheetExportSettings::Format;

constexpr const char* chordProWorkFileName = "chordproexport.cho";

/** The path of `file` with every symbolic link resolved; a file that does not exist yet is resolved
    through its folder. Falls back to the path as given. [any thread] */
juce::String canonicalPath (const juce::File& file)
{
    // No file gives an empty path, which isSongFile takes as no target.
    if (file == juce::File())
        return {};

    char resolved[PATH_MAX];

    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved);

    // realpath fails for a file that does not exist yet, so its folder is resolved instead. If
    // /music/link points to /data/songs, /music/link/new.txt becomes /data/songs/new.txt. Only
    // this one level is tried, and the comparison with the file itself excludes the root, which is
    // its own parent.
    const auto parent = file.getParentDirectory();

    if (parent != file && ::realpath (parent.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved)).getChildFile (file.getFileName()).getFullPathName();

    return file.getFullPathName();
}

/** A hidden name beside `target` for the file that replaces it by a rename. */
juce::File makeTemporarySibling (const juce::File& target)
{
    // It has to be in the target's own folder, because a rename works only within one file system.
    // For loop.wav the first choice is .loop.wav.part.tmp; a name already in use gets a number.
    return target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName() + ".part", ".tmp", false);
}

/** Copies `source` into `target` through a complete temporary file and a rename; on failure `failure`
    receives the system's reason when there is one. [any thread] */
bool copyByRename (const juce::File& source, const juce::File& target, juce::String& failure)
{
    juce::FileInputStream in (source);

    // Tested before the target is touched. A source that cannot be opened leaves the failure text
    // as it was, so the caller shows its general message.
    if (! in.openedOk())
        return false;

    const auto outcome = ExportFileWriter::write (target,
                                                  [&in] (juce::OutputStream& out)
                                                  {
                                                      const auto length = in.getTotalLength();
                                                      // A length of -1 copies to the end of the source.
                                                      // Comparing the count with the full length turns a
                                                      // short copy, say 80000 of 100000 bytes, into a
                                                      // failure.
                                                      return out.writeFromInputStream (in, -1) == length;
                                                  });
    failure = outcome.reason;
    return outcome.wasWritten();
}

juce::String getExtension (Format format)
{
    switch (format)
    {
        case Format::plainText:
            return ".txt";
        case Format::chordPro:
            return ".cho";
        case Format::chordProAndConvert:
            return ".pdf";
    }

    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a new format is not handled.
    return ".cho";
}

template <typename T>
void storeSetting (velmora::ModelProperty<T>& property, const T& value)
{
    // Settings are no edits of the song: they stay out of the undo history.
    property.set (value, nullptr);
}

/** The PDF conversion on the pool: runs the ChordPro program on the work file, copies the PDF it
    wrote onto the target and removes both work files, whatever happened. `onDone` hears whether the
    target was written and, when its copy failed for a reason the system gave, that reason. */
class ChordProJob : public juce::ThreadPoolJob
{
public:
    ChordProJob (juce::StringArray argumentsToRun, juce::File workChordPro, juce::File workPdf, juce::File targetFile, int limitMs,
                 velmora::CancellationToken jobToken, std::function<void (bool, juce::String)> onDone)
        : juce::ThreadPoolJob ("ChordPro conversion"),
          arguments (std::move (argumentsToRun)),
          chordProFile (std::move (workChordPro)),
          pdfFile (std::move (workPdf)),
          target (std::move (targetFile)),
          timeLimitMs (limitMs),
          token (std::move (jobToken)),
          onFinished (std::move (onDone))
    {
    }

    JobStatus runJob() override
    {
        bool converted = false;
        juce::String failure;

        try
        {
            // The callback lets the run end early, both when the pool wants its thread back and
            // when the conversion is cancelled.
            const auto outcome = BoundedChildProcess::run (arguments, timeLimitMs,
                                                           [this] { return shouldExit() || token.isCancellationRequested(); });

            // The conditions are tested from left to right and the copy comes last. The target is
            // therefore touched only after a finished run that left a PDF and was not cancelled; a
            // cancel that arrives during the copy no longer stops it.
            converted = outcome == BoundedChildProcess::Outcome::finished && pdfFile.existsAsFile()
                        && ! token.isCancellationRequested() && copyByRename (pdfFile, target, failure);
        }
        catch (...)
        {
            // The exception ends here because the removal of the work files, the release of the
            // token and the report still have to follow.
            converted = false;
        }

        chordProFile.deleteFile();
        pdfFile.deleteFile();
        // Released only after both work files are gone, since convertToPdf waits for this before
        // it uses the same names again. From here on the controller may be destroyed.
        token = {};

        if (onFinished)
            onFinished (converted, failure);

        return jobHasFinished;
    }

private:
    const juce::StringArray arguments;
    const juce::File chordProFile, pdfFile, target;
    const int timeLimitMs;
    velmora::CancellationToken token;
    // Called on the pool thread after the token is released, so it must not count on the
    // controller still existing.
    std::function<void (bool, juce::String)> onFinished;
};
} // namespace

//==============================================================================
ExportController::ExportController (ControllerHost& host, std::unique_ptr<Outside> outsideToUse)
    : ControllerBase (host),
      outside (std::move (outsideToUse))
{
    // A precondition: the file dialog, the progress display and the openers are all reached
    // through this pointer without a null test.
    jassert (outside != nullptr);
}

ExportController::~ExportController()
{
    *lifetime = nullptr;

    // Cancelling comes before the wait, or closing would last as long as the render or conversion
    // still running. The wait itself is needed because the loop job uses the engine through a
    // plain pointer.
    for (auto* source : { &loopJobs, &conversions })
    {
        source->cancel();
        source->waitUntilTokensReleased();
        source->reset();
    }
}

bool ExportController::isWindowBasedChordPro (const juce::String& program)
{
    const auto lower = program.toLowerCase();
    // The .exe name may appear anywhere in the setting, in upper or lower case. The name without
    // an extension has to be the last part of the path, so /opt/wxchordpro/chordpro does not
    // match.
    return lower.contains ("wxchordpro.exe") || juce::File::createFileWithoutCheckingPath (lower).getFileName() == "wxchordpro";
}

bool ExportController::canConvertToPdf() const
{
    // Only the setting is examined here, not whether such a program exists. A window-based program
    // is ruled out as a converter and serves only to open files.
    const auto program = model.getSettings().chordProApp.get();
    return program.isNotEmpty() && ! isWindowBasedChordPro (program);
}

juce::File ExportController::getChordProWorkFile()
{
    return Model::Settings::getTempDirectory().getChildFile (chordProWorkFileName);
}

bool ExportController::waitForJobs (int timeoutMs)
{
    // Both waits share one deadline: with 1000 ms, of which the loop jobs use 700, about 300
    // remain for the conversions. A deadline already passed counts as 0. If the first wait times
    // out, the second is skipped.
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    const auto remaining = [end] { return juce::jmax (0, (int) (end - juce::Time::getMillisecondCounterHiRes())); };
    return loopJobs.waitUntilTokensReleased (remaining()) && conversions.waitUntilTokensReleased (remaining());
}

//==============================================================================
juce::File ExportController::getExportStartFolder() const
{
    const auto folder = model.getSettings().lastExportDirectory.get();

    // The remembered folder may have been deleted or its disk removed since the last export.
    if (folder != juce::File() && folder.isDirectory())
        return folder;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File ExportController::chooseExportFile (int scope, const juce::String& extension, const juce::String& suffix)
{
    const auto initial = getExportStartFolder().getChildFile (makeExportFileName (scope, extension, suffix));
    const auto chosen = outside->chooseFileToSave (juce::translate ("msgSelectFileToSave"), initial, "*" + extension);

    // A dismissed dialog gives an empty file; the remembered folder then stays as it was.
    if (chosen == juce::File())
        return {};

    // Remembered as soon as the user has chosen, so the folder is kept even when the export is
    // refused or fails later.
    storeSetting (model.getSettings().lastExportDirectory, chosen.getParentDirectory());
    return chosen;
}

juce::String ExportController::makeExportFileName (int scope, const juce::String& extension, const juce::String& suffix)
{
    // The name is built in a fixed order: title, suffix, bar range, key, extension. A track called
    // Blue.mp3 with the suffix Bass gives "Blue Bass" before the later parts are added.
    auto& document = model.getFile();
    auto base = document.metadata.trackName.get();

    // A song without a title is named after the last part of its address, taken without the query
    // parameters.
    if (base.isEmpty())
        if (auto* factory = document.getReaderFactory())
            base = factory->getFile().toString (false).fromLastOccurrenceOf ("/", false, false);

    // Unescaping comes before the cut at the slash, because it can produce one: A%2FB.mp3 turns
    // into A/B.mp3 and ends as B. A title from the metadata takes the same steps.
    base = juce::URL::removeEscapeChars (base);
    // Only the last part of a path, without its last extension: "Mr. Blue" becomes "Mr".
    base = base.fromLastOccurrenceOf ("/", false, false);

    if (base.containsChar ('.'))
        base = base.upToLastOccurrenceOf (".", false, false);

    auto name = base;

    if (suffix.isNotEmpty())
        name << " " << suffix;

    if (scope == loopScope || scope == audioLoopScope)
        name << " " << getBarRangeText (scope);

    const auto key = document.analysis.key.get();

    // The key is named only when the song is transposed and its tonic is known. The tonic shown is
    // the transposed one, while the key type comes unchanged from the analysis.
    if (document.engineState.transpose.get() != 0 && key.getTonic() != velmora::MusicTheory::PitchClass::none)
        name << " " << juce::String (document.transposePitchClass (key.getTonic()).getName()) << juce::String (key.getType().getName());

    return name + extension;
}

juce::String ExportController::getBarRangeText (int scope)
{
    auto& document = model.getFile();

    // The audio loop renders the engine's play range while looping. With looping off that range is
    // the whole song, and the export switches looping on first: it then renders the loop.
    if (scope == audioLoopScope)
        return Lirado::getBarRangeText (document, document.engineState.isLooping.get() ? document.engineState.loopBounds.get()
                                                                                       : document.viewState.getLoop());

    // The qualifier is needed because this member has the same name as the free function and hides
    // it.
    return Lirado::getBarRangeText (document);
}

//==============================================================================
juce::File ExportController::resolveSongFileLocations (juce::Array<juce::File>& files)
{
    auto& document = model.getFile();
    // Stays empty without a library controller or a library item for the song; isSongFile then
    // leaves out its folder test.
    juce::File itemFolder;

    if (auto* factory = document.getReaderFactory())
    {
        if (factory->getFile().isLocalFile())
            files.add (factory->getFile().getLocalFile());

        // For another kind of factory the cast gives null, and no working copy is added.
        if (auto* local = dynamic_cast<LocalAudioFormatReaderFactory*> (factory))
            if (local->getWorkingCopy().isLocalFile())
                files.add (local->getWorkingCopy().getLocalFile());
    }

    // Added whatever the factory is, so the working copy's place in the temporary folder is
    // refused as a target for every song.
    files.add (Model::Settings::getTempDirectory().getChildFile (StorageNames::workingCopyFile));

    if (auto* library = app.getController<LibraryController>())
    {
        const auto item = library->getItem (document.libraryId.get());

        if (! item.isEmpty())
        {
            for (const auto& location : item.originalURLs)
            {
                const juce::URL url (location);

                // A remote original cannot be overwritten by an export to disk, so only local ones
                // are collected.
                if (url.isLocalFile())
                    files.add (url.getLocalFile());
            }

            files.add (library->getStoredAudioFile (item));
            itemFolder = library->getItemFolder (item);
        }
    }

    return itemFolder;
}

bool ExportController::isSongFile (const juce::File& target)
{
    // Both sides are compared with their links resolved; otherwise a link to the song's audio
    // would pass as a different file.
    const auto targetPath = canonicalPath (target);

    if (targetPath.isEmpty())
        return false;

    juce::Array<juce::File> files;
    const auto itemFolder = resolveSongFileLocations (files);

    // The collected list may hold empty entries and duplicates. Empty ones are skipped and
    // duplicates only cost another comparison.
    for (const auto& file : files)
        if (file != juce::File() && canonicalPath (file) == targetPath)
            return true;

    if (itemFolder != juce::File())
    {
        const auto folderPath = canonicalPath (itemFolder);

        if (targetPath == folderPath || targetPath.startsWith (folderPath + "/"))
            return true;
    }

    return false;
}

//==============================================================================
void ExportController::exportLeadSheet (int scope, Model::LeadsheetExportSettings settings)
{
    // Decided before the dialog opens, so that the suggested name ends in .cho and not in .pdf
    // when no converter can run.
    if (settings.format == Format::chordProAndConvert && ! canConvertToPdf())
        settings.format = Format::chordPro;

    const auto file = chooseExportFile (scope, getExtension (settings.format), {});

    if (file == juce::File())
        return;

    // Stored after the fallback above, so the format remembered is the one really used. A
    // dismissed dialog stores nothing.
    storeSetting (model.getSettings().lastLeadsheetExportSettings, settings);
    const bool loopOnly = scope == loopScope;

    if (isSongFile (file))
    {
        app.showErrorMessage (juce::translate ("errorOverwriteOriginalFile"));
        return;
    }

    if (settings.format == Format::chordProAndConvert)
    {
        convertToPdf (file, loopOnly, settings.openAfterExport);
        return;
    }

    auto& document = model.getFile();
    // The PDF format has already returned above, so only two formats are left here.
    const auto written = settings.format == Format::chordPro ? writeChordProLeadSheet (document, file, loopOnly)
                                                              : writePlainTextLeadSheet (document, file, loopOnly);

    if (written.failed())
    {
        // The writer's message is the export's own when it names the target and the system's reason;
        // one of its own (a target that cannot be replaced) comes before the export's.
        const auto exportFailed = juce::translate ("errorCouldNotExportLeadSheet");
        const auto isExportMessage = written.getErrorMessage().startsWith (exportFailed);

        if (! isExportMessage)
            app.showErrorMessage (written.getErrorMessage());

        app.showErrorMessage (isExportMessage ? written.getErrorMessage() : exportFailed);
        return;
    }

    reportExportFinished (file);

    if (settings.openAfterExport)
        openExportedFile (file, settings.format);
}

void ExportController::convertToPdf (const juce::File& target, bool loopOnly, bool openAfterExport)
{
    // One conversion at a time: the work files have fixed names.
    conversions.cancel();
    // Blocks until the earlier job has removed its work files. The reset has to come after the
    // wait, or that job could miss its cancellation.
    conversions.waitUntilTokensReleased();
    conversions.reset();

    const auto chordProFile = getChordProWorkFile();
    const auto pdfFile = chordProFile.withFileExtension (".pdf");
    chordProFile.getParentDirectory().createDirectory();
    // The job takes an existing PDF as a sign of success, so one left by an earlier run would be
    // copied to the target as the new result.
    pdfFile.deleteFile();

    // The song is read here, before the job is queued. The pool thread works only with files and
    // copied values and never touches the model.
    if (! writeChordProLeadSheet (model.getFile(), chordProFile, loopOnly, ShowErrorMessage()))
    {
        chordProFile.deleteFile();
        app.showErrorMessage (juce::translate ("errorCouldNotExportLeadSheet"));
        return;
    }

    const juce::StringArray arguments { model.getSettings().chordProApp.get(), "--output=" + pdfFile.getFullPathName(),
                                        chordProFile.getFullPathName() };
    auto progress = outside->showProgress (juce::translate ("labelExportLeadSheet"), {});

    // Runs on the pool thread and does nothing but post. The owner is looked up inside the posted
    // message, where the controller is then used.
    auto onDone = [weak = std::weak_ptr<ExportController*> (lifetime), target, openAfterExport, progress] (bool converted, juce::String failure)
    {
        juce::MessageManager::callAsync ([weak, target, openAfterExport, progress, converted, failure]
                                         {
                                             // Comes before the owner test, so that the progress
                                             // display goes away even when the controller no
                                             // longer exists.
                                             progress.hide (false);
                                             const auto owner = weak.lock();

                                             // There are two ways to be gone: the shared pointer
                                             // cell has been destroyed, or it is still held
                                             // somewhere and the destructor has cleared the
                                             // pointer inside it.
                                             if (owner == nullptr || *owner == nullptr)
                                                 return;

                                             auto& self = **owner;

                                             if (! converted)
                                             {
                                                 const auto exportFailed = juce::translate ("errorCouldNotExportLeadSheet");
                                                 self.app.showErrorMessage (failure.isEmpty() ? exportFailed
                                                                                              : withFileAndCause (exportFailed, target, failure));
                                                 return;
                                             }

                                             self.reportExportFinished (target);

                                             if (openAfterExport)
                                                 self.openExportedFile (target, Format::chordProAndConvert);
                                         });
    };

    // The last argument makes the pool delete the job once it has run, so the pointer is not kept
    // here.
    app.getThreadPool().addJob (new ChordProJob (arguments, chordProFile, pdfFile, target, chordProTimeLimitMs, conversions.getToken(),
                                                 std::move (onDone)),
                                true);
}

void ExportController::reportExportFinished (const juce::File& file)
{
    app.showMessage (juce::translate ("msgExportFinishedTitle"),
                     replacePlaceholder (juce::translate ("msgExportFinished"), file.getFullPathName()));
}

std::function<void()> ExportController::makeNothingOpenedReport (const juce::File& file, const juce::String& messageKey)
{
    // The opener answers later, perhaps after this controller has gone.
    return [weak = std::weak_ptr<ExportController*> (lifetime), file, messageKey]
    {
        if (const auto owner = weak.lock(); owner != nullptr && *owner != nullptr)
            (*owner)->app.showWarning (juce::translate ("labelOpenAfterExport"),
                                       replacePlaceholder (juce::translate (messageKey), file.getFullPathName()));
    };
}

void ExportController::openExportedFile (const juce::File& file, Format format)
{
    // Plain text and PDF go to whatever program the system associates with them.
    if (format != Format::chordPro)
    {
        outside->openWithAssociatedApplication (file, makeNothingOpenedReport (file, "msgNoProgramOpenedExport"));
        return;
    }

    // A ChordPro file needs a ChordPro program: when none is set and nothing opens the file, the
    // message says so; with one set, it says only that nothing could open the file.
    const auto program = model.getSettings().chordProApp.get();
    auto report = makeNothingOpenedReport (file, program.isEmpty() ? "msgNoChordProOpenedExport" : "msgNothingOpenedLeadSheet");

    // A window-based program can show the file itself. Any other setting, an empty one included,
    // leads to the system's dialog, since a command-line converter displays nothing.
    if (isWindowBasedChordPro (program))
        outside->openWithApplication (program, file, std::move (report));
    else
        outside->openWithSystemDialog (file, std::move (report));
}

//==============================================================================
void ExportController::exportAudioLoop (const juce::File& target, std::function<void (juce::Result)> onFinished)
{
    if (isSongFile (target))
    {
        app.showErrorMessage (juce::translate ("errorOverwriteOriginalFile"));
        return;
    }

    // An earlier render is cancelled and waited for before a new one starts, so two renders never
    // use the engine at once. The reset then allows a token that is not already cancelled.
    loopJobs.cancel();
    loopJobs.waitUntilTokensReleased();
    loopJobs.reset();

    auto& engineState = model.getFile().engineState;
    engineState.setPlaying (false);
    const bool wasLooping = engineState.isLooping.get();
    // EngineStateController answers this switch by making the selection, or else the loop, the
    // play range. The null argument keeps the change out of the undo history.
    engineState.isLooping.set (true, nullptr);

    auto progress = outside->showProgress (juce::translate ("labelExportingAudioLoop"),
                                           [weak = std::weak_ptr<ExportController*> (lifetime)]
                                           {
                                               if (const auto owner = weak.lock(); owner != nullptr && *owner != nullptr)
                                                   (*owner)->loopJobs.cancel();
                                           });

    // A plain pointer is enough because the destructor waits for the job's token, which is
    // released after the last use of the engine. The engine therefore has to outlive this
    // controller.
    auto* engine = &app.getControllerEngine();
    const auto temporary = makeTemporarySibling (target);

    app.getThreadPool().addJob (
        [engine, target, temporary, token = loopJobs.getToken(), onFinished = std::move (onFinished), progress,
         weak = std::weak_ptr<ExportController*> (lifetime), wasLooping]() mutable
        {
            // Starts as a failure, to be replaced only by a real answer.
            auto result = juce::Result::fail (juce::translate ("errorCouldNotCompleteOperation"));
            // Lets the next start remove the hidden file should this run end before it does.
            std::optional<Model::UnfinishedWork::Scope> noted;
            // Comes before the render creates the hidden file, so that the file never exists
            // without a note.
            noted.emplace (target);

            try
            {
                // A file the user protected is refused before anything is rendered, as every export refuses it.
                if (const auto refusal = ExportFileWriter::findWhyNotReplaceable (target); refusal.isNotEmpty())
                {
                    result = juce::Result::fail (withFileAndCause (juce::translate ("errorCouldNotCompleteOperation"), target, refusal));
                }
                else
                {
                    // The render goes into the hidden file, and the target keeps its old content
                    // until the rename, even if the render fails or is cancelled. Permissions are
                    // taken over before the rename, so the new file has them from the moment it
                    // appears under the target's name.
                    result = engine->exportAudioLoop (temporary, token);

                    // The render reports a cancel as success: only a complete file replaces the target,
                    // and it keeps the permission bits of the file it replaces.
                    if (result.wasOk() && ! token.isCancellationRequested()
                        && (! Model::AtomicFileWriter::takePermissionsOf (target, temporary)
                            || ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0))
                        result = juce::Result::fail (
                            withFileAndCause (juce::translate ("errorCouldNotCompleteOperation"), target, std::strerror (errno)));
                }
            }
            catch (...)
            {
                // Caught so that the removal of the hidden file, the release of the token and the
                // posted report still take place.
                result = juce::Result::fail (juce::translate ("errorCouldNotCompleteOperation"));
            }

            // The user chose the target; the hidden file written first means nothing to them.
            if (result.failed())
                result = juce::Result::fail (result.getErrorMessage().replace (temporary.getFullPathName(), target.getFullPathName()));

            // The note stays for a later start while the temporary file could not go.
            if (temporary.deleteFile() || ! temporary.exists())
                noted.reset();
            // Read before the token is dropped in the next line, as the posted message needs the
            // answer later.
            const bool cancelled = token.isCancellationRequested();
            // Released once the engine and the hidden file are no longer needed, because the
            // destructor and the next export wait for exactly this. The rest relies only on
            // captured values and the weak pointer.
            token = {};

            juce::MessageManager::callAsync ([weak, onFinished, result, progress, wasLooping, cancelled, target]
                                             {
                                                 // The looping switch is put back after success,
                                                 // failure and cancellation alike, unless the
                                                 // controller has gone.
                                                 if (const auto owner = weak.lock(); owner != nullptr && *owner != nullptr)
                                                 {
                                                     (*owner)->model.getFile().engineState.isLooping.set (wasLooping, nullptr);

                                                     if (result.wasOk() && ! cancelled)
                                                         (*owner)->reportExportFinished (target);
                                                 }

                                                 // Called even when the controller no longer exists.
                                                 // After a cancel the result may still be a success,
                                                 // so the caller cannot tell the two apart from it.
                                                 if (onFinished)
                                                     onFinished (result);

                                                 progress.hide (true);
                                             });
        });
}

//==============================================================================
juce::Result ExportController::writeMidiFile (const juce::File& file, bool loopOnly, int content)
{
    // The refusal is returned and not shown, which leaves the message to the caller;
    // exportLoopNotesToMidiAndOpen displays it.
    if (isSongFile (file))
        return juce::Result::fail (juce::translate ("errorOverwriteOriginalFile"));

    return Lirado::writeMidiFile (model.getFile(), file, loopOnly, content);
}

void ExportController::exportLoopNotesToMidiAndOpen()
{
    // No dialog is shown here. The path follows from the song's name, bar range and key, so
    // exporting the same loop again leads to the same file.
    const auto file = Model::Settings::getApplicationDataDirectory()
                          .getChildFile (exportedMidiFolderName)
                          .getChildFile (makeExportFileName (loopScope, ".mid", {}));
    // The loop-only flag has to agree with the loop scope used for the name, or the bar range in
    // the name would not describe the notes.
    const auto result = writeMidiFile (file, true, midiExportNotes);

    if (result.failed())
    {
        app.showErrorMessage (result.getErrorMessage());
        return;
    }

    reportExportFinished (file);
    outside->openWithApplication (model.getSettings().defaultMidiApp.get(), file,
                                  makeNothingOpenedReport (file, "msgNoProgramOpenedExport"));
}

void ExportController::exportProject (const juce::File& target, std::function<void (juce::Result)> onFinished)
{
    // Holds the callback by reference and serves only the early returns. It must not be used after
    // the callback has been moved into the library's lambda below.
    const auto finish = [&onFinished] (const juce::Result& result)
    {
        if (onFinished)
            onFinished (result);
    };

    auto* library = app.getController<LibraryController>();

    if (library == nullptr)
    {
        finish (juce::Result::fail (juce::translate ("errorCouldNotExportProject")));
        return;
    }

    // Saved before the item is looked up, so that the export is made from the project as it stands
    // now.
    library->saveCurrentProject();
    const auto item = library->getItem (model.getFile().libraryId.get());

    if (item.isEmpty())
    {
        finish (juce::Result::fail (juce::translate ("errorCouldNotExportProject")));
        return;
    }

    // This also refuses a target inside the item's own library folder, which is the very source of
    // the export.
    if (isSongFile (target))
    {
        finish (juce::Result::fail (juce::translate ("errorOverwriteOriginalFile")));
        return;
    }

    // The library answers from its pool thread: the report goes to the message thread.
    library->exportProject (item, target,
                            [weak = std::weak_ptr<ExportController*> (lifetime), target, onFinished = std::move (onFinished)] (juce::Result result)
                            {
                                // Only success is announced from here; a failure is passed on
                                // through the callback alone.
                                if (result.wasOk())
                                    juce::MessageManager::callAsync ([weak, target]
                                                                     {
                                                                         if (const auto owner = weak.lock(); owner != nullptr && *owner != nullptr)
                                                                             (*owner)->reportExportFinished (target);
                                                                     });

                                // Called directly on the library's thread and not posted, so it
                                // may run before the success message appears. A callback that
                                // touches the interface has to switch threads itself.
                                if (onFinished)
                                    onFinished (result);
                            });
}
} // namespace velmora::Lirado
