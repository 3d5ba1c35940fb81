#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Work on stored files that runs on worker threads: writing a captured project document and hashing
// an audio file with a way to stop.

namespace velmora::Lirado::Model
{
/** Writes a copy taken by `File::writeVersionStamp` as a project document into `out` (not
    deleted): serialised and gzip-compressed. Returns false when the stream reported a failed write.
    [any thread, as long as nothing else touches `stamped`; allocates; blocks on the stream] */
bool writeStampedProjectDocument (const juce::ValueTree& stamped, juce::OutputStream& out);

/** The MD5 of the contents of `file` as 32 lower-case hexadecimal digits, read in blocks with
    `shouldStop` asked before each: empty when it answers true, or when the file cannot be read
    whole. [any thread; reads up to the whole file] */
juce::String getChecksumOfFileUnlessStopped (const juce::File& file, const std::function<bool()>& shouldStop);
} // namespace velmora::Lirado::Model
