/*
 * Checks the sidebar's info page by changing the song model and then reading what the page's
 * widgets show. The fixture puts a 238 by 500 page on the desktop, and the tests write to the
 * file's load state, analysis or view state. Time signature, key and tempo are read straight after
 * the write, so those updates must arrive synchronously, while the chord toggle is read only after
 * the message loop has been pumped. Displays that mix two font sizes are compared as glyph runs
 * instead of plain strings. Clicks are sent in page coordinates, so they also exercise layout and
 * hit testing.
 */
#include "SidebarTestSupport.h"

#include "features/mainview/BookmarksList.h"
#include "features/mainview/LabelAlignedToBaseline.h"
#include "features/mainview/ProjectSidebarPage.h"
#include "features/mainview/SectionsList.h"

#include <gtest/gtest.h>

namespace
{
using namespace sidebar_test;
namespace MT = velmora::MusicTheory;

/** The runs of a baseline label as (text, font height, baseline y) per glyph run. */
struct Run
{
    juce::String text;
    float height = 0.0f;
    float baseline = 0.0f;

    bool operator== (const Run& other) const
    {
        return text == other.text && height == other.height && std::abs (baseline - other.baseline) < 0.01f;
    }
};

// Walks the glyphs in order and starts a new run whenever the height changes, so a large "A"
// followed by a small "MIN" gives two runs. Neighbouring parts of equal height merge into one run,
// and a label without glyphs gives an empty vector. A run's baseline is that of its first glyph.
std::vector<Run> runsOf (const velmora::LabelAlignedToBaseline& label)
{
    std::vector<Run> runs;
    auto glyphs = label.getGlyphs();

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        // Rounding to whole units makes the exact comparison below reliable and lets the tests
        // expect plain values such as 20.0f.
        const auto height = std::round (glyph.getBottom() - glyph.getTop());

        if (runs.empty() || runs.back().height != height)
            runs.push_back (Run { {}, height, glyph.getBaselineY() });

        runs.back().text += juce::String::charToString (glyph.getCharacter());
    }

    // Spaces between the parts join whichever run has their height, so they are trimmed once the
    // runs are complete.
    for (auto& run : runs)
        run.text = run.text.trim();

    return runs;
}

struct SidebarInfoPage : SidebarFixture
{
    SidebarInfoPage()
    {
        page = std::make_unique<MV::ProjectSidebarPage> (host);
        showOnDesktop (*page, { 0, 0, 238, 500 });
    }

    std::unique_ptr<MV::ProjectSidebarPage> page;
};

TEST_F (SidebarInfoPage, TheTimeSignatureShowsOnlyOnceTheSongIsReady)
{
    using State = velmora::Lirado::Model::File::State;
    EXPECT_EQ (page->getTimeSignatureLabel().getText(), "4/4");

    file().setLoadState (State::opening);
    EXPECT_EQ (page->getTimeSignatureLabel().getText(), "");

    // A value that arrives while the song is still opening must stay hidden. The change to opened
    // then has to show it without a further write to the analysis.
    file().analysis.timeSignature = MT::TimeSignature (3, MT::NoteValue::quarter);
    EXPECT_EQ (page->getTimeSignatureLabel().getText(), "");

    file().setLoadState (State::opened);
    EXPECT_EQ (page->getTimeSignatureLabel().getText(), "3/4");

    file().analysis.timeSignature = MT::TimeSignature (6, MT::NoteValue::eighth);
    EXPECT_EQ (page->getTimeSignatureLabel().getText(), "6/8");
}

TEST_F (SidebarInfoPage, TheKeyShowsTonicAndTypeOnOneBaselineAndNoKeyShowsNothing)
{
    file().analysis.key = MT::Key (MT::PitchClass::A, MT::KeyType::minor);
    const auto aMinor = runsOf (page->getKeyDisplay());
    ASSERT_EQ (aMinor.size(), 2u);
    EXPECT_EQ (aMinor[0].text, "A");
    EXPECT_EQ (aMinor[0].height, 20.0f);
    EXPECT_EQ (aMinor[1].text, "MIN");
    EXPECT_EQ (aMinor[1].height, 14.0f);
    EXPECT_FLOAT_EQ (aMinor[0].baseline, aMinor[1].baseline);

    file().analysis.key = MT::Key (MT::PitchClass::EFlat, MT::KeyType::major);
    const auto eFlat = runsOf (page->getKeyDisplay());
    ASSERT_EQ (eFlat.size(), 2u);
    EXPECT_EQ (eFlat[0].text, "Eb");
    EXPECT_EQ (eFlat[1].text, "MAJ");

    // The tonic decides whether a key is shown: with none, even the type "MAJ" must vanish. Tempo
    // and time signature are checked to stay as they were.
    file().analysis.key = MT::Key (MT::PitchClass::none, MT::KeyType::major);
    EXPECT_EQ (page->getKeyDisplay().getGlyphs().getNumGlyphs(), 0);
    const auto tempo = runsOf (page->getTempoDisplay());
    ASSERT_EQ (tempo.size(), 2u);
    EXPECT_EQ (tempo[0].text, "120");
    EXPECT_EQ (tempo[1].text, "BPM");
    EXPECT_EQ (page->getTimeSignatureLabel().getText(), "4/4");
}

