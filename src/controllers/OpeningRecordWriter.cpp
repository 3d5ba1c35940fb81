#include "controllers/OpeningRecordWriter.h"

#include "controllers/FileController.h"
#include "model/AtomicFileWriter.h"

#include <chrono>

namespace velmora::Lirado
{
namespace
{
void store (const juce::String& text)
{
    const auto record = FileController::getOpeningRecordFile();

    if (text.isEmpty())
    {
        record.deleteFile();
        return;
    }

    record.getParentDirectory().createDirectory();

    // The record is for an end of the program during an open, which keeps whatever the system was
    // handed: it need not wait for the disk to have it. A power cut may lose it or leave it empty;
    // the next start then reopens the song, which is no fault of the song's, as it would without it.
    if (! Model::AtomicFileWriter::writeWithoutSync (record, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); }))
        record.deleteFile();
}
} // namespace

OpeningRecordWriter::OpeningRecordWriter()
    : thread ([this] { run(); })
{
}

OpeningRecordWriter::~OpeningRecordWriter()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    changed.notify_all();
    thread.join();
}

void OpeningRecordWriter::write (juce::String text)
{
    enqueue ([text = std::move (text)] { store (text); });
}

void OpeningRecordWriter::take (std::function<void (const juce::String& content)> then)
{
    enqueue ([then = std::move (then)]
             {
                 const auto record = FileController::getOpeningRecordFile();
                 const auto content = record.loadFileAsString().trim();
                 record.deleteFile();
                 then (content);
             });
}

void OpeningRecordWriter::enqueue (std::function<void()> work)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        queue.push_back (std::move (work));
    }

    changed.notify_all();
}

bool OpeningRecordWriter::waitUntilWritten (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    const auto done = [this] { return queue.empty() && ! writing; };

    if (timeoutMs < 0)
    {
        changed.wait (guard, done);
        return true;
    }

    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), done);
}

void OpeningRecordWriter::run()
{
    for (;;)
    {
        std::function<void()> next;

        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return stopping || ! queue.empty(); });

            if (queue.empty())
                return; // stopping, and everything is written

            next = std::move (queue.front());
            queue.pop_front();
            writing = true;
        }

        next();

        {
            const std::lock_guard<std::mutex> guard (lock);
            writing = false;
        }

        changed.notify_all();
    }
}
} // namespace velmora::Lirado
