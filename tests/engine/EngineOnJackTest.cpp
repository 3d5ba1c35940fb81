// The engine on JUCE's JACK type with a JACK dummy server of the test's own: a server that dies while the
// song plays leaves the engine stopped, not "playing" with a frozen position, and Play and Stop still
// toggle the model; the same with the device types listed ahead on another thread, as the start-up does.
#include "FakeReaderFactory.h"
#include "JackTestServer.h"
#include "MessagePump.h"
#include "TestEngineHost.h"
#include "TestSong.h"

#include "engine/DeviceManager.h"
#include "engine/EngineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>

namespace velmora::Lirado
{
namespace
{
/** Counts the playing flag's changes. */
struct PlayingCounter final : Model::EngineState::Listener
{
    void playbackStateChanged (bool isPlaying) override { (isPlaying ? starts : stops)++; }
    int starts = 0;
    int stops = 0;
};

float songSample (int frame) { return 0.25f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * frame / 22050.0)); }

/** Opens the JACK server's own ports ("system") on the engine's device manager: an error, or nothing. */
juce::String openSystemPorts (Engine& engine, int numInputs)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", "system");
    setup.setAttribute ("audioInputDeviceName", "system");
    return engine.getDeviceManager().initialise (numInputs, 2, &setup, false);
}

/** Opens `song` (60 s long) with all of it visible, the loop from 10 s to 40 s and the start at 10 s. */
void openLoopingSong (Model::File& file, const test::TemporaryWav& song, Model::Model& model)
{
    file.setReaderFactory (std::make_unique<test::FakeReaderFactory> (song.file));
    lirado::test::openTestSong (model);
    file.viewState.zoomBounds = { juce::RelativeTime (0.0), juce::RelativeTime (60.0) };
    file.engineState.loopBounds = { juce::RelativeTime (10.0), juce::RelativeTime (40.0) };
    file.engineState.startPosition = juce::RelativeTime (10.0);
}

class EngineFacadeOnJack : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P (TypesListed, EngineFacadeOnJack, ::testing::Values (false, true),
                          [] (const auto& testCase) { return testCase.param ? "AheadOnAnotherThread" : "ByTheManager"; });

TEST_P (EngineFacadeOnJack, AServerKilledMidPlayLeavesTheEngineStopped)
{
    lirado::test::JackTestServer server;
    ASSERT_TRUE (server.isRunning()) << server.getOutput();

    Engine engine;
    test::TestEngineHost host (engine);

    if (GetParam())
    {
        // The device too is made on that thread, as the start-up does; the manager opens it.
        std::thread lister ([&engine] { engine.listAudioDeviceTypesAhead (ControllerEngine::ExpectedAudioDevice { "JACK", "system", "system" }); });
        lister.join();
    }

    ASSERT_EQ (openSystemPorts (engine, 1), juce::String());
    ASSERT_NE (engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    auto* manager = dynamic_cast<DeviceManager*> (&engine.getDeviceManager());
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager->tookDeviceMadeAhead(), GetParam()) << "the device made on the other thread is the one opened";
    EXPECT_EQ (engine.getDeviceManager().getCurrentAudioDeviceType(), "JACK");
    EXPECT_TRUE (engine.getDeviceManager().getCurrentDeviceTypeObject()->getDeviceNames (false).contains ("system"));
    engine.initialise (host);

    const test::TemporaryWav song { 22050.0, 60 * 22050, songSample, songSample };
    ASSERT_TRUE (song.written);
    auto& file = host.model.getFile();
    openLoopingSong (file, song, host.model);
    auto& engineState = file.engineState;
    PlayingCounter counter;
    engineState.addListener (&counter);

    engineState.setPlaying (true);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return engineState.getPlayPosition().inSeconds() > 10.3; }, 10000))
        << "the song plays through the server";

    server.kill();
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! engineState.isPlaying(); }, 3 * Engine::deviceSilenceLimitMs + 2000));
    EXPECT_EQ (counter.stops, 1);
    EXPECT_FALSE (engine.getEngineProcessor()->isPlaying()) << "stopped, not playing with a frozen position";
    EXPECT_EQ (host.unusableDeviceReports, 1) << "the user is told in the window, once";

    // Play and Stop still toggle the model.
    engineState.setPlaying (true);
    EXPECT_TRUE (engineState.isPlaying());
    engineState.setPlaying (false);
    EXPECT_FALSE (engineState.isPlaying());
    EXPECT_EQ (counter.starts, 2);

    engineState.removeListener (&counter);
    host.requestQuit();
}

/** Runs one of the JACK command-line tools against the test's server: its output, nothing when it failed. */
std::optional<juce::String> runJackTool (const juce::StringArray& command)
{
    juce::ChildProcess tool;

    if (! tool.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return std::nullopt;

    auto output = tool.readAllProcessOutput();

    if (! tool.waitForProcessToFinish (10000) || tool.getExitCode() != 0)
        return std::nullopt;

    return output;
}

TEST (EngineOnJack, PortsConnectedElsewhereWhilePlayingLeavePlaybackGoingOn)
{
    // A patchbay moving the program's outputs makes JUCE's JACK device stop and start again as it was; the
    // song plays on through it, as it does when the server catches up late with the connections made at
    // the device's opening.
    lirado::test::JackTestServer server;
    ASSERT_TRUE (server.isRunning()) << server.getOutput();

    Engine engine;
    test::TestEngineHost host (engine);
    ASSERT_EQ (openSystemPorts (engine, 0), juce::String());
    ASSERT_NE (engine.getDeviceManager().getCurrentAudioDevice(), nullptr);
    engine.initialise (host);

    const test::TemporaryWav song { 22050.0, 60 * 22050, songSample, songSample };
    ASSERT_TRUE (song.written);
    auto& file = host.model.getFile();
    openLoopingSong (file, song, host.model);
    auto& engineState = file.engineState;
    PlayingCounter counter;
    engineState.addListener (&counter);

    // The program's first output port, connected to the server's first playback port.
    const auto listed = runJackTool ({ "jack_lsp", "--connections" });
    ASSERT_TRUE (listed.has_value());
    juce::String output;

    // Each port on a line of its own, the ports it is connected to indented below it.
    for (const auto& line : juce::StringArray::fromLines (*listed))
        if (output.isEmpty() && ! line.startsWithChar (' ') && ! line.startsWith ("system:") && line.contains (":out"))
            output = line.trim();

    ASSERT_TRUE (output.isNotEmpty()) << *listed;

    engineState.setPlaying (true);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return engineState.getPlayPosition().inSeconds() > 10.3; }, 10000))
        << "the song plays through the server";

    const auto* device = engine.getDeviceManager().getCurrentAudioDevice();

    for (const auto* tool : { "jack_disconnect", "jack_connect" })
    {
        const auto outputsBefore = device->getActiveOutputChannels();
        ASSERT_TRUE (runJackTool ({ tool, output, "system:playback_1" }).has_value()) << tool << " " << output;

        // The device notices on the message thread and restarts with the outputs now connected.
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return device->getActiveOutputChannels() != outputsBefore; }, 10000))
            << tool;

        const double before = engineState.getPlayPosition().inSeconds();
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return engineState.getPlayPosition().inSeconds() > before + 0.3; }, 10000))
            << tool << ": the position goes on from " << before;
        EXPECT_TRUE (engineState.isPlaying()) << tool;
    }

    EXPECT_EQ (counter.stops, 0);
    EXPECT_EQ (host.unusableDeviceReports, 0);
    engineState.setPlaying (false);
    engineState.removeListener (&counter);
    host.requestQuit();
}
} // namespace
} // namespace velmora::Lirado
