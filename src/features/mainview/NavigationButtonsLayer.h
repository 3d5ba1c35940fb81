#pragma once

#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado::Features::MainView
{
/** Six command buttons over the loop view: move the loop left or right, expand or reduce it at
    either end. Hidden in beat-grid correction mode. The layer itself takes no clicks; its buttons
    do. [message thread] */
class NavigationButtonsLayer : public juce::Component
{
public:
    /** The buttons' names, in child order: "ScrollLeft", "ScrollRight", "ExpandLeft",
        "ExpandRight", "ReduceLeft", "ReduceRight". */
    static const juce::StringArray buttonNames;

    /** The buttons, bound to `application`'s command manager. [allocates] */
    explicit NavigationButtonsLayer (velmora::ApplicationContext& application);
    ~NavigationButtonsLayer() override;

    /** The button named `name`, or null. */
    juce::Button* getButton (const juce::String& name) const;

    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (NavigationButtonsLayer)
};
} // namespace velmora::Lirado::Features::MainView
