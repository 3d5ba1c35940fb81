/*
 * Tests the plug-in window in three ways: its layout, its controls and its place among the desktop
 * windows. The layout tests build a window of their own around a flat coloured component, while
 * the toolbar and preset tests open the application's window through the view state and click its
 * buttons. The preset tests add a factory preset file and go through the plug-in controller,
 * comparing its current preset with what the preset list shows. The last tests grab the screen,
 * since stacking order and native editor windows do not show in a component snapshot.
 */
#include "PluginWindowTestSupport.h"
#include "Screenshot.h"

#include "app/Views/MainWindow.h"
#include "model/PluginPreset.h"
#include "plugins/PluginSearch.h"

#include <set>

#include <X11/Xlib.h>

namespace lirado::test
{
namespace
{
using velmora::Lirado::Views::PluginWindow;
using velmora::Lirado::Views::ZOrderMaintainer;

// The first plug-in has an editor and the second has none. The second serves where a test needs
// only some plug-in, or one without presets.
const juce::File gainEditorFixture { GAIN_EDITOR_FIXTURE };
const juce::File gainFixture { GAIN_FIXTURE };

/** A component of one flat colour. */
struct PlainComponent : juce::Component
{
    // An opaque component promises to cover its whole area, which paint() keeps by filling it.
    // Magenta is easy to tell from the rest of the screen in the stacking tests.
    explicit PlainComponent (juce::Colour colourToUse = juce::Colours::magenta) : colour (colourToUse) { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

using PluginWindowTest = PluginWindowFixture;

//==============================================================================
TEST_F (PluginWindowTest, TheWindowTakesTheSizeOfHeaderToolbarAndContent)
{
    struct Case
    {
        juce::Rectangle<int> content; // empty: no content
        bool collapsed;
        juce::Rectangle<int> expectedWindow;
        juce::Rectangle<int> expectedContentBounds;
    };

    // The width is the larger of 800 and the content's, and the height is 74 plus the content's
    // unless collapsed. So 600 x 300 gives 800 x 374 with the content at x = 100, while 1000 x 500
    // gives 1000 x 574 with the content at x = 0.
    const Case cases[] = {
        { { 600, 300 }, false, { 800, 374 }, { 100, 74, 600, 300 } },
        { { 1000, 500 }, false, { 1000, 574 }, { 0, 74, 1000, 500 } },
        { { 600, 300 }, true, { 800, 74 }, {} },
        { { 1000, 500 }, true, { 1000, 74 }, {} },
        { {}, false, { 800, 74 }, {} },
        { {}, true, { 800, 74 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content.toString() + (c.collapsed ? " collapsed" : ""));
        PluginWindow window (*app);
        PlainComponent content;
        content.setSize (c.content.getWidth(), c.content.getHeight());

        // Collapsed before it has any content, so the window must apply the state to a content
        // that arrives later.
        window.setCollapsed (c.collapsed);
        window.setContent (c.content.isEmpty() ? nullptr : &content);

        // Both have the same bounds: the window content fills the window, with no native title bar
        // or border taking space.
        EXPECT_EQ (window.getWindowContent().getLocalBounds(), c.expectedWindow);
        EXPECT_EQ (window.getLocalBounds(), c.expectedWindow);
        // The toolbar sits below the header of 32 pixels, is 42 high and spans the whole width,
        // collapsed or not.
        EXPECT_EQ (window.getWindowContent().getToolbar().getBounds(), juce::Rectangle<int> (0, 32, c.expectedWindow.getWidth(), 42));

        if (! c.content.isEmpty())
        {
            // Collapsing hides the content rather than removing it. Its bounds are then of no
            // interest, so they are compared only when expanded.
            EXPECT_EQ (content.isVisible(), ! c.collapsed);

            if (! c.collapsed)
            {
                EXPECT_EQ (content.getBounds(), c.expectedContentBounds);
            }
        }
    }
}

TEST_F (PluginWindowTest, AContentThatResizesItselfResizesTheWindow)
{
    PluginWindow window (*app);
    PlainComponent content;
    content.setSize (600, 300);
    window.setContent (&content);
    ASSERT_EQ (window.getLocalBounds(), juce::Rectangle<int> (800, 374));

    // Content size and the window expected for it. The last step shrinks from 1200 to 300, where
    // the window stops at its minimum width of 800.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> steps[] = {
        { { 700, 450 }, { 800, 524 } },
        { { 1200, 200 }, { 1200, 274 } },
        { { 300, 100 }, { 800, 174 } },
    };

    for (const auto& [size, expected] : steps)
    {
        // The window is not told about the new size; it has to notice that its content was resized
        // and lay itself out again.
        content.setSize (size.getWidth(), size.getHeight());
        EXPECT_EQ (window.getLocalBounds(), expected);
        // The content is centred at each step: at 700 wide it starts at x = 50, and its centre is
        // 400, the same as that of the 800 wide window.
        EXPECT_EQ (content.getBounds().getCentreX(), expected.getCentreX());
        EXPECT_EQ (content.getY(), 74);
    }

    // Collapsing and expanding again keeps the content's own size.
    window.setCollapsed (true);
    EXPECT_EQ (window.getHeight(), 74);
    window.setCollapsed (false);
    // The content was last 300 x 100, so the height is 74 + 100 again. Had collapsing resized the
    // content, this height would be lost.
    EXPECT_EQ (window.getLocalBounds(), juce::Rectangle<int> (800, 174));
}

TEST_F (PluginWindowTest, ReplacedContentIsHiddenAndRemovedAndAContentWithoutSizeGetsADefault)
{
    PluginWindow window (*app);
    PlainComponent first, second;
    // Only the first one gets a size; the second stays at 0 x 0 to bring out the default.
    first.setSize (900, 300);
    window.setContent (&first);
    window.setContent (&second);

    EXPECT_FALSE (first.isVisible());
    EXPECT_EQ (first.getParentComponent(), nullptr);
    // The default size is 800 x 400, which makes the window 74 + 400 = 474 high. The 900 of the
    // first content has no effect any more.
    EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (0, 74, 800, 400));
    EXPECT_EQ (window.getLocalBounds(), juce::Rectangle<int> (800, 474));

    {
        // A content deleted by its owner leaves the window with header and toolbar at the next update.
        PlainComponent shortLived;
        shortLived.setSize (1000, 200);
        window.setContent (&shortLived);
    }
    // The window is already expanded, so this changes no state and serves only to make it lay
    // itself out after the deletion.
    window.setCollapsed (false);
    EXPECT_EQ (window.getWindowContent().getContent(), nullptr);
    EXPECT_EQ (window.getLocalBounds(), juce::Rectangle<int> (800, 74));
}

TEST_F (PluginWindowTest, HeaderRowHoldsPinTitleAndClose)
{
    PluginWindow window (*app);
    window.setContent (nullptr);
    auto& content = window.getWindowContent();
    EXPECT_EQ (content.getPinButton().getBounds(), juce::Rectangle<int> (0, 0, 32, 32));
    EXPECT_EQ (content.getCloseButton().getBounds(), juce::Rectangle<int> (768, 0, 32, 32));
    // The title takes what the two square buttons leave: 800 - 2 * 32 = 736.
    EXPECT_EQ (content.getTitleLabel().getBounds(), juce::Rectangle<int> (32, 0, 736, 32));
    EXPECT_EQ (content.getPinButton().getName(), "labelPluginWindowAlwaysOnTopToggle");
    EXPECT_EQ (content.getCloseButton().getName(), "close");
    bool clicks = true, childClicks = true;
    content.getTitleLabel().getInterceptsMouseClicks (clicks, childClicks);
    // The label covers most of the header, so it has to let clicks through to the component behind
    // it, which handles the dragging.
    EXPECT_FALSE (clicks);
}

TEST_F (PluginWindowTest, DraggingTheHeaderMovesTheWindow)
{
    PluginWindow window (*app);
    window.setTopLeftPosition (100, 100);
    auto& content = window.getWindowContent();
    // A point on the title, relative to the window content, as mouse events expect it.
    const auto start = content.getTitleLabel().getBounds().getCentre().toFloat();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto time = juce::Time::getCurrentTime();
    // The events are built by hand and passed straight to the handlers, so the test needs no real
    // pointer. Both carry the same press position, from which the drag distance follows.
    const juce::MouseEvent down (source, start, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &content, &content,
                                 time, start, time, 1, false);
    content.mouseDown (down);
    const juce::MouseEvent drag (source, start + juce::Point<float> (40.0f, 25.0f), juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &content, &content, time, start, time, 1, false);
    content.mouseDrag (drag);
    // The window moves by the distance dragged: (100, 100) + (40, 25) = (140, 125).
    EXPECT_EQ (window.getPosition(), juce::Point<int> (140, 125));
}

//==============================================================================
TEST_F (PluginWindowTest, ToolbarLaysOutItsRowAcrossTheWidth)
{
    ASSERT_TRUE (choosePlugin (gainEditorFixture));
    viewState().isPluginWindowShown = true;
    auto& bar = toolbar();
    ASSERT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 32, 800, 42));

