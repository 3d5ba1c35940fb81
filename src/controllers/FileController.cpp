#include "controllers/FileController.h"

#include "controllers/LibraryController.h"
#include "controllers/OpeningRecordWriter.h"
#include "kit/CancellationTokenSource.h"
#include "kit/FileDialog.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "library/ProjectPackage.h"
#include "library/SongRefusal.h"
#include "model/AtomicFileWriter.h"
#include "model/DocumentIdentifiers.h"
#include "model/InitialSpectrogramRange.h"
#include "model/Model.h"
#include "model/BackgroundFileWork.h"
#include "model/UndoRecording.h"
#include "processors/AudioFileBlockProvider.h"
#include "processors/NormalizationSpectrumProcessor.h"
#include "processors/ParallelBlockProcessor.h"
#include "processors/SongAudioLimits.h"
#include "processors/SongReader.h"
#include "processors/SpectrogramProcessor.h"
#include "processors/WaveformProcessor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora::Lirado
{
namespace
{
/** How long an opened song must have been on screen before its open counts as finished. */
constexpr int openedAfterMs = 1000;

using BlockProcessor = ParallelBlockProcessor<juce::AudioBuffer<float>>;

/** What the pool jobs share with the controller and may outlive it with: the one cancellation
    source and the number of the open that is current. */
struct SharedState
{
    CancellationTokenSource source;
    std::atomic<std::uint64_t> openNumber { 0 };
};

/** What a read of a stored document calls between its steps; set only by tests. */
std::mutex documentReadHookLock;
std::function<void()> documentReadHook;

void callDocumentReadHook()
{
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> guard (documentReadHookLock);
        hook = documentReadHook;
    }

    if (hook)
        hook();
}

/** The views' data of a stored project, computed from the audio, and what the audio says of itself. */
struct ViewData
{
    WaveformResult waveform;
    std::vector<Model::TimedIndexSet> spectrogram;
    NormalizationSpectrum normalizationSpectrum;
    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;
    int numChannels = 0;
    /** Read only for a document stored without its tags. */
    std::optional<AudioFormatReaderFactory::FileMetadata> tags;
};

/** The time signature of a bar of `eighths` eighth notes: odd counts in eighths, even in quarters. */
MusicTheory::TimeSignature makeTimeSignature (int eighths)
{
    if (eighths <= 0)
        return MusicTheory::TimeSignature (4, MusicTheory::NoteValue::quarter);

    if (eighths % 2 != 0)
        return MusicTheory::TimeSignature (eighths, MusicTheory::NoteValue::eighth);

    return MusicTheory::TimeSignature (eighths / 2, MusicTheory::NoteValue::quarter);
}

/** How an open of a stored song knows that the audio it found is the audio the song was analysed from. */
enum class StoredAudio
{
    toBeChecked,  ///< found at one of the song's locations: the file may have been replaced since
    knownToMatch, ///< its checksum was just compared with the song's
    libraryCopy   ///< the library's own copy
};

/** What identifies a file's contents as they were at one moment: a file written again, renamed over
    it or touched has another stamp. */
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {}, changed {};

    bool operator== (const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec
               && modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec
               && changed.tv_nsec == other.changed.tv_nsec;
    }
};

/** The stamp of `file`; none when it cannot be asked for. [any thread] */
std::optional<FileStamp> findFileStamp (const juce::File& file)
{
    struct stat status {};

    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return std::nullopt;

    return FileStamp { status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim };
}

/** A stored document as the examination before an open read it, bounded by the length of `audio`
    (none: not bounded), which the open takes instead of reading it again while the document's stamp
    is the same. */
struct ExaminedDocument
{
    juce::File audio;
    std::optional<FileStamp> stamp;
    Model::File::ReadResult read;
};

/** What the read of a stored song found besides its document. */
struct StoredSongRead
{
    Model::File::ReadResult document;
    /** True when no place of the song holds its audio: the file at the location the open began with
        has changed since the song was analysed (its checksum is another), and neither another location
        nor the library's copy holds the song's audio. */
    bool fileChanged = false;
    /** The checksum of the file at that location when it had to be computed; empty otherwise. */
    juce::String audioChecksum;
    /** Another place that holds the song's audio, when the file at that location has changed: a later
        location of the song, or the library's copy. */
    juce::File elsewhere;
    bool elsewhereIsLibraryCopy = false;
};

/** True when `file` has the size and modification time a document recorded for its audio, and nothing
    has happened to the file since its contents were last written (its status change time is its
    modification time): then it is taken as the same audio without reading it. A file renamed or moved
    over it, or given a modification time of its own, has a later change time and is read, as is a file
    moved or copied with its times kept since it was written. A document without them (stored before
    they were kept) matches nothing. [any thread] */
bool isUntouchedSinceRecorded (const juce::File& file, const juce::ValueTree& document)
{
    const auto size = static_cast<juce::int64> (document[Model::DocumentIDs::audioFileSize]);
    const auto modified = static_cast<juce::int64> (document[Model::DocumentIDs::audioFileModified]);

    if (size <= 0 || size != file.getSize() || modified != file.getLastModificationTime().toMilliseconds())
        return false;

    struct stat status {};

    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return false;

    return status.st_ctim.tv_sec == status.st_mtim.tv_sec && status.st_ctim.tv_nsec == status.st_mtim.tv_nsec;
}

/** Why `song` cannot open, as the message that names it and the reason, when it is refused before
    any of its audio is decoded: it is missing, a folder, unreadable, no regular file, or the song check
    refuses what its header announces. Empty when it may open. [pool thread; reads the file's header] */
juce::String findWhySongIsRefused (juce::AudioFormatManager& formats, const juce::File& song)
{
    const juce::URL url (song);

    if (! LocalAudioFormatReaderFactory::isRegularFile (song) || ::access (song.getFullPathName().toRawUTF8(), R_OK) != 0)
        return makeSongNotOpenedMessage ("errorCouldNotOpenFile", url, SongContents::unknown);

    auto stream = song.createInputStream();

    if (stream == nullptr)
        return makeSongNotOpenedMessage ("errorCouldNotOpenFile", url, SongContents::unknown);

    const auto reader = createSongReader (formats, std::move (stream));
    const auto verdict = reader != nullptr ? SongAudioLimits::check (*reader) : SongAudioLimits::Verdict::refused;
    return verdict == SongAudioLimits::Verdict::accepted ? juce::String() : makeSongRefusedMessage (verdict, url);
}

/** The message for the stored document `document` of the song `title` that cannot be read: the file,
    why (as the file system tells, or `whyContentsRefused`'s text when its contents were read and
    refused), and the song. [any thread] */
juce::String makeStoredSongNotOpenedMessage (const juce::File& document, const juce::String& title, const char* whyContentsRefused = nullptr)
{
    auto message = makeSongNotOpenedMessage ("errorCouldNotOpenFile", juce::URL (document), SongContents::unknown);

    // A document that opens but does not read as a project says so; the file system tells the rest.
    if (whyContentsRefused != nullptr && document.existsAsFile() && ! message.containsChar ('\n'))
        message << "\n" << juce::translate (whyContentsRefused);

    if (title.isNotEmpty())
        message << "\n" << juce::translate ("errorForSong") << " \"" << title << "\"";

    return message;
}

/** The message for the stored document `document` of the song `title` whose contents `restoreRefusal`
    (what Model::File::restore gives, not 0) refuses. [any thread] */
juce::String makeStoredDocumentRefusedMessage (const juce::File& document, const juce::String& title, int restoreRefusal)
{
    return makeStoredSongNotOpenedMessage (document, title,
                                           restoreRefusal == 3 ? "errorIncompatibleProjectVersion" : "errorPackageDocumentDamaged");
}

/** The stored document `document` read as the open reads it, bounded by `audioLengthInSeconds`; with
    status 1 when it cannot be opened now. [pool thread; reads the document] */
Model::File::ReadResult readStoredDocument (const juce::File& document, std::optional<double> audioLengthInSeconds)
{
    juce::FileInputStream in (document);
    return in.openedOk() ? Model::File::readFromStream (in, audioLengthInSeconds) : Model::File::ReadResult();
}

/** Why the stored document `document` of the song `title` would be refused by the open that takes its
    audio from `audio` (none: unknown), as its message; empty when it reads (`examined` then holds what
    was read), cannot be opened now, or is refused only for the length of that audio (the open may find
    the song's audio elsewhere, and then decides itself). [pool thread; reads the document, twice when
    it is refused] */
