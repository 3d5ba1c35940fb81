#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado
{
class FeatureHost;
}

namespace velmora::Lirado::Features::MainView
{
/** Width of the project sidebar, in pixels. */
constexpr int projectSidebarWidth = 238;

/** A new project sidebar for `application`, which the main view feature shows as an overlay.
    The key and time page gets no main view parts yet, so its beat-grid correction has no loop view.
    [message thread; allocates] */
std::unique_ptr<juce::Component> createProjectSidebar (FeatureHost& application);
} // namespace velmora::Lirado::Features::MainView
