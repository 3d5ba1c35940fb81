/*
 * Stores the node handle and the name that identify one property.
 */
#include "model/ModelPropertySpec.h"

namespace velmora
{
ModelPropertySpec::ModelPropertySpec (const juce::ValueTree& node, const juce::Identifier& propertyName)
    : tree (node),
      name (propertyName)
{
}
} // namespace velmora
