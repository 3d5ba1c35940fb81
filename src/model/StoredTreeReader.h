#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora::Lirado::Model
{
/** Reads value trees from stored files that may be damaged or crafted: a bounded alternative to
    juce::ValueTree::readFromStream, which trusts the counts and sizes it finds (a binary value
    allocates whatever size it states, a property count may loop billions of times).

    The data is first brought into memory, decompressed when asked, up to a size limit; the tree
    is then read with every count and size checked against the bytes that remain, and the nesting
    depth bounded. Anything truncated, oversized, of an unknown value kind or followed by stray
    bytes gives an invalid tree. [any thread; allocates at most about the limit] */
class StoredTreeReader
{
public:
    /** Limits of one read. */
    struct Limits
    {
        /** Most bytes the (decompressed) tree may take. */
        size_t maximumBytes = 64 * 1024 * 1024;
        /** Deepest nesting of nodes and of arrays inside values. */
        int maximumDepth = 64;
    };

    /** Reads `in` to its end (at most limits.maximumBytes + 1 bytes) and parses the tree.
        An invalid tree when the data is larger than the limit or not a valid tree. */
    static juce::ValueTree readFromStream (juce::InputStream& in, Limits limits);

    /** Decompresses gzip or zlib data from `in` (stopping past limits.maximumBytes) and parses
        the tree. An invalid tree when the data is not compressed, too large or not a valid tree. */
    static juce::ValueTree readFromGZIPStream (juce::InputStream& in, Limits limits);

    /** Parses a tree from `size` bytes at `data`; the whole block must be exactly one tree. */
    static juce::ValueTree readFromData (const void* data, size_t size, Limits limits);
};
} // namespace velmora::Lirado::Model
