#pragma once

#include "model/StoredForm.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace velmora
{
/** One XML document kept as its UTF-8 text (no terminating zero; empty when there is no document),
    the value type of the settings that hold whole XML documents (audio device state, key mappings,
    known plug-ins). A plain value type. [any thread] */
struct XmlProperty
{
    /** No document. */
    XmlProperty() = default;

    /** The text of `element` as JUCE writes it by default (with the XML declaration); null gives no
        document. Allocates. */
    explicit XmlProperty (const std::unique_ptr<juce::XmlElement>& element);

    /** The text of `element`, or no document for null. Allocates. */
    explicit XmlProperty (const juce::XmlElement* element);

    /** A copy of the binary data `value` holds; any other var (void, text, number) gives no document. */
    explicit XmlProperty (const juce::var& value);

    /** The document element parsed from the text, or null when the text is empty or not well-formed
        XML (callers treat null as no stored state). Allocates. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** A var holding a copy of the bytes. */
    juce::var toVar() const { return juce::var (data); }

    /** The document's text as bytes; empty means no document. */
    juce::MemoryBlock data;

    /** Equal when the byte counts and then the bytes are equal. */
    bool operator== (const XmlProperty& other) const { return data == other.data; }

    /** Negation of `==`. */
    bool operator!= (const XmlProperty& other) const { return ! (*this == other); }
};

/** Stored as binary data; a var that is not binary data reads as no document. */
template <>
struct StoredForm<XmlProperty>
{
    static juce::var toVar (const XmlProperty& value) { return value.toVar(); }

    static XmlProperty fromVar (const juce::var& stored) { return XmlProperty (stored); }
};
} // namespace velmora
