#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora::Lirado
{
/** The reader of the song that `stream` holds, as `formats` opens it; null when none takes it.

    A RIFF WAVE file whose size fields hide sound it holds (AudioFileStructure::findWavSizeRepairs:
    a RIFF size of 0, or a data size of 0 with the sound after it, as a program writing to a pipe
    leaves them) is read by the WAV format through a view of its bytes whose size fields state that
    sound; the reader's stream is that view. Every other file is opened exactly as `formats` opens
    it. Every place that reads a song's audio file opens it here, so that each reads the same frames.
    [any thread; reads the file's chunk headers] */
std::unique_ptr<juce::AudioFormatReader> createSongReader (juce::AudioFormatManager& formats, std::unique_ptr<juce::InputStream> stream);

/** As above, for the file `file`, which only the formats its name belongs to read (as `formats`
    opens a file); null when it cannot be opened or is no regular file, its links followed (a pipe,
    a device or a socket is never opened: the opening of a pipe waits for a writer). [any thread] */
std::unique_ptr<juce::AudioFormatReader> createSongReader (juce::AudioFormatManager& formats, const juce::File& file);
} // namespace velmora::Lirado