juce::String findWhyStoredDocumentIsRefused (juce::AudioFormatManager& formats, const juce::File& document, const juce::String& title,
                                             const juce::File& audio, const std::function<bool()>& shouldStop, ExaminedDocument& examined)
{
    std::optional<double> audioLengthInSeconds;

    if (audio != juce::File())
        if (const auto reader = createSongReader (formats, audio); reader != nullptr)
            audioLengthInSeconds = SongAudioLimits::findLengthInSeconds (*reader);

    // The stamp before the read: a document replaced while it is read is read again by the open.
    const auto stamp = findFileStamp (document);

    if (! stamp.has_value())
        return {};

    auto read = readStoredDocument (document, audioLengthInSeconds);
    const auto refusal = Model::File::findRestoreRefusal (read);

    if (refusal == 0)
    {
        examined.audio = audioLengthInSeconds.has_value() ? audio : juce::File();
        examined.stamp = stamp;
        examined.read = std::move (read);
        return {};
    }

    if (shouldStop() || ! document.existsAsFile() || ! juce::FileInputStream (document).openedOk())
        return {};

    if (audioLengthInSeconds.has_value() && Model::File::findRestoreRefusal (readStoredDocument (document, std::nullopt)) == 0)
        return {};

    return makeStoredDocumentRefusedMessage (document, title, refusal);
}

/** The file at a song's location has changed: looks for the song's audio in `otherPlaces` (read and
    compared with `songChecksum`, in order), then in the library's copy, and notes in `read` where it
    is, or that it is nowhere. Stops when `shouldStop` says so. [pool thread] */
void findSongAudioElsewhere (StoredSongRead& read, const std::vector<juce::File>& otherPlaces, const juce::File& libraryCopy,
                             const juce::String& songChecksum, const std::function<bool()>& shouldStop)
{
    for (const auto& place : otherPlaces)
    {
        if (shouldStop())
            return;

        if (isUntouchedSinceRecorded (place, read.document.tree) || Model::getChecksumOfFileUnlessStopped (place, shouldStop) == songChecksum)
        {
            read.elsewhere = place;
            return;
        }
    }

    if (libraryCopy != juce::File() && libraryCopy.existsAsFile())
    {
        read.elsewhere = libraryCopy;
        read.elsewhereIsLibraryCopy = true;
        return;
    }

    read.fileChanged = true;
}
} // namespace

