#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Work on stored files that runs on worker threads: writing a captured project document and hashing
// an audio file with a way to stop.

namespace velmora::Lirado::Model
{
/** A project document stamped for saving, taken on the message thread without copying what is
    large (`File::takeStampedDocument`): the tree is a copy of everything but the analysis steps'
    stored states, which are held as they are in the live document. Those nodes are never changed
    in place (a change puts a new node in their place), so they may be read on the writer's thread
    while the live document goes on. */
class StampedDocument
{
public:
    StampedDocument() = default;
    StampedDocument (juce::ValueTree stampedTree, juce::ValueTree resultsNodeInTree, juce::Array<juce::ValueTree> sharedStoredStates);

    /** False for a document that was never taken. */
    bool isValid() const { return tree.isValid(); }

    /** The whole stamped tree, stored states copied in. [any thread; allocates] */
    juce::ValueTree toTree() const;

    /** Serialises the whole stamped tree into `out` as juce::ValueTree::writeToStream would, the
        stored states read where they are. [any thread; allocates] */
    void writeToStream (juce::OutputStream& out) const;

private:
    juce::ValueTree tree;
    /** The node in `tree` whose children are `storedStates`; invalid when there is none. */
    juce::ValueTree resultsNode;
    juce::Array<juce::ValueTree> storedStates;
};

/** Writes a copy taken by `File::writeVersionStamp` as a project document into `out` (not
    deleted): serialised and gzip-compressed. Returns false when the stream reported a failed write.
    [any thread, as long as nothing else touches `stamped`; allocates; blocks on the stream] */
bool writeStampedProjectDocument (const juce::ValueTree& stamped, juce::OutputStream& out);

/** The same for a document taken by `File::takeStampedDocument`. */
bool writeStampedProjectDocument (const StampedDocument& stamped, juce::OutputStream& out);

/** The MD5 of the contents of `file` as 32 lower-case hexadecimal digits, read in blocks with
    `shouldStop` asked before each: empty when it answers true, when the file cannot be read
    whole, or when it is no regular file (a pipe, a device, a socket: nothing of it is opened).
    [any thread; reads up to the whole file] */
juce::String getChecksumOfFileUnlessStopped (const juce::File& file, const std::function<bool()>& shouldStop);
} // namespace velmora::Lirado::Model
