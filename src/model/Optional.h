#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace velmora
{
/** Thrown when the value of an empty Optional is read. Carries no message of its own. */
class BadOptionalAccess : public std::exception
{
public:
    /** The generic text of this exception. [any thread] */
    const char* what() const noexcept override { return "velmora::BadOptionalAccess"; }
};

/** A value that may be absent: the optional value of the model and the kit.
    A plain value type; copying copies the held value. [any thread] */
template <typename T>
class Optional
{
public:
    /** An empty optional. */
    Optional() = default;

    /** An optional holding a copy of `value`. */
    Optional (const T& value) : storage (value) {}

    /** An optional holding `value`, moved in. */
    Optional (T&& value) : storage (std::move (value)) {}

    /** Replaces the content with a copy of `value`. */
    Optional& operator= (const T& value)
    {
        storage = value;
        return *this;
    }

    /** True when a value is held. */
    bool hasValue() const noexcept { return storage.has_value(); }

    /** True when a value is held. */
    explicit operator bool() const noexcept { return hasValue(); }

    /** The held value; throws BadOptionalAccess when empty. */
    const T& getValue() const
    {
        if (! storage.has_value())
            throw BadOptionalAccess();

        return *storage;
    }

    /** The held value; throws BadOptionalAccess when empty. */
    T& getValue()
    {
        if (! storage.has_value())
            throw BadOptionalAccess();

        return *storage;
    }

    /** The held value; throws BadOptionalAccess when empty. */
    const T& operator*() const { return getValue(); }

    /** The held value; throws BadOptionalAccess when empty. */
    T& operator*() { return getValue(); }

    /** Access to the held value's members; throws BadOptionalAccess when empty. */
    const T* operator->() const { return &getValue(); }

    /** Access to the held value's members; throws BadOptionalAccess when empty. */
    T* operator->() { return &getValue(); }

    /** Destroys the held value; the optional is empty afterwards. */
    void reset() noexcept { storage.reset(); }

    /** Equal when both are empty, or both hold values that compare equal with T's `==`. */
    friend bool operator== (const Optional& a, const Optional& b)
    {
        if (a.hasValue() != b.hasValue())
            return false;

        return ! a.hasValue() || *a.storage == *b.storage;
    }

    /** Negation of `==`. */
    friend bool operator!= (const Optional& a, const Optional& b) { return ! (a == b); }

private:
    std::optional<T> storage;
};
} // namespace velmora
