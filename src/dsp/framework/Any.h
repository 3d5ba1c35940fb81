#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace velmora
{
/** A type-erased value handle that owns at most one value: how parameter values, process-parameter
    values and aux outputs travel through the algorithm framework. Copies clone the held value, so two
    handles never share one. A pointer or reference-like value is held as the pointer; the handle never
    owns what it points to.

    Small values (up to inlineCapacity bytes with their bookkeeping, nothrow-movable: numbers, flags,
    pointers, layout references, window functions, small records) are stored inside the handle, so that
    making, copying and moving such a handle never touches the heap: process parameters and aux outputs
    pass on the audio thread. Larger values live on the heap. Not thread-safe. */
class any
{
public:
    /** The polymorphic base of held values: knows its type, clones itself and compares with another. */
    class Value
    {
    public:
        virtual ~Value() = default;

        /** A new value of the same type and contents, owned by the caller. Allocates. */
        [[nodiscard]] virtual std::unique_ptr<Value> clone() const = 0;

        /** True when `other` holds the same type and an equal value (see TypedValue). */
        [[nodiscard]] virtual bool equals (const Value& other) const = 0;

        /** Constructs a copy in `buffer` (inlineCapacity bytes, suitably aligned) and returns it, or
            returns null when this kind of value is not stored inline. */
        [[nodiscard]] virtual Value* copyInto (void* buffer) const
        {
            (void) buffer;
            return nullptr;
        }

        /** Moves this value into `buffer` as copyInto does, without throwing; null when not stored inline. */
        [[nodiscard]] virtual Value* moveInto (void* buffer) noexcept
        {
            (void) buffer;
            return nullptr;
        }

        /** The type of the held value. */
        [[nodiscard]] const std::type_info& getType() const noexcept { return *type; }

    protected:
        explicit Value (const std::type_info& valueType) noexcept : type (&valueType) {}
        Value (const Value&) = default;
        Value& operator= (const Value&) = default;

    private:
        const std::type_info* type;
    };

    /** Bytes available for a value stored inside the handle, bookkeeping included. */
    static constexpr std::size_t inlineCapacity = 64;

    /** One held value of type T. equals compares with ==, which is ordered equality for float (NaN never
        equal) and address identity for layout references and function pointers; types without == never
        compare equal. */
    template <typename T>
    class TypedValue final : public Value
    {
    public:
        explicit TypedValue (T heldValue) : Value (typeid (T)), value (std::move (heldValue)) {}

        [[nodiscard]] std::unique_ptr<Value> clone() const override { return std::make_unique<TypedValue> (*this); }

        [[nodiscard]] bool equals (const Value& other) const override
        {
            const auto* typed = dynamic_cast<const TypedValue*> (&other);
            if (typed == nullptr)
                return false;

            if constexpr (requires (const T& a, const T& b) { static_cast<bool> (a == b); })
                return static_cast<bool> (value == typed->value);
            else
                return false;
        }

        [[nodiscard]] Value* copyInto (void* buffer) const override
        {
            if constexpr (isStoredInline<T>())
                return ::new (buffer) TypedValue (*this);
            else
                return Value::copyInto (buffer);
        }

        [[nodiscard]] Value* moveInto (void* buffer) noexcept override
        {
            if constexpr (isStoredInline<T>())
                return ::new (buffer) TypedValue (std::move (*this));
            else
                return Value::moveInto (buffer);
        }

        T value; ///< the held value
    };

    /** True when a value of type T is stored inside the handle rather than on the heap. */
    template <typename T>
    [[nodiscard]] static constexpr bool isStoredInline() noexcept
    {
        return sizeof (TypedValue<T>) <= inlineCapacity && alignof (TypedValue<T>) <= alignof (std::max_align_t) &&
               std::is_nothrow_move_constructible_v<T>;
    }

    /** An empty handle. [any thread] */
    any() noexcept {} // user-provided: the inline storage stays uninitialised until a value arrives

    /** A handle holding a copy of `value`. [any thread] Allocates only for values not stored inline. */
    template <typename T>
    requires (! std::is_same_v<std::decay_t<T>, any>) any (T&& value)
    {
        using Held = TypedValue<std::decay_t<T>>;
        if constexpr (isStoredInline<std::decay_t<T>>())
        {
            held = ::new (static_cast<void*> (storage)) Held (std::forward<T> (value));
            heldInline = true;
        }
        else
        {
            held = std::make_unique<Held> (std::forward<T> (value)).release();
        }
    }

    /** Clones other's value, or stays empty. [any thread] Allocates only for values not stored inline. */
    any (const any& other) { copyFrom (other); }

    /** Takes over other's value; other becomes empty. [any thread] */
    any (any&& other) noexcept { moveFrom (other); }

    /** Replaces the held value with a clone of other's (or empties the handle). Assigning a handle to itself
        changes nothing; when the copy throws the handle keeps its old value. [any thread] Allocates only
        for values not stored inline. */
    any& operator= (const any& other)
    {
        if (this != &other)
        {
            any copy (other);
            *this = std::move (copy);
        }
        return *this;
    }

    /** Takes over other's value; other becomes empty. [any thread] */
    any& operator= (any&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            moveFrom (other);
        }
        return *this;
    }

    ~any() { reset(); }

    /** Deletes the held value; the handle becomes empty. [any thread] */
    void reset() noexcept
    {
        if (held == nullptr)
            return;
        if (heldInline)
            held->~Value();
        else
            delete held;
        held = nullptr;
        heldInline = false;
    }

    /** Deletes the held value and takes ownership of `value`, kept on the heap (null leaves the handle
        empty). [any thread] */
    void reset (std::unique_ptr<Value> value) noexcept
    {
        reset();
        held = value.release();
    }

    /** True when a value is held. [any thread] */
    [[nodiscard]] bool has_value() const noexcept { return held != nullptr; }

    /** The held value's type; typeid (void) for an empty handle. [any thread] */
    [[nodiscard]] const std::type_info& type() const noexcept
    {
        return held != nullptr ? held->getType() : typeid (void);
    }

    /** The held value, or null for an empty handle. [any thread] */
    [[nodiscard]] const Value* getValue() const noexcept { return held; }

private:
    void copyFrom (const any& other)
    {
        if (other.held == nullptr)
            return;
        if (other.heldInline)
        {
            held = other.held->copyInto (storage);
            heldInline = true;
        }
        else
        {
            held = other.held->clone().release();
        }
    }

    void moveFrom (any& other) noexcept
    {
        if (other.held == nullptr)
            return;
        if (other.heldInline)
        {
            held = other.held->moveInto (storage);
            heldInline = true;
            other.reset();
        }
        else
        {
            held = other.held;
            other.held = nullptr;
        }
    }

    alignas (std::max_align_t) unsigned char storage[inlineCapacity];
    Value* held = nullptr;
    bool heldInline = false;
};

/** Thrown by any_cast when the handle is empty or holds another type; its what() is the standard
    library's default text. */
class bad_any_cast : public std::exception
{
};

/** A copy of the value held by `handle`, which must hold exactly a T (dynamic type test). Throws
    bad_any_cast when it is empty or holds another type; the handle is unchanged. [any thread] */
template <typename T>
T any_cast (const any& handle)
{
    const auto* typed = dynamic_cast<const any::TypedValue<T>*> (handle.getValue());
    if (typed == nullptr)
        throw bad_any_cast();
    return typed->value;
}
} // namespace velmora
