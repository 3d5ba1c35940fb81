#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado::Model
{
/** A file output stream for which a short write is a failed write. juce::FileOutputStream hands a
    large block to the system once and advances its position by what the system took, without an
    error, so a writer that ignores the result (juce::ZipFile::Builder, say) leaves a file with a hole
    that looks complete. This stream goes on writing the rest of a block the system took only partly,
    and fails when the system takes nothing more or reports an error; once failed it stays failed and
    writes nothing, while its position still counts every byte handed over, so that the file's size on
    disk can be compared with all the bytes the writer meant to write (see finish).
    [one thread at a time; blocks on the file system] */
class CheckedFileOutputStream final : public juce::OutputStream
{
public:
    /** Creates `file`, or empties it, for writing. */
    explicit CheckedFileOutputStream (const juce::File& file, size_t bufferSizeInBytes = 65536);

    /** Writes what is buffered (a failure then is only recorded) and closes the file. */
    ~CheckedFileOutputStream() override;

    bool openedOk() const noexcept { return fd >= 0; }

    /** True once opening, a write, a seek or a sync failed or a write ended short. */
    bool failed() const noexcept { return failure.isNotEmpty(); }

    /** Why the stream failed: the system's reason, or for a write the system cut short without one,
        its text for a full disk when the disk is (all but) full, else its text for an I/O error.
        Empty while nothing failed. */
    const juce::String& getFailure() const noexcept { return failure; }

    /** The end of the furthest byte any write handed over, written or not. */
    juce::int64 getBytesHandedOver() const noexcept { return end; }

    /** Writes what is buffered, syncs the file to the disk (unless `syncToDisk` is false, for a record
        whose loss in a power cut costs nothing) and compares the file's size with every byte handed
        over. True when nothing failed. */
    bool finish (bool syncToDisk = true);

    /** Writes what is buffered and syncs the file to the disk (as juce::FileOutputStream does). */
    void flush() override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeBuffer();
    bool writeAll (const char* data, size_t numBytes);
    void fail (const juce::String& reason);

    juce::File file;
    int fd = -1;
    juce::HeapBlock<char> buffer;
    size_t bufferSize = 0, bytesInBuffer = 0;
    juce::int64 position = 0, end = 0;
    juce::String failure;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileOutputStream)
};

/** Passes everything to a stream it does not own: for juce::AudioFormatWriter, which deletes the stream
    it writes to, so that the stream can still be checked after the writer completed the file. */
class ForwardingOutputStream final : public juce::OutputStream
{
public:
    explicit ForwardingOutputStream (juce::OutputStream& destination) : target (destination) {}

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 newPosition) override { return target.setPosition (newPosition); }
    juce::int64 getPosition() override { return target.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return target.write (data, numBytes); }

private:
    juce::OutputStream& target;
};
} // namespace velmora::Lirado::Model