    // Fixed widths, heights as fractions of 42 (0.45, 0.8, 0.7), centred vertically; FlexBox rounds to
    // whole pixels.
    struct Case
    {
        juce::Component* item;
        float width, height;
    };
    const Case cases[] = { { &bar.getInputButton(), 48.0f, 18.9f }, { &bar.getFxButton(), 48.0f, 18.9f },
                           { &bar.getPresetLabel(), 40.0f, 33.6f }, { &bar.getPreviousButton(), 33.6f, 33.6f },
                           { &bar.getNextButton(), 33.6f, 33.6f }, { &bar.getSaveButton(), 60.0f, 29.4f },
                           { &bar.getDeleteButton(), 60.0f, 29.4f }, { &bar.getSetupButton(), 50.0f, 29.4f },
                           { &bar.getCollapseButton(), 50.0f, 29.4f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item->getName());
        // A tolerance of one pixel, since widths such as 33.6 cannot be kept in whole pixels.
        EXPECT_NEAR (c.item->getWidth(), c.width, 1.0);
        EXPECT_NEAR (c.item->getHeight(), c.height, 1.0);
        // Half of the toolbar's height of 42.
        EXPECT_NEAR (c.item->getBounds().toFloat().getCentreY(), 21.0f, 1.0f);
    }

