// The export controller's audio loop: the song's own files are never a target, the loop renders into
// a temporary file that replaces the target only when complete, and a cancel or a full disk leaves the
// target as it was.
#include "ExportTestSupport.h"
#include "OpenSongTestSupport.h"

#include "engine/AudioLoopExporter.h"

#include <sys/mount.h>
#include <unistd.h>

namespace controllers_test
{
namespace
{
using velmora::Lirado::AudioLoopExporter;
using velmora::Lirado::AudioLoopExportSettings;
using velmora::Lirado::ExportController;

/** A FLAC song (so that a WAV working copy exists) opened into a library that keeps an audio copy, and
    an export controller whose engine renders with the real audio-loop exporter. */
class ExportControllerAudioLoop : public OpenSongFixture
{
protected:
    void SetUp() override
    {
        host.model.getSettings().storeOriginalAudioFileInLibrary = true;
        start();
        song = songs.getChildFile ("Blue.flac");
        ASSERT_TRUE (writeSong (song, 44100.0, 4.0));
        files->openFile (juce::URL (song));
        ASSERT_TRUE (waitUntilReady());
        ASSERT_TRUE (library->waitForPendingWrites (10000)); // the stored audio copy is in place

        auto fakeOutside = std::make_unique<FakeExportOutside>();
        outside = fakeOutside.get();
        controller = new ExportController (host, std::move (fakeOutside));
        host.controllers.add (controller);

        document().engineState.loopBounds = { juce::RelativeTime (1.0), juce::RelativeTime (1.5) };
        auto* model = &host.model;
        host.engine.onExportAudioLoop = [model] (const juce::File& target, velmora::CancellationToken token)
        {
            AudioLoopExporter exporter;
            return exporter.run ([model]
                                 {
                                     AudioLoopExportSettings settings;
                                     settings.readDocument (*model);
                                     return settings;
                                 },
                                 target, std::move (token));
        };

        out = home.getChildFile ("out");
        out.createDirectory();
    }

    /** Starts the export of the loop into `target` and records the results its callback gets. */
    void exportInto (const juce::File& target)
    {
        controller->exportAudioLoop (target, [this] (juce::Result result) { results.add (result.failed() ? result.getErrorMessage() : "ok"); });
    }

    bool waitForResult() { return lirado::test::pumpMessagesUntil ([this] { return ! results.isEmpty(); }, 20000); }

    juce::Array<juce::File> filesIn (const juce::File& folder) const
    {
        return folder.findChildFiles (juce::File::findFiles, false, "*");
    }

