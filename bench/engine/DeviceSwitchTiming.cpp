// Times what a device switch to another sample rate costs the message thread: the engine graph prepared at
// 44.1 kHz, then at 48 kHz and back, as a device start does (the graph released first, as a stopping device
// leaves it), with the file player's engines made on the message thread or in the background (as the
// application does). The messages that follow each switch are pumped in 1 ms steps (in the background case
// until the engines are in place), and the longest step is shown. Then each node's own prepare.
//
//   device_switch_timing [switches [background]]   (default 8 switches, on the message thread)
//
// With `types`, the whole switch of device type as the preferences make it: the graph plays through the
// application's device manager, and its device type goes from an offline device at 44.1 kHz to a JACK
// dummy server at 48 kHz (started here) and back, each through the manager's openDevice (the JACK device
// listed and made on the manager's thread, then the old device closed, the new one opened and started and
// the graph prepared on the message thread). The messages are pumped in 1 ms steps until the device is
// open and for half a second after; the longest step is the longest the window was held.
//
//   device_switch_timing types [switches [background]]

#include "JackTestServer.h"
#include "OfflineAudioDevice.h"
#include "engine/DeviceManager.h"
#include "engine/EngineProcessor.h"
#include "engine/FilePlayerProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
/** Pumps the message loop for `ms` milliseconds in 1 ms steps; the longest step in milliseconds. */
double longestPumpOver (double ms)
{
    auto* messages = juce::MessageManager::getInstance();
    const double endMs = juce::Time::getMillisecondCounterHiRes() + ms;
    double longest = 0.0;

    while (juce::Time::getMillisecondCounterHiRes() < endMs)
    {
        const double startMs = juce::Time::getMillisecondCounterHiRes();
        messages->runDispatchLoopUntil (1);
        longest = std::max (longest, juce::Time::getMillisecondCounterHiRes() - startMs);
    }

    return longest;
}