    // The row is inset by 8 and an item has a margin of 2.5 on either side, so neighbours are 5
    // apart. The input button runs from 10.5 to 58.5 and the next one starts at 63.5.
    EXPECT_NEAR (bar.getInputButton().getX(), 8 + 2.5, 1.0);
    EXPECT_NEAR (bar.getFxButton().getX(), 8 + 2.5 + 48 + 5, 1.0);
    EXPECT_NEAR (bar.getCollapseButton().getRight(), 800 - 8 - 2.5, 1.0);
    EXPECT_EQ (bar.getFader().getHeight(), 42);
    // The two flexible items share what is left equally.
    EXPECT_NEAR (bar.getFader().getWidth(), bar.getPresetList().getWidth(), 1);
    // The nine fixed widths add up to 423.2 of the 800 pixels, which leaves 376.8 for the margins
    // and the two flexible items.
    EXPECT_GT (bar.getPresetList().getWidth(), 100);
}

TEST_F (PluginWindowTest, WithoutPluginOnlyInputAndFaderWork)
{
    viewState().isPluginWindowShown = true;
    ASSERT_NE (window(), nullptr);
    auto& bar = toolbar();

    // These controls act on a plug-in or its presets, or switch between setup page and editor, so
    // without a plug-in they have nothing to work on.
    for (auto* control : std::initializer_list<juce::Component*> { &bar.getFxButton(), &bar.getPreviousButton(), &bar.getPresetList(),
                                                                  &bar.getNextButton(), &bar.getSaveButton(), &bar.getDeleteButton(),
                                                                  &bar.getSetupButton(), &bar.getCollapseButton() })
        EXPECT_FALSE (control->isEnabled()) << control->getName();

    EXPECT_TRUE (bar.getInputButton().isEnabled());
    EXPECT_TRUE (bar.getFader().isEnabled());

    auto& mixer = model().getMixer();
    // Compared with the value before the click, so the test does not depend on the default.
    const auto inputWasOn = mixer.liveInputEnable.get();
    click (bar.getInputButton());
    EXPECT_NE (mixer.liveInputEnable.get(), inputWasOn);

    // A synchronous notification reaches the listeners before setValue() returns, so the gain can
    // be read at once.
    bar.getFader().setValue (0.25, juce::sendNotificationSync);
    EXPECT_NEAR (mixer.liveInputGain.get(), 0.25, 1.0e-6);

    // Loading a plug-in enables the plug-in controls; removing it disables them again.
    ASSERT_TRUE (choosePlugin (gainFixture));
    // The toolbar is the same one as before: it has to follow the plug-in coming and going while
    // the window stays open.
    EXPECT_TRUE (bar.getFxButton().isEnabled());
    EXPECT_TRUE (bar.getSetupButton().isEnabled());
    chooseNoPlugin();
    EXPECT_FALSE (bar.getFxButton().isEnabled());
    EXPECT_FALSE (bar.getCollapseButton().isEnabled());
}

TEST_F (PluginWindowTest, ClickingFxTogglesThePluginSwitchAsOneUndoStep)
{
    ASSERT_TRUE (choosePlugin (gainFixture));
    viewState().isPluginWindowShown = true;
    auto& mixer = model().getMixer();
    auto& undo = app->getUndoManager();
    const auto before = mixer.pluginEnable.get();

    click (toolbar().getFxButton());
    EXPECT_NE (mixer.pluginEnable.get(), before);

    // A single undo() must bring the old value back, which shows that the click made one step and
    // not several.
    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_EQ (mixer.pluginEnable.get(), before);
    // Gives the button time to follow the property before its state is read.
    pumpMessagesFor (20);
    EXPECT_EQ (toolbar().getFxButton().getToggleState(), before);
}

TEST_F (PluginWindowTest, SwitchesOfTheHeaderAndToolbarSetTheirProperties)
{
    ASSERT_TRUE (choosePlugin (gainEditorFixture));
    viewState().isPluginWindowShown = true;
    auto& content = window()->getWindowContent();

    click (content.getPinButton());
    EXPECT_TRUE (settings().pluginWindowIsAlwaysOnTop.get());

    // Collapsed first, so that the click on the setup button below has something to expand.
    click (toolbar().getCollapseButton());
    EXPECT_TRUE (settings().isPluginWindowCollapsed.get());
    EXPECT_EQ (window()->getHeight(), 74);

    click (toolbar().getSetupButton());
    EXPECT_TRUE (viewState().pluginWindowShowsSettings.get());
    EXPECT_NE (controller().getSetupPage(), nullptr);
    // The setup page is never hidden by a collapsed window.
    EXPECT_FALSE (settings().isPluginWindowCollapsed.get());
    EXPECT_GT (window()->getHeight(), 74);
}

//==============================================================================
/** The preset tests: the editor fixture with one factory preset installed beside the test program
    and user presets saved through the plug-in controller. */
class PluginWindowPresetTest : public PluginWindowFixture
{
protected:
    // Serves both as the preset's id and as the name of its file.
    static constexpr const char* factoryPresetId = "factory-preset-of-the-editor-fixture";

