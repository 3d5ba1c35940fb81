/*
 * Pins down the stored form of the model's value types: what each one is written as, and what it
 * reads back as when the stored value is missing, malformed or of another kind. Most tests call
 * StoredForm directly, through roundTrip for valid values and readText for hand-written texts,
 * often driven by a local table of cases. The last test goes through ModelProperty and a ValueTree
 * node instead, so that writing, storing and rereading are checked together. The expected texts
 * are the format of saved documents, so changing one means that existing documents would read
 * differently.
 */
#include "model/LeadsheetExportSettings.h"
#include "model/Level.h"
#include "model/ModelProperty.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/PluginPreset.h"
#include "model/Tempo.h"

#include "musictheory/MusicTheory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using velmora::Optional;
using velmora::StoredForm;
namespace MT = velmora::MusicTheory;
namespace Model = velmora::Lirado::Model;

// Goes through the in-memory var only, not through serialised bytes. T is deduced from the
// argument, so the same specialisation writes and reads.
template <typename T>
T roundTrip (const T& value)
{
    return StoredForm<T>::fromVar (StoredForm<T>::toVar (value));
}

// Feeds a string var straight to fromVar, which allows texts that toVar would not produce. T has
// to be named by the caller, as it cannot be deduced from the text.
template <typename T>
T readText (const char* text)
{
    return StoredForm<T>::fromVar (juce::var (juce::String (text)));
}

// Keys are compared by this text in the tests below, which also makes a mismatch readable in the
// failure output.
std::string describe (const MT::Key& key) { return key.getTonic().getName() + " " + key.getType().getName(); }

// Appends each interval as number and semitones, so a minor third adds " 3,3". Two chords whose
// type names agree but whose intervals differ therefore give different texts.
std::string describe (const MT::Chord& chord)
{
    auto text = chord.getRoot().getName() + " " + chord.getType().getName();

    for (const auto& interval : chord.getType().getIntervals())
        text += " " + std::to_string (interval.getNumber().getValue()) + "," + std::to_string (interval.getNumSemitones());

    return text;
}

//==============================================================================
TEST (ModelFrameworkStoredForms, PlainTypesRoundTrip)
{
    EXPECT_EQ (roundTrip (-17), -17);
    // 2^40 would be lost if the value passed through a 32-bit int.
    EXPECT_EQ (roundTrip (juce::int64 (1) << 40), juce::int64 (1) << 40);
    EXPECT_EQ (roundTrip (0.1), 0.1);
    EXPECT_TRUE (roundTrip (true));
    EXPECT_EQ (roundTrip (juce::String (juce::CharPointer_UTF8 ("D\xc3\xbcr | 7"))), juce::String (juce::CharPointer_UTF8 ("D\xc3\xbcr | 7")));
    EXPECT_EQ (roundTrip (juce::RelativeTime (12.25)), juce::RelativeTime (12.25));
    // Times are stored as seconds: one minute becomes 60.0.
    EXPECT_EQ (static_cast<double> (StoredForm<juce::RelativeTime>::toVar (juce::RelativeTime::minutes (1.0))), 60.0);

    // The zero at the start and the byte with all bits set would expose any treatment of the block
    // as text.
    const char bytes[] = { 0, 1, 2, 127, -1 };
    const juce::MemoryBlock block (bytes, sizeof (bytes));
    EXPECT_EQ (roundTrip (block), block);
    // A var of another kind reads as an empty block; the characters of the text are not taken as
    // data.
    EXPECT_EQ (StoredForm<juce::MemoryBlock>::fromVar ("not binary").getSize(), 0u);

    const juce::FileSearchPath path ("/usr/lib/vst3;/opt/plugins");
    EXPECT_EQ (StoredForm<juce::FileSearchPath>::toVar (path).toString(), "/usr/lib/vst3;/opt/plugins");
    EXPECT_TRUE (velmora::ModelValueEquality<juce::FileSearchPath>::areEqual (roundTrip (path), path));
}

TEST (ModelFrameworkStoredForms, FilesReadBackOnlyFromAbsolutePaths)
{
    // An absolute path survives unchanged, while a relative or empty one reads as no file at all.
    EXPECT_EQ (roundTrip (juce::File ("/home/user/Song.wav")), juce::File ("/home/user/Song.wav"));
    EXPECT_EQ (readText<juce::File> ("relative/Song.wav"), juce::File()) << "never resolved against the working folder";
    EXPECT_EQ (readText<juce::File> (""), juce::File());
}

