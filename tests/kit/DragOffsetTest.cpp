/*
 * Feeds lists of screen points to a drag component, as a touch handler would, and checks the
 * offset, scale, hook calls and rendered pixels that result. The first updateDrag() of a drag
 * fixes the reference points, later calls are measured against them, and endDrag() closes the drag
 * but leaves the last values readable. Offsets are fractions of the component's own size and
 * scales are ratios of finger spacing, so the expected numbers depend on the bounds set in each
 * test. Some tests call the component directly, others go through free functions that start from a
 * component inside it.
 */
#include "kit/ComponentWithAnimatableDragOffset.h"

#include "GestureTestSupport.h"
#include "Screenshot.h"

#include <string>
#include <vector>

using velmora::TouchGestures::ComponentWithAnimatableDragOffset;
namespace TouchGestures = velmora::TouchGestures;
using Points = juce::Array<juce::Point<int>>;

namespace
{
/** Screen points of fingers. */
Points points (std::initializer_list<juce::Point<int>> list)
{
    Points result;
    for (const auto p : list)
        result.add (p);
    return result;
}

/** Records its hooks, and paints a frame so that the snapshot shows something. */
struct RecordingDragComponent : ComponentWithAnimatableDragOffset
{
    using ComponentWithAnimatableDragOffset::ComponentWithAnimatableDragOffset;

    void dragStarted() override { hooks.push_back ("started"); }
    void dragChanged() override { hooks.push_back ("changed"); }
    void dragEnded() override { hooks.push_back ("ended"); }

    // Limits x first and then hands both values to the base class, so the base works on the
    // limited offset. Both arguments are references, and what is written to them is what
    // getDragOffset() later reports.
    void constrainDrag (juce::Point<float>& offset, juce::Point<float>& scale) override
    {
        if (maxOffset > 0.0f)
            offset.x = juce::jlimit (-maxOffset, maxOffset, offset.x);
        ComponentWithAnimatableDragOffset::constrainDrag (offset, scale);
    }

    // Hook names in call order, so a test can compare the whole sequence and not just the counts.
    std::vector<std::string> hooks;
    // Largest horizontal offset to either side, as a fraction of the width. Zero or less switches
    // the limit off, which leaves the plain movement visible in tests that don't set it.
    float maxOffset = 0.0f;
};

// Several of these write to one shared log, so the log also shows the order between listeners. The
// log is held by reference and must outlive the listener.
struct ListenerLog : ComponentWithAnimatableDragOffset::Listener
{
    ListenerLog (std::vector<std::string>& logToUse, std::string nameToUse) : log (logToUse), name (std::move (nameToUse)) {}
    void dragStarted() override { log.push_back (name + " started"); }
    void dragEnded() override { log.push_back (name + " ended"); }
    std::vector<std::string>& log;
    std::string name;
};

struct DragOffsetTest : ::testing::Test
{
};
} // namespace

