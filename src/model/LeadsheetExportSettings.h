#pragma once

#include "model/StoredForm.h"

namespace velmora::Lirado::Model
{
/** The last choices of the lead-sheet export. [any thread] */
struct LeadsheetExportSettings
{
    /** What the export writes. */
    enum class Format
    {
        plainText = 0,          ///< a text file
        chordPro = 1,           ///< a ChordPro file
        chordProAndConvert = 2  ///< a ChordPro file converted to PDF by the ChordPro program
    };

    Format format = Format::chordPro;
    bool openAfterExport = true;

    /** Both fields equal. */
    bool operator== (const LeadsheetExportSettings&) const = default;
};
} // namespace velmora::Lirado::Model

namespace velmora
{
/** Stored as an array of the format's text ("plainText", "chordPro", "chordProAndConvert") and the
    flag as a bool. An array of two elements reads back (an unknown format text as chordPro); any
    other var reads as the default (chordPro, opened). */
template <>
struct StoredForm<Lirado::Model::LeadsheetExportSettings>
{
    static juce::var toVar (const Lirado::Model::LeadsheetExportSettings& value);
    static Lirado::Model::LeadsheetExportSettings fromVar (const juce::var& stored);
};
} // namespace velmora
