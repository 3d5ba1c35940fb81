/*
 * Checks how the chord bar turns the model's chords into boxes: order, shades, spans, pixel
 * bounds, text and states. Each test changes the file's chords, zoom, engine state or settings, or
 * the highlighted label, and reads the labels back, mostly with no message loop turn between,
 * because the bar follows such changes at once. Renaming after a transposition is the exception
 * and needs the posted messages delivered first. The pixel numbers rest on a view of 16 s across
 * 1920 px, thus 120 px a second; with the view starting at 8 s, a chord at 10 s starts at x = 240.
 */
#include "ChordLaneTestSupport.h"

#include "Screenshot.h"
#include "features/chordlane/ChordBar.h"

using namespace chordlane_test;
namespace MV = velmora::Lirado::Features::MainView;
using velmora::Lirado::Features::MainView::ChordLabel;

namespace
{
/** The chord bar at the top of the lane, laid out once it shows. */
struct ChordBar : ChordLaneFixture
{
    ChordBar()
    {
        // The bar gets its parent and then its size before updateVisibleLabels runs, so the first
        // layout uses the real width. The tests do not call it again: later layouts must come from
        // the model changes themselves.
        lane.addAndMakeVisible (bar);
        bar.setBounds (0, 0, width, bar.getPreferredHeight());
        bar.updateVisibleLabels();
    }

    // Looks the chord up afresh on each call, so a label is found by its chord's present time,
    // also after a removal or an undo. The result is null when no chord has that time.
    ChordLabel* labelAt (double timeInSeconds) { return bar.findLabel (findChordAt (file(), timeInSeconds)); }

    void zoomTo (double start, double end)
    {
        // Writing the view state is enough to lay the bar out again. The ranges passed in this
        // fixture's tests span 16 s each, so only the left edge moves and the scale stays at 120
        // px a second.
        file().viewState.zoomBoundsPreview = { juce::RelativeTime (start), juce::RelativeTime (end) };
    }

    // The namespace prefix is needed: inside this fixture the plain name ChordBar means the
    // fixture itself.
    MV::ChordBar bar { context };
};

const MT::Chord cMajor (MT::PitchClass::C, MT::ChordType::major);
const MT::Chord cMinorSeventh (MT::PitchClass::C, MT::ChordType::minorSeventh);
} // namespace

TEST_F (ChordBar, ShadesAlternateInTimeOrderFromTheEarliestChord)
{
    struct Case
    {
        int numChords;
        std::vector<int> shades;
    };

    // The even count is what tells the directions apart. Counted from the latest chord, three
    // shades would still read 0, 1, 0, but four would read 1, 0, 1, 0.
    for (const auto& c : { Case { 3, { 0, 1, 0 } }, Case { 4, { 0, 1, 0, 1 } } })
    {
        SCOPED_TRACE (c.numChords);
        std::vector<std::pair<double, MT::Chord>> chords;
        // Added latest first, so that list order and time order differ.
        for (int i = c.numChords; --i >= 0;)
            chords.emplace_back (9.0 + 2.0 * i, cMajor);
        replaceChords (file(), chords);

        std::vector<int> shades;
        for (auto* label : bar.getLabelsInTimeOrder())
            shades.push_back (label->getAlternate());
        EXPECT_EQ (shades, c.shades);
    }
}

TEST_F (ChordBar, SpansReachTheNextChordAndTheLastOneTheEndOfTheFile)
{
    // The expected spans are 10 to 12 s, 12 to 12 s, 12 to 20 s and 20 to 60 s.
    replaceChords (file(), { { 10.0, cMajor }, { 12.0, cMajor }, { 12.0, cMinorSeventh }, { 20.0, cMajor } });

    const auto labels = bar.getLabelsInTimeOrder();
    ASSERT_EQ (labels.size(), 4u);
    EXPECT_EQ (labels[0]->getTimeRange(), juce::Range<juce::RelativeTime> (juce::RelativeTime (10.0), juce::RelativeTime (12.0)));
    EXPECT_EQ (labels[3]->getTimeRange(), juce::Range<juce::RelativeTime> (juce::RelativeTime (20.0), juce::RelativeTime (60.0)))
        << "the last span ends at the file's length";

    // Of the two chords at 12 s, one ends where the other starts.
    const auto a = labels[1]->getTimeRange(), b = labels[2]->getTimeRange();
    // Which of the two chords at one time comes first is left open. The test therefore compares
    // the smaller and the larger length, 0 and 8 s, and not a fixed label with each.
    EXPECT_EQ (juce::jmin (a.getLength(), b.getLength()).inSeconds(), 0.0);
    EXPECT_EQ (juce::jmax (a.getLength(), b.getLength()).inSeconds(), 8.0);
    const auto* empty = a.isEmpty() ? labels[1] : labels[2];
    EXPECT_EQ (empty->getParentComponent(), nullptr) << "an empty span shows no box";
}