// The flags are bits that can be combined: 1 follows vertically, 2 follows horizontally, 4 zooms
// vertically and 8 zooms horizontally. A direction whose bit is missing keeps offset 0 or scale 1
// however the fingers move.
TEST_F (DragOffsetTest, FingersBecomeOffsetAndScaleByTheFlags)
{
    // A 400 x 500 component at (0, 0); points are on screen.
    struct Case
    {
        const char* name;
        int flags;
        Points start, current;
        juce::Point<float> offset, scale;
    };

    // One finger moving 80 right and 50 down gives 80 / 400 = 0.2 and 50 / 500 = 0.1. With two
    // fingers the midpoint counts: (150, 200) to (220, 250) gives 70 / 400 = 0.175 and 0.1, while
    // the spacing grows from 100 to 200, a scale of 2. Fingers that start on one point have
    // spacing 0 and so no usable ratio; the scale then stays 1.
    const Case cases[] = {
        { "one finger down, follow vertical", 1, points ({ { 100, 100 } }), points ({ { 100, 150 } }), { 0.0f, 0.1f }, { 1.0f, 1.0f } },
        { "one finger diagonal, follow vertical", 1, points ({ { 100, 100 } }), points ({ { 180, 150 } }), { 0.0f, 0.1f }, { 1.0f, 1.0f } },
        { "one finger diagonal, follow horizontal", 2, points ({ { 100, 100 } }), points ({ { 180, 150 } }), { 0.2f, 0.0f }, { 1.0f, 1.0f } },
        { "one finger, zoom horizontal", 8, points ({ { 100, 100 } }), points ({ { 180, 150 } }), { 0.0f, 0.0f }, { 1.0f, 1.0f } },
        { "two fingers spreading 100 to 150, zoom horizontal", 8, points ({ { 100, 200 }, { 200, 200 } }), points ({ { 75, 200 }, { 225, 200 } }),
          { 0.0f, 0.0f }, { 1.5f, 1.0f } },
        { "two fingers closing 100 to 50, zoom both", 12, points ({ { 100, 200 }, { 200, 200 } }), points ({ { 125, 200 }, { 175, 200 } }),
          { 0.0f, 0.0f }, { 0.5f, 0.5f } },
        { "two fingers moving and spreading, everything", 3 | 8, points ({ { 100, 200 }, { 200, 200 } }), points ({ { 120, 250 }, { 320, 250 } }),
          { 0.175f, 0.1f }, { 2.0f, 1.0f } },
        { "two fingers on one point, zoom", 8, points ({ { 100, 200 }, { 100, 200 } }), points ({ { 90, 200 }, { 110, 200 } }),
          { 0.0f, 0.0f }, { 1.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new component for each case, so that neither recorded hooks nor reference points carry
        // over.
        RecordingDragComponent component (c.flags, false, false);
        component.setBounds (0, 0, 400, 500);

        component.updateDrag (c.start);
        EXPECT_TRUE (component.isBeingDragged());
        component.updateDrag (c.current);
        EXPECT_NEAR (component.getDragOffset().x, c.offset.x, 1e-6);
        EXPECT_NEAR (component.getDragOffset().y, c.offset.y, 1e-6);
        EXPECT_NEAR (component.getDragScale().x, c.scale.x, 1e-6);
        EXPECT_NEAR (component.getDragScale().y, c.scale.y, 1e-6);

        component.endDrag();
        EXPECT_FALSE (component.isBeingDragged());
        // The first update reports a start and a change, so two updates give two changes.
        EXPECT_EQ (component.hooks, (std::vector<std::string> { "started", "changed", "changed", "ended" }));
        EXPECT_NEAR (component.getDragOffset().x, c.offset.x, 1e-6) << "kept after the drag until the next starts";
    }
}

// Offset and scale are relative to the fingers present at the reference. When their number
// changes, a midpoint or spacing from before no longer compares with the new one, so both values
// go back to neutral and measuring begins again within the same drag.
TEST_F (DragOffsetTest, AFingerAddedOrLiftedRestartsTheReference)
{
    RecordingDragComponent component (1 | 2 | 8, false, false);
    component.setBounds (0, 0, 400, 500);

    component.updateDrag (points ({ { 100, 200 }, { 200, 200 } }));
    component.updateDrag (points ({ { 80, 200 }, { 220, 200 } }));
    // The spacing went from 100 to 140.
    EXPECT_NEAR (component.getDragScale().x, 1.4f, 1e-6);

    component.updateDrag (points ({ { 230, 260 } })); // one finger lifted
    EXPECT_EQ (component.getDragOffset(), juce::Point<float> (0.0f, 0.0f));
    EXPECT_EQ (component.getDragScale(), juce::Point<float> (1.0f, 1.0f));

    component.updateDrag (points ({ { 270, 310 } }));
    // From (230, 260) to (270, 310) is 40 / 400 and 50 / 500. Measured from the old midpoint (150,
    // 200) it would be 0.3 and 0.22.
    EXPECT_NEAR (component.getDragOffset().x, 0.1f, 1e-6) << "measured from the remaining finger's point at the lift";
    EXPECT_NEAR (component.getDragOffset().y, 0.1f, 1e-6);

    component.updateDrag (points ({ { 270, 310 }, { 370, 310 } })); // a finger added
    EXPECT_EQ (component.getDragOffset(), juce::Point<float> (0.0f, 0.0f));
    EXPECT_EQ (component.hooks.front(), "started");
    EXPECT_EQ (std::count (component.hooks.begin(), component.hooks.end(), "started"), 1) << "still the same drag";
}

TEST_F (DragOffsetTest, AVerticalZoomStaysCentredOnTheFingers)
{
    // The fingers are a quarter of the way down the origin. After a twofold vertical zoom the
    // displayed content must still have that point under the fingers.
    RecordingDragComponent component (4, false, false);
    component.setBounds (0, 0, 400, 400);
    juce::Component origin;
    origin.setBounds (0, 0, 400, 400);
    component.addAndMakeVisible (origin);

    // The calls name the child, and the drag component around it is the one that moves.
    ASSERT_TRUE (TouchGestures::updateDrag (&origin, points ({ { 200, 75 }, { 200, 125 } })));
    ASSERT_TRUE (TouchGestures::updateDrag (&origin, points ({ { 200, 50 }, { 200, 150 } })));
    // The spacing doubles from 50 to 100 while the midpoint stays at y = 100.
    EXPECT_NEAR (TouchGestures::getDragScale (&origin).y, 2.0f, 1e-6);

    const auto shown = component.getDisplayedBounds();
    const auto fingersY = 100.0f;
    const auto contentFraction = fingersY / 400.0f;
    // At twofold zoom the content is 800 high, so its top must be at -100 for its quarter point to
    // stay at 100.
    EXPECT_NEAR (shown.getY() + contentFraction * shown.getHeight(), fingersY, 1e-3);
    // The fingers' midpoint has not moved, so this offset comes from the zoom alone. Scaling about
    // the middle would put the top at -200; a quarter of 400 brings it to -100.
    EXPECT_NEAR (TouchGestures::getDragOffset (&origin).y, 0.25f, 1e-6);

    // Flags given to the free function replace the component's own.
    ASSERT_TRUE (TouchGestures::updateDrag (&origin, points ({ { 200, 100 }, { 200, 250 } }), 1));
    // Only vertical following is left, so the scale returns to 1 and the zoom's correction goes
    // with it. The midpoint is now 175, and 75 / 400 = 0.1875 shows that the reference is still
    // the first call's midpoint of 100.
    EXPECT_EQ (TouchGestures::getDragScale (&origin), juce::Point<float> (1.0f, 1.0f));
    EXPECT_NEAR (TouchGestures::getDragOffset (&origin).y, 0.1875f, 1e-6);
    EXPECT_TRUE (TouchGestures::isBeingDragged (&origin));
    EXPECT_TRUE (TouchGestures::endDrag (&origin));
    EXPECT_FALSE (TouchGestures::isBeingDragged (&origin));
}

// The free functions report false when they find no drag component, and the getters give the
// neutral values, so callers need no check of their own. A null component is accepted too.
TEST_F (DragOffsetTest, WithoutSuchAComponentNothingChanges)
{
    juce::Component parent;
    juce::Component child;
    parent.addAndMakeVisible (child);

    EXPECT_FALSE (TouchGestures::updateDrag (&child, points ({ { 1, 2 } })));
    EXPECT_FALSE (TouchGestures::endDrag (&child));
    EXPECT_FALSE (TouchGestures::isBeingDragged (&child));
    EXPECT_EQ (TouchGestures::getDragOffset (&child), juce::Point<float> (0.0f, 0.0f));
    EXPECT_EQ (TouchGestures::getDragScale (&child), juce::Point<float> (1.0f, 1.0f));
    EXPECT_FALSE (TouchGestures::updateDrag (nullptr, points ({ { 1, 2 } })));
}

TEST_F (DragOffsetTest, ListenersHearStartAndEndLastAddedFirstAndTheSubclassMayConstrain)
{
    std::vector<std::string> log;
    ListenerLog first (log, "first");
    ListenerLog second (log, "second");
    // Declared after the log and the listeners, so it is destroyed before them and never holds a
    // dangling listener.
    RecordingDragComponent component (2, true, false);
    component.setBounds (0, 0, 400, 500);
    component.maxOffset = 0.25f;
    component.addListener (&first);
    component.addListener (&second);
    // Adding a listener twice must not make it hear events twice, and a null listener is ignored;
    // the log below would show either.
    component.addListener (&second);
    component.addListener (nullptr);

    component.updateDrag (points ({ { 100, 100 } }));
    component.updateDrag (points ({ { 300, 100 } }));
    EXPECT_FLOAT_EQ (component.getDragOffset().x, 0.25f) << "0.5 constrained";
    component.endDrag();

    EXPECT_EQ (log, (std::vector<std::string> { "second started", "first started", "second ended", "first ended" }));
}

// The drag hides the live children by setting their alpha to 0 and paints a picture of them
// instead, so the picture has to be taken before they are hidden.
TEST_F (DragOffsetTest, TheSnapshotStandsInForTheChildrenWhileDragging)
{
    // A 200 x 100 component with a red child on its left half and a half-transparent blue child
    // on its right half. Dragged a quarter of its width to the right, the picture shows the
    // snapshot moved: nothing on the left quarter, red from a quarter to three quarters.
    RecordingDragComponent component (2, true, true);
    component.setBounds (0, 0, 200, 100);
    struct Filled : juce::Component
    {
        explicit Filled (juce::Colour c) : colour (c) {}
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour;
    };
    Filled red (juce::Colours::red);
    Filled blue (juce::Colours::blue);
    red.setBounds (0, 0, 100, 100);
    blue.setBounds (100, 0, 100, 100);
    blue.setAlpha (0.5f);
    // Read before the drag, because the drag overwrites it. The stored value may differ slightly
    // from 0.5, so the restored alpha is compared with this one.
    const auto blueAlpha = blue.getAlpha(); // kept in 8 bits
    component.addAndMakeVisible (red);
    component.addAndMakeVisible (blue);

    component.updateDrag (points ({ { 50, 50 } }));
    EXPECT_EQ (red.getAlpha(), 0.0f);
    EXPECT_EQ (blue.getAlpha(), 0.0f);
    component.updateDrag (points ({ { 100, 50 } }));
    // 50 pixels of a width of 200.
    EXPECT_FLOAT_EQ (component.getDragOffset().x, 0.25f);

    // At scale 1 a pixel of the picture is a pixel of the component, so x = 180 shows what was at
    // 130 before the move.
    const auto picture = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    lirado::test::saveComponentSnapshot (component, "gesture-drag-snapshot.png");
    EXPECT_EQ (picture.getPixelAt (20, 50).getAlpha(), 0) << "uncovered by the moved snapshot";
    EXPECT_EQ (picture.getPixelAt (80, 50), juce::Colours::red);
    EXPECT_EQ (picture.getPixelAt (140, 50), juce::Colours::red) << "the red half, moved right by 50 pixels";
    const auto halfBlue = picture.getPixelAt (180, 50);
    EXPECT_GT (halfBlue.getBlue(), 100);
    EXPECT_LT (halfBlue.getAlpha(), 200) << "the blue child is half transparent in the snapshot";

    component.endDrag();
    EXPECT_EQ (red.getAlpha(), 1.0f);
    // Each child gets back its own alpha, not simply full opacity.
    EXPECT_EQ (blue.getAlpha(), blueAlpha);

    const auto after = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (after.getPixelAt (20, 50), juce::Colours::red) << "the live children again";
}
