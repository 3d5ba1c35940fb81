// The selector talks to a small stateful fake of the chord-edit controller (FakeChordEditing.h)
// until the real controller exists.
#include "FakeChordEditing.h"
#include "MessagePump.h"
#include "Screenshot.h"
#include "features/chordlane/ChordSelector.h"
#include "../TimelineTestSupport.h"

#include <gtest/gtest.h>

using namespace chordlane_test;

namespace
{
using Selector = CE::ChordSelector;

/** The selector (188 x 407) in a small window away from the live pointer, with the fake in an edit
    of F maj. */
struct ChordSelector : timeline_test::TimelineFixture
{
    // The selector member is built before this body runs, so it hears of the edit through the
    // fake's listener callbacks and does not find one already open.
    ChordSelector()
    {
        fake.startEditing ({ MTh::PitchClass::F, MTh::ChordType::major });
        const auto pointer = juce::Desktop::getMousePosition();
        // With the pointer at x 500 the window spans 1300 to 1600, and with it at 1000 it spans
        // 100 to 400. The real pointer is then not over the buttons, where it would add hovers of
        // its own.
        window.setBounds (pointer.x < 960 ? 1300 : 100, 100, 300, 500);
        window.addAndMakeVisible (selector);
        selector.setBounds (10, 10, 188, 407);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        // The mouse helpers send their events through the window's peer, so a test body must not
        // start before there is one. The wait gives up after 2 s.
        lirado::test::pumpMessagesUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, 2000);
        // Drops whatever the set-up recorded, so that a test can compare the whole call list with
        // its own actions.
        fake.calls.clear();
    }

    // Takes the window off the desktop while the selector and the fake still exist. After this
    // body the members go in reverse order: selector, window, fake.
    ~ChordSelector() override { window.removeFromDesktop(); }

    void sendMouse (juce::Component& target, juce::ModifierKeys mods)
    {
        sendMouseAt (target, target.getLocalBounds().getCentre(), mods);
    }

    void sendMouseAt (juce::Component& target, juce::Point<int> point, juce::ModifierKeys mods)
    {
        auto* peer = window.getPeer();
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_NE (peer, nullptr);
        // The peer expects positions relative to the window. The selector sits at (10, 10), so its
        // point (10, 12) becomes (20, 22).
        const auto inWindow = window.getLocalPoint (&target, point).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    /** Clicks `target` through the framework (with Shift held when `shift`) and runs the message
        loop until the click is delivered. */
    void click (juce::Button& target, bool shift = false)
    {
        bool clicked = false;
        const auto onClick = target.onClick;
        // Stands in for the button's own handler, which therefore does not run for this click.
        // JUCE calls onClick after clicked() and the button listeners, so once the flag is set
        // their work is done too.
        target.onClick = [&clicked] { clicked = true; };
        // triggerClick() only posts a message, and the modifiers are read when that message is
        // handled. They must stay set until the wait below has ended.
        juce::ModifierKeys::currentModifiers = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier)
                                                     : juce::ModifierKeys();
        target.triggerClick();
        lirado::test::pumpMessagesUntil ([&clicked] { return clicked; }, 2000);
        // Without this reset, Shift would still count as held in the next click.
        juce::ModifierKeys::currentModifiers = {};
        target.onClick = onClick;
    }

    /** Moves the pointer over `point` of `target` (its centre when not given). */
    void hover (juce::Component& target, std::optional<juce::Point<int>> point = {})
    {
        sendMouseAt (target, point.value_or (target.getLocalBounds().getCentre()), {});
    }

    // Finds a root by its exact spelling: "Bb" is found, "A#" throws, which fails the test.
    Selector::RootButton& root (const std::string& name)
    {
        for (auto& button : selector.getRootButtons())
            if (button->getButtonText() == juce::String (name))
                return *button;
        throw std::runtime_error ("no root " + name);
    }

    Selector::TypeButton& type (const std::string& name)
    {
        for (auto* list : { &selector.getTriadButtons(), &selector.getExtendedButtons() })
            for (auto& button : *list)
                if (button->getButtonText() == juce::String (name))
                    return *button;
        throw std::runtime_error ("no type " + name);
    }

