#pragma once

#include <juce_core/juce_core.h>

/** Names of the model's root node, the song document's node, its metadata, its audio-file
    properties and the stamps of a project document. Each C++ name equals the text stored in project
    files, so renaming one changes the file format. */
namespace velmora::Lirado::Model::DocumentIDs
{
#define LIRADO_DOCUMENT_DECLARE_ID(name) inline const juce::Identifier name { #name };

LIRADO_DOCUMENT_DECLARE_ID (LIRADO)
LIRADO_DOCUMENT_DECLARE_ID (FILE)
LIRADO_DOCUMENT_DECLARE_ID (fileTransientValues)
LIRADO_DOCUMENT_DECLARE_ID (libraryId)
LIRADO_DOCUMENT_DECLARE_ID (notSaved)
LIRADO_DOCUMENT_DECLARE_ID (sampleRate)
LIRADO_DOCUMENT_DECLARE_ID (numChannels)
LIRADO_DOCUMENT_DECLARE_ID (length)
LIRADO_DOCUMENT_DECLARE_ID (audioFileSize)
LIRADO_DOCUMENT_DECLARE_ID (audioFileModified)
LIRADO_DOCUMENT_DECLARE_ID (app)
LIRADO_DOCUMENT_DECLARE_ID (appVersion)
LIRADO_DOCUMENT_DECLARE_ID (fileVersion)

// Metadata.
LIRADO_DOCUMENT_DECLARE_ID (METADATA)
LIRADO_DOCUMENT_DECLARE_ID (trackName)
LIRADO_DOCUMENT_DECLARE_ID (artist)
LIRADO_DOCUMENT_DECLARE_ID (album)
LIRADO_DOCUMENT_DECLARE_ID (coverArt)

#undef LIRADO_DOCUMENT_DECLARE_ID
} // namespace velmora::Lirado::Model::DocumentIDs
