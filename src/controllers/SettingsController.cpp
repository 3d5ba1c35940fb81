#include "controllers/SettingsController.h"

#include "controllers/ControllerEngine.h"
#include "controllers/LibraryController.h"
#include "kit/EnglishTranslations.h"
#include "model/AtomicFileWriter.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"
#include "model/SettingsIdentifiers.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::Lirado
{
namespace
{
/** Writes a setting outside the undo history: saving and loading are no user edits. */
template <typename T>
void storeSetting (Model::Model& model, velmora::ModelProperty<T>& property, const T& value)
{
    auto node = model.getValueTree().getChildWithName (Model::SettingsIDs::SETTINGS);
    node.setProperty (property.getName(), velmora::StoredForm<T>::toVar (value), nullptr);
}

bool isExecutableFile (const juce::File& file)
{
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

/** Renames `file` (whatever it is) to `target`, which an earlier file of that name gives way to; never
    copies, which would read a pipe or leave half a folder. True when renamed; otherwise `failure`
    says why. */
bool moveAside (const juce::File& file, const juce::File& target, juce::String& failure)
{
    if (! target.deleteFile())
    {
        failure = "the earlier file of that name could not be removed";
        return false;
    }

    if (::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        failure = std::strerror (errno);
        return false;
    }

    return true;
}

/** Why a settings path that is taken cannot be read as the settings file. */
struct NotReadable
{
    /** The system's reason; empty for something that is no regular file nor folder (a pipe, a device). */
    juce::String systemReason;
};

/** Nothing when `file` is not there or is a regular file that opens; otherwise why it cannot be read:
    a folder, a pipe or a device, a file the user may not read, a link to nothing, or a path that
    cannot be looked at.
    Nothing is read, so a pipe does not wait for a writer. */
std::optional<NotReadable> findWhyNotReadable (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        const auto reason = errno;

        // A link to nothing is a settings file that cannot be read, not a missing one.
        if (reason == ENOENT && ::lstat (path.toRawUTF8(), &info) != 0)
            return std::nullopt;

        return NotReadable { std::strerror (reason) };
    }

    if (S_ISDIR (info.st_mode))
        return NotReadable { std::strerror (EISDIR) };

    if (! S_ISREG (info.st_mode))
        return NotReadable {};

    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (descriptor < 0)
        return NotReadable { std::strerror (errno) };

    ::close (descriptor);
    return std::nullopt;
}

/** The library folder a start whose settings are missing or damaged keeps: the first of the known
    ones that holds a library, else the first named at all. A library that cannot be reached now (its
    disk away) is still the user's: it stays named, and only where nothing names a library does a new
    one begin. No file when nothing names one. */
juce::File findKnownLibrary (const juce::File& damagedSettings)
{
    const auto known = Model::Settings::findKnownLibraryDirectories (damagedSettings);

    for (const auto& folder : known)
        if (folder.getChildFile (StorageNames::libraryDatabaseFile).existsAsFile())
            return folder;

    return known.isEmpty() ? juce::File() : known.getFirst();
}

/** The notice's lines about the library kept in `folder`. */
juce::String describeLibraryKept (const juce::File& folder, bool outOfReach)
{
    return juce::translate (outOfReach ? "msgSettingsLibraryOutOfReach" : "msgSettingsDamagedLibraryKept") + "\n\"" + folder.getFullPathName() + "\"";
}
} // namespace

/** Writes the settings file on a thread of its own, one content after the other in the order they
    were handed over; a content still waiting is replaced by a newer one, whose outcome its callers
    are told. Destruction writes what waits first. */
class SettingsController::FileWriter
{
public:
    /** Called on the writer's thread with what became of a write. */
    using Done = std::function<void (const WriteOutcome&)>;

    FileWriter() : thread ([this] { run(); }) {}

    ~FileWriter()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }

        changed.notify_all();
        thread.join();
    }

    /** Queues `content` for `file`; its number. */
    std::uint64_t write (const juce::File& file, const juce::MemoryBlock& content, Done done)
    {
        std::uint64_t number = 0;
        {
            const std::lock_guard<std::mutex> guard (lock);
            number = ++latest;

            if (! waiting.has_value())
                waiting.emplace();

            waiting->file = file;
            waiting->content = content;
            waiting->number = number;

            if (done)
                waiting->done.push_back (std::move (done));
        }

        changed.notify_all();
        return number;
    }

    /** Blocks until the write numbered `number` has ended; its outcome. Only for the latest number. */
    WriteOutcome waitFor (std::uint64_t number)
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this, number] { return finished >= number; });
        return lastOutcome;
    }

