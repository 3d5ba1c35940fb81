#pragma once

#include "model/StoredForm.h"

#include <juce_core/juce_core.h>

namespace velmora
{
/** The text of an XML document kept as bytes (empty when there is no document), the value type of
    the settings that hold whole XML documents (audio device state, key mappings, known plug-ins).
    Making one from an element and parsing one back are up to its users. A plain value type.
    [any thread] */
struct XmlProperty
{
    /** The document's text as bytes; empty means no document. */
    juce::MemoryBlock data;

    /** Equal when the bytes are equal. */
    bool operator== (const XmlProperty& other) const { return data == other.data; }

    /** Negation of `==`. */
    bool operator!= (const XmlProperty& other) const { return ! (*this == other); }
};

/** Stored as binary data; a var that is not binary data reads as no document. */
template <>
struct StoredForm<XmlProperty>
{
    static juce::var toVar (const XmlProperty& value) { return value.data; }

    static XmlProperty fromVar (const juce::var& stored)
    {
        XmlProperty value;

        if (const auto* block = stored.getBinaryData())
            if (block->getSize() > 0)
                value.data = juce::MemoryBlock (block->getData(), block->getSize());

        return value;
    }
};
} // namespace velmora