int switchDeviceTypes (int switches, bool background)
{
    using namespace velmora::Lirado;
    lirado::test::JackTestServer server (48000, 512);

    if (! server.isRunning())
    {
        std::fprintf (stderr, "the JACK dummy server did not start:\n%s\n", server.getOutput().toRawUTF8());
        return 1;
    }

    // The system's device types (JACK among them) are listed first: once a type has been added by hand,
    // the manager makes none of its own.
    DeviceManager devices;
    (void) devices.getAvailableDeviceTypes();
    lirado::test::OfflineDeviceDescription offline;
    offline.renderOnRealTimeThread = true;

    if (const auto error = lirado::test::openOfflineDevice (devices, 44100.0, 512, { offline }); error.isNotEmpty())
    {
        std::fprintf (stderr, "the offline device did not open: %s\n", error.toRawUTF8());
        return 1;
    }

    const auto offlineType = devices.getCurrentAudioDeviceType();
    EngineProcessor graph;
    graph.getFilePlayer().setPreparesInBackground (background);
    juce::AudioProcessorPlayer player;
    player.setProcessor (&graph);
    devices.addAudioCallback (&player);
    (void) longestPumpOver (500.0);
    int failures = 0;

    for (int i = 0; i < switches; ++i)
    {
        ControllerEngine::AudioDeviceRequest request;
        request.typeName = i % 2 == 0 ? juce::String ("JACK") : offlineType;
        request.inputChannelsNeeded = 0;
        bool done = false;
        juce::String error;
        const double startMs = juce::Time::getMillisecondCounterHiRes();
        devices.openDevice (request, [&] (const juce::String& e) { error = e; done = true; });
        double longestMs = juce::Time::getMillisecondCounterHiRes() - startMs;
        auto* messages = juce::MessageManager::getInstance();

        for (int pumps = 0; ! done && pumps < 10000; ++pumps)
        {
            const double pumpStartMs = juce::Time::getMillisecondCounterHiRes();
            messages->runDispatchLoopUntil (1);
            longestMs = std::max (longestMs, juce::Time::getMillisecondCounterHiRes() - pumpStartMs);
        }

        const double openedMs = juce::Time::getMillisecondCounterHiRes() - startMs;
        longestMs = std::max (longestMs, longestPumpOver (500.0));
        auto* device = devices.getCurrentAudioDevice();
        const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
        std::printf ("switch %2d to %-8s (%5.0f Hz): open after %7.2f ms; the message thread's longest stall %7.2f ms\n",
                     i + 1, request.typeName.toRawUTF8(), rate, openedMs, longestMs);

        if (! done || error.isNotEmpty() || device == nullptr || devices.getCurrentAudioDeviceType() != request.typeName)
        {
            std::fprintf (stderr, "switch %d: %s\n", i + 1, error.toRawUTF8());
            ++failures;
        }
    }

    devices.removeAudioCallback (&player);
    player.setProcessor (nullptr);
    devices.closeAudioDevice();
    return failures > 0 ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace velmora::Lirado;
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the graph prepares its nodes on the message thread

    if (argc > 1 && std::strcmp (argv[1], "types") == 0)
        return switchDeviceTypes (argc > 2 ? std::clamp (std::atoi (argv[2]), 1, 100) : 6,
                                  argc > 3 && std::strcmp (argv[3], "background") == 0);

    const int switches = argc > 1 ? std::clamp (std::atoi (argv[1]), 1, 100) : 8;
    const bool background = argc > 2 && std::strcmp (argv[2], "background") == 0;
    constexpr int blockSize = 512;
    auto* messages = juce::MessageManager::getInstance();

    EngineProcessor graph;
    graph.getFilePlayer().setPreparesInBackground (background);
    graph.prepareToPlay (44100.0, blockSize);

    for (int i = 0; i < switches; ++i)
    {
        const double rate = i % 2 == 0 ? 48000.0 : 44100.0;
        graph.releaseResources();
        const double startMs = juce::Time::getMillisecondCounterHiRes();
        graph.prepareToPlay (rate, blockSize);
        const double endMs = juce::Time::getMillisecondCounterHiRes();
        std::printf ("switch %2d to %5.0f Hz: prepare on the message thread %7.2f ms", i + 1, rate, endMs - startMs);

        // Long enough for the engines to be made; then the messages that follow the switch (the one that
        // puts the engines in place among them), each pump of the loop timed, the longest shown.
        juce::Thread::sleep (500);
        double longestPumpMs = 0.0;
        int pumps = 0;

        do
        {
            const double pumpStartMs = juce::Time::getMillisecondCounterHiRes();
            messages->runDispatchLoopUntil (1);
            longestPumpMs = std::max (longestPumpMs, juce::Time::getMillisecondCounterHiRes() - pumpStartMs);
        } while (++pumps < 100 && graph.getFilePlayer().isPreparingInBackground());

        std::printf (", then the messages: longest %5.2f ms in %d pumps of 1 ms", longestPumpMs, pumps);

        std::printf ("\n");
    }

    graph.releaseResources();
    graph.getFilePlayer().setPreparesInBackground (false);
    std::printf ("\nnode prepare (ms)          44100    48000\n");

    for (auto* node : graph.getNodes())
    {
        auto* processor = node->getProcessor();
        double ms[2] {};

        for (int r = 0; r < 2; ++r)
        {
            const double rate = r == 0 ? 44100.0 : 48000.0;
            processor->releaseResources();
            const double startMs = juce::Time::getMillisecondCounterHiRes();
            processor->prepareToPlay (rate, blockSize);
            ms[r] = juce::Time::getMillisecondCounterHiRes() - startMs;
        }

        processor->releaseResources();
        std::printf ("%2u %-20s %8.2f %8.2f\n", node->nodeID.uid, processor->getName().toRawUTF8(), ms[0], ms[1]);
    }

    return 0;
}
