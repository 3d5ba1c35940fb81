#include "controllers/LibraryController.h"

#include "library/DiskRoom.h"
#include "library/LibrarySearchQuery.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "library/ProjectPackage.h"
#include "model/AtomicFileWriter.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/CheckedCopy.h"
#include "model/DocumentIdentifiers.h"
#include "model/Model.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/UndoRecording.h"
#include "model/UnfinishedWork.h"
#include "kit/EnglishTranslations.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::Lirado
{
namespace
{
/** Prefix and infix of the temporary files of atomic writes (".<name>_temp<hex>.<ext>"). */
constexpr const char* temporaryWildcard = ".*_temp*";
/** The note of a move in progress, in the library folder it leaves (and, copied with it, in the new
    one): the staging folder, the old folder and the new folder, a line each. */
constexpr const char* moveNoteFile = "Lirado.move";
/** Free space a move leaves on the new folder's disk beyond the copy: the next saves need room. */
constexpr juce::int64 moveReserveBytes = 16 * 1024 * 1024;

/** Staging folders of moves that ended while the disk of their new folder could not be reached, a
    line each ("<device>\t<path>"), in the library folder the moves left: a later start that finds the
    disk again removes them. */
constexpr const char* leftoverStagingFile = "Lirado.staging";

/** The device number of the file system that holds `path`; -1 when it cannot be looked at. */
long long deviceOf (const juce::File& path)
{
    struct stat info {};
    return ::stat (path.getFullPathName().toRawUTF8(), &info) == 0 ? (long long) info.st_dev : -1;
}

/** What a move's note names: the staging folder, the old and the new folder, and the device of the
    folder that the staging folder lies in as the move began. A note of an earlier version names the
    staging folder only, or lacks the device. */
struct MoveNote
{
    juce::File staging, from, to;
    long long stagingDevice = -1;

    juce::String toText() const
    {
        return staging.getFullPathName() + "\n" + from.getFullPathName() + "\n" + to.getFullPathName() + "\n" + juce::String (stagingDevice) + "\n";
    }

    static MoveNote read (const juce::File& note)
    {
        juce::StringArray lines;
        lines.addLines (note.loadFileAsString());
        const auto fileAt = [&lines] (int i)
        {
            const auto path = lines[i].trim();
            return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        };
        const auto device = lines[3].trim();
        return { fileAt (0), fileAt (1), fileAt (2), device.isNotEmpty() && device.containsOnly ("0123456789") ? device.getLargeIntValue() : -1 };
    }
};

/** True for a folder named as a move names its staging folder: only such a folder is ever removed
    as one, whatever a note or a record holds. */
bool isNamedLikeStaging (const juce::File& folder)
{
    const auto name = folder.getFileName();
    return name.startsWithChar ('.') && name.contains ("_temp");
}

/** Removes a move's staging folder, which was made on the disk with `device` (-1: not known). True
    when nothing of it can be left: it is removed now, or it is not there and the folder it would lie
    in is on that disk. False while some of it stays, or while another disk (or none) is in the disk's
    place: the staging folder may come back with it. */
bool removeStaging (const juce::File& staging, long long device)
{
    if (! isNamedLikeStaging (staging))
        return true;

    struct stat info {};
    const auto looked = ::lstat (staging.getFullPathName().toRawUTF8(), &info) == 0;

    // A name that leads nowhere holds nothing of the move's; any other error (a disk that answers
    // with one) leaves unknown what is there.
    if (! looked && errno != ENOENT && errno != ENOTDIR)
        return false;

    if (looked && S_ISDIR (info.st_mode) && ! staging.deleteRecursively())
        return false;

    return device < 0 || deviceOf (staging.getParentDirectory()) == device;
}

/** The staging folders that the record in `libraryFolder` names, with their disks. */
std::vector<std::pair<juce::File, long long>> readLeftoverStaging (const juce::File& libraryFolder)
{
    std::vector<std::pair<juce::File, long long>> leftovers;
    juce::StringArray lines;
    lines.addLines (libraryFolder.getChildFile (leftoverStagingFile).loadFileAsString());

    for (const auto& line : lines)
    {
        const auto device = line.upToFirstOccurrenceOf ("\t", false, false).trim();
        const auto path = line.fromFirstOccurrenceOf ("\t", false, false);

        if (device.isNotEmpty() && device.containsOnly ("0123456789") && juce::File::isAbsolutePath (path))
            leftovers.emplace_back (juce::File (path), device.getLargeIntValue());
    }

    return leftovers;
}

/** Writes the record of `leftovers` into `libraryFolder`, or deletes it when there are none. */
bool writeLeftoverStaging (const juce::File& libraryFolder, const std::vector<std::pair<juce::File, long long>>& leftovers)
{
    const auto record = libraryFolder.getChildFile (leftoverStagingFile);

    if (leftovers.empty())
        return record.deleteFile();

    juce::String text;

    for (const auto& [folder, device] : leftovers)
        text << juce::String (device) << "\t" << folder.getFullPathName() << "\n";

    return Model::AtomicFileWriter::write (record, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); });
}

/** Removes `staging`, a move's staging folder; what cannot be removed now (its disk is away, or
    refuses) is recorded in `libraryFolder` for a later start. False when it could be neither removed
    nor recorded: nothing will remove it. */
bool removeOrRecordStaging (const juce::File& libraryFolder, const juce::File& staging, long long device)
{
    if (removeStaging (staging, device))
        return true;

    auto leftovers = readLeftoverStaging (libraryFolder);

    if (std::find_if (leftovers.begin(), leftovers.end(), [&staging] (const auto& leftover) { return leftover.first == staging; }) != leftovers.end())
        return true;

    leftovers.emplace_back (staging, device);

    if (writeLeftoverStaging (libraryFolder, leftovers))
        return true;

    juce::Logger::writeToLog ("library move: the staging folder " + staging.getFullPathName() + " could not be removed, nor recorded in "
                              + libraryFolder.getFullPathName() + " for a later start");
    return false;
}

/** Removes the staging folders that the record in `libraryFolder` names and that can be reached now,
    keeping the others on the record. */
void removeLeftoverStaging (const juce::File& libraryFolder)
{
    if (! libraryFolder.getChildFile (leftoverStagingFile).existsAsFile())
        return;

    const auto leftovers = readLeftoverStaging (libraryFolder);
    std::vector<std::pair<juce::File, long long>> kept;

    for (const auto& [folder, device] : leftovers)
        if (! removeStaging (folder, device))
            kept.emplace_back (folder, device);

    if (kept.size() != leftovers.size() || leftovers.empty())
        writeLeftoverStaging (libraryFolder, kept);
}

/** True when both notes exist and say the same: `copy` came with the library that `note` lies in. */
bool isSameNote (const juce::File& note, const juce::File& copy)
{
    return note.existsAsFile() && copy.existsAsFile() && note.loadFileAsString() == copy.loadFileAsString();
}

/** Deletes what `folder` holds, keeping the folder (one the user made or chose). */
bool deleteContentsOf (const juce::File& folder)
{
    auto deleted = true;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        deleted = (child.isDirectory() && ! child.isSymbolicLink() ? child.deleteRecursively (false) : child.deleteFile()) && deleted;

    return deleted;
}

/** Deletes what `folder` holds, its note last: a deletion cut short leaves the note for the next
    start to go on with. True when nothing is left in it. */
bool deleteContentsNoteLast (const juce::File& folder)
{
    const auto note = folder.getChildFile (moveNoteFile);
    auto deleted = true;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (child != note)
            deleted = (child.isDirectory() && ! child.isSymbolicLink() ? child.deleteRecursively (false) : child.deleteFile()) && deleted;

    return deleted && note.deleteFile();
}

/** Deletes a library folder that a move has left, its note last, then the folder itself. True when
    everything in it is gone: a folder that cannot itself be removed (a disk's top folder, which is
    where the disk is mounted) is left empty, and that is no failure. */
bool deleteMovedFromFolder (const juce::File& folder)
{
    if (! deleteContentsNoteLast (folder))
        return false;

    if (! folder.deleteFile())
        juce::Logger::writeToLog ("library move: the emptied folder " + folder.getFullPathName() + " itself could not be removed and stays");

    return true;
}

