#include "features/mainview/ProjectSidebarFactory.h"

#include "features/FeatureHost.h"
#include "features/mainview/ProjectSidebar.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
/** The main view's parts as the key and time page sees them until the main view hands out its own:
    no loop view and no play bar, so the beat-grid correction has nothing to draw on. */
class NoShellParts : public MainViewShellParts
{
public:
    juce::Component* getLoopViewContent() override { return nullptr; }
    juce::Rectangle<int> getPlayButtonScreenBounds() override { return {}; }
    juce::Rectangle<int> getMetronomeButtonScreenBounds() override { return {}; }
};
} // namespace

std::unique_ptr<juce::Component> createProjectSidebar (FeatureHost& application)
{
    static NoShellParts noShellParts;
    static_assert (ProjectSidebar::width == projectSidebarWidth);
    return std::make_unique<ProjectSidebar> (application, noShellParts);
}
} // namespace velmora::Lirado::Features::MainView
