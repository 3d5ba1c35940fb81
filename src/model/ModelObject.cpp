#include "model/ModelObject.h"

namespace velmora
{
ModelObject::ModelObject (juce::ValueTree node, juce::UndoManager* undo)
    : tree (std::move (node)),
      undoManager (undo)
{
}

ModelObject::~ModelObject()
{
    // Properties are members of subclasses: they are gone (and unlinked) before this runs.
    jassert (propertiesHeardThroughList == nullptr);
}

void ModelObject::linkPropertyHeardThroughList (PropertyHeardThroughList& link) noexcept
{
    link.next = propertiesHeardThroughList;
    propertiesHeardThroughList = &link;
}

void ModelObject::unlinkPropertyHeardThroughList (PropertyHeardThroughList& link) noexcept
{
    for (auto** slot = &propertiesHeardThroughList; *slot != nullptr; slot = &(*slot)->next)
    {
        if (*slot == &link)
        {
            *slot = link.next;
            return;
        }
    }
}

void ModelObject::rebindTree (const juce::ValueTree& newNode)
{
    tree = newNode;

    for (auto* link = propertiesHeardThroughList; link != nullptr; link = link->next)
        *link->node = newNode;
}

void ModelObject::tellPropertiesHeardThroughList (const juce::Identifier& property)
{
    // One property per name; nothing of the chain is read after it was told, since its listeners
    // may delete this object.
    for (auto* link = propertiesHeardThroughList; link != nullptr; link = link->next)
    {
        if (*link->name == property)
        {
            link->property->valueTreePropertyChanged (tree, property);
            return;
        }
    }
}
} // namespace velmora