TEST (ModelFrameworkStoredForms, RectanglesAreFourNumbersSplitAtAnySeparator)
{
    EXPECT_EQ (StoredForm<juce::Rectangle<int>>::toVar ({ 10, -20, 300, 400 }).toString(), "10 -20 300 400");

    struct Case
    {
        const char* text;
        juce::Rectangle<int> expected;
    };

    // A separator ends a token even directly after another one. "1, 2, 3, 4" splits into "1", "",
    // "2", "" and so on; empty tokens count as 0 and only the first four are used, giving 1, 0, 2,
    // 0. Leading blanks are the exception and produce no tokens. Numbers that are missing at the
    // end are 0.
    for (const auto& c : { Case { "10 -20 300 400", { 10, -20, 300, 400 } },
                           Case { "  1,2;3\t4", { 1, 2, 3, 4 } },
                           Case { "1\n2\r3 4", { 1, 2, 3, 4 } },
                           Case { "1, 2, 3, 4", { 1, 0, 2, 0 } }, // every separator starts a token
                           Case { "5 6", { 5, 6, 0, 0 } },
                           Case { "", {} } })
        EXPECT_EQ (readText<juce::Rectangle<int>> (c.text), c.expected) << "\"" << c.text << "\"";
}

TEST (ModelFrameworkStoredForms, RangesAreTwoElementArraysWithTheEndRaisedToTheStart)
{
    EXPECT_EQ (roundTrip (juce::Range<double> (1.5, 3.0)), juce::Range<double> (1.5, 3.0));
    EXPECT_EQ (roundTrip (juce::Range<juce::RelativeTime> (juce::RelativeTime (2.0), juce::RelativeTime (4.0))),
               juce::Range<juce::RelativeTime> (juce::RelativeTime (2.0), juce::RelativeTime (4.0)));
    EXPECT_EQ (roundTrip (juce::Range<MT::Frequency> (MT::Frequency (20.0), MT::Frequency (20000.0))),
               juce::Range<MT::Frequency> (MT::Frequency (20.0), MT::Frequency (20000.0)));

    // The test checks the container as well as the round trip, since a range stored as text would
    // not be readable by the array form.
    const auto stored = StoredForm<juce::Range<double>>::toVar ({ 1.5, 3.0 });
    ASSERT_TRUE (stored.isArray());
    EXPECT_EQ (stored.size(), 2);

    // The start wins: 5 is kept and the end of 2 is raised to 5, so the range is empty but still
    // sits at 5.
    juce::Array<juce::var> reversed { 5.0, 2.0 };
    const auto readReversed = StoredForm<juce::Range<double>>::fromVar (reversed);
    EXPECT_EQ (readReversed.getStart(), 5.0);
    EXPECT_TRUE (readReversed.isEmpty()) << "an end before the start gives an empty range at the start";

    // With the end missing, the range collapses to its start, here 7 to 7.
    juce::Array<juce::var> single { 7.0 };
    EXPECT_EQ (StoredForm<juce::Range<double>>::fromVar (single), juce::Range<double> (7.0, 7.0));
    EXPECT_EQ (StoredForm<juce::Range<double>>::fromVar (juce::Array<juce::var>()), juce::Range<double>());
    // Text is not split into numbers here, unlike for rectangles, so "1 2" gives the default
    // range.
    EXPECT_EQ (StoredForm<juce::Range<double>>::fromVar ("1 2"), juce::Range<double>());
}

TEST (ModelFrameworkStoredForms, OptionalsStoreEmptyAsVoid)
{
    EXPECT_TRUE (StoredForm<Optional<int>>::toVar ({}).isVoid());
    EXPECT_FALSE (roundTrip (Optional<int>()).hasValue());
    // Zero must stay distinct from empty. It is stored as a number, and only void or undefined
    // reads as no value.
    EXPECT_EQ (roundTrip (Optional<int> (0)), Optional<int> (0));
    EXPECT_FALSE (StoredForm<Optional<int>>::fromVar (juce::var::undefined()).hasValue());

    // The optional wraps the form of its content, here an array of two times, and must unwrap it
    // again.
    const auto range = Optional<juce::Range<juce::RelativeTime>> ({ juce::RelativeTime (1.0), juce::RelativeTime (2.0) });
    EXPECT_EQ (roundTrip (range), range);

    EXPECT_THROW (Optional<int>().getValue(), velmora::BadOptionalAccess);
}

TEST (ModelFrameworkStoredForms, EnumerationsStoreEnumeratorZeroAsVoid)
{
    // The position in the list is the enumerator's value, so reordering the texts would change the
    // meaning of stored data.
    const auto texts = { "none", "dark", "light" };
    EXPECT_TRUE (velmora::writeEnumerationText (0, texts).isVoid());
    EXPECT_EQ (velmora::writeEnumerationText (2, texts).toString(), "light");

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (velmora::readEnumerationText (velmora::writeEnumerationText (i, texts), texts), i);

    // Unknown text falls back to enumerator zero. Matching is case-sensitive, so "Dark" is unknown
    // although "dark" is in the list.
    EXPECT_EQ (velmora::readEnumerationText ("purple", texts), 0);
    EXPECT_EQ (velmora::readEnumerationText ("Dark", texts), 0);
}

