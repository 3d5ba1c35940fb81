#pragma once

#include "dsp/vector/TBuffer.h"

#include <cstddef>
#include <memory>
#include <utility>

/** An append-only series of frames, each a vector of `dimension` values (float or int) stamped with a
    time in seconds: the store of the analysis libraries' feature frames, novelty curves and boundaries.

    Layout: the values of all frames live in one block, frame after frame; with a dimension above 1 each
    frame is a contiguous row of dimension values starting on a 32-byte boundary (rows are padded to
    it), with dimension 1 the values are consecutive. The times live in a row of their own. Storage is
    reserved for `capacity` frames and grows by the growth step when an append would fill it, keeping
    every earlier frame and time unchanged. A block of a megabyte or more is taken from the system in
    whole pages, so that it goes back to the system as soon as the series lets go of it, in part
    (DiscardFramesBefore) or whole.

    Not thread-safe: one thread at a time. Init and appends that grow allocate (vector-library memory,
    or pages for a large block); everything else does not. */
template <typename T>
class CTimeSeries
{
public:
    /** What a series knows beyond its frames, such as the frequency of each value of a frame: a polymorphic
        object that the series owns (at most one). */
    class TimeSeriesInfo
    {
    public:
        virtual ~TimeSeriesInfo() = default;

        /** A new copy of the same dynamic type. Allocates. */
        [[nodiscard]] virtual std::unique_ptr<TimeSeriesInfo> Clone() const = 0;
    };

    /** Empty: no storage, no frames; Init makes it usable. [any thread] */
    CTimeSeries() noexcept = default;

    CTimeSeries (const CTimeSeries&) = delete;
    CTimeSeries& operator= (const CTimeSeries&) = delete;

    /** Frees what the series holds, then reserves zeroed storage for `capacity` frames of `dimension`
        values; no frames afterwards. Throws std::invalid_argument ("iCapacity", "iGrowthStep",
        "iDimension") when capacity or the growth step is negative or the dimension is below 1;
        std::bad_alloc when memory runs out (the series is then empty). A growth step of 0 grows one frame
        at a time. [any thread] Allocates. */
    void Init (int capacity, int growthStep, int dimension);

    /** Appends a frame: grows first when the frame count + 1 reaches the capacity (GrowIfFull), then
        copies `dimension` values from `vector` and stores the time. Throws std::logic_error before Init;
        std::bad_alloc when growing fails (nothing changes then). [one thread at a time] Allocates only
        when growing. */
    void Append (const T* vector, float timeInSeconds);

    /** Grows the storage by the growth step when the frame count + 1 reaches the capacity; the frames
        and times held stay unchanged. Throws std::bad_alloc (nothing changes then). Allocates. */
    void GrowIfFull();

    /** Number of frames appended since Init. */
    [[nodiscard]] int GetNumFrames() const noexcept { return numFrames; }

    /** Values per frame; 0 before Init. */
    [[nodiscard]] int GetDimension() const noexcept { return dimension; }

    /** Frames the storage holds before it must grow. */
    [[nodiscard]] int GetCapacity() const noexcept { return capacity; }

    /** Frames added to the capacity per growth. */
    [[nodiscard]] int GetGrowthStep() const noexcept { return growthStep; }

    /** The `dimension` values of frame `index` (0 .. frame count - 1, not checked), contiguous. Values
        may be changed in place through the non-const form. */
    [[nodiscard]] const T* GetFrame (int index) const noexcept;
    [[nodiscard]] T* GetFrame (int index) noexcept;

    /** Time in seconds of frame `index` (0 .. frame count - 1, not checked). */
    [[nodiscard]] float GetTime (int index) const noexcept { return times.channels[0][index]; }

    /** The row of frame times (frame count valid entries); null before Init. */
    [[nodiscard]] const float* GetTimes() const noexcept { return times.channels != nullptr ? times.channels[0] : nullptr; }

    /** Lets go of the memory of the frames before `frame` where the storage allows it (a block taken in
        pages gives back the whole pages those frames fill): for a reader that walks the frames once and
        will not come back. Those frames' values are unspecified afterwards (their times stay); a later
        growth copies only the frames from `frame` on. Does not allocate. */
    void DiscardFramesBefore (int frame) noexcept;

    /** Index of the frame whose time is closest to `timeInSeconds` (absolute difference, the lowest index
        on equal differences); the last index when the time is the largest finite float; -1 when the
        series holds no frames. Logarithmic while the times ascend, linear otherwise. [any thread that
        owns the series] Does not allocate. */
    [[nodiscard]] int FindNearest (float timeInSeconds) const noexcept;

    /** Takes ownership of `newInfo` (null removes the info) and deletes the previous one. Init keeps the
        info. Does not allocate. */
    void SetInfo (std::unique_ptr<TimeSeriesInfo> newInfo) noexcept { info = std::move (newInfo); }

    /** The info the series owns, or null. */
    [[nodiscard]] const TimeSeriesInfo* GetInfo() const noexcept { return info.get(); }

    ~CTimeSeries();

private:
    /** A zeroed block of values: vector-library memory, or whole pages from the system when large. */
    struct Block
    {
        T* data = nullptr;
        std::size_t bytes = 0;
        std::size_t discardedBytes = 0; // pages at the start given back (paged blocks only)
        bool paged = false;
    };

    static Block allocateBlock (std::size_t bytes);
    static void freeBlock (Block& block) noexcept;
    /** Resizes a paged block to `bytes` in place of a copy, where the system can (Linux); false and
        nothing changed otherwise. */
    static bool remapBlock (Block& block, std::size_t bytes) noexcept;

    int findNearestLinear (float timeInSeconds) const noexcept;
    std::size_t rowStride() const noexcept;

    Block values;               // capacity frames of rowStride() values
    CTBuffer<float> times;      // 1 row of capacity times
    CTBuffer<float> scratchTimes;
    std::size_t stride = 1;     // values from one frame's start to the next's
    int firstKeptFrame = 0;     // frames before it were discarded
    int growthStep = 0;
    int capacity = 0;
    int numFrames = 0;
    int dimension = 0;
    bool timesAscending = true; // every appended time >= the one before: FindNearest may bisect
    std::unique_ptr<TimeSeriesInfo> info;
};

extern template class CTimeSeries<float>;
extern template class CTimeSeries<int>;
