// The editor talks to a small stateful fake of the chord-edit controller (FakeChordEditing.h) until
// the real controller exists.
#include "FakeChordEditing.h"
#include "MessagePump.h"
#include "Screenshot.h"
#include "features/chordlane/ChordEditor.h"
#include "kit/EnglishTranslations.h"
#include "../TimelineTestSupport.h"

#include <gtest/gtest.h>

using namespace chordlane_test;

namespace
{
/** A 1920 x 1080 main window at the screen's origin, a chord lane 1920 x 44 at (0, 500) in it and
    the fake in an edit of F maj at the chord (600, 500, 64, 32). */
struct ChordEditor : timeline_test::TimelineFixture
{
    // Puts the main window on the desktop and pumps messages until it shows, for at most 2
    // seconds. With the window at (0, 0), screen and window coordinates are equal, so chords given
    // in screen coordinates can be compared directly with bounds inside the window.
    ChordEditor()
    {
        velmora::Lirado::installEnglishTranslations();
        auto& window = context.mainWindow;
        window.setBounds (0, 0, 1920, 1080);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        lirado::test::pumpMessagesUntil ([&window] { return window.isShowing(); }, 2000);
    }

    // Hides the overlay while the window is still on the desktop. The fake and the other members
    // are destroyed only after this body, so the editor can still reach them as it closes.
    ~ChordEditor() override
    {
        token.hide (false, true);
        context.mainWindow.removeFromDesktop();
    }

    /** Opens the editor (a new chord when `isNew`) on `chord` (screen coordinates). */
    CE::Overlay& open (juce::Rectangle<int> chordOnScreen, bool isNew = false,
                       CE::EditedChord edited = { MTh::PitchClass::F, MTh::ChordType::major })
    {
        chord = chordOnScreen;
        // The edit has to be running before show(), so that the editor has a chord to display when
        // it is created.
        fake.startEditing (edited, isNew);
        CE::EditorOptions options;
        // The lambdas read the fixture's fields at each call, so they report whatever `chord` and
        // `lane` hold by then. They capture `this`, so no editor may outlive the fixture.
        options.getChordBounds = [this] { return chord; };
        options.getChordLaneBounds = [this] { return lane; };
        options.keepOverlay = [this] (const velmora::OverlayPlacer::HideToken& kept) { keptTokens.push_back (kept); };
        token = CE::show (context, fake, options);
        auto* overlay = dynamic_cast<CE::Overlay*> (token.getOverlay());
        // A gtest ASSERT returns without a value, which a function returning a reference cannot
        // do, so a missing overlay throws.
        if (overlay == nullptr)
            throw std::runtime_error ("no overlay");
        // Drops the calls recorded while opening, so a test's expected list starts at the open
        // editor.
        fake.calls.clear();
        return *overlay;
    }

    /** The bar: the editor's bounds without its 5 px margin, in window coordinates. */
    static juce::Rectangle<int> bar (CE::Overlay& overlay) { return overlay.getEditor().getBounds().reduced (5); }

    FakeChordEditing fake;
    juce::Rectangle<int> chord;
    juce::Rectangle<int> lane { 0, 500, 1920, 44 };
    // Replaced by each open(), so a test that opens a second editor hides the first one
    // beforehand.
    velmora::OverlayPlacer::HideToken token;
    // Gains one entry per opened editor. An entry refers to the same overlay as `token`, so hiding
    // through either closes it.
    std::vector<velmora::OverlayPlacer::HideToken> keptTokens;
};
} // namespace

