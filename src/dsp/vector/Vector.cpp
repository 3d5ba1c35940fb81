/*
 * Manages the storage of counted float and int arrays. Blocks are obtained through
 * allocateElements, in the sized constructor and when an owning vector is copied, and release
 * gives them back. The move operations and copy assignment exchange fields through swapWith, where
 * ownsData travels together with data, so a block keeps a single owner.
 */
#include "dsp/vector/Vector.h"

#include "dsp/vector/VectorOperations.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// Float storage comes from the table so that it carries the alignment of the processor level; index
// vectors take the widest alignment the table uses.
constexpr int kIndexVectorAlignment = 32;

template <typename T>
T* allocateElements (int size);

template <>
float* allocateElements<float> (int size)
{
    // A vector built during static initialisation may come before the table is filled, while
    // vmrfAllocFloat is still null. Once the table is filled this call returns at once.
    vmrfInitDispatch (-1);
    return vmrfAllocFloat (size);
}

template <>
int* allocateElements<int> (int size)
{
    // The byte count must fit an int: 536870911 elements make 2147483644 bytes, and one more would
    // overflow the multiplication below.
    if (size < 0 || static_cast<std::size_t> (size) > static_cast<std::size_t> (2147483647) / sizeof (int))
        throw std::bad_alloc();
    return static_cast<int*> (vmrfMalloc (size * static_cast<int> (sizeof (int)), kIndexVectorAlignment));
}
} // namespace

template <typename T>
Vector<T>::Vector (int sizeToAllocate)
{
    if (sizeToAllocate == 0)
        return;

    data = allocateElements<T> (sizeToAllocate);
    std::memset (static_cast<void*> (data), 0, static_cast<std::size_t> (sizeToAllocate) * sizeof (T));
    size = sizeToAllocate;
    ownsData = true;
}

template <typename T>
Vector<T>::Vector (const Vector& other)
{
    if (! other.ownsData)
    {
        size = other.size;
        data = other.data;
        return;
    }

    if (other.size > 0)
    {
        data = allocateElements<T> (other.size);
        std::memcpy (static_cast<void*> (data), other.data, static_cast<std::size_t> (other.size) * sizeof (T));
    }
    else
    {
        data = allocateElements<T> (0);
    }
    size = other.size;
    ownsData = true;
}

template <typename T>
Vector<T>::Vector (Vector&& other) noexcept
{
    swapWith (other);
}

template <typename T>
Vector<T>& Vector<T>::operator= (const Vector& other)
{
    if (this != &other)
    {
        // The allocation happens before any field changes, so a throw leaves this vector intact.
        // After the swap, copy's destructor releases the old storage.
        Vector copy (other);
        swapWith (copy);
    }
    return *this;
}

template <typename T>
Vector<T>& Vector<T>::operator= (Vector&& other) noexcept
{
    if (this != &other)
    {
        // Releasing first empties this vector, so the swap hands that empty state to other.
        release();
        swapWith (other);
    }
    return *this;
}

template <typename T>
Vector<T>::~Vector()
{
    release();
}

template <typename T>
T Vector<T>::sum() const noexcept
{
    T total {};
    for (int i = 0; i < size; ++i)
        total += data[i];
    return total;
}

template <typename T>
void Vector<T>::release() noexcept
{
    if (ownsData)
        vmrfFree (data);
    size = 0;
    data = nullptr;
    ownsData = false;
}

template <typename T>
void Vector<T>::swapWith (Vector& other) noexcept
{
    std::swap (size, other.size);
    std::swap (data, other.data);
    std::swap (ownsData, other.ownsData);
}

template <typename T>
Vector<T>::Section::Section (T* start, int length) noexcept
{
    // ownsData keeps its default of false, so the base destructor leaves the viewed storage alone.
    this->size = length;
    this->data = start;
}

template <typename T>
Vector<T>::Section::Section (const Vector<T>& source, int firstIndex, int length) noexcept
    : Section (source.data + firstIndex, length)
{
}

template <typename T>
Vector<T>::Section::~Section() = default;

template class Vector<float>;
template class Vector<int>;
