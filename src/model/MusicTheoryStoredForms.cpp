/*
 * Turns keys, chords, pitches and time signatures into delimited text and back. Each reader splits
 * the text into fields and checks their number before it builds a value. Where the library rejects
 * a pitch class or a chord type, the exception is caught and the fallback returned. Chord text
 * carries the intervals beside the type name, so reading builds the type from the text itself.
 */
#include "model/MusicTheoryStoredForms.h"

#include "musictheory/Exceptions.h"

#include <algorithm>

namespace velmora
{
namespace MT = MusicTheory;

namespace
{
juce::StringArray splitFields (const juce::var& stored, const char* separator)
{
    juce::StringArray fields;
    // Adjacent separators produce an empty field, so later fields keep their positions: "C||3,4"
    // splits into "C", "" and "3,4". An empty text gives no fields at all, which fails the field
    // count checks of the readers.
    fields.addTokens (stored.toString(), separator, "");
    return fields;
}

/** The pitch class named by `text` ("none" included); throws the library's exception otherwise. */
MT::PitchClass parsePitchClass (const juce::String& text)
{
    // The missing pitch class is matched by name before the text reaches the constructor, so a key
    // or pitch without one reads back.
    if (text == juce::String (MT::PitchClass::none.getName()))
        return MT::PitchClass::none;

    return MT::PitchClass (text.toStdString());
}

MT::Chord makeNoChord()
{
    return MT::Chord (MT::PitchClass::none, MT::ChordType::major);
}
} // namespace

juce::var StoredForm<MT::Key>::toVar (const MT::Key& value)
{
    const auto* typeText = value.getType() == MT::KeyType::major ? "maj" : "min";
    return juce::String (value.getTonic().getName()) + "|" + typeText;
}

MT::Key StoredForm<MT::Key>::fromVar (const juce::var& stored)
{
    const auto fields = splitFields (stored, "|");

    if (fields.size() == 2)
    {
        try
        {
            return MT::Key (parsePitchClass (fields[0]), fields[1] == "min" ? MT::KeyType::minor : MT::KeyType::major);
        }
        catch (const MT::Exception&)
        {
        }
    }

    // Reached by a wrong field count and also by a tonic that threw, because the empty handler
    // falls through to here.
    return MT::Key (MT::PitchClass::none, MT::KeyType::major);
}

juce::var StoredForm<MT::Chord>::toVar (const MT::Chord& value)
{
    auto text = juce::String (value.getRoot().getName()) + "|" + juce::String (value.getType().getName());

    // A major third, for example, adds "|3,4": interval number 3, then four semitones.
    for (const auto& interval : value.getType().getIntervals())
        text << "|" << interval.getNumber().getValue() << "," << interval.getNumSemitones();

    return text;
}

MT::Chord StoredForm<MT::Chord>::fromVar (const juce::var& stored)
{
    const auto fields = splitFields (stored, "|");

    // The root is tested before anything else is parsed, so whatever type and intervals follow
    // "none" are ignored.
    if (fields.size() < 2 || fields[0] == juce::String (MT::PitchClass::none.getName()))
        return makeNoChord();

    std::vector<MT::Interval> intervals;

    for (int i = 2; i < fields.size(); ++i)
    {
        juce::StringArray parts;
        parts.addTokens (fields[i], ",", "");

        // A field without exactly two parts is skipped and the remaining intervals are still used:
        // "3,4" is taken, "3" is not.
        if (parts.size() == 2)
            intervals.emplace_back (MT::Interval::Number (parts[0].getIntValue()), parts[1].getIntValue());
    }

    try
    {
        // The type and the root are both built inside the try block, so a failure of either one
        // gives the no-chord value.
        MT::ChordType type (fields[1].toStdString(), std::move (intervals));
        return MT::Chord (parsePitchClass (fields[0]), std::move (type));
    }
    catch (const MT::Exception&)
    {
        return makeNoChord();
    }
}

int StoredForm<MT::Chord>::getLongestStoredLength()
{
    // Computed on the first call and kept; the initialisation of a function-local static runs once
    // even when several threads arrive together.
    static const int longest = []
    {
        using PC = MT::PitchClass;
        // Seven letters with five accidentals each give 35 roots. The missing pitch class is not
        // among them.
        const PC* const roots[] = { &PC::CDoubleFlat, &PC::CFlat, &PC::C, &PC::CSharp, &PC::CDoubleSharp,
                                    &PC::DDoubleFlat, &PC::DFlat, &PC::D, &PC::DSharp, &PC::DDoubleSharp,
                                    &PC::EDoubleFlat, &PC::EFlat, &PC::E, &PC::ESharp, &PC::EDoubleSharp,
                                    &PC::FDoubleFlat, &PC::FFlat, &PC::F, &PC::FSharp, &PC::FDoubleSharp,
                                    &PC::GDoubleFlat, &PC::GFlat, &PC::G, &PC::GSharp, &PC::GDoubleSharp,
                                    &PC::ADoubleFlat, &PC::AFlat, &PC::A, &PC::ASharp, &PC::ADoubleSharp,
                                    &PC::BDoubleFlat, &PC::BFlat, &PC::B, &PC::BSharp, &PC::BDoubleSharp };
        int length = 0;

        // Measures the real output of toVar for each root and type, so the limit follows any
        // change to the written format.
        for (const auto* root : roots)
            for (const MT::ChordType& type : MT::ChordType::getAll())
                length = std::max (length, toVar (MT::Chord (*root, type)).toString().length());

        return length;
    }();

    return longest;
}

juce::var StoredForm<MT::Chord>::getNoChordText()
{
    return toVar (makeNoChord());
}

juce::var StoredForm<MT::Pitch>::toVar (const MT::Pitch& value)
{
    return juce::String (value.getPitchClass().getName()) + "|" + juce::String (value.getOctave());
}

MT::Pitch StoredForm<MT::Pitch>::fromVar (const juce::var& stored)
{
    const auto fields = splitFields (stored, "|");

    if (fields.size() == 2)
    {
        try
        {
            return MT::Pitch (parsePitchClass (fields[0]), fields[1].getIntValue());
        }
        catch (const MT::Exception&)
        {
        }
    }

    return MT::Pitch();
}

juce::var StoredForm<MT::TimeSignature>::toVar (const MT::TimeSignature& value)
{
    return juce::String (value.getNumerator()) + "/" + juce::String (value.getDenominator());
}

MT::TimeSignature StoredForm<MT::TimeSignature>::fromVar (const juce::var& stored)
{
    const auto fields = splitFields (stored, "/");

    if (fields.size() == 2)
    {
        const auto numerator = fields[0].getIntValue();
        const auto denominator = fields[1].getIntValue();

        // getIntValue gives 0 for text without a leading number, so "x/4" fails the lower bound.
        // "7/8" passes and becomes seven eighths, while "65/4" and "3/2" fall through to 4/4.
        if (numerator >= 1 && numerator <= maximumNumerator && (denominator == 4 || denominator == 8))
            return MT::TimeSignature (numerator, denominator == 4 ? MT::NoteValue::quarter : MT::NoteValue::eighth);
    }

    return MT::TimeSignature::fourFour;
}
} // namespace velmora
