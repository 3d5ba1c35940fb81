#include "features/mainview/ProjectSidebarFactory.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
/** The panel that stands where the project sidebar goes. */
class SidebarPanel : public juce::Component
{
public:
    SidebarPanel() { setOpaque (true); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (0x300001c).darker (0.1f));
        g.setColour (findColour (0x3000002));
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (TRANS ("labelCurrentProject"), getLocalBounds().reduced (12).removeFromTop (30),
                          juce::Justification::centredLeft, 1);
    }
};
} // namespace

std::unique_ptr<juce::Component> createProjectSidebar (FeatureHost&)
{
    return std::make_unique<SidebarPanel>();
}
} // namespace velmora::Lirado::Features::MainView