    void SetUp() override
    {
        // The application has to run before the rest. The preset file is written before the
        // plug-in is chosen, so that it is already there when the presets of that plug-in are
        // looked up.
        PluginWindowFixture::SetUp();
        installFactoryPreset();
        ASSERT_TRUE (choosePlugin (gainEditorFixture));
        viewState().isPluginWindowShown = true;
        ASSERT_NE (window(), nullptr);
    }

    /** The factory preset file, written in one step, so that test processes running at once only ever
        see the whole file. */
    static void installFactoryPreset()
    {
        // The folder is named after the plug-in, in the form made legal for a file name, so the
        // description has to come from the fixture itself and not from a fixed text.
        const auto description = describePlugin (gainEditorFixture);
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory()
                                .getChildFile ("PluginPresets")
                                .getChildFile (velmora::Lirado::makeLegalSingleFileName (description.descriptiveName));
        ASSERT_TRUE (folder.createDirectory());
        velmora::Lirado::Model::PluginPreset preset ("Factory One", factoryPresetId,
                                                      velmora::Lirado::Model::PluginState (description, juce::MemoryBlock()));
        juce::MemoryOutputStream stream;
        velmora::StoredForm<velmora::Lirado::Model::PluginPreset>::toVar (preset).writeToStream (stream);
        // The temporary file is made beside its target, so putting it in place is a move within
        // one folder and needs no copying that another process could see half done.
        juce::TemporaryFile temporary (folder.getChildFile (factoryPresetId));
        ASSERT_TRUE (temporary.getFile().replaceWithData (stream.getData(), stream.getDataSize()));
        ASSERT_TRUE (temporary.overwriteTargetFileWithTemporary());
    }

