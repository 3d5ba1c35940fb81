#pragma once

#include "library/InternalLibrary.h"
#include "model/BackgroundFileWork.h"

#include <juce_data_structures/juce_data_structures.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace velmora::Lirado
{
/** The one writer of a library's project documents and rows. The message thread hands it a save
    (a copy of the document tree and the row) and goes on; a thread of its own serialises,
    compresses and writes each document into a temporary file beside its target, syncs it, renames
    it into place, and writes the row only after every document of the save is in place. Saves run
    in the order they were requested; a save of an item that is still queued is replaced by a later
    save of the same item that writes at least the same files (the later one carries the earlier
    one's number and callback).

    A kill at any moment leaves each document and row as it was before a save or as that save wrote
    it. Destruction writes everything queued before it returns. [any thread unless said otherwise] */
class LibraryWriter
{
public:
    /** One save of one item. */
    /** What became of a save. */
    enum class Outcome
    {
        written,            ///< every document and the row are in place
        documentNotWritten, ///< a document could not be written; the previous one and the row stay
        rowNotWritten,      ///< the documents are written but the row is not (a new item's are removed again)
        dropped             ///< its item was deleted or replaced while it waited or was being written
    };

    struct Save
    {
        /** The item's id: saves of the same id replace each other while queued. */
        juce::String itemId;
        /** The document stamped for saving (`Model::File::takeStampedDocument`), written into
            every target; nothing else may touch its copied tree once handed over. */
        Model::StampedDocument document;
        /** The files that receive the document, in this order. */
        juce::Array<juce::File> targets;
        /** The row, written after the documents; none leaves the row alone. */
        std::optional<LibraryItem> row;
        /** Runs on the writer's thread before the documents are written (an audio copy, say); its
            outcome is its own business. */
        std::function<void()> beforeDocuments;
        /** Called on the writer's thread with what became of the save and, when its document was not
            written and the system gave a reason ("Permission denied", say), that reason; empty
            otherwise. */
        std::function<void (Outcome, const juce::String& failure)> onFinished;
    };

    /** Makes the test of a target fail: return true to have the write of that file fail midway as
        on a full disk (the previous file stays). [for tests] */
    using FaultInjection = std::function<bool (const juce::File& target)>;

    /** A writer of rows into `library`, which must outlive it. Starts its thread. */
    explicit LibraryWriter (InternalLibrary& library);

    /** Writes every queued save, then ends the thread. */
    ~LibraryWriter();

    /** Queues `save`; returns its number (increasing from 1). [message thread] */
    std::uint64_t save (Save save);

    /** The number of the latest save requested; 0 before the first. */
    std::uint64_t getLatestNumber() const;

    /** What a job needs to wait for the saves requested so far; it may outlive the writer (which
        writes everything before it goes). */
    class Ticket
    {
    public:
        Ticket() = default;
        /** Waits up to `timeoutMs` (negative: without limit) until every save requested before the
            ticket was taken has been written or has failed. True then; true for an empty ticket. */
        bool waitUntilWritten (int timeoutMs) const;

    private:
        friend class LibraryWriter;
        struct Progress;
        std::shared_ptr<Progress> progress;
        std::uint64_t number = 0;
    };

    /** A ticket for the saves requested so far. */
    Ticket getTicket() const;

    /** Waits up to `timeoutMs` (negative: without limit) until the save numbered `number` and every
        earlier one has been written or has failed. True when they have. */
    bool waitUntilWritten (std::uint64_t number, int timeoutMs);

    /** Waits up to `timeoutMs` (negative: without limit) until nothing is queued or being written. */
    bool waitUntilIdle (int timeoutMs);

    /** Drops the queued saves of `itemId` (their callbacks are told `dropped`) and runs `then` on the
        writer's thread once nothing this writer was asked to do touches the item's files or row any
        more. Never waits: when a save of the item is being written, that save is told `dropped` when
        it ends and `then` runs right after it, before the next save starts and before any waiter for
        that save is released; otherwise `then` is queued behind the saves asked for before, and
        counts as one of them for the waits (waitUntilIdle, a ticket). A later discard never drops it.
        A save of the item asked for afterwards is written after `then`. [message thread] */
    void discard (const juce::String& itemId, std::function<void()> then = {});

    /** Runs `work` on the writer's thread after the saves asked for before and before those asked
        for after (a removal of files that may wait for the disk, say); it counts as one of them for
        the waits (waitUntilIdle, a ticket) and no discard drops it. [any thread] */
    void post (std::function<void()> work);

    /** The row of the newest save of `id` that is queued or being written (a discarded one not
        counted); none when there is none. */
    std::optional<LibraryItem> getPendingRow (const juce::String& id) const;

    /** The row of the newest queued or running save whose audio checksum is `checksum`. */
    std::optional<LibraryItem> getPendingRowByChecksum (const juce::String& checksum) const;

    /** Sets (or, when empty, removes) the fault injection. */
    void setFaultInjection (FaultInjection fault);

private:
    struct Entry
    {
        Save save;
        std::vector<std::uint64_t> numbers; // its own and those of the saves it replaced
        bool discarded = false;                     // its item went while it was being written
        std::vector<std::function<void()>> afterwards; // what `discard` left to run once it has ended
        bool isContinuation = false;                   // a discard's `then`, queued (in `beforeDocuments`)
    };

    /** Runs what the discards of the running save left for its end, then lets it go. */
    void releaseRunning();

    void run();
    /** Queues `work` as a job of the writer's own for `itemId` (empty for none). Called under the lock. */
    void enqueueWork (const juce::String& itemId, std::function<void()> work);

    InternalLibrary& library;
    std::shared_ptr<Ticket::Progress> progress; // its lock guards the members below as well
    std::mutex& lock;
    std::condition_variable& changed;
    std::set<std::uint64_t>& outstanding; // numbers queued or being written
    std::deque<Entry> queue;
    std::optional<Entry> running;
    std::uint64_t latestNumber = 0;
    bool stopping = false;
    FaultInjection fault;
    std::thread thread;
};
} // namespace velmora::Lirado
