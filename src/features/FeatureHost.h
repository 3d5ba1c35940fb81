#pragma once

#include "controllers/ControllerHost.h"
#include "features/FeatureBase.h"
#include "kit/OverlayPlacer.h"

namespace velmora::Lirado
{
/** What the features use of the application object beyond the controllers' calls: the feature list,
    the main window's content area, its kept overlays and top bar, the restart and the help mode's
    tooltip overlay. The application implements it. [message thread] */
class FeatureHost : public ControllerHost
{
public:
    /** The features, in creation order (empty before initialise and after shutdown). */
    virtual juce::OwnedArray<FeatureBase>& getFeatures() = 0;

    /** The first feature whose type is T or derives from it, in creation order; null when none. */
    template <typename T>
    T* getFeature()
    {
        for (auto* feature : getFeatures())
            if (auto* found = dynamic_cast<T*> (feature))
                return found;

        return nullptr;
    }

    /** Shows `component` (not owned; null: nothing) below the main window's top bar, in place of
        what was shown there. */
    virtual void setMainWindowContent (juce::Component* component) = 0;

    /** What the main window shows below its top bar (not owned), or null. */
    virtual juce::Component* getMainWindowContent() = 0;

    /** Empties the main window's content area when it shows `component`; a feature calls it before
        its content goes away. */
    void releaseMainWindowContent (juce::Component* component)
    {
        if (component != nullptr && getMainWindowContent() == component)
            setMainWindowContent (nullptr);
    }

    /** Keeps `token` so that the main window closes its overlay together with its other overlays. */
    virtual void keepOverlay (const velmora::OverlayPlacer::HideToken& token) = 0;

    /** The top bar's bounds in screen coordinates. */
    virtual juce::Rectangle<int> getTopBarScreenBounds() = 0;

    /** Writes the settings, starts the program again with "--restart" and quits. */
    virtual void restart() = 0;

    /** Hides every overlay the main window keeps and shows the help mode's tooltip overlay: its
        automatic-tooltips form when `automaticTooltipsOnly`, else the full help form. Returns its
        token; the default shows nothing and returns an empty token. */
    virtual velmora::OverlayPlacer::HideToken showTooltipOverlay (bool automaticTooltipsOnly)
    {
        juce::ignoreUnused (automaticTooltipsOnly);
        return {};
    }
};
} // namespace velmora::Lirado
