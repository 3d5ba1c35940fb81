#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** Base of the seven features. [message thread] */
class FeatureBase
{
public:
    virtual ~FeatureBase() = default;

    /** Called once all features exist and have registered their commands. */
    virtual void initialise() {}

    /** The feature's command target, or null. */
    virtual juce::ApplicationCommandTarget* getCommandTarget() { return nullptr; }
};
} // namespace velmora::Lirado
