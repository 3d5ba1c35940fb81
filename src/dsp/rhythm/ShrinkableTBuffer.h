#pragma once

#include "dsp/vector/TBuffer.h"

namespace vmrOstinel
{
/** A one-row CTBuffer whose logical length can be reduced without reallocation (the rows of a list that
    only ever loses entries after it was built). Not thread-safe. Allocate allocates; nothing else does. */
template <typename T>
class CShrinkableTBuffer
{
public:
    /** Frees the row and makes a zeroed row of `length` elements (logical length = length). Throws
        std::bad_alloc. Allocates. */
    void Allocate (int length)
    {
        buffer.Allocate (1, length);
        logicalLength = length;
    }

    /** Reduces the logical length to `length` (never beyond the allocated length, never below 0). */
    void Shrink (int length) noexcept
    {
        logicalLength = length < 0 ? 0 : (length < buffer.numFrames ? length : buffer.numFrames);
    }

    /** Removes element `index` (0 .. length - 1), moving the later ones down; the length drops by one. */
    void Remove (int index) noexcept
    {
        if (index < 0 || index >= logicalLength)
            return;
        T* row = buffer.channels[0];
        for (int i = index; i + 1 < logicalLength; ++i)
            row[i] = row[i + 1];
        --logicalLength;
    }

    /** Logical length in elements. */
    [[nodiscard]] int GetLength() const noexcept { return logicalLength; }

    /** The row (GetLength valid elements); null before Allocate. */
    [[nodiscard]] T* GetData() noexcept { return buffer.channels != nullptr ? buffer.channels[0] : nullptr; }
    [[nodiscard]] const T* GetData() const noexcept { return buffer.channels != nullptr ? buffer.channels[0] : nullptr; }

    T& operator[] (int index) noexcept { return buffer.channels[0][index]; }
    const T& operator[] (int index) const noexcept { return buffer.channels[0][index]; }

private:
    CTBuffer<T> buffer;
    int logicalLength = 0;
};
} // namespace vmrOstinel
