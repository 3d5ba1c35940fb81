// The library controller's project packages: export on the thread pool, import and filing into the
// library.
#include "controllers/LibraryController.h"

#include "kit/EnglishTranslations.h"
#include "library/ProjectPackage.h"
#include "model/AtomicFileWriter.h"
#include "model/UnfinishedWork.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/DocumentIdentifiers.h"
#include "model/Model.h"

namespace velmora::Lirado
{
namespace
{
/** Copies `source` into `target` through a checked temporary file that is synced and renamed into
    place; on failure `failure` names the item folder `folder` and gives the system's reason. */
bool copyIntoPlace (const juce::File& source, const juce::File& target, const juce::File& folder, juce::String& failure)
{
    juce::String why;

    if (Model::AtomicFileWriter::copy (source, target, &why))
        return true;

    failure = "\"" + folder.getFullPathName() + "\"" + (why.isNotEmpty() ? "\n" + why : juce::String());
    return false;
}

/** Fills the row of an item filed from a package as a save of the song would: the title, artist
    and album of the document's `metadata` (read while the package was unpacked), the time of filing
    as its date, and a local source when the package carries the audio (the library's copy is then
    what plays). */
void describeFromDocument (LibraryItem& item, const juce::ValueTree& metadata, bool carriesAudio)
{
    if (metadata.isValid())
    {
        item.title = metadata.getProperty (Model::DocumentIDs::trackName).toString();
        item.artist = metadata.getProperty (Model::DocumentIDs::artist).toString();
        item.album = metadata.getProperty (Model::DocumentIDs::album).toString();
    }

    item.lastOpened = juce::Time::getCurrentTime();

    if (carriesAudio)
        item.sourceType = LibraryItem::localFile;
}

/** True for a row that was filed without a description (by an older version): no title and no date. */
bool lacksDescription (const LibraryItem& item)
{
    return item.title.isEmpty() && item.lastOpened.toMilliseconds() == 0;
}

/** How the overwrite question names a library item: "artist - title", the title alone, else the
    name of the audio file it was opened from, else the package's own title (`packageTitle`). */
juce::String describeForQuestion (const LibraryItem& item, const juce::String& packageTitle)
{
    if (item.title.isNotEmpty())
        return item.artist.isNotEmpty() ? item.artist + " - " + item.title : item.title;

    for (const auto& location : item.originalURLs)
    {
        const auto name = juce::URL::removeEscapeChars (location.upToFirstOccurrenceOf ("?", false, false)
                                                                .fromLastOccurrenceOf ("/", false, false));

        if (name.isNotEmpty())
            return name;
    }

    return packageTitle;
}
} // namespace

juce::File LibraryController::getImportFolder()
{
    return Model::Settings::getTempDirectory().getChildFile ("ImportedProject");
}

void LibraryController::exportProject (const LibraryItem& item, const juce::File& target, std::function<void (juce::Result)> onFinished)
{
    const auto progress = app.showProgressOverlay (juce::translate ("labelExportingProject"));
    const auto document = getProjectDocumentFile (item);
    const auto folder = getItemFolder (item);
    const auto withAudio = model.getSettings().exportOriginalAudioFile.get();
    const auto checksum = item.fileChecksum;

    app.getThreadPool().addJob ([document, folder, withAudio, checksum, target, onFinished, progress, saved = writer->getTicket()]
                                {
                                    // The package carries the document (and the audio copy) as the saves
                                    // requested so far left them.
                                    saved.waitUntilWritten (-1);

                                    // With the setting on, a missing audio copy fails the export rather
                                    // than leaving the audio out.
                                    const auto copies = withAudio && folder != juce::File()
                                                            ? folder.findChildFiles (juce::File::findFiles, false,
                                                                                     juce::String (StorageNames::storedAudioBaseName) + ".*")
                                                            : juce::Array<juce::File>();
                                    const auto audio = copies.isEmpty() ? juce::File() : copies.getFirst();
                                    const auto audioMissing = withAudio && audio == juce::File();
                                    // Lets the next start remove the temporary package should this run end now.
                                    const Model::UnfinishedWork::Scope noted (target);
                                    juce::String failure;
                                    const auto written = document != juce::File() && ! audioMissing
                                                         && ProjectPackage::write (document, checksum, audio, target, &failure);

                                    // A package the system refused names the target and the system's reason.
                                    auto message = juce::translate ("errorCouldNotExportProject");

                                    if (! written && failure.isNotEmpty())
                                        message = withFileAndCause (message, target, failure);

                                    const auto result = written ? juce::Result::ok() : juce::Result::fail (message);
                                    if (onFinished)
                                        onFinished (result);

                                    progress.hide (true);
                                });
}

void LibraryController::importProject (const juce::File& package, ImportCallback onImported, int mode)
{
    importProjectPackage (package, std::nullopt, mode, std::move (onImported));
}

void LibraryController::importProjectWithId (const juce::File& package, const juce::String& presetId,
                                             std::function<void (LibraryItem)> onImported)
{
    importProjectPackage (package, presetId, useExisting, [onImported = std::move (onImported)] (LibraryItem item, const juce::String&)
                          {
                              if (onImported)
                                  onImported (item);
                          });
}

void LibraryController::importProjectPackage (const juce::File& package, std::optional<juce::String> presetId, int mode,
                                              ImportCallback onImported)
{
    // Imports share one work folder: each starts when the one before it has ended.
    pendingImports.push_back ([this, package, presetId, mode, onImported = std::move (onImported)]() mutable
                              { startImport (package, presetId, mode, std::move (onImported)); });

    if (! importRunning)
        startNextImport();
}

void LibraryController::startNextImport()
{
    if (pendingImports.empty())
    {
        importRunning = false;
        return;
    }

    importRunning = true;
    auto next = std::move (pendingImports.front());
    pendingImports.pop_front();
    next();
}

void LibraryController::endImport()
{
    // The next import starts from the message loop, not from inside the callback that ended this one.
    juce::WeakReference<LibraryController> self (this);
    juce::MessageManager::callAsync ([self]
                                     {
                                         if (self != nullptr)
                                             self->startNextImport();
                                     });
}

void LibraryController::startImport (const juce::File& package, std::optional<juce::String> presetId, int mode,
                                     ImportCallback onImported)
{
    const auto workFolder = getImportFolder();

    if (! isLibraryOpen())
    {
        if (onImported)
            onImported ({}, {});

        endImport();
        return;
    }

    // Unpacking reads the whole package and hashes its audio: a pool job does it.
    juce::WeakReference<LibraryController> self (this);
    auto* formats = &app.getReaderFormatManager();
    app.getThreadPool().addJob ([self, package, workFolder, formats, presetId, mode, onImported = std::move (onImported)]() mutable
                                {
                                    auto contents = ProjectPackage::unpack (package, workFolder, *formats);
                                    juce::MessageManager::callAsync ([self, contents, workFolder, presetId, mode, onImported]
                                                                     {
                                                                         if (self != nullptr)
                                                                             self->fileUnpackedImport (contents, workFolder, presetId, mode, onImported);
                                                                         else
                                                                             workFolder.deleteRecursively();
                                                                     });
                                });
}

void LibraryController::removeWorkFolderAndEndImport (const juce::File& workFolder)
{
    // The removal waits for the disk as a write does: the writer does it, in its turn. The next import
    // unpacks into the same folder, so it starts only once the folder is gone. Without a library there
    // is no writer, and nothing else of the library is written either.
    if (writer == nullptr)
    {
        workFolder.deleteRecursively();
        endImport();
        return;
    }

    juce::WeakReference<LibraryController> self (this);
    writer->post ([self, workFolder]
                  {
                      workFolder.deleteRecursively();
                      juce::MessageManager::callAsync ([self]
                                                       {
                                                           if (self != nullptr)
                                                               self->startNextImport();
                                                       });
                  });
}

void LibraryController::fileUnpackedImport (const ProjectPackage::Contents& contents, const juce::File& workFolder,
                                            std::optional<juce::String> presetId, int mode, ImportCallback onImported)
{
    // Every way out tells the caller and ends this import once its work folder is gone, so that the
    // next one starts.
    const auto deliver = [this, onImported] (const LibraryItem& item, const juce::String& whyNotImported = {})
    {
        if (onImported)
            onImported (item, whyNotImported);

        endImport();
    };
    const auto deliverAndRemoveWorkFolder = [this, onImported, workFolder] (const LibraryItem& item, const juce::String& whyNotImported = {})
    {
        if (onImported)
            onImported (item, whyNotImported);

        removeWorkFolderAndEndImport (workFolder);
    };

    if (! contents.ok || ! isLibraryOpen() || (presetId.has_value() && ! isValidItemId (*presetId)))
    {
        deliverAndRemoveWorkFolder ({}, contents.shortage.has_value()         ? describeRoomShortage (*contents.shortage, "errorImportNeedsFreeSpace")
                                        : contents.writeFailure.isNotEmpty() ? contents.writeFailure
                                                                             : contents.refusal);
        return;
    }

    const auto fileInto = [this, workFolder, contents, deliver, deliverAndRemoveWorkFolder] (LibraryItem item, bool isNewItem)
    {
        describeFromDocument (item, contents.metadata, contents.audio != juce::File());
        const auto folder = getItemFolder (item);

        if (folder == juce::File() || ! isLibraryOpen())
        {
            deliverAndRemoveWorkFolder ({});
            return;
        }

        // The package replaces what the item holds: a save of it still queued (an auto-save of the
        // song that was open) must not land over the filed document afterwards, and one being
        // written ends first. The filing then runs on the writer's thread: the window waits neither
        // for that save nor for the copies and syncs of the filing.
        juce::WeakReference<LibraryController> self (this);
        writer->discard (item.id,
                         [self, database = library.get(), item, isNewItem, folder, contents, workFolder, deliver]() mutable
                         {
                             juce::String notFiled;
                             const auto filed = fileImportedProject (*database, item, isNewItem, folder, contents.document,
                                                                     contents.audio, &notFiled);
                             workFolder.deleteRecursively();

                             juce::MessageManager::callAsync ([self, deliver, delivered = filed ? item : LibraryItem(), notFiled]
                                                              {
                                                                  if (self != nullptr)
                                                                      deliver (delivered, notFiled);
                                                              });
                         });
    };

    auto existing = presetId.has_value() ? LibraryItem() : library->getItemByChecksum (contents.checksum);

    if (existing.id.isEmpty())
    {
        LibraryItem created;
        created.id = presetId.value_or (juce::Uuid().toString().toLowerCase());
        created.fileChecksum = contents.checksum;
        fileInto (created, true);
        return;
    }

    switch (mode)
    {
        case replaceExisting:
            fileInto (existing, false);
            return;

        case askUser:
        {
            juce::WeakReference<LibraryController> self (this);
            // The user is asked about a song they may have forgotten: the question names it.
            LibraryItem fromPackage;
            describeFromDocument (fromPackage, contents.metadata, false);
            app.showQuestion (juce::translate ("labelOverwriteExistingProjectTitle"),
                              replacePlaceholder (juce::translate ("labelOverwriteExistingProjectDescription"),
                                                  describeForQuestion (existing, describeForQuestion (fromPackage, {}))),
                              [self, existing, fileInto, workFolder] (bool ok)
                              {
                                  if (self == nullptr)
                                      return;

                                  if (ok)
                                  {
                                      fileInto (existing, false);
                                      return;
                                  }

                                  // Declined: nothing is delivered, and the next import may start.
                                  self->removeWorkFolderAndEndImport (workFolder);
                              },
                              juce::translate ("labelOverwrite"), juce::translate ("labelCancel"));
            return;
        }

        case useExisting:
        default:
            // A row filed without its names and date (such as the demo project's by an older
            // version) gets them from the package now.
            if (lacksDescription (existing))
            {
                describeFromDocument (existing, contents.metadata, contents.audio != juce::File());
                LibraryWriter::Save described;
                described.itemId = existing.id;
                described.row = existing;
                writer->save (std::move (described));
            }

            deliverAndRemoveWorkFolder (existing);
            return;
    }
}

bool LibraryController::fileImportedProject (InternalLibrary& database, LibraryItem& item, bool isNewItem, const juce::File& folder,
                                             const juce::File& document, const juce::File& audio, juce::String* failure)
{
    juce::String notCopied;
    // Only a copy that failed has a reason to give; the other failures keep their silence.
    const auto copyFailed = [&]
    {
        if (failure != nullptr)
            *failure = notCopied;

        return false;
    };

    if (! database.isOpen())
        return false;

    if (isNewItem)
    {
        // Everything is gathered in a hidden folder beside the item folders and renamed into place
        // in one step; the row comes last, so a row never lacks its document.
        const auto dataFolder = folder.getParentDirectory();
        dataFolder.createDirectory();
        const auto staging = dataFolder.getNonexistentChildFile ("." + item.id + "_temp", {}, false);

        const auto staged = staging.createDirectory() && staging.getChildFile (unfinishedImportMarker).create()
                            && copyIntoPlace (document, staging.getChildFile (StorageNames::projectDocumentFile), folder, notCopied)
                            && (audio == juce::File() || copyIntoPlace (audio, staging.getChildFile (audio.getFileName()), folder, notCopied));

        // A folder without a row is a leftover that no item refers to.
        if (! staged || (folder.exists() && ! folder.deleteRecursively()) || ! staging.moveFileTo (folder))
        {
            staging.deleteRecursively();
            return copyFailed();
        }

        // A row that cannot be written takes its folder with it: no folder without a row stays.
        if (! database.saveItem (item))
        {
            folder.deleteRecursively();
            return false;
        }

        folder.getChildFile (unfinishedImportMarker).deleteFile();

        return database.getItemById (item.id).id == item.id;
    }

    if (! folder.createDirectory())
        return false;

    // The audio first: the document's rename is the one step that makes the import visible.
    if (audio != juce::File() && folder.findChildFiles (juce::File::findFiles, false, juce::String (StorageNames::storedAudioBaseName) + ".*").isEmpty()
        && ! copyIntoPlace (audio, folder.getChildFile (audio.getFileName()), folder, notCopied))
        return copyFailed();

    if (! copyIntoPlace (document, folder.getChildFile (StorageNames::projectDocumentFile), folder, notCopied))
        return copyFailed();

    // The row follows the document it now describes; a row that cannot be written leaves the old one.
    database.saveItem (item);
    return true;
}
} // namespace velmora::Lirado