    // Lists the roots first, then the triads, then the extended types, so expected lists name the
    // root before the type, as in { "F", "maj" }.
    std::vector<std::string> pressed() const
    {
        std::vector<std::string> names;
        for (auto& button : selector.getRootButtons())
            if (button->getToggleState())
                names.push_back (button->getButtonText().toStdString());
        for (auto* list : { &selector.getTriadButtons(), &selector.getExtendedButtons() })
            for (auto& button : *list)
                if (button->getToggleState())
                    names.push_back (button->getButtonText().toStdString());
        return names;
    }

    /** Runs the message loop until the fake records a call (bounded). */
    void pumpUntilCalled()
    {
        // Returns at once if a call is already recorded, so clear `calls` before the action to
        // wait for. A timeout is not reported here; the caller's comparison shows it.
        lirado::test::pumpMessagesUntil ([this] { return ! fake.calls.empty(); }, 2000);
    }

    // Must be declared before the selector, which holds on to it from construction and is
    // destroyed first.
    FakeChordEditing fake;
    juce::Component window;
    Selector selector { fake };
};

template <typename Buttons>
std::vector<std::string> texts (const Buttons& buttons)
{
    std::vector<std::string> result;
    for (auto& button : buttons)
        result.push_back (button->getButtonText().toStdString());
    return result;
}
} // namespace

TEST_F (ChordSelector, ColumnsHoldTheRootsInListOrderAndTheTypesBySize)
{
    using V = std::vector<std::string>;
    EXPECT_EQ (texts (selector.getRootButtons()), (V { "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B" }));
    EXPECT_EQ (texts (selector.getTriadButtons()), (V { "maj", "min", "dim", "aug", "sus2", "sus4" }));
    EXPECT_EQ (texts (selector.getExtendedButtons()),
               (V { "maj7", "min7", "7", "dim7", "hdim7", "maj6", "min6", "9", "maj9", "min9" }));

    // The 178 x 397 panel: three columns with separators, the twelve roots (360 px) centred.
    const auto& first = *selector.getRootButtons().front();
    const auto& last = *selector.getRootButtons().back();
    EXPECT_EQ (first.getHeight(), 30);
    // Integer division gives 37 / 2 = 18, so the roots start at y 23 and end at 383, with 18 px
    // above them and 19 px below inside the panel.
    EXPECT_EQ (first.getY(), 5 + (397 - 360) / 2);
    EXPECT_EQ (last.getBottom(), first.getY() + 360);
    EXPECT_EQ (first.getX(), 5);
    EXPECT_LT (first.getRight(), selector.getTriadButtons().front()->getX());
    // The panel starts at x 5 and is 178 px wide, so its right edge is 183.
    EXPECT_LE (selector.getExtendedButtons().front()->getRight(), 183);
    EXPECT_EQ (pressed(), (V { "F", "maj" }));
}