//==============================================================================
TEST (ModelValueStoredForms, LevelsConvertToAndFromDecibelsWithAFloorAtMinus100)
{
    struct Case
    {
        double levelDb;
        double gain;
    };

    // Gains from 10^(dB/20).
    for (const auto c : { Case { -100.0, 0.0 }, Case { -120.0, 0.0 }, Case { 0.0, 1.0 },
                          Case { -6.0, 0.50118723362727224 }, Case { 6.0, 1.9952623149688795 }, Case { -60.0, 0.001 } })
        EXPECT_NEAR (Model::Level::fromDecibels (c.levelDb).getGain(), c.gain, 1e-12) << c.levelDb << " dB";

    // Compared exactly, because silence has to be a true zero and not merely a value within the
    // tolerance used above.
    EXPECT_EQ (Model::Level::fromDecibels (-100.0).getGain(), 0.0);
    EXPECT_EQ (Model::Level().toDecibels(), -100.0);
    EXPECT_EQ (Model::Level::fromGain (1.0e-6).toDecibels(), -100.0) << "-120 dB raised to the floor";
    // A gain that is not a number reports the floor, so NaN does not spread into decibel values.
    EXPECT_EQ (Model::Level::fromGain (std::nan ("")).toDecibels(), -100.0);
    // 20 * log10 (0.5) is about -6.02, which is why half the gain is not quite the -6 dB of the
    // table above.
    EXPECT_NEAR (Model::Level::fromGain (0.5).toDecibels(), -6.0205999132796239, 1e-12);

    EXPECT_EQ (roundTrip (Model::Level::fromDecibels (-12.0)), Model::Level::fromDecibels (-12.0));
    // Equality follows the rules for doubles, where NaN differs even from itself. Code that
    // compares levels to detect a change will see one each time.
    EXPECT_NE (Model::Level::fromGain (std::nan ("")), Model::Level::fromGain (std::nan ("")));
}

TEST (ModelValueStoredForms, TemposAreDoublesOfBeatsPerMinute)
{
    using namespace Model::TempoLiterals;
    EXPECT_EQ (static_cast<double> (StoredForm<Model::Tempo>::toVar (120_bpm)), 120.0);
    EXPECT_EQ (roundTrip (Model::Tempo (97.25)), Model::Tempo (97.25));
    // A void value reads as the default tempo.
    EXPECT_EQ (StoredForm<Model::Tempo>::fromVar ({}), Model::Tempo());
    EXPECT_EQ (StoredForm<MT::Frequency>::fromVar (StoredForm<MT::Frequency>::toVar (MT::Frequency (440.0))), MT::Frequency (440.0));
}

//==============================================================================
TEST (ModelMusicTheoryStoredForms, KeysAreTonicBarMajOrMin)
{
    EXPECT_EQ (StoredForm<MT::Key>::toVar (MT::Key (MT::PitchClass::A, MT::KeyType::minor)).toString(), "A|min");
    EXPECT_EQ (StoredForm<MT::Key>::toVar (MT::Key (MT::PitchClass::EFlat, MT::KeyType::major)).toString(), "Eb|maj");
    // This form loses information: a dorian key is written as "C|min" and so cannot come back as
    // dorian.
    EXPECT_EQ (StoredForm<MT::Key>::toVar (MT::Key (MT::PitchClass::C, MT::KeyType ("dorian", MT::DiatonicScale::minor))).toString(), "C|min")
        << "every key type other than major is written as min";
    EXPECT_EQ (StoredForm<MT::Key>::toVar (MT::Key (MT::PitchClass::none, MT::KeyType::major)).toString(), "none|maj");

    // The fallback for unreadable keys: no tonic, but the major type.
    const MT::Key noKey (MT::PitchClass::none, MT::KeyType::major);

    struct Case
    {
        const char* text;
        MT::Key expected;
    };

    // The text needs exactly two parts and a known tonic, in which upper and lower case are equal.
    // An unreadable tonic discards the type too, so "H|min" gives major, whereas "none|min" is
    // valid and stays minor. For a readable tonic only "min" means minor, so "C|minor" reads as C
    // major.
    for (const auto& c : { Case { "C|maj|x", noKey },
                           Case { "C|minor", MT::Key (MT::PitchClass::C, MT::KeyType::major) },
                           Case { "c|min", MT::Key (MT::PitchClass::C, MT::KeyType::minor) },
                           Case { "F#|min", MT::Key (MT::PitchClass::FSharp, MT::KeyType::minor) },
                           Case { "none|maj", noKey },
                           Case { "none|min", MT::Key (MT::PitchClass::none, MT::KeyType::minor) },
                           Case { "H|min", noKey },
                           Case { "C#b|maj", noKey },
                           Case { "|maj", noKey },
                           Case { "", noKey } })
        EXPECT_EQ (describe (readText<MT::Key> (c.text)), describe (c.expected)) << "\"" << c.text << "\"";

    EXPECT_EQ (describe (StoredForm<MT::Key>::fromVar ({})), describe (noKey));
    EXPECT_EQ (describe (StoredForm<MT::Key>::fromVar (12)), describe (noKey));

    // Covers seven fifths in either direction for both types, 30 keys in all, which brings in
    // tonics with accidentals. The types are looped over by pointer so that the shared constants
    // are used and not copies.
    for (int fifths = -7; fifths <= 7; ++fifths)
        for (const auto* type : { &MT::KeyType::major, &MT::KeyType::minor })
        {
            const auto key = MT::Key::fromNumberOfFifths (fifths, *type);
            EXPECT_EQ (describe (roundTrip (key)), describe (key));
        }
}

