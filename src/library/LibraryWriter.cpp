#include "library/LibraryWriter.h"

#include "model/AtomicFileWriter.h"
#include "model/BackgroundFileWork.h"

#include <algorithm>
#include <chrono>

namespace velmora::Lirado
{
namespace
{
template <typename Condition>
bool waitOn (std::condition_variable& changed, std::unique_lock<std::mutex>& guard, int timeoutMs, Condition condition)
{
    if (timeoutMs < 0)
    {
        changed.wait (guard, condition);
        return true;
    }

    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), condition);
}
} // namespace

struct LibraryWriter::Ticket::Progress
{
    std::mutex lock;
    std::condition_variable changed;
    std::set<std::uint64_t> outstanding;
};

bool LibraryWriter::Ticket::waitUntilWritten (int timeoutMs) const
{
    if (progress == nullptr)
        return true;

    std::unique_lock<std::mutex> guard (progress->lock);
    const auto& outstanding = progress->outstanding;
    return waitOn (progress->changed, guard, timeoutMs,
                   [&outstanding, n = number] { return outstanding.empty() || *outstanding.begin() > n; });
}

LibraryWriter::LibraryWriter (InternalLibrary& libraryToWrite)
    : library (libraryToWrite),
      progress (std::make_shared<Ticket::Progress>()),
      lock (progress->lock),
      changed (progress->changed),
      outstanding (progress->outstanding),
      thread ([this] { run(); })
{
}

LibraryWriter::~LibraryWriter()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    changed.notify_all();
    thread.join();
}

std::uint64_t LibraryWriter::save (Save newSave)
{
    std::function<void (Outcome, const juce::String&)> replacedCallback;
    std::uint64_t number = 0;

    {
        const std::lock_guard<std::mutex> guard (lock);
        number = ++latestNumber;
        Entry entry { std::move (newSave), { number }, false, {}, false };

        // A queued save of the same item is replaced: its document is older than this one. The new
        // save goes to the end, so the queue stays in the order of the numbers.
        for (auto it = queue.begin(); it != queue.end(); ++it)
        {
            if (it->save.itemId != entry.save.itemId || it->save.beforeDocuments != nullptr)
                continue;

            const auto covers = std::all_of (it->save.targets.begin(), it->save.targets.end(),
                                             [&entry] (const juce::File& target) { return entry.save.targets.contains (target); });

            if (! covers || (it->save.row.has_value() && ! entry.save.row.has_value()))
                continue;

            entry.numbers.insert (entry.numbers.end(), it->numbers.begin(), it->numbers.end());
            replacedCallback = std::move (it->save.onFinished);
            queue.erase (it);
            break;
        }

        if (replacedCallback)
        {
            entry.save.onFinished = [first = std::move (replacedCallback), second = std::move (entry.save.onFinished)] (Outcome outcome, const juce::String& failure)
            {
                first (outcome, failure);
                if (second)
                    second (outcome, failure);
            };
        }

        outstanding.insert (number);
        queue.push_back (std::move (entry));
    }

    changed.notify_all();
    return number;
}

std::uint64_t LibraryWriter::getLatestNumber() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return latestNumber;
}

LibraryWriter::Ticket LibraryWriter::getTicket() const
{
    Ticket ticket;
    ticket.progress = progress;
    ticket.number = getLatestNumber();
    return ticket;
}

bool LibraryWriter::waitUntilWritten (std::uint64_t number, int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    return waitOn (changed, guard, timeoutMs, [this, number] { return outstanding.empty() || *outstanding.begin() > number; });
}

bool LibraryWriter::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    return waitOn (changed, guard, timeoutMs, [this] { return outstanding.empty(); });
}

void LibraryWriter::discard (const juce::String& itemId, std::function<void()> then)
{
    std::vector<std::function<void (Outcome, const juce::String&)>> dropped;
    auto leftToTheWriter = false;

    {
        const std::lock_guard<std::mutex> guard (lock);

        for (auto it = queue.begin(); it != queue.end();)
        {
            // What an earlier discard left to run is no save: it runs all the same.
            if (it->save.itemId != itemId || it->isContinuation)
            {
                ++it;
                continue;
            }

            for (const auto n : it->numbers)
                outstanding.erase (n);

            dropped.push_back (std::move (it->save.onFinished));
            it = queue.erase (it);
        }

        // A save of the item being written (a long song's document takes seconds) is not waited
        // for: it is marked, and the writer runs `then` as soon as it ends.
        if (running.has_value() && running->save.itemId == itemId)
        {
            running->discarded = true;

            if (then)
                running->afterwards.push_back (std::move (then));

            leftToTheWriter = true;
        }

        // Otherwise `then` waits its turn behind the other items' saves: what it does to the item's
        // files and row waits for the disk as they do, and the caller's thread (the message
        // thread) does not.
        if (! leftToTheWriter && then)
            enqueueWork (itemId, std::move (then));
    }

    changed.notify_all();

    for (auto& callback : dropped)
        if (callback)
            callback (Outcome::dropped, {});
}

void LibraryWriter::post (std::function<void()> work)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        enqueueWork ({}, std::move (work));
    }

    changed.notify_all();
}

