#pragma once

#include "dsp/vector/TBuffer.h"

#include <memory>
#include <utility>

/** An append-only series of frames, each a vector of `dimension` values (float or int) stamped with a
    time in seconds: the store of the analysis libraries' feature frames, novelty curves and boundaries.

    Layout: with a dimension above 1 the values live in one row per frame (frame k is a contiguous row
    of dimension values); with dimension 1 they live in a single row holding one value per frame. The
    times live in a row of their own. Storage is reserved for `capacity` frames and grows by the growth
    step when an append would fill it, keeping every earlier frame and time unchanged.

    Not thread-safe: one thread at a time. Init and appends that grow allocate (vector-library memory);
    everything else does not. */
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

private:
    int findNearestLinear (float timeInSeconds) const noexcept;
    void allocateStorage (CTBuffer<T>& valueBuffer, CTBuffer<float>& timeBuffer, int frames) const;

    CTBuffer<T> values;         // capacity rows of dimension values, or 1 row of capacity values
    CTBuffer<float> times;      // 1 row of capacity times
    CTBuffer<T> scratchValues;  // the grown storage while it is being filled
    CTBuffer<float> scratchTimes;
    int growthStep = 0;
    int capacity = 0;
    int numFrames = 0;
    int dimension = 0;
    bool timesAscending = true; // every appended time >= the one before: FindNearest may bisect
    std::unique_ptr<TimeSeriesInfo> info;
};

extern template class CTimeSeries<float>;
extern template class CTimeSeries<int>;
