// The overview's section boxes and labels and its bookmark stars: clustering by pixel distance, the
// icons, the click that recalls the bookmarks of a cluster in turn, the shortened section names, a
// song without sections and the collapsed strip.
#include "OverviewTestSupport.h"

#include "Screenshot.h"

#include "appearance/IconButton.h"
#include "appearance/Icons.h"

namespace
{
using namespace overview_test;

// The tests change the song's bookmarks, sections or view state, or the strip's size, then read
// back the components the live overview keeps, or click them through a desktop peer and look in
// `recalled` for the labels of the recalled bookmarks. The fixture's 60 s song fills 1920 px, so
// 32 px stand for one second; the expected pixels follow from that.
struct OverviewSectionsAndBookmarks : OverviewFixture
{
    /** Replaces the song's bookmarks by one at each time, labelled "b0", "b1", ... */
    void setBookmarks (std::initializer_list<double> times)
    {
        auto& bookmarks = file().bookmarks;
        // Takes the first one until none is left: the indices shift with each removal, so a
        // counting loop would skip every other bookmark.
        while (bookmarks.size() > 0)
            bookmarks.remove (bookmarks[0]);

        int i = 0;
        for (const auto time : times)
            bookmarks.addBookmark (juce::RelativeTime (time), juce::RelativeTime (2.0), "b" + juce::String (i++));
    }

    // Buttons that are kept but hidden are left out, so this can return fewer than
    // getBookmarkButtons().
    std::vector<juce::Button*> shownButtons() { return shown (overview->getBookmarkButtons()); }

