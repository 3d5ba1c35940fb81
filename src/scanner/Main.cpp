#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

/** Sondex examines one plug-in at a time on behalf of Lirado. Until scanning is in place it accepts
    no work: it reports that and exits with status 1. */
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::ignoreUnused (argc, argv);
    std::cerr << "Sondex: no plug-in format is supported yet" << std::endl;
    return 1;
}
