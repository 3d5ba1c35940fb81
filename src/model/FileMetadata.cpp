/*
 * Binds the song's title, artist, album and cover to one tree node and derives a combined artist
 * and album text from two of them. The combined text is worked out on each read, so there is no
 * second copy to keep in step with the node.
 */
#include "model/FileMetadata.h"

#include "model/DocumentIdentifiers.h"
#include "model/ModelPropertyListener.h"

namespace velmora::Lirado::Model
{
namespace
{
// Value source of "artist - album" that follows both properties and ignores writes.
class ArtistAndAlbumSource : public juce::Value::ValueSource,
                             private velmora::ModelPropertyListener
{
public:
    explicit ArtistAndAlbumSource (FileMetadata& metadataToShow) : metadata (metadataToShow)
    {
        listenTo (metadata.artist, metadata.album);
    }

    juce::var getValue() const override
    {
        const auto album = metadata.album.get();
        return album.isEmpty() ? metadata.artist.get() : metadata.artist.get() + " - " + album;
    }

    void setValue (const juce::var&) override {}

private:
    // Passing true sends the message synchronously, so a Value showing this text is told before
    // the property's change notification returns.
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { sendChangeMessage (true); }

    // Not owned: the metadata object must outlive every Value that still refers to this source.
    FileMetadata& metadata;
};
} // namespace

FileMetadata::FileMetadata (juce::ValueTree metadataNode, juce::UndoManager* undo)
    : ModelObject (std::move (metadataNode), undo),
      trackName (getTree(), DocumentIDs::trackName, undo),
      artist (getTree(), DocumentIDs::artist, undo),
      album (getTree(), DocumentIDs::album, undo),
      coverArt (getTree(), DocumentIDs::coverArt, undo)
{
}

FileMetadata::~FileMetadata() = default;

void FileMetadata::clear()
{
    trackName.resetToDefault();
    artist.resetToDefault();
    album.resetToDefault();
    coverArt.resetToDefault();
}

void FileMetadata::restore (const juce::ValueTree& storedMetadata)
{
    getTree().copyPropertiesFrom (storedMetadata, getUndoManager());
}

juce::Value FileMetadata::getArtistAndAlbumValue()
{
    // The Value holds the source by reference count, so the source is deleted with the last Value
    // sharing it.
    return juce::Value (new ArtistAndAlbumSource (*this));
}
} // namespace velmora::Lirado::Model
