// Exports a loop of a WAV song through the audio-loop exporter, as the program does, and prints the number of
// frames written last.
//
//   loop_export <song.wav> <out.wav> --loop A B [--stretch S] [--semitones N] [--focus]
//   (A, B: loop start and end in seconds; S: duration factor, default 1; N: transposition, default 0;
//    --focus: through the focus processor, everything selected)

#include "FakeReaderFactory.h"
#include "engine/AudioLoopExporter.h"
#include "kit/EnglishTranslations.h"

#include <cmath>
#include <cstdio>

namespace
{
int usage()
{
    std::fprintf (stderr, "usage: loop_export <song.wav> <out.wav> --loop A B [--stretch S] [--semitones N] [--focus]\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace velmora::Lirado;
    const juce::ScopedJuceInitialiser_GUI juce;
    installEnglishTranslations();

    if (argc < 3)
        return usage();

    const auto song = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    AudioLoopExportSettings settings;
    bool hasLoop = false;

    for (int i = 3; i < argc; ++i)
    {
        const juce::String option (argv[i]);

        if (option == "--loop" && i + 2 < argc)
        {
            settings.loopStartInSeconds = juce::String (argv[i + 1]).getDoubleValue();
            settings.loopEndInSeconds = juce::String (argv[i + 2]).getDoubleValue();
            hasLoop = true;
            i += 2;
        }
        else if (option == "--stretch" && i + 1 < argc)
        {
            settings.stretchFactor = juce::String (argv[++i]).getFloatValue();
        }
        else if (option == "--semitones" && i + 1 < argc)
        {
            settings.pitchFactor = std::pow (2.0f, juce::String (argv[++i]).getFloatValue() / 12.0f);
        }
        else if (option == "--focus")
        {
            settings.isFocusEnabled = true;
        }
        else
        {
            return usage();
        }
    }

    if (! hasLoop || ! (settings.loopEndInSeconds > settings.loopStartInSeconds) || ! (settings.stretchFactor > 0.0f))
        return usage();

    test::FakeReaderFactory factory (song);

    if (auto reader = factory.createWorkingCopyReader())
        settings.sampleRateInHz = reader->sampleRate;

    settings.readerFactory = &factory;

    AudioLoopExporter exporter;
    const auto result = exporter.run ([settings] { return settings; }, target, {});

    if (result.failed())
    {
        std::fprintf (stderr, "%s\n", result.getErrorMessage().toRawUTF8());
        return 1;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> written (wav.createReaderFor (target.createInputStream().release(), true));

    if (written == nullptr)
    {
        std::fprintf (stderr, "cannot read back %s\n", target.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("frames written: %lld\n", static_cast<long long> (written->lengthInSamples));
    return 0;
}