    /** Saves user presets named `names` and loads the presets again, with none current. */
    void saveUserPresets (const juce::StringArray& names)
    {
        // A failed assertion here leaves only this helper; the test that called it goes on.
        for (const auto& name : names)
            ASSERT_TRUE (pluginController().savePreset (name).hasValue());

        // Reads the presets back from their files, so the tests work with stored presets. This
        // needs a loaded plug-in, which SetUp() provides, because the description is dereferenced
        // unchecked.
        pluginController().getPresets().reload (*app->getEngine().getPluginDescription());
        // An empty identifier stands for no preset.
        pluginController().selectPreset ({});
    }

    /** The combined list's entries: factory presets, then user presets. */
    std::vector<velmora::Lirado::PresetMenuEntry> entries()
    {
        // A copy, so that appending the user presets leaves the controller's own list alone.
        auto all = pluginController().getFactoryPresetEntries();
        const auto user = pluginController().getUserPresetEntries();
        all.insert (all.end(), user.begin(), user.end());
        return all;
    }

    juce::String currentName()
    {
        const auto id = pluginController().getCurrentPresetId();
        return id.hasValue() && id.getValue().isValid() ? pluginController().getPresetEntry (id.getValue()).name : juce::String ("<none>");
    }

    juce::Label& presetListLabel()
    {
        // A combo box keeps its text in a child label and gives no direct access to it, so the
        // children are searched.
        for (auto* child : toolbar().getPresetList().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;

        // Records the failure without leaving the function, which still has to return a reference.
        // The static label lives long enough for that.
        ADD_FAILURE() << "the preset list has no label";
        static juce::Label none;
        return none;
    }

    /** Edits the preset list's text as a user would: shows the editor, types `text` (or nothing), hides it. */
    void editPresetName (const juce::String* text)
    {
        auto& label = presetListLabel();
        // Creates the text editor, which exists only until hideEditor() is called.
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);

        // Null means that nothing is typed, which is different from typing an empty text.
        if (text != nullptr)
            editor->setText (*text, true);

        // The false keeps what was typed; true would throw it away, and nothing would be renamed.
        label.hideEditor (false);
        pumpMessagesFor (30);
    }
};

TEST_F (PluginWindowPresetTest, SteppingWrapsRoundTheFactoryAndUserPresets)
{
    saveUserPresets ({ "User A", "User B" });
    ASSERT_EQ (entries().size(), 3u);
    // Called on the spot, so `names` is a fixed copy that does not change while the loop selects
    // presets.
    const auto names = [this]
    {
        juce::StringArray list;
        for (const auto& entry : entries())
            list.add (entry.name);
        return list;
    }();
    ASSERT_EQ (names[0], "Factory One");

    struct Case
    {
        int current; // index in the combined list; -1: none
        int delta;
        int expected;
    };

    // With three entries, stepping on from 2 wraps to 0 and stepping back from 0 wraps to 2. With
    // none selected, both directions go to entry 0, so stepping back does not start at the last
    // one.
    const Case cases[] = { { 2, +1, 0 }, { 0, -1, 2 }, { -1, +1, 0 }, { -1, -1, 0 }, { 0, +1, 1 }, { 1, -1, 0 }, { 1, +1, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " " + juce::String (c.delta));
        // Selects the start of each case directly, so that no case depends on where the one before
        // it ended.
        pluginController().selectPreset (c.current < 0 ? juce::Identifier() : entries()[(size_t) c.current].id);
        ASSERT_EQ (currentName(), c.current < 0 ? juce::String ("<none>") : names[c.current]);

        auto& button = c.delta > 0 ? toolbar().getNextButton() : toolbar().getPreviousButton();
        click (button);

        EXPECT_EQ (currentName(), names[c.expected]);
        // The list is compared as well as the controller, since the box could lag behind the
        // preset that is really current.
        EXPECT_EQ (toolbar().getPresetList().getText(), names[c.expected]);
    }
}

TEST_F (PluginWindowPresetTest, SteppingAnEmptyListDoesNothing)
{
    // The plain gain fixture has neither factory nor user presets.
    ASSERT_TRUE (choosePlugin (gainFixture));
    // Without this, a preset left over for this plug-in would make the clicks below do something.
    ASSERT_TRUE (entries().empty());
    click (toolbar().getNextButton());
    click (toolbar().getPreviousButton());
    EXPECT_EQ (currentName(), "<none>");
    EXPECT_EQ (toolbar().getPresetList().getText(), "");
}

TEST_F (PluginWindowPresetTest, SaveSelectsANewPresetAndDeleteRemovesTheCurrentOne)
{
    click (toolbar().getSaveButton());
    // The button asks for no name; it saves under a default one and makes the new preset current.
    EXPECT_EQ (currentName(), "New Preset");
    EXPECT_EQ (toolbar().getPresetList().getText(), "New Preset");
    EXPECT_EQ (pluginController().getUserPresetEntries().size(), 1u);
    EXPECT_TRUE (toolbar().getDeleteButton().isEnabled());
    // Only a preset that can be renamed has an editable name, and a user preset can.
    EXPECT_TRUE (toolbar().getPresetList().isTextEditable());

    click (toolbar().getDeleteButton());
    EXPECT_TRUE (pluginController().getUserPresetEntries().empty());

    // A factory preset cannot be deleted.
    pluginController().selectPreset (factoryPresetId);
    // The button follows the current preset: it was enabled for the user preset and is disabled
    // for this one.
    EXPECT_FALSE (toolbar().getDeleteButton().isEnabled());
}

TEST_F (PluginWindowPresetTest, DeletedPresetLeavesTheBoxShowingNothingSelected)
{
    saveUserPresets ({ "User A", "User B" });
    // Looks the id up anew at each call, as the list changes with each deletion. An invalid
    // identifier means that no user preset has the name, which the loop uses to check that the
    // deletion worked.
    const auto userPreset = [this] (const juce::String& name)
    {
        for (const auto& entry : pluginController().getUserPresetEntries())
            if (entry.name == name)
                return entry.id;
        return juce::Identifier();
    };

    // The first goes while selected; the other, left alone, can then be chosen and deleted too.
    for (const auto* name : { "User A", "User B" })
    {
        SCOPED_TRACE (name);
        // Needed in the second round above all: the deletion in the first leaves nothing selected.
        pluginController().selectPreset (userPreset (name));
        ASSERT_EQ (toolbar().getPresetList().getText(), name);
        ASSERT_TRUE (toolbar().getDeleteButton().isEnabled());

        click (toolbar().getDeleteButton());

        EXPECT_FALSE (userPreset (name).isValid());
        EXPECT_EQ (currentName(), "<none>");
        // Combo boxes use id 0 for no selection.
        EXPECT_EQ (toolbar().getPresetList().getSelectedId(), 0);
        EXPECT_EQ (toolbar().getPresetList().getText(), "") << "an empty box shows its text for nothing selected";
        // The placeholder is drawn in an empty box and is not part of its text, so the text can be
        // empty while "~" shows.
        EXPECT_EQ (toolbar().getPresetList().getTextWhenNothingSelected(), "~");
        EXPECT_FALSE (toolbar().getDeleteButton().isEnabled());
    }


    EXPECT_TRUE (pluginController().getUserPresetEntries().empty());
    // For looking at; nothing is compared with the picture.
    writePng (toolbar().createComponentSnapshot (toolbar().getLocalBounds()), "plugin-window-preset-deleted.png");
}

TEST_F (PluginWindowPresetTest, EditingTheNameRenamesOnlyWhenItChanged)
{
    saveUserPresets ({ "User A" });
    pluginController().selectPreset (pluginController().getUserPresetEntries().front().id);
    ASSERT_EQ (toolbar().getPresetList().getText(), "User A");

    struct Counter : velmora::Lirado::PluginController::Listener
    {
        void currentPresetChanged() override { ++changes; }
        int changes = 0;
    } counter;
    // Added after the preset was selected, so the count starts at 0 and contains only what the
    // edits cause.
    pluginController().addListener (&counter);

    // Left without a change: nothing renamed.
    editPresetName (nullptr);
    // Opening and closing the editor is not a rename, so listeners must hear nothing.
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (currentName(), "User A");
    EXPECT_EQ (toolbar().getPresetList().getText(), "User A");

    const juce::String newName ("Clean Tone");
    editPresetName (&newName);
    // One edit gives one notification. A second would mean that updating the list had set off
    // another rename.
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (currentName(), "Clean Tone");
    EXPECT_EQ (toolbar().getPresetList().getText(), "Clean Tone");

    // The counter lives on the stack of this test, while the controller lives on and would
    // otherwise call a listener that is gone.
    pluginController().removeListener (&counter);
}

// A factory preset keeps its name: the list must show that name again rather than the refused one.
TEST_F (PluginWindowPresetTest, ARefusedRenameShowsTheOldNameAgain)
{
    pluginController().selectPreset (factoryPresetId);
    ASSERT_EQ (toolbar().getPresetList().getText(), "Factory One");

    const juce::String newName ("My Factory");
    editPresetName (&newName);

    // The refusal has to hold in the controller, and the box has to drop the typed text, which it
    // would otherwise keep.
    EXPECT_EQ (currentName(), "Factory One");
    EXPECT_EQ (toolbar().getPresetList().getText(), "Factory One");
}

//==============================================================================
/** The colour of the screen at `point`. */
juce::Colour screenColourAt (juce::Point<int> point)
{
    const auto screen = grabScreen();
    // Without a picture the result is transparent black, which does not pass for magenta, so
    // callers that wait for a colour simply go on waiting.
    return screen.isValid() ? screen.getPixelAt (point.x, point.y) : juce::Colour();
}

/** Raises the desktop window `window` above all others, as a window manager does with a clicked window
    (Xvfb runs none). */
void raiseAsTheWindowManagerWould (juce::Component& window)
{
    // A connection of its own, closed again below, so the one that JUCE uses is left alone.
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    ASSERT_NE (window.getPeer(), nullptr);
    // On X11 the native handle of the peer is the window's id, so it is converted back to a
    // number.
    XRaiseWindow (display, (Window) reinterpret_cast<juce::pointer_sized_uint> (window.getPeer()->getNativeHandle()));
    // Xlib only queues the request. This sends it and waits until the server has handled it.
    XSync (display, False);
    XCloseDisplay (display);
}

bool closeTo (juce::Colour a, juce::Colour b)
{
    return lirado::test::coloursNear (a, b, 7);
}

// The cases photograph the screen: they run alone.
TEST_F (PluginWindowTest, PinnedWindowStaysInFrontOfTheClickedMainWindowAlone)
{
    // The unpinned round is the control: it shows that the click really brings the main window to
    // the front. Without it, the pinned round would also pass if nothing were ever raised.
    for (const bool pinned : { true, false })
    {
        SCOPED_TRACE (pinned ? "pinned" : "not pinned");
        settings().pluginWindowIsAlwaysOnTop = pinned;
        auto& mainWindow = app->getMainWindow();
        mainWindow.setBounds (0, 0, 1200, 760);

        PluginWindow window (*app);
        PlainComponent content (juce::Colours::magenta);
        content.setSize (600, 300);
        window.setContent (&content);
        // The window is 800 x 374 and so covers 400 to 1200 by 300 to 674, wholly within the main
        // window. The middle of its content lies at (800, 524).
        window.setTopLeftPosition (400, 300);
        window.setVisible (true);
        // Waits until the content can really be seen on the screen; otherwise magenta missing
        // later could just mean that it was never drawn.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return closeTo (screenColourAt (content.getScreenBounds().getCentre()), juce::Colours::magenta); }, 3000));

        // A click into the main window, away from the plug-in window, which raises the main window.
        const auto reordersBefore = window.getZOrderMaintainer().getNumReorders();
        // The point (100, 200) lies left of and above the plug-in window. The click is only
        // delivered to the component, so raising the main window is a separate step.
        click (*mainWindow.getContentComponent(), { 100, 200 });
        raiseAsTheWindowManagerWould (mainWindow);
        // Leaves time for the plug-in window to be put back in front, and for both windows to be
        // drawn again.
        pumpMessagesFor (300);

        const auto inOverlap = content.getScreenBounds().getCentre();
        const auto shot = grabScreen();
        ASSERT_TRUE (shot.isValid());
        // The area of both windows, cut to the screen, because a picture can only be taken from
        // what was grabbed.
        const auto region = window.getScreenBounds().getUnion (mainWindow.getScreenBounds()).getIntersection (shot.getBounds());
        writePng (shot.getClippedImage (region), pinned ? "plugin-window-pinned.png" : "plugin-window-not-pinned.png");

        EXPECT_EQ (closeTo (shot.getPixelAt (inOverlap.x, inOverlap.y), juce::Colours::magenta), pinned);
        // The count rises only when pinned, which ties the window's place in front to the
        // reordering and not to chance.
        EXPECT_EQ (window.getZOrderMaintainer().getNumReorders() > reordersBefore, pinned);
    }
}

TEST_F (PluginWindowTest, WindowsApartAreNotReorderedAlone)
{
    settings().pluginWindowIsAlwaysOnTop = true;
    auto& mainWindow = app->getMainWindow();
    mainWindow.setBounds (0, 0, 1200, 760);

    PluginWindow window (*app);
    PlainComponent content;
    content.setSize (600, 300);
    window.setContent (&content);
    // The main window ends at x = 1200, so a gap of 50 pixels remains and neither window can cover
    // the other.
    window.setTopLeftPosition (1250, 100);
    window.setVisible (true);
    pumpMessagesFor (100);

    click (*mainWindow.getContentComponent(), { 100, 200 });
    raiseAsTheWindowManagerWould (mainWindow);
    pumpMessagesFor (300);
    // Pinned, yet never reordered: without an overlap there is nothing to bring to the front, and
    // needless reordering is what this rules out.
    EXPECT_EQ (window.getZOrderMaintainer().getNumReorders(), 0);
}

//==============================================================================
// A real plug-in's editor is a native window of its own that a component snapshot cannot show: the
// picture is cut from the screen at the plug-in window's bounds.
TEST_F (PluginWindowTest, ZamCompEditorInThePluginWindowAlone)
{
    const juce::File zamComp ("/usr/lib/vst3/ZamComp.vst3");

    // The plug-in comes from a system package, so a machine without it skips the test instead of
    // failing it.
    if (! zamComp.exists())
        GTEST_SKIP() << "zam-plugins is not installed";

    ASSERT_TRUE (choosePlugin (zamComp));
    viewState().isPluginWindowShown = true;
    ASSERT_NE (window(), nullptr);
    auto* editor = window()->getWindowContent().getContent();
    ASSERT_NE (editor, nullptr);
    // Near the corner of the screen, to leave room for the whole window; a part outside the screen
    // would be missing from the picture.
    window()->setTopLeftPosition (40, 40);

    const auto editorSize = editor->getBounds();
    // The editor's size is up to the plug-in, so the expected size is worked out from it by the
    // same rule as in the layout tests.
    const auto expectedWidth = juce::jmax (800, editorSize.getWidth());
    EXPECT_EQ (window()->getWidth(), expectedWidth);
    EXPECT_EQ (window()->getHeight(), 32 + 42 + editorSize.getHeight());

    // Wait until the editor's own window has drawn something other than one colour.
    juce::Image picture;
    // Also stores the latest grab in `picture`, which is what gets written and measured after the
    // wait. A failed grab counts as 0 colours and leaves the picture as it was.
    const auto distinctColoursInEditor = [&]
    {
        const auto screen = grabScreen();
        if (! screen.isValid())
            return 0;
        picture = screen.getClippedImage (window()->getScreenBounds());
        std::set<juce::uint32> colours;
        // Starts below header and toolbar, whose own colours would count otherwise. Every third
        // pixel in both directions is enough and keeps the repeated counting quick.
        for (int y = 74; y < picture.getHeight(); y += 3)
            for (int x = 0; x < picture.getWidth(); x += 3)
                colours.insert (picture.getPixelAt (x, y).getARGB());
        return (int) colours.size();
    };
    // An editor that is still blank gives one colour or a few; more than 20 means that it has
    // drawn its controls.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return distinctColoursInEditor() > 20; }, 5000));

    const auto file = writePng (picture, "plugin-window-zam.png");
    ASSERT_TRUE (file.existsAsFile());
    // The picture is clipped to the screen, so matching sizes also show that the window lay wholly
    // on it.
    EXPECT_EQ (picture.getWidth(), expectedWidth);
    EXPECT_EQ (picture.getHeight(), 74 + editorSize.getHeight());
    std::cout << "editor " << editorSize.toString() << ", picture " << file.getFullPathName() << std::endl;
}
} // namespace
} // namespace lirado::test
