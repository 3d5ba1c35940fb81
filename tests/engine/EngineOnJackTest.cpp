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

    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", "system");
    setup.setAttribute ("audioInputDeviceName", "system");
    ASSERT_EQ (engine.getDeviceManager().initialise (1, 2, &setup, false), juce::String());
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
    file.setReaderFactory (std::make_unique<test::FakeReaderFactory> (song.file));
    lirado::test::openTestSong (host.model);
    file.viewState.zoomBounds = { juce::RelativeTime (0.0), juce::RelativeTime (60.0) };
    auto& engineState = file.engineState;
    engineState.loopBounds = { juce::RelativeTime (10.0), juce::RelativeTime (40.0) };
    engineState.startPosition = juce::RelativeTime (10.0);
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
} // namespace
} // namespace velmora::Lirado
