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

/** The page last chosen in the project sidebar of the open song. Each opening builds a new sidebar,
    and the view-state controller puts "isProjectSidebarEditPageShowing" back to the info page
    whenever the sidebar opens or closes; the sidebar's owner keeps this across openings, so that a
    sidebar opened by the plain toggle comes back on the page the user left it on, and forgets it with
    the song. [message thread] */
struct ProjectSidebarPageMemory
{
    bool editPageChosen = false;
};

/** A new project sidebar for `application`, which the main view feature shows as an overlay; its key
    and time page finds the loop view and the play bar through `shellParts`, and it keeps its page in
    `pageMemory` (both must outlive it). [message thread; allocates] */
std::unique_ptr<juce::Component> createProjectSidebar (FeatureHost& application, MainViewShellParts& shellParts,
                                                       ProjectSidebarPageMemory& pageMemory);
} // namespace velmora::Lirado::Features::MainView
