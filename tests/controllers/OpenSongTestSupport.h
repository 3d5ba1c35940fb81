#pragma once

// A temporary home with a real song library and a file controller whose first analysis is a stand-in
// that counts its calls and delivers a canned result (or the real analysis), plus writers of WAV, FLAC
// and MP3 files.
#include "ControllerTestSupport.h"

#include "MessagePump.h"
#include "UniqueTemporaryFolder.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "kit/EnglishTranslations.h"
#include "model/Settings.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace controllers_test
{
namespace Model = velmora::Lirado::Model;
namespace MT = velmora::MusicTheory;
using velmora::Lirado::FileController;
using velmora::Lirado::LibraryController;
using velmora::Lirado::LibraryItem;

/** The host with the loading overlay's calls counted. With `storesPluginState`, storing the live
    input's plug-in state writes a stand-in's state into the song, as the plug-in controller does. */
class OpenSongHost : public FakeHost
{
public:
    void showLoadingOverlay() override { ++loadingOverlays; }

    void storeLiveInputPluginState() override
    {
        if (! storesPluginState)
            return;

        juce::PluginDescription standIn;
        standIn.name = "Stand-in";
        const char settings[] = "settings";
        model.getFile().engineState.pluginState = velmora::Optional<Model::PluginState> (
            Model::PluginState (standIn, juce::MemoryBlock (settings, sizeof (settings))));
    }

    int loadingOverlays = 0;
    bool storesPluginState = false;
};

/** Writes `seconds` of a stereo 220 Hz tone with a click every 0.5 s into `file` in the format of its
    extension (".wav", ".flac", ".ogg"), with the title and artist tags of a WAV when given. */
inline bool writeSong (const juce::File& file, double sampleRate, double seconds, const juce::String& title = {},
                       const juce::String& artist = {}, int numChannels = 2)
{
    const auto length = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (numChannels, length);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto click = std::fmod (t, 0.5) < 0.01 ? 0.5f : 0.0f;
        const auto value = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) + click;

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, i, value);
    }

    std::unique_ptr<juce::AudioFormat> format;

    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (file.hasFileExtension ("ogg"))
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    juce::StringPairArray tags;

    if (title.isNotEmpty())
        tags.set ("INAM", title);
    if (artist.isNotEmpty())
        tags.set ("IART", artist);

    file.deleteFile();
    file.getParentDirectory().createDirectory();
    auto out = file.createOutputStream();

    if (out == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (out.get(), sampleRate, (unsigned int) numChannels, 16, tags, 0));

    if (writer == nullptr)
        return false;

    out.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

/** Encodes `wav` into `mp3` with the system's `lame`, given `options` (its defaults when empty); false
    when it is missing or fails. */
inline bool encodeMp3 (const juce::File& wav, const juce::File& mp3, const juce::StringArray& options = {})
{
    if (! juce::File ("/usr/bin/lame").existsAsFile())
        return false;

    juce::ChildProcess lame;
    juce::StringArray command { "/usr/bin/lame", "--quiet" };
    command.addArray (options);
    command.addArray ({ wav.getFullPathName(), mp3.getFullPathName() });

    if (! lame.start (command))
        return false;

    return lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0 && mp3.existsAsFile();
}

/** The first analysis as a stand-in: counts its calls and delivers, from the pool, a result of
    `eighthsPerBar` eighths per bar at 120 bpm (an eighth every 0.25 s), `numSections` sections 2 s
    apart, C major at `tuningHz`. While `hold` is set the job keeps its token until cancelled. */
