// The library controller's rebuild of the song list from the item folders, after a damaged database
// was replaced by an empty one.
#include "controllers/LibraryController.h"

#include "kit/EnglishTranslations.h"
#include "model/AnalysisIdentifiers.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/BackgroundFileWork.h"
#include "model/DocumentIdentifiers.h"
#include "model/Model.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/StateIdentifiers.h"

namespace velmora::Lirado
{
namespace
{
/** The row of the song in item folder `folder` as its project document describes it; none when the
    folder cannot be read whole (its audio copy would go unseen), or the document is missing, damaged
    or of an incompatible version. The audio copy's checksum is read unless `shouldStop` says so.
    [pool thread] */
std::optional<LibraryItem> describeItemFolder (const juce::File& folder, const std::function<bool()>& shouldStop)
{
    if (LibraryController::cannotBeRead (folder))
        return std::nullopt;

    const auto document = folder.getChildFile (StorageNames::projectDocumentFile);
    // `read` keeps its initial value when the stream does not open, and the catch below sets it
    // back to that after an exception from the parser. Both cases then meet the same status and
    // tree check, so one bad document costs its own song and not the whole rebuild.
    Model::File::ReadResult read;

    try
    {
        juce::FileInputStream in (document);

        if (in.openedOk())
            read = Model::File::readFromStream (in);
    }
    catch (...)
    {
        read = {};
    }

    if (read.status != 0 || ! read.tree.isValid())
        return std::nullopt;

    LibraryItem item;
    // The folder name is the item id. `writeRebuiltRows` relies on this in the other direction
    // when it builds a folder path from a row's id.
    item.id = folder.getFileName();

    // A document without this child gives an invalid tree, whose properties read as void: the
    // texts below become empty and the cover is skipped, but the row is still made.
    const auto metadata = read.tree.getChildWithName (Model::DocumentIDs::METADATA);
    item.title = metadata[Model::DocumentIDs::trackName].toString();
    item.artist = metadata[Model::DocumentIDs::artist].toString();
    item.album = metadata[Model::DocumentIDs::album].toString();

    if (const auto* art = metadata[Model::DocumentIDs::coverArt].getBinaryData(); art != nullptr && ! art->isEmpty())
        item.cover = LibraryController::makeCoverThumbnail (*art);

    // As a save writes them: the tempo with one decimal, the key in its stored form.
    const auto analysis = read.tree.getChildWithName (Model::AnalysisIDs::ANALYSIS);
    // A tempo that was not stored gives the default `Tempo` and is not passed through `fromVar`.
    // With one decimal, 128.26 bpm becomes "128.3".
    const auto tempo = analysis.hasProperty (Model::AnalysisIDs::tempo) ? StoredForm<Model::Tempo>::fromVar (analysis[Model::AnalysisIDs::tempo])
                                                                         : Model::Tempo();
    item.tempo = juce::String (tempo.getBpm(), 1);
    // The round trip through `Key` puts whatever the document holds into the form that `toVar`
    // writes, instead of copying the document's text into the row.
    item.key = StoredForm<MusicTheory::Key>::toVar (StoredForm<MusicTheory::Key>::fromVar (analysis[Model::AnalysisIDs::key])).toString();

    for (const auto& bookmark : read.tree.getChildWithName (Model::StateIDs::BOOKMARKS))
        item.bookmarks.add (bookmark[Model::StateIDs::label].toString());

    // The row that held the real date is gone, so the document's last modification stands in for
    // it.
    item.lastOpened = document.getLastModificationTime();

    // The audio copy is the original byte for byte: its checksum is the original's, by which the
    // song's file is known again when the user opens it.
    const auto copies = folder.findChildFiles (juce::File::findFiles, false, juce::String (StorageNames::storedAudioBaseName) + ".*");

    if (! copies.isEmpty())
    {
        // A stop request can end this read early, and the row is still returned. It is not filed,
        // because the last step of `rebuildFromItemFolders` checks the same flag before it writes
        // rows.
        item.fileChecksum = Model::getChecksumOfFileUnlessStopped (copies.getFirst(), shouldStop);
        item.sourceType = LibraryItem::localFile;
    }

    return item;
}

/** What the pool job hands to the message thread. */
struct FolderReading
{
    // The pool job fills both lists without a lock. The message thread reads them in the job's
    // last posted call, after which the job no longer touches them.
    std::vector<LibraryItem> rows;
    juce::Array<juce::File> unreadable;
};
} // namespace

// Gives the cover as a PNG of 150 by 150 pixels whatever the shape of the art: 600 by 300 also
// comes out square. Art that cannot be decoded, scaled or encoded gives an empty block, so a song
// with a bad cover still gets its row.
juce::MemoryBlock LibraryController::makeCoverThumbnail (const juce::MemoryBlock& art)
{
    const auto image = juce::ImageFileFormat::loadFrom (art.getData(), art.getSize());

    if (! image.isValid())
        return {};

    const auto scaled = image.rescaled (150, 150, juce::Graphics::highResamplingQuality);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;

    if (! scaled.isValid() || ! format.writeImageToStream (scaled, png))
        return {};

    return png.getMemoryBlock();
}

// Tells the user that the library was replaced and, if item folders with songs remain, offers to
// rebuild the list from them. The demo project is loaded when there are no such folders, when the
// user declines, or when a finished rebuild restored nothing.
void LibraryController::reportLibraryReplaced (const juce::File& aside)
{
    juce::Array<juce::File> songFolders;

    for (const auto& folder : findOrphanFolders())
        if (holdsASong (folder))
            songFolders.add (folder);

    auto message = juce::translate ("msgLibraryWasDeleted");

    if (aside.existsAsFile())
        message << "\n" << replacePlaceholder (juce::translate ("msgLibrarySetAside"), aside.getFullPathName());

    // The empty library starts like a new one, with the demo project, unless songs come back.
    const auto loadDemoProject = [self = juce::WeakReference<LibraryController> (this)]
    {
        if (self != nullptr && self->demoProjectLoader)
            self->demoProjectLoader();
    };

    if (songFolders.isEmpty())
    {
        app.showMessage (juce::translate ("labelDeleteLibrary"), message);
        loadDemoProject();
        return;
    }

    message << "\n\n"
            << replacePlaceholder (juce::translate ("msgSongFoldersKept"), juce::String (songFolders.size())) << "\n"
            << getLibraryDirectory().getChildFile ("data").getFullPathName() << "\n\n"
            << juce::translate ("msgRebuildLibraryQuestion");

    juce::WeakReference<LibraryController> self (this);
    app.showQuestion (juce::translate ("labelDeleteLibrary"), message,
                      [self, loadDemoProject] (bool rebuild)
                      {
                          // The answer comes after this method has returned, and the controller
                          // may be gone by then.
                          if (self == nullptr)
                              return;

                          if (! rebuild)
                          {
                              loadDemoProject();
                              return;
                          }

                          self->rebuildFromItemFolders ([loadDemoProject] (const RebuildOutcome& outcome)
                                                        {
                                                            if (outcome.restored.isEmpty())
                                                                loadDemoProject();
                                                        });
                      },
                      juce::translate ("labelRebuildLibrary"), juce::translate ("labelNotNow"));
}

// Works in three stages: the folders are listed here, read one by one on the thread pool, then
// handed back to the message thread, where `writeRebuiltRows` files them. `onFinished` is not
// called when the rebuild is stopped or the controller is gone.
void LibraryController::rebuildFromItemFolders (std::function<void (const RebuildOutcome&)> onFinished)
{
    juce::Array<juce::File> folders;

    for (const auto& folder : findOrphanFolders())
        if (holdsASong (folder))
            folders.add (folder);

    const auto total = folders.size();
    const auto progressText = [total] (int read)
    { return replacePlaceholder (juce::translate ("msgRebuildingLibrary"), juce::String (read) + " / " + juce::String (total)); };
    const auto progress = app.showProgressOverlay (progressText (0));

    juce::WeakReference<LibraryController> self (this);
    auto reading = std::make_shared<FolderReading>();
    // The newest count waits for the message thread in one slot: a slow message thread sees fewer
    // updates, never a queue of them.
    auto shownCount = std::make_shared<std::atomic<int>> (-1);

    // The job holds its own share of the stop flag, so it can check it without touching the
    // controller, which may be deleted meanwhile.
    app.getThreadPool().addJob (
        [self, folders, reading, shownCount, progress, progressText, onFinished, stopped = rebuildStopped]
        {
            const auto shouldStop = [stopped] { return stopped->load(); };

            for (int i = 0; i < folders.size() && ! shouldStop(); ++i)
            {
                if (auto row = describeItemFolder (folders[i], shouldStop))
                    reading->rows.push_back (std::move (*row));
                else
                    reading->unreadable.add (folders[i]);

                // A negative value means that no update is waiting. If three folders are read
                // before the message thread gets its turn, the first exchange returns -1 and posts
                // a call, the next two return 1 and 2 and post nothing, and that call then shows 3
                // and puts -1 back.
                if (shownCount->exchange (i + 1) < 0)
                    juce::MessageManager::callAsync ([self, progress, progressText, shownCount]
                                                     {
                                                         if (self != nullptr)
                                                             self->app.setProgressOverlayText (progress, progressText (shownCount->exchange (-1)));
                                                     });
            }

            juce::MessageManager::callAsync ([self, reading, progress, onFinished]
                                             {
                                                 // The overlay has to go even when nothing will be
                                                 // written, or it would stay on screen.
                                                 if (self == nullptr || self->rebuildStopped->load())
                                                     progress.hide (true);
                                                 else
                                                     self->writeRebuiltRows (reading->rows, reading->unreadable, progress, onFinished);
                                             });
        });
}

// Queues one save per row, waits for them on a pool thread, then reports on the message thread
// which songs came back.
void LibraryController::writeRebuiltRows (const std::vector<LibraryItem>& rows, const juce::Array<juce::File>& unreadable,
                                          const velmora::OverlayPlacer::HideToken& progress,
                                          std::function<void (const RebuildOutcome&)> onFinished)
{
    // Each save's outcome has a slot of its own, written on the writer's thread before the ticket
    // below lets the waiting job go on.
    auto outcomes = std::make_shared<std::vector<LibraryWriter::Outcome>> (rows.size(), LibraryWriter::Outcome::dropped);

    // A slot starts as `dropped`, so a save that reports no outcome counts as not restored.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Just the row is given: the document it was read from already lies in the item's folder.
        LibraryWriter::Save rowOnly;
        rowOnly.itemId = rows[i].id;
        rowOnly.row = rows[i];
        rowOnly.onFinished = [outcomes, i] (LibraryWriter::Outcome outcome, const juce::String&) { (*outcomes)[i] = outcome; };
        writer->save (std::move (rowOnly));
    }

