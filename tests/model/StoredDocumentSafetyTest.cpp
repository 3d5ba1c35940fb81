/*
 * Checks that reading a stored tree either reproduces it exactly or yields an invalid tree, and
 * that loading settings copes with damaged input. The reader tests build trees with JUCE, turn
 * them into bytes through the document_test helpers and hand them to StoredTreeReader whole, cut
 * short, extended, hand-built or beyond its limits. The fuzz test works one level up: it saves one
 * Settings and Mixer pair, mutates the result and loads each mutation into fresh objects. Refusal
 * shows as an invalid ValueTree from the reader and as false from load. The tests share no state,
 * so they can run in any order.
 */
#include "DocumentTestSupport.h"

#include "model/Mixer.h"
#include "model/Settings.h"
#include "model/SettingsIdentifiers.h"
#include "model/StateIdentifiers.h"
#include "model/StoredTreeReader.h"

#include <gtest/gtest.h>

namespace
{
using velmora::Lirado::Model::Mixer;
using velmora::Lirado::Model::Settings;
using velmora::Lirado::Model::StoredTreeReader;
namespace IDs = velmora::Lirado::Model::SettingsIDs;
namespace StateIDs = velmora::Lirado::Model::StateIDs;

// A tree with a value of every stored kind, nested children and arrays.
juce::ValueTree makeRichTree()
{
    juce::ValueTree root ("ROOT");
    // The int64 value, 2^40, does not fit in 32 bits, so narrowing would show. The text literal is
    // split before "e" because the hex escape would otherwise swallow that letter as another
    // digit. The binary value has an explicit length, since its first byte is zero.
    root.setProperty ("int", 42, nullptr)
        .setProperty ("negative", -123456, nullptr)
        .setProperty ("int64", juce::int64 (1) << 40, nullptr)
        .setProperty ("double", 0.1, nullptr)
        .setProperty ("true", true, nullptr)
        .setProperty ("false", false, nullptr)
        .setProperty ("text", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e")), nullptr)
        .setProperty ("emptyText", juce::String(), nullptr)
        .setProperty ("void", juce::var(), nullptr)
        .setProperty ("undefined", juce::var::undefined(), nullptr)
        .setProperty ("binary", juce::var (juce::MemoryBlock ("\x00\x01\x02\xff", 4)), nullptr);

    // Mixed element kinds and an array inside an array make the reader recurse within a single
    // property value, not only through child nodes.
    juce::Array<juce::var> inner { 1, "two", 3.0 };
    juce::Array<juce::var> outer { juce::var (inner), juce::var(), true };
    root.setProperty ("array", outer, nullptr);

    juce::ValueTree child ("CHILD");
    child.setProperty ("x", 1, nullptr);
    // GRANDCHILD and EMPTY have neither properties nor children, so zero counts are covered both
    // at the bottom of a branch and at the end of the tree.
    child.appendChild (juce::ValueTree ("GRANDCHILD"), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("EMPTY"), nullptr);
    return root;
}

TEST (StoredTreeReaderTest, ReadsWhatJuceWritesExactly)
{
    const auto tree = makeRichTree();
    const auto bytes = document_test::treeBytes (tree);

    const auto read = StoredTreeReader::readFromData (bytes.getData(), bytes.getSize(), {});
    ASSERT_TRUE (read.isValid());
    EXPECT_TRUE (read.isEquivalentTo (tree));
    // isEquivalentTo compares values loosely; the stored bytes must match too.
    EXPECT_EQ (document_test::treeBytes (read), bytes);

    // The same tree must also come back through the compressed route. The stream does not copy the
    // block (second argument false), so the block has to outlive it.
    const auto compressed = document_test::compressTree (tree);
    juce::MemoryInputStream in (compressed, false);
    EXPECT_TRUE (StoredTreeReader::readFromGZIPStream (in, {}).isEquivalentTo (tree));
}

TEST (StoredTreeReaderTest, EveryTruncationAndTrailingByteIsRefused)
{
    const auto bytes = document_test::treeBytes (makeRichTree());

    // The loop stops one byte before the full size, because the complete data is the one length
    // that must be accepted. Size 0 covers empty input.
    for (size_t size = 0; size < bytes.getSize(); ++size)
        EXPECT_FALSE (StoredTreeReader::readFromData (bytes.getData(), size, {}).isValid()) << size;

    juce::MemoryBlock extended (bytes);
    // One surplus byte is enough for refusal: the reader has to consume its input exactly, not
    // just find a valid tree at the start.
    extended.append ("\x00", 1);
    EXPECT_FALSE (StoredTreeReader::readFromData (extended.getData(), extended.getSize(), {}).isValid());
}

TEST (StoredTreeReaderTest, CraftedCountsAndSizesAreRefusedWithoutAllocatingThem)
{
    // type "A", then a crafted property count or value size.
    const std::vector<std::pair<std::string, std::vector<juce::uint8>>> cases {
        // 2^31 - 1 properties announced, none present.
        { "huge property count", { 'A', 0, 4, 0xff, 0xff, 0xff, 0x7f } },
        // One property whose binary value states 1 GiB.
        { "huge binary value", { 'A', 0, 1, 1, 'p', 0, 4, 0x00, 0x00, 0x00, 0x40, 8, 1, 2, 3, 0 } },
        // An array announcing 2^31 - 1 elements inside a value of 7 bytes.
        { "huge array", { 'A', 0, 1, 1, 'p', 0, 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0 } },
        // 2^31 - 1 children announced.
        { "huge child count", { 'A', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f } },
        // A size byte of more than four bytes.
        { "overlong count", { 'A', 0, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
        // Unknown value kind.
        { "unknown kind", { 'A', 0, 1, 1, 'p', 0, 1, 2, 42, 0, 0 } },
        // Empty type name.
        { "empty type", { 0, 0, 0 } },
        // String value without its terminator.
        { "unterminated text", { 'A', 0, 1, 1, 'p', 0, 1, 3, 5, 'h', 'i', 0 } },
        // Text that is not UTF-8: string operations would read past a cut-off sequence.
        { "cut-off sequence in a text value", { 'A', 0, 1, 1, 'p', 0, 1, 3, 5, 0xe2, 0, 0 } },
        { "cut-off sequence in a property name", { 'A', 0, 1, 1, 'p', 0xf0, 0, 1, 2, 5, 0, 0 } },
        { "stray continuation byte in a type name", { 'A', 0x80, 0, 0, 0 } },
    };

    // The case name is streamed into the failure message, as the bytes alone would not tell which
    // case was accepted.
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE (StoredTreeReader::readFromData (bytes.data(), bytes.size(), {}).isValid()) << name;
}

TEST (StoredTreeReaderTest, DepthAndSizeLimitsHold)
{
    juce::ValueTree root ("N");
    // ValueTree is a handle to shared data, so moving node down the chain leaves root at the top.
    // The loop hangs 100 nodes below the root, 101 levels in all.
    auto node = root;

    for (int i = 0; i < 100; ++i)
    {
        juce::ValueTree child ("N");
        node.appendChild (child, nullptr);
        node = child;
    }

    const auto deep = document_test::treeBytes (root);
    EXPECT_FALSE (StoredTreeReader::readFromData (deep.getData(), deep.getSize(), {}).isValid());

    StoredTreeReader::Limits generous;
    // The same bytes pass once the depth limit is 200, which proves that the refusal above came
    // from depth and not from the data.
    generous.maximumDepth = 200;
    EXPECT_TRUE (StoredTreeReader::readFromData (deep.getData(), deep.getSize(), generous).isValid());

    // A small compressed file that expands beyond the limit is cut off while decompressing.
    juce::ValueTree big ("BIG");
    // 4 MiB of zeros shrink to very little, while the limit below allows 1 MiB after
    // decompression.
    big.setProperty ("zeros", juce::var (juce::MemoryBlock (4 * 1024 * 1024, true)), nullptr);
    StoredTreeReader::Limits small;
    small.maximumBytes = 1024 * 1024;
    const auto compressed = document_test::compressTree (big);
    // Without this the test could pass for the wrong reason: the compressed input itself must be
    // far below the 1 MiB limit.
    ASSERT_LT (compressed.getSize(), size_t (64 * 1024));
    juce::MemoryInputStream in (compressed, false);
    EXPECT_FALSE (StoredTreeReader::readFromGZIPStream (in, small).isValid());
}

// Mutated settings files, both as compressed bytes and as tree bytes compressed afterwards (so
// that the tree reader sees damage the compression checksum would otherwise catch).
TEST (StoredDocumentFuzzTest, ThousandMutatedSettingsFilesAreRefusedOrLoaded)
{
    juce::UndoManager undo;
    juce::ValueTree sourceNode { IDs::SETTINGS };
    juce::ValueTree sourceMixerNode { StateIDs::MIXER };
    Settings source (sourceNode, &undo);
    Mixer sourceMixer (sourceMixerNode, &undo);
    velmora::XmlProperty xml;
    xml.data.append ("<PLUGINS><P name=\"x\"/></PLUGINS>", 31);
    source.knownPluginList = xml;
    source.lastMainWindowBounds = juce::Rectangle<int> (1, 2, 3, 4);
    source.lastOpenedProjectLibraryId = "abc";

    juce::MemoryOutputStream out;
    ASSERT_TRUE (source.save (out, sourceMixer));
    const auto compressed = out.getMemoryBlock();
    // Decompresses the saved file once, reading until the stream is exhausted (-1), so that the
    // loop can also mutate the tree bytes themselves.
    juce::MemoryInputStream plainIn (compressed, false);
    juce::GZIPDecompressorInputStream plainGzip (plainIn);
    juce::MemoryOutputStream plainOut;
    plainOut.writeFromInputStream (plainGzip, -1);
    const auto plain = plainOut.getMemoryBlock();

    // The fixed seed gives the same mutations on each run, so a failure can be reproduced.
    juce::Random random (20261214);
    int numLoaded = 0;
    int numRefused = 0;
    document_test::CapturingLogger quiet;

    for (int i = 0; i < 1000; ++i)
    {
        const auto file = (i % 2 == 0) ? document_test::mutate (compressed, random)
                                       : document_test::compressBytes (document_test::mutate (plain, random));

        // New nodes and objects for each round keep the remains of one damaged file from
        // influencing the next load.
        juce::ValueTree node { IDs::SETTINGS };
        juce::ValueTree mixerNode { StateIDs::MIXER };
        juce::UndoManager fuzzUndo;
        Settings settings (node, &fuzzUndo);
        Mixer mixer (mixerNode, &fuzzUndo);
        juce::MemoryInputStream in (file, false);

        if (settings.load (in, mixer))
        {
            ++numLoaded;
            // Whatever was loaded can be saved again.
            juce::MemoryOutputStream again;
            EXPECT_TRUE (settings.save (again, mixer));
        }
        else
        {
            ++numRefused;
        }
    }

    EXPECT_EQ (numLoaded + numRefused, 1000);
    // Both outcomes must occur. If nothing were refused the mutations would be too mild, and if
    // nothing were loaded the save-again check would never run.
    EXPECT_GT (numRefused, 0);
    EXPECT_GT (numLoaded, 0);
}
} // namespace