TEST (ModelMusicTheoryStoredForms, ChordsStoreRootTypeNameAndIntervals)
{
    // Each interval is written as its number and its semitones: "7,10" is a seventh of ten
    // semitones. A type without intervals ends after its name, as in "none|N".
    EXPECT_EQ (StoredForm<MT::Chord>::toVar (MT::Chord (MT::PitchClass::A, MT::ChordType::minorSeventh)).toString(),
               "A|min7|1,0|3,3|5,7|7,10");
    EXPECT_EQ (StoredForm<MT::Chord>::toVar (MT::Chord (MT::PitchClass::none, MT::ChordType::none)).toString(), "none|N");

    for (const auto& type : MT::ChordType::getAll())
        for (const auto& root : { MT::PitchClass::C, MT::PitchClass::FSharp, MT::PitchClass::BFlat, MT::PitchClass::EDoubleFlat })
        {
            // Types without intervals do not read back as themselves. "C|N" in the table below
            // loses its root and becomes the fallback chord, so a round trip cannot hold for them.
            if (type.get().getNumIntervals() == 0)
                continue;

            const MT::Chord chord (root, type);
            const auto read = roundTrip (chord);
            EXPECT_EQ (describe (read), describe (chord));
            EXPECT_EQ (read, chord);
        }

    // The fallback has the major type, not ChordType::none. Even "none|N", the text written for no
    // chord, reads back with the major type.
    const auto noChord = MT::Chord (MT::PitchClass::none, MT::ChordType::major);

    struct Case
    {
        const char* text;
        MT::Chord expected;
    };

    // The intervals decide the type, not the name: "mystery" with 1,0 3,3 5,7 is found as minor.
    // Malformed intervals are skipped, so dropping "3-4" and "5,7,9" from the G chord leaves 1,0
    // 3,4 5,7 7,10, the seventh chord. The order counts, and swapping the third and the fifth
    // gives no chord. The same goes for a list that matches no type, such as 1,0 alone.
    for (const auto& c : { Case { "none|N", noChord },
                           Case { "none|maj|1,0|3,4|5,7", noChord },
                           Case { "Cmaj", noChord },
                           Case { "", noChord },
                           Case { "H|maj|1,0|3,4|5,7", noChord },
                           Case { "C|maj|1,0|5,7|3,4", noChord },
                           Case { "C|maj|1,0", noChord },
                           Case { "C|N", noChord },
                           Case { "d|mystery|1,0|3,3|5,7", MT::Chord (MT::PitchClass::D, MT::ChordType::minor) },
                           Case { "G|7|1,0|3-4|3,4|5,7,9|5,7|7,10", MT::Chord (MT::PitchClass::G, MT::ChordType::seventh) } })
    {
        const auto read = readText<MT::Chord> (c.text);
        // Root and type are compared separately, so a failure shows which half of the text was
        // misread.
        EXPECT_EQ (read.getRoot(), c.expected.getRoot()) << "\"" << c.text << "\"";
        EXPECT_EQ (read.getType(), c.expected.getType()) << "\"" << c.text << "\"";
    }
}

TEST (ModelMusicTheoryStoredForms, PitchesArePitchClassBarOctave)
{
    EXPECT_EQ (StoredForm<MT::Pitch>::toVar (MT::Pitch (MT::PitchClass::FSharp, 4)).toString(), "F#|4");
    EXPECT_EQ (StoredForm<MT::Pitch>::toVar (MT::Pitch()).toString(), "none|0");

    // Octave -1 is the lowest that appears here as readable; "C|-2" in the table below is refused.
    for (const auto& pitch : { MT::Pitch (MT::PitchClass::FSharp, 4), MT::Pitch (MT::PitchClass::BFlat, -1),
                               MT::Pitch (MT::PitchClass::C, 9), MT::Pitch() })
        EXPECT_EQ (roundTrip (pitch), pitch) << pitch.getName();

    struct Case
    {
        const char* text;
        MT::Pitch expected;
    };

    // One bad part discards the whole pitch, so "Q|4" does not keep its octave. The note name may
    // be in lower case, and a blank before the octave number is tolerated.
    for (const auto& c : { Case { "C|-2", MT::Pitch() },
                           Case { "C", MT::Pitch() },
                           Case { "C|4|x", MT::Pitch() },
                           Case { "Q|4", MT::Pitch() },
                           Case { "eb|3", MT::Pitch (MT::PitchClass::EFlat, 3) },
                           Case { "A| 5", MT::Pitch (MT::PitchClass::A, 5) } })
        EXPECT_EQ (readText<MT::Pitch> (c.text), c.expected) << "\"" << c.text << "\"";
}