void LibraryWriter::enqueueWork (const juce::String& itemId, std::function<void()> work)
{
    const auto number = ++latestNumber;
    Save job;
    job.itemId = itemId;
    job.beforeDocuments = std::move (work);
    outstanding.insert (number);
    queue.push_back (Entry { std::move (job), { number }, false, {}, true });
}

std::optional<LibraryItem> LibraryWriter::getPendingRow (const juce::String& id) const
{
    const std::lock_guard<std::mutex> guard (lock);

    for (auto it = queue.rbegin(); it != queue.rend(); ++it)
        if (it->save.row.has_value() && it->save.row->id == id)
            return it->save.row;

    if (running.has_value() && ! running->discarded && running->save.row.has_value() && running->save.row->id == id)
        return running->save.row;

    return std::nullopt;
}

std::optional<LibraryItem> LibraryWriter::getPendingRowByChecksum (const juce::String& checksum) const
{
    if (checksum.isEmpty())
        return std::nullopt;

    const std::lock_guard<std::mutex> guard (lock);

    for (auto it = queue.rbegin(); it != queue.rend(); ++it)
        if (it->save.row.has_value() && it->save.row->fileChecksum == checksum)
            return it->save.row;

    if (running.has_value() && ! running->discarded && running->save.row.has_value() && running->save.row->fileChecksum == checksum)
        return running->save.row;

    return std::nullopt;
}

void LibraryWriter::setFaultInjection (FaultInjection newFault)
{
    const std::lock_guard<std::mutex> guard (lock);
    fault = std::move (newFault);
}

void LibraryWriter::run()
{
    for (;;)
    {
        FaultInjection currentFault;

        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return stopping || ! queue.empty(); });

            if (queue.empty())
                return; // stopping, and everything is written

            running = std::move (queue.front());
            queue.pop_front();
            currentFault = fault;
        }

        // `running` is read by other threads under the lock and changed only here, under the lock.
        auto& save = running->save;
        auto ok = true;

        // A new item's folder (the audio copy in it too) is taken away again when its document or
        // row cannot be written, so that no folder without a row is left behind.
        const auto itemFolder = save.targets.isEmpty() ? juce::File() : save.targets.getFirst().getParentDirectory();
        const auto itemFolderExisted = itemFolder != juce::File() && itemFolder.exists();

        if (save.beforeDocuments)
            save.beforeDocuments();

        const auto firstTargetExisted = ! save.targets.isEmpty() && save.targets.getFirst().existsAsFile();

        juce::String failure;

        for (const auto& target : save.targets)
        {
            const auto failing = currentFault && currentFault (target);
            const auto folderMade = target.getParentDirectory().createDirectory();
            juce::String writeFailure;
            ok = Model::AtomicFileWriter::write (target,
                                                 [&save, failing] (juce::OutputStream& out)
                                                 {
                                                     if (! failing)
                                                         return Model::writeStampedProjectDocument (save.document, out);

                                                     // Some of the document reaches the disk, then the disk is full.
                                                     Model::writeStampedProjectDocument (save.document, out);
                                                     return false;
                                                 },
                                                 &writeFailure)
                 && ok;

            if (! ok)
            {
                // A folder that could not be made is the reason the file could not be opened in it.
                failure = folderMade.failed() ? folderMade.getErrorMessage() : writeFailure;
                break; // the row stays as it was: it never names a document that is not in place
            }
        }

        auto outcome = ok ? Outcome::written : Outcome::documentNotWritten;

        if (ok && save.row.has_value())
        {
            auto row = *save.row;

            if (! library.saveItem (row))
            {
                outcome = Outcome::rowNotWritten;

                if (! firstTargetExisted && ! save.targets.isEmpty())
                    save.targets.getFirst().deleteFile();
            }
        }

        if (outcome != Outcome::written && itemFolder != juce::File())
        {
            if (itemFolderExisted)
                itemFolder.deleteFile(); // only when empty
            else
                itemFolder.deleteRecursively();
        }

        {
            const std::lock_guard<std::mutex> guard (lock);

            if (running->discarded)
                outcome = Outcome::dropped;
        }

        // The callback runs before the waiters are released, so that whatever it posts is queued
        // when a waiter goes on.
        if (save.onFinished)
            save.onFinished (outcome, outcome == Outcome::documentNotWritten ? failure : juce::String());

        releaseRunning();
    }
}

void LibraryWriter::releaseRunning()
{
    for (;;)
    {
        std::vector<std::function<void()>> afterwards;
        Entry finished; // the document copy is let go of here, off the message thread

        {
            const std::lock_guard<std::mutex> guard (lock);

            // A discard that comes while these run adds to them: it finds the save still running.
            if (running->afterwards.empty())
            {
                finished = std::move (*running);
                running.reset();

                for (const auto n : finished.numbers)
                    outstanding.erase (n);
            }
            else
            {
                afterwards = std::move (running->afterwards);
                running->afterwards.clear();
            }
        }

        if (afterwards.empty())
            break;

        for (auto& callback : afterwards)
            callback();
    }

    changed.notify_all();
}
} // namespace velmora::Lirado
