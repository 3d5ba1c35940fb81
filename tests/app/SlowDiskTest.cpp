// The application on a slow disk: every write and sync of its settings and library takes a second. Opening
// a new song keeps the window answering, and a quit after a change saves the song while the window still
// answers, says so, and writes the settings once.
#include "FrameTestSupport.h"
#include "MessagePump.h"
#include "OpenSongFiles.h"

#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "kit/MessageThreadStallMeter.h"
#include "model/AtomicFileWriter.h"
#include "model/Model.h"
#include "overlays/ProgressOverlay.h"

#include <atomic>
#include <string>

using velmora::Lirado::FileController;
using velmora::Lirado::LibraryController;
using velmora::Lirado::ProgressOverlay;
namespace Model = velmora::Lirado::Model;

namespace lirado::test
{
namespace
{
/** Makes every write and sync of a file or folder below `root` take `waitMs`, as a slow disk does, and
    counts them: all of them, those of the message thread, and the writes of the settings file. */
class SlowDisk
{
public:
    SlowDisk (const juce::File& root, int waitMs)
    {
        const auto settingsFile = Model::Settings::getSettingsFile();
        Model::AtomicFileWriter::setDiskWaitForTests ([this, root, waitMs, settingsFile] (const juce::File& path)
                                                      {
                                                          if (! path.isAChildOf (root))
                                                              return;

                                                          ++waits;

                                                          if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                                                              ++waitsOnTheMessageThread;

                                                          if (path == settingsFile)
                                                              ++settingsWrites;

                                                          // The time the disk takes, not a wait for something.
                                                          juce::Thread::sleep (waitMs);
                                                      });
    }

    ~SlowDisk() { Model::AtomicFileWriter::setDiskWaitForTests ({}); }

    std::atomic<int> waits { 0 };
    std::atomic<int> waitsOnTheMessageThread { 0 };
    std::atomic<int> settingsWrites { 0 };
};

/** A speck on the main window that repaints itself every 10 ms and counts its paints: they stop while
    the message thread does not answer. */
class PaintCounter : public juce::Component,
                     private juce::Timer
{
public:
    PaintCounter()
    {
        setInterceptsMouseClicks (false, false);
        setAlwaysOnTop (true);
        startTimer (10);
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::black.withAlpha (0.01f));
    }

    int paints = 0;

private:
    void timerCallback() override { repaint(); }
};

class SlowDiskTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        writeSettingsFile();
    }

    FileController& files() { return *app->getController<FileController>(); }
    LibraryController& library() { return *app->getController<LibraryController>(); }
    Model::File& document() { return app->getModel().getFile(); }

    static juce::String recordText() { return FileController::getOpeningRecordFile().loadFileAsString().trim(); }

    /** True when the settings file names `id` as the song the next start opens. */
    static bool settingsFileNames (const juce::String& id)
    {
        juce::FileInputStream file (Model::Settings::getSettingsFile());

        if (! file.openedOk())
            return false;

        juce::GZIPDecompressorInputStream unzipped (&file, false);
        juce::MemoryBlock bytes;
        unzipped.readIntoMemoryBlock (bytes);
        return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()).find (id.toStdString()) != std::string::npos;
    }

    /** Opens `audio` as a new song; its library id once it is shown, saved, named by the settings file
        and counted as opened, empty when that did not come within the bound. */
    juce::String openNewSong (const juce::File& audio)
    {
        files().openFile (juce::URL (audio));
        juce::String id;
        const auto done = pumpMessagesUntil (
            [&]
            {
                id = document().libraryId.get();
                return document().isReady() && id.isNotEmpty() && recordText() == "opened " + id
                       && library().waitForPendingWrites (0) && settingsFileNames (id);
            },
            60000);
        if (! done)
            ADD_FAILURE() << "ready " << document().isReady() << ", id " << id << ", record " << recordText() << ", writes ended "
                          << library().waitForPendingWrites (0) << ", settings name it " << settingsFileNames (id);

        return done ? id : juce::String();
    }
};

TEST_F (SlowDiskTest, SlowDiskKeepsTheWindowAnsweringWhileANewSongOpens)
{
    startApplication();
    const auto audio = root.getChildFile ("songs").getChildFile ("New.wav");
    ASSERT_TRUE (audio.getParentDirectory().createDirectory());
    ASSERT_TRUE (writeSineWav (audio, 5.0, 220.0));

    SlowDisk disk (root, 1000);
    velmora::MessageThreadStallMeter meter;
    const auto id = openNewSong (audio);
    ASSERT_TRUE (id.isNotEmpty()) << "the song did not open, or its save, the settings or the record did not follow";

    EXPECT_GT (disk.waits.load(), 0) << "the slow disk was not used";
    EXPECT_EQ (disk.waitsOnTheMessageThread.load(), 0) << "the message thread waited for the disk";
    // The program's own stall: other test programs running meanwhile take cores from it.
    EXPECT_LE (meter.getLongestOwnStallMs(), 100.0) << meter.describe();
}

TEST_F (SlowDiskTest, QuitOnASlowDiskSaysItSavesAndWritesTheSettingsOnce)
{
    startApplication();
    const auto audio = root.getChildFile ("songs").getChildFile ("Changed.wav");
    ASSERT_TRUE (audio.getParentDirectory().createDirectory());
    ASSERT_TRUE (writeSineWav (audio, 5.0, 220.0));
    const auto id = openNewSong (audio);
    ASSERT_TRUE (id.isNotEmpty());

    auto* content = app->getMainWindow().getContentComponent();
    ASSERT_NE (content, nullptr);
    PaintCounter paints;
    content->addAndMakeVisible (paints);
    paints.setBounds (0, 0, 4, 4);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return paints.paints > 0; })) << "the speck is not shown";

    SlowDisk disk (root, 1000);
    // A change, and Ctrl+Q right after it.
    document().metadata.trackName = "Kept Through The Quit";
    app->systemRequestedQuit();

    ProgressOverlay* progress = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (progress = findOverlay<ProgressOverlay>()) != nullptr || app->quitCalls > 0; }, 20000));
    ASSERT_NE (progress, nullptr) << "the quit waited without a word, or did not wait";
    EXPECT_EQ (progress->getTextLabel().getText(), "Saving your songs before Lirado closes...");
    ASSERT_FALSE (library().waitForPendingWrites (0)) << "the save is written while the message says so";

    const auto paintsBefore = paints.paints;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return library().waitForPendingWrites (0); }, 30000));
    EXPECT_GE (paints.paints - paintsBefore, 10) << "the window did not repaint while the save was written";
    EXPECT_EQ (app->quitCalls, 0) << "the window went before the save was written";

    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }, 30000));
    EXPECT_EQ (library().getItem (id).title, "Kept Through The Quit") << "the change was not kept";
    content->removeChildComponent (&paints);
    stopApplication();

    EXPECT_EQ (disk.settingsWrites.load(), 1) << "the settings are written once at a quit";
    EXPECT_EQ (disk.waitsOnTheMessageThread.load(), 0) << "the message thread waited for the disk";
}
} // namespace
} // namespace lirado::test