TEST (ModelMusicTheoryStoredForms, TimeSignaturesReadBackOnlyWithAUsableNumeratorOver4Or8)
{
    EXPECT_EQ (StoredForm<MT::TimeSignature>::toVar (MT::TimeSignature (7, MT::NoteValue::eighth)).toString(), "7/8");

    const auto fourFour = MT::TimeSignature::fourFour;

    struct Case
    {
        const char* text;
        MT::TimeSignature expected;
    };

    // Numerators from 1 to 64 are accepted, so 64/4 passes and 65/8 does not. The denominator must
    // be 4 or 8, and the text must have exactly two parts. Anything else becomes 4/4 as a whole;
    // "3/2" does not keep its 3.
    for (const auto& c : { Case { "7/8", MT::TimeSignature (7, MT::NoteValue::eighth) },
                           Case { "3/4", MT::TimeSignature (3, MT::NoteValue::quarter) },
                           Case { "64/4", MT::TimeSignature (64, MT::NoteValue::quarter) },
                           Case { "3/2", fourFour },
                           Case { "-1/4", fourFour },
                           Case { "0/4", fourFour },
                           Case { "65/8", fourFour },
                           Case { "6", fourFour },
                           Case { "6/8/8", fourFour },
                           Case { "", fourFour } })
        EXPECT_EQ (readText<MT::TimeSignature> (c.text), c.expected) << "\"" << c.text << "\"";

    // Goes through the entire accepted range, 64 numerators over two note values, so each
    // signature that can be read is also known to be written correctly.
    for (int numerator = 1; numerator <= 64; ++numerator)
        for (const auto& noteValue : { MT::NoteValue::quarter, MT::NoteValue::eighth })
            EXPECT_EQ (roundTrip (MT::TimeSignature (numerator, noteValue)), MT::TimeSignature (numerator, noteValue));
}

TEST (ModelMusicTheoryStoredForms, PropertiesOfMusicTheoryValuesReadMalformedTextsAsTheirFallback)
{
    juce::ValueTree node ("ANALYSIS");
    // The node already holds malformed text when the property is bound. The result is the fallback
    // of the stored form, "none maj", and not the property's own default of C major, because a
    // value is present.
    node.setProperty ("key", "Z|maj", nullptr);
    velmora::ModelProperty<MT::Key> key (node, "key", nullptr, MT::Key (MT::PitchClass::C, MT::KeyType::major));
    EXPECT_EQ (describe (key.get()), "none maj");

    // Changing the node directly must show through the property that is already bound, as happens
    // when something other than the property writes to the tree.
    node.setProperty ("key", "D|min", nullptr);
    EXPECT_EQ (describe (key.get()), "D min");
    // Malformed text may also arrive while a property is bound. Setting it must not throw, since
    // the exception would surface in the code that changed the tree.
    EXPECT_NO_THROW (node.setProperty ("key", "x#|min", nullptr));
    EXPECT_EQ (describe (key.get()), "none maj");
}

//==============================================================================
juce::PluginDescription makeDescription (const juce::String& name, int uid)
{
    // Name and uid are the only inputs, and the file path follows from the name: "Amp" gives
    // "/usr/lib/vst3/Amp.vst3". Two descriptions made from the same arguments therefore have the
    // same identifier string, which several tests below rely on.
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = "VST3";
    description.category = "Fx|Distortion";
    description.manufacturerName = "Maker";
    description.version = "1.2.3";
    description.fileOrIdentifier = "/usr/lib/vst3/" + name + ".vst3";
    description.uniqueId = uid;
    description.deprecatedUid = uid;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
    return description;
}

