/*
 * Creates the sidebar as a plain component, so that callers need not know its class, and ties the
 * two width constants together at compile time.
 */
#include "features/mainview/ProjectSidebarFactory.h"

#include "features/FeatureHost.h"
#include "features/mainview/ProjectSidebar.h"

namespace velmora::Lirado::Features::MainView
{
std::unique_ptr<juce::Component> createProjectSidebar (FeatureHost& application, MainViewShellParts& shellParts)
{
    static_assert (ProjectSidebar::width == projectSidebarWidth);
    return std::make_unique<ProjectSidebar> (application, shellParts);
}
} // namespace velmora::Lirado::Features::MainView