TEST_F (ChordBar, BoxesAreCappedAndNarrowBoxesShortenTheirText)
{
    // A 2 s chord is 240 px wide here: its box stops at 64 px.
    auto* wide = labelAt (10.0);
    ASSERT_NE (wide, nullptr);
    EXPECT_EQ (wide->getBounds(), juce::Rectangle<int> (240, 0, 64, 32));
    EXPECT_EQ (wide->getText(), "Am");

    // Widths measured independently in the labels' font (half the 32 px box height).
    const juce::Font font (16.0f, juce::Font::plain);
    const int w1 = font.getStringWidth (velmora::getChordText (cMinorSeventh, 1));
    const int w2 = font.getStringWidth (velmora::getChordText (cMinorSeventh, 2));
    const int w3 = font.getStringWidth (velmora::getChordText (cMinorSeventh, 3));
    // These strict steps give the cases below their meaning: w1 - 1 still has room for the format
    // 2 text and w2 - 1 for the format 3 text, so one pixel less moves on by exactly one format.
    ASSERT_GT (w1, w2);
    ASSERT_GT (w2, w3);
    ASSERT_GT (w3, 1);
    // A box narrower than the widest root ("G#") shows no name, whatever its own chord's root.
    const int wRoot = velmora::getWidestRootNameWidth (font);
    // w2 - 1 must still reach wRoot, or that case would show nothing instead of format 3. w3 must
    // lie below wRoot, so that the last case, wRoot - 1 px, has room for this chord's own short
    // name and yet shows none.
    ASSERT_GE (w2 - 1, wRoot);
    ASSERT_LT (w3, wRoot);

    struct Case
    {
        int spanInPixels;
        int expectedFormat;
    };
    zoomTo (0.0, 16.0);
    const Case cases[] = { { w1, 1 }, { w1 - 1, 2 }, { w2, 2 }, { w2 - 1, 3 }, { wRoot, 3 }, { wRoot - 1, 4 } };

    std::vector<std::pair<double, MT::Chord>> chords;
    // Pixel widths become chord times here: with the view starting at 0 s, x / 120.0 puts a chord
    // at pixel x, so 240 gives 2 s, and each span ends where the next chord starts. The widths
    // have to stay within the 64 px cap, or the box would be narrower than its span.
    int x = 240;
    for (const auto& c : cases)
    {
        chords.emplace_back (x / 120.0, cMinorSeventh);
        x += c.spanInPixels;
    }
    // Closes the last case's span. Without this chord it would run to the end of the file and its
    // box would be capped at 64 px instead of being wRoot - 1 px wide.
    chords.emplace_back (x / 120.0, cMajor);
    replaceChords (file(), chords);

    const auto labels = bar.getLabelsInTimeOrder();
    ASSERT_EQ (labels.size(), std::size (cases) + 1);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE ("span " + std::to_string (cases[i].spanInPixels) + " px");
        EXPECT_EQ (labels[i]->getWidth(), cases[i].spanInPixels);
        EXPECT_EQ (labels[i]->getText(), velmora::getChordText (cMinorSeventh, cases[i].expectedFormat));
    }
    EXPECT_TRUE (labels[5]->getText().isEmpty()) << "a box narrower than the widest root shows no text";
}

// At a dense zoom neighbouring boxes of one width either all show their chord's root or none does:
// a root with an accidental ("F#") is never the one left without a name beside "E".
TEST_F (ChordBar, BoxesOfOneWidthAllShowANameOrNone)
{
    const juce::Font font (16.0f, juce::Font::plain);
    const int wRoot = velmora::getWidestRootNameWidth (font);
    const MT::Chord roots[] = { MT::Chord (MT::PitchClass::E, MT::ChordType::major), MT::Chord (MT::PitchClass::FSharp, MT::ChordType::major),
                                MT::Chord (MT::PitchClass::BFlat, MT::ChordType::minorSeventh), MT::Chord (MT::PitchClass::GSharp, MT::ChordType::major),
                                MT::Chord (MT::PitchClass::C, MT::ChordType::major) };
    zoomTo (0.0, 16.0);

    // Two widths lie below the limit and two at or above it. The roots differ in how wide their
    // names are, so a limit taken from each chord's own name would give mixed results within one
    // width.
    for (const auto boxWidth : { wRoot - 3, wRoot - 1, wRoot, wRoot + 2 })
    {
        SCOPED_TRACE ("boxes of " + std::to_string (boxWidth) + " px");
        std::vector<std::pair<double, MT::Chord>> chords;
        int x = 240;
        for (const auto& chord : roots)
        {
            chords.emplace_back (x / 120.0, chord);
            x += boxWidth;
        }
        chords.emplace_back (x / 120.0, cMajor);
        replaceChords (file(), chords);

        const auto labels = bar.getLabelsInTimeOrder();
        ASSERT_EQ (labels.size(), std::size (roots) + 1);
        for (size_t i = 0; i < std::size (roots); ++i)
        {
            EXPECT_EQ (labels[i]->getWidth(), boxWidth);
            if (boxWidth < wRoot)
                EXPECT_TRUE (labels[i]->getText().isEmpty()) << labels[i]->getText();
            else
                EXPECT_FALSE (labels[i]->getText().isEmpty()) << "the root at least (as the song's key spells it)";
        }
    }
}