TEST_F (SidebarInfoPage, TheTempoIsRoundedToTheEvenNeighbourAndNoTempoShowsNothing)
{
    // Halves go to the even neighbour, so 92.5 gives 92 but 93.5 gives 94, while 99.6 rounds up to
    // 100 as usual. A tempo of 0 must leave no runs at all, not even the unit.
    const struct
    {
        double bpm;
        const char* shown;
    } cases[] = { { 120.0, "120" }, { 92.5, "92" }, { 93.5, "94" }, { 99.6, "100" }, { 0.0, "" } };

    for (const auto& c : cases)
    {
        file().analysis.tempo = velmora::Lirado::Model::Tempo (c.bpm);
        const auto runs = runsOf (page->getTempoDisplay());
        EXPECT_EQ (runs.empty() ? juce::String() : runs[0].text, juce::String (c.shown)) << c.bpm;
    }
}

TEST_F (SidebarInfoPage, TheTabsSwitchTheListsAndClickingTheShownTabKeepsIt)
{
    auto& bookmarksTab = page->getBookmarksTab();
    auto& sectionsTab = page->getSectionsTab();
    // Tests both lists together, so two visible or two hidden lists fail for either argument.
    const auto shows = [this] (bool bookmarks)
    {
        return page->getBookmarksList().isVisible() == bookmarks && page->getSectionsList().isVisible() == ! bookmarks;
    };

    EXPECT_TRUE (shows (true));
    EXPECT_TRUE (bookmarksTab.getToggleState());
    EXPECT_EQ (bookmarksTab.getButtonText(), "BOOKMARKS");
    EXPECT_EQ (sectionsTab.getButtonText(), "SECTIONS");

    // The tab's centre is converted to page coordinates because the click is sent to the page.
    // Clicking the tab that is already on must not toggle it off, which would leave no tab
    // selected.
    click (*page, page->getLocalPoint (&bookmarksTab, bookmarksTab.getLocalBounds().getCentre()));
    EXPECT_TRUE (shows (true));
    EXPECT_TRUE (bookmarksTab.getToggleState());
    EXPECT_FALSE (sectionsTab.getToggleState());

    click (*page, page->getLocalPoint (&sectionsTab, sectionsTab.getLocalBounds().getCentre()));
    EXPECT_TRUE (shows (false));
    EXPECT_FALSE (bookmarksTab.getToggleState());
    EXPECT_TRUE (sectionsTab.getToggleState());
    // Visibility alone would pass for a list that was never given a size.
    EXPECT_GT (page->getSectionsList().getHeight(), 100);

    click (*page, page->getLocalPoint (&sectionsTab, sectionsTab.getLocalBounds().getCentre()));
    EXPECT_TRUE (shows (false));
    EXPECT_TRUE (sectionsTab.getToggleState());

    // A new page (the sidebar opened again) starts on the bookmarks.
    page = std::make_unique<MV::ProjectSidebarPage> (host);
    EXPECT_TRUE (shows (true));
    EXPECT_TRUE (page->getBookmarksTab().getToggleState());
}

TEST_F (SidebarInfoPage, ShowChordsFollowsAndSetsTheChordVisibility)
{
    auto& toggle = page->getShowChordsToggle();
    EXPECT_EQ (page->getShowChordsLabel().getText(), "SHOW CHORDS");
    file().viewState.areChordsVisible = true;
    // The toggle follows the model through the message loop, so it has to run before the state is
    // read. The opposite direction is checked directly after the click.
    lirado::test::pumpMessagesFor (20);
    ASSERT_TRUE (toggle.getToggleState());

    click (*page, page->getLocalPoint (&toggle, toggle.getLocalBounds().getCentre()));
    EXPECT_FALSE (file().viewState.areChordsVisible.get());

    // Setting the model again after a click shows that the click has not cut the toggle's link to
    // it.
    file().viewState.areChordsVisible = true;
    lirado::test::pumpMessagesFor (20);
    EXPECT_TRUE (toggle.getToggleState());
}

TEST_F (SidebarInfoPage, TheHelpRegionsCoverTheRowsAndLetClicksThrough)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (interceptsClicks (page->getHelpRegion (i))) << i;
        EXPECT_FALSE (page->getHelpRegion (i).getBounds().isEmpty()) << i;
    }

    // The regions span y 0 to 47, 50 to 98 and 101 to 149. The list starts at 149 and its height
    // of 351 takes it to the page's bottom edge at 500, so a changed row height shifts the numbers
    // below it.
    EXPECT_EQ (page->getHelpRegion (0).getBounds(), juce::Rectangle<int> (0, 0, 238, 47));
    EXPECT_EQ (page->getHelpRegion (1).getBounds(), juce::Rectangle<int> (0, 50, 238, 48));
    EXPECT_EQ (page->getHelpRegion (2).getBounds(), juce::Rectangle<int> (0, 101, 238, 48));
    EXPECT_EQ (page->getBookmarksList().getBounds(), juce::Rectangle<int> (0, 149, 238, 351));

    auto& toggle = page->getShowChordsToggle();
    // The hit test at the toggle's centre must find the toggle itself and not a help region
    // covering it.
    EXPECT_EQ (page->getComponentAt (toggle.getBounds().getCentre()), &toggle);
}
} // namespace