TEST (ModelPluginStoredForms, DescriptionsAreStoredAsJuceXmlText)
{
    const auto description = makeDescription ("Amp", 1234);
    const auto text = StoredForm<juce::PluginDescription>::toVar (description).toString();

    // The XML declaration and the CR LF line ends belong to the expected text, so a writer with
    // other format options would fail here.
    EXPECT_TRUE (text.startsWith ("<?xml")) << text;
    EXPECT_TRUE (text.contains ("\r\n"));

    // Another parser's view of the same text: JUCE's own XML document reader.
    const auto parsed = juce::parseXML (text);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("name"), "Amp");

    const auto read = roundTrip (description);
    // The identifier string does not include the manufacturer or the category, so these are
    // checked on their own.
    EXPECT_EQ (read.createIdentifierString(), description.createIdentifierString());
    EXPECT_EQ (read.manufacturerName, "Maker");
    EXPECT_EQ (read.category, "Fx|Distortion");

    EXPECT_EQ (readText<juce::PluginDescription> ("not xml").name, juce::String());
    // Well-formed XML with a different root tag is refused just like text that is not XML, even if
    // it has a name attribute.
    EXPECT_EQ (readText<juce::PluginDescription> ("<OTHER name=\"x\"/>").name, juce::String());
}

TEST (ModelPluginStoredForms, OptionalDescriptionsCompareByIdentifier)
{
    using Equality = velmora::ModelValueEquality<Optional<juce::PluginDescription>>;
    // Despite the variable's name, only the category differs. It is not part of the identifier, so
    // the two must count as the same plug-in.
    auto renamed = makeDescription ("Amp", 1234);
    renamed.category = "Other";

    EXPECT_TRUE (Equality::areEqual ({}, {}));
    EXPECT_FALSE (Equality::areEqual ({}, makeDescription ("Amp", 1234)));
    EXPECT_TRUE (Equality::areEqual (makeDescription ("Amp", 1234), renamed));
    // The uid alone, 1234 against 99, is enough to tell two plug-ins apart.
    EXPECT_FALSE (Equality::areEqual (makeDescription ("Amp", 1234), makeDescription ("Amp", 99)));

    const Optional<juce::PluginDescription> held (makeDescription ("Amp", 1234));
    // Optional descriptions are compared through ModelValueEquality, so this says that the
    // identifier survives storage, not that all fields do.
    EXPECT_TRUE (Equality::areEqual (roundTrip (held), held));
    EXPECT_TRUE (StoredForm<Optional<juce::PluginDescription>>::toVar ({}).isVoid());
}

TEST (ModelPluginStoredForms, StatesCarryTheMd5OfTheirDataAndRoundTrip)
{
    const juce::MemoryBlock abc ("abc", 3);
    const Model::PluginState state (makeDescription ("Amp", 1234), abc);

    // The MD5 test vector of "abc" (RFC 1321).
    EXPECT_EQ (state.getStateHash(), "900150983cd24fb0d6963f7d28e17f72");

    const auto stored = StoredForm<Model::PluginState>::toVar (state);
    // The state is stored as one binary value holding a serialised ValueTree. Reading it with
    // JUCE's own reader ties the type name and the property name to the format, independently of
    // fromVar.
    ASSERT_TRUE (stored.isBinaryData());

    const auto tree = juce::ValueTree::readFromData (stored.getBinaryData()->getData(), stored.getBinaryData()->getSize());
    EXPECT_TRUE (tree.hasType ("PluginState"));
    EXPECT_EQ (tree["stateHash"].toString(), state.getStateHash());

    const auto read = roundTrip (state);
    EXPECT_EQ (read, state);
    // The data and the description need their own checks, because the equality above would not
    // notice changed bytes under an unchanged hash.
    EXPECT_EQ (read.getState(), abc);
    EXPECT_EQ (read.getPluginDescription().createIdentifierString(), state.getPluginDescription().createIdentifierString());

    // Equality is by plug-in and hash, not by the bytes.
    const auto sameHashOtherBytes = Model::PluginState::fromStoredParts (state.getPluginDescription(), juce::MemoryBlock ("xyz", 3), state.getStateHash());
    // fromStoredParts keeps the hash it is given and does not recompute it, so "xyz" can carry the
    // hash of "abc" and still compare equal.
    EXPECT_EQ (sameHashOtherBytes, state);
    // With the ordinary constructor the hash comes from the data, so one changed letter makes the
    // states differ.
    EXPECT_NE (Model::PluginState (makeDescription ("Amp", 1234), juce::MemoryBlock ("abd", 3)), state);

    // A var that is not binary, and binary data that holds no readable tree, both give an empty
    // state and no error.
    EXPECT_EQ (StoredForm<Model::PluginState>::fromVar ("text").getStateHash(), juce::String());
    EXPECT_EQ (StoredForm<Model::PluginState>::fromVar (juce::MemoryBlock ("junk", 4)).getState().getSize(), 0u);

    const Optional<Model::PluginState> optionalState (state);
    EXPECT_EQ (roundTrip (optionalState), optionalState);
}

