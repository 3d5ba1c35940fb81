// Times what a device switch to another sample rate costs the message thread: the engine graph prepared at
// 44.1 kHz, then at 48 kHz and back, as a device start does (the graph released first, as a stopping device
// leaves it), with the file player's engines made on the message thread or in the background (as the
// application does). The messages that follow each switch are pumped in 1 ms steps (in the background case
// until the engines are in place), and the longest step is shown. Then each node's own prepare.
//
//   device_switch_timing [switches [background]]   (default 8 switches, on the message thread)

#include "engine/EngineProcessor.h"
#include "engine/FilePlayerProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    using namespace velmora::Lirado;
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the graph prepares its nodes on the message thread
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
