#pragma once

#include <cstddef>

/** A ring of samples whose capacity is a power of two, for delay lines and sliding analysis windows.

    Positions are plain ints masked with capacity - 1, so callers may move them freely (a delay of d
    samples is a read position d behind the write position). The fill level is (write - read) & mask: a
    ring that was written capacity samples ahead of its read position reads as empty.

    Create with CreateInstance and destroy with delete; the object and its storage live in vmrfMalloc
    memory (alignment 8). No locking: one thread uses an instance at a time. Only creation allocates. */
template <typename T>
class CRingBuffer
{
public:
    /** Status codes of CreateInstance. */
    enum Status : int
    {
        statusOk = 0,
        statusInvalidArgument = 2
    };

    /** Largest capacity a ring can have (2^29 samples). */
    static constexpr int maximumCapacity = 1 << 29;

    /** Sets out to null, then creates a ring of minimumCapacity rounded up to a power of two, zero-filled,
        all positions 0, and stores it in out: 0. A minimumCapacity below 1 or above maximumCapacity gives
        2 and creates nothing. Throws std::bad_alloc (after releasing everything it allocated; out stays
        null) when the memory cannot be had. [any thread] Allocates. */
    static int CreateInstance (CRingBuffer*& out, int minimumCapacity);

    /** Releases the storage; `delete` then releases the object. [any thread] */
    ~CRingBuffer();

    CRingBuffer (const CRingBuffer&) = delete;
    CRingBuffer& operator= (const CRingBuffer&) = delete;

    /** Stores value at the write position, remembers that slot as the last position and advances the
        write position by one. [owner thread] Does not allocate. */
    void Write (T value) noexcept
    {
        data[writePos] = value;
        lastPos = writePos;
        writePos = (writePos + 1) & mask;
    }

    /** Returns the value at the read position, remembers that slot as the last position and advances the
        read position by one. Does not check the fill level. [owner thread] Does not allocate. */
    T Read() noexcept
    {
        const T value = data[readPos];
        lastPos = readPos;
        readPos = (readPos + 1) & mask;
        return value;
    }

    /** Copies numValues values from the write position on, wrapping at the capacity; of more values than
        the capacity only the last capacity ones stay. The last position becomes the old write position,
        which advances by numValues. A count below 1 does nothing. [owner thread] Does not allocate. */
    void Write (const T* values, int numValues) noexcept;

    /** Copies numValues values from the read position on into out, wrapping at the capacity, then
        advances the read position by numValues (the last position becomes the old read position). Does
        not check the fill level. A count below 1 does nothing. [owner thread] Does not allocate. */
    void Read (T* out, int numValues) noexcept;

    /** Advances the read position by numValues without copying; a count below 1 does nothing.
        [owner thread] Does not allocate. */
    void Skip (int numValues) noexcept;

    /** Values written and not yet read: (write position - read position) & mask. [owner thread] */
    int GetNumAvailable() const noexcept { return (writePos - readPos) & mask; }

    /** Positions, each in 0 .. capacity - 1. [owner thread] */
    int GetReadPosition() const noexcept { return readPos; }
    int GetWritePosition() const noexcept { return writePos; }
    int GetLastPosition() const noexcept { return lastPos; }

    /** Sets a position; any int is taken under the mask, so (position - k) moves it back by k.
        [owner thread] Does not allocate. */
    void SetReadPosition (int position) noexcept { readPos = position & mask; }
    void SetWritePosition (int position) noexcept { writePos = position & mask; }

    /** The capacity (a power of two) and capacity - 1. [any thread] */
    int GetCapacity() const noexcept { return capacity; }
    int GetMask() const noexcept { return mask; }

    /** The storage, capacity values. [owner thread] */
    T* GetData() noexcept { return data; }
    const T* GetData() const noexcept { return data; }

    /** Objects live in vmrfMalloc memory (alignment 8). */
    static void* operator new (std::size_t bytes);
    static void operator delete (void* block) noexcept;

private:
    explicit CRingBuffer (int capacityInValues) noexcept;

    int readPos = 0;
    int writePos = 0;
    int lastPos = 0;
    int capacity = 0;
    int mask = 0;
    T* data = nullptr;
};

extern template class CRingBuffer<float>;
