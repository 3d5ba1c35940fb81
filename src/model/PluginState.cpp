/*
 * Pairs a plug-in's description with its state data and a digest of that data, and converts both
 * the description and the whole state to and from storable vars. The digest is computed when a
 * state is built from fresh data, then stored with it and taken over unchanged on reading.
 * Equality relies on that digest, so the data itself is not compared.
 */
#include "model/PluginState.h"

#include "model/Identifiers.h"

#include <juce_cryptography/juce_cryptography.h>

namespace velmora::Lirado::Model
{
PluginState::PluginState (const juce::PluginDescription& description, const juce::MemoryBlock& stateData)
    : pluginDescription (description),
      state (stateData),
      stateHash (juce::MD5 (stateData).toHexString())
{
}

PluginState PluginState::fromStoredParts (const juce::PluginDescription& description,
                                          const juce::MemoryBlock& stateData,
                                          const juce::String& hash)
{
    return PluginState (description, stateData, hash);
}

// Kept private so that a ready-made hash can only come in through fromStoredParts.
PluginState::PluginState (const juce::PluginDescription& description, const juce::MemoryBlock& stateData, const juce::String& hash)
    : pluginDescription (description),
      state (stateData),
      stateHash (hash)
{
}

bool PluginState::isEmpty (const juce::PluginDescription& description)
{
    return description.matchesIdentifierString (juce::PluginDescription().createIdentifierString());
}

bool PluginState::operator== (const PluginState& other) const
{
    // A default state has an empty hash, whereas one built from an empty block has the digest of
    // zero bytes, so these two are not equal even for the same plug-in.
    return pluginDescription.isDuplicateOf (other.pluginDescription) && stateHash == other.stateHash;
}
} // namespace velmora::Lirado::Model

namespace velmora
{
using Lirado::Model::PluginState;
namespace IDs = Lirado::Model::IDs;

bool ModelValueEquality<juce::PluginDescription>::areEqual (const juce::PluginDescription& a, const juce::PluginDescription& b)
{
    // Compares identifier strings, unlike the state's `==`, which uses isDuplicateOf.
    return a.createIdentifierString() == b.createIdentifierString();
}

juce::var StoredForm<juce::PluginDescription>::toVar (const juce::PluginDescription& value)
{
    return value.createXml()->toString();
}

juce::PluginDescription StoredForm<juce::PluginDescription>::fromVar (const juce::var& stored)
{
    juce::PluginDescription description;

    // parseXML returns null for text that is not XML, and the description then keeps its default
    // values.
    if (const auto xml = juce::parseXML (stored.toString()))
        description.loadFromXml (*xml);

    return description;
}

juce::var StoredForm<PluginState>::toVar (const PluginState& value)
{
    juce::ValueTree tree (IDs::PluginState);
    tree.setProperty (IDs::pluginDescription, StoredForm<juce::PluginDescription>::toVar (value.getPluginDescription()), nullptr);
    tree.setProperty (IDs::state, value.getState(), nullptr);
    tree.setProperty (IDs::stateHash, value.getStateHash(), nullptr);

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

PluginState StoredForm<PluginState>::fromVar (const juce::var& stored)
{
    const auto* data = stored.getBinaryData();

    // Covers a void var as well, such as the one a preset without this property passes in.
    if (data == nullptr)
        return {};

    const auto tree = juce::ValueTree::readFromData (data->getData(), data->getSize());

    // Goes through fromStoredParts because the public constructor would compute the hash again
    // instead of keeping the stored one.
    return PluginState::fromStoredParts (StoredForm<juce::PluginDescription>::fromVar (tree.getProperty (IDs::pluginDescription)),
                                         StoredForm<juce::MemoryBlock>::fromVar (tree.getProperty (IDs::state)),
                                         tree.getProperty (IDs::stateHash).toString());
}
} // namespace velmora
