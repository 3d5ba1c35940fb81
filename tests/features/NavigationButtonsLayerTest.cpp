/*
 * Checks a layer of six scroll and resize buttons: child order, exact bounds, mouse pass-through,
 * hiding in correction mode and the path from a click to a performed command. The expected
 * coordinates follow from the 800 x 400 px given to the layer in the fixture's constructor. The
 * click test feeds raw mouse events to a real window peer, then pumps messages until both the
 * command manager's listener and the context's own record hold the command.
 */
#include "TimelineTestSupport.h"

#include "MessagePump.h"
#include "features/mainview/NavigationButtonsLayer.h"

namespace
{
using velmora::Lirado::Features::MainView::NavigationButtonsLayer;

struct InvocationRecorder : juce::ApplicationCommandManagerListener
{
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override { invoked.push_back (info.commandID); }
    void applicationCommandListChanged() override {}
    std::vector<int> invoked;
};

struct NavigationButtonsLayerTest : timeline_test::TimelineFixture
{
    NavigationButtonsLayerTest() { layer.setBounds (0, 0, 800, 400); }

    NavigationButtonsLayer layer { context };
};

TEST_F (NavigationButtonsLayerTest, SixButtonsInTableOrderAtTheirSizes)
{
    juce::StringArray names;
    for (auto* child : layer.getChildren())
        names.add (child->getName());
    EXPECT_EQ (names, juce::StringArray ({ "ScrollLeft", "ScrollRight", "ExpandLeft", "ExpandRight", "ReduceLeft", "ReduceRight" }));

    // Outer column: 18 px spacer, then three equal parts of 382 px; the scroll row is the second.
    const auto scrollRowTop = 18.0 + 382.0 / 3.0;
    // Half of a 382 / 3 px row is 382 / 6, so the centre lies at 18 + 127.33 + 63.67 = 209 px.
    const auto scrollRowCentre = scrollRowTop + 382.0 / 6.0;

    for (const auto* name : { "ScrollLeft", "ScrollRight" })
    {
        SCOPED_TRACE (name);
        const auto bounds = layer.getButton (name)->getBounds();
        EXPECT_EQ (bounds.getWidth(), 60);
        EXPECT_GE (bounds.getHeight(), 60);
        EXPECT_NEAR (bounds.getCentreY(), scrollRowCentre, 1.0);
    }
    EXPECT_EQ (layer.getButton ("ScrollLeft")->getX(), 0);
    EXPECT_EQ (layer.getButton ("ScrollRight")->getRight(), 800);

    // The resize row: 54 px high, 5 px above the bottom; 48 px buttons at both ends.
    struct Case
    {
        const char* name;
        int x;
    };
    // Listed by row, not by child order: from the left 0 and 48, then 704 and 752, each with its
    // top at 341. The expand buttons take the outer edges.
    for (const auto c : { Case { "ExpandLeft", 0 }, Case { "ReduceLeft", 48 }, Case { "ReduceRight", 800 - 96 }, Case { "ExpandRight", 800 - 48 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (layer.getButton (c.name)->getBounds(), juce::Rectangle<int> (c.x, 400 - 5 - 54, 48, 54));
    }

    // Both start as the opposite of what is expected, so a call that wrote nothing would fail.
    bool layerTakesClicks = true, childrenTakeClicks = false;
    layer.getInterceptsMouseClicks (layerTakesClicks, childrenTakeClicks);
    EXPECT_FALSE (layerTakesClicks);
    EXPECT_TRUE (childrenTakeClicks);
}

TEST_F (NavigationButtonsLayerTest, HiddenInCorrectionMode)
{
    layer.setVisible (true);
    file().editState.isInCorrectionMode = true;
    EXPECT_FALSE (layer.isVisible());
    file().editState.isInCorrectionMode = false;
    EXPECT_TRUE (layer.isVisible());
}

TEST_F (NavigationButtonsLayerTest, ClickingExpandRightInvokesItsCommand)
{
    InvocationRecorder recorder;
    context.commandManager.addListener (&recorder);

    // A component has a peer only while it is on the desktop, and the events below enter through
    // that peer.
    layer.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    layer.setVisible (true);
    auto* peer = layer.getPeer();
    ASSERT_NE (peer, nullptr);

    auto* button = layer.getButton ("ExpandRight");
    const auto centre = button->getBounds().getCentre().toFloat();
    juce::int64 time = 1000;
    // A move without buttons, a press and a release make one click, at times 1100, 1200 and 1300.
    for (const auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time += 100);

    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! recorder.invoked.empty() && ! context.performed.empty(); }, 3000));
    EXPECT_EQ (recorder.invoked, std::vector<int> ({ 100052 }));
    EXPECT_EQ (context.performed, std::vector<int> ({ 100052 }));

    // The button's tooltip is the command's description with its key presses.
    EXPECT_TRUE (button->getTooltip().startsWith ("cmdDescription100052"));

    // The manager holds a plain pointer to the recorder, so it must be removed before the recorder
    // leaves scope.
    context.commandManager.removeListener (&recorder);
    layer.removeFromDesktop();
}
} // namespace
