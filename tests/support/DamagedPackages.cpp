/*
 * Produces project packages whose document holds values no song has. A caller picks an entry of
 * getDocumentDamages, applies it to a document tree in place, and hands the tree to
 * writeProjectPackage, which serialises and gzips it and zips it together with the checksum and
 * the audio. The checksum is stored as the caller gives it, not computed from the audio.
 */
#include "DamagedPackages.h"

#include "model/AnalysisIdentifiers.h"
#include "model/DocumentIdentifiers.h"
#include "model/Identifiers.h"
#include "model/StateIdentifiers.h"

#include <gtest/gtest.h>

#include <limits>

namespace lirado::test
{
namespace
{
namespace Model = velmora::Lirado::Model;

/** Every time value of `node` and its descendants made infinite. */
void makeEveryTimeInfinite (juce::ValueTree node)
{
    // The FILE node receives all four single values even where it lacked them; any other node only
    // has those it already holds overwritten.
    const auto infinity = std::numeric_limits<double>::infinity();
    const juce::Array<juce::var> infiniteRange { infinity, infinity };

    // The song's length, and every stamp, length and position stored below it.
    for (const auto* name : { &Model::DocumentIDs::length, &Model::IDs::timestamp, &Model::StateIDs::startPosition, &Model::StateIDs::pauseAfterLoop })
        if (node.hasProperty (*name) || node.hasType (Model::DocumentIDs::FILE))
            node.setProperty (*name, infinity, nullptr);

    // Ranges are stored as arrays of two numbers. Here VIEWSTATE is the node that receives all of
    // them regardless.
    for (const auto* name : { &Model::StateIDs::zoomBounds, &Model::StateIDs::loopBounds, &Model::StateIDs::selectedLoopBounds })
        if (node.hasProperty (*name) || node.hasType (Model::StateIDs::VIEWSTATE))
            node.setProperty (*name, infiniteRange, nullptr);

    // A ValueTree is a reference to shared data, so changing this copy changes the document.
    for (auto child : node)
        makeEveryTimeInfinite (child);
}

/** The document with 300 000 beats, 1 ms apart. */
void addBeats (juce::ValueTree& document)
{
    // A missing ANALYSIS yields an invalid tree, whose child is invalid too, so one check covers
    // both levels.
    auto beats = document.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::IDs::BEATS);
    // A failed assertion returns from this function only: the test is marked as failed, but the
    // caller goes on with the unchanged document.
    ASSERT_TRUE (beats.isValid());
    beats.removeAllChildren (nullptr);

    for (int i = 0; i < 300000; ++i)
    {
        // The last beat, i = 299999, lies at 299.999 s; the index cycles through 0, 1, 2, 3.
        juce::ValueTree beat (Model::IDs::BEAT);
        beat.setProperty (Model::IDs::timestamp, i * 0.001, nullptr);
        beat.setProperty (Model::IDs::indexInRelationToDownbeat, i % 4, nullptr);
        beats.appendChild (beat, nullptr);
    }
}

/** The document claiming a song of a day (86 000 s) with 1 000 000 chords over it, each 86 ms after the
    one before, for the few seconds of its audio. */
void claimADayOfChords (juce::ValueTree& document)
{
    // The last chord falls at 999999 * 0.086 = 85999.914 s, just inside this length.
    document.setProperty (Model::DocumentIDs::length, 86000.0, nullptr);
    auto chords = document.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::AnalysisIDs::CHORDS);
    ASSERT_TRUE (chords.isValid());
    chords.removeAllChildren (nullptr);

    for (int i = 0; i < 1000000; ++i)
        chords.appendChild (juce::ValueTree (Model::AnalysisIDs::CHORD, { { Model::IDs::timestamp, i * 0.086 } }), nullptr);
}

} // namespace

juce::MemoryBlock compressDocument (const juce::ValueTree& document)
{
    juce::MemoryOutputStream raw;
    document.writeToStream (raw);
    juce::MemoryOutputStream compressed;
    {
        // The stream writes its remaining output when it is destroyed, so this scope must end
        // before the compressed block is read, or the data would be cut short.
        juce::GZIPCompressorOutputStream gzip (compressed, 6);
        gzip.write (raw.getData(), raw.getDataSize());
    }
    return compressed.getMemoryBlock();
}

const std::vector<DocumentDamage>& getDocumentDamages()
{
    static const std::vector<DocumentDamage> damages {
        { "every time infinite", [] (juce::ValueTree& tree) { makeEveryTimeInfinite (tree); } },
        { "300 000 beats in 10 s", [] (juce::ValueTree& tree) { addBeats (tree); } },
        { "a claimed length of a day with 1 000 000 chords", [] (juce::ValueTree& tree) { claimADayOfChords (tree); } },
    };
    return damages;
}

bool writeProjectPackage (const juce::File& package, const juce::ValueTree& document, const juce::String& checksum, const juce::File& audio)
{
    juce::ZipFile::Builder builder;
    // The builder owns the stream and reads it only in writeToStream. The `true` makes the stream
    // keep its own copy, needed because the compressed block is a temporary that is gone after
    // this statement.
    builder.addEntry (new juce::MemoryInputStream (compressDocument (document), true), 6, "project.vvt", juce::Time::getCurrentTime());
    juce::MemoryBlock check (checksum.toRawUTF8(), (size_t) checksum.getNumBytesAsUTF8());
    check.append ("", 1);
    builder.addEntry (new juce::MemoryInputStream (check, true), 6, "checksum.txt", juce::Time::getCurrentTime());
    builder.addFile (audio, 6, "audio.wav");
    package.deleteFile();
    // FileOutputStream appends to an existing file, so the old package has to be deleted first.
    juce::FileOutputStream out (package);
    return out.openedOk() && builder.writeToStream (out, nullptr);
}
} // namespace lirado::test
