#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
class Application;
}

namespace lirado::test
{
/** Writes `seconds` of a mono 16-bit 44.1 kHz sine of `frequencyHz` as a WAV file. */
bool writeSineWav (const juce::File& file, double seconds, double frequencyHz);

/** Writes a project package of an empty song document whose audio is `audio`, carried inside. */
bool writeProjectPackage (const juce::File& package, const juce::File& audio);

/** Puts a song with `id` (32 lower-case hexadecimal digits) into the library in `libraryFolder`: its
    row with the checksum of `audio`, an empty song document and `audio` as its stored copy. The
    database must exist. */
bool seedSong (const juce::File& libraryFolder, const juce::String& id, const juce::File& audio);

/** The location of the audio that the application's document was last asked to open; empty when
    none. [message thread] */
juce::String getOpenedLocation (velmora::Lirado::Application& application);
} // namespace lirado::test
