#pragma once

#include "processors/SongAudioLimits.h"

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** Whether the contents of a song that could not be opened were read and refused. */
enum class SongContents
{
    unknown,             ///< the failure says nothing of the contents
    refused,             ///< they were read, and no reader takes them or they are outside what the program handles
    impossibleWavFormat  ///< they were read, and their WAV format fields cannot be true
};

/** Why `file` cannot even be looked at: the system's reason (such as "Permission denied" for a file in
    a folder the user may not enter) when asking for its details fails for another reason than its
    absence; empty when it exists or simply is not there. [any thread; touches the file system] */
juce::String findWhyUnreachable (const juce::File& file);

/** "Could not open file" (or `key`'s text) with the song's path and, on a line of its own, why, as far
    as the file system tells: out of reach (the system's reason), not found, not readable, or (when `contents` says so) not audio that the
    program decodes, a WAV sample format that it does not read, or a WAV format that cannot be true.
    [any thread; reads the file's first bytes] */
juce::String makeSongNotOpenedMessage (const char* key, const juce::URL& song, SongContents contents);

/** What the program says of `song` when its song check gives `verdict` (anything but accepted; no reader
    at all counts as refused): the sample-rate text for too low a rate, else the path and the reason.
    The program and the tools that run its check print this alike. [any thread; reads the file's first
    bytes] */
juce::String makeSongRefusedMessage (SongAudioLimits::Verdict verdict, const juce::URL& song);
} // namespace velmora::Lirado