//==============================================================================
class FileController::Impl : private ApplicationContext::Listener,
                             private Model::File::Listener
{
public:
    Impl (ControllerHost& host, AnalyzeFunction analyzeToUse)
        : app (host),
          model (host.getModel()),
          file (model.getFile()),
          analyze (std::move (analyzeToUse))
    {
        if (! analyze)
            analyze = [] (juce::ThreadPool& pool, AudioFormatReaderFactory& factory, CancellationToken token,
                          std::function<void (InitialAnalyzer::AnalysisResult&&)> onFinished)
            { analyzeAudioFile (pool, factory, std::move (token), std::move (onFinished)); };

        chooseMissingFile = [this] (const juce::String& fileName, std::function<void (juce::URL)> onChosen)
        { chooseWithSystemDialog (fileName, std::move (onChosen)); };

        app.addListener (this);
        file.addListener (this);
    }

    ~Impl()
    {
        missingFileChooser.reset();
        file.removeListener (this);
        app.removeListener (this);
        releaseRecordOfExamination();
        stopJobs();
        // A read let go of still holds the application's format manager.
        waitForDocumentReads();
        endOpen();
    }

    //==============================================================================
    /** Marks an open as going from now until it shows its song, fails (and says so) or is dropped. */
    void beginOpen() { openGoing = true; }

    /** Ends the going open, if any, and tells those waiting for it. */
    void endOpen()
    {
        openGoing = false;
        documentOpenUnderWay = false;
        auto waiting = std::move (whenNoOpenIsGoing);
        whenNoOpenIsGoing.clear();

        for (auto& callback : waiting)
            callback();
    }

    bool isOpenGoing() const noexcept { return openGoing; }

    bool waitForOpeningRecord (int timeoutMs) { return recordWriter.waitUntilWritten (timeoutMs); }

    void callWhenNoOpenIsGoing (std::function<void()> callback)
    {
        if (openGoing)
            whenNoOpenIsGoing.push_back (std::move (callback));
        else
            callback();
    }

    //==============================================================================
    void openFile (const juce::URL& url)
    {
        if (url.isLocalFile() && ProjectPackage::isPackageFile (url.getLocalFile()))
        {
            openPackage (url.getLocalFile());
            return;
        }

        // A song that cannot even be looked at (its folder may not be entered) is told at once; the
        // open song stays.
        if (url.isLocalFile() && findWhyUnreachable (url.getLocalFile()).isNotEmpty())
        {
            tellRefusal (makeSongNotOpenedMessage ("errorCouldNotOpenFile", url, SongContents::unknown));
            return;
        }

        if (! url.isLocalFile())
        {
            beginNewOpen();
            openNewSong (url);
            return;
        }

        // What refuses the file before its audio is decoded (missing, a folder, unreadable, not
        // audio) is found before the open song closes, which then plays on; on the pool, as a slow
        // disk may take its time to answer. Without an open song, the open itself finds it.
        if (! hasSongToKeep())
        {
            openExaminedFile (url);
            return;
        }

        const auto song = url.getLocalFile();
        examineBeforeClosing ([formats = &app.getReaderFormatManager(), song] (const auto&) { return findWhySongIsRefused (*formats, song); },
                              [this, url] { openExaminedFile (url); });
    }

    /** Opens the local file of `url`, which its examination let through. */
    void openExaminedFile (const juce::URL& url)
    {
        const auto number = beginNewOpen();

        // A pipe, a device or a socket is refused before anything opens it: a pipe's opening waits
        // for a writer, and a device reads for ever. (One may have been put there since the examination.)
        if (isSpecialFile (url.getLocalFile()))
        {
            closeCurrentDocument();
            failOpen ("errorCouldNotOpenFile", url);
            return;
        }

        if (isAnalysedInPlace (url.getLocalFile()))
        {
            openInPlaceWhileHashing (url);
            return;
        }

        startChecksum (url, number, [this, url] (const juce::String& checksum) { openAudioFile (url, checksum); });
    }

    /** Runs `examine` on the pool before the open song is touched, and on the message thread either
        tells the refusal it returns (the open song stays as it was, playing on) or calls `then`, unless
        another open or examination has begun meanwhile. The examination holds a token of the document
        reads: nothing waits for it (a disk may be slow to answer), and it touches nothing of the open
        song. When it reads the stored song `storedSongId`, the opening record names that song until
        the examination has ended. */
    void examineBeforeClosing (std::function<juce::String (const std::function<bool()>& shouldStop)> examine, std::function<void()> then,
                               const juce::String& storedSongId = {})
    {
        releaseRecordOfExamination();

        if (storedSongId.isNotEmpty())
        {
            recordWriter.write ("opening " + storedSongId + "\n");
            recordNamesExaminedSong = true;
        }

        const auto examination = ++examinationNumber;
        const auto number = currentNumber();
        juce::WeakReference<Impl> self (this);
        app.getThreadPool().addJob ([self, examination, number, examine = std::move (examine), then = std::move (then),
                                     token = documentReads->getToken()]() mutable
                                    {
                                        juce::String refusal;

                                        try
                                        {
                                            const std::function<bool()> shouldStop = [&token] { return token.isCancellationRequested(); };

                                            if (! shouldStop())
                                                refusal = examine (shouldStop);
                                        }
                                        catch (...)
                                        {
                                        }

                                        const auto cancelled = token.isCancellationRequested();
                                        token = {};

                                        if (cancelled)
                                            return;

                                        juce::MessageManager::callAsync ([self, examination, number, refusal, then]
                                                                         {
                                                                             if (self == nullptr || ! self->isCurrent (number)
                                                                                 || self->examinationNumber != examination)
                                                                                 return;

                                                                             self->releaseRecordOfExamination();

                                                                             if (refusal.isEmpty())
                                                                                 then();
                                                                             else
                                                                                 self->tellRefusal (refusal);
                                                                         });
                                    });
    }

    /** True while a song is open whole, which a refused open must leave as it is. */
    bool hasSongToKeep() const { return file.getLoadState() == Model::File::State::opened && ! documentOpenUnderWay; }

    /** Tells a refusal found before anything of the open song was touched. An open of another song
        that is under way goes on, and ends as it will. */
    void tellRefusal (const juce::String& message)
    {
        app.showErrorMessage (message);

        if (! documentOpenUnderWay)
            endOpen();
    }

    /** Opens `item` once its stored document has been found readable and the audio it would open
        with has passed the song check; a refusal leaves the open song as it was. */
    void examineAndOpenLibraryItem (const LibraryItem& item, const juce::URL& verifiedAudio = {})
    {
        auto* library = getLibrary();

        if (library == nullptr || ! hasSongToKeep())
        {
            openLibraryItem (item, verifiedAudio);
            return;
        }

        const auto document = library->getProjectDocumentFile (item);
        const auto itemFolder = library->getItemFolder (item);
        const auto title = item.title.isNotEmpty() ? item.title : getMissingFileName (item);
        juce::Array<juce::File> places;

        if (! verifiedAudio.isEmpty())
        {
            if (verifiedAudio.isLocalFile())
                places.add (verifiedAudio.getLocalFile());
        }
        else
        {
            for (const auto& text : item.originalURLs)
                if (const juce::URL place (text); place.isLocalFile())
                    places.add (place.getLocalFile());
        }

        auto examined = std::make_shared<ExaminedDocument>();
        examineBeforeClosing (
            [formats = &app.getReaderFormatManager(), record = &recordWriter, document, itemFolder, title, places, examined,
             verified = ! verifiedAudio.isEmpty(), saved = library->getWriter().getTicket()] (const std::function<bool()>& shouldStop) -> juce::String
            {
                // The song's document as every save asked for so far leaves it.
                while (! saved.waitUntilWritten (20))
                    if (shouldStop())
                        return {};

                if (! juce::FileInputStream (document).openedOk())
                    return makeStoredSongNotOpenedMessage (document, title);

                // The audio the open would take: the first of its places that is a file, else the
                // library's copy. None at all is asked for later, when the song has closed.
                juce::File audio;

                for (const auto& place : places)
                {
                    if (verified || LocalAudioFormatReaderFactory::isRegularFile (place))
                    {
                        audio = place;
                        break;
                    }
                }

                if (audio == juce::File() && ! verified && itemFolder != juce::File())
                {
                    const auto copies = itemFolder.findChildFiles (juce::File::findFiles, false, juce::String (StorageNames::storedAudioBaseName) + ".*");

                    if (! copies.isEmpty())
                        audio = copies.getFirst();
                }

                if (audio != juce::File())
                    if (auto refusal = findWhySongIsRefused (*formats, audio); refusal.isNotEmpty())
                        return refusal;

                // The document is read once the record names the song, as the open reads it.
                while (! record->waitUntilWritten (20))
                    if (shouldStop())
                        return {};

                return findWhyStoredDocumentIsRefused (*formats, document, title, audio, shouldStop, *examined);
            },
            [this, item, verifiedAudio, examined] { openLibraryItem (item, verifiedAudio, examined); }, item.id);
    }

    /** A WAV file is analysed where it lies, with no working copy to decode first: a regular file
        whose decoding needs nothing of its checksum. */
    static bool isAnalysedInPlace (const juce::File& song)
    {
        return LocalAudioFormatReaderFactory::isReadInPlace (song) && LocalAudioFormatReaderFactory::isRegularFile (song);
    }

    /** True for something that exists, is no folder and is no regular file, its links followed. */
    static bool isSpecialFile (const juce::File& song)
    {
        return song.exists() && ! song.isDirectory() && ! LocalAudioFormatReaderFactory::isRegularFile (song);
    }

    /** Begins the analysis of a song read in place at once, beside its checksum: the checksum (a long
        WAV's takes a second or more) decides only whether the song is stored already. The finished
        analysis waits for it; a stored song opens instead, and the analysis begun is dropped. */
    void openInPlaceWhileHashing (const juce::URL& url)
    {
        openNewSong (url);

        // Refused at once (its message is shown): nothing to hash.
        if (file.getReaderFactory() == nullptr)
            return;

        awaitingChecksum = true;
        startChecksum (url, currentNumber(), [this, url] (const juce::String& checksum) { checksumOfNewSongKnown (url, checksum); });
    }

    void checksumOfNewSongKnown (const juce::URL& url, const juce::String& checksum)
    {
        awaitingChecksum = false;
        const auto held = std::move (heldAnalysis);

        if (openIfStored (url, checksum))
            return;

        if (auto* factory = dynamic_cast<LocalAudioFormatReaderFactory*> (file.getReaderFactory()))
            factory->setFileChecksum (checksum);

        if (held != nullptr)
            applyAnalysis (*held);
    }

    /** Hashes the local file of `url` on the pool and hands the checksum (empty when unreadable) to
        `then` on the message thread, unless another open has begun meanwhile. */
    void startChecksum (const juce::URL& url, std::uint64_t number, std::function<void (const juce::String&)> then)
    {
        // The checksum reads the whole file: it runs on the pool, and its answer is dropped when
        // another open has begun meanwhile.
        juce::WeakReference<Impl> self (this);
        app.getThreadPool().addJob ([self, number, url, then = std::move (then), token = shared->source.getToken()]() mutable
                                    {
                                        // Another open or the quit cancels the token: the hashing stops
                                        // at the next block instead of reading the whole file first.
                                        const auto checksum = Model::getChecksumOfFileUnlessStopped (
                                            url.getLocalFile(), [&token] { return token.isCancellationRequested(); });
                                        const auto cancelled = token.isCancellationRequested();
                                        token = {};

                                        if (cancelled)
                                            return;

                                        juce::MessageManager::callAsync ([self, number, then, checksum]
                                                                         {
                                                                             if (self != nullptr && self->isCurrent (number))
                                                                                 then (checksum);
                                                                         });
                                    });
    }

    /** Opens `item`; `verifiedAudio`, when given, is a location of it whose audio has just been found
        to be the song's, and opens in place of the first one found. `examined`, when given, is its
        document as the examination before the open read it. */
    void openLibraryItem (LibraryItem item, const juce::URL& verifiedAudio = {}, std::shared_ptr<ExaminedDocument> examined = {})
    {
        closeCurrentDocument();
        writeOpeningRecord ("opening", item.id);
        const auto number = currentNumber();
        auto* library = getLibrary();

        if (library == nullptr)
        {
            failOpen ("errorCouldNotOpenFile");
            return;
        }

        if (! verifiedAudio.isEmpty())
        {
            openStoredProject (item, verifiedAudio, StoredAudio::knownToMatch, std::move (examined));
            return;
        }

        for (const auto& text : item.originalURLs)
        {
            const juce::URL candidate (text);

            if (candidate.isLocalFile() && LocalAudioFormatReaderFactory::isRegularFile (candidate.getLocalFile()))
            {
                openStoredProject (item, candidate, StoredAudio::toBeChecked, std::move (examined));
                return;
            }
        }

        if (const auto stored = library->getStoredAudioFile (item); stored.existsAsFile())
        {
            openStoredProject (item, juce::URL (stored), StoredAudio::libraryCopy, std::move (examined));
            return;
        }

        // An imported project without audio knows no file name: the dialog names the song.
        auto missingName = getMissingFileName (item);

        if (missingName.isEmpty())
            missingName = item.title;

        juce::WeakReference<Impl> self (this);
        chooseMissingFile (missingName,
                           [self, number, item] (juce::URL chosen) mutable
                           {
                               if (self == nullptr || ! self->isCurrent (number))
                                   return;

                               self->relinkAndOpen (item, chosen);
                           });
    }

    /** The id of a library item whose open never finished in what the record held; empty otherwise. */
    static juce::String getUnfinishedOpen (const juce::String& record)
    {
        auto words = juce::StringArray::fromTokens (record, false);
        words.removeEmptyStrings();

        if (words.size() == 2 && words[0] == "opening" && LibraryController::isValidItemId (words[1]))
            return words[1];

        return {};
    }

    /** Reads and removes the opening record on its writer, then goes on with the last song. */
    void reopenLastSong()
    {
        // The record is read and removed by its writer, after what was handed to it before.
        juce::WeakReference<Impl> self (this);
        recordWriter.take ([self] (const juce::String& record)
                           {
                               juce::MessageManager::callAsync ([self, unfinished = getUnfinishedOpen (record)]
                                                                {
                                                                    if (self != nullptr)
                                                                        self->reopenLastSong (unfinished);
                                                                });
                           });
    }

    /** Removes the opening record through its writer, after what was handed to it before. */
    void forgetOpeningRecord() { writeOpeningRecord ("opened", {}); }

    /** Goes on with reopenLastSong once the record is taken: `unfinished` is the song whose open
        ended the program, if any. */
    void reopenLastSong (const juce::String& unfinished)
    {
        const auto id = model.getSettings().lastOpenedProjectLibraryId.get();
        auto* library = getLibrary();

        if (library == nullptr || ! library->isLibraryOpen())
            return;

        if (unfinished.isNotEmpty())
        {
            const auto item = library->getItem (unfinished);
            const auto title = item.title.isNotEmpty() ? item.title : getMissingFileName (item).upToLastOccurrenceOf (".", false, false);
            showError (juce::translate ("msgSongNotReopened").replace ("%", title.isNotEmpty() ? title : unfinished));

            if (unfinished == id)
            {
                model.getSettings().lastOpenedProjectLibraryId.resetToDefault();
                return;
            }
        }

        // An id the library no longer knows opens nothing.
        if (id.isEmpty())
            return;

        const auto item = library->getItem (id);

        if (item.id.isNotEmpty())
        {
            // Going like any other open: whoever waits for the start's open waits for this one.
            beginOpen();
            openLibraryItem (item);
        }
    }

    void cancelLoading()
    {
        stopJobs();
        beginNewOpen();

        const auto item = getLibrary() != nullptr ? getLibrary()->getItem (previousLibraryId) : LibraryItem();

        if (item.id.isNotEmpty())
            openLibraryItem (item);
        else
            file.clear();
    }

    bool waitUntilIdle()
    {
        shared->source.waitUntilTokensReleased (-1);
        waitForDocumentReads();
        return true;
    }

    MissingFileChooser chooseMissingFile;

private:
    /** The tokens of the reads of stored documents, apart from the open's other jobs, whose end a
        cancel waits for; and the sources of reads cancelled but still running. */
    std::unique_ptr<CancellationTokenSource> documentReads = std::make_unique<CancellationTokenSource>();
    std::vector<std::unique_ptr<CancellationTokenSource>> lettingGo;

    //==============================================================================
    LibraryController* getLibrary() { return app.getController<LibraryController>(); }

    bool isCurrent (std::uint64_t number) const { return shared->openNumber.load() == number; }
    std::uint64_t currentNumber() const { return shared->openNumber.load(); }

    /** Marks the start of a new open: every callback of an earlier one is dropped from now on. */
    std::uint64_t beginNewOpen()
    {
        releaseRecordOfExamination();
        return shared->openNumber.fetch_add (1) + 1;
    }

    /** Cancels every job, waits until all have let go of their tokens, and makes the source fresh.
        No job waits for the message thread while it holds a token, so this cannot block both. */
    void stopJobs()
    {
        shared->source.cancel();
        letGoOfDocumentReads();
        shared->source.waitUntilTokensReleased (-1);
        shared->source.reset();
    }

    /** Cancels the reads of stored documents without waiting for them: they use no reader factory
        and nothing of the open document, and each drops what it read once it sees its token
        cancelled or its open replaced. Later reads take tokens of a fresh source. */
    void letGoOfDocumentReads()
    {
        documentReads->cancel();

        if (documentReads->getNumTokensOut() > 0)
        {
            lettingGo.push_back (std::move (documentReads));
            documentReads = std::make_unique<CancellationTokenSource>();
        }
        else
        {
            documentReads->reset();
        }

        lettingGo.erase (std::remove_if (lettingGo.begin(), lettingGo.end(), [] (const auto& source) { return source->getNumTokensOut() == 0; }),
                         lettingGo.end());
    }

    /** Blocks until every read of a stored document has ended, those let go of included. */
    void waitForDocumentReads()
    {
        documentReads->waitUntilTokensReleased (-1);

        for (auto& source : lettingGo)
            source->waitUntilTokensReleased (-1);

        lettingGo.clear();
    }

    /** Shows a failure; the open that failed has ended with it. */
    void showError (const juce::String& message)
    {
        app.showErrorMessage (message);
        endOpen();
    }

    //==============================================================================
    /** Hands the record's new state to its writer: the window does not wait for the disk. While an
        examination's stored song is named there, the state waits for the examination's end. */
    void writeOpeningRecord (const char* state, const juce::String& id)
    {
        recordOfOpenSong = id.isEmpty() ? juce::String() : juce::String (state) + " " + id + "\n";

        if (! recordNamesExaminedSong)
            recordWriter.write (recordOfOpenSong);
    }

    /** Gives the record back to the open song once the examination of a stored song has ended. */
    void releaseRecordOfExamination()
    {
        if (! recordNamesExaminedSong)
            return;

        recordNamesExaminedSong = false;
        recordWriter.write (recordOfOpenSong);
    }

    /** Ends the open with `key`'s message, naming `song` (when given) and why it did not open. */
    void failOpen (const char* key, const juce::URL& song = {}, SongContents contents = SongContents::unknown)
    {
        // The message is made before the clearing, which may release the song's reader factory.
        const auto message = makeSongNotOpenedMessage (key, song, contents);

        // The open ends with its message, not with the clearing before it.
        clearWithoutEndingTheOpen();
        showError (message);
    }

    /** Ends the open of the stored song `id`, whose document restore refused with `restoreRefusal`
        (read as a project or not), with a message that names the document, why and the song. */
    void failStoredOpen (const juce::String& id, int restoreRefusal)
    {
        auto* library = getLibrary();
        const auto item = library != nullptr ? library->getItem (id) : LibraryItem();
        const auto document = library != nullptr ? library->getProjectDocumentFile (item) : juce::File();
        const auto title = item.title.isNotEmpty() ? item.title : getMissingFileName (item);
        const auto message = document != juce::File() ? makeStoredDocumentRefusedMessage (document, title, restoreRefusal)
                                                       : juce::translate (restoreRefusal == 3 ? "errorIncompatibleProjectVersion"
                                                                                              : "errorCouldNotOpenFile");
        clearWithoutEndingTheOpen();
        showError (message);
    }

    //==============================================================================
    void openPackage (const juce::File& package)
    {
        auto* library = getLibrary();

        if (library == nullptr)
        {
            showError (juce::translate ("errorCouldNotImportProject"));
            return;
        }

        // Refused before the import, which would open it: a pipe's opening waits for a writer, and
        // later imports wait behind this one.
        if (isSpecialFile (package))
        {
            showError (juce::translate ("errorCouldNotImportProject") + "\n" + package.getFullPathName() + "\n"
                       + juce::translate ("errorFileNotRegular"));
            return;
        }

        juce::WeakReference<Impl> self (this);
        library->importProject (package,
                                [self, package] (LibraryItem item, const juce::String& whyNotImported)
                                {
                                    if (self == nullptr)
                                        return;

                                    if (item.id.isEmpty())
                                    {
                                        // What the user can mend is told with the package it holds up.
                                        if (whyNotImported.isNotEmpty())
                                            self->showError (juce::translate ("errorCouldNotImportProject") + "\n" + package.getFullPathName() + "\n"
                                                             + whyNotImported);
                                        else
                                            self->showError (juce::translate ("errorCouldNotImportProject"));

                                        return;
                                    }

                                    // The open project is replaced by the imported one.
                                    if (item.id == self->file.libraryId.get())
                                        self->clearWithoutEndingTheOpen();

                                    // Audio the song check refuses is told before the open song closes.
                                    self->examineAndOpenLibraryItem (item);
                                },
                                LibraryController::askUser);
    }

    void openAudioFile (const juce::URL& url, const juce::String& checksum)
    {
        if (! openIfStored (url, checksum, true))
            openNewSong (url, checksum);
    }

    /** Opens the library's song whose audio has `checksum`, with `url` added to its locations; false
        when the library holds none. With `examineFirst`, the song's stored document and audio are
        examined before the open song closes (see examineAndOpenLibraryItem). */
    bool openIfStored (const juce::URL& url, const juce::String& checksum, bool examineFirst = false)
    {
        auto* library = getLibrary();
        auto item = (library != nullptr && checksum.isNotEmpty()) ? library->getItemByChecksum (checksum) : LibraryItem();

        if (item.id.isEmpty())
            return false;

        library->relinkItem (item, url, checksum);

        if (examineFirst)
            examineAndOpenLibraryItem (item, url);
        else
            openLibraryItem (item, url);

        return true;
    }

    /** Clears the document as a step of an open, which goes on (or ends otherwise). */
    void clearWithoutEndingTheOpen()
    {
        const juce::ScopedValueSetter<bool> clearing (clearingForAnOpen, true);
        file.clear();
    }

    /** The first step of every open. */
    void closeCurrentDocument()
    {
        stopJobs();
        beginNewOpen();
        awaitingChecksum = false;
        heldAnalysis.reset();

        if (file.getLoadState() == Model::File::State::opened)
        {
            const velmora::ScopedUndoRecording notRecorded (app.getUndoManager(), false);
            app.storeLiveInputPluginState();

            if (auto* library = getLibrary())
                library->saveCurrentProject();
        }

        previousLibraryId = file.libraryId.get();
        {
            // Until the new song is saved, the song just closed stays the one the next start
            // reopens: a quit during the open must not leave the next start with nothing.
            const juce::ScopedValueSetter<bool> keeping (keepingLastSong, true);
            clearWithoutEndingTheOpen();
        }
        file.viewState.mainWindowContent = Model::ViewState::MainWindowContent::mainView;
        documentOpenUnderWay = true;
        app.showLoadingOverlay();
    }

    /** Creates the document's reader factory for `url`; null (document cleared, error shown) when
        the URL is not a local file. */
    LocalAudioFormatReaderFactory* createReaderFactory (const juce::URL& url)
    {
        auto factory = LocalAudioFormatReaderFactory::create (app.getReaderFormatManager(), url);

        if (factory == nullptr)
        {
            failOpen ("errorCouldNotOpenFile", url);
            return nullptr;
        }

        auto* created = factory.get();
        file.setReaderFactory (std::move (factory));
        return created;
    }

    /** Refuses audio that no format reads, a sample rate outside 11025 Hz .. 768 kHz, no channel or
        more than 32, and WAV format fields that cannot be true. A WAV file that claims more frames
        than it holds opens with those it holds. */
    bool checkAudio (AudioFormatReaderFactory& factory)
    {
        const auto reader = factory.createOriginalReader();
        const auto url = factory.getFile();

        if (reader == nullptr)
        {
            failOpen ("errorCouldNotOpenFile", url, SongContents::refused);
            return false;
        }

        const auto verdict = SongAudioLimits::check (*reader);

        if (verdict == SongAudioLimits::Verdict::sampleRateTooLow)
        {
            file.clear();
            showError (makeSongRefusedMessage (verdict, url));
            return false;
        }

        if (verdict != SongAudioLimits::Verdict::accepted)
        {
            failOpen ("errorCouldNotOpenFile", url,
                      verdict == SongAudioLimits::Verdict::impossibleWavFormat ? SongContents::impossibleWavFormat : SongContents::refused);
            return false;
        }

        return true;
    }

    /** Shows the file name until the tags arrive, then the tags. */
    void startTagReading (LocalAudioFormatReaderFactory& factory)
    {
        {
            const velmora::ScopedUndoRecording notRecorded (app.getUndoManager(), false);
            file.metadata.trackName = factory.getFile().getLocalFile().getFileNameWithoutExtension();
        }

        const auto number = currentNumber();
        juce::WeakReference<Impl> self (this);
        factory.readMetadata (app.getThreadPool(), shared->source.getToken(),
                              [self, number] (AudioFormatReaderFactory::FileMetadata metadata)
                              {
                                  if (self == nullptr || ! self->isCurrent (number) || self->shared->source.isCancellationRequested())
                                      return;

                                  // The song's own tags are no edit: an undo must never take them away.
                                  const velmora::ScopedUndoRecording notRecorded (self->app.getUndoManager(), false);
                                  auto& tags = self->file.metadata;
                                  tags.album = metadata.album;
                                  tags.artist = metadata.artist;
                                  tags.trackName = metadata.title;
                                  tags.coverArt = metadata.cover;
                              });
    }

    /** Prepares the working copy and then runs `continuation`, unless another open has begun. */
    void prepareAudio (LocalAudioFormatReaderFactory& factory, std::function<void()> continuation)
    {
        const auto number = currentNumber();
        juce::WeakReference<Impl> self (this);
        factory.prepareWorkingCopy (app.getThreadPool(), shared->source.getToken(),
                                    [self, number, continuation] (juce::Result result)
                                    {
                                        if (self == nullptr || ! self->isCurrent (number))
                                            return;

                                        if (result.failed())
                                        {
                                            // A running tag reading must deliver nothing now. Its
                                            // callback is dropped by the open's number: the source is
                                            // not cancelled, as every later open takes its tokens from
                                            // it, and a job handed a cancelled token does nothing
                                            // (a compressed song's checksum is asked for before the
                                            // open stops the jobs and makes the source fresh).
                                            self->beginNewOpen();
                                            self->file.clear();
                                            self->showError (result.getErrorMessage());
                                            return;
                                        }

                                        continuation();
                                    });
    }

    //==============================================================================
    /** Opens `url` as a new song; `checksum` is the MD5 of its contents when the open has computed
        it already (the save at the end of the open then does not read the file again). */
    void openNewSong (const juce::URL& url, const juce::String& checksum = {})
    {
        closeCurrentDocument();
        auto* factory = createReaderFactory (url);

        if (factory == nullptr || ! checkAudio (*factory))
            return;

        factory->setFileChecksum (checksum);

        startTagReading (*factory);
        prepareAudio (*factory, [this] { startAnalysis(); });
    }

    void startAnalysis()
    {
        auto* factory = file.getReaderFactory();
        const auto reader = factory != nullptr ? factory->createWorkingCopyReader() : nullptr;

        if (reader == nullptr || reader->sampleRate <= 0.0)
        {
            failOpen ("errorCouldNotOpenFile", factory != nullptr ? factory->getFile() : juce::URL());
            return;
        }

        {
            // What the audio is, as the document keeps it: no edit, and never undone.
            const velmora::ScopedUndoRecording notRecorded (app.getUndoManager(), false);
            file.sampleRate = MusicTheory::Frequency (reader->sampleRate);
            file.length = juce::RelativeTime ((double) reader->lengthInSamples / reader->sampleRate);
            file.numChannels = (int) reader->numChannels;
            recordAudioFile (factory->getFile());
            file.setLoadState (Model::File::State::opening);
        }

        const auto number = currentNumber();
        juce::WeakReference<Impl> self (this);
        analyze (app.getThreadPool(), *factory, shared->source.getToken(),
                 [self, number] (InitialAnalyzer::AnalysisResult&& result)
                 {
                     if (self == nullptr || ! self->isCurrent (number))
                         return;

                     if (self->awaitingChecksum)
                         self->heldAnalysis = std::make_unique<InitialAnalyzer::AnalysisResult> (std::move (result));
                     else
                         self->applyAnalysis (result);
                 });
    }

    void applyAnalysis (InitialAnalyzer::AnalysisResult& result)
    {
        if (result.status.failed())
        {
            file.clear();
            showError (result.status.getErrorMessage());
            return;
        }

        // Loading is no edit: nothing of it enters the undo history.
        const velmora::ScopedUndoRecording notRecorded (app.getUndoManager(), false);
        auto& analysis = file.analysis;
        const auto& found = result.beatsSectionsAndChords;
        analysis.setIntermediateResults (result.intermediateResults);
        analysis.rms = result.level;
        analysis.tuningFrequency = result.tuningAndKey.tuningFrequency;
        analysis.key = result.tuningAndKey.key;
        analysis.timeSignature = makeTimeSignature (found.beatsPerBar);
        analysis.tempo = found.tempo;
        analysis.waveformExtremes = std::move (result.waveform.extremes);
        analysis.waveform = std::move (result.waveform.container);
        analysis.waveformGain = result.waveform.gain;
        analysis.spectrogram = std::move (result.spectrogram);
        analysis.normalizationSpectrum = std::move (result.normalizationSpectrum);

        // One change per list.
        std::vector<Model::Sections::Entry> sections;
        sections.reserve (found.sections.size());

        for (const auto& [time, section] : found.sections)
            sections.push_back ({ time, section.index, section.label });

        analysis.beats.replaceBeats (found.beats);
        analysis.sections.replaceSections (sections);
        analysis.chords.replaceChords (found.chords);

        file.updateGrids();
        analysis.beats.notifyBeatsChanged();

        file.setLoadState (Model::File::State::opened);

        auto& view = file.viewState;
        file.engineState.tempo = found.tempo;
        view.zoomStepSize = Model::ViewState::ZoomStepSize::part;

        const auto songEnd = file.length.get();
        const auto secondSection = found.sections.size() >= 2 ? std::next (found.sections.begin())->first : songEnd;
        view.zoomBounds = juce::Range<juce::RelativeTime> (juce::RelativeTime (0.0), secondSection);
        view.loopViewContent = Model::ViewState::LoopViewContent::waveform;
        view.spectrogramRange = Model::getInitialSpectrogramRange (analysis.tuningFrequency.get());
        forgetStepsOfTheOpen();

        // The open ends once every job of it has let go of its token (the tag reading may still
        // run); the waiting job holds no token and gives up when another open begins.
        const auto number = currentNumber();
        const auto state = shared;
        juce::WeakReference<Impl> self (this);
        app.getThreadPool().addJob ([state, self, number]
                                    {
                                        while (! state->source.waitUntilTokensReleased (20))
                                            if (state->openNumber.load() != number)
                                                return;

                                        juce::MessageManager::callAsync ([self, number]
                                                                         {
                                                                             if (self != nullptr && self->isCurrent (number))
                                                                                 self->finishOpen();
                                                                         });
                                    });
    }

    /** Empties the undo history once the song is ready: opening is no edit, so the first undo the
        user can make is of their own first change, whatever a listener of the open may have
        recorded. */
    void forgetStepsOfTheOpen() { app.getUndoManager().clearUndoHistory(); }

    void finishOpen()
    {
        // The plug-in's state and the id the first save gives are the song's as opened, no edit.
        const velmora::ScopedUndoRecording notRecorded (app.getUndoManager(), false);
        app.storeLiveInputPluginState();
        const auto isNewSong = file.libraryId.get().isEmpty();

        if (auto* library = getLibrary())
        {
            library->saveCurrentProject();
            file.viewState.setSelectedLibraryItem (library->getItem (file.libraryId.get()));
        }

        // A new song gets its id from its first save, which also makes it the song the next start
        // opens: from here until it has been shown, an end of the program is this open's as much as
        // a stored song's.
        if (isNewSong)
            writeOpeningRecord ("opening", file.libraryId.get());

        // The song counts as opened once it has been on screen for a moment: a fault while its
        // views first draw is still a fault of this open.
        const auto number = currentNumber();
        juce::WeakReference<Impl> self (this);
        juce::Timer::callAfterDelay (openedAfterMs,
                                     [self, number]
                                     {
                                         if (self != nullptr && self->isCurrent (number) && self->file.isReady())
                                             self->writeOpeningRecord ("opened", self->file.libraryId.get());
                                     });
    }

    //==============================================================================
    static juce::String getMissingFileName (const LibraryItem& item)
    {
        for (const auto& text : item.originalURLs)
        {
            const juce::URL location (text);

            if (location.isLocalFile() && location.getLocalFile().getFileNameWithoutExtension() != StorageNames::storedAudioBaseName)
                return location.getLocalFile().getFileName();
        }

        return {};
    }

    /** The dialog belongs to the controller, which closes it when the user quits: a dialog left
        open would outlive the application it was made for. */
    void chooseWithSystemDialog (const juce::String& fileName, std::function<void (juce::URL)> onChosen)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        velmora::FileDialog::Request request;
        request.kind = velmora::FileDialog::Kind::openFile;
        request.title = FileController::getMissingFileTitle (fileName);
        request.start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        request.patterns = formats.getWildcardForAllFormats();

        juce::WeakReference<Impl> self (this);
        const auto number = ++missingFileChooserNumber;
        missingFileChooser = velmora::FileDialog::launch (app, request, [self, number, onChosen] (std::optional<juce::File> chosen)
        {
            onChosen (chosen.has_value() ? juce::URL (*chosen) : juce::URL());

            // Not deleted inside its own callback; a newer dialog stays.
            juce::MessageManager::callAsync ([self, number]
                                             {
                                                 if (self != nullptr && self->missingFileChooserNumber == number)
                                                     self->missingFileChooser.reset();
                                             });
        });
    }

    void relinkAndOpen (LibraryItem& item, const juce::URL& chosen)
    {
        auto* library = getLibrary();

        // Cancelled: no song opens, and nothing went wrong to tell of.
        if (chosen.isEmpty() && library != nullptr)
        {
            clearWithoutEndingTheOpen();
            endOpen();
            return;
        }

        if (chosen.isEmpty() || library == nullptr)
        {
            failOpen ("errorCouldNotOpenFile");
            return;
        }

        if (chosen.isLocalFile() && isSpecialFile (chosen.getLocalFile()))
        {
            failOpen ("errorCouldNotOpenFile", chosen);
            return;
        }

        // Hashed on the pool, as a long song takes seconds; the loading overlay stays meanwhile.
        if (chosen.isLocalFile())
        {
            startChecksum (chosen, currentNumber(),
                           [this, item, chosen] (const juce::String& checksum) mutable { finishRelink (item, chosen, checksum); });
            return;
        }

        finishRelink (item, chosen, {});
    }

    void finishRelink (LibraryItem& item, const juce::URL& chosen, const juce::String& checksum)
    {
        auto* library = getLibrary();

        if (library == nullptr || checksum.isEmpty())
        {
            failOpen ("errorNotTheSameAsOriginalAudioFile");
            return;
        }

        // A file that is not byte for byte the song's (retagged as it was moved, mostly) is the
        // user's to judge, as a changed file at the song's own place is.
        if (! library->relinkItem (item, chosen, checksum))
        {
            askAboutChangedFile (item.id, chosen, checksum, ChangedFile::located);
            return;
        }

        openStoredProject (item, chosen, StoredAudio::knownToMatch);
    }

    /** Keeps the size and modification time of the song's audio file in the document, so that the
        next open can tell whether the file still holds this audio. Not an edit. */
    void recordAudioFile (const juce::URL& audio)
    {
        if (! audio.isLocalFile())
            return;

        const auto audioFile = audio.getLocalFile();
        file.audioFileSize = audioFile.getSize();
        file.audioFileModified = audioFile.getLastModificationTime().toMilliseconds();
    }

    /** Opens the stored song `item` with `audio`; its document is read on the pool, unless `examined`
        holds it as read for the same audio and the document has not changed since. */
    void openStoredProject (const LibraryItem& item, const juce::URL& audio, StoredAudio storedAudio,
                            std::shared_ptr<ExaminedDocument> examined = {})
    {
        auto* factory = createReaderFactory (audio);

        if (factory == nullptr || ! checkAudio (*factory))
            return;

        auto* library = getLibrary();

        if (library == nullptr)
        {
            failOpen ("errorCouldNotOpenFile");
            return;
        }

        // The document is read and decompressed on the pool, after every save requested so far
        // (the save of the song just closed among them) has been written. Meanwhile the file names
        // the item it is opening, as it did when the document was read at once.
        const velmora::ScopedUndoRecording notRecorded (app.getUndoManager(), false);
        file.libraryId = item.id;
        // A stored song with its audio at hand is whole already: should the user quit before it is
        // shown, the next start opens it rather than the song before it.
        model.getSettings().lastOpenedProjectLibraryId = item.id;
        const auto documentFile = library->getProjectDocumentFile (item);
        const auto number = currentNumber();
        const auto id = item.id;
        // The song's checksum tells whether a file at its location is still its audio, when the size and
        // time the document recorded do not; a song without one (unreadable audio) is taken as it is.
        const auto audioToCheck = storedAudio == StoredAudio::toBeChecked && item.fileChecksum.isNotEmpty() && audio.isLocalFile()
                                      ? audio.getLocalFile()
                                      : juce::File();
        const auto songChecksum = item.fileChecksum;
        // Where the song's audio may be found should that file have changed: the song's later
        // locations, and the library's copy.
        std::vector<juce::File> otherPlaces;
        juce::File libraryCopy;

        if (audioToCheck != juce::File())
        {
            for (const auto& text : item.originalURLs)
            {
                const juce::URL place (text);

                if (place.isLocalFile() && place.getLocalFile() != audioToCheck && LocalAudioFormatReaderFactory::isRegularFile (place.getLocalFile()))
                    otherPlaces.push_back (place.getLocalFile());
            }

            libraryCopy = library->getStoredAudioFile (item);
        }

        juce::WeakReference<Impl> self (this);

        app.getThreadPool().addJob ([self, number, id, documentFile, audioToCheck, songChecksum, otherPlaces, libraryCopy, audio, storedAudio,
                                     examined = std::move (examined), formats = &app.getReaderFormatManager(), record = &recordWriter,
                                     saved = library->getWriter().getTicket(), token = documentReads->getToken()]() mutable
                                    {
                                        // The song is read once the record names it: an end of the
                                        // program while it is read is held against this song.
                                        while (! saved.waitUntilWritten (20) || ! record->waitUntilWritten (20))
                                        {
                                            if (token.isCancellationRequested())
                                            {
                                                token = {};
                                                return;
                                            }
                                        }

                                        auto read = std::make_shared<StoredSongRead>();

                                        try
                                        {
                                            // The audio the song opens with says how long it is: the
                                            // document's times and lists are bounded by that, not by
                                            // the length the document claims.
                                            std::optional<double> audioLengthInSeconds;
                                            // What the examination read for this audio, if the document has
                                            // not changed since (a save of the song just closed, should it be
                                            // this one, among others).
                                            const auto readBefore = examined != nullptr && examined->stamp.has_value()
                                                                    && examined->audio != juce::File() && audio.isLocalFile()
                                                                    && examined->audio == audio.getLocalFile()
                                                                    && findFileStamp (documentFile) == examined->stamp;

                                            if (! readBefore && audio.isLocalFile() && audio.getLocalFile().existsAsFile())
                                                if (const auto reader = createSongReader (*formats, audio.getLocalFile());
                                                    reader != nullptr)
                                                    audioLengthInSeconds = SongAudioLimits::findLengthInSeconds (*reader);

                                            callDocumentReadHook();

                                            if (readBefore)
                                            {
                                                read->document = std::move (examined->read);
                                            }
                                            else if (documentFile.existsAsFile() && ! token.isCancellationRequested())
                                            {
                                                juce::FileInputStream in (documentFile);

                                                if (in.openedOk())
                                                    read->document = Model::File::readFromStream (in, audioLengthInSeconds);
                                            }

                                            // A file replaced under the song's name would be shown with the
                                            // song's analysis: its checksum is read unless it is the file
                                            // recorded, untouched since (or none was recorded). When it has
                                            // changed, the song's other places are looked at.
                                            if (read->document.status == 0 && audioToCheck != juce::File() && ! token.isCancellationRequested()
                                                && ! isUntouchedSinceRecorded (audioToCheck, read->document.tree))
                                            {
                                                const auto stop = [&token] { return token.isCancellationRequested(); };
                                                read->audioChecksum = Model::getChecksumOfFileUnlessStopped (audioToCheck, stop);

                                                if (read->audioChecksum.isNotEmpty() && read->audioChecksum != songChecksum)
                                                    findSongAudioElsewhere (*read, otherPlaces, libraryCopy, songChecksum, stop);
                                            }
                                        }
                                        catch (...)
                                        {
                                            *read = {};
                                        }

                                        // The token goes before the hand-over: the message thread may be
                                        // waiting for it.
                                        const auto cancelled = token.isCancellationRequested();
                                        token = {};

                                        if (cancelled)
                                            return;

                                        juce::MessageManager::callAsync ([self, number, id, read, audio, storedAudio]
                                                                         {
                                                                             if (self == nullptr || ! self->isCurrent (number))
                                                                                 return;

                                                                             if (read->elsewhere != juce::File())
                                                                                 self->openFromElsewhere (id, read->elsewhere, read->elsewhereIsLibraryCopy);
                                                                             else if (read->fileChanged)
                                                                                 self->askAboutChangedFile (id, audio, read->audioChecksum);
                                                                             else
                                                                                 self->applyReadDocument (id, std::shared_ptr<Model::File::ReadResult> (
                                                                                                                 read, &read->document),
                                                                                                          storedAudio == StoredAudio::libraryCopy
                                                                                                              ? juce::URL()
                                                                                                              : audio);
                                                                         });
                                    });
    }

    /** The file the open began with has changed, and `place` (another location of the song, or the
        library's copy) holds its audio: the song opens from there, with its document read again. */
    void openFromElsewhere (const juce::String& id, const juce::File& place, bool isLibraryCopy)
    {
        auto* library = getLibrary();
        const auto item = library != nullptr ? library->getItem (id) : LibraryItem();

        if (item.isEmpty())
        {
            failOpen ("errorCouldNotOpenFile", juce::URL (place));
            return;
        }

        openStoredProject (item, juce::URL (place), isLibraryCopy ? StoredAudio::libraryCopy : StoredAudio::knownToMatch);
    }

    /** How the file asked about differs from the song's audio. */
    enum class ChangedFile
    {
        inPlace, ///< the file at one of the song's locations has changed since the song was analysed
        located  ///< the file the user located for a song whose audio is missing is another file
    };

    /** The file `audio` does not hold the audio the song was analysed from (its tags rewritten, or
        other audio), and no other place holds that: says so and lets the user open it with the
        song's corrections, which makes it the song's audio from then on, or as a new song, the song
        staying in the library without it (its audio missing there). Cancelled, nothing changes and
        no song is open. `changed` says which file the question is about. */
    void askAboutChangedFile (const juce::String& id, const juce::URL& audio, const juce::String& audioChecksum,
                              ChangedFile changed = ChangedFile::inPlace)
    {
        auto* library = getLibrary();
        const auto item = library != nullptr ? library->getItem (id) : LibraryItem();
        const auto title = item.title.isNotEmpty() ? item.title : audio.getLocalFile().getFileNameWithoutExtension();
        const auto located = changed == ChangedFile::located;
        const auto message = "\"" + title + "\": " + juce::translate (located ? "msgLocatedAudioDiffers" : "msgSongAudioReplaced") + "\n\""
                             + audio.getLocalFile().getFullPathName() + "\"\n\n"
                             + juce::translate (located ? "msgLocatedAudioDiffersQuestion" : "msgSongAudioReplacedQuestion");

        file.clear();
        const auto number = currentNumber();
        juce::WeakReference<Impl> self (this);
        app.showChoice (juce::translate (located ? "msgLocatedAudioDiffersTitle" : "msgSongAudioReplacedTitle"), message,
                        [self, number, id, audio, audioChecksum] (int choice)
                        {
                            if (self == nullptr || ! self->isCurrent (number) || choice == 0)
                                return;

                            auto* lib = self->getLibrary();

                            if (lib == nullptr)
                                return;

                            if (choice == 1)
                            {
                                if (! lib->adoptChangedAudio (id, audio, audioChecksum))
                                    return;

                                self->beginOpen();
                                self->openLibraryItem (lib->getItem (id), audio);
                                // Opening the item closed the song before it, which began the open that
                                // adopts the audio: its number is the current one now.
                                self->adoptingOpen = self->currentNumber();
                                return;
                            }

                            lib->forgetLocation (id, audio);
                            self->beginOpen();
                            self->openAudioFile (audio, audioChecksum);
                        },
                        juce::translate ("labelOpenWithCorrections"), juce::translate ("labelOpenAsNewSong"), juce::translate ("labelCancel"));
    }

    /** `audio` is the location the song plays from (none for the library's copy), whose size and
        time the document keeps from now on. */
    void applyReadDocument (const juce::String& id, std::shared_ptr<Model::File::ReadResult> read, const juce::URL& audio)
    {
        if (read->status != 0)
        {
            failStoredOpen (id, Model::File::findRestoreRefusal (*read));
            return;
        }

        if (! read->fileIsNewer)
        {
            applyProject (id, *read, audio);
            return;
        }

        file.clear();
        const auto number = currentNumber();
        juce::WeakReference<Impl> self (this);
        app.showQuestion (juce::translate ("msgDowngradeProjectTitle"), juce::translate ("msgDowngradeProject"),
                          [self, number, id, read, audio] (bool ok)
                          {
                              if (self == nullptr || ! self->isCurrent (number))
                                  return;

                              if (! ok)
                              {
                                  self->file.clear();
                                  return;
                              }

                              self->app.showLoadingOverlay();
                              self->writeOpeningRecord ("opening", id);
                              self->applyProject (id, *read, audio);
                          });
    }

    void applyProject (const juce::String& id, Model::File::ReadResult& read, const juce::URL& audio)
    {
        // Loading is no edit: nothing of it enters the undo history.
        const velmora::ScopedUndoRecording notRecorded (app.getUndoManager(), false);
        if (const auto status = file.restore (read); status != 0)
        {
            failStoredOpen (id, status);
            return;
        }

        // Until it changes, the song need not be written again, unless it is stored in another
        // format version than this one writes.
        if (auto* library = getLibrary(); library != nullptr && ! read.fileIsNewer && read.fileVersion == Model::File::getCurrentFileVersion())
            library->documentReadFromLibrary (id);

        // The audio is the song's: a document stored without its file's size and time (or with
        // those of another copy) gets them now and keeps them from its next save on.
        recordAudioFile (audio);

        file.libraryId = id;
        // The correction overlay belonged to the view that saved the project; it is gone now.
        file.editState.isInCorrectionMode = false;

        if (file.viewState.loopViewContent.get() == Model::ViewState::LoopViewContent::none)
            file.viewState.loopViewContent = Model::ViewState::LoopViewContent::waveform;

        // A document saved without its tags (an undo once took them away) gets them from its audio again.
        const auto metadata = read.tree.getChildWithName (Model::DocumentIDs::METADATA);
        const auto readTags = ! metadata.hasProperty (Model::DocumentIDs::trackName);

        if (auto* factory = dynamic_cast<LocalAudioFormatReaderFactory*> (file.getReaderFactory()))
            prepareAudio (*factory, [this, factory, readTags] { startViewAnalysis (*factory, readTags); });
        else
            failOpen ("errorCouldNotOpenFile");
    }

    /** Computes the views' data on the pool, and reads the song's tags too when `readTags` is set. */
    void startViewAnalysis (LocalAudioFormatReaderFactory& localFactory, bool readTags)
    {
        auto* factory = &localFactory;
        const auto number = currentNumber();
        juce::WeakReference<Impl> self (this);

        app.getThreadPool().addJob ([self, number, factory, readTags, token = shared->source.getToken()]() mutable
                                    {
                                        auto data = std::make_shared<ViewData>();

                                        try
                                        {
                                            if (readTags)
                                                data->tags = factory->readMetadataNow();

                                            if (auto reader = factory->createWorkingCopyReader())
                                            {
                                                const auto sampleRate = reader->sampleRate;
                                                data->sampleRate = sampleRate;
                                                data->lengthInSamples = reader->lengthInSamples;
                                                data->numChannels = (int) reader->numChannels;
                                                BlockProcessor processor (std::make_unique<AudioFileBlockProvider> (std::move (reader), 1024));
                                                processor.addProcessor (std::make_unique<WaveformProcessor> (sampleRate, data->waveform));
                                                processor.addProcessor (std::make_unique<SpectrogramProcessor> (sampleRate, 4096, 1024, data->spectrogram));
                                                processor.addProcessor (
                                                    std::make_unique<NormalizationSpectrumProcessor> (1024, sampleRate, data->normalizationSpectrum));
                                                processor.process (token);
                                            }
                                        }
                                        catch (...)
                                        {
                                        }

                                        // The token goes before the hand-over: the message thread may be
                                        // waiting for it.
                                        const auto cancelled = token.isCancellationRequested();
                                        token = {};

                                        if (cancelled)
                                            return;

                                        juce::MessageManager::callAsync ([self, number, data]
                                                                         {
                                                                             if (self != nullptr && self->isCurrent (number))
                                                                                 self->applyViewData (*data);
                                                                         });
                                    });
    }

    void applyViewData (ViewData& data)
    {
        // Loading is no edit, nor is what the song's listeners do as it opens.
        const velmora::ScopedUndoRecording notRecorded (app.getUndoManager(), false);

        if (adoptingOpen == currentNumber())
            adoptAudioFields (data);

        adoptingOpen.reset();
        restoreMissingAudioFields (data);
        auto& analysis = file.analysis;
        analysis.waveformExtremes = std::move (data.waveform.extremes);
        analysis.waveform = std::move (data.waveform.container);
        analysis.waveformGain = data.waveform.gain;
        analysis.spectrogram = std::move (data.spectrogram);
        analysis.normalizationSpectrum = std::move (data.normalizationSpectrum);
        file.setLoadState (Model::File::State::opening);
        file.setLoadState (Model::File::State::opened);
        forgetStepsOfTheOpen();
        finishOpen();
    }

    /** The song opens with other audio adopted with its corrections: it takes that audio's sample
        rate and channels, and its length when longer (reading the document already brought it down to
        shorter audio, leaving nothing past its end). */
    void adoptAudioFields (const ViewData& data)
    {
        if (! (data.sampleRate > 0.0) || data.lengthInSamples <= 0)
            return;

        file.sampleRate = MusicTheory::Frequency (data.sampleRate);

        if (data.numChannels > 0)
            file.numChannels = data.numChannels;

        const auto length = juce::RelativeTime ((double) data.lengthInSamples / data.sampleRate);

        if (length > file.length.get())
        {
            file.length = length;
            file.updateGrids();
        }
    }

    /** Gives a document stored without its audio's sample rate, length, channels or tags (an undo
        once took them away) what its audio says. */
    void restoreMissingAudioFields (const ViewData& data)
    {
        if (data.sampleRate > 0.0)
        {
            if (file.sampleRate.get().getHz() <= 0.0)
                file.sampleRate = MusicTheory::Frequency (data.sampleRate);

            if (file.length.get().inSeconds() <= 0.0)
            {
                file.length = juce::RelativeTime ((double) data.lengthInSamples / data.sampleRate);
                file.updateGrids();
            }

            if (file.numChannels.get() <= 0)
                file.numChannels = data.numChannels;
        }

        if (data.tags.has_value())
        {
            auto& tags = file.metadata;
            tags.trackName = data.tags->title;
            tags.artist = data.tags->artist;
            tags.album = data.tags->album;
            tags.coverArt = data.tags->cover;
        }
    }

    //==============================================================================
    void applicationQuitRequested() override
    {
        missingFileChooser.reset();
        // Nothing of the open goes on after the quit: an examination's answer on its way, the
        // timer that marks a shown song opened.
        beginNewOpen();
        stopJobs();
        endOpen();
        // An open the user quits from did not end the program.
        writeOpeningRecord ("opened", {});
    }

    void fileClosed() override
    {
        // Closed by the user or by a failed open: the next start opens nothing.
        if (! keepingLastSong)
            model.getSettings().lastOpenedProjectLibraryId.resetToDefault();

        // A clean close or a failure that was reported: nothing to hold against the song.
        writeOpeningRecord ("opened", {});

        if (! clearingForAnOpen)
            endOpen();
    }

    void fileOpened() override { endOpen(); }

    ControllerHost& app;
    Model::Model& model;
    Model::File& file;
    AnalyzeFunction analyze;
    std::shared_ptr<SharedState> shared = std::make_shared<SharedState>();
    juce::String previousLibraryId;
    std::unique_ptr<velmora::FileDialog> missingFileChooser;
    // Tells a closed dialog from a newer one.
    int missingFileChooserNumber = 0;
    /** True from the start of an open until it ends (see callWhenNoOpenIsGoing). */
    bool openGoing = false;
    /** True from the moment an open has closed the song before it until the open ends. */
    bool documentOpenUnderWay = false;
    /** Tells the examination of a file or stored song from a later one, whose open replaces it. */
    std::uint64_t examinationNumber = 0;
    /** The number of the open whose song adopts other audio with its corrections ("Open with
        corrections"), while it goes. */
    std::optional<std::uint64_t> adoptingOpen;
    /** True while an open clears the document as one of its steps. */
    bool clearingForAnOpen = false;
    /** True while an open closes the song before it, which stays the last song until the new one is saved. */
    bool keepingLastSong = false;
    std::vector<std::function<void()>> whenNoOpenIsGoing;
    /** The record's state as the open song's course has left it (see writeOpeningRecord). */
    juce::String recordOfOpenSong;
    /** True while the record names a stored song under examination instead. */
    bool recordNamesExaminedSong = false;
    /** True while a song analysed in place waits for its checksum; its finished analysis is held. */
    bool awaitingChecksum = false;
    std::unique_ptr<InitialAnalyzer::AnalysisResult> heldAnalysis;
    OpeningRecordWriter recordWriter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
};

