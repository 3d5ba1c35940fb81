// Checks chord symbols and chord tones against ChordOracle.txt, a table written by hand from music theory.

#include "TestHelpers.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

using namespace velmora::MusicTheory;

namespace
{
// Parses the table into rows keyed by chord type name, then checks that it is complete and
// compares the library's rendered short symbols and spelled tones with it. The rows are read once
// and shared, and the lookups go through getName(), so the second word of a table line must match
// that name exactly. A table that cannot be opened gives an empty Oracle rather than an error. The
// size check in the coverage test reports that case, while the at() lookups in the comparison
// tests throw.
struct SymbolRow
{
    std::string common;
    std::string ours; // empty when ours is the common text
    std::string why;
};

struct Oracle
{
    std::map<std::string, SymbolRow> symbols;
    std::map<std::string, std::vector<std::vector<std::string>>> notes; // type -> twelve chords -> tones
};

// "C-E-G" gives C, E and G. An empty text gives no parts, and two separators in a row give an
// empty part between them.
std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream (text);
    std::string part;
    while (std::getline (stream, part, separator))
        parts.push_back (part);
    return parts;
}

Oracle readOracle()
{
    Oracle oracle;
    std::ifstream file (MUSICTHEORY_TEST_CHORD_ORACLE);
    std::string line;
    while (std::getline (file, line))
    {
        std::istringstream words (line);
        std::string kind, typeName;
        // Blank lines and lines with a single word fail the extraction and are skipped, so kind
        // has a first character by the time it is tested.
        if (! (words >> kind >> typeName) || kind[0] == '#')
            continue;

        if (kind == "symbol")
        {
            SymbolRow row;
            words >> row.common >> row.ours;
            // The reason runs to the end of the line, spaces included. It needs the word for ours
            // before it, since otherwise its own first word would be read as ours.
            std::getline (words >> std::ws, row.why);
            oracle.symbols[typeName] = row;
        }
        else if (kind == "notes")
        {
            std::string chord;
            // A repeated notes line adds to the chords already read, while a repeated symbol line
            // replaces the earlier row.
            while (words >> chord)
                oracle.notes[typeName].push_back (split (chord, '-'));
        }
    }
    return oracle;
}

const Oracle& getOracle()
{
    static const Oracle oracle = readOracle();
    return oracle;
}

// Chroma of a spelled name, worked out here without the library: letter semitone plus one per '#', minus one
// per 'b'.
int chromaOfName (const std::string& name)
{
    static const std::map<char, int> letters { { 'C', 0 }, { 'D', 2 }, { 'E', 4 }, { 'F', 5 }, { 'G', 7 }, { 'A', 9 }, { 'B', 11 } };
    int chroma = letters.at (name[0]);
    // Any character other than '#' counts as a flat, so a stray character in the table lowers the
    // chroma by one.
    for (std::size_t i = 1; i < name.size(); ++i)
        chroma += name[i] == '#' ? 1 : -1;
    // The remainder of a negative number is negative in C++, hence the added 12: Cb gives -1 and
    // then 11, and B# gives 12 and then 0.
    return ((chroma % 12) + 12) % 12;
}

// The chord's semitones above the root as the type's formula gives them, independent of spelling.
std::set<int> chromaSet (const std::vector<std::string>& tones)
{
    std::set<int> set;
    for (const auto& tone : tones)
        set.insert (chromaOfName (tone));
    return set;
}
} // namespace

TEST (MusicTheoryChordOracle, TableCoversEveryChordType)
{
    const auto& oracle = getOracle();
    ASSERT_EQ (oracle.symbols.size(), ChordType::getAll().size()) << "ChordOracle.txt not found or incomplete";
    for (const ChordType& type : ChordType::getAll())
    {
        EXPECT_TRUE (oracle.symbols.count (type.getName()) == 1) << type.getName();
        if (type.getNumIntervals() > 0)
        {
            // This stops the test when the type is absent, because the at() below would throw.
            ASSERT_TRUE (oracle.notes.count (type.getName()) == 1) << type.getName();
            EXPECT_EQ (oracle.notes.at (type.getName()).size(), 12u) << type.getName();
        }
    }
}

TEST (MusicTheoryChordOracle, ShortSymbolsAsLeadSheetsWriteThem)
{
    // The views and lead sheets render the short format with "m" as the minor text.
    ChordFormatStringRenderer renderer;
    renderer.setTexts (WikiLongChordFormatRenderer::getInstance().getTexts());
    renderer.setText (ChordFormat::min, "m");

    for (const ChordType& type : ChordType::getAll())
    {
        const auto& row = getOracle().symbols.at (type.getName());
        const std::string ours = renderer.render (WikiShortChordFormat::getInstance().classify (type));
        const std::string expected = row.ours.empty() ? row.common : row.ours;
        // Table fields are separated by white space and cannot be empty, so "-" stands for an
        // empty symbol.
        EXPECT_EQ (ours.empty() ? "-" : ours, expected)
            << type.getName() << (row.ours.empty() ? "" : " (differs from common usage " + row.common + ": " + row.why + ")");
    }
}

TEST (MusicTheoryChordOracle, ChordTonesOnTwelveRootsAreSpelledAsTheoryRequires)
{
    for (const ChordType& type : ChordType::getAll())
    {
        if (type.getNumIntervals() == 0)
            continue;

        for (const auto& tones : getOracle().notes.at (type.getName()))
        {
            const Chord chord (PitchClass (tones.front()), type);
            SCOPED_TRACE (tones.front() + " " + type.getName());

            std::vector<std::string> ours;
            std::set<int> ourChromas;
            for (int i = 0; i < chord.getNumPitchClasses(); ++i)
            {
                ours.push_back (chord.getPitchClass (i).getName());
                ourChromas.insert (chord.getPitchClass (i).getChromaIndex());
            }

            // This compares spelling and order, so F# in place of Gb fails here but passes the
            // chroma check below.
            EXPECT_EQ (ours, tones);
            EXPECT_EQ (ourChromas, chromaSet (tones)) << "pitch-class content";
        }
    }
}

TEST (MusicTheoryChordOracle, NoChordHasNoTones)
{
    for (const char* root : { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" })
        EXPECT_EQ (Chord (PitchClass (root), ChordType::none).getNumPitchClasses(), 0) << root;
}