    juce::File song, out;
    FakeExportOutside* outside = nullptr;
    ExportController* controller = nullptr;
    juce::StringArray results;
};

TEST_F (ExportControllerAudioLoop, RefusesTheSongsOwnFilesBeforeAnythingChanges)
{
    const auto item = library->getItem (document().libraryId.get());
    const auto stored = library->getStoredAudioFile (item);
    const auto workingCopy = velmora::Lirado::Model::Settings::getTempDirectory().getChildFile ("audio.wav");
    ASSERT_TRUE (stored.existsAsFile());
    ASSERT_TRUE (workingCopy.existsAsFile());
    const auto link = out.getChildFile ("link.flac");
    ASSERT_TRUE (stored.createSymbolicLink (link, true));

    const std::vector<std::pair<const char*, juce::File>> targets {
        { "original", song },
        { "stored copy", stored },
        { "stored copy through a link", link },
        { "working copy", workingCopy },
        { "new file in the library folder", library->getItemFolder (item).getChildFile ("loop.wav") },
        { "original by a dotted path", songs.getChildFile ("../songs/Blue.flac") },
    };

    auto& engineState = document().engineState;
    engineState.setPlaying (true);
    engineState.isLooping = false;

    for (const auto& [name, target] : targets)
    {
        SCOPED_TRACE (name);
        host.boxes.clear();
        const auto sizeBefore = target.getSize();

        exportInto (target);
        lirado::test::pumpMessagesFor (50);

        ASSERT_EQ (host.boxes.size(), 1u);
        EXPECT_EQ (host.boxes[0].kind, "error");
        EXPECT_EQ (host.boxes[0].message, "Can't overwrite the original audio file of the project.");
        EXPECT_TRUE (engineState.isPlaying());
        EXPECT_FALSE (engineState.isLooping.get());
        EXPECT_EQ (target.getSize(), sizeBefore);
    }

    EXPECT_TRUE (results.isEmpty()) << "the callback is never called for a refused target";
    EXPECT_TRUE (outside->progressTexts.isEmpty());
}

TEST_F (ExportControllerAudioLoop, RendersAStereo24BitWaveFileAndRestoresLooping)
{
    auto& engineState = document().engineState;
    engineState.setPlaying (true);
    engineState.isLooping = false;
    const auto target = out.getChildFile ("Blue loop.wav");

    exportInto (target);

    EXPECT_FALSE (engineState.isPlaying());
    EXPECT_TRUE (engineState.isLooping.get()) << "looping while the export runs";
    EXPECT_EQ (outside->progressTexts, juce::StringArray { "Exporting audio loop" });
    ASSERT_TRUE (waitForResult());
    EXPECT_EQ (results, juce::StringArray { "ok" });
    EXPECT_FALSE (engineState.isLooping.get());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_NEAR ((double) reader->lengthInSamples, 0.5 * 44100.0, 2.0);
    EXPECT_EQ (filesIn (out).size(), 1) << "no temporary file is left";

    ASSERT_EQ (host.boxes.size(), 1u) << "the user is told that it is done";
    EXPECT_EQ (host.boxes[0].kind, "message");
    EXPECT_EQ (host.boxes[0].title, "Export finished");
    EXPECT_TRUE (host.boxes[0].message.contains (target.getFullPathName())) << host.boxes[0].message;
}

TEST_F (ExportControllerAudioLoop, CancelledRenderLeavesTheTargetAndNoTemporaryFile)
{
    const auto target = out.getChildFile ("Blue loop.wav");
    target.replaceWithText ("earlier");
    std::atomic<bool> rendering { false };

    // The exporter's behaviour on a cancel: a valid but partial file, reported as success.
    host.engine.onExportAudioLoop = [&rendering] (const juce::File& file, velmora::CancellationToken token)
    {
        file.replaceWithText ("partial");
        rendering = true;

        for (int i = 0; i < 2000 && ! token.isCancellationRequested(); ++i)
            juce::Thread::sleep (5);

        return juce::Result::ok();
    };

    exportInto (target);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&rendering] { return rendering.load(); }));
    ASSERT_TRUE (outside->cancelProgress != nullptr);
    outside->cancelProgress();
    ASSERT_TRUE (waitForResult());

    EXPECT_EQ (results, juce::StringArray { "ok" });
    EXPECT_EQ (target.loadFileAsString(), "earlier");
    EXPECT_EQ (filesIn (out).size(), 1);
    EXPECT_TRUE (host.boxes.empty());
}

TEST_F (ExportControllerAudioLoop, RenderIntoAFullDiskFailsAndLeavesTheTarget)
{
    const auto small = home.getChildFile ("small");
    small.createDirectory();

    if (::mount ("tmpfs", small.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";

    struct Unmount
    {
        juce::File folder;
        ~Unmount() { ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH); }
    } unmount { small };

    document().engineState.loopBounds = { juce::RelativeTime (0.0), juce::RelativeTime (3.0) }; // about 800 kB
    const auto target = small.getChildFile ("Blue loop.wav");
    target.replaceWithText ("earlier");

    exportInto (target);
    ASSERT_TRUE (waitForResult());

    ASSERT_EQ (results.size(), 1);
    EXPECT_NE (results[0], "ok");
    EXPECT_EQ (target.loadFileAsString(), "earlier");
    EXPECT_EQ (filesIn (small).size(), 1) << "no temporary file is left";

    // The message names the file the user chose, not the hidden one written first, and says why.
    EXPECT_TRUE (results[0].contains (target.getFullPathName())) << results[0];
    EXPECT_FALSE (results[0].contains (".part")) << results[0];
    EXPECT_TRUE (results[0].contains (TRANS ("errorDiskFull"))) << results[0];
}
} // namespace
} // namespace controllers_test