    juce::WeakReference<LibraryController> self (this);
    const auto folder = getLibraryDirectory().getChildFile ("data");
    // The ticket is taken here, after the last save was queued, so it covers them all. The wait
    // has no time limit and would freeze the window on the message thread.
    app.getThreadPool().addJob (
        [self, rows, unreadable, outcomes, progress, onFinished, folder, written = writer->getTicket()]
        {
            written.waitUntilWritten (-1);
            juce::MessageManager::callAsync (
                [self, rows, unreadable, outcomes, progress, onFinished, folder]
                {
                    progress.hide (true);

                    if (self == nullptr)
                        return;

                    RebuildOutcome outcome;
                    // Two kinds of failure meet in this list: folders that could not be read and
                    // rows that could not be written. Of 10 folders with 2 unreadable and 1 failed
                    // save, 7 are restored and 3 are listed.
                    outcome.notRestored = unreadable;

                    for (size_t i = 0; i < rows.size(); ++i)
                    {
                        if ((*outcomes)[i] == LibraryWriter::Outcome::written)
                            outcome.restored.add (rows[i]);
                        else
                            outcome.notRestored.add (folder.getChildFile (rows[i].id));
                    }

                    // Puts the two groups into one order for the message and for the receiver of
                    // `outcome`.
                    outcome.notRestored.sort();
                    auto message = replacePlaceholder (juce::translate ("msgLibraryRebuilt"), juce::String (outcome.restored.size()));

                    if (! outcome.notRestored.isEmpty())
                    {
                        message << "\n\n" << replacePlaceholder (juce::translate ("msgLibraryRebuildSkipped"), juce::String (outcome.notRestored.size()));

                        for (const auto& skipped : outcome.notRestored)
                            message << "\n" << skipped.getFullPathName();
                    }

                    self->app.showMessage (juce::translate ("labelRebuildLibrary"), message);

                    if (onFinished)
                        onFinished (outcome);
                });
        });
}
} // namespace velmora::Lirado