juce::String withPath (const char* key, const juce::File& file)
{
    return juce::translate (key).replace ("%", file.getFullPathName());
}

/** "The library could not be opened" for the library in `folder`, with why: in the system's words
    where the system refuses the database file or the folder (not writable by the user), else the
    library's own `libraryMessage` (the system's reason when the folder could not be made), else,
    for a folder that is not there, the system's text for that. */
juce::String describeLibraryNotOpened (const juce::File& folder, const juce::String& libraryMessage)
{
    const auto database = folder.getChildFile (StorageNames::libraryDatabaseFile);
    const auto refusal = [] (const juce::File& path, int mode)
    { return ::access (path.getFullPathName().toRawUTF8(), mode) != 0 ? juce::String (std::strerror (errno)) : juce::String(); };

    auto cause = ! folder.isDirectory()    ? juce::String()
                 : database.existsAsFile() ? refusal (database, R_OK | W_OK)
                                           : refusal (folder, W_OK | X_OK);

    if (cause.isEmpty())
        cause = libraryMessage;

    if (cause.isEmpty() && ! folder.isDirectory())
        cause = std::strerror (ENOENT);

    auto message = withPath ("errorLibraryCouldNotBeOpened", folder);

    if (cause.isNotEmpty())
        message << "\n" << cause;

    return message;
}

/** The item folder's name for a new audio copy: "audio" plus the original's extension. */
juce::File getAudioCopyTarget (const juce::File& folder, const juce::File& original)
{
    return folder.getChildFile (juce::String (StorageNames::storedAudioBaseName) + original.getFileExtension());
}

} // namespace

LibraryController::LibraryController (ControllerHost& host)
    : ControllerBase (host)
{
    auto& settings = model.getSettings();
    const auto folder = getLibraryDirectory();
    const auto defaultFolder = Model::Settings::getApplicationDataDirectory().getChildFile ("Library");

    // A library folder that has gone missing (an unplugged disk, a renamed folder) is reported,
    // not silently replaced by an empty library; only the default folder is created here.
    if (! folder.isDirectory() && folder == defaultFolder)
        folder.createDirectory();

    // A folder recovered for a start without readable settings is one the user chose earlier: where
    // it shows nothing of the library, its disk is away and a new library there would take its place.
    missingFolder = ! folder.isDirectory() || (settings.isLibraryDirectoryRecovered() && isOutOfReach (folder));
    library = std::make_unique<InternalLibrary> (missingFolder ? juce::File() : getLibraryFile());
    providers.add (library.get(), false);
    writer = std::make_unique<LibraryWriter> (*library);
    autoSave = std::make_unique<AutoSaveManager> (model, [this] { autoSaveProject(); });
    documentChanges = std::make_unique<DocumentChanges> (model.getValueTree().getChildWithName (Model::DocumentIDs::FILE));

    listenTo (model.getFile().viewState.mainWindowContent);
    listenTo (settings.libraryDirectory);
    listenTo (settings.storeOriginalAudioFileInLibrary);
    model.getFile().viewState.addListener (this);
}

LibraryController::~LibraryController()
{
    rebuildStopped->store (true);
    model.getFile().viewState.removeListener (this);
    autoSave.reset();
    writer.reset(); // writes every queued save before the library closes
}

juce::File LibraryController::getLibraryDirectory() const
{
    return model.getSettings().libraryDirectory.get();
}

juce::File LibraryController::getLibraryFile() const
{
    return getLibraryDirectory().getChildFile (StorageNames::libraryDatabaseFile);
}

bool LibraryController::isValidItemId (const juce::String& id)
{
    return id.length() == 32 && id.containsOnly ("0123456789abcdef");
}

bool LibraryController::isOutOfReach (const juce::File& folder)
{
    if (folder == Model::Settings::getApplicationDataDirectory().getChildFile ("Library"))
        return false;

    if (! folder.isDirectory())
        return true;

    // The record is written only once the library in a folder has opened: a folder it names that
    // now shows nothing of the library has lost its disk (or its library).
    return Model::Settings::findKnownLibraryDirectories ({}).contains (folder)
           && ! folder.getChildFile (StorageNames::libraryDatabaseFile).exists() && ! folder.getChildFile ("data").exists();
}

bool LibraryController::isLibraryOpen() const
{
    return library->isOpen();
}

bool LibraryController::wasLibraryCreated() const
{
    return library->isOpen() && library->wasCreated();
}

void LibraryController::removeTemporaryFolderContents()
{
    // Nothing is open yet: whatever the work folder holds (unpacked imports, files of interrupted
    // writes) belongs to an earlier run. A finished working copy stays with the note that names its
    // source: the last song, reopened now, uses it instead of decoding its file again (a copy of
    // another file is replaced by the open that needs it).
    const auto temp = Model::Settings::getTempDirectory();
    const auto workingCopy = temp.getChildFile (StorageNames::workingCopyFile);
    const auto note = LocalAudioFormatReaderFactory::getSourceNoteOf (workingCopy);
    const auto keepWorkingCopy = workingCopy.existsAsFile() && note.existsAsFile();

    for (const auto& child : temp.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        if (keepWorkingCopy && (child == workingCopy || child == note))
            continue;

        if (child.isDirectory() && ! child.isSymbolicLink())
            child.deleteRecursively (false);
        else
            child.deleteFile();
    }
}

void LibraryController::removeInterruptedWrites()
{
    // The library folder itself holds the temporary file of a move's note cut short.
    juce::Array<juce::File> folders { getLibraryDirectory() };
    folders.addArray (getLibraryDirectory().getChildFile ("data").findChildFiles (juce::File::findDirectories, false));

    for (const auto& folder : folders)
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, temporaryWildcard))
            file.deleteFile();

    // The hidden folder in which an import gathers a new song before renaming it into place:
    // ".<id>_temp", or with a number after it.
    for (const auto& staging : getLibraryDirectory().getChildFile ("data").findChildFiles (juce::File::findDirectories, false, ".*_temp*"))
    {
        const auto name = staging.getFileName();
        const auto id = name.substring (1).upToFirstOccurrenceOf ("_temp", false, false);
        const auto number = name.fromFirstOccurrenceOf ("_temp", false, false);

        if (! staging.isSymbolicLink() && isValidItemId (id) && number.containsOnly ("0123456789"))
            staging.deleteRecursively (false);
    }

    settleInterruptedMove();
}

void LibraryController::settleInterruptedMove()
{
    const auto folder = getLibraryDirectory();
    const auto note = folder.getChildFile (moveNoteFile);

    // Staging folders of earlier moves whose disk was away: removed once it is back.
    removeLeftoverStaging (folder);

    if (! note.existsAsFile())
        return;

    // A move that was interrupted left its staging copy beside the folder it was going to; the note
    // says where. Only a folder named like a staging folder is deleted, whatever the note holds; one
    // whose disk is away now stays on the record for a later start.
    const auto move = MoveNote::read (note);
    const auto stagingSettled = removeOrRecordStaging (folder, move.staging, move.stagingDevice);

    // Each folder is only touched when it holds the same note: it is the one the move left there.
    juce::String told;

    if (move.to == folder && move.from != juce::File() && move.from != folder)
    {
        // The settings name the copy: the move had ended but for deleting the old folder.
        if (isSameNote (note, move.from.getChildFile (moveNoteFile)))
            deleteMovedFromFolder (move.from);

        told = juce::translate ("msgLibraryMoveFinished") + "\n\"" + folder.getFullPathName() + "\"";
    }
    else if (move.to != juce::File() && move.to != folder)
    {
        // The settings name this folder: whatever of the copy reached the new folder goes again.
        if (isSameNote (note, move.to.getChildFile (moveNoteFile)))
            deleteContentsOf (move.to);

        told = juce::translate ("msgLibraryMoveUndone") + "\n\"" + move.to.getFullPathName() + "\"\n" + juce::translate ("msgLibraryMoveUndoneKept")
               + "\n\"" + folder.getFullPathName() + "\"";
    }

    // While the staging copy is neither gone nor on the record, the note is what lets a later start
    // remove it.
    if (stagingSettled)
        note.deleteFile();

    if (told.isNotEmpty())
        app.showMessage (juce::translate ("labelChangeLibraryDirectoryTitle"), told);
}

