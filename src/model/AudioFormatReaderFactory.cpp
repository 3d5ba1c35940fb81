#include "model/AudioFormatReaderFactory.h"
#include "model/BackgroundFileWork.h"

#include <juce_cryptography/juce_cryptography.h>

#include <sys/stat.h>

namespace velmora::Lirado
{
juce::String AudioFormatReaderFactory::getChecksumOfFile (const juce::URL& url)
{
    if (! url.isLocalFile())
        return {};

    return getChecksumOfFile (url.getLocalFile());
}

namespace
{
/** A file stream that reads as ended once its question says stop. */
class StoppableInputStream : public juce::FileInputStream
{
public:
    StoppableInputStream (const juce::File& source, const std::function<bool()>& stop) : juce::FileInputStream (source), shouldStop (stop) {}

    int read (void* destination, int maxBytes) override
    {
        if (shouldStop && shouldStop())
            return 0;

        return juce::FileInputStream::read (destination, maxBytes);
    }

private:
    const std::function<bool()>& shouldStop;
};
} // namespace

juce::String AudioFormatReaderFactory::getChecksumOfFile (const juce::File& file)
{
    return Model::getChecksumOfFileUnlessStopped (file, {});
}

juce::String Model::getChecksumOfFileUnlessStopped (const juce::File& file, const std::function<bool()>& shouldStop)
{
    // Only a regular file has a checksum: opening a pipe waits for a writer that may never come, and
    // a device reads for ever.
    struct stat status {};

    if (! file.existsAsFile() || ::stat (file.getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode))
        return {};

    StoppableInputStream in (file, shouldStop);

    // An unreadable file has no checksum: the digest of nothing would make every such file look
    // like one song.
    if (! in.openedOk())
        return {};

    const auto length = in.getTotalLength();
    juce::BufferedInputStream buffered (in, 1 << 16); // the digest reads 512 bytes at a time
    const auto checksum = juce::MD5 (buffered, -1).toHexString();

    // A stop, or a file that changed its length while being read, leaves no checksum.
    if (buffered.getPosition() != length || (shouldStop && shouldStop()))
        return {};

    return checksum;
}
} // namespace velmora::Lirado