// The 40 px bar ends 10 px above the chord: 500 - 10 - 40 = 450. Near the right edge an existing
// chord's bar starts at 1920 - 10 - 451 = 1459. A new chord's bar there starts at 1565, because
// its 5 px shift still applies after the limit of 1570. A chord at y = 20 would put the bar at
// -30, which becomes 0.
TEST_F (ChordEditor, BarSitsAboveTheChordInsideTheWindow)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> chord;
        bool isNew;
        juce::Rectangle<int> bar;
    };

    const Case cases[] = {
        { "existing chord", { 600, 500, 64, 32 }, false, { 600, 450, 451, 40 } },
        { "new chord, 5 px further left", { 600, 500, 0, 0 }, true, { 595, 450, 340, 40 } },
        { "near the right edge: ends 10 px inside", { 1800, 500, 64, 32 }, false, { 1920 - 10 - 451, 450, 451, 40 } },
        { "new chord near the right edge", { 1800, 500, 0, 0 }, true, { 1920 - 10 - 340 - 5, 450, 340, 40 } },
        { "near the top: clamped", { 600, 20, 64, 32 }, false, { 600, 0, 451, 40 } },
        { "left of the window", { -30, 500, 64, 32 }, false, { 0, 450, 451, 40 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& overlay = open (c.chord, c.isNew);
        EXPECT_EQ (bar (overlay), c.bar);
        const auto b = bar (overlay);
        // The selector overlaps the bar's margin by 5 px at the left and bottom: a bar at (600,
        // 450) that is 40 high puts it at (595, 485).
        EXPECT_EQ (overlay.getEditor().getSelector().getBounds(), juce::Rectangle<int> (b.getX() - 5, b.getBottom() - 5, 188, 407));
        token.hide (false, true);
    }
}

TEST_F (ChordEditor, NewChordShowsCreateAndExistingChordShowsScopeAndUndo)
{
    {
        // The block ends the life of this reference before the overlay that owns the editor is
        // hidden.
        auto& editor = open ({ 600, 500, 0, 0 }, true).getEditor();
        EXPECT_TRUE (editor.getCreateButton().isVisible());
        EXPECT_EQ (editor.getCreateButton().getButtonText(), "Create");
        // A null parent is stricter than being invisible: the button was not added to this editor
        // at all.
        EXPECT_EQ (editor.getUndoButton().getParentComponent(), nullptr);
        EXPECT_EQ (editor.getScopeBox().getParentComponent(), nullptr);
        EXPECT_EQ (editor.getCreateButton().getWidth(), 63);

        // triggerClick() only posts the click, so messages are pumped until the fake has recorded
        // something.
        editor.getCreateButton().triggerClick();
        lirado::test::pumpMessagesUntil ([this] { return ! fake.calls.empty(); }, 2000);
        EXPECT_EQ (fake.calls, (std::vector<std::string> { "insert", "stop" }));
    }
    token.hide (false, true);

    auto& editor = open ({ 600, 500, 64, 32 }).getEditor();
    EXPECT_EQ (editor.getCreateButton().getParentComponent(), nullptr);
    EXPECT_TRUE (editor.getScopeBox().isVisible());
    EXPECT_EQ (editor.getScopeBox().getWidth(), 157);
    EXPECT_EQ (editor.getScopeBox().getText(), "This chord only");
    EXPECT_FALSE (editor.getUndoButton().isVisible());
    // One token from each of the two open() calls.
    EXPECT_EQ (keptTokens.size(), 2u);
}

TEST_F (ChordEditor, UndoShowsWhileTheChordDiffersFromTheOpeningChord)
{
    auto& editor = open ({ 600, 500, 64, 32 }).getEditor();
    auto& undo = editor.getUndoButton();
    EXPECT_FALSE (undo.isVisible());

    // Two separate changes give two undo steps: F maj to Bb min, then Bb min to Bb min7.
    fake.setRootAndType (MTh::PitchClass::BFlat, MTh::ChordType::minor);
    fake.setRootAndType (MTh::PitchClass::BFlat, MTh::ChordType::minorSeventh);
    lirado::test::pumpMessagesUntil ([&undo] { return undo.isVisible(); }, 2000);
    EXPECT_TRUE (undo.isVisible());
    EXPECT_EQ (editor.getSelectorButton().getButtonText(), "Bb min7");

    // The click hides it at once; the refresh after the undone change shows it again (Bb min is not
    // the opening F maj).
    editor.buttonClicked (&undo);
    EXPECT_FALSE (undo.isVisible());
    EXPECT_EQ (fake.calls.back(), "undo");
    // Runs the pending refresh now instead of waiting for it, which makes the state before and
    // after it testable.
    editor.flushUndoRefresh();
    EXPECT_TRUE (undo.isVisible());

    // Back to the opening chord: hidden.
    editor.buttonClicked (&undo);
    editor.flushUndoRefresh();
    EXPECT_FALSE (undo.isVisible());
    EXPECT_EQ (editor.getSelectorButton().getButtonText(), "F maj");
}

TEST_F (ChordEditor, AScopeChangeAloneKeepsTheName)
{
    auto& editor = open ({ 600, 500, 64, 32 }, false, { MTh::PitchClass::BFlat, MTh::ChordType::minorSeventh }).getEditor();
    EXPECT_EQ (editor.getSelectorButton().getButtonText(), "Bb min7");

    // The chosen id must reach the fake's scope value at once, as no messages are pumped before
    // the check.
    editor.getScopeBox().setSelectedId (5);
    EXPECT_EQ (fake.changeScope.getValue(), juce::var (5));
    editor.flushUndoRefresh();
    EXPECT_EQ (editor.getSelectorButton().getButtonText(), "Bb min7");
    EXPECT_FALSE (editor.getUndoButton().isVisible());
    EXPECT_EQ (fake.calls, std::vector<std::string> {});
}

TEST_F (ChordEditor, ClicksOnTheLanePassThroughAndClicksBesideEndTheEdit)
{
    auto& overlay = open ({ 600, 500, 64, 32 });
    auto& editor = overlay.getEditor();

    // The lane spans y 500 to 543, so 510 falls through to the chords beneath, while 800 is caught
    // by the overlay.
    EXPECT_FALSE (overlay.hitTest (1200, 510)) << "another chord of the lane";
    EXPECT_TRUE (overlay.hitTest (1200, 800)) << "the waveform below";

    // The open selector covers the lane below the bar: clicks there reach it.
    editor.getSelectorButton().triggerClick();
    lirado::test::pumpMessagesUntil ([&editor] { return editor.getSelector().isVisible(); }, 2000);
    ASSERT_TRUE (editor.getSelector().isVisible());
    // The bar at (600, 450) puts the selector at (595, 485, 188, 407), which contains (650, 510)
    // but not (1200, 510).
    EXPECT_TRUE (overlay.hitTest (650, 510));
    EXPECT_FALSE (overlay.hitTest (1200, 510));

    // Closing it makes the controller re-read the chord.
    editor.getSelectorButton().triggerClick();
    lirado::test::pumpMessagesUntil ([&editor] { return ! editor.getSelector().isVisible(); }, 2000);
    EXPECT_EQ (fake.calls, (std::vector<std::string> { "refresh" }));
    fake.calls.clear();

    // A click on the bare overlay ends the edit.
    auto* peer = context.mainWindow.getPeer();
    ASSERT_NE (peer, nullptr);
    // Move, press and release: the first event places the pointer without a button, and the last
    // one lets the button go. The peer delivers them directly, so the result is checked without
    // pumping.
    for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 1200.0f, 800.0f }, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    EXPECT_EQ (fake.calls, (std::vector<std::string> { "stop" }));
}