void LibraryController::removeInterruptedExports()
{
    // Once per start, before any export of this run: later, a package being written would look the same.
    if (std::exchange (exportsSwept, true))
        return;

    // The program's own data folder and its folders (the settings, the library's record, the plug-in
    // presets, the demo package, the notes of exports) hold the temporary files of checked writes:
    // only hidden files named as a checked write names them go.
    const auto dataFolder = Model::Settings::getApplicationDataDirectory();
    juce::Array<juce::File> ownFolders { dataFolder };
    ownFolders.addArray (dataFolder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no));

    for (const auto& own : ownFolders)
        for (const auto& file : own.findChildFiles (juce::File::findFiles, false, temporaryWildcard, juce::File::FollowSymlinks::no))
            if (! file.isSymbolicLink() && Model::UnfinishedWork::isCheckedWriteTemporary (file.getFileName()))
                file.deleteFile();

    // What the notes of exports that did not end name beside their targets, wherever the user chose them.
    Model::UnfinishedWork::removeLeftovers();

    const auto folder = model.getSettings().lastExportDirectory.get();

    if (! folder.isDirectory())
        return;

    // Only the hidden temporary package of an export cut short: ".<name>_temp<hex digits>.Lirado".
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String (".*_temp*") + ProjectPackage::fileExtension))
    {
        const auto stem = file.getFileNameWithoutExtension();
        const auto random = stem.fromLastOccurrenceOf ("_temp", false, false);

        if (random.isNotEmpty() && random.containsOnly ("0123456789abcdef"))
            file.deleteFile();
    }
}

void LibraryController::openLibrary (std::function<void (bool)> onOpened)
{
    const auto folder = getLibraryDirectory();
    removeTemporaryFolderContents();

    if (missingFolder)
    {
        // A folder that is there holds nothing of the library: its disk is away, as the user may see.
        app.showErrorMessage (folder.isDirectory() ? withPath ("errorLibraryCouldNotBeOpened", folder) + "\n" + juce::translate ("errorLibraryOutOfReach")
                                                   : describeLibraryNotOpened (folder, {}));
        onOpened (false);
        return;
    }

    removeInterruptedWrites();
    removeInterruptedExports();

    switch (library->getStatus().status)
    {
        case InternalLibrary::Status::mustBeUpdated:
        {
            juce::WeakReference<LibraryController> self (this);
            app.showQuestion (juce::translate ("labelUpdateLibrary"), juce::translate ("msgLibraryMustBeUpdated"),
                              [self, onOpened, folder] (bool ok)
                              {
                                  if (self == nullptr)
                                      return;

                                  if (ok && ! self->library->update())
                                      self->app.showErrorMessage (describeLibraryNotOpened (folder, self->library->getStatus().message));

                                  onOpened (self->isLibraryOpen());
                              },
                              "Update", juce::translate ("labelCancel"));
            return;
        }

        case InternalLibrary::Status::missingVersion:
            showCorruptLibraryQuestion();
            onOpened (false);
            return;

        case InternalLibrary::Status::error:
        case InternalLibrary::Status::updateFailed:
            app.showErrorMessage (describeLibraryNotOpened (folder, library->getStatus().message));
            onOpened (false);
            return;

        case InternalLibrary::Status::inUse:
            app.showErrorMessage (withPath ("errorLibraryInUse", folder));
            onOpened (false);
            return;

        case InternalLibrary::Status::tooNew:
            app.showErrorMessage (juce::translate ("errorLibraryTooNew"));
            onOpened (false);
            return;

        case InternalLibrary::Status::ok:
            if (const auto fault = library->describeLayoutFault(); fault.isNotEmpty())
                app.showErrorMessage (withPath ("errorLibraryCouldNotBeOpened", folder) + "\n"
                                      + juce::translate ("errorLibraryLayout").replace ("%", fault));
            else
                reportOrphanFolders();
            break;

        case InternalLibrary::Status::closed:
            break;
    }

    // Named apart from the settings, which may be lost: a start without them finds the library again.
    // The writer writes it in its turn; the window does not wait for the disk.
    if (isLibraryOpen())
        writer->post ([folder] { Model::Settings::recordLibraryLocation (folder); });

    onOpened (isLibraryOpen());
}

void LibraryController::showCorruptLibraryQuestion()
{
    const auto folder = getLibraryDirectory();
    juce::WeakReference<LibraryController> self (this);

    app.showQuestion (juce::translate ("errorLibraryIsCorruptTitle"), withPath ("errorLibraryIsCorruptMessage", folder),
                      [self, folder] (bool ok)
                      {
                          if (self == nullptr || ! ok)
                              return;

                          // Only the database is set aside (the folder is the user's choice and may
                          // hold other files); the songs' folders stay for a later rescue.
                          const auto databaseFile = folder.getChildFile (StorageNames::libraryDatabaseFile);
                          self->library->setFile ({});
                          const auto aside = folder.getNonexistentChildFile (
                              juce::String (StorageNames::libraryDatabaseFile) + ".corrupt-"
                                  + juce::Time::getCurrentTime().formatted ("%Y-%m-%d"),
                              {}, false);

                          if (databaseFile.exists() && ! databaseFile.moveFileTo (aside))
                          {
                              self->library->setFile (databaseFile);
                              self->app.showErrorMessage (juce::translate ("errorLibraryCouldNotBeDeleted"));
                              return;
                          }

                          self->model.getSettings().lastOpenedProjectLibraryId = juce::String();
                          self->library->setFile (databaseFile);

                          if (self->isLibraryOpen())
                              self->reportLibraryReplaced (aside);
                          else
                              self->app.showErrorMessage (withPath ("errorLibraryCouldNotBeCreated", folder));
                      },
                      juce::translate ("labelNewLibrary"), juce::translate ("labelCancel"));
}

LibraryItem LibraryController::getItem (const juce::String& id) const
{
    if (id.isEmpty() || itemsGoing.count (id) != 0)
        return {};

    if (auto pending = writer->getPendingRow (id))
        return *pending;

    return library->getItemById (id);
}

LibraryItem LibraryController::getItemByChecksum (const juce::String& checksum) const
{
    if (checksum.isEmpty())
        return {};

    auto found = [this, &checksum]
    {
        if (auto pending = writer->getPendingRowByChecksum (checksum))
            return *pending;

        return library->getItemByChecksum (checksum);
    }();

    return itemsGoing.count (found.id) != 0 ? LibraryItem() : found;
}

LibraryItem LibraryController::getItemForFile (const juce::URL& url) const
{
    const auto checksum = AudioFormatReaderFactory::getChecksumOfFile (url);

    return getItemByChecksum (checksum);
}

bool LibraryController::relinkItem (LibraryItem& item, const juce::URL& location, const juce::String& checksum)
{
    if (item.id.isEmpty() || checksum.isEmpty())
        return false;

    auto stored = getItemByChecksum (checksum);

    if (stored.id != item.id || stored.fileChecksum != checksum)
        return false;

    const auto text = location.toString (true);
    stored.originalURLs.addIfNotAlreadyThere (text);
    item.originalURLs.addIfNotAlreadyThere (text);

    LibraryWriter::Save rowOnly;
    rowOnly.itemId = stored.id;
    rowOnly.row = stored;
    writer->save (std::move (rowOnly));
    return true;
}

bool LibraryController::adoptChangedAudio (const juce::String& itemId, const juce::URL& location, const juce::String& checksum)
{
    auto item = getItem (itemId);

    if (item.isEmpty() || checksum.isEmpty())
        return false;

    item.fileChecksum = checksum;
    item.originalURLs.addIfNotAlreadyThere (location.toString (true));

    LibraryWriter::Save rowOnly;
    rowOnly.itemId = item.id;
    rowOnly.row = item;
    writer->save (std::move (rowOnly));
    return true;
}

void LibraryController::forgetLocation (const juce::String& itemId, const juce::URL& location)
{
    auto item = getItem (itemId);

    if (item.isEmpty() || ! item.originalURLs.contains (location.toString (true)))
        return;

    item.originalURLs.removeString (location.toString (true));

    LibraryWriter::Save rowOnly;
    rowOnly.itemId = item.id;
    rowOnly.row = item;
    writer->save (std::move (rowOnly));
}

