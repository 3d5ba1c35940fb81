#include "dsp/framework/TimeSeries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
template <typename B>
void swapBuffers (B& a, B& b) noexcept
{
    std::swap (a.channels, b.channels);
    std::swap (a.work, b.work);
    std::swap (a.numChannels, b.numChannels);
    std::swap (a.numFrames, b.numFrames);
}
} // namespace

template <typename T>
void CTimeSeries<T>::allocateStorage (CTBuffer<T>& valueBuffer, CTBuffer<float>& timeBuffer, int frames) const
{
    if (dimension > 1)
        valueBuffer.Allocate (frames, dimension);
    else
        valueBuffer.Allocate (1, frames);
    timeBuffer.Allocate (1, frames);
}

template <typename T>
void CTimeSeries<T>::Init (int capacityToReserve, int growthStepFrames, int dimensionValues)
{
    if (capacityToReserve < 0)
        throw std::invalid_argument ("iCapacity");
    if (growthStepFrames < 0)
        throw std::invalid_argument ("iGrowthStep");
    if (dimensionValues < 1)
        throw std::invalid_argument ("iDimension");

    values.Free();
    times.Free();
    scratchValues.Free();
    scratchTimes.Free();
    numFrames = 0;
    capacity = 0;
    dimension = dimensionValues;
    growthStep = growthStepFrames;
    timesAscending = true;
    try
    {
        allocateStorage (values, times, capacityToReserve);
    }
    catch (...)
    {
        values.Free();
        times.Free();
        dimension = 0;
        throw;
    }
    capacity = capacityToReserve;
}

template <typename T>
void CTimeSeries<T>::GrowIfFull()
{
    if (numFrames + 1 < capacity)
        return;

    // A growth step of 0 would never make room.
    const int newCapacity = capacity + std::max (growthStep, 1);
    try
    {
        allocateStorage (scratchValues, scratchTimes, newCapacity);
    }
    catch (...)
    {
        scratchValues.Free();
        scratchTimes.Free();
        throw;
    }

    if (dimension > 1)
    {
        for (int k = 0; k < numFrames; ++k)
            std::memcpy (scratchValues.channels[k], values.channels[k], sizeof (T) * static_cast<std::size_t> (dimension));
    }
    else if (numFrames > 0)
    {
        std::memcpy (scratchValues.channels[0], values.channels[0], sizeof (T) * static_cast<std::size_t> (numFrames));
    }
    if (numFrames > 0)
        std::memcpy (scratchTimes.channels[0], times.channels[0], sizeof (float) * static_cast<std::size_t> (numFrames));

    swapBuffers (values, scratchValues);
    swapBuffers (times, scratchTimes);
    scratchValues.Free();
    scratchTimes.Free();
    capacity = newCapacity;
}

template <typename T>
void CTimeSeries<T>::Append (const T* vector, float timeInSeconds)
{
    if (dimension < 1)
        throw std::logic_error ("CTimeSeries::Append before Init");

    GrowIfFull();

    std::memcpy (GetFrame (numFrames), vector, sizeof (T) * static_cast<std::size_t> (dimension));
    if (numFrames > 0 && ! (timeInSeconds >= times.channels[0][numFrames - 1]))
        timesAscending = false;
    times.channels[0][numFrames] = timeInSeconds;
    ++numFrames;
}

template <typename T>
const T* CTimeSeries<T>::GetFrame (int index) const noexcept
{
    return dimension > 1 ? values.channels[index] : values.channels[0] + index;
}

template <typename T>
T* CTimeSeries<T>::GetFrame (int index) noexcept
{
    return dimension > 1 ? values.channels[index] : values.channels[0] + index;
}

template <typename T>
int CTimeSeries<T>::findNearestLinear (float timeInSeconds) const noexcept
{
    const float* t = times.channels[0];
    int best = 0;
    float bestDifference = std::fabs (timeInSeconds - t[0]);
    for (int k = 1; k < numFrames; ++k)
    {
        const float difference = std::fabs (timeInSeconds - t[k]);
        if (difference < bestDifference)
        {
            bestDifference = difference;
            best = k;
        }
    }
    return best;
}

template <typename T>
int CTimeSeries<T>::FindNearest (float timeInSeconds) const noexcept
{
    if (numFrames < 1)
        return -1;
    if (timeInSeconds == FLT_MAX)
        return numFrames - 1;
    if (! timesAscending || std::isnan (timeInSeconds))
        return findNearestLinear (timeInSeconds);

    // With ascending times the differences fall up to the first time >= the target and rise after it, so
    // the nearest frame is one of the two around that point; equal differences on the left may run back
    // over several frames, and the lowest of them wins.
    const float* t = times.channels[0];
    const int right = static_cast<int> (std::lower_bound (t, t + numFrames, timeInSeconds) - t);
    if (right == 0)
        return 0;

    int left = right - 1;
    const float leftDifference = std::fabs (timeInSeconds - t[left]);
    while (left > 0 && std::fabs (timeInSeconds - t[left - 1]) == leftDifference)
        --left;
    if (right == numFrames)
        return left;
    return leftDifference <= std::fabs (timeInSeconds - t[right]) ? left : right;
}

template class CTimeSeries<float>;
template class CTimeSeries<int>;