TEST_F (ChordBar, ALabelCutByAnEdgeIsDisabledFadedAndHasNoChevron)
{
    zoomTo (8.25, 24.25);

    struct Case
    {
        double time;
        juce::Rectangle<int> bounds;
        bool enabled;
    };
    // At 120 px a second the chord at 8 s starts at -30 px, so 34 of its 64 px remain visible. The
    // one at 10 s starts at 1.75 * 120 = 210 px and is whole. The one at 24 s starts at 1890 px,
    // which leaves 30 px before the right edge.
    for (const auto& c : { Case { 8.0, { 0, 0, 34, 32 }, false }, Case { 10.0, { 210, 0, 64, 32 }, true },
                           Case { 24.0, { 1890, 0, 30, 32 }, false } })
    {
        SCOPED_TRACE (c.time);
        auto* label = labelAt (c.time);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getParentComponent(), &bar);
        EXPECT_EQ (label->getBounds(), c.bounds);
        EXPECT_EQ (label->isEnabled(), c.enabled);
        EXPECT_FLOAT_EQ (label->getAlpha(), c.enabled ? 1.0f : 0.4f);
        EXPECT_EQ (label->isEditIconShown(), c.enabled);
    }
}

TEST_F (ChordBar, ThePlayingChordExpandsInTheNormalModeAndCollapsesAfterwards)
{
    file().engineState.setPlayPosition (juce::RelativeTime (10.5));
    file().engineState.setPlaying (true);

    auto* first = labelAt (10.0);
    auto* second = labelAt (12.0);
    EXPECT_EQ (bar.getExpandedLabel(), first);
    // Expanding grows the box from 64 x 32 to 72 x 44 and keeps its horizontal centre and top
    // edge: x = 240 - 4 = 236 here, and 480 - 4 = 476 for the chord at 12 s below.
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (236, 0, 72, 44));
    EXPECT_TRUE (first->isExpanded());
    EXPECT_EQ (bar.getChildren().getLast(), first) << "in front of the other boxes";
    EXPECT_FALSE (first->isEditIconShown()) << "no chevrons while playing";

    file().engineState.setPlayPosition (juce::RelativeTime (12.5));
    EXPECT_FALSE (first->isExpanded());
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (240, 0, 64, 32));
    EXPECT_EQ (bar.getExpandedLabel(), second);
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (476, 0, 72, 44));

    file().engineState.setPlaying (false);
    EXPECT_EQ (bar.getExpandedLabel(), nullptr);
    EXPECT_FALSE (second->isExpanded());
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (480, 0, 64, 32));
}

TEST_F (ChordBar, WhilePlayingInAScrollingModeTheBarIsEmpty)
{
    using Mode = Model::Settings::ChordBarMode;

    for (const auto mode : { Mode::scrolling, Mode::scrollingXL })
    {
        SCOPED_TRACE (static_cast<int> (mode));
        // The mode is set before playback starts, and playback is stopped at the end of each
        // round, so the second mode also begins with a filled bar.
        context.model.getSettings().chordBarMode = mode;
        file().engineState.setPlaying (true);
        EXPECT_EQ (bar.getNumChildComponents(), 0);
        file().engineState.setPlayPosition (juce::RelativeTime (11.0));
        EXPECT_EQ (bar.getExpandedLabel(), nullptr);
        file().engineState.setPlaying (false);
        EXPECT_GT (bar.getNumChildComponents(), 0);
    }
}

