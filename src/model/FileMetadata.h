#pragma once

#include "model/ModelObject.h"
#include "model/ModelProperty.h"

namespace velmora::Lirado::Model
{
/** The song's metadata on the "METADATA" node: title, artist, album and cover picture. None of
    them is written into the node until set. [message thread only] */
class FileMetadata : public velmora::ModelObject
{
public:
    /** Binds the four properties to `metadataNode`; writes nothing. [message thread; allocates] */
    FileMetadata (juce::ValueTree metadataNode, juce::UndoManager* undoManager);

    ~FileMetadata() override;

    /** Removes the four properties from the node through the undo history. [message thread] */
    void clear();

    /** Makes the node's properties those of `storedMetadata` through the undo history: properties
        it lacks are removed (all of them when it is invalid), then each of its properties is set.
        [message thread; allocates] */
    void restore (const juce::ValueTree& storedMetadata);

    /** A read-only value showing the artist, followed by " - " and the album when there is one;
        it changes whenever either does. Writing to it does nothing. [message thread; allocates] */
    juce::Value getArtistAndAlbumValue();

    /** Title of the song. Default empty. */
    velmora::ModelProperty<juce::String> trackName;
    /** Artist. Default empty. */
    velmora::ModelProperty<juce::String> artist;
    /** Album. Default empty. */
    velmora::ModelProperty<juce::String> album;
    /** Cover picture as image-file bytes; a stored value that is not binary data reads as empty. */
    velmora::ModelProperty<juce::MemoryBlock> coverArt;
};
} // namespace velmora::Lirado::Model