private:
    struct Job
    {
        juce::File file;
        juce::MemoryBlock content;
        std::uint64_t number = 0;
        std::vector<Done> done;
    };

    void run()
    {
        for (;;)
        {
            Job job;
            {
                std::unique_lock<std::mutex> guard (lock);
                changed.wait (guard, [this] { return waiting.has_value() || stopping; });

                if (! waiting.has_value())
                    return;

                job = std::move (*waiting);
                waiting.reset();
            }

            WriteOutcome outcome;
            outcome.number = job.number;
            outcome.content = job.content;
            outcome.written = Model::AtomicFileWriter::write (
                job.file, [&job] (juce::OutputStream& out) { return out.write (job.content.getData(), job.content.getSize()); }, &outcome.failure);

            for (auto& done : job.done)
                done (outcome);

            {
                const std::lock_guard<std::mutex> guard (lock);
                finished = job.number;
                lastOutcome = outcome;
            }

            changed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    std::optional<Job> waiting;
    std::uint64_t latest = 0;
    std::uint64_t finished = 0;
    WriteOutcome lastOutcome;
    bool stopping = false;
    std::thread thread;
};

SettingsController::SettingsController (ControllerHost& host)
    : ControllerBase (host),
      lastMainWindowContent (host.getModel().getFile().viewState.mainWindowContent.get()),
      writer (std::make_unique<FileWriter>())
{
    listenTo (model.getFile().viewState.mainWindowContent);
    host.addListener (this);
}

SettingsController::~SettingsController()
{
    app.removeListener (this);
}

juce::String SettingsController::findChordProProgram (const juce::String& searchPath)
{
    juce::StringArray folders;
    folders.addTokens (searchPath, ":", {});

    for (const auto* name : { "chordpro", "wxchordpro" })
    {
        for (const auto& folder : folders)
        {
            // Only absolute folders: an empty or relative entry would name the working folder.
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (name);

            if (isExecutableFile (candidate))
                return candidate.getFullPathName();
        }
    }

    return {};
}

void SettingsController::loadSettings (ControllerHost& host, bool& firstStart, juce::String* damagedNotice)
{
    auto& model = host.getModel();
    auto& settings = model.getSettings();
    firstStart = true;

    const auto file = Model::Settings::getSettingsFile();
    std::function<void()> tellDamaged;
    const auto unreadable = findWhyNotReadable (file);

    if (unreadable.has_value() || file.existsAsFile())
    {
        firstStart = false;
        bool taken = false;

        if (! unreadable.has_value())
        {
            juce::FileInputStream in (file);
            taken = in.openedOk() && settings.load (in, model.getMixer());
        }

        if (! taken)
        {
            // Kept for the user (or for support) before the defaults are written over it. What cannot
            // be read is moved aside whole, so that a folder is not lost and the next save has the
            // path free; a file that reads is copied.
            const auto damaged = file.getSiblingFile (file.getFileName() + ".damaged");
            // A checked copy: on a full disk a plain copy would report a short or empty file as kept.
            juce::String notKeptBecause;
            const bool kept = unreadable.has_value() ? moveAside (file, damaged, notKeptBecause)
                                                     : Model::AtomicFileWriter::copy (file, damaged, &notKeptBecause);
            juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + " could not be read"
                                      + (unreadable.has_value() ? " (" + (unreadable->systemReason.isNotEmpty() ? unreadable->systemReason : "not a regular file") + ")" : juce::String())
                                      + "; the defaults are used"
                                      + (kept ? " and the file is kept as " + damaged.getFullPathName()
                                              : " and it could not be kept as " + damaged.getFullPathName() + ": " + notKeptBecause));

            // The library is the user's work: a folder the damaged file or the record still names
            // is opened rather than an empty library in the default place. What could not be read
            // is not read for it (a pipe would wait for a writer).
            const auto library = findKnownLibrary (unreadable.has_value() ? juce::File() : file);
            const auto outOfReach = library != juce::File() && LibraryController::isOutOfReach (library);

            if (library != juce::File())
            {
                storeSetting (model, settings.libraryDirectory, library);
                settings.markLibraryDirectoryRecovered();
            }

            // Said once the translations are in place.
            tellDamaged = [damagedNotice, kept, damaged, notKeptBecause, library, outOfReach, file, unreadable]
            {
                if (damagedNotice == nullptr)
                    return;

                // What kept the settings from being read, where the system says it.
                if (unreadable.has_value())
                    *damagedNotice = withFileAndCause (juce::translate ("msgSettingsDamaged"), file,
                                                       unreadable->systemReason.isNotEmpty() ? unreadable->systemReason
                                                                                           : juce::translate ("errorFileNotRegular"));
                else
                    *damagedNotice = juce::translate ("msgSettingsDamaged");

                if (kept)
                    *damagedNotice << "\n\n" << juce::translate ("msgSettingsDamagedKeptAs") << "\n\"" << damaged.getFullPathName() << "\"";
                else
                    *damagedNotice << "\n\n" << withFileAndCause (juce::translate ("msgSettingsDamagedNotKept"), damaged, notKeptBecause);

                if (library != juce::File())
                    *damagedNotice << "\n\n" << describeLibraryKept (library, outOfReach);
            };
        }
    }
    else
    {
        // No settings file at all: a first start, unless the record of the library's place names a
        // library. That library is the user's work: it opens (and the record stays), the settings
        // start from their defaults, and the user is told.
        if (const auto folder = findKnownLibrary ({}); folder != juce::File())
        {
            const auto outOfReach = LibraryController::isOutOfReach (folder);
            firstStart = false;
            storeSetting (model, settings.libraryDirectory, folder);
            settings.markLibraryDirectoryRecovered();
            juce::Logger::writeToLog ("There is no settings file " + file.getFullPathName() + "; the defaults are used with the library in "
                                      + folder.getFullPathName() + (outOfReach ? ", which cannot be reached now" : ""));

            tellDamaged = [damagedNotice, folder, outOfReach]
            {
                if (damagedNotice != nullptr)
                    *damagedNotice = juce::translate ("msgSettingsMissing") + "\n\n" + describeLibraryKept (folder, outOfReach);
            };
        }
    }

    if (settings.chordProApp.get().isEmpty())
    {
        const auto program = findChordProProgram (juce::SystemStats::getEnvironmentVariable ("PATH", {}));

        if (program.isNotEmpty())
            storeSetting (model, settings.chordProApp, program);
    }

    installEnglishTranslations();

    if (tellDamaged)
        tellDamaged();
}