//==============================================================================
FileController::FileController (ControllerHost& host, AnalyzeFunction analyze)
    : ControllerBase (host),
      impl (std::make_unique<Impl> (host, std::move (analyze)))
{
}

FileController::~FileController() = default;

void FileController::openFile (const juce::URL& url)
{
    impl->beginOpen();
    impl->openFile (url);
}

void FileController::openLibraryItem (LibraryItem item)
{
    impl->beginOpen();
    impl->examineAndOpenLibraryItem (item);
}

void FileController::replaceSongWithLibraryItem (LibraryItem item)
{
    impl->beginOpen();
    impl->openLibraryItem (std::move (item));
}

bool FileController::isOpenGoing() const noexcept { return impl->isOpenGoing(); }
void FileController::callWhenNoOpenIsGoing (std::function<void()> callback) { impl->callWhenNoOpenIsGoing (std::move (callback)); }
void FileController::reopenLastSong() { impl->reopenLastSong(); }

void FileController::reopenLastSong (const juce::String& unfinishedOpen)
{
    // The record was read as the program started; once it has named an unfinished open it has been told.
    if (unfinishedOpen.isNotEmpty())
        impl->forgetOpeningRecord();

    impl->reopenLastSong (unfinishedOpen);
}

bool FileController::waitForOpeningRecord (int timeoutMs) { return impl->waitForOpeningRecord (timeoutMs); }

juce::String FileController::readUnfinishedOpen()
{
    return Impl::getUnfinishedOpen (getOpeningRecordFile().loadFileAsString().trim());
}

juce::File FileController::getOpeningRecordFile()
{
    return Model::Settings::getApplicationDataDirectory().getChildFile ("OpeningSong");
}
void FileController::cancelLoading() { impl->cancelLoading(); }
bool FileController::waitUntilIdle() { return impl->waitUntilIdle(); }

void FileController::setDocumentReadHookForTests (std::function<void()> hook)
{
    const std::lock_guard<std::mutex> guard (documentReadHookLock);
    documentReadHook = std::move (hook);
}

void FileController::setMissingFileChooser (MissingFileChooser chooser)
{
    if (chooser)
        impl->chooseMissingFile = std::move (chooser);
}

juce::String FileController::getMissingFileTitle (const juce::String& fileName)
{
    return juce::translate ("msgSelectMissingFileToOpen").replace ("%", fileName);
}
} // namespace velmora::Lirado
