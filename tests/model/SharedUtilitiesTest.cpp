// Chord-symbol texts, the XML value type of the settings and the background release of large objects.
#include "model/BackgroundRelease.h"
#include "model/ChordText.h"
#include "model/XmlProperty.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace
{
using velmora::MusicTheory::Chord;
using velmora::MusicTheory::ChordType;
using velmora::MusicTheory::PitchClass;

TEST (SharedUtilitiesChordText, FormatsOfAMinorSeventh)
{
    const Chord cm7 (PitchClass::C, ChordType::minorSeventh);
    const Chord ebMajor (PitchClass::EFlat, ChordType::major);
    const Chord noChord (PitchClass::C, ChordType::none);
    const Chord noRoot (PitchClass::none, ChordType::minor);

    const struct
    {
        const Chord& chord;
        int format;
        const char* expected;
    } cases[] = {
        { cm7, 0, "Cm7" },
        { cm7, 1, "Cm7" },
        { cm7, 2, "Cm" },
        { cm7, 3, "C" },
        { cm7, 4, "" },
        { cm7, 7, "Cm7" }, // other values count as the short format
        { ebMajor, 0, "Ebmaj" },
        { ebMajor, 1, "Eb" },
        { ebMajor, 2, "Eb" },
        { noChord, 0, "C" },
        { noChord, 1, "C" },
        { noChord, 2, "C" },
        { noRoot, 0, "" },
        { noRoot, 1, "" },
        { noRoot, 2, "" }, // not the library's name for no pitch class
        { noRoot, 3, "" },
        { noRoot, 4, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmora::getChordText (c.chord, c.format), c.expected) << c.chord.getRoot().getName() << " format " << c.format;
}

TEST (SharedUtilitiesChordText, FittingWidthFallsBackFormatByFormat)
{
    const Chord cm7 (PitchClass::C, ChordType::minorSeventh);
    const juce::Font font (20.0f);

    const auto widthOf = [&] (int format) { return velmora::getChordTextWidth (cm7, font, format); };
    ASSERT_GT (widthOf (1), widthOf (2));
    ASSERT_GT (widthOf (2), widthOf (3));
    ASSERT_GT (widthOf (3), 0);

    const struct
    {
        int maxWidth;
        const char* expected;
    } cases[] = {
        { widthOf (1) + 10, "Cm7" },
        { widthOf (1), "Cm7" },
        { widthOf (1) - 1, "Cm" },
        { widthOf (2), "Cm" },
        { widthOf (3), "C" },
        { 0, "C" },  // nothing fits: the last format even so
        { -5, "C" }, // a negative width counts as 0
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmora::getChordTextFittingWidth (cm7, font, 1, c.maxWidth, 3), c.expected) << c.maxWidth;

    EXPECT_EQ (velmora::getChordTextFittingWidth (cm7, font, 1, -5, 4), "");
    EXPECT_EQ (velmora::getChordTextFittingWidth (cm7, font, 2, 1000, 3), "Cm");
    EXPECT_EQ (velmora::getChordTextWidth (cm7, font, 4), 0);
}

TEST (SharedUtilitiesXmlProperty, FromNullRoundTripAndVars)
{
    // From a null element: no document, equal to a default one.
    const velmora::XmlProperty fromNull (static_cast<const juce::XmlElement*> (nullptr));
    EXPECT_EQ (fromNull, velmora::XmlProperty());
    EXPECT_EQ (fromNull.createXml(), nullptr);

    // Round trip: written with the XML declaration, parsed back to the same element.
    juce::XmlElement mappings ("KEYMAPPINGS");
    auto* mapping = mappings.createNewChildElement ("MAPPING");
    mapping->setAttribute ("commandId", "186a4");
    mapping->setAttribute ("key", "ctrl + R");

    const velmora::XmlProperty stored (&mappings);
    EXPECT_TRUE (stored.data.toString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_NE (stored.data.toString().getLastCharacter(), 0);
    const auto parsed = stored.createXml();
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->isEquivalentTo (&mappings, false));

    // The same element gives the same bytes; another element differs.
    EXPECT_EQ (velmora::XmlProperty (&mappings), stored);
    juce::XmlElement other ("KEYMAPPINGS");
    EXPECT_NE (velmora::XmlProperty (&other), stored);

    // Through a var and back.
    const auto asVar = stored.toVar();
    ASSERT_TRUE (asVar.isBinaryData());
    EXPECT_EQ (velmora::XmlProperty (asVar), stored);

    // A var holding text (or anything but binary data) gives no document.
    EXPECT_EQ (velmora::XmlProperty (juce::var ("<KEYMAPPINGS/>")), velmora::XmlProperty());
    EXPECT_EQ (velmora::XmlProperty (juce::var (42)), velmora::XmlProperty());
    EXPECT_EQ (velmora::XmlProperty (juce::var()), velmora::XmlProperty());

    // Text that is not well-formed XML parses to null.
    velmora::XmlProperty broken;
    broken.data.append ("<KEYMAPPINGS><MAPPING", 21);
    EXPECT_EQ (broken.createXml(), nullptr);
}
TEST (SharedUtilitiesBackgroundRelease, ObjectsAreFreedInTheirOrderOnAnotherThreadAndCanBeWaitedFor)
{
    struct Record
    {
        std::mutex mutex;
        std::vector<int> order;
        std::vector<std::thread::id> threads;
    } record;

    struct Tracked
    {
        Tracked (Record& r, int n) : record (&r), number (n) {}
        Tracked (Tracked&& other) noexcept : record (std::exchange (other.record, nullptr)), number (other.number) {}

        ~Tracked()
        {
            if (record == nullptr)
                return;

            const std::lock_guard lock (record->mutex);
            record->order.push_back (number);
            record->threads.push_back (std::this_thread::get_id());
        }

        Record* record;
        int number;
    };

    for (int i = 0; i < 20; ++i)
        velmora::releaseInBackground (Tracked (record, i));

    velmora::releaseSharedInBackground (nullptr);
    velmora::waitForBackgroundReleases();

    const std::lock_guard lock (record.mutex);
    ASSERT_EQ (record.order.size(), 20u) << "the moved-from objects free nothing; each handed over is freed once";

    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ (record.order[(size_t) i], i);
        EXPECT_NE (record.threads[(size_t) i], std::this_thread::get_id());
    }
}
} // namespace
