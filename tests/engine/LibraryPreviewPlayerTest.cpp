/*
 * Renders the preview player's output through an offline audio device and judges it by the samples
 * recorded there. A test builds an item from a list of locations, hands it to the player, then
 * pulls frames from the device and measures peak, pitch or single sample values. The context
 * supplies the device manager and reader factories and keeps the listener list, so a test can also
 * raise the quit request itself. The fixture opens the device before a player exists, and each
 * player is local to its test, so it goes before the context it refers to.
 */
#include "engine/LibraryPreviewPlayer.h"

#include "FakeReaderFactory.h"
#include "OfflineAudioDevice.h"
#include "TestSignals.h"
#include "library/LocalAudioFormatReaderFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora::Lirado
{
namespace
{
/** The application as the preview sees it: a device manager (an offline device once opened), local
    reader factories through a format manager with the basic formats, and the life-cycle listeners. */
class TestEngineContext final : public EngineContext
{
public:
    TestEngineContext() { formats.registerBasicFormats(); }

    void addListener (ApplicationContext::Listener* listener) override { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (ApplicationContext::Listener* listener) override { listeners.removeFirstMatchingValue (listener); }
    juce::AudioDeviceManager& getAudioDeviceManager() override { return deviceManager; }

    std::unique_ptr<AudioFormatReaderFactory> createLocalReaderFactory (const juce::URL& location) override
    {
        return LocalAudioFormatReaderFactory::create (formats, location);
    }

    // Plays the application's part at shutdown by telling the registered listeners that quitting
    // was requested.
    void requestQuit()
    {
        // Counts down and checks the index again because a listener may call removeListener from
        // inside the callback, which shrinks the array. If the call at index 1 removed two
        // entries, index 0 would already lie past the end and is skipped.
        for (int i = listeners.size(); --i >= 0;)
            if (i < listeners.size())
                listeners[i]->applicationQuitRequested();
    }

    juce::AudioDeviceManager deviceManager;
    juce::AudioFormatManager formats;
    juce::Array<ApplicationContext::Listener*> listeners;
};

LibraryItem makeItem (juce::StringArray locations)
{
    LibraryItem item { "0123456789abcdef0123456789abcdef" };
    item.originalURLs = std::move (locations);
    return item;
}

// Gives the file as URL text, the form in which an item stores its locations; false leaves out any
// query parameters.
juce::String locationOf (const juce::File& file) { return juce::URL (file).toString (false); }

// Clears the recording first, so index 0 of the result is the first frame rendered by this call
// and not a leftover of an earlier one.
std::vector<float> rendered (lirado::test::OfflineAudioDevice& device, int channel, juce::int64 numFrames)
{
    device.clearRecording();
    device.renderFrames (numFrames);
    return device.getRecordedChannel (channel);
}

/** The same at the device's pace, so that the read-ahead keeps up as in playback. */
std::vector<float> renderedInRealTime (lirado::test::OfflineAudioDevice& device, int channel, juce::int64 numFrames)
{
    device.clearRecording();
    device.renderFramesInRealTime (numFrames);
    return device.getRecordedChannel (channel);
}

// Takes the largest magnitude of either sign. An empty vector gives 0.0, the same result as
// silence.
double peakOf (const std::vector<float>& samples)
{
    double peak = 0.0;

    for (const float sample : samples)
        peak = std::max (peak, static_cast<double> (std::abs (sample)));

    return peak;
}

constexpr double deviceRate = 48000.0;

/** A 44.1 kHz file of 2 s of a 440 Hz sine, and an offline device at 48 kHz. */
class LibraryPreviewPlayerTest : public ::testing::Test
{
protected:
    // The order matters: the device can be fetched from the manager only after it has been opened,
    // and a failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE (song.written);
        ASSERT_EQ (lirado::test::openOfflineDevice (context.deviceManager, deviceRate, 512), "");
        device = lirado::test::getOfflineDevice (context.deviceManager);
        ASSERT_NE (device, nullptr);
    }

    // The phase is computed in double and narrowed at the end, so it stays accurate over the 88200
    // frames of the song.
    static float sine (int frame) { return 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * frame / 44100.0)); }

    test::TemporaryWav song { 44100.0, 88200, sine, sine };
    TestEngineContext context;
    // Borrowed from the context's device manager, which owns the device; not to be deleted here.
    lirado::test::OfflineAudioDevice* device = nullptr;
};