TEST_F (ChordEditor, HidingTheOverlaysMidEditEndsTheEditOnce)
{
    // The chord layer's part: hide the kept token when the edit stops.
    struct HideOnStop : CE::ChordEditing::Listener
    {
        // Keeps a reference, not a copy: the token is still empty here and is only assigned in
        // open().
        explicit HideOnStop (velmora::OverlayPlacer::HideToken& t) : tokenToHide (t) {}
        void editingStopped() override
        {
            ++stops;
            // Runs while the overlay is already being hidden, so hiding it again from inside the
            // notification must not end the edit a second time.
            tokenToHide.hide (false, true);
        }
        velmora::OverlayPlacer::HideToken& tokenToHide;
        int stops = 0;
    } layer { token };
    fake.addListener (&layer);

    auto& overlay = open ({ 600, 500, 64, 32 });
    overlay.getEditor().getSelectorButton().triggerClick();
    lirado::test::pumpMessagesUntil ([&overlay] { return overlay.getEditor().getSelector().isVisible(); }, 2000);
    // A dark window with the lane and the chord, to show where the bar and the selector sit.
    struct Scene : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff202428));
            g.setColour (juce::Colour (0xff3a4048));
            g.fillRect (0, 500, 1920, 44);
            g.setColour (juce::Colours::orange);
            g.fillRect (600, 500, 64, 32);
        }
    } scene;
    scene.setBounds (context.mainWindow.getLocalBounds());
    context.mainWindow.addAndMakeVisible (scene);
    // Added after the overlay, the scene would otherwise cover it in the picture.
    scene.toBack();
    lirado::test::saveComponentSnapshot (context.mainWindow, "chord-editor-overlay.png", 0.5f);

    // The main window closes its overlays.
    ASSERT_EQ (keptTokens.size(), 1u);
    // Hiding ends the edit, the fake notifies `layer`, and `layer` hides the same overlay through
    // `token`. One stop and one recorded call show that this loop closes after a single round.
    keptTokens.front().hide (false, true);

    EXPECT_EQ (layer.stops, 1);
    EXPECT_EQ (token.getOverlay(), nullptr);
    EXPECT_EQ (fake.calls, (std::vector<std::string> { "stop" }));
    // The listener and the scene are locals, so both are detached before they go out of scope; the
    // fixture's members live longer.
    fake.removeListener (&layer);
    context.mainWindow.removeChildComponent (&scene);
}
