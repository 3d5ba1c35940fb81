#pragma once

#include <ostream>

namespace velmora
{
/** A copyable reference to an object that outlives it, such as a channel layout carried as a parameter
    value. Two wrappers are equal only when they refer to the very same object (address identity);
    streaming one writes the object's address as the stream writes a pointer. [any thread] */
template <typename T>
class ReferenceWrapper
{
public:
    /** Refers to `object`, which must outlive the wrapper and its copies. */
    ReferenceWrapper (T& object) noexcept : pointer (&object) {} // NOLINT: implicit on purpose

    ReferenceWrapper (T&&) = delete;

    /** The referred object. */
    [[nodiscard]] T& get() const noexcept { return *pointer; }

    /** The referred object. */
    operator T&() const noexcept { return *pointer; } // NOLINT: implicit on purpose

    friend bool operator== (const ReferenceWrapper& a, const ReferenceWrapper& b) noexcept
    {
        return a.pointer == b.pointer;
    }

    friend std::ostream& operator<< (std::ostream& stream, const ReferenceWrapper& reference)
    {
        return stream << static_cast<const void*> (reference.pointer);
    }

private:
    T* pointer;
};
} // namespace velmora
