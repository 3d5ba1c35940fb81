#pragma once

/** A counted array of T (float or int): the block type of the signal-processing code.

    A vector either owns its storage (the sized constructor allocates it, aligned for the vector-operation
    table's level, and the destructor frees it with vmrfFree) or views storage that belongs to someone else
    (ownsData false; see Section). The fields are public: the multichannel containers hand buffers in and
    out by setting them. Invariant of an empty vector: size 0, data null, ownsData false.

    Copying an owning vector copies its elements into new storage; copying a view gives another view of
    the same storage; moving hands the storage (and its ownership) over and leaves the source empty. No
    copy ever shares an owned block.

    Not thread-safe: one thread at a time. Only the sized constructor and copies of owning vectors
    allocate. */
template <typename T>
class Vector
{
public:
    class Section;

    /** An empty vector. [any thread] */
    Vector() noexcept = default;

    /** An owning vector of `size` zeroed elements; 0 gives the empty vector. Throws std::bad_alloc when
        size is negative or the memory cannot be had. [any thread] Allocates. */
    explicit Vector (int size);

    /** A copy: new storage with the same elements when `other` owns its storage, else another view of
        the same storage. Throws std::bad_alloc. [any thread] Allocates for an owning source. */
    Vector (const Vector& other);

    /** Takes over other's storage and ownership; other becomes empty. [any thread] */
    Vector (Vector&& other) noexcept;

    /** Becomes a copy of `other` as the copy constructor makes it; on std::bad_alloc this vector is left
        unchanged. [any thread] Allocates for an owning source. */
    Vector& operator= (const Vector& other);

    /** Frees owned storage, then takes over other's; other becomes empty. [any thread] */
    Vector& operator= (Vector&& other) noexcept;

    /** Frees the storage when owned. [any thread] */
    ~Vector();

    /** The elements added in index order into one accumulator of type T. [any thread] */
    [[nodiscard]] T sum() const noexcept;

    int size = 0;          ///< number of elements
    T* data = nullptr;     ///< the elements
    bool ownsData = false; ///< true when this vector allocated data and must free it

private:
    void release() noexcept;
    void swapWith (Vector& other) noexcept;
};

/** A non-owning view of a run of another vector's storage, passed where a Vector<T> is expected. It must
    not outlive the storage it views; destroying it frees nothing (unless someone set ownsData). Copies
    are views of the same storage. [any thread] Nothing allocates. */
template <typename T>
class Vector<T>::Section : public Vector<T>
{
public:
    /** A view of `length` elements starting at `start`. */
    Section (T* start, int length) noexcept;

    /** A view of elements firstIndex .. firstIndex + length - 1 of `source`; no bounds check. */
    Section (const Vector<T>& source, int firstIndex, int length) noexcept;

    Section (const Section&) = default;
    Section (Section&&) noexcept = default;
    Section& operator= (const Section&) = default;
    Section& operator= (Section&&) noexcept = default;

    virtual ~Section();
};

extern template class Vector<float>;
extern template class Vector<int>;
