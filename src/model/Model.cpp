/*
 * Creates the root node and builds settings, file and mixer on its children.
 */
#include "model/Model.h"

#include "model/DocumentIdentifiers.h"
#include "model/SettingsIdentifiers.h"
#include "model/StateIdentifiers.h"

namespace velmora::Lirado::Model
{
// The base is initialised before the members, so getTree() already holds the root when they fetch
// their nodes.
Model::Model (juce::UndoManager* undo)
    : ModelObject (juce::ValueTree (DocumentIDs::LIRADO), undo),
      settings (getTree().getOrCreateChildWithName (SettingsIDs::SETTINGS, nullptr), undo),
      file (getTree().getOrCreateChildWithName (DocumentIDs::FILE, nullptr), undo),
      mixer (getTree().getOrCreateChildWithName (StateIDs::MIXER, nullptr), undo)
{
}

Model::~Model() = default;
} // namespace velmora::Lirado::Model