TEST (ModelPluginStoredForms, OnlyDescriptionsThatNameNoPluginAreEmpty)
{
    using Model::PluginState;
    EXPECT_TRUE (PluginState::isEmpty (juce::PluginDescription()));
    EXPECT_TRUE (PluginState::isEmpty (PluginState().getPluginDescription()));
    // What the "no plug-in" state reads back as after a save, and what unreadable data reads as.
    EXPECT_TRUE (PluginState::isEmpty (roundTrip (juce::PluginDescription())));
    EXPECT_TRUE (PluginState::isEmpty (StoredForm<PluginState>::fromVar (juce::MemoryBlock ("junk", 4)).getPluginDescription()));

    // A real plug-in must not count as empty before or after storage, or a saved plug-in could be
    // mistaken for the "no plug-in" state.
    EXPECT_FALSE (PluginState::isEmpty (makeDescription ("Amp", 1234)));
    EXPECT_FALSE (PluginState::isEmpty (roundTrip (makeDescription ("Amp", 1234))));
}

TEST (ModelPluginStoredForms, PresetsRoundTripThroughThePresetFileForm)
{
    const Model::PluginPreset preset ("Crunch", "preset-7", Model::PluginState (makeDescription ("Amp", 1234), juce::MemoryBlock ("state", 5)));

    // Unlike roundTrip, this passes through real bytes: the var is written to a stream and read
    // back from it. The input stream does not copy the data, so the output stream has to stay
    // alive until the reading is done.
    juce::MemoryOutputStream file;
    StoredForm<Model::PluginPreset>::toVar (preset).writeToStream (file);
    juce::MemoryInputStream input (file.getData(), file.getDataSize(), false);
    const auto read = StoredForm<Model::PluginPreset>::fromVar (juce::var::readFromStream (input));

    EXPECT_EQ (read.name, "Crunch");
    EXPECT_EQ (read.identifier, "preset-7");
    EXPECT_EQ (read.pluginState, preset.pluginState);
    // Plug-in states compare by identifier and hash, so the bytes are compared separately.
    EXPECT_EQ (read.pluginState.getState(), preset.pluginState.getState());

    // A value of another kind gives a preset without a name.
    EXPECT_EQ (StoredForm<Model::PluginPreset>::fromVar (12).name, juce::String());
}

TEST (ModelLeadsheetExportSettingsStoredForm, ArraysOfFormatTextAndFlag)
{
    using Settings = Model::LeadsheetExportSettings;
    using Format = Settings::Format;

    // Three formats with the flag on and off make six combinations, so neither element can
    // influence how the other is read.
    for (const auto format : { Format::plainText, Format::chordPro, Format::chordProAndConvert })
        for (const auto open : { false, true })
            EXPECT_EQ (roundTrip (Settings { format, open }), (Settings { format, open }));

    EXPECT_EQ (StoredForm<Settings>::toVar ({ Format::chordProAndConvert, true })[0].toString(), "chordProAndConvert");
    // The cast makes a value outside the enumeration. It is written as "plainText", so the array
    // always holds a text that can be read again.
    EXPECT_EQ (StoredForm<Settings>::toVar ({ static_cast<Format> (7), true })[0].toString(), "plainText");

    juce::Array<juce::var> chordProNotOpened { juce::var ("chordPro"), juce::var (false) };
    EXPECT_EQ (StoredForm<Settings>::fromVar (chordProNotOpened), (Settings { Format::chordPro, false }));
    // Reading has a different fallback from writing: an unknown format becomes chordPro, not
    // plainText. The flag beside it is still used, so false is kept.
    juce::Array<juce::var> unknownFormat { juce::var ("pdf"), juce::var (false) };
    EXPECT_EQ (StoredForm<Settings>::fromVar (unknownFormat), (Settings { Format::chordPro, false }));
    // The length must be exactly two. An array with a third element gives the default settings,
    // although its first two elements could be read.
    juce::Array<juce::var> threeElements { juce::var ("plainText"), juce::var (false), juce::var (1) };
    EXPECT_EQ (StoredForm<Settings>::fromVar (threeElements), Settings());
    // A bare text is not taken as a format name: "plainText" gives chordPro with the flag on.
    EXPECT_EQ (StoredForm<Settings>::fromVar ("plainText"), (Settings { Format::chordPro, true }));
}
} // namespace