void SettingsController::restoreKeyMappings()
{
    auto* mappings = app.getCommandManager().getKeyMappings();

    if (mappings == nullptr)
        return;

    if (const auto xml = model.getSettings().keyPressMapping.get().createXml())
        mappings->restoreFromXml (*xml);
}

void SettingsController::stopWritingSettings() noexcept
{
    settingsHandedOver = true;
    model.getSettings().handOverFile();
}

bool SettingsController::saveSettings()
{
    juce::String notTold;
    const bool written = writeSettings (notTold);

    // Not while the program ends: the quit tells it itself while the window is still there
    // (saveSettingsBeforeQuitInBackground).
    if (notTold.isNotEmpty() && ! quitting)
    {
        toldNotSaved = true;
        app.showErrorMessage (notTold);
    }

    return written;
}

std::optional<juce::MemoryBlock> SettingsController::captureSettings()
{
    auto& settings = model.getSettings();

    if (settingsHandedOver || settings.isFileHandedOver())
        return {};

    // Without an open device there is no state: the stored one stays for the next start.
    if (const auto state = app.getControllerEngine().getDeviceManager().createStateXml())
        storeSetting (model, settings.audioDeviceManagerState, velmora::XmlProperty (state.get()));

    if (auto* mappings = app.getCommandManager().getKeyMappings())
        storeSetting (model, settings.keyPressMapping, velmora::XmlProperty (mappings->createXml (true)));

    storeSetting (model, settings.lastMainWindowBounds, app.getMainWindowComponent().getBounds());

    juce::MemoryOutputStream out;

    if (! settings.save (out, model.getMixer()))
        return juce::MemoryBlock();

    return out.getMemoryBlock();
}