TEST_F (LibraryPreviewPlayerTest, AWebAddressThenALocalFilePlaysTheLocalFileAtItsOwnSpeed)
{
    LibraryPreviewPlayer player (context);
    ASSERT_TRUE (player.play (makeItem ({ "https://example.com/songs/1234", locationOf (song.file) })));
    EXPECT_TRUE (player.isPreviewing());

    const auto output = renderedInRealTime (*device, 0, static_cast<juce::int64> (deviceRate));
    ASSERT_GE (output.size(), static_cast<std::size_t> (deviceRate));

    // Half a second in, well away from the start, the resampled tone: 440 Hz within 0.5 %.
    const std::vector<float> steady (output.begin() + 24000, output.begin() + 48000);
    // The half second holds about 220 periods. Played without resampling, the tone would come out
    // at 440 x 48000 / 44100 = 478.9 Hz, far outside the 2.2 Hz allowed.
    const double frequency = lirado::test::measureFrequencyByZeroCrossings (steady, deviceRate);
    std::printf ("preview of a 44.1 kHz 440 Hz file on a 48 kHz device: %.3f Hz\n", frequency);
    EXPECT_NEAR (frequency, 440.0, 440.0 * 0.005);
    EXPECT_NEAR (peakOf (steady), 0.5, 0.02) << "unity gain";
}

TEST_F (LibraryPreviewPlayerTest, TheFirstLocalFileDecidesEvenWhenItCannotBeRead)
{
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-song.wav");
    // Removes a leftover of that name, so the location surely points to no file.
    missing.deleteFile();
    const auto corrupt = juce::File::createTempFile (".wav");
    // This file exists and starts with the letters of a WAV header, so the failure has to come
    // from reading it, not from finding it.
    ASSERT_TRUE (corrupt.replaceWithText ("RIFF but not really"));

    struct Case
    {
        const char* what;
        juce::StringArray locations;
        bool expected;
    };

    // In the first two cases a readable song follows the bad file. The player must not fall back
    // to it, so false is expected although something playable is in the list.
    for (const auto& c : { Case { "deleted file first", { locationOf (missing), locationOf (song.file) }, false },
                           Case { "corrupt file first", { locationOf (corrupt), locationOf (song.file) }, false },
                           Case { "only web addresses", { "https://example.com/a", "ftp://example.com/b" }, false },
                           Case { "no location", {}, false },
                           Case { "readable file after a web address", { "https://example.com/a", locationOf (song.file) }, true } })
    {
        // A new player for each case keeps a preview from the case before out of the recording.
        LibraryPreviewPlayer player (context);
        EXPECT_EQ (player.play (makeItem (c.locations)), c.expected) << c.what;
        EXPECT_EQ (player.isPreviewing(), c.expected) << c.what;
        // Half a second is rendered, and one sample above 0.1 counts as sounding; the song's tone
        // reaches 0.5.
        EXPECT_EQ (peakOf (rendered (*device, 0, 24000)) > 0.1, c.expected) << c.what;
    }

    corrupt.deleteFile();
}

TEST_F (LibraryPreviewPlayerTest, AFailedPlayAfterARunningPreviewLeavesNothingPlaying)
{
    LibraryPreviewPlayer player (context);
    ASSERT_TRUE (player.play (makeItem ({ locationOf (song.file) })));
    // The item has no local file, so this call fails, yet it must still end the preview started
    // above.
    EXPECT_FALSE (player.play (makeItem ({ "https://example.com/a" })));
    EXPECT_FALSE (player.isPreviewing());
    EXPECT_EQ (peakOf (rendered (*device, 0, 4096)), 0.0);
}

