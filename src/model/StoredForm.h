#pragma once

#include "model/Optional.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

namespace velmora
{
/** The pair of conversions that fixes how a value of type T is kept in a tree node:
    `static juce::var toVar (const T&)` writes, `static T fromVar (const juce::var&)` reads. Readers
    never fail: a var of the wrong kind reads as a fixed fallback value. The primary template is
    left undefined so that a property of a type without a stored form does not compile; the header
    that defines a value type also declares its stored form. [any thread; may allocate] */
template <typename T>
struct StoredForm;

/** How a model property decides that a written value equals its cached one (a write of an equal
    value is dropped). By default the type's own `==`; a double NaN is never equal, so it is
    always written. [any thread] */
template <typename T>
struct ModelValueEquality
{
    /** True when `a` and `b` count as the same value. */
    static bool areEqual (const T& a, const T& b) { return a == b; }
};

/** The stored form a property holds after `value` was written over `defaultValue` (a write of an
    equal value is dropped, so the default stays): for building item nodes directly that equal those
    of items built and then written. [any thread; allocates] */
template <typename T>
juce::var storedAfterWrite (const T& value, const T& defaultValue)
{
    return StoredForm<T>::toVar (ModelValueEquality<T>::areEqual (value, defaultValue) ? defaultValue : value);
}

/** Two optionals are equal when both are empty or both hold values equal by T's own comparison. */
template <typename T>
struct ModelValueEquality<Optional<T>>
{
    /** True when both are empty, or both hold values that ModelValueEquality<T> calls equal. */
    static bool areEqual (const Optional<T>& a, const Optional<T>& b)
    {
        if (a.hasValue() != b.hasValue())
            return false;

        return ! a.hasValue() || ModelValueEquality<T>::areEqual (a.getValue(), b.getValue());
    }
};

/** Search paths compare by their text forms. */
template <>
struct ModelValueEquality<juce::FileSearchPath>
{
    /** True when the text forms are equal. */
    static bool areEqual (const juce::FileSearchPath& a, const juce::FileSearchPath& b);
};

//==============================================================================
/** An int is stored as an int var; other vars read through JUCE's conversion (void reads 0). */
template <>
struct StoredForm<int>
{
    static juce::var toVar (int value) { return value; }
    static int fromVar (const juce::var& stored) { return static_cast<int> (stored); }
};

/** A 64-bit int is stored as an int64 var. */
template <>
struct StoredForm<juce::int64>
{
    static juce::var toVar (juce::int64 value) { return value; }
    static juce::int64 fromVar (const juce::var& stored) { return static_cast<juce::int64> (stored); }
};

/** A double is stored as a double var (void reads 0). */
template <>
struct StoredForm<double>
{
    static juce::var toVar (double value) { return value; }
    static double fromVar (const juce::var& stored) { return static_cast<double> (stored); }
};

/** A bool is stored as a bool var (void reads false). */
template <>
struct StoredForm<bool>
{
    static juce::var toVar (bool value) { return value; }
    static bool fromVar (const juce::var& stored) { return static_cast<bool> (stored); }
};

/** Text is stored as a text var; any other var reads as its text form. */
template <>
struct StoredForm<juce::String>
{
    static juce::var toVar (const juce::String& value) { return value; }
    static juce::String fromVar (const juce::var& stored) { return stored.toString(); }
};

/** A time is stored as a double: seconds. */
template <>
struct StoredForm<juce::RelativeTime>
{
    static juce::var toVar (juce::RelativeTime value) { return value.inSeconds(); }
    static juce::RelativeTime fromVar (const juce::var& stored) { return juce::RelativeTime (static_cast<double> (stored)); }
};

/** A memory block is stored as binary data; a var without binary data reads as an empty block. */
template <>
struct StoredForm<juce::MemoryBlock>
{
    static juce::var toVar (const juce::MemoryBlock& value) { return value; }
    static juce::MemoryBlock fromVar (const juce::var& stored);
};

/** A file is stored as its full path name. Only an absolute path reads back as a file; any other
    text reads as the empty file rather than being resolved against the working folder. */
template <>
struct StoredForm<juce::File>
{
    static juce::var toVar (const juce::File& value) { return value.getFullPathName(); }
    static juce::File fromVar (const juce::var& stored);
};

/** A search path is stored as its text form (folders joined by ";"). */
template <>
struct StoredForm<juce::FileSearchPath>
{
    static juce::var toVar (const juce::FileSearchPath& value) { return value.toString(); }
    static juce::FileSearchPath fromVar (const juce::var& stored) { return juce::FileSearchPath (stored.toString()); }
};

/** A rectangle is stored as "x y width height"; read by splitting at "," ";" blanks, tabs, CR and
    LF after leading white space, missing numbers reading as 0. */
template <>
struct StoredForm<juce::Rectangle<int>>
{
    static juce::var toVar (const juce::Rectangle<int>& value) { return value.toString(); }
    static juce::Rectangle<int> fromVar (const juce::var& stored) { return juce::Rectangle<int>::fromString (stored.toString()); }
};

/** A range is stored as an array of two elements, start and end, each in T's (double) stored form.
    Read: the first and the last element of an array (a missing element reads as void), the end
    raised to the start when smaller; a var that is not an array reads as the range 0 to 0. */
template <typename T>
struct StoredForm<juce::Range<T>>
{
    static juce::var toVar (const juce::Range<T>& value)
    {
        juce::Array<juce::var> elements;
        elements.add (StoredForm<T>::toVar (value.getStart()));
        elements.add (StoredForm<T>::toVar (value.getEnd()));
        return elements;
    }

    static juce::Range<T> fromVar (const juce::var& stored)
    {
        const auto* elements = stored.getArray();

        if (elements == nullptr)
            return juce::Range<T> (StoredForm<T>::fromVar ({}), StoredForm<T>::fromVar ({}));

        const auto start = StoredForm<T>::fromVar (elements->isEmpty() ? juce::var() : elements->getFirst());
        const auto end = StoredForm<T>::fromVar (elements->isEmpty() ? juce::var() : elements->getLast());
        // juce::Range raises the end to the start itself.
        return juce::Range<T> (start, end);
    }
};

/** An optional is stored as a void var when empty, else in T's stored form. A void or undefined
    var reads as empty; any other var as an optional holding T read from it. */
template <typename T>
struct StoredForm<Optional<T>>
{
    static juce::var toVar (const Optional<T>& value)
    {
        return value.hasValue() ? StoredForm<T>::toVar (value.getValue()) : juce::var();
    }

    static Optional<T> fromVar (const juce::var& stored)
    {
        if (stored.isVoid() || stored.isUndefined())
            return {};

        return Optional<T> (StoredForm<T>::fromVar (stored));
    }
};

//==============================================================================
/** Writes the enumerator numbered `index` by the common rule of stored enumerations: enumerator 0
    as a void var, every other one as its text from `texts` (indexed by enumerator number). An index
    outside `texts` is written as void. [any thread] */
juce::var writeEnumerationText (int index, std::initializer_list<const char*> texts);

/** Reads an enumeration stored by writeEnumerationText: the number of the enumerator whose text
    equals the var's text exactly; a void var or an unknown text reads as 0. [any thread] */
int readEnumerationText (const juce::var& stored, std::initializer_list<const char*> texts);
} // namespace velmora
