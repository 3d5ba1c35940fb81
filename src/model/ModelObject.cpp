#include "model/ModelObject.h"

namespace velmora
{
ModelObject::ModelObject (juce::ValueTree node, juce::UndoManager* undo)
    : tree (std::move (node)),
      undoManager (undo)
{
}

ModelObject::~ModelObject() = default;
} // namespace velmora