TEST_F (LibraryPreviewPlayerTest, StopEndsThePreviewAndPlayStartsAgainFromTheBeginning)
{
    // A 48 kHz file on the 48 kHz device: frame i holds (i + 1) / 100000, so the first frame that sounds
    // tells where the preview started.
    test::TemporaryWav ramp (deviceRate, 48000, [] (int frame) { return static_cast<float> (frame + 1) / 100000.0f; },
                             [] (int frame) { return static_cast<float> (frame + 1) / 100000.0f; });
    ASSERT_TRUE (ramp.written);

    LibraryPreviewPlayer player (context);
    player.stop(); // nothing to stop
    EXPECT_FALSE (player.isPreviewing());
    EXPECT_EQ (peakOf (rendered (*device, 0, 1024)), 0.0);

    // The second pass tells a restart from a resume: a preview that went on where it stopped would
    // begin near 0.08193 instead of 0.00001.
    for (int pass = 0; pass < 2; ++pass)
    {
        ASSERT_TRUE (player.play (makeItem ({ locationOf (ramp.file) })));
        const auto output = rendered (*device, 0, 8192);
        ASSERT_FALSE (output.empty());
        EXPECT_NEAR (output.front(), 1.0f / 100000.0f, 1.0e-6f) << "pass " << pass;
        // Neighbouring frames differ by 0.00001, ten times the tolerance, so one frame lost or
        // repeated on the way to frame 8191 would show.
        EXPECT_NEAR (output[8191], 8192.0f / 100000.0f, 1.0e-6f) << "pass " << pass;

        player.stop();
        EXPECT_FALSE (player.isPreviewing());
        EXPECT_EQ (peakOf (rendered (*device, 0, 1024)), 0.0) << "stopped";
    }
}

TEST_F (LibraryPreviewPlayerTest, ThePreviewEndsByItselfAtTheEndOfTheFile)
{
    test::TemporaryWav shortSong (44100.0, 11025, sine, sine);
    LibraryPreviewPlayer player (context);
    ASSERT_TRUE (player.play (makeItem ({ locationOf (shortSong.file) })));

    // The file lasts 0.25 s; it sounds until then, and from 0.3 s on the output is silent and stays so.
    EXPECT_GT (peakOf (renderedInRealTime (*device, 0, static_cast<juce::int64> (0.2 * deviceRate))), 0.4);
    (void) renderedInRealTime (*device, 0, static_cast<juce::int64> (0.1 * deviceRate));
    // The three renders cover 0 to 0.2 s, 0.2 to 0.3 s and 0.3 to 0.5 s. The middle one, which
    // contains the end at 0.25 s, is discarded, so the exact moment of the fade to silence does
    // not matter.
    EXPECT_EQ (peakOf (renderedInRealTime (*device, 0, static_cast<juce::int64> (0.2 * deviceRate))), 0.0);
}

TEST (LibraryPreviewPlayer, WithoutAnOpenDeviceNothingPlays)
{
    test::TemporaryWav song (44100.0, 4410, [] (int) { return 0.25f; }, [] (int) { return 0.25f; });
    // A context of its own, whose device manager was never opened. The song itself is readable, so
    // the refusal comes from the lack of a device.
    TestEngineContext context;
    LibraryPreviewPlayer player (context);
    EXPECT_FALSE (player.play (makeItem ({ locationOf (song.file) })));
    EXPECT_FALSE (player.isPreviewing());
}

TEST_F (LibraryPreviewPlayerTest, QuittingDetachesThePlayerCompletely)
{
    LibraryPreviewPlayer player (context);
    // Constructing the player is enough to register it as a listener.
    EXPECT_EQ (context.listeners.size(), 1);
    ASSERT_TRUE (player.play (makeItem ({ locationOf (song.file) })));

    context.requestQuit();
    // The player takes itself off the list while requestQuit is still walking through it.
    EXPECT_TRUE (context.listeners.isEmpty());
    EXPECT_FALSE (player.isPreviewing());
    EXPECT_EQ (peakOf (rendered (*device, 0, 4096)), 0.0);
}
} // namespace
} // namespace velmora::Lirado
