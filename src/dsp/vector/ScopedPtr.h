#pragma once

/** The interface of the owning pointer: access to the held object and replacement of it. Holders are
    used through CScopedPtr; this base lets code take any holder of a T. [any thread] */
template <typename T>
class CScopedPtrIf
{
public:
    virtual ~CScopedPtrIf() = default;

    /** The held object, or null. */
    virtual T* get() const noexcept = 0;

    /** Holds `object` from now on; a different previously held object is deleted. */
    virtual void reset (T* object = nullptr) noexcept = 0;
};

/** Owns one object of a polymorphic type T (or of a type derived from it): storing a different pointer
    deletes the old object through its virtual destructor, and destroying the holder deletes the held
    object. Storing the pointer already held changes nothing. Not copyable; movable.
    Not thread-safe. Never allocates. */
template <typename T>
class CScopedPtr : public CScopedPtrIf<T>
{
public:
    /** Holds `object` (may be null). */
    explicit CScopedPtr (T* object = nullptr) noexcept : held (object) {}

    /** Takes over other's object; other becomes empty. */
    CScopedPtr (CScopedPtr&& other) noexcept : held (other.release()) {}

    /** Deletes the held object, then takes over other's. */
    CScopedPtr& operator= (CScopedPtr&& other) noexcept
    {
        if (this != &other)
            reset (other.release());
        return *this;
    }

    CScopedPtr (const CScopedPtr&) = delete;
    CScopedPtr& operator= (const CScopedPtr&) = delete;

    /** Deletes the held object. */
    ~CScopedPtr() override { delete held; }

    T* get() const noexcept override { return held; }

    void reset (T* object = nullptr) noexcept override
    {
        if (object == held)
            return;
        T* old = held;
        held = object;
        delete old;
    }

    /** Stores `object` as reset does; returns it. */
    T* operator= (T* object) noexcept
    {
        reset (object);
        return held;
    }

    /** Gives up ownership: returns the object and holds null. */
    T* release() noexcept
    {
        T* object = held;
        held = nullptr;
        return object;
    }

    T* operator->() const noexcept { return held; }
    T& operator*() const noexcept { return *held; }
    explicit operator bool() const noexcept { return held != nullptr; }

private:
    T* held = nullptr;
};
