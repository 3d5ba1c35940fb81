/*
 * Turns an XML element into its UTF-8 text bytes and parses them back, with an empty block
 * standing for no document.
 */
#include "model/XmlProperty.h"

namespace velmora
{
XmlProperty::XmlProperty (const std::unique_ptr<juce::XmlElement>& element) : XmlProperty (element.get()) {}

XmlProperty::XmlProperty (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    juce::MemoryOutputStream stream (256);
    element->writeTo (stream, juce::XmlElement::TextFormat());
    data = stream.getMemoryBlock();
}

XmlProperty::XmlProperty (const juce::var& value)
{
    if (const auto* block = value.getBinaryData())
        data = *block;
}

std::unique_ptr<juce::XmlElement> XmlProperty::createXml() const
{
    if (data.isEmpty())
        return nullptr;

    // The block has no terminating zero, so the byte count has to go along with the pointer.
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (data.getData()), static_cast<int> (data.getSize())));
}
} // namespace velmora