juce::String SettingsController::takeOutcome (const WriteOutcome& outcome)
{
    const auto file = Model::Settings::getSettingsFile();

    // An outcome told late (from the writer's thread) is outdated by a later write's, whichever way
    // either went: the file holds what the later one wrote.
    if (outcome.number < lastOutcomeNumber)
        return {};

    lastOutcomeNumber = outcome.number;

    if (outcome.written)
    {
        toldNotSaved = false;
        lastWritten = outcome.content;
        lastWrittenNumber = outcome.number;
        return {};
    }

    juce::Logger::writeToLog ("The settings could not be written to " + file.getFullPathName() + ": " + outcome.failure);

    // Once per run of failures.
    if (toldNotSaved)
        return {};

    return withFileAndCause (juce::translate ("errorSettingsNotSaved"), file, outcome.failure);
}

bool SettingsController::writeSettings (juce::String& notTold)
{
    notTold.clear();
    const auto content = captureSettings();

    if (! content.has_value())
        return false;

    // Through the writer, after whatever it was handed before: the file ends with this content.
    WriteOutcome outcome;

    if (content->isEmpty())
        outcome.failure = Model::AtomicFileWriter::describeShortWrite (Model::Settings::getSettingsFile().getParentDirectory());
    else
        outcome = writer->waitFor (writer->write (Model::Settings::getSettingsFile(), *content, {}));

    notTold = takeOutcome (outcome);
    return outcome.written;
}

void SettingsController::writeInBackground (juce::MemoryBlock content, std::function<void (const WriteOutcome&)> then)
{
    juce::WeakReference<SettingsController> self (this);
    // Told on the message thread, in the order the writes ended.
    const auto told = [self, then] (const WriteOutcome& outcome)
    {
        juce::MessageManager::callAsync ([self, then, outcome]
                                         {
                                             if (self != nullptr)
                                                 then (outcome);
                                         });
    };

    if (content.isEmpty())
    {
        WriteOutcome outcome;
        outcome.failure = Model::AtomicFileWriter::describeShortWrite (Model::Settings::getSettingsFile().getParentDirectory());
        told (outcome);
        return;
    }

    writer->write (Model::Settings::getSettingsFile(), content, told);
}

void SettingsController::saveSettingsInBackground()
{
    const auto content = captureSettings();

    if (! content.has_value())
        return;

    writeInBackground (*content,
                       [this] (const WriteOutcome& outcome)
                       {
                           const auto notTold = takeOutcome (outcome);

                           // Not while the program ends: the quit tells it itself.
                           if (notTold.isNotEmpty() && ! quitting)
                           {
                               toldNotSaved = true;
                               app.showErrorMessage (notTold);
                           }
                       });
}

void SettingsController::saveSettingsBeforeQuitInBackground (std::function<void (const juce::String& notTold)> then)
{
    const auto content = captureSettings();

    if (! content.has_value())
    {
        juce::WeakReference<SettingsController> self (this);
        juce::MessageManager::callAsync ([self, then]
                                         {
                                             if (self != nullptr)
                                                 then ({});
                                         });
        return;
    }

    writeInBackground (*content,
                       [this, then] (const WriteOutcome& outcome)
                       {
                           const auto notTold = takeOutcome (outcome);

                           if (notTold.isNotEmpty())
                               toldNotSaved = true;

                           // Not when a later write has put something else into the file since.
                           if (outcome.written && outcome.number == lastWrittenNumber)
                               writtenByTheQuit = outcome.content;

                           then (notTold);
                       });
}

bool SettingsController::saveSettingsIfChangedSinceTheQuit()
{
    if (const auto content = captureSettings(); content.has_value() && ! content->isEmpty() && *content == writtenByTheQuit
                                                && writtenByTheQuit == lastWritten)
        return true;

    return saveSettings();
}

void SettingsController::applicationQuitRequested()
{
    quitting = true;
}

void SettingsController::applicationShuttingDown()
{
    quitting = true;
}

void SettingsController::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& content = model.getFile().viewState.mainWindowContent;

    if (property != content)
        return;

    const auto previous = std::exchange (lastMainWindowContent, content.get());

    // On the controller's thread: the window goes on while a slow disk takes the file.
    if (previous == Model::ViewState::MainWindowContent::preferencesView)
        saveSettingsInBackground();
}
} // namespace velmora::Lirado
