#pragma once

#include "model/StoredForm.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::Lirado::Model
{
/** The saved state of one hosted plug-in: which plug-in, its own state data, and the MD5 digest of
    that data (32 lower-case hex digits), by which states are compared. [any thread] */
class PluginState
{
public:
    /** Default description, empty state, empty hash. */
    PluginState() = default;

    /** Copies `description` and `stateData`; the hash is the MD5 digest of the data's bytes.
        [allocates] */
    PluginState (const juce::PluginDescription& description, const juce::MemoryBlock& stateData);

    /** Restores a stored state: the hash is taken as given, not recomputed. [allocates] */
    static PluginState fromStoredParts (const juce::PluginDescription& description,
                                        const juce::MemoryBlock& stateData,
                                        const juce::String& hash);

    /** Which plug-in the state belongs to. */
    const juce::PluginDescription& getPluginDescription() const noexcept { return pluginDescription; }

    /** The plug-in's own state data, as the plug-in returned it. */
    const juce::MemoryBlock& getState() const noexcept { return state; }

    /** The MD5 digest of the state data as 32 lower-case hex digits (as stored). */
    const juce::String& getStateHash() const noexcept { return stateHash; }

    /** True when `description` carries the identifier of a default description, which stands for
        "no plug-in". */
    static bool isEmpty (const juce::PluginDescription& description);

    /** The same plug-in (JUCE's isDuplicateOf) and equal hashes; the bytes are not compared. */
    bool operator== (const PluginState& other) const;

    /** Negation of `==`. */
    bool operator!= (const PluginState& other) const { return ! (*this == other); }

private:
    PluginState (const juce::PluginDescription& description, const juce::MemoryBlock& stateData, const juce::String& hash);

    juce::PluginDescription pluginDescription;
    juce::MemoryBlock state;
    juce::String stateHash;
};
} // namespace velmora::Lirado::Model

namespace velmora
{
/** Optional plug-in descriptions are equal when both are empty or both name the same plug-in by
    JUCE's identifier string. */
template <>
struct ModelValueEquality<juce::PluginDescription>
{
    static bool areEqual (const juce::PluginDescription& a, const juce::PluginDescription& b);
};

/** A plug-in description is stored as the text of its XML document as JUCE writes it (declaration
    header, CR LF line ends, lines wrapped at 60 characters). Text that does not parse, or an
    element that is no plug-in description, reads as the default description. */
template <>
struct StoredForm<juce::PluginDescription>
{
    static juce::var toVar (const juce::PluginDescription& value);
    static juce::PluginDescription fromVar (const juce::var& stored);
};

/** A plug-in state is stored as binary data: the stream form of a "PluginState" tree with
    "pluginDescription", "state" and "stateHash". A var without binary data reads as the default
    state. */
template <>
struct StoredForm<Lirado::Model::PluginState>
{
    static juce::var toVar (const Lirado::Model::PluginState& value);
    static Lirado::Model::PluginState fromVar (const juce::var& stored);
};
} // namespace velmora