juce::File LibraryController::getItemFolder (const LibraryItem& item) const
{
    if (! isValidItemId (item.id))
        return {};

    return getLibraryDirectory().getChildFile ("data").getChildFile (item.id);
}

juce::File LibraryController::getProjectDocumentFile (const LibraryItem& item) const
{
    const auto folder = getItemFolder (item);
    return folder == juce::File() ? juce::File() : folder.getChildFile (StorageNames::projectDocumentFile);
}

juce::File LibraryController::getStoredAudioFile (const LibraryItem& item) const
{
    const auto folder = getItemFolder (item);

    if (folder == juce::File())
        return {};

    const auto found = folder.findChildFiles (juce::File::findFiles, false, juce::String (StorageNames::storedAudioBaseName) + ".*");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

void LibraryController::search (const juce::String& text, LibraryItemSummary::Order order, CancellationToken token,
                                InternalLibrary::SummaryPageCallback onPage)
{
    auto query = parseSearchWords (text);
    query.order = order;

    // A deleted item whose row the writer has not yet removed is not shown again.
    juce::WeakReference<LibraryController> self (this);
    library->searchSummaries (query, std::move (token),
                              [self, onPage = std::move (onPage)] (std::vector<LibraryItemSummary> page)
                              {
                                  if (self != nullptr && ! self->itemsGoing.empty())
                                      page.erase (std::remove_if (page.begin(), page.end(),
                                                                  [&self] (const LibraryItemSummary& summary)
                                                                  { return self->itemsGoing.count (summary.id) != 0; }),
                                                  page.end());

                                  onPage (std::move (page));
                              },
                              [] {});
}

void LibraryController::deleteLibraryItem (const LibraryItem& item, bool withoutConfirmation)
{
    if (item.id.isEmpty())
        return;

    auto remove = [this, item]
    {
        if (item.id == model.getFile().libraryId.get())
            model.getFile().clear();

        // A malformed id has no folder: nothing on the disk is touched for it.
        const auto folder = getItemFolder (item);

        // A save of the item still queued would bring its folder and row back, and one being
        // written (a long song's takes seconds) must end before its folder goes. The window does
        // not wait for it: the item counts as gone from now on, and the writer removes it.
        itemsGoing.insert (item.id);
        juce::WeakReference<LibraryController> self (this);
        writer->discard (item.id,
                         [self, database = library.get(), item, folder]
                         {
                             if (folder != juce::File() && folder.exists() && ! folder.deleteRecursively())
                                 juce::Logger::writeToLog ("Could not delete data directory for library item " + item.id + ".");

                             database->deleteItem (item);

                             juce::MessageManager::callAsync ([self, id = item.id]
                                                              {
                                                                  if (self != nullptr)
                                                                      self->itemsGoing.erase (id);
                                                              });
                         });

        model.getFile().viewState.notifyLibraryItemDeleted (item.id);
    };

    if (withoutConfirmation)
    {
        remove();
        return;
    }

    juce::WeakReference<LibraryController> self (this);
    app.showQuestion (juce::translate ("labelDeleteLibraryItemTitle"),
                      juce::translate ("labelDeleteLibraryItemDescription").replace ("%", item.title),
                      [self, remove] (bool ok)
                      {
                          if (self != nullptr && ok)
                              remove();
                      });
}

void LibraryController::changeLibraryDirectory (const juce::File& newFolder)
{
    const auto oldFolder = getLibraryDirectory();

    if (newFolder == oldFolder)
        return;

    // A folder inside the library would receive a copy of itself, and deleting the old folder
    // afterwards would delete both.
    if (newFolder.existsAsFile() || newFolder.isAChildOf (oldFolder) || newFolder.getFullPathName().isEmpty())
    {
        app.showErrorMessage (withPath ("errorCannotChangeLibraryDirectoryTo", newFolder));
        return;
    }

    auto overwritesLibrary = false;

    if (newFolder.isDirectory() && newFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
    {
        if (! newFolder.getChildFile (StorageNames::libraryDatabaseFile).existsAsFile())
        {
            app.showErrorMessage (withPath ("errorNewLibraryDirectoryNotEmpty", newFolder));
            return;
        }

        overwritesLibrary = true;
    }

    // Both answers act (each switches the library), so the box has a third that leaves everything as
    // it was: Escape must never switch the library.
    enum Answer
    {
        cancelled = 0,
        changeAndMove = 1,
        changeOnly = 2
    };

    juce::WeakReference<LibraryController> self (this);
    app.showChoice (juce::translate ("labelChangeLibraryDirectoryTitle"), withPath ("labelChangeLibraryDirectoryDescription", newFolder),
                    [self, newFolder, overwritesLibrary] (int answer)
                    {
                        if (self == nullptr || answer == cancelled)
                            return;

                        if (answer == changeOnly)
                        {
                            // The open song belongs to the old library: store it there first. The
                            // switch waits for that save (and any queued before it) off the message
                            // thread, with the progress overlay once the wait is noticeable.
                            self->saveCurrentProject();
                            self->model.getFile().clear();
                            self->afterQueuedWrites ("msgSavingBeforeLibrarySwitch", 300,
                                                     [self, newFolder]
                                                     {
                                                         if (self == nullptr)
                                                             return;

                                                         newFolder.createDirectory();
                                                         self->model.getSettings().libraryDirectory = newFolder;
                                                     });
                            return;
                        }

                        if (! overwritesLibrary)
                        {
                            self->moveLibrary (newFolder);
                            return;
                        }

                        self->app.showWarningQuestion (juce::translate ("labelOverwriteExistingLibraryTitle"),
                                                       withPath ("labelOverwriteExistingLibraryDescription", newFolder),
                                                       [self, newFolder] (bool ok)
                                                       {
                                                           if (self != nullptr && ok)
                                                               self->moveLibrary (newFolder);
                                                       });
                    },
                    juce::translate ("labelChangeAndMoveLibraryDirectoryButton"), juce::translate ("labelChangeLibraryDirectoryButton"),
                    juce::translate ("labelCancel"));
}

void LibraryController::afterQueuedWrites (const char* progressKey, int overlayAfterMs, std::function<void()> then)
{
    struct Wait
    {
        velmora::OverlayPlacer::HideToken overlay;
        bool done = false;
    };

    auto wait = std::make_shared<Wait>();
    juce::WeakReference<LibraryController> self (this);

    if (progressKey != nullptr)
    {
        const auto showOverlay = [self, wait, text = juce::translate (progressKey)]
        {
            if (self != nullptr && ! wait->done)
                wait->overlay = self->app.showProgressOverlay (text);
        };

        if (overlayAfterMs <= 0)
            showOverlay();
        else
            juce::Timer::callAfterDelay (overlayAfterMs, showOverlay);
    }

    app.getThreadPool().addJob ([ticket = writer->getTicket(), self, wait, then = std::move (then)]
                                {
                                    ticket.waitUntilWritten (-1);
                                    juce::MessageManager::callAsync ([self, wait, then]
                                                                     {
                                                                         wait->done = true;
                                                                         wait->overlay.hide (false, true);

                                                                         if (self != nullptr)
                                                                             then();
                                                                     });
                                });
}

/** A move shared between the message thread and its jobs on the pool. */
struct LibraryController::LibraryMove
{
    juce::File from, to, staging;
    /** The device of the disk that the staging folder is made on, as the move began; -1 when not known. */
    long long stagingDevice = -1;
    /** The checked copy lies in the new folder. */
    std::atomic<bool> placed { false };
    /** Taken by the copy's job as it starts, or by the quit before it: whoever comes second leaves the copy alone. */
    std::atomic<bool> copyClaimed { false };
    /** The copy's job has returned. */
    std::atomic<bool> copyEnded { false };
    /** The settings file names the new folder. [message thread] */
    bool committed = false;
    /** Someone (the pool, or the quit) has begun deleting the old folder. */
    std::atomic<bool> deletionStarted { false };
    /** The writer has written the settings file naming the new folder; the message thread may not
        have heard yet (the move is committed once it has). */
    std::atomic<bool> settingsNamed { false };

    juce::File getNote() const { return from.getChildFile (moveNoteFile); }
};

void LibraryController::moveLibrary (const juce::File& newFolder)
{
    // A library of many songs takes long to copy: the saves queued before are written, the copy made
    // and the old folder deleted on the pool, under the progress overlay. The library stays closed
    // meanwhile; saves asked for then are made once it is open in its new folder.
    movingLibrary = true;
    libraryMoveUnderWay = true;
    saveCurrentProject();
    auto overlay = std::make_shared<velmora::OverlayPlacer::HideToken> (app.showProgressOverlay (juce::translate ("msgMovingLibrary")));

    // The copy goes into a staging folder on the target's disk first (inside the target when it
    // exists: it may be a disk of its own), so that a copy that fails leaves the target as it was and
    // a checked copy only needs renames to take its place. The note goes first, so that a quit or a
    // kill at any later point leaves the next start what it needs to finish or undo the move, and to
    // say which.
    auto move = std::make_shared<LibraryMove>();
    move->from = getLibraryDirectory();
    move->to = newFolder;
    newFolder.getParentDirectory().createDirectory();
    const auto stagingParent = newFolder.isDirectory() ? newFolder : newFolder.getParentDirectory();
    move->staging = stagingParent.getNonexistentChildFile ("." + newFolder.getFileName() + "_temp", {}, false);
    move->stagingDevice = deviceOf (stagingParent);
    // The writer writes it, before the copy begins (which waits for it), without the window waiting.
    writer->post ([note = move->getNote(), text = MoveNote { move->staging, move->from, move->to, move->stagingDevice }.toText()]
                  { [[maybe_unused]] const auto noted = note.replaceWithText (text); }); // a read-only library still moves
    libraryMove = move;
    juce::WeakReference<LibraryController> self (this);

    afterQueuedWrites (nullptr, 0, [self, overlay]
                       {
                           if (self != nullptr)
                               self->copyLibraryTo (overlay);
                       });
}

void LibraryController::copyLibraryTo (std::shared_ptr<velmora::OverlayPlacer::HideToken> overlay)
{
    // The database is closed so that it is copied whole.
    library->setFile ({});
    juce::WeakReference<LibraryController> self (this);

    app.getThreadPool().addJob ([self, move = libraryMove, overlay]
                                {
                                    if (move->copyClaimed.exchange (true))
                                        return; // the quit came first

                                    // A quit asks the pool's jobs to stop: a copy not yet in place is then dropped.
                                    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
                                    const auto outcome = copyAndPlace (*move, [job] { return job != nullptr && job->shouldExit(); });
                                    move->copyEnded = true;

                                    juce::MessageManager::callAsync ([self, move, overlay, outcome]
                                                                     {
                                                                         if (self != nullptr)
                                                                             self->finishLibraryMove (move, overlay, outcome);
                                                                     });
                                });
}

LibraryController::MoveOutcome LibraryController::copyAndPlace (LibraryMove& move, const std::function<bool()>& shouldStop)
{
    MoveOutcome outcome;
    const auto giveUp = [&move, &outcome] (const juce::String& failure)
    {
        // A staging folder that cannot be removed now (its disk was pulled, or refuses) is recorded
        // in the old folder, which stays the library: a later start that finds the disk removes it.
        // One that cannot be recorded either is named to the user.
        outcome.failure = failure;

        if (! removeOrRecordStaging (move.from, move.staging, move.stagingDevice))
            outcome.failure << "\n" << juce::translate ("errorMoveCopyLeft") << "\n\"" << move.staging.getFullPathName() << "\"";

        move.getNote().deleteFile();
        return outcome;
    };
    const auto stop = [&move, &outcome]
    {
        move.staging.deleteRecursively();
        outcome.stopped = true;
        return outcome;
    };

    // Refused before anything is written when the disk cannot take the whole library: a copy that
    // filled the disk would only be deleted again, and the user's other files need the space.
    const auto disk = move.staging.getParentDirectory();
    const auto bytesNeeded = Model::CheckedCopy::measureRoomFor (move.from) + moveReserveBytes;
    const auto bytesFree = disk.getBytesFreeOnVolume();

    if (bytesFree < bytesNeeded)
        return giveUp (describeRoomShortage ({ findMountPoint (disk), bytesNeeded, bytesFree }, "errorMoveNeedsFreeSpace"));

    const auto copy = Model::CheckedCopy::copyFolder (move.from, move.staging, shouldStop);

    if (copy.status == Model::CheckedCopy::Status::stopped || (copy.wasCopied() && shouldStop()))
        return stop();

    if (! copy.wasCopied())
        return giveUp (copy.failure);

    // Renames only from here: none can fail half-way or fill the disk as a copy across disks could.
    const auto renamed = [] (const juce::File& from, const juce::File& to)
    { return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0; };

    if (move.staging.getParentDirectory() != move.to)
    {
        // A new folder: the copy becomes it in one rename.
        if (! renamed (move.staging, move.to))
            return giveUp (std::strerror (errno));

        Model::AtomicFileWriter::syncFolder (move.to.getParentDirectory());
    }
    else
    {
        // The target existed, empty or holding only a library the user chose to overwrite. The note
        // moves in first: whatever of the copy is in the target from then on, the target's note
        // marks it as the move's for a start that has to undo it.
        errno = 0;

        for (const auto& child : move.to.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (child != move.staging && ! (child.isDirectory() && ! child.isSymbolicLink() ? child.deleteRecursively (false) : child.deleteFile()))
                return giveUp (std::strerror (errno != 0 ? errno : EIO));

        auto children = move.staging.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
        const auto note = move.staging.getChildFile (moveNoteFile);
        children.removeFirstMatchingValue (note);
        children.insert (0, note);

        for (const auto& child : children)
        {
            if (child.exists() && ! renamed (child, move.to.getChildFile (child.getFileName())))
            {
                const auto failure = juce::String (std::strerror (errno));
                deleteContentsOf (move.to);
                return giveUp (failure);
            }
        }

        move.staging.deleteRecursively();
        Model::AtomicFileWriter::syncFolder (move.to);
    }

    move.placed = true;
    outcome.placed = true;
    return outcome;
}

void LibraryController::finishLibraryMove (std::shared_ptr<LibraryMove> move, std::shared_ptr<velmora::OverlayPlacer::HideToken> overlay,
                                           const MoveOutcome& outcome)
{
    // The quit has settled this move already.
    if (libraryMove != move)
    {
        overlay->hide (false, true);
        return;
    }

    if (! outcome.placed)
    {
        // A stopped copy is a quit's: the next start tells what became of the move.
        libraryMove.reset();
        library->setFile (getLibraryFile());
        overlay->hide (false, true);
        endLibraryMove();
        libraryMoveUnderWay = false;

        if (! outcome.stopped)
            app.showErrorMessage (withFileAndCause (juce::translate ("errorCouldNotMoveLibraryContents"), move->to, outcome.failure));

        return;
    }

    // The settings name the new folder on the disk before the program writes into it, and before
    // anything of the old one is deleted: the library the program writes into is always the one the
    // next start opens. The setting changes quietly; the settings are taken here and written by the
    // writer under the move's overlay, and the move goes on once the window hears of it.
    auto& settings = model.getSettings();
    {
        const juce::ScopedValueSetter<bool> quiet (namingMovedLibrary, true);
        settings.libraryDirectory = move->to;
    }

    juce::MemoryOutputStream taken;
    const auto takenWhole = ! settings.isFileHandedOver() && settings.save (taken, model.getMixer());

    juce::WeakReference<LibraryController> self (this);
    writer->post ([self, move, overlay, takenWhole, content = taken.getMemoryBlock(), file = Model::Settings::getSettingsFile()]
                  {
                      juce::String failure;
                      const auto written = takenWhole
                                           && Model::AtomicFileWriter::write (
                                               file, [&content] (juce::OutputStream& out) { return out.write (content.getData(), content.getSize()); },
                                               &failure);
                      move->settingsNamed = written;

                      juce::MessageManager::callAsync ([self, move, overlay, written, failure]
                                                       {
                                                           if (self != nullptr)
                                                               self->commitLibraryMove (move, overlay, written, failure);
                                                           else
                                                               overlay->hide (false, true);
                                                       });
                  });
}

void LibraryController::commitLibraryMove (std::shared_ptr<LibraryMove> move, std::shared_ptr<velmora::OverlayPlacer::HideToken> overlay,
                                           bool settingsWritten, const juce::String& settingsFailure)
{
    // The quit has settled this move already.
    if (libraryMove != move)
    {
        overlay->hide (false, true);
        return;
    }

    auto& settings = model.getSettings();
    const auto settingsFile = Model::Settings::getSettingsFile();

    if (! settingsWritten)
    {
        // Nothing the next start reads names the new folder (the record of the library's place lies
        // beside the settings, and a file handed over to a restarted process names the old folder):
        // the move is undone. The old library opens again, the copy goes on the pool, and the notes
        // last, so that a quit before leaves the next start to remove what stays of the copy.
        {
            const juce::ScopedValueSetter<bool> quiet (namingMovedLibrary, true);
            settings.libraryDirectory = move->from;
        }

        juce::Logger::writeToLog ("library move: the settings naming the new folder were not written; the move is undone and the library stays in "
                                  + move->from.getFullPathName());
        libraryMove.reset();
        library->setFile (getLibraryFile());
        endLibraryMove();

        const auto tell = ! settings.isFileHandedOver();
        const auto told = withFileAndCause (juce::translate ("errorSettingsNotSaved"), settingsFile, settingsFailure) + "\n\n"
                          + juce::translate ("msgLibraryMoveNotNamed") + "\n\"" + move->to.getFullPathName() + "\"\n";
        juce::WeakReference<LibraryController> self (this);
        app.getThreadPool().addJob ([self, move, overlay, tell, told]
                                    {
                                        const auto removed = removeCopy (*move);

                                        juce::MessageManager::callAsync ([self, move, overlay, tell, told, removed]
                                                                         {
                                                                             overlay->hide (false, true);

                                                                             if (self == nullptr)
                                                                                 return;

                                                                             self->libraryMoveUnderWay = false;

                                                                             if (tell)
                                                                                 self->app.showErrorMessage (told
                                                                                                             + juce::translate (removed ? "msgLibraryMoveUndoneKept" : "msgLibraryMoveUndoneLeft")
                                                                                                             + "\n\"" + move->from.getFullPathName() + "\"");
                                                                         });
                                    });
        return;
    }

    // The move's overlay stands for the opening as well; the move ends once the library is open.
    libraryFolderChanged (nullptr);

    move->committed = true;
    juce::WeakReference<LibraryController> self (this);
    app.getThreadPool().addJob ([self, move, overlay]
                                {
                                    const auto deleted = deleteOldFolder (*move);

                                    juce::MessageManager::callAsync ([self, move, overlay, deleted]
                                                                     {
                                                                         overlay->hide (false, true);

                                                                         if (self == nullptr)
                                                                             return;

                                                                         if (self->libraryMove == move)
                                                                             self->libraryMove.reset();

                                                                         self->libraryMoveUnderWay = false;

                                                                         if (! deleted)
                                                                             self->app.showWarning (juce::translate ("labelChangeLibraryDirectoryTitle"),
                                                                                                    withPath ("errorCouldNotDeleteOldLibraryContents", move->from));
                                                                     });
                                });
}

bool LibraryController::removeCopy (LibraryMove& move)
{
    // A folder the move made goes whole; one that was there before (the user's choice) stays, empty.
    const auto madeByTheMove = move.staging.getParentDirectory() != move.to;
    const auto removed = madeByTheMove ? deleteMovedFromFolder (move.to) : deleteContentsNoteLast (move.to);

    if (removed)
        move.getNote().deleteFile();

    return removed;
}

bool LibraryController::deleteOldFolder (LibraryMove& move)
{
    if (move.deletionStarted.exchange (true))
        return true;

    const auto deleted = deleteMovedFromFolder (move.from);

    // What stays of the old folder is no move's leftover for a later start.
    if (! deleted)
        move.getNote().deleteFile();

    move.to.getChildFile (moveNoteFile).deleteFile();
    return deleted;
}

void LibraryController::settleLibraryMoveAtQuit()
{
    // A library still opening when the quit came: the quit's save goes into it, so it is waited for
    // (the drain has let the writer fall idle by now).
    if (librariesOpening > 0)
    {
        writer->waitUntilIdle (-1);
        librariesOpening = 0;
        endLibraryMove();
    }

    const auto move = libraryMove;

    if (move == nullptr)
        return;

    // A copy still running (it did not stop within the drain's time) is left to the next start; one
    // that never started never will.
    if (move->copyClaimed.exchange (true) && ! move->copyEnded)
        return;

    libraryMove.reset();

    // The writer may have written the settings naming the new folder without the window hearing of
    // it before the quit: the move is committed as it would have been, the library open in its new
    // folder for the quit's save.
    if (! move->committed && move->placed)
        writer->waitUntilIdle (-1); // the settings' write, were it still queued

    if (! move->committed && move->settingsNamed)
    {
        move->committed = true;
        missingFolder = false;
        library->setFile (getLibraryFile());
        endLibraryMove();
        libraryMoveUnderWay = false;
    }

    if (move->committed)
    {
        // The quit came before the pool deleted the old folder.
        deleteOldFolder (*move);
        return;
    }

    // The copy is in place but the settings never came to name it: they name the old folder, which
    // stays the library (the setting, which may name the new one already, as well). The note stays
    // for the next start to tell.
    if (move->placed)
        deleteContentsOf (move->to);

    {
        const juce::ScopedValueSetter<bool> quiet (namingMovedLibrary, true);
        model.getSettings().libraryDirectory = move->from;
    }

    library->setFile (getLibraryFile());
    endLibraryMove();
    libraryMoveUnderWay = false;
}

void LibraryController::endLibraryMove()
{
    movingLibrary = false;

    // Saves asked for while the library was closed.
    if (saveAfterMove && librariesOpening == 0)
    {
        saveAfterMove = false;
        saveCurrentProject();
    }
}

bool LibraryController::saveCurrentProject()
{
    return saveProject (false);
}

bool LibraryController::hasDocumentChangedSinceSaved() const
{
    return documentChanges != nullptr && documentChanges->changed;
}

void LibraryController::autoSaveProject()
{
    saveProject (true);
}

void LibraryController::documentReadFromLibrary (const juce::String& itemId)
{
    documentStoredFor = itemId;
    documentChanges->changed = false;
}

bool LibraryController::waitForPendingWrites (int timeoutMs)
{
    return writer->waitUntilIdle (timeoutMs);
}

juce::Array<juce::File> LibraryController::findOrphanFolders() const
{
    juce::Array<juce::File> orphans;

    if (! isLibraryOpen())
        return orphans;

    // Only a lookup that ran and found no row makes an orphan: a row that could not be read (a
    // column missing, the database locked) may well be there.
    for (const auto& folder : getLibraryDirectory().getChildFile ("data").findChildFiles (juce::File::findDirectories, false, "*"))
    {
        if (! isValidItemId (folder.getFileName()))
            continue;

        SqliteHelpers::Failure failure;
        if (library->getItemById (folder.getFileName(), failure).id.isEmpty() && ! failure.failed())
            orphans.add (folder);
    }

    orphans.sort();
    return orphans;
}

bool LibraryController::cannotBeRead (const juce::File& folder)
{
    if (auto* listing = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        ::closedir (listing);
    }
    else
    {
        // A folder gone meanwhile holds nothing; any other failure hides what it holds.
        return errno != ENOENT && errno != ENOTDIR;
    }

    struct stat info {};
    const auto document = folder.getChildFile (StorageNames::projectDocumentFile).getFullPathName();
    return ::stat (document.toRawUTF8(), &info) != 0 && errno != ENOENT;
}

bool LibraryController::holdsASong (const juce::File& folder)
{
    // A folder that cannot be read may hold anything: it is never taken for an empty one.
    if (cannotBeRead (folder))
        return true;

    // A folder without a project document holds nothing to rescue (a first save cut short), nor
    // does an import cut short: the package it came from is still where it was.
    return ! folder.getChildFile (unfinishedImportMarker).exists()
           && (folder.getChildFile (StorageNames::projectDocumentFile).existsAsFile()
               || ! folder.findChildFiles (juce::File::findFiles, false, "audio.*").isEmpty());
}

void LibraryController::reportOrphanFolders()
{
    juce::StringArray names;

    for (const auto& folder : findOrphanFolders())
    {
        if (! holdsASong (folder))
        {
            folder.deleteRecursively();
            continue;
        }

        names.add (folder.getFullPathName());
    }

    if (names.isEmpty())
        return;

    app.showWarning (juce::translate ("labelProjectHistory"),
                     juce::translate ("msgOrphanItemFolders").replace ("%", juce::String (names.size())) + "\n" + names.joinIntoString ("\n"));
}

void LibraryController::reportSaveFailure (const juce::String& title, const juce::String& itemId, SaveFailure reason, bool isOpenSong,
                                           const juce::String& detail)
{
    // One notice per song and run of failures: later failures of the same song (auto-saves every few
    // seconds, the save when it is closed, which may be reported after the next song opened) add no
    // further box. The next song, or the same song after a save that worked, is told again.
    auto& notSaved = model.getFile().notSaved;
    const auto toldAlready = itemId.isNotEmpty() ? ! itemsToldNotSaved.insert (itemId).second : isOpenSong && notSaved.get();

    if (isOpenSong)
        notSaved = true;

    if (toldAlready)
        return;

    juce::String because;

    switch (reason)
    {
        case SaveFailure::diskFull:      because = juce::translate ("errorDiskFull"); break;
        case SaveFailure::databaseInUse: because = juce::translate ("errorLibraryRowNotWritten"); break;
        case SaveFailure::databaseFull:  because = juce::translate ("errorLibraryEntryNotWritten") + "\n" + juce::translate ("errorDiskFull"); break;
        case SaveFailure::databaseLayout:
            because = juce::translate ("errorLibraryEntryNotWritten") + "\n" + juce::translate ("errorLibraryLayout").replace ("%", detail);
            break;
        case SaveFailure::rowNotWritten:
            because = juce::translate ("errorLibraryEntryNotWritten");
            if (detail.isNotEmpty())
                because << " (" << detail << ")";
            break;
        case SaveFailure::libraryClosed: because = juce::translate ("errorLibraryNotOpen"); break;
        case SaveFailure::documentNotWritten: because = detail; break;
    }

    auto message = juce::translate ("errorSongNotSaved").replace ("%", title.isNotEmpty() ? title : juce::String ("?")) + "\n"
                   + withPath ("errorCouldNotSaveProject", getLibraryDirectory());

    if (because.isNotEmpty())
        message << "\n" << because;

    app.showErrorMessage (message);
}

std::pair<LibraryController::SaveFailure, juce::String> LibraryController::whyRowFailed (const InternalLibrary& database)
{
    const auto failure = InternalLibrary::getLastSaveFailureOnThisThread();

    switch (failure.resultCode & 0xff)
    {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return { SaveFailure::databaseInUse, failure.text };
        case SQLITE_FULL:
            return { SaveFailure::databaseFull, failure.text };
        case SQLITE_MISUSE:
            if (! database.isOpen())
                return { SaveFailure::libraryClosed, failure.text };
            break;
        default:
            break;
    }

    // A statement that names a column the table lacks fails as a plain error: the table's own
    // layout says which column it is.
    if (const auto fault = database.describeLayoutFault(); fault.isNotEmpty())
        return { SaveFailure::databaseLayout, fault };

    return { SaveFailure::rowNotWritten, failure.text };
}

LibraryController::SaveFailure LibraryController::whyDocumentFailed (const juce::File& folder, size_t bytes)
{
    // A volume with less free space than the document plus a margin is full for our purpose.
    const auto existing = folder.isDirectory() ? folder : folder.getParentDirectory();
    const auto freeBytes = existing.getBytesFreeOnVolume();
    return freeBytes < (juce::int64) bytes + 1024 * 1024 ? SaveFailure::diskFull : SaveFailure::documentNotWritten;
}

bool LibraryController::saveProject (bool isAutoSave)
{
    auto& file = model.getFile();
    auto* factory = file.getReaderFactory();

    if (! file.isReady() || factory == nullptr)
        return true;

    if (movingLibrary || librariesOpening > 0)
    {
        saveAfterMove = true;
        return true;
    }

    if (! isLibraryOpen())
    {
        // Nothing of the song can be kept: the user hears of it once per song, the title shows it.
        reportSaveFailure (file.metadata.trackName.get(), file.libraryId.get(), SaveFailure::libraryClosed, true);
        return false;
    }

    // Every save passes here (the quit, the auto-save, before an export, a library move or switch):
    // the live-input plug-in's knobs reach the document only when asked.
    app.storeLiveInputPluginState();

    const auto location = factory->getFile();
    const auto isLocal = factory->isLocal();

    LibraryItem item;

    if (file.libraryId.get().isNotEmpty())
        item = getItem (file.libraryId.get());

    if (item.id.isEmpty() && isLocal)
    {
        // An unreadable original has no checksum and is never matched to another song's item.
        const auto checksum = factory->getFileChecksum();

        if (checksum.isNotEmpty())
            item = getItemByChecksum (checksum);

        item.fileChecksum = checksum;
    }

    item.title = file.metadata.trackName.get();
    item.artist = file.metadata.artist.get();
    item.album = file.metadata.album.get();
    item.lastOpened = juce::Time::getCurrentTime();
    item.sourceType = isLocal ? LibraryItem::localFile : LibraryItem::notLocalFile;
    item.tempo = juce::String (file.analysis.tempo.get().getBpm(), 1);
    item.key = velmora::StoredForm<MusicTheory::Key>::toVar (file.analysis.key.get()).toString();
    item.bookmarks.clear();

    for (int i = 0; i < file.bookmarks.size(); ++i)
        item.bookmarks.add (file.bookmarks[i]->label.get());

    const auto locationText = location.toString (true);

    // An item that takes a location only now (a new song, mostly) holds the audio that is there
    // today: another item that lists it was analysed from a file since replaced, and its audio is
    // missing there, as a moved file's is, rather than two songs claiming one file.
    if (isLocal && item.fileChecksum.isNotEmpty() && ! item.originalURLs.contains (locationText))
        for (const auto& other : library->getItemsWithLocation (locationText))
            if (other.id != item.id && other.fileChecksum != item.fileChecksum)
                forgetLocation (other.id, location);

    item.originalURLs.addIfNotAlreadyThere (locationText);

    if (item.cover.isEmpty() && ! file.metadata.coverArt.get().isEmpty())
        item.cover = makeCoverThumbnail (file.metadata.coverArt.get());

    // A song whose first saves failed has no row yet but keeps the id it was given: its folder,
    // and whether the user was told, go with the id.
    if (item.id.isEmpty() && isValidItemId (file.libraryId.get()))
        item.id = file.libraryId.get();

    if (item.id.isEmpty())
        item.id = juce::Uuid().toDashedString().removeCharacters ("-").toLowerCase();

    const auto folder = getItemFolder (item);
    const auto documentFile = folder.getChildFile (StorageNames::projectDocumentFile);

    // A document that has not changed since it was written or read is not written again (a long
    // song's is tens of megabytes): only its row is, with the time it was opened.
    const auto writeDocument = isAutoSave || documentChanges->changed || documentStoredFor != item.id || file.notSaved.get()
                               || ! documentFile.existsAsFile();

    // Only a copy of the tree is taken here; the writer serialises, compresses and writes it.
    LibraryWriter::Save save;
    save.itemId = item.id;
    save.row = item;

    if (writeDocument)
    {
        save.document = file.takeStampedDocument();

        if (! save.document.isValid())
        {
            reportSaveFailure (item.title, item.id, SaveFailure::documentNotWritten, true);
            return false;
        }

        save.targets.add (documentFile);
        documentChanges->changed = false;
        documentStoredFor = item.id;
        // Every change the countdown was for is in this copy: left running, it would write the
        // document again unchanged, or whichever song is open by then.
        autoSave->stopCountdown();
    }

    if (isAutoSave)
        save.targets.add (Model::Settings::getTempDirectory().getChildFile (StorageNames::projectDocumentFile));

    // The outcome reaches the message thread: a written save clears the open song's "not saved" mark,
    // a failed one is told (a save dropped because its item went away is neither).
    juce::WeakReference<LibraryController> self (this);
    // An audio copy that failed is told only when the save itself worked: a failed save is told
    // anyway, in one box.
    auto audioCopyFailed = std::make_shared<std::atomic<bool>> (false);
    // The copy is written by the writer's thread, before `audioCopyFailed` is set; read after it.
    auto audioCopyFailure = std::make_shared<juce::String>();
    const auto warnAboutAudioCopy = [self] (const juce::String& message)
    {
        juce::MessageManager::callAsync ([self, message]
                                         {
                                             if (self != nullptr)
                                                 self->app.showWarning (juce::translate ("errorCouldNotStoreOriginalAudioFileInLibraryTitle"), message);
                                         });
    };

    // The writer, whose thread calls this, goes before the library it writes into.
    save.onFinished = [self, database = library.get(), id = item.id, title = item.title, folder, audioCopyFailed, audioCopyFailure,
                       warnAboutAudioCopy] (LibraryWriter::Outcome outcome, const juce::String& failure)
    {
        if (outcome == LibraryWriter::Outcome::dropped)
        {
            juce::MessageManager::callAsync ([self, id]
                                             {
                                                 if (self != nullptr && self->documentStoredFor == id)
                                                     self->documentStoredFor.clear();
                                             });
            return;
        }

        if (outcome == LibraryWriter::Outcome::written && audioCopyFailed->load())
            warnAboutAudioCopy (*audioCopyFailure);

        auto reason = SaveFailure::rowNotWritten;
        juce::String detail;

        if (outcome == LibraryWriter::Outcome::documentNotWritten)
        {
            reason = whyDocumentFailed (folder, 0);
            detail = failure;
        }
        else if (outcome == LibraryWriter::Outcome::rowNotWritten)
            std::tie (reason, detail) = whyRowFailed (*database);

        juce::MessageManager::callAsync ([self, id, title, outcome, reason, detail]
                                         {
                                             if (self == nullptr)
                                                 return;

                                             const auto isOpenSong = self->model.getFile().libraryId.get() == id;

                                             if (outcome == LibraryWriter::Outcome::written)
                                             {
                                                 self->itemsToldNotSaved.erase (id);

                                                 // The next start reopens the open song once it is in the
                                                 // library: a song whose saves fail leaves the one before it.
                                                 if (isOpenSong)
                                                 {
                                                     // Bookkeeping, no edit: an undo must not send the next
                                                     // start back to the song before.
                                                     const velmora::ScopedUndoRecording notRecorded (self->app.getUndoManager(), false);
                                                     self->model.getFile().notSaved = false;
                                                     self->model.getSettings().lastOpenedProjectLibraryId = id;
                                                 }
                                             }
                                             else
                                             {
                                                 // The stored document may not be the open one: the next save writes it whole.
                                                 if (self->documentStoredFor == id)
                                                     self->documentStoredFor.clear();

                                                 self->reportSaveFailure (title, id, reason, isOpenSong, detail);
                                             }
                                         });
    };

    if (model.getSettings().storeOriginalAudioFileInLibrary.get())
    {
        if (isLocal)
        {
            const auto original = location.getLocalFile();
            const auto target = getAudioCopyTarget (folder, original);

            // The copy reads the whole audio file: the writer makes it, before the document. The
            // warning may show while another song opens (this one's save may come as it closes): it
            // names the song, the copy and why.
            const auto song = item.title.isNotEmpty() ? item.title : original.getFileName();

            if (! target.exists())
                save.beforeDocuments = [original, target, song, audioCopyFailed, audioCopyFailure]
                {
                    const auto folderMade = target.getParentDirectory().createDirectory();
                    juce::String why = folderMade.failed() ? folderMade.getErrorMessage() : juce::String();

                    if (folderMade.failed() || ! Model::AtomicFileWriter::copy (original, target, &why))
                    {
                        *audioCopyFailure = withFileAndCause (juce::translate ("errorCouldNotStoreOriginalAudioFileInLibrary") + "\n"
                                                                  + juce::translate ("errorForSong") + " \"" + song + "\"",
                                                              target, why);
                        audioCopyFailed->store (true);
                    }
                };
        }
        else
        {
            warnAboutAudioCopy (juce::translate ("errorCouldNotStoreOriginalAudioFileInLibrary"));
        }
    }

    writer->save (std::move (save));
    file.libraryId = item.id;
    return true;
}

void LibraryController::libraryFolderChanged (const char* progressKey)
{
    missingFolder = false;
    ++librariesOpening;

    // Opening creates or checks the database, which waits for the disk: the writer opens it in its
    // turn, after the saves queued before (their rows belong to the library being left) and before
    // those asked for later. The window shows the wait once it is noticeable.
    juce::WeakReference<LibraryController> self (this);
    auto overlay = std::make_shared<velmora::OverlayPlacer::HideToken>();
    auto opened = std::make_shared<bool> (false);

    if (progressKey != nullptr)
        juce::Timer::callAfterDelay (300, [self, overlay, opened, text = juce::translate (progressKey)]
                                     {
                                         if (self != nullptr && ! *opened)
                                             *overlay = self->app.showProgressOverlay (text);
                                     });

    writer->post ([self, overlay, opened, libraryToOpen = library.get(), folder = getLibraryDirectory(), file = getLibraryFile()]
                  {
                      libraryToOpen->setFile (file);

                      if (libraryToOpen->isOpen())
                          Model::Settings::recordLibraryLocation (folder);

                      juce::MessageManager::callAsync ([self, overlay, opened]
                                                       {
                                                           *opened = true;
                                                           overlay->hide (false, true);

                                                           if (self != nullptr)
                                                               self->libraryOpened();
                                                       });
                  });
}

void LibraryController::libraryOpened()
{
    if (librariesOpening == 0)
        return;

    if (--librariesOpening > 0)
        return; // a later folder is opening: its outcome is the one to tell

    if (! isLibraryOpen())
        app.showErrorMessage (library->getStatus().status == InternalLibrary::Status::inUse
                                  ? withPath ("errorLibraryInUse", getLibraryDirectory())
                                  : describeLibraryNotOpened (getLibraryDirectory(), library->getStatus().message));

    endLibraryMove();
}

void LibraryController::selectedLibraryItemChanged()
{
    model.getFile().engineState.setPlaying (false);
}

void LibraryController::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& viewState = model.getFile().viewState;
    auto& settings = model.getSettings();

    if (property == viewState.mainWindowContent)
    {
        if (viewState.mainWindowContent.get() == Model::ViewState::MainWindowContent::libraryView)
            model.getFile().engineState.setPlaying (false);
    }
    else if (property == settings.libraryDirectory)
    {
        if (! namingMovedLibrary)
            libraryFolderChanged ("msgOpeningLibrary");
    }
    else if (property == settings.storeOriginalAudioFileInLibrary && ! settings.storeOriginalAudioFileInLibrary.get())
    {
        juce::WeakReference<LibraryController> self (this);
        app.showQuestion (juce::translate ("labelDisableStoreOriginalAudioFileInLibrary"),
                          juce::translate ("labelConfirmDeleteOriginalAudioFileInLibrary"),
                          [self] (bool ok)
                          {
                              if (self == nullptr || ! ok)
                                  return;

                              self->library->search ({}, {},
                                                     [self] (LibraryItem item)
                                                     {
                                                         if (self == nullptr)
                                                             return;

                                                         // The writer deletes them, after any save queued before
                                                         // that may still be making one.
                                                         if (const auto folder = self->getItemFolder (item); folder != juce::File())
                                                             self->writer->post (
                                                                 [folder]
                                                                 {
                                                                     for (const auto& copy : folder.findChildFiles (juce::File::findFiles, false,
                                                                                                                    juce::String (StorageNames::storedAudioBaseName) + ".*"))
                                                                         copy.deleteFile();
                                                                 });
                                                     },
                                                     [] {});
                          },
                          juce::translate ("labelConfirmDeleteOriginalAudioFileInLibraryOk"),
                          juce::translate ("labelConfirmDeleteOriginalAudioFileInLibraryCancel"));
    }
}
} // namespace velmora::Lirado
