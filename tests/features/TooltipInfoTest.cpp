/*
 * Checks which help text a component gets. getTooltipInfo answers for one component from its id
 * and mode properties, its command or its own tooltip, while findTooltipFor starts at a component
 * and climbs through its parents, also considering neighbours lying over the pointer, and reports
 * which component answered. The mode works as a set of bits: 1 marks a region that answers only
 * when the overview is included, 2 a control that answers in either case. Zero silences the
 * component and -1 counts as no mode. The last test compares the full table of English texts.
 */
#include "SharedControlsTestSupport.h"

#include "features/help/TooltipInfo.h"
#include "kit/TooltipIdAndMode.h"

#include <optional>

using namespace shared_controls_test;
using velmora::Lirado::Help::findTooltipFor;
using velmora::Lirado::Help::getTooltipInfo;

namespace
{
/** A component with a settable tooltip. */
struct TooltipComponent : juce::Component, juce::SettableTooltipClient
{
};

// The context supplies the command manager whose registered commands provide the play and rewind
// texts.
struct TooltipInfo : ::testing::Test
{
    ControlsContext context;
};

// Selects the source of text a test component has besides its id: none, a tooltip of its own, or a
// command together with a tooltip.
enum class Kind
{
    plain,
    tooltipClient,
    playButton,
    rewindButton,
    unknownCommandButton
};

std::unique_ptr<juce::Component> makeComponent (Kind kind, juce::ApplicationCommandManager& commandManager)
{
    switch (kind)
    {
        case Kind::plain:
            return std::make_unique<juce::Component>();
        case Kind::tooltipClient:
        {
            // The tooltip lets a case tell whether the text came from the id or from the component
            // itself.
            auto c = std::make_unique<TooltipComponent>();
            c->setTooltip ("Own tooltip");
            return c;
        }
        case Kind::playButton:
        case Kind::rewindButton:
        case Kind::unknownCommandButton:
        {
            auto button = std::make_unique<juce::TextButton> ("button");
            // The unknown id has no command behind it, so only the button's own tooltip can supply
            // a text.
            const auto id = kind == Kind::playButton ? playCommandId : kind == Kind::rewindButton ? rewindCommandId : unknownCommandId;
            // With false as the last argument the button doesn't generate a tooltip from its
            // command. The text set on the next line therefore stays, and a command text in the
            // results must have come from the lookup.
            button->setCommandToTrigger (&commandManager, id, false);
            button->setTooltip ("Button tooltip");
            return button;
        }
    }

    // Not reached for the enumerators above, which all return; it gives the function a value on
    // each path the compiler sees.
    return nullptr;
}
} // namespace

