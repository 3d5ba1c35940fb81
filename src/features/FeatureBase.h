#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** Base of the seven features. A feature owns a piece of user interface, the commands that show or
    switch it and the listeners that put it on screen when the model says so. The application creates
    the features, registers the commands of each feature's command target and then initialises every
    feature once. [message thread] */
class FeatureBase
{
public:
    virtual ~FeatureBase() = default;

    /** Called once on every feature after all features were created and added; does nothing by
        default. */
    virtual void initialise() {}

    /** The feature's command target (not owned), or null before `setCommandTarget`. */
    juce::ApplicationCommandTarget* getCommandTarget() const noexcept { return commandTarget; }

    /** Makes `target` (not owned; must outlive this feature's registration) the feature's target. */
    void setCommandTarget (juce::ApplicationCommandTarget* target) noexcept { commandTarget = target; }

private:
    juce::ApplicationCommandTarget* commandTarget = nullptr;
};
} // namespace velmora::Lirado
