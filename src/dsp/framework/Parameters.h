#pragma once

#include "dsp/framework/Any.h"

#include <map>
#include <string>
#include <typeinfo>
#include <utility>

namespace velmora
{
class AlgorithmBase;
class ParameterBase;

/** A parameter set: values keyed by name, in byte-wise key order. A key is a parameter name alone
    ("blockSize", for every algorithm), a type identifier and the name ("Fft::blockSize", for every
    algorithm of that class) or an instance name and the name (for that one algorithm). Copies clone every
    value, so they are independent. Not thread-safe; inserting and copying allocate. */
class Parameters
{
public:
    using Map = std::map<std::string, any>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    /** Separates a type identifier or instance name from a parameter name in a key. */
    static constexpr const char* keySeparator = "::";

    /** Scoped lookup regardless of the value's type: with a scope, "instance::key" first, then
        "typeId::key"; then "key". Returns the first candidate present, or end(). [any thread] Allocates the
        candidate keys. */
    [[nodiscard]] const_iterator find (const std::string& key, const AlgorithmBase* scope = nullptr) const;

    /** As above, giving a position through which the value may be changed. */
    [[nodiscard]] iterator find (const std::string& key, const AlgorithmBase* scope = nullptr);

    /** Scoped lookup that passes over entries not holding exactly a T, so that a plain entry of the right type
        behind a scoped entry of another type is found. [any thread] */
    template <typename T>
    [[nodiscard]] const_iterator find (const std::string& key, const AlgorithmBase* scope = nullptr) const
    {
        return findScoped (key, scope, &typeid (T));
    }

    /** Stores `value` under `key`, replacing whatever the key held. [any thread] Allocates. */
    template <typename T>
    void set (const std::string& key, T value)
    {
        entries[key] = any (std::move (value));
    }

    /** Stores `value` under scope's instance name, "::" and the parameter's name. [any thread] Allocates. */
    template <typename T>
    void set (const ParameterBase& parameter, T value, const AlgorithmBase& scope)
    {
        entries[scopedKey (parameter, scope)] = any (std::move (value));
    }

    /** The value under `key` exactly (no scoping), inserting an empty handle when absent. */
    any& operator[] (const std::string& key) { return entries[key]; }

    /** Removes the entry under `key`; returns how many were removed (0 or 1). */
    std::size_t erase (const std::string& key) { return entries.erase (key); }

    /** Removes the entry at `position`; returns the position after it. */
    iterator erase (const_iterator position) { return entries.erase (position); }

    /** Removes the entries of [first, last). */
    iterator erase (const_iterator first, const_iterator last) { return entries.erase (first, last); }

    void clear() noexcept { entries.clear(); }
    [[nodiscard]] bool empty() const noexcept { return entries.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return entries.size(); }

    iterator begin() noexcept { return entries.begin(); }
    iterator end() noexcept { return entries.end(); }
    const_iterator begin() const noexcept { return entries.begin(); }
    const_iterator end() const noexcept { return entries.end(); }

private:
    const_iterator findScoped (const std::string& key, const AlgorithmBase* scope,
                               const std::type_info* requiredType) const;
    static std::string scopedKey (const ParameterBase& parameter, const AlgorithmBase& scope);

    Map entries;
};
} // namespace velmora
