// The library view in the running application: a library of twelve seeded songs (generated PNG covers,
// one cover that is not a picture, one song without cover), shown through the library command; the
// picture of the main window is saved and read back at the places where the content, the headers and
// the cards belong.
#include "FeaturesTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"

#include "app/Views/MainWindowContent.h"
#include "features/libraryview/BottomBar.h"
#include "features/libraryview/GroupedItemList.h"
#include "features/libraryview/MainWindowContent.h"
#include "features/libraryview/SearchField.h"
#include "features/viewfeatures/ViewFeatures.h"

#include <cstdlib>
#include <vector>

namespace lirado::test
{
namespace
{
using velmora::Lirado::LibraryItem;
using GroupedItemList = velmora::Lirado::Features::LibraryView::GroupedItemList;

constexpr int numSongs = 12;
/** Songs 1 and 2 (counted from 0, most recent first) have no cover and an unreadable one. */
constexpr int songWithoutCover = 1;
constexpr int songWithBrokenCover = 2;

/** How long before the start each song was opened, seconds; -1: never. Four land in Recent, three in
    Last week, two in Last month, three in Before. */
constexpr juce::int64 ages[numSongs] = { 600, 1200, 3600, 7200, 86400, 2 * 86400, 3 * 86400, 10 * 86400, 12 * 86400, 40 * 86400, 90 * 86400, -1 };

juce::Colour coverColour (int song)
{
    return juce::Colour::fromHSV ((float) song / (float) numSongs, 0.75f, 0.85f, 1.0f);
}

/** A 150 x 150 PNG in the song's colour with a white bar along its lower edge. */
juce::MemoryBlock makeCover (int song)
{
    juce::Image image (juce::Image::RGB, 150, 150, true);
    {
        juce::Graphics g (image);
        g.fillAll (coverColour (song));
        g.setColour (juce::Colours::white);
        g.fillRect (0, 130, 150, 20);
    }
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return lirado::test::coloursNear (a, b, tolerance);
}

std::string describe (juce::Colour colour)
{
    return colour.toDisplayString (false).toStdString();
}

class LibraryViewContentInApp : public NoSongFixture
{
protected:
    /** The twelve songs in the default library, opened relative to the real clock (the application
        groups by it). */
    void seedBeforeStart() override
    {
        const auto now = juce::Time::getCurrentTime();
        std::vector<LibraryItem> items;
        for (int i = 0; i < numSongs; ++i)
        {
            LibraryItem item;
            item.id = juce::String::toHexString (i + 1).paddedLeft ('0', 32);
            item.sourceType = LibraryItem::localFile;
            item.originalURLs.add ("file:///songs/song" + juce::String (i + 1) + ".mp3");
            item.title = "Song " + juce::String (i + 1);
            item.artist = "Artist " + juce::String (i + 1);
            item.album = i % 3 == 0 ? juce::String ("Album") : juce::String();
            if (i == songWithBrokenCover)
                item.cover.append ("not a picture", 13);
            else if (i != songWithoutCover)
                item.cover = makeCover (i);
            if (ages[i] >= 0)
                item.lastOpened = now - juce::RelativeTime::seconds ((double) ages[i]);
            items.push_back (item);
        }

        seedLibraryItems (items);
    }

    velmora::Lirado::Features::LibraryView::MainWindowContent& libraryContent()
    {
        auto& content = app->getFeature<velmora::Lirado::Features::LibraryView::Feature>()->getContent();
        return dynamic_cast<velmora::Lirado::Features::LibraryView::MainWindowContent&> (content);
    }

    GroupedItemList& list() { return *libraryContent().getList(); }