TEST_F (ChordBar, TransposingRenamesTheLabelsOneLoopTurnLaterWithoutMovingThem)
{
    const double times[] = { 8.0, 10.0, 12.0, 14.0 };
    std::vector<juce::Rectangle<int>> bounds;
    for (const auto t : times)
        bounds.push_back (labelAt (t)->getBounds());

    // Two semitones up turn C into D and Am into Bm. The chords' times do not change, so the boxes
    // recorded above must come back equal even where the new name has another width.
    file().engineState.transpose = 2;

    const char* const before[] = { "C", "Am", "F", "G" };
    const char* const after[] = { "D", "Bm", "G", "A" };

    for (size_t i = 0; i < std::size (times); ++i)
        EXPECT_EQ (labelAt (times[i])->getText(), before[i]) << "not during the notification";

    ASSERT_TRUE (gesture_test::deliverPostedMessages());

    for (size_t i = 0; i < std::size (times); ++i)
    {
        EXPECT_EQ (labelAt (times[i])->getText(), after[i]);
        EXPECT_EQ (labelAt (times[i])->getBounds(), bounds[i]);
    }
}

TEST_F (ChordBar, TheEditedLabelIsTallerUntilTheEditEnds)
{
    auto* first = labelAt (10.0);
    auto* second = labelAt (12.0);

    bar.setHighlightedLabel (first);
    EXPECT_TRUE (first->isHighlighted());
    // Highlighting adds 4 px of height and leaves the position and width alone. One label at a
    // time is highlighted, so passing another one, or null, brings the former back to 32 px.
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (240, 0, 64, 36));
    EXPECT_FALSE (first->isEditIconShown());

    zoomTo (8.0, 24.0); // a new layout keeps the taller box
    EXPECT_EQ (first->getHeight(), 36);

    bar.setHighlightedLabel (second);
    EXPECT_FALSE (first->isHighlighted());
    EXPECT_EQ (first->getHeight(), 32);
    EXPECT_EQ (second->getHeight(), 36);

    bar.setHighlightedLabel (nullptr);
    EXPECT_FALSE (second->isHighlighted());
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (480, 0, 64, 32));
}

TEST_F (ChordBar, ChordsAddedRemovedAndRestoredByUndoKeepTheirLabels)
{
    auto& chords = file().analysis.chords;
    // A transaction of its own limits the undo below to the removal. While the chord is gone, the
    // span of the chord at 8 s reaches on to 12 s; the undo cuts it back to 10 s.
    context.undoManager.beginNewTransaction();
    chords.remove (findChordAt (file(), 10.0));
    EXPECT_EQ (labelAt (10.0), nullptr);
    EXPECT_EQ (labelAt (8.0)->getTimeRange().getEnd().inSeconds(), 12.0);

    context.undoManager.undo();
    ASSERT_NE (labelAt (10.0), nullptr);
    EXPECT_EQ (labelAt (10.0)->getParentComponent(), &bar);
    EXPECT_EQ (labelAt (8.0)->getTimeRange().getEnd().inSeconds(), 10.0);

    context.undoManager.beginNewTransaction();
    chords.addChord (juce::RelativeTime (11.0), cMinorSeventh);
    // The new chord starts at (11 - 8) * 120 = 360 px. Its span of 1 s is 120 px, so the 64 px cap
    // applies, and the chord before it now ends at 11 s.
    EXPECT_EQ (labelAt (11.0)->getBounds(), juce::Rectangle<int> (360, 0, 64, 32));
    EXPECT_EQ (labelAt (10.0)->getTimeRange().getEnd().inSeconds(), 11.0);
}

TEST_F (ChordBar, Screenshot)
{
    file().engineState.setPlayPosition (juce::RelativeTime (12.5));
    file().engineState.setPlaying (true);
    bar.setHighlightedLabel (labelAt (16.0));
    ASSERT_TRUE (gesture_test::deliverPostedMessages());

    const auto image = lane.createComponentSnapshot (juce::Rectangle<int> (0, 0, width, bar.getPreferredHeight() + 8));
    EXPECT_EQ (image.getWidth(), 1920);
    const auto saved = lirado::test::saveComponentSnapshot (context.mainWindow, "chord-bar.png");
    EXPECT_TRUE (saved.existsAsFile());

    // The expanded box is filled with its own colour around its text.
    const auto expandedColour = bar.findColour (0x300000f);
    // The chord at 12 s is expanded to x 476 to 548 and y 0 to 44. Row 32 lies just below an
    // ordinary box, so the colour is found there only if the box really grew. Setting both alphas
    // to 1 leaves the colour channels as the thing compared.
    EXPECT_EQ (image.getPixelAt (530, 32).withAlpha (1.0f), expandedColour.withAlpha (1.0f));
}
