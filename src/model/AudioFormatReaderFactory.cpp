#include "model/AudioFormatReaderFactory.h"

#include <juce_cryptography/juce_cryptography.h>

namespace velmora::Lirado
{
juce::String AudioFormatReaderFactory::getChecksumOfFile (const juce::URL& url)
{
    if (! url.isLocalFile())
        return {};

    return getChecksumOfFile (url.getLocalFile());
}

juce::String AudioFormatReaderFactory::getChecksumOfFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);

    // An unreadable file has no checksum: the digest of nothing would make every such file look
    // like one song.
    if (! in.openedOk())
        return {};

    const auto length = in.getTotalLength();
    const auto checksum = juce::MD5 (in, -1).toHexString();

    if (in.getPosition() != length)
        return {};

    return checksum;
}
} // namespace velmora::Lirado