    static const char* iconOf (juce::Button& button)
    {
        // The icon is expected as the button's first child; a button without children, or with a
        // first child of another type, gives null here.
        auto* icon = dynamic_cast<velmora::Lirado::Appearance::IconButton*> (button.getChildComponent (0));
        return icon != nullptr ? icon->getOptions().normalSvg : nullptr;
    }
};

// A position joins a group when it lies 0 to 14 px after the group's key, which is the position
// that started the group. The distance counts from the key, not from the last member, and a
// position before the key does not join.
TEST (OverviewBookmarkGroups, BookmarksWithin15PixelsOfAGroupsKeyJoinIt)
{
    using Groups = std::vector<std::pair<int, std::vector<int>>>;
    struct Case
    {
        const char* name;
        std::vector<int> positions;
        // Each pair holds a group's key and the indices of its members in `positions`; the groups
        // are in ascending order of key.
        Groups expected;
    };
    // In the third case 20 is only 10 px from its neighbour but 20 px from the key 0, so it starts
    // a group. In the fourth, 50 starts a group, 40 lies before that key and starts its own, and
    // 45 is 5 px after 40 and joins it; sorting the input first would have put all three together.
    const Case cases[] = {
        { "14 px apart: one group", { 100, 114 }, { { 100, { 0, 1 } } } },
        { "15 px apart: two", { 100, 115 }, { { 100, { 0 } }, { 115, { 1 } } } },
        { "0, 10, 20: the third starts a group", { 0, 10, 20 }, { { 0, { 0, 1 } }, { 20, { 2 } } } },
        { "an earlier one after a later one", { 50, 40, 45 }, { { 40, { 1, 2 } }, { 50, { 0 } } } },
        { "equal positions", { 7, 7, 7 }, { { 7, { 0, 1, 2 } } } },
        { "none", {}, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WaveformOverview::groupBookmarkPositions (c.positions), c.expected) << c.name;
}

TEST_F (OverviewSectionsAndBookmarks, BookmarksFourteenPixelsApartShareATwoStarButtonFifteenApartGetTwo)
{
    // 32 px per second: 14 px are 0.4375 s, 15 px 0.46875 s.
    setBookmarks ({ 10.0, 10.4375 });
    auto buttons = shownButtons();
    ASSERT_EQ (buttons.size(), 1u);
    EXPECT_EQ (iconOf (*buttons[0]), velmora::Lirado::Appearance::ThemeIcons._2Star);
    EXPECT_EQ (buttons[0]->getName(), "Bookmark");
    // The button begins 5 px left of the group's x (10 s * 32 = 320), which brings the icon, inset
    // by 5 px, exactly onto that x.
    EXPECT_EQ (buttons[0]->getBounds(), juce::Rectangle<int> (320 - 5, 136 - 22, 26, 21));
    EXPECT_EQ (buttons[0]->getChildComponent (0)->getBounds(), juce::Rectangle<int> (5, 5, 16, 16)) << "the square at the group's x";

    setBookmarks ({ 10.0, 10.46875 });
    // Fetched again, because the vector taken before the change does not follow the new bookmarks.
    buttons = shownButtons();
    ASSERT_EQ (buttons.size(), 2u);
    for (auto* button : buttons)
        EXPECT_EQ (iconOf (*button), velmora::Lirado::Appearance::ThemeIcons._1Star);
    EXPECT_EQ (buttons[1]->getX() - buttons[0]->getX(), 15);

    // The buttons lie above the range marks and the cursor in the order of clicks.
    EXPECT_EQ (overview->getComponentAt (buttons[1]->getBounds().getCentre()), buttons[1]);
}

TEST_F (OverviewSectionsAndBookmarks, ATwoBookmarkButtonRecallsTheFirstTheSecondThenTheFirstAgain)
{
    // 0.25 s are 8 px, so both bookmarks share one button.
    setBookmarks ({ 30.0, 30.25 });
    auto& peer = showOnDesktop();
    auto buttons = shownButtons();
    ASSERT_EQ (buttons.size(), 1u);
    const auto centre = buttons[0]->getBounds().getCentre();

    // The clicks are stamped 22000, 24000 and 26000, far enough apart not to count as double
    // clicks.
    juce::int64 time = 20000;
    for (int i = 0; i < 3; ++i)
        click (peer, centre.x, centre.y, time += 2000);

    EXPECT_EQ (recalled, (std::vector<juce::String> { "b0", "b1", "b0" }));
    EXPECT_TRUE (file().viewState.zoomBounds.get() == seconds (8.0, 24.0)) << "the click reaches no loop handling";

    // The count survives a new layout: the next click goes on with the second.
    overview->resized();
    // This is the fourth click on a cluster of two: had the layout reset the count, it would
    // recall "b0".
    click (peer, centre.x, centre.y, time += 2000);
    EXPECT_EQ (recalled.back(), "b1");

    // A button never laid out recalls nothing; a bookmark removed without a new layout is skipped.
    recalled.clear();
    auto& bookmarks = file().bookmarks;
    // There is one button per bookmark, but the three bookmarks form only two groups (960 with
    // 968, and 1600), which leaves the third button without a group.
    bookmarks.addBookmark (juce::RelativeTime (50.0), juce::RelativeTime (1.0), "late");
    ASSERT_EQ (overview->getBookmarkButtons().size(), 3u);
    overview->getBookmarkButtons()[2]->triggerClick();
    // triggerClick() only posts the click; without pumping, the check below would pass before the
    // click was handled.
    lirado::test::pumpMessagesFor (20);
    EXPECT_TRUE (recalled.empty());
}

TEST_F (OverviewSectionsAndBookmarks, WithoutARecallAClickOnlyLogs)
{
    // An empty recall is a permitted state: the stars are still shown and take clicks, but there
    // is nothing to call.
    overview->setBookmarkRecall ({});
    auto& peer = showOnDesktop();
    auto buttons = shownButtons();
    ASSERT_FALSE (buttons.empty());
    const auto centre = buttons[0]->getBounds().getCentre();
    click (peer, centre.x, centre.y, 30000);
    EXPECT_TRUE (recalled.empty());
}

TEST_F (OverviewSectionsAndBookmarks, SectionNamesLoseTheirTrailingNumberWhenTheBoxIsTooNarrow)
{
    const juce::Font font (22.0f, juce::Font::plain);
    struct Case
    {
        juce::String name;
        int width;
        juce::String expected;
    };
    // A name that fits is kept whole; otherwise its trailing digits and the space before them go.
    // The result may still be too wide, as "Intro" in 10 px shows, and "Bridge 2b" keeps its end
    // because it is no plain number. A name of digits alone becomes empty.
    const Case cases[] = {
        { "Chorus 12", 400, "Chorus 12" },
        { "Chorus 12", 60, "Chorus" },
        { "Verse 2", 30, "Verse" },
        { "Intro", 10, "Intro" },
        { "Bridge 2b", 20, "Bridge 2b" },
        { "42", 5, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WaveformOverview::getShortenedSectionName (c.name, font, c.width), c.expected) << c.name << " in " << c.width;

    // In the strip: the Chorus (40 .. 60 s) gets 640 px at 1920 px and 60 px at 180 px.
    file().analysis.sections[2]->label = "Chorus 12";
    auto labels = overview->getSectionLabels();
    ASSERT_EQ (labels.size(), 3u);
    EXPECT_EQ (labels[2]->getText(), "Chorus 12");
    EXPECT_EQ (labels[2]->getBounds(), juce::Rectangle<int> (1280, 2, 640, 32));

    // The labels fetched above are read again after this, so the resize must update the same
    // components, and do so before setSize() returns.
    overview->setSize (180, expandedHeight);
    EXPECT_EQ (labels[2]->getText(), "Chorus");
    EXPECT_EQ (labels[0]->getText(), "Intro");
}

TEST_F (OverviewSectionsAndBookmarks, SectionBoxesAlternateTheirColoursAndEndWhereTheNextBegins)
{
    const auto boxes = overview->getSectionBoxes();
    ASSERT_EQ (boxes.size(), 3u);
    // The sections start at 0, 16 and 40 s, and the last runs to the song's end at 60 s: 16 * 32 =
    // 512, 24 * 32 = 768 and 20 * 32 = 640 px, without gaps.
    const juce::Rectangle<int> expected[] = { { 0, 2, 512, 32 }, { 512, 2, 768, 32 }, { 1280, 2, 640, 32 } };
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        EXPECT_EQ (boxes[i]->getBounds(), expected[i]);
        EXPECT_EQ (boxes[i]->findColour (0x9000100), overview->findColour (i % 2 == 0 ? 0x300000a : 0x300000d));
    }
    EXPECT_TRUE (isShown (overview->getSectionShadow()));
    // The shadow starts at 34, directly below the boxes (2 + 32).
    EXPECT_EQ (overview->getSectionShadow().getBounds(), juce::Rectangle<int> (0, 34, 1920, 12));

    // Collapsed, the boxes lie behind the waveform and are 48 px high.
    file().viewState.isOverviewExpanded = false;
    // The flag is set before the size, so that the layout run by the resize already sees the
    // collapsed state.
    overview->setSize (1920, collapsedHeight);
    EXPECT_EQ (boxes[1]->getBounds(), juce::Rectangle<int> (512, 2, 768, 48));
    // Children with a lower index are painted first, hence behind.
    EXPECT_LT (overview->getIndexOfChildComponent (boxes[1]), overview->getIndexOfChildComponent (&overview->getWaveform()));
    EXPECT_FALSE (isShown (overview->getSectionShadow()));
}

TEST_F (OverviewSectionsAndBookmarks, NoSectionsMeansNoBoxesLabelsOrShadows)
{
    auto& sections = file().analysis.sections;
    while (sections.size() > 0)
        sections.remove (sections[0]);
    lirado::test::pumpMessagesFor (20);

    EXPECT_TRUE (overview->getSectionBoxes().empty());
    EXPECT_TRUE (overview->getSectionLabels().empty());
    EXPECT_FALSE (isShown (overview->getSectionShadow()));
    // The range shadow goes away with the sections, while the range marks do not depend on them.
    EXPECT_FALSE (isShown (overview->getRangeShadow()));
    EXPECT_TRUE (isShown (overview->getRangeMarks()));
}

TEST_F (OverviewSectionsAndBookmarks, TheCollapsedStripHasNoBookmarkButtonsAndItsClicksReachTheLoop)
{
    file().viewState.isOverviewExpanded = false;
    overview->setSize (1920, collapsedHeight);
    EXPECT_TRUE (shownButtons().empty());
    EXPECT_EQ (overview->getBookmarkButtons().size(), 2u) << "kept for the expanded strip";

    // A click where the Hook's star would be (40 s) goes to the range mouse helper: the loop moves there.
    auto& peer = showOnDesktop();
    const auto x = overview->getRoundedXAtTime (juce::RelativeTime (40.0)) + 3;
    // The collapsed section box (y 2 to 50) covers this point, yet the overview itself is found:
    // the box must let the mouse through.
    EXPECT_EQ (overview->getComponentAt (x, 40), overview.get());
    click (peer, x, 40, 40000);
    EXPECT_TRUE (recalled.empty());
    // The click is at 1283 px, about 40.09 s, but the loop starts at exactly 40 s: the start is
    // not the raw time under the mouse.
    EXPECT_EQ (file().viewState.zoomBounds.get().getStart(), juce::RelativeTime (40.0));
}
TEST_F (OverviewSectionsAndBookmarks, UndoAndRedoOfABookmarkRebuildTheStars)
{
    // A transaction of its own, so that undo() takes back this bookmark alone and leaves the
    // fixture's two.
    context.undoManager.beginNewTransaction();
    file().bookmarks.addBookmark (juce::RelativeTime (50.0), juce::RelativeTime (2.0), "Outro");
    EXPECT_EQ (shownButtons().size(), 3u);

    context.undoManager.undo();
    ASSERT_EQ (file().bookmarks.size(), 2);
    EXPECT_EQ (overview->getBookmarkButtons().size(), 2u);
    EXPECT_EQ (shownButtons().size(), 2u);

    context.undoManager.redo();
    EXPECT_EQ (shownButtons().size(), 3u);
    const auto last = shownButtons().back();
    auto& peer = showOnDesktop();
    const auto centre = last->getBounds().getCentre();
    click (peer, centre.x, centre.y, 60000);
    // Proves that the star rebuilt by the redo is tied to the restored bookmark and not merely
    // drawn.
    EXPECT_EQ (recalled, std::vector<juce::String> { "Outro" });
}
} // namespace

namespace
{
/** A dense song: boxes narrower than their names. */
TEST_F (OverviewSectionsAndBookmarks, SectionNamesThatDoNotFitTheirBoxAreHiddenNeverCrowded)
{
    auto& sections = file().analysis.sections;
    while (sections.size() > 0)
        sections.remove (sections[0]);

    // 0.4 s apart: 12.8 px per box at 32 px per second, then wider boxes from 40 s on.
    const char* names[] = { "A", "B", "C", "D", "E", "F", "G", "H", "I", "Verse 2", "Chorus 12" };
    // 100 sections of 0.4 s end at 40 s, exactly where "Bridge" begins.
    const int n = 100;
    for (int i = 0; i < n; ++i)
        sections.addSection (juce::RelativeTime (0.4 * i), i % 11, names[i % 11]);
    sections.addSection (juce::RelativeTime (40.0), 0, "Bridge");
    sections.addSection (juce::RelativeTime (41.2), 0, "Chorus 12");
    sections.addSection (juce::RelativeTime (44.0), 0, "Outro");

    const auto labels = overview->getSectionLabels();
    ASSERT_EQ (labels.size(), static_cast<size_t> (n + 3));
    int visible = 0;
    for (auto* label : labels)
    {
        if (! label->isVisible())
            continue;

        ++visible;
        const auto border = label->getBorderSize();
        // The text has only the width inside the label's border, so the full box width would be
        // too generous a limit.
        const auto available = label->getWidth() - border.getLeftAndRight();
        EXPECT_LE (label->getFont().getStringWidthFloat (label->getText()), static_cast<float> (available))
            << label->getText() << " at " << label->getX();
    }
    EXPECT_LT (visible, static_cast<int> (labels.size())) << "the narrow boxes lose their names";

    // The wide boxes keep theirs, shortened where needed: Bridge 38 px, Chorus 12 90 px, Outro 512 px.
    const auto& bridge = *labels[static_cast<size_t> (n)];
    const auto& chorus = *labels[static_cast<size_t> (n + 1)];
    const auto& outro = *labels[static_cast<size_t> (n + 2)];
    // Shortening comes first, hiding second: "Bridge" has no number to drop and stays too wide for
    // 38 px, while "Chorus 12" fits its 90 px once the number is gone.
    EXPECT_FALSE (bridge.isVisible());
    EXPECT_TRUE (chorus.isVisible());
    EXPECT_EQ (chorus.getText(), "Chorus");
    EXPECT_TRUE (outro.isVisible());
    EXPECT_EQ (outro.getText(), "Outro");

    // A wider strip gives the names back.
    overview->setSize (1920 * 8, expandedHeight);
    // At eight times the width a second takes 256 px, so even the 0.4 s boxes are about 102 px
    // wide; hiding a name must therefore be undone by a later layout.
    for (auto* label : labels)
        EXPECT_TRUE (label->isVisible()) << label->getText();
    // Back to the dense size, so that the saved picture shows the strip with names hidden.
    overview->setSize (1920, expandedHeight);
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (*overview, "overview-dense-sections.png").existsAsFile());
}
} // namespace