// Establishes the order of the sources: mode 0 gives nothing at all; otherwise the id's texts win
// if the mode allows them, then the command's name and description, then the component's own
// tooltip as a title without a description.
TEST_F (TooltipInfo, TextsFollowTheComponentProperties)
{
    const juce::String overviewTitle = "Overview";
    const juce::String overviewText = "Navigate through the song\nand select your current loop region.";
    // The command's shortcuts are appended in brackets, separated by commas; a command without a
    // key, such as Rewind, shows its bare name.
    const juce::String playTitle = "Play [ctrl + P, spacebar]";
    const juce::String playText = "Starts playing from the cursor";

    struct Case
    {
        const char* name;
        Kind kind;
        const char* tooltipId; // null: no id property
        std::optional<int> mode; // empty: no mode property
        // True for the overview, where regions answer too; false for the detailed help, where only
        // controls do.
        bool includeOverview;
        juce::String title;
        juce::String description;
    };

    // Take the play button with an id and mode 1. With the overview excluded, bit 1 doesn't count,
    // so the id gives no text and the lookup falls through to the command. With mode 2 the same
    // button shows the id's texts. With mode 0 it shows nothing, although it has both a command
    // and a tooltip.
    const Case cases[] = {
        { "region, overview", Kind::plain, "tooltipOverview", 1, true, overviewTitle, overviewText },
        { "region, details only", Kind::plain, "tooltipOverview", 1, false, {}, {} },
        { "both bits, overview", Kind::plain, "tooltipOverview", 3, true, overviewTitle, overviewText },
        { "both bits, details only", Kind::plain, "tooltipOverview", 3, false, overviewTitle, overviewText },
        { "control, overview", Kind::plain, "tooltipOverview", 2, true, overviewTitle, overviewText },
        { "control, details only", Kind::plain, "tooltipOverview", 2, false, overviewTitle, overviewText },
        { "mode 0", Kind::plain, "tooltipOverview", 0, true, {}, {} },
        { "mode 0 silences a command button", Kind::playButton, nullptr, 0, true, {}, {} },
        { "mode 0 silences a tooltip client", Kind::tooltipClient, "tooltipOverview", 0, true, {}, {} },
        { "mode -1: no text from the id", Kind::plain, "tooltipOverview", -1, true, {}, {} },
        { "no mode property: no text from the id", Kind::plain, "tooltipOverview", std::nullopt, true, {}, {} },
        { "mode -1 on a tooltip client: its tooltip", Kind::tooltipClient, "tooltipOverview", -1, true, "Own tooltip", {} },
        { "empty id with mode 2", Kind::tooltipClient, "", 2, true, "Own tooltip", {} },
        { "nothing set", Kind::plain, nullptr, std::nullopt, true, {}, {} },
        { "command with two keys", Kind::playButton, nullptr, std::nullopt, true, playTitle, playText },
        { "command without a key", Kind::rewindButton, nullptr, std::nullopt, false, "Rewind", "Goes back to the start" },
        { "unknown command keeps its tooltip", Kind::unknownCommandButton, nullptr, std::nullopt, true, "Button tooltip", {} },
        { "the id wins over the command", Kind::playButton, "tooltipOverview", 2, false, overviewTitle, overviewText },
        { "a region button outside the overview: its command", Kind::playButton, "tooltipOverview", 1, false, playTitle, playText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto component = makeComponent (c.kind, context.commandManager);

        // A null id leaves the property unset, while "" sets an empty one; both must fall through
        // to the next source.
        if (c.tooltipId != nullptr)
            component->getProperties().set ("velmoraTooltipId", juce::String (c.tooltipId));

        // Without a value the property is never written, which is a different starting point from
        // writing -1, though both yield no text from the id.
        if (c.mode.has_value())
            velmora::setTooltipMode (*component, *c.mode);

        const auto info = getTooltipInfo (context, component.get(), c.includeOverview);
        EXPECT_EQ (info.title, c.title);
        EXPECT_EQ (info.description, c.description);
        // getTooltipInfo leaves the component empty, since the caller already knows it;
        // findTooltipFor is what fills it in.
        EXPECT_EQ (info.component.getComponent(), nullptr);
    }

    // A null component is accepted and gives empty texts.
    EXPECT_TRUE (getTooltipInfo (context, nullptr, true).title.isEmpty());
}

// Covers the property helpers on a bare component: unset properties read as an empty id, no mode
// and empty texts.
TEST_F (TooltipInfo, PropertyReadersAndWriters)
{
    juce::Component c;
    EXPECT_EQ (velmora::getTooltipId (c), "");
    EXPECT_FALSE (velmora::getTooltipMode (c).has_value());
    EXPECT_EQ (velmora::getTooltipTitle (c), "");
    // Without a mode, even a mask with both bits matches nothing.
    EXPECT_FALSE (velmora::hasTooltipMode (c, 3));

    velmora::setTooltipIdAndMode (c, "tooltipMixerToggle", 2);
    EXPECT_EQ (velmora::getTooltipId (c), "tooltipMixerToggle");
    EXPECT_EQ (velmora::getTooltipMode (c), std::optional<int> (2));
    EXPECT_EQ (velmora::getTooltipTitle (c), "Mixer");
    EXPECT_EQ (velmora::getTooltipDescription (c), "Opens the mixer");
    // hasTooltipMode tests bits: mode 2 matches the mask 2 but not the mask 1.
    EXPECT_TRUE (velmora::hasTooltipMode (c, 2));
    EXPECT_FALSE (velmora::hasTooltipMode (c, 1));

    // Changing the mode alone must leave the id as it was.
    velmora::setTooltipMode (c, 0);
    EXPECT_EQ (velmora::getTooltipId (c), "tooltipMixerToggle");
    EXPECT_EQ (velmora::getTooltipMode (c), std::optional<int> (0));
    // Zero is a mode that is present but shares no bit with any mask, unlike -1 below, which reads
    // back as absent.
    EXPECT_FALSE (velmora::hasTooltipMode (c, 3));

    // As a bit pattern -1 has every bit set, so a plain mask test would match 3. The helpers must
    // treat it as absent before looking at bits.
    velmora::setTooltipMode (c, -1);
    EXPECT_FALSE (velmora::getTooltipMode (c).has_value());
    EXPECT_FALSE (velmora::hasTooltipMode (c, 3)) << "-1 is no mode, not every bit";

    // A key the table lacks comes back as the key itself.
    velmora::setTooltipIdAndMode (c, "tooltipNoSuchThing", 2);
    // The title's key is the id followed by "Title", which makes the missing entry visible on
    // screen instead of blank.
    EXPECT_EQ (velmora::getTooltipTitle (c), "tooltipNoSuchThingTitle");
}

// The control consists of a main button and a chevron that expands its menu. Asked about the
// control as a whole, the lookup must answer with the main button's command.
TEST_F (TooltipInfo, ADropUpButtonIsDescribedByItsMainButton)
{
    TestButtonWithMenu control (context.commandManager);
    control.setBounds (0, 0, 48, 48);
    control.setVisible (true); // adopts the main button

    // Even a chevron with texts of its own does not describe the control.
    velmora::setTooltipIdAndMode (control.getExpandCollapseButton(), "tooltipOverview", 3);
    // Makes sure that the chevron is the first child and so lies at the back. A lookup that simply
    // took the first child would then return the overview texts, and the checks below would catch
    // it.
    ASSERT_EQ (control.getChildComponent (0), &control.getExpandCollapseButton());

    const auto info = getTooltipInfo (context, &control, true);
    EXPECT_EQ (info.title, "Play [ctrl + P, spacebar]");
    EXPECT_EQ (info.description, "Starts playing from the cursor");

    // Pointing at the chevron finds the main button lying over it.
    velmora::setTooltipMode (control.getExpandCollapseButton(), -1);
    const auto chevronCentre = control.getExpandCollapseButton().getScreenBounds().getCentre();
    // The screen position is what lets the search find a sibling under the pointer. The overview
    // is excluded, which doesn't matter for a command's text.
    const auto found = findTooltipFor (context, &control.getExpandCollapseButton(), false, chevronCentre);
    EXPECT_EQ (found.title, "Play [ctrl + P, spacebar]");
    // The result names the main button that supplied the text, not the chevron where the search
    // began or the control around both.
    EXPECT_EQ (found.component.getComponent(), &control.mainButton);
}

// Four nested components of equal size, from root down to leaf. Root and region have mode 1 and
// group has mode 0, so which one answers depends on the climb and on the overview flag, not on
// geometry.
TEST_F (TooltipInfo, FindClimbsToTheNearestAncestorWithTexts)
{
    juce::Component root, region, group, leaf;
    root.addChildComponent (region);
    region.addChildComponent (group);
    group.addChildComponent (leaf);
    root.setBounds (0, 0, 400, 300);
    region.setBounds (0, 0, 400, 300);
    group.setBounds (0, 0, 400, 300);
    leaf.setBounds (0, 0, 400, 300);
    velmora::setTooltipIdAndMode (root, "tooltipProjectSidebar", 1);
    velmora::setTooltipIdAndMode (region, "tooltipBottomBar", 1);
    velmora::setTooltipIdAndMode (group, "tooltipKeyEditor", 0);

    // With the overview, the first ancestor with texts answers; the silenced group is passed by.
    auto info = findTooltipFor (context, &leaf, true, {});
    EXPECT_EQ (info.title, "Play bar");
    EXPECT_EQ (info.description, "Control your playback, bookmarks,\nmetronome, filtering, speed and pitch.");
    EXPECT_EQ (info.component.getComponent(), &region);

    // Without it, no region has texts: the walk ends at the root with nothing to show.
    info = findTooltipFor (context, &leaf, false, {});
    EXPECT_TRUE (info.title.isEmpty());
    EXPECT_EQ (info.component.getComponent(), &root);

    // A control answers in the detailed help, so the search now ends at the leaf itself.
    velmora::setTooltipIdAndMode (leaf, "tooltipChordBar", 2);
    info = findTooltipFor (context, &leaf, false, {});
    EXPECT_EQ (info.title, "Chords");
    EXPECT_EQ (info.component.getComponent(), &leaf);

    // Starting from null is accepted and finds nothing.
    EXPECT_TRUE (findTooltipFor (context, nullptr, true, {}).title.isEmpty());
}

// The help region is a sibling of the fader, not its parent, so climbing alone would never reach
// it. It is found by the pointer's screen position, with a 2 px margin along its edges left out.
TEST_F (TooltipInfo, AHelpRegionOverAControlLendsItsTextsInsideItsInset)
{
    // A panel at (200, 100) on screen holding a fader and, above it, a help region that takes no clicks.
    juce::Component panel, fader, region;
    // The panel has no parent, so its bounds count as screen coordinates and the cases can use
    // fixed points.
    panel.setBounds (200, 100, 300, 200);
    panel.addAndMakeVisible (fader);
    // Added after the fader, so it lies in front of it.
    panel.addAndMakeVisible (region);
    fader.setBounds (20, 20, 100, 150);
    region.setBounds (10, 10, 60, 80);
    region.setInterceptsMouseClicks (false, false);
    velmora::setTooltipIdAndMode (region, "tooltipMixerBalanceFader", 2);
    // Confirms the arithmetic the cases rely on: 200 + 10 and 100 + 10 give the region's screen
    // corner.
    ASSERT_EQ (region.getScreenBounds(), juce::Rectangle<int> (210, 110, 60, 80));

    struct Case
    {
        juce::Point<int> screen;
        bool regionTexts;
    };

    // The region spans x 210 to 270 and y 110 to 190 on screen, with the right and bottom ends
    // excluded. Taking 2 px off each side leaves 212 to 268 and 112 to 188, so (267, 187) is the
    // last point that hits and x = 268 or y = 188 misses.
    const Case cases[] = {
        { { 212, 112 }, true },  // first point inside the 2 px inset
        { { 267, 187 }, true },  // last point inside it
        { { 211, 140 }, false }, // left edge
        { { 240, 111 }, false }, // top edge
        { { 268, 140 }, false }, // right edge
        { { 240, 188 }, false }, // bottom edge
        { { 300, 200 }, false }, // on the fader, outside the region
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.screen.toString());
        const auto info = findTooltipFor (context, &fader, true, c.screen);
        EXPECT_EQ (info.title, c.regionTexts ? "Balance Fader" : "");
        // On a miss nothing on the way up has texts, so the climb ends at the panel, which is
        // reported with an empty title.
        EXPECT_EQ (info.component.getComponent(), c.regionTexts ? &region : &panel);
    }

    // The position (0, 0) turns the neighbour search off.
    EXPECT_TRUE (findTooltipFor (context, &fader, true, {}).title.isEmpty());
}

