// The loading overlay over a whole application: texts and their case, the track and artist lines
// filling in live, the layout column, hiding on the document's closed and opened states and on
// Escape, and a picture.
#include "OverlayTestSupport.h"

#include "MessagePump.h"
#include "overlays/LoadingOverlay.h"

using velmora::Lirado::LoadingOverlay;
namespace Model = velmora::Lirado::Model;

namespace lirado::test
{
namespace
{
class LoadingOverlayTest : public OverlayFixture
{
protected:
    // The application has to be running before its document can be cleared. Clearing it gives
    // every test empty track, artist and album texts to start from.
    void SetUp() override
    {
        OverlayFixture::SetUp();
        startWithTheme (Model::Settings::ColourTheme::dark);
        document().clear();
    }

    Model::File& document() { return app->getModel().getFile(); }

    // Opens the overlay with a callback that only counts, so cancelling has no effect on the
    // document, then waits until the overlay can be found.
    LoadingOverlay* showOverlay()
    {
        LoadingOverlay::show (*app, [this] { ++cancels; });
        return waitForOverlay<LoadingOverlay>();
    }

    int cancels = 0;
};

TEST_F (LoadingOverlayTest, TheLinesFillInLiveAndAnArtistWithoutAlbumHasNoDash)
{
    // Set before the overlay opens, so this checks the first filling of the lines; the cases below
    // change the texts while it is showing.
    document().metadata.trackName = "Take";
    auto* overlay = showOverlay();
    ASSERT_NE (overlay, nullptr);

    EXPECT_EQ (overlay->getTitleLabel().getText(), "OPENING SONG");
    EXPECT_EQ (overlay->getProcessingLabel().getText(), "Processing");
    EXPECT_EQ (overlay->getCancelButton().getButtonText(), "CANCEL");
    EXPECT_EQ (overlay->getTrackLabel().getText(), "Take");
    EXPECT_EQ (overlay->getArtistLabel().getText(), "");
    EXPECT_TRUE (overlay->getTrackLabel().getFont().isBold());

    struct Case
    {
        const char *title, *artist, *album, *expectedArtistLine;
    };

    // The dash joins artist and album only if there is an album. The last case empties all the
    // texts, so lines left over from the case before would be noticed.
    const Case cases[] = {
        { "Blue Train", "The Quintet", "", "The Quintet" },
        { "Blue Train", "The Quintet", "Live at the Hall", "The Quintet - Live at the Hall" },
        { "", "", "", "" },
    };

    for (const auto& c : cases)
    {
        document().metadata.trackName = c.title;
        document().metadata.artist = c.artist;
        document().metadata.album = c.album;
        pumpMessagesFor (20);
        EXPECT_EQ (overlay->getTrackLabel().getText(), c.title);
        EXPECT_EQ (overlay->getArtistLabel().getText(), c.expectedArtistLine);
    }

    // The column: spacer 5, title 1.5, track 0.4, artist 1, spacer 0.5, processing 0.5, spacer 0.5,
    // animation 0.7, spacer 1.2, 50-unit button, spacer 4.4 (15.7 units of growth); the track line
    // starts from its font's height and grows from there.
    overlay->setBounds (0, 0, 1200, 850);
    const auto fontHeight = overlay->getTrackLabel().getFont().getHeight();
    // The button's 50 and the track line's font height are fixed, and the rest is shared out over
    // 15.7 units. With a font height of 30, a unit would be 770 / 15.7, about 49, and the title
    // would start near 245. The tolerance of 1.5 allows for rounding to whole pixels.
    const auto unit = (850.0f - 50.0f - fontHeight) / 15.7f;
    EXPECT_NEAR (overlay->getTitleLabel().getY(), 5.0f * unit, 1.5f);
    EXPECT_GE (overlay->getTrackLabel().getHeight(), fontHeight);
    // The parts above the animation add up to 5 + 1.5 + 0.4 + 1 + 0.5 + 0.5 + 0.5 = 9.4 units. The
    // button lies 0.7 + 1.2 further down, at 11.3.
    EXPECT_NEAR (overlay->getAnimation().getY(), 9.4f * unit + fontHeight, 1.5f);
    EXPECT_EQ (overlay->getAnimation().getWidth(), 150);
    EXPECT_EQ (overlay->getCancelButton().getWidth(), 150);
    EXPECT_EQ (overlay->getCancelButton().getHeight(), 50);
    EXPECT_NEAR (overlay->getCancelButton().getY(), 11.3f * unit + fontHeight, 1.5f);

    // The last case left the lines empty, and the layout check used a fixed size. Both are put
    // right before the picture is taken.
    document().metadata.trackName = "Blue Train";
    document().metadata.artist = "The Quintet";
    document().metadata.album = "";
    overlay->setBounds (app->getMainWindow().getContentComponent()->getLocalBounds());
    saveMainWindow ("LoadingOverlay.png");
    overlay->hide (false);
}

TEST_F (LoadingOverlayTest, ClosedOrOpenedHidesItAndOpeningDoesNot)
{
    struct Case
    {
        Model::File::State state;
        bool hides;
    };

    const Case cases[] = {
        { Model::File::State::opening, false },
        { Model::File::State::opened, true },
        { Model::File::State::closing, false },
        { Model::File::State::closed, true },
    };

    for (const auto& c : cases)
    {
        // Start from a state that differs from the case's.
        document().setLoadState (c.state == Model::File::State::closing ? Model::File::State::opened : Model::File::State::closing);
        // The overlay opens before the state changes, since it is the change that has to hide it.
        // For the closing case it opens over an opened document and stays, so it does not act on
        // the state it finds.
        ASSERT_NE (showOverlay(), nullptr);
        document().setLoadState (c.state);
        pumpMessagesFor (50);
        EXPECT_EQ (findOverlays<LoadingOverlay>().isEmpty(), c.hides) << (int) c.state;

        // The opening and closing cases leave their overlay on screen. It has to go, and be waited
        // for, so that the next case does not find it.
        for (auto* overlay : findOverlays<LoadingOverlay>())
            overlay->hide (false);

        pumpUntil ([this] { return findOverlays<LoadingOverlay>().isEmpty(); });
    }
}

TEST_F (LoadingOverlayTest, EscapeCancelsAndRemovesItTheButtonOnlyCancels)
{
    document().setLoadState (Model::File::State::opening);
    auto* overlay = showOverlay();
    ASSERT_NE (overlay, nullptr);

    overlay->getCancelButton().triggerClick();
    pumpMessagesFor (50);
    EXPECT_EQ (cancels, 1);
    // The button reports the cancel but leaves the overlay up; closing it is left to the
    // document's state or to Escape.
    EXPECT_EQ (findOverlays<LoadingOverlay>().size(), 1);

    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress ('a')));
    // Escape counts only without modifiers. Keys that are not handled return false and must not
    // cancel.
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // One from the button and one from Escape, which also runs the callback before the overlay
    // goes; the two refused keys added nothing.
    EXPECT_EQ (cancels, 2);
    EXPECT_TRUE (pumpUntil ([this] { return findOverlays<LoadingOverlay>().isEmpty(); }));
}
} // namespace
} // namespace lirado::test
