/*
 * Converts the lead-sheet export choices to a two-element array, format text first and open flag
 * second, and back. Both directions must keep the same order and texts.
 */
#include "model/LeadsheetExportSettings.h"

namespace velmora
{
using Lirado::Model::LeadsheetExportSettings;

juce::var StoredForm<LeadsheetExportSettings>::toVar (const LeadsheetExportSettings& value)
{
    // Stays in place for any format the two tests below don't match.
    const char* formatText = "plainText";

    if (value.format == LeadsheetExportSettings::Format::chordPro)
        formatText = "chordPro";
    else if (value.format == LeadsheetExportSettings::Format::chordProAndConvert)
        formatText = "chordProAndConvert";

    juce::Array<juce::var> elements;
    elements.add (juce::String (formatText));
    elements.add (value.openAfterExport);
    return elements;
}

LeadsheetExportSettings StoredForm<LeadsheetExportSettings>::fromVar (const juce::var& stored)
{
    LeadsheetExportSettings settings;
    const auto* elements = stored.getArray();

    // A var that is no array gives null here, so the defaults are returned untouched.
    if (elements == nullptr || elements->size() != 2)
        return settings;

    const auto formatText = elements->getReference (0).toString();

    // "chordPro" has no test of its own: it shares the last branch with unknown texts.
    if (formatText == "plainText")
        settings.format = LeadsheetExportSettings::Format::plainText;
    else if (formatText == "chordProAndConvert")
        settings.format = LeadsheetExportSettings::Format::chordProAndConvert;
    else
        settings.format = LeadsheetExportSettings::Format::chordPro;

    settings.openAfterExport = static_cast<bool> (elements->getReference (1));
    return settings;
}
} // namespace velmora