    /** True once every song is on a card and every card shows a picture. */
    bool allCardsShowCovers()
    {
        auto& songs = list();
        if (songs.getNumItems() != numSongs || songs.isRebuildPending())
            return false;
        int shown = 0;
        for (int i = 0; i < songs.getNumCards(); ++i)
            if (auto& card = songs.getCard (i); card.isVisible() && card.hasItem())
            {
                if (! card.getShownImage().isValid())
                    return false;
                ++shown;
            }
        return shown == numSongs;
    }
};
} // namespace

TEST_F (LibraryViewContentInApp, TwelveSeededSongsOnTheLibraryCommand)
{
    auto& window = app->getMainWindow();
    window.setBounds (0, 0, 1200, 800);
    window.toFront (false);
    pumpMessagesFor (50);

    CommandProbe commands { *app };
    ASSERT_TRUE (commands.invoke (velmora::Lirado::CommandUtils::showProjectHistory));
    auto& content = libraryContent();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.getMainWindowContent()->getContent() == &content && content.isShowing(); }));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return allCardsShowCovers(); }, 10000));
    // The last cover messages and repaints.
    pumpMessagesFor (50);

    const auto file = saveComponentSnapshot (window, "LibraryViewContentInApp-TwelveSongs.png");
    ASSERT_TRUE (file.existsAsFile());
    const auto picture = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (picture.isValid());
    ASSERT_EQ (picture.getBounds(), window.getLocalBounds());

    // Content: search row 28 high after 20 pixels, the list 20 pixels lower, the bottom bar 64 high.
    const int width = content.getWidth();
    EXPECT_EQ (content.getSearchField()->getBounds(), juce::Rectangle<int> ((width - 300) / 2, 20, 300, 28));
    auto& viewport = *content.getViewport();
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (0, 68, width, content.getHeight() - 68 - 64));
    EXPECT_EQ (content.getBottomBar()->getBounds(), juce::Rectangle<int> (0, content.getHeight() - 64, width, 64));

    // Groups by recency: 4, 3, 2 and 3 songs, each under its header, one row each at this width.
    auto& songs = list();
    const int perRow = (songs.getWidth() - 10) / GroupedItemList::slotWidth;
    ASSERT_GE (perRow, 4) << "list width " << songs.getWidth();
    const juce::StringArray names { "RECENT", "LAST WEEK", "LAST MONTH", "BEFORE" };
    const int sizes[] = { 4, 3, 2, 3 };
    ASSERT_EQ (songs.getNumHeaders(), 4);
    int card = 0;
    for (int group = 0; group < 4; ++group)
    {
        const int top = group * (40 + 240);
        auto& header = songs.getHeader (group);
        EXPECT_EQ (header.getLabelText(), names[group]);
        EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (0, top, songs.getWidth(), 30)) << names[group];
        for (int i = 0; i < sizes[group]; ++i, ++card)
        {
            auto& shown = songs.getCard (card);
            EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (5 + i * 170 - 8, top + 40, 186, 240)) << names[group] << " " << i;
            EXPECT_EQ (shown.getTitleText(), "Song " + juce::String (card + 1));
        }
    }

    // The picture: the header's separator line and each card of the first row read back at the
    // places the layout gives them; songs 2 and 3 show the default cover.
    const auto listOrigin = window.getLocalPoint (&songs, juce::Point<int>());
    // The separator is the header's last two rows; its line runs through the lower one.
    const auto line = songs.getHeader (0).getBounds().getBottomLeft() + listOrigin + juce::Point<int> (200, -1);
    const auto lineColour = songs.getHeader (0).findColour (0x3000049);
    const auto below = picture.getPixelAt (line.x, line.y + 6);
    EXPECT_TRUE (near (picture.getPixelAt (line.x, line.y), below.overlaidWith (lineColour), 2))
        << "separator " << describe (picture.getPixelAt (line.x, line.y)) << ", line colour " << lineColour.toDisplayString (true)
        << " over " << describe (below);
    EXPECT_FALSE (near (picture.getPixelAt (line.x, line.y), below, 8)) << "the line stands out from the background below it";

    for (int i = 0; i < 4; ++i)
    {
        // 50 pixels left of the cover's centre and 30 above: inside the cover, clear of its white bar.
        const auto cover = songs.getCard (i).getBounds().getTopLeft() + listOrigin + juce::Point<int> (93 - 50, 86 - 30);
        const auto expected = i == songWithoutCover || i == songWithBrokenCover ? songs.getDefaultCover().getPixelAt (75 - 50, 75 - 30)
                                                                                : coverColour (i);
        EXPECT_TRUE (near (picture.getPixelAt (cover.x, cover.y), expected, 6))
            << "card " << i << " at " << cover.toString() << ": " << describe (picture.getPixelAt (cover.x, cover.y)) << " expected "
            << describe (expected);
    }

    // The white bar of the first cover ends 5 pixels above the inner box's centre plus 75.
    const auto bar = songs.getCard (0).getBounds().getTopLeft() + listOrigin + juce::Point<int> (93, 86 + 60);
    EXPECT_TRUE (near (picture.getPixelAt (bar.x, bar.y), juce::Colours::white, 6)) << describe (picture.getPixelAt (bar.x, bar.y));
}
} // namespace lirado::test
