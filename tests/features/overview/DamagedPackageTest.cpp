// Project packages whose document holds values no song has (every time infinite; 300 000 beats in a
// song of 10 s), opened through the file controller as the program opens a package given to it, then
// the main view's overview and waveform loop view painted: the package is refused with a message and
// the views paint without a fault.
#include "OpenSongTestSupport.h"

#include "controllers/SectionController.h"
#include "controllers/ViewStateController.h"
#include "features/mainview/WaveformDrawer.h"
#include "features/mainview/WaveformOverview.h"
#include "features/waveformview/LoopViewContent.h"
#include "model/AnalysisIdentifiers.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/DocumentIdentifiers.h"
#include "model/Identifiers.h"
#include "model/StateIdentifiers.h"
#include "model/StoredTreeReader.h"

#include <functional>
#include <limits>

namespace
{
using controllers_test::OpenSongFixture;
namespace Model = velmora::Lirado::Model;

/** Every time value of `node` and its descendants made infinite. */
void makeEveryTimeInfinite (juce::ValueTree node)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    const juce::Array<juce::var> infiniteRange { infinity, infinity };

    // The song's length, and every stamp, length and position stored below it.
    for (const auto* name : { &Model::DocumentIDs::length, &Model::IDs::timestamp, &Model::StateIDs::startPosition, &Model::StateIDs::pauseAfterLoop })
        if (node.hasProperty (*name) || node.hasType (Model::DocumentIDs::FILE))
            node.setProperty (*name, infinity, nullptr);

    for (const auto* name : { &Model::StateIDs::zoomBounds, &Model::StateIDs::loopBounds, &Model::StateIDs::selectedLoopBounds })
        if (node.hasProperty (*name) || node.hasType (Model::StateIDs::VIEWSTATE))
            node.setProperty (*name, infiniteRange, nullptr);

    for (auto child : node)
        makeEveryTimeInfinite (child);
}

/** The document with 300 000 beats, 1 ms apart. */
void addBeats (juce::ValueTree& document)
{
    auto beats = document.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::IDs::BEATS);
    ASSERT_TRUE (beats.isValid());
    beats.removeAllChildren (nullptr);

    for (int i = 0; i < 300000; ++i)
    {
        juce::ValueTree beat (Model::IDs::BEAT);
        beat.setProperty (Model::IDs::timestamp, i * 0.001, nullptr);
        beat.setProperty (Model::IDs::indexInRelationToDownbeat, i % 4, nullptr);
        beats.appendChild (beat, nullptr);
    }
}

juce::MemoryBlock compress (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream raw;
    tree.writeToStream (raw);
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream gzip (compressed, 6);
        gzip.write (raw.getData(), raw.getDataSize());
    }
    return compressed.getMemoryBlock();
}

bool writePackage (const juce::File& package, const juce::MemoryBlock& document, const juce::String& checksum, const juce::File& audio)
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (document, true), 6, "project.vvt", juce::Time::getCurrentTime());
    juce::MemoryBlock check (checksum.toRawUTF8(), (size_t) checksum.getNumBytesAsUTF8());
    check.append ("", 1);
    builder.addEntry (new juce::MemoryInputStream (check, true), 6, "checksum.txt", juce::Time::getCurrentTime());
    builder.addFile (audio, 6, "audio.wav");
    package.deleteFile();
    juce::FileOutputStream out (package);
    return out.openedOk() && builder.writeToStream (out, nullptr);
}

bool hasPaintedSomething (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;
    return false;
}

using DamagedPackageTest = OpenSongFixture;

TEST_F (DamagedPackageTest, DocumentsWithImpossibleValuesAreRefusedAndTheViewsStillPaint)
{
    start();
    host.controllers.add (new velmora::Lirado::ViewStateController (host));
    host.controllers.add (new velmora::Lirado::SectionController (host));

    const auto song = songs.getChildFile ("Song.wav");
    ASSERT_TRUE (controllers_test::writeSong (song, 44100.0, 10.0));
    files->openFile (juce::URL (song));
    ASSERT_TRUE (waitUntilReady());
    ASSERT_TRUE (library->waitForPendingWrites (5000));
    const auto item = library->getItem (document().libraryId.get());
    ASSERT_TRUE (item.id.isNotEmpty());

    juce::ValueTree stored;
    {
        juce::FileInputStream in (library->getProjectDocumentFile (item));
        ASSERT_TRUE (in.openedOk());
        stored = Model::StoredTreeReader::readFromGZIPStream (in, {});
    }
    ASSERT_TRUE (stored.hasType (Model::DocumentIDs::FILE));
    ASSERT_GT (stored.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::IDs::BEATS).getNumChildren(), 10);

    const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);
    library->deleteLibraryItem (item, true);

    velmora::Lirado::Features::MainView::WaveformDrawer drawer (host);
    velmora::Lirado::Features::MainView::WaveformOverview overview (host, drawer);
    velmora::Lirado::Features::WaveformView::LoopViewContent loopView (host, drawer);
    overview.setBounds (0, 0, 1200, 138);
    loopView.setBounds (0, 0, 1200, 300);

    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> damage;
    };

    const Case cases[] {
        { "every time infinite", [] (juce::ValueTree& tree) { makeEveryTimeInfinite (tree); } },
        { "300 000 beats in 10 s", [] (juce::ValueTree& tree) { addBeats (tree); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto damaged = stored.createCopy();
        c.damage (damaged);
        const auto package = songs.getChildFile ("Damaged.Lirado");
        ASSERT_TRUE (writePackage (package, compress (damaged), checksum, song));

        const auto errorsBefore = errors().size();
        files->openFile (juce::URL (package));
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return errors().size() > errorsBefore || document().isReady(); }, 30000));
        ASSERT_TRUE (files->waitUntilIdle());

        EXPECT_EQ (errors().size(), errorsBefore + 1);
        EXPECT_EQ (errors()[errors().size() - 1], juce::translate ("errorCouldNotImportProject"));
        EXPECT_FALSE (document().isReady());

        // Whatever the document holds now, both views paint.
        EXPECT_NO_THROW (overview.createComponentSnapshot (overview.getLocalBounds()));
        EXPECT_NO_THROW (loopView.createComponentSnapshot (loopView.getLocalBounds()));
    }

    // The control: the undamaged document opens and its overview draws the waveform.
    const auto package = songs.getChildFile ("Good.Lirado");
    ASSERT_TRUE (writePackage (package, compress (stored), checksum, song));
    files->openFile (juce::URL (package));
    ASSERT_TRUE (waitUntilReady (30000));
    EXPECT_TRUE (hasPaintedSomething (overview.createComponentSnapshot (overview.getLocalBounds())));
}
} // namespace
