/*
 * Tests two main-view components against the song the fixture opens: one reads bar numbers back
 * from the strip's child labels, the other sends a synthetic click through a window peer and looks
 * for the resulting command in the log.
 */
#include "FrameTestSupport.h"

#include "MessagePump.h"
#include "features/mainview/BeatMarks.h"
#include "features/mainview/NavigationButtonsLayer.h"

namespace
{
using velmora::Lirado::Features::MainView::BarNumberLabel;
using velmora::Lirado::Features::MainView::BeatMarks;
using velmora::Lirado::Features::MainView::NavigationButtonsLayer;

using TimelineFoundations = lirado::test::SongFixture;

TEST_F (TimelineFoundations, BarNumbersOfTheOpenSongsLoopView)
{
    // The song opens showing 8 .. 24 s: bars 5 .. 12 of 2 s each.
    BeatMarks strip (*app, { true, true, true });
    strip.setBounds (0, 0, 1600, strip.getStripHeight (22));

    juce::StringArray numbers;
    // Inserting at index 0 reverses the child order, so children 12, 11 .. 5 read as 5 .. 12.
    for (auto* child : strip.getChildren())
        if (auto* label = dynamic_cast<BarNumberLabel*> (child))
            numbers.insert (0, label->getLabel().getText());

    // Bar 5 starts at 8 s (four bars of 2 s precede it); bar 13 would start at 24 s, the view's
    // end.
    EXPECT_EQ (numbers, juce::StringArray ({ "5", "6", "7", "8", "9", "10", "11", "12" }));
}

TEST_F (TimelineFoundations, ExpandRightButtonReachesItsCommand)
{
    NavigationButtonsLayer layer (*app);
    layer.setBounds (0, 0, 800, 300);
    layer.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    layer.setVisible (true);
    auto* peer = layer.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto centre = layer.getButton ("ExpandRight")->getBounds().getCentre().toFloat();
    // Move, press, release: the button state changes between events, and each is 100 ms later.
    for (const auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, eventTimeMs += 100);

    // The fixture notes every command that the command manager carries out.
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([] { return logLinesStartingWith ("perform 100052").size() == 1; }, 3000));
    // This shorter prefix also matches 100052, so a count of one leaves no room for another 10005x
    // command.
    EXPECT_TRUE (logLinesStartingWith ("perform 10005").size() == 1) << "no other navigation command ran";

    layer.removeFromDesktop();
}
} // namespace
