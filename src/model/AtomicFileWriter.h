#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::Lirado::Model
{
/** Replaces a file only with complete content: the content goes into a temporary file beside the
    target, is flushed and checked, and only then is renamed over the target. A failed or partial
    write leaves the previous file as it was. [any thread; blocks on the file system] */
class AtomicFileWriter
{
public:
    /** Fills the stream; returns false when it could not write everything it meant to. */
    using Writer = std::function<bool (juce::OutputStream&)>;

    /** Writes `target` through `writer`. True only when the writer succeeded, the stream
        reported no error after flushing and the temporary file replaced the target. */
    static bool write (const juce::File& target, const Writer& writer);
};
} // namespace velmora::Lirado::Model