TEST_F (ChordSelector, ClicksSetRootAndType)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, bool>> clicks; // button text, Shift held
        std::vector<std::string> calls;
    };

    const Case cases[] = {
        { "root then type", { { "Bb", false }, { "min7", false } }, { "set Bb", "set Bb min7" } },
        { "Shift keeps the type", { { "min", false }, { "D", true } }, { "set F min", "set D min" } },
        { "a plain root drops the type", { { "min", false }, { "D", false } }, { "set F min", "set D" } },
        { "the pressed root again", { { "F", false } }, { "set F" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts again from F maj with an empty history, so the order of the cases does
        // not matter.
        fake.startEditing ({ MTh::PitchClass::F, MTh::ChordType::major });
        fake.calls.clear();

        for (const auto& [text, shift] : c.clicks)
        {
            juce::Button* button = nullptr;
            for (auto& b : selector.getRootButtons())
                if (b->getButtonText() == juce::String (text))
                    button = b.get();
            // A text that is no root is looked up among the types, and type() throws if it is not
            // there either.
            if (button == nullptr)
                button = &type (text);
            click (*button, shift);
        }

        std::vector<std::string> sets;
        // Keeps the calls that start with "set"; previews or refreshes recorded in between do not
        // count here.
        for (const auto& call : fake.calls)
            if (call.rfind ("set", 0) == 0)
                sets.push_back (call);
        EXPECT_EQ (sets, c.calls);
    }
}

TEST_F (ChordSelector, ATypeWithNoRootPressedSendsNothing)
{
    // The roots list this pitch as Db, and buttons are matched by spelling, so C# leaves all roots
    // unpressed. With no type set either, nothing is pressed.
    fake.setEdited (CE::EditedChord { MTh::PitchClass::CSharp, std::nullopt });
    EXPECT_EQ (pressed(), std::vector<std::string> {});
    fake.calls.clear();

    click (type ("min"));

    for (const auto& call : fake.calls)
        EXPECT_NE (call.rfind ("set", 0), 0u) << call;
    EXPECT_TRUE (type ("min").getToggleState()) << "shows pressed until the next selection update";
}

TEST_F (ChordSelector, PressedButtonsAndKeyMarksFollowTheEditedChord)
{
    struct Case
    {
        const char* name;
        MTh::PitchClass root;
        // Null means a chord without a type.
        const MTh::ChordType* type;
        std::vector<std::string> pressed;
    };

    const Case cases[] = {
        { "listed root and type", MTh::PitchClass::BFlat, &MTh::ChordType::minorSeventh, { "Bb", "min7" } },
        { "a sharp the list spells flat", MTh::PitchClass::ASharp, &MTh::ChordType::minor, { "min" } },
        { "type 5 is not offered", MTh::PitchClass::G, &MTh::ChordType::fifth, { "G" } },
        { "no type", MTh::PitchClass::D, nullptr, { "D" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CE::EditedChord chord { c.root, std::nullopt };
        if (c.type != nullptr)
            chord.type = *c.type;
        // The fake tells its listeners before setEdited() returns, so the buttons can be read
        // without running the message loop.
        fake.setEdited (chord);
        EXPECT_EQ (pressed(), c.pressed);
    }

    // Marked by chroma: the key's A# spelled Bb, F# (Gb) not in F major.
    EXPECT_TRUE (root ("Bb").suggested);
    EXPECT_TRUE (root ("F").suggested);
    EXPECT_FALSE (root ("Gb").suggested);
    // The fake suggests maj, min and 7. The mark needs the same type, not a related one, so min7
    // stays unmarked.
    EXPECT_TRUE (type ("7").suggested);
    EXPECT_FALSE (type ("min7").suggested);

    // No edit: the buttons stay as they are.
    fake.setEdited (std::nullopt);
    // D without a type is what the last case above left pressed.
    EXPECT_EQ (pressed(), (std::vector<std::string> { "D" }));
}

TEST_F (ChordSelector, RestingOnAButtonPreviewsItsChordOnce)
{
    // A quick pass over several buttons: one preview, for the last.
    hover (type ("dim"));
    hover (type ("aug"));
    hover (type ("min7"));
    pumpUntilCalled();
    // The hovered type is joined to the edited root F. Comparing the whole list also shows that
    // dim and aug sent no preview before this one.
    EXPECT_EQ (fake.calls, (std::vector<std::string> { "preview F min7" }));

    fake.calls.clear();
    hover (root ("D"));
    pumpUntilCalled();
    // A hovered root is previewed without the edited type, just as a plain click on D sets "D" and
    // not "D maj".
    EXPECT_EQ (fake.calls, (std::vector<std::string> { "preview D" }));

    // Leaving the buttons for the panel clears it.
    fake.calls.clear();
    // The first root starts at y 23, so y 12 is above it although x 10 lies within the root
    // column.
    hover (selector, juce::Point<int> { 10, 12 }); // the panel above the roots
    pumpUntilCalled();

    EXPECT_EQ (fake.calls, (std::vector<std::string> { "preview none" }));
}

TEST_F (ChordSelector, HidingRereadsTheModelAndTheScreenshotShowsThePanel)
{
    // Changes the edited chord but not the fake's model chord, which stays F maj, so there is a
    // difference to reread when the selector hides. It records no call itself.
    fake.setEdited (CE::EditedChord { MTh::PitchClass::BFlat, MTh::ChordType::minorSeventh });
    lirado::test::saveComponentSnapshot (window, "chord-selector.png");

    selector.setVisible (false);
    EXPECT_EQ (fake.calls, (std::vector<std::string> { "refresh" }));
}