// Guards the wording of the texts, including their line breaks and stray spaces, and checks that
// each id is found through the same lookup the help uses.
TEST_F (TooltipInfo, EveryTooltipIdHasItsEnglishTexts)
{
    struct Row
    {
        const char* id;
        // 1 for a region and 2 for a control; this decides whether the detailed help shows the
        // text.
        int mode;
        const char* title;
        const char* description;
    };

    const Row rows[] = {
        { "tooltipOverview", 1, "Overview", "Navigate through the song\nand select your current loop region." },
        { "tooltipRightBar", 1, "Side bar", "Control volume balance,\nselect loop view mode\nand dial the step size." },
        { "tooltipBottomBar", 1, "Play bar", "Control your playback, bookmarks,\nmetronome, filtering, speed and pitch." },
        { "tooltipWaveformView", 1, "Waveform loop view", "Shows the loop region you're working on.\nAlso shows the chords and can be toggled to piano roll view.\nUse the navigation controls to move forward or expand/shrink the loop both ways." },
        { "tooltipPianoRollView", 1, "Piano roll loop view", "Shows the loop region you're working on.\nAlso shows the chords and can be toggled to waveform view.\nUse the navigation controls to move forward or expand/shrink the loop both ways." },
        { "tooltipEllipsisMenu", 1, "Export Menu", "Export the project, the audio loop or\nmidi (only available if notes have been added in pianoroll)" },
        { "tooltipMainMenu", 1, "Main Menu", "Switch between the current project,\nproject history, open file dialog and settings" },
        { "tooltipProjectSidebar", 1, "Project side bar", "View and edit musical song information.\nView, select and manage bookmarks and edit sections.\n" },
        { "tooltipFocusView", 1, "Focus", "Draw an rectangle around what you want to focus on.\nx-axis is the left-right panning and y-axis is the frequency." },
        { "tooltipProjectSidebarToggleButton", 2, "Project side bar toggle", "Open and close project side bar.\nView and edit song info.\nManage bookmarks and edit sections" },
        { "tooltipExpandOverviewButton", 2, "Overview expansion", "Expands the overview and shows \nthe full waveform and bookmarks (as little stars)." },
        { "tooltipKeyEditor", 2, "Current playback key", "Shows the current playback key.\nuse arrows or drag to pitch up and down." },
        { "tooltipTempoButtons", 2, "Tempo shortcut buttons", "Quickly change the playback tempo." },
        { "tooltipTempoEditor", 2, "Current playback tempo", "Shows the current playback tempo.\nuse arrows or drag to change the tempo." },
        { "tooltipStepSizeSpinner", 2, "Step size dial", "Choose the current stepsize. The step size\nis used for navigating through the song\nand for expanding or shrinking the current loop." },
        { "tooltipMixerToggle", 2, "Mixer", "Opens the mixer" },
        { "tooltipMixerBalanceFader", 2, "Balance Fader", "Balance the original song audio (blue)\n and the click and synths (red)." },
        { "tooltipPianoRollEditButton", 2, "Piano roll edit", "Draw notes in the pianoroll.\nClick to add a note, and click the note again to delete it.\nClick, hold and drag to add and resize a note.\n Drag a note at the left to move and at the right to resize it." },
        { "tooltipBarNumbers", 2, "Time line", "Shows the current bar number. Click here to set\na new playback start position or\ndrag to set a temporary loop." },
        { "tooltipChordBar", 2, "Chords", "Shows the detected chords. Right click\n the chord to edit and long press to move or delete it." },
        { "tooltipExpandCollapseFocusView", 2, "Focus view toggle", "Click to expand or collapse the Focus view if enabled." },
        { "tooltipPianoRollEditToolbar", 2, "Edit quantization bar", "Shows the current quantization setting for piano roll editing.\nThe chosen quantization will apply to all notes added afterwards." },
        { "tooltipMetadata", 2, "Song info", "Shows cover, album title\nand artist if available" },
        { "tooltipKeyAndTempo", 2, "Key & tempo", "Shows detected key and tempo.\nCan be modified by clicking Edit Key & Tempo." },
        { "tooltipShowChords", 2, "Show Chords Toggle", "Enable/Disable the display of chords" },
        { "tooltipBookmarkSectionsTabs", 2, "Bookmark & sections tabs", "Switch between the list editors for\nbookmarks and sections below." },
        { "tooltipEditKeyAndTime", 2, "Edit analysis results", "In case the analysis failed the results can be edited here." },
        { "tooltipKeyAndTimeEditor", 2, "Edit key and time signature", "Correct the key and time signature analysis results.\n Editing the key will also recalculate the chords.\n Editing the time signature will readjust the change the beat grid." },
        { "tooltipDownbeatEditor", 2, "Shift the downbeat", "In case the beat tracking is correct but\n the downbeat is wrong it can be shifted here." },
        { "tooltipEditBeatGridButton", 2, "Open the beat grid editor", "Allows to edit the beat & tempo tracking.\n Set the boundaries of the loop view to more than one bar.\n Open the beat grid editor and draw the real bar in the loop view.\n Adjust the bar until it loops perfectly and click the checkmark." },
        { "tooltipResetKeyAndTimeButton", 2, "Reset Edits", "Reverts all edits to its original state after initial analysis." },
        { "tooltipBookmarksList", 2, "Bookmark list editor", "Shows all bookmarks sorted by position.\nClick to select bookmark, click again to rename bookmark.\nAdd and remove bookmarks with the Star icon in the Play bar.\n Bookmarks are also shown in the expanded Overview bar. " },
        { "tooltipSectionsList", 2, "Section list editor", "Shows all sections sorted by position.\nClick to select section, click again to rename section.\nEdit sections by setting the boundaries of the\nnew section in the loop view and click the 'Create New Section' button." },
        { "tooltipCreateSection", 2, "Create a new section", "Create a new section from the current loop view. Adjust the boundaries of the loop view\nso that they match the new section you want to define and hit the button.\nThe new section will overwrite enclosed existing sections and\n adjust the boundaries of the adjacent ones." },
    };

    // Catches a row dropped or added by accident; change the number together with the table.
    EXPECT_EQ (std::size (rows), 34u);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        // A new component for each row, so no id or mode carries over from the row before.
        juce::Component c;
        velmora::setTooltipIdAndMode (c, row.id, row.mode);
        // The overview is included here because rows with mode 1 would otherwise give empty texts.
        const auto info = getTooltipInfo (context, &c, true);
        // Decodes the literal explicitly as UTF-8, so that a text with characters beyond ASCII
        // would also compare correctly.
        EXPECT_EQ (info.title, juce::String (juce::CharPointer_UTF8 (row.title)));
        EXPECT_EQ (info.description, juce::String (juce::CharPointer_UTF8 (row.description)));
        // Controls (mode 2) answer in the detailed help too; regions only in the overview.
        EXPECT_EQ (getTooltipInfo (context, &c, false).title.isNotEmpty(), row.mode == 2);
    }
}
