/*
 * Composes exception texts: the constructors without a source pass their message and detail
 * through Error to formatMessage, and std::runtime_error keeps the result.
 */
#include "dsp/framework/AlgorithmExceptions.h"

namespace velmora::AlgorithmExceptions
{
namespace
{
// The pattern must not be empty, because find would then keep returning 0 and the loop would never
// end.
void removeEveryOccurrence (std::string& text, const std::string& pattern)
{
    // Searching from the start again after each removal also catches occurrences that a removal forms.
    for (auto position = text.find (pattern); position != std::string::npos; position = text.find (pattern))
        text.erase (position, pattern.size());
}
} // namespace

void prettifyTypeName (std::string& name)
{
    // The keywords go while their trailing space still exists; with spaces removed first, "class
    // velmora::Gain" would end as "classGain".
    removeEveryOccurrence (name, "struct ");
    removeEveryOccurrence (name, "class ");
    removeEveryOccurrence (name, "velmora::");
    removeEveryOccurrence (name, " ");
}

std::string formatMessage (const std::string& typeName, const std::string& message, const std::string& detail)
{
    std::string text;
    if (! typeName.empty())
        text += "[" + typeName + "] ";
    text += message;
    if (! message.empty() && ! detail.empty())
        text += ": ";
    text += detail;
    return text;
}

// A literal nullptr cannot deduce Source in the template constructor, so it needs this overload.
Error::Error (std::nullptr_t, const std::string& message, const std::string& detail)
    : std::runtime_error (formatMessage ({}, message, detail))
{
}

InvalidParameterValue::InvalidParameterValue (std::nullptr_t, const std::string& key, const std::string& text)
    : Error (nullptr, message, "key: " + key + "; " + text)
{
}

MissingRequiredParameter::MissingRequiredParameter (std::nullptr_t, const std::string& key)
    : Error (nullptr, message, key)
{
}
} // namespace velmora::AlgorithmExceptions
