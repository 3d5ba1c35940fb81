// engine-play FILE.wav [--loop A B] [--device offline|jack]
//
// Plays an audio file for 3 s through the application's engine, as the document model drives it, and
// prints "position <seconds> peak <value>" every 0.5 s: the model's play position and the peak of the
// output level meter. The offline device renders on a real-time thread of its own at the wall clock's
// pace; the jack device plays through the first ports of the JACK server named in JACK_DEFAULT_SERVER.
// At the end it prints "device starts <n>" (the starts of the device seen by the engine's callbacks, the first
// one included) and whether the model still plays, so that a run that fell silent says why.
// Exit status 0 on success, 1 when the device or the file cannot be opened, 2 on a wrong command line.
#include "FakeReaderFactory.h"
#include "OfflineAudioDevice.h"

#include "engine/DeviceHeartbeat.h"
#include "engine/Engine.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "model/Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <optional>

namespace velmora::Lirado
{
namespace
{
/** The application as the engine sees it. */
class PlayerHost final : public EngineHost
{
public:
    explicit PlayerHost (Engine& engineToUse) : engine (engineToUse) { formats.registerBasicFormats(); }

    void addListener (ApplicationContext::Listener* listener) override { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (ApplicationContext::Listener* listener) override { listeners.removeFirstMatchingValue (listener); }
    juce::AudioDeviceManager& getAudioDeviceManager() override { return engine.getDeviceManager(); }
    std::unique_ptr<AudioFormatReaderFactory> createLocalReaderFactory (const juce::URL& location) override
    {
        return LocalAudioFormatReaderFactory::create (formats, location);
    }
    Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commands; }
    void showErrorMessage (const juce::String& message) override { std::fprintf (stderr, "error: %s\n", message.toRawUTF8()); }
    void reportUnusableAudioDevice() override { std::fprintf (stderr, "error: the audio device cannot play\n"); }
    void audioDevicePlaysAgain() override { std::fprintf (stderr, "the audio device plays again\n"); }

    /** Tells the listeners that the program ends, the last registered first. */
    void quit()
    {
        for (int i = listeners.size(); --i >= 0;)
            if (i < listeners.size())
                listeners[i]->applicationQuitRequested();
    }

    Engine& engine;
    juce::UndoManager undo;
    Model::Model model { &undo };
    juce::ApplicationCommandManager commands;
    juce::AudioFormatManager formats;
    juce::Array<ApplicationContext::Listener*> listeners;
};

struct Options
{
    juce::File file;
    std::optional<juce::Range<double>> loop;
    juce::String device { "offline" };
};

std::optional<Options> parse (const juce::StringArray& arguments)
{
    Options options;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (argument == "--loop" && i + 2 < arguments.size())
        {
            const auto start = arguments[i + 1].getDoubleValue(), end = arguments[i + 2].getDoubleValue();

            if (! (start >= 0.0 && end > start))
                return std::nullopt;

            options.loop = juce::Range<double> (start, end);
            i += 2;
        }
        else if (argument == "--device" && i + 1 < arguments.size())
        {
            options.device = arguments[++i];

            if (options.device != "offline" && options.device != "jack")
                return std::nullopt;
        }
        else if (! argument.startsWith ("--") && options.file == juce::File())
        {
            options.file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
        }
        else
        {
            return std::nullopt;
        }
    }

    if (options.file == juce::File())
        return std::nullopt;

    return options;
}

juce::String openDevice (juce::AudioDeviceManager& devices, const juce::String& kind)
{
    if (kind == "offline")
    {
        lirado::test::OfflineDeviceDescription description;
        description.renderOnRealTimeThread = true;
        return lirado::test::openOfflineDevice (devices, 44100.0, 512, { description });
    }

    // The server's own ports belong to its client "system".
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", "system");
    setup.setAttribute ("audioInputDeviceName", "system");
    const auto error = devices.initialise (0, 2, &setup, false);

    if (error.isEmpty() && devices.getCurrentAudioDevice() == nullptr)
        return "no JACK device was opened";

    return error;
}

/** Opens `file` in the model as the song: the whole file visible, the loop (when given) as the looping play
    range, else played from the start to the end. */
juce::String openSong (PlayerHost& host, const Options& options)
{
    // Both readers of the song open the WAV file itself (the application reads a working copy).
    auto factory = std::make_unique<test::FakeReaderFactory> (options.file);
    const auto reader = factory->createWorkingCopyReader();

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->lengthInSamples <= 0)
        return "cannot read " + options.file.getFullPathName();

    const auto length = juce::RelativeTime ((double) reader->lengthInSamples / reader->sampleRate);
    auto& file = host.model.getFile();
    file.setReaderFactory (std::move (factory));
    file.setLoadState (Model::File::State::opening);
    file.length = length;
    file.sampleRate = MusicTheory::Frequency (reader->sampleRate);
    file.numChannels = (int) reader->numChannels;
    file.viewState.zoomBounds = { juce::RelativeTime(), length };
    file.viewState.zoomBoundsPreview = { juce::RelativeTime(), length };

    auto& engineState = file.engineState;
    const auto loop = options.loop.value_or (juce::Range<double> (0.0, length.inSeconds()));
    engineState.isLooping = options.loop.has_value();
    engineState.loopBounds = { juce::RelativeTime (loop.getStart()), juce::RelativeTime (loop.getEnd()) };
    engineState.startPosition = juce::RelativeTime (loop.getStart());
    file.setLoadState (Model::File::State::opened);
    return {};
}

int run (const juce::StringArray& arguments)
{
    const auto options = parse (arguments);

    if (! options.has_value())
    {
        std::fprintf (stderr, "usage: engine-play FILE.wav [--loop A B] [--device offline|jack]\n");
        return 2;
    }

    Engine engine;
    PlayerHost host (engine);
    auto& devices = engine.getDeviceManager();
    DeviceHeartbeat startCounter;
    devices.addAudioCallback (&startCounter);

    if (const auto error = openDevice (devices, options->device); error.isNotEmpty())
    {
        std::fprintf (stderr, "cannot open the %s device: %s\n", options->device.toRawUTF8(), error.toRawUTF8());
        return 1;
    }

    engine.initialise (host);
    const auto meter = devices.getOutputLevelGetter();
    int status = 0;

    if (const auto error = openSong (host, *options); error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        status = 1;
    }
    else
    {
        auto& engineState = host.model.getFile().engineState;
        engineState.setPlaying (true);
        const double startMs = juce::Time::getMillisecondCounterHiRes();

        for (int line = 1; line <= 6; ++line)
        {
            // The message loop runs meanwhile: the engine copies the play position into the model on it.
            double peak = 0.0;
            const double dueMs = startMs + 500.0 * line;

            for (double now = juce::Time::getMillisecondCounterHiRes(); now < dueMs; now = juce::Time::getMillisecondCounterHiRes())
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jlimit (1, 10, (int) (dueMs - now)));
                peak = juce::jmax (peak, meter->getCurrentLevel());
            }

            std::printf ("position %.3f peak %.4f\n", engineState.getPlayPosition().inSeconds(), peak);
            std::fflush (stdout);
        }

        std::fprintf (stderr, "device starts %d, %s\n", (int) startCounter.getStartCount(), engineState.isPlaying() ? "playing" : "stopped");
        engineState.setPlaying (false);
    }

    devices.removeAudioCallback (&startCounter);
    host.quit();
    devices.closeAudioDevice();
    return status;
}
} // namespace
} // namespace velmora::Lirado

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const int status = velmora::Lirado::run (arguments);
    juce::DeletedAtShutdown::deleteAll();
    return status;
}