namespace
{
/** Writes `value` through one property and reads it back through a second property bound later to
    the same node, as a reopened document would. */
template <typename T>
::testing::AssertionResult survivesTheNode (const T& value, const T& defaultValue)
{
    juce::ValueTree node ("NODE");
    juce::UndoManager undo;
    velmora::ModelProperty<T> writer (node, "value", &undo, defaultValue);
    // The assignment goes through the undo manager, as edits to the model do.
    writer = value;

    // A missing property is acceptable only if the value equals the default. Otherwise this names
    // the cause, where the comparison further down would merely report a different value.
    if (! node.hasProperty ("value") && ! velmora::ModelValueEquality<T>::areEqual (value, defaultValue))
        return ::testing::AssertionFailure() << "nothing was written";

    // The reader knows nothing of the writer and takes its value from the node alone. It needs no
    // undo manager, because it does not write.
    velmora::ModelProperty<T> reader (node, "value", nullptr, defaultValue);

    if (! velmora::ModelValueEquality<T>::areEqual (reader.get(), value))
        return ::testing::AssertionFailure() << "read back a different value";

    return ::testing::AssertionSuccess();
}

TEST (ModelStoredFormsThroughProperties, EveryPropertyTypeOfTheModelSurvivesItsNode)
{
    using namespace Model::TempoLiterals;
    using Time = juce::RelativeTime;

    // The value differs from the default on purpose. With equal ones, a property that never
    // reached the node would pass as well.
    EXPECT_TRUE (survivesTheNode (42, 0));
    EXPECT_TRUE (survivesTheNode (2.5, 0.0));
    EXPECT_TRUE (survivesTheNode (juce::int64 (1) << 50, juce::int64 (0)));
    EXPECT_TRUE (survivesTheNode (true, false));
    EXPECT_TRUE (survivesTheNode (juce::String ("text"), juce::String()));
    EXPECT_TRUE (survivesTheNode (Time (3.5), Time()));
    EXPECT_TRUE (survivesTheNode (juce::MemoryBlock ("\x01\x02", 2), juce::MemoryBlock()));
    // The blank in the file name checks that a path is kept as one piece.
    EXPECT_TRUE (survivesTheNode (juce::File ("/tmp/a b.wav"), juce::File()));
    EXPECT_TRUE (survivesTheNode (juce::FileSearchPath ("/a;/b"), juce::FileSearchPath()));
    EXPECT_TRUE (survivesTheNode (juce::Rectangle<int> (1, 2, 3, 4), juce::Rectangle<int>()));
    EXPECT_TRUE (survivesTheNode (juce::Range<double> (1.0, 2.0), juce::Range<double>()));
    EXPECT_TRUE (survivesTheNode (juce::Range<Time> (Time (1.0), Time (2.0)), juce::Range<Time>()));
    EXPECT_TRUE (survivesTheNode (Optional<juce::Range<Time>> (juce::Range<Time> (Time (1.0), Time (2.0))), Optional<juce::Range<Time>>()));
    EXPECT_TRUE (survivesTheNode (juce::Range<MT::Frequency> (MT::Frequency (30.0), MT::Frequency (8000.0)), juce::Range<MT::Frequency>()));
    EXPECT_TRUE (survivesTheNode (MT::Frequency (415.3), MT::Frequency (440.0)));
    EXPECT_TRUE (survivesTheNode (MT::Key (MT::PitchClass::BFlat, MT::KeyType::minor), MT::Key (MT::PitchClass::none, MT::KeyType::major)));
    // A key without a tonic keeps its minor type, so it must not be confused with the
    // unreadable-key fallback, which is major.
    EXPECT_TRUE (survivesTheNode (MT::Key (MT::PitchClass::none, MT::KeyType::minor), MT::Key (MT::PitchClass::C, MT::KeyType::major)));
    // The default equals the fallback for unreadable chords, so a chord that failed to read back
    // would come out as the default and be reported.
    EXPECT_TRUE (survivesTheNode (MT::Chord (MT::PitchClass::CSharp, MT::ChordType::halfDiminishedSeventh), MT::Chord (MT::PitchClass::none, MT::ChordType::major)));
    EXPECT_TRUE (survivesTheNode (MT::Pitch (MT::PitchClass::GSharp, 2), MT::Pitch()));
    // The default, 4/4, is also what an unreadable time signature becomes, so a failed read cannot
    // pass as 6/8.
    EXPECT_TRUE (survivesTheNode (MT::TimeSignature (6, MT::NoteValue::eighth), MT::TimeSignature::fourFour));
    EXPECT_TRUE (survivesTheNode (Model::Tempo (133.0), Model::Tempo()));
    EXPECT_TRUE (survivesTheNode (Model::Level::fromDecibels (-3.0), Model::Level()));
    // Only the plug-in's identifier and the hash are compared here; the bytes of the state are
    // covered by the state's own test above.
    EXPECT_TRUE (survivesTheNode (Optional<Model::PluginState> (Model::PluginState (makeDescription ("Amp", 5), juce::MemoryBlock ("s", 1))), Optional<Model::PluginState>()));
    EXPECT_TRUE (survivesTheNode (Optional<juce::PluginDescription> (makeDescription ("Amp", 5)), Optional<juce::PluginDescription>()));
    EXPECT_TRUE (survivesTheNode (Model::LeadsheetExportSettings { Model::LeadsheetExportSettings::Format::plainText, false }, Model::LeadsheetExportSettings()));
}
} // namespace
