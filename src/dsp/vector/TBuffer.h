#pragma once

/** A two-dimensional buffer: numChannels rows of numFrames elements each (float or int), the row buffer of
    the signal-processing libraries (time-stretch engine, dynamics, waveform extraction).

    Layout: `channels` is an array of numChannels row pointers, each row numFrames elements; `work` is a
    second pointer array of the same length that owners use as moving positions into the rows (Allocate
    points it at the row starts). The fields are public because owners may allocate rows themselves:
    rows of float with vmrfAllocFloat, rows of other types and both pointer arrays with vmrfMalloc. Free
    releases whatever is there through vmrfFree.

    Not copyable. Not thread-safe: one thread at a time. Allocate allocates; Free and the destructor only
    release. */
template <typename T>
class CTBuffer
{
public:
    /** Empty: no rows, no memory. [any thread] */
    CTBuffer() noexcept = default;

    /** Free. [any thread] */
    ~CTBuffer();

    CTBuffer (const CTBuffer&) = delete;
    CTBuffer& operator= (const CTBuffer&) = delete;

    /** Frees what the buffer holds, then makes numChannels zeroed rows of numFrames elements (0 frames
        gives rows of no elements). Throws std::bad_alloc when the memory cannot be had or a count is
        negative; the buffer is then empty. [any thread] Allocates. */
    void Allocate (int numChannelsToMake, int numFramesToMake);

    /** Sets every element of every row to 0. [any thread] Does not allocate. */
    void Clear() noexcept;

    /** Frees every row and both pointer arrays; the channel count (and frame count) become 0. Safe on an
        empty or partly built buffer (null rows are skipped). [any thread] */
    void Free() noexcept;

    T** channels = nullptr; ///< numChannels row pointers
    T** work = nullptr;     ///< numChannels working pointers into the rows, owned by whoever uses them
    int numChannels = 0;    ///< number of rows
    int numFrames = 0;      ///< elements per row
};

extern template class CTBuffer<float>;
extern template class CTBuffer<int>;
