/*
 * Builds the localised text shown when a song cannot be opened. A verdict of the song check is
 * reduced to a SongContents value, then the path is probed from outermost cause to innermost:
 * reachable, present, readable, regular, and last its contents. The first cause that applies
 * supplies the reason line, and without one the message ends at the path.
 */
#include "library/SongRefusal.h"

#include "library/LocalAudioFormatReaderFactory.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora::Lirado
{
juce::String findWhyUnreachable (const juce::File& file)
{
    struct stat info {};

    // ENOENT gives an empty result, so callers must test for existence themselves; errno is read
    // only after stat has failed.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0 || errno == ENOENT)
        return {};

    return std::strerror (errno);
}

juce::String makeSongNotOpenedMessage (const char* key, const juce::URL& song, SongContents contents)
{
    auto message = juce::translate (key);

    if (song.isEmpty())
        return message;

    if (! song.isLocalFile())
        return message + ": " + song.toString (false);

    const auto file = song.getLocalFile();
    message << ": " << file.getFullPathName();

    // This test comes first because a file in a folder the user may not enter also fails exists()
    // and would be reported as not found.
    if (const auto unreachable = findWhyUnreachable (file); unreachable.isNotEmpty())
        message << "\n" << unreachable;
    else if (! file.exists())
        message << "\n" << juce::translate ("errorFileNotFound");
    else if (file.isDirectory() || ::access (file.getFullPathName().toRawUTF8(), R_OK) != 0)
        message << "\n" << juce::translate ("errorFileNotReadable");
    else if (! LocalAudioFormatReaderFactory::isRegularFile (file))
        message << "\n" << juce::translate ("errorFileNotRegular");
    else if (contents != SongContents::unknown)
    {
        // The same reason as the tools that run the program's song check give: a WAV file's format
        // chunk says which sample format it is.
        const auto verdict = contents == SongContents::impossibleWavFormat ? SongAudioLimits::Verdict::impossibleWavFormat
                                                                           : SongAudioLimits::Verdict::refused;
        // Opened only after the regular-file test, since opening a pipe could block until a writer
        // appears.
        juce::FileInputStream stream (file);
        message << "\n" << (stream.openedOk() ? SongAudioLimits::describeRefusal (verdict, stream) : juce::translate ("errorFileNotDecodable"));
    }

    return message;
}

juce::String makeSongRefusedMessage (SongAudioLimits::Verdict verdict, const juce::URL& song)
{
    if (verdict == SongAudioLimits::Verdict::sampleRateTooLow)
        return juce::translate ("errorCouldNotOpenFileSampleRate").replace ("%", juce::String ((int) SongAudioLimits::minimumSampleRate));

    return makeSongNotOpenedMessage ("errorCouldNotOpenFile", song,
                                     verdict == SongAudioLimits::Verdict::impossibleWavFormat ? SongContents::impossibleWavFormat : SongContents::refused);
}
} // namespace velmora::Lirado
