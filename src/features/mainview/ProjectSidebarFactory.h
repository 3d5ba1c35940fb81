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

class MainViewShellParts;

/** A new project sidebar for `application`, which the main view feature shows as an overlay; its key
    and time page finds the loop view and the play bar through `shellParts` (which must outlive it).
    [message thread; allocates] */
std::unique_ptr<juce::Component> createProjectSidebar (FeatureHost& application, MainViewShellParts& shellParts);
} // namespace velmora::Lirado::Features::MainView