struct FakeAnalysis
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> hold { false };
    int eighthsPerBar = 8;
    int numSections = 3;
    double tuningHz = 440.0;

    FileController::AnalyzeFunction function()
    {
        return [this] (juce::ThreadPool& pool, velmora::Lirado::AudioFormatReaderFactory& factory, velmora::CancellationToken token,
                       std::function<void (velmora::Lirado::InitialAnalyzer::AnalysisResult&&)> onFinished)
        {
            ++calls;
            auto result = std::make_shared<velmora::Lirado::InitialAnalyzer::AnalysisResult>();
            double seconds = 4.0;

            if (auto reader = factory.createWorkingCopyReader())
                seconds = (double) reader->lengthInSamples / reader->sampleRate;

            auto& found = result->beatsSectionsAndChords;
            found.tempo = Model::Tempo (120.0);
            found.beatsPerBar = eighthsPerBar;

            for (int i = 0; i * 0.25 < seconds; ++i)
                found.beats[juce::RelativeTime (i * 0.25)] = i % eighthsPerBar;

            for (int i = 0; i < numSections; ++i)
                found.sections[juce::RelativeTime (i * 2.0)] = { i, i == 0 ? "Intro" : "Verse" };

            found.chords.emplace (juce::RelativeTime (0.0), MT::Chord (MT::PitchClass::C, MT::ChordType::major));
            result->tuningAndKey.tuningFrequency = MT::Frequency (tuningHz);
            result->tuningAndKey.key = MT::Key (MT::PitchClass::C, MT::KeyType::major);
            const bool shouldHold = hold.load();

            pool.addJob ([token = std::move (token), onFinished, result, shouldHold]() mutable
                         {
                             // Held jobs stand for a long analysis: they end only when cancelled.
                             juce::WaitableEvent never;
                             for (int i = 0; shouldHold && i < 2000 && ! token.isCancellationRequested(); ++i)
                                 never.wait (5);

                             const auto cancelled = token.isCancellationRequested();
                             token = {};

                             if (! cancelled)
                                 juce::MessageManager::callAsync ([onFinished, result] { onFinished (std::move (*result)); });
                         });
        };
    }
};

/** Counts the document's moves to closed: every open begins by clearing the document. */
struct ClosingCounter : public Model::File::Listener
{
    void fileClosed() override { ++closings; }
    int closings = 0;
};

/** A temporary home with a library folder, the library controller (opened) and a file controller. */
class OpenSongFixture : public ::testing::Test
{
protected:
    OpenSongFixture()
    {
        velmora::Lirado::installEnglishTranslations();
        home = lirado::test::createUniqueTemporaryFolder ("lirado-open");
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        songs = home.getChildFile ("songs");
        songs.createDirectory();
        host.model.getFile().addListener (&counter);
    }

    ~OpenSongFixture() override
    {
        host.model.getFile().removeListener (&counter);
        host.pool.removeAllJobs (true, 10000);
        host.controllers.clear();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    /** Opens the library in `folder` and adds the controllers; `analyze` empty means the real one. */
    void start (const juce::File& folder, FileController::AnalyzeFunction analyze)
    {
        host.model.getSettings().libraryDirectory = folder;
        folder.createDirectory();
        library = new LibraryController (host);
        host.controllers.add (library);
        bool opened = false;
        library->openLibrary ([&opened] (bool ok) { opened = ok; });
        ASSERT_TRUE (opened);
        files = new FileController (host, std::move (analyze));
        host.controllers.add (files);
    }

    void start() { start (home.getChildFile ("Library"), fake.function()); }

    Model::File& document() { return host.model.getFile(); }

    /** Pumps until an open that begins after `closingsBefore` closings (the count now, by default)
        has made the document ready and saved it into the library (its item selected), and no open is
        going: an open looks at its file or stored song before it closes the song open before it. */
    bool waitUntilReady (int timeoutMs = 10000) { return waitUntilReadyAfter (-1, timeoutMs); }

    bool waitUntilReadyAfter (int closingsBefore, int timeoutMs = 10000)
    {
        return lirado::test::pumpMessagesUntil (
            [this, closingsBefore]
            {
                const auto& doc = document();
                return counter.closings > closingsBefore && doc.isReady() && doc.libraryId.get().isNotEmpty()
                       && doc.viewState.getSelectedLibraryItem().id == doc.libraryId.get() && (files == nullptr || ! files->isOpenGoing());
            },
            timeoutMs);
    }

    /** Pumps until the document is closed and no job is out. */
    bool waitUntilClosed()
    {
        return lirado::test::pumpMessagesUntil ([this] { return document().getLoadState() == Model::File::State::closed; });
    }

    /** The error boxes shown so far. */
    juce::StringArray errors() const
    {
        juce::StringArray found;
        for (const auto& box : host.boxes)
            if (box.kind == "error")
                found.add (box.message);
        return found;
    }

    juce::File home, songs;
    juce::String previousHome;
    OpenSongHost host;
    ClosingCounter counter;
    FakeAnalysis fake;
    LibraryController* library = nullptr;
    FileController* files = nullptr;
};
} // namespace controllers_test
