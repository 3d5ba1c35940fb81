// Project packages whose document holds values no song has (every time infinite; 300 000 beats in a
// song of 10 s; a million chords in a song that claims a day for its 10 s of audio), opened through the
// file controller as the program opens a package given to it, then the main view's overview and
// waveform loop view painted: the package is refused with a message and the views paint without a
// fault.
#include "DamagedPackages.h"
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
#include "model/StoredTreeReader.h"

namespace
{
using controllers_test::OpenSongFixture;
namespace Model = velmora::Lirado::Model;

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

    for (const auto& c : lirado::test::getDocumentDamages())
    {
        SCOPED_TRACE (c.what);
        auto damaged = stored.createCopy();
        c.damage (damaged);
        const auto package = songs.getChildFile ("Damaged.Lirado");
        ASSERT_TRUE (lirado::test::writeProjectPackage (package, damaged, checksum, song));

        const auto errorsBefore = errors().size();
        files->openFile (juce::URL (package));
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return errors().size() > errorsBefore || document().isReady(); }, 30000));
        ASSERT_TRUE (files->waitUntilIdle());

        EXPECT_EQ (errors().size(), errorsBefore + 1);
        EXPECT_EQ (errors()[errors().size() - 1], juce::translate ("errorCouldNotImportProject") + "\n" + package.getFullPathName() + "\n"
                                                      + juce::translate ("errorPackageDocumentDamaged"));
        EXPECT_FALSE (document().isReady());

        // Whatever the document holds now, both views paint.
        EXPECT_NO_THROW (overview.createComponentSnapshot (overview.getLocalBounds()));
        EXPECT_NO_THROW (loopView.createComponentSnapshot (loopView.getLocalBounds()));
    }

    // The control: the undamaged document opens and its overview draws the waveform.
    const auto package = songs.getChildFile ("Good.Lirado");
    ASSERT_TRUE (lirado::test::writeProjectPackage (package, stored, checksum, song));
    files->openFile (juce::URL (package));
    ASSERT_TRUE (waitUntilReady (30000));
    EXPECT_TRUE (hasPaintedSomething (overview.createComponentSnapshot (overview.getLocalBounds())));
}
} // namespace
