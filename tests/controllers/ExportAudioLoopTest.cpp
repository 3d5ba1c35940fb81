// The export controller's audio loop: the song's own files are never a target, the loop renders into
// a temporary file that replaces the target only when complete, and a cancel or a full disk leaves the
// target as it was. Every export of the song (the loop among them) keeps a file the user protected.
#include "ExportTestSupport.h"
#include "OpenSongTestSupport.h"

#include "engine/AudioLoopExporter.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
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

/** The exports of the open song, each run into a target the test chooses as the user would. */
class ExportControllerEveryExport : public ExportControllerAudioLoop
{
protected:
    struct Export
    {
        const char* name;
        const char* extension;
        /** Runs the export into the target; the error the user is shown, empty when it finished. */
        std::function<juce::String (const juce::File&)> run;
    };

    /** The error boxes shown since `first`, one a line. */
    juce::String errorsSince (size_t first) const
    {
        juce::StringArray shown;
        for (auto i = first; i < host.boxes.size(); ++i)
            if (host.boxes[i].kind == "error")
                shown.add (host.boxes[i].message);
        return shown.joinIntoString ("\n");
    }

    juce::String exportLeadSheet (const juce::File& target, velmora::Lirado::Model::LeadsheetExportSettings::Format format)
    {
        const auto first = host.boxes.size();
        outside->answers.push_back (target);
        controller->exportLeadSheet (0, { format, false });
        return errorsSince (first);
    }

    std::vector<Export> everyExport()
    {
        using Format = velmora::Lirado::Model::LeadsheetExportSettings::Format;

        return {
            { "project package", ".Lirado",
              [this] (const juce::File& target)
              {
                  // The package's answer comes from the pool; it is taken on the message thread.
                  auto answer = std::make_shared<std::optional<juce::Result>>();
                  controller->exportProject (target, [answer] (juce::Result result)
                                             { juce::MessageManager::callAsync ([answer, result] { *answer = result; }); });
                  EXPECT_TRUE (lirado::test::pumpMessagesUntil ([answer] { return answer->has_value(); }, 20000));
                  const auto result = answer->value_or (juce::Result::fail ("no answer"));
                  return result.failed() ? result.getErrorMessage() : juce::String();
              } },
            { "audio loop", ".wav",
              [this] (const juce::File& target)
              {
                  results.clear();
                  exportInto (target);
                  EXPECT_TRUE (waitForResult());
                  return results[0] == "ok" ? juce::String() : results[0];
              } },
            { "MIDI file", ".mid",
              [this] (const juce::File& target)
              {
                  const auto result = controller->writeMidiFile (target, false, 2);
                  return result.failed() ? result.getErrorMessage() : juce::String();
              } },
            { "text lead sheet", ".txt", [this] (const juce::File& target) { return exportLeadSheet (target, Format::plainText); } },
            { "ChordPro lead sheet", ".cho", [this] (const juce::File& target) { return exportLeadSheet (target, Format::chordPro); } },
        };
    }
};

TEST_F (ExportControllerEveryExport, ProtectedFileIsNeverReplacedAndAReplacedFileKeepsItsMode)
{
    // Write-protected for everyone, readable by its owner only, and writable by its owner only: the
    // first two are refused (the superuser, who runs the tests, would get in: the bits decide), the
    // third is replaced and stays private.
    const std::pair<mode_t, bool> modes[] = { { 0444, false }, { 0400, false }, { 0600, true } };
    const juce::String earlier ("the user's earlier file");

    for (const auto& each : everyExport())
    {
        for (const auto& [mode, replaceable] : modes)
        {
            const auto octal = juce::String::formatted ("%04o", (unsigned) mode);
            SCOPED_TRACE (juce::String (each.name) + ", mode " + octal);
            const auto target = out.getChildFile ("mode " + octal + each.extension);
            ASSERT_TRUE (target.replaceWithText (earlier));
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);

            const auto error = each.run (target);

            struct stat after {};
            ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &after), 0);
            EXPECT_EQ (after.st_mode & 07777, mode) << "the mode is now " << juce::String::formatted ("%04o", (unsigned) (after.st_mode & 07777));

            if (replaceable)
            {
                EXPECT_TRUE (error.isEmpty()) << error;
                EXPECT_NE (target.loadFileAsString(), earlier);
                EXPECT_GT (target.getSize(), 0);
            }
            else
            {
                // Refused with the file and the reason, the file as it was.
                EXPECT_TRUE (error.contains (target.getFullPathName())) << error;
                EXPECT_TRUE (error.contains (std::strerror (EACCES))) << error;
                EXPECT_EQ (target.loadFileAsString(), earlier);
            }

            // Nothing hidden is left beside it.
            for (const auto& file : filesIn (out))
                EXPECT_FALSE (file.getFileName().startsWith (".")) << file.getFullPathName();
        }
    }
}
} // namespace
} // namespace controllers_test
