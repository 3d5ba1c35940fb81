#pragma once

#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::HelpOverlays
{
/** A framed area of the help overlay over one described component (its target). Keeps the texts
    found for the target when it was created, so that a deleted target leaves its marker in place
    with its texts. [message thread] */
class TooltipClientMarker : public juce::Component
{
public:
    /** Frame thickness in pixels. */
    static constexpr int frameThickness = 3;

    /** A marker of `target` with the texts `Help::findTooltipFor` gives for it (overview included, no
        position). [allocates] */
    TooltipClientMarker (velmora::ApplicationContext& application, juce::Component& target);

    /** The marked component; null once it is deleted. */
    juce::Component* getTarget() const noexcept { return target.getComponent(); }

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getDescription() const noexcept { return description; }

    /** Highlights (frame only, in the highlight colour) or un-highlights the marker and repaints. */
    void setHighlighted (bool shouldBeHighlighted);
    bool isHighlighted() const noexcept { return highlighted; }

    void paint (juce::Graphics& g) override;

private:
    juce::Component::SafePointer<juce::Component> target;
    juce::String title, description;
    velmora::ApplicationContext& app;
    bool highlighted = false;
};
} // namespace velmora::Lirado::Features::HelpOverlays
