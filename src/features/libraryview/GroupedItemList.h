#pragma once

#include "features/libraryview/CoverCache.h"
#include "features/libraryview/LibraryViewServices.h"
#include "features/libraryview/SeparatorLine.h"
#include "model/LibraryItem.h"
#include "model/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::Lirado::Appearance
{
class IconButton;
}

namespace velmora::Lirado::Features::LibraryView
{
/** The songs of the library as cards with cover, title and artist, in named groups with a collapsible
    header: by recency when the search text is empty, else by what the search words matched. Lives in
    a viewport that scrolls it; it sets its own height from the number of songs per group. Cards
    exist only for the songs in the visible part of the list and a screen below it, and are reused
    for other songs while the list scrolls; each card asks the list's cover cache for its cover. A new
    list builds the cards of its first screen at once and those of the screen below a moment later.
    Cards are opaque; while idle each gets a picture of itself, drawn again (where it changed) for the
    cards of the screen below before they scroll into view, so that a scroll step mostly copies.
    A click selects a song (the view state's selected library item), a double click opens it.
    [message thread] */
class GroupedItemList : public juce::Component,
                        private juce::AsyncUpdater,
                        private juce::Timer,
                        private Model::ViewState::Listener
{
public:
    /** `groupingMode` values. */
    enum GroupingMode
    {
        byRecency = 0,
        bySearchMatch = 1
    };

    /** Width and height of one card's slot, pixels. */
    static constexpr int slotWidth = 170;
    static constexpr int slotHeight = 240;
    /** How far a card reaches into its neighbours' slots on either side, pixels. */
    static constexpr int cardOverhang = 8;
    /** Height of a header and the gap below it, pixels. */
    static constexpr int headerHeight = 30;
    static constexpr int headerGap = 10;
    /** Side of a decoded cover, pixels. */
    static constexpr int coverSize = 150;
    /** Most bytes of decoded covers the list keeps (about 740 covers). */
    static constexpr size_t coverCacheBytes = 64u * 1024u * 1024u;
    /** The "Last month" limit: 30 days, seconds. */
    static constexpr juce::int64 monthInSeconds = 2592000;
    /** The "Last week" limit, seconds. */
    static constexpr juce::int64 weekInSeconds = 604800;

    /** One named group: its translated label and its members (indices of the list's songs) in order. */
    struct Group
    {
        juce::String name;
        std::vector<int> members;
    };

    /** A card: cover, title and artist of one song. Asks the cover cache for its song's cover
        while it is visible. [message thread] */
    class ItemComponent : public juce::Component, private CoverCache::Client
    {
    public:
        ItemComponent (CoverCache& covers, const juce::Image& defaultCover);
        ~ItemComponent() override;

        /** Shows `song` (or nothing when null) with its texts in `newTextColour`; `onClick` runs on
            mouse-up with this card. Showing the song it already shows changes nothing but the texts. */
        void setItem (const LibraryItemSummary* song, juce::Colour newTextColour, std::function<void (ItemComponent&)> onClick);
        /** True while the card shows a song. */
        bool hasItem() const noexcept { return shown.id.isNotEmpty(); }
        /** The song shown (an empty id when none). */
        const LibraryItemSummary& getItem() const noexcept { return shown; }

        void setSelected (bool shouldBeSelected);
        bool isSelected() const noexcept { return selected; }

        /** The image shown now (null until the cover arrived). */
        juce::Image getShownImage() const { return imageComponent.getImage(); }
        /** The texts shown below the cover: the title, and the artist (with the album when known). */
        juce::String getTitleText() const { return titleText; }
        juce::String getSubtitleText() const { return subtitleText; }
        /** Bounds of the image in card coordinates. */
        juce::Rectangle<int> getImageBounds() const;

        /** True once the card has a picture of its own (made by `prepareImage`, kept for the
            card's life); until then it is painted directly. */
        bool hasImage() const noexcept;
        /** Makes the card's picture if it has none and draws what changed into it, so that the
            card's next paints copy that picture. Allocates the first time. */
        void prepareImage();
        /** True when the card has a picture and nothing changed since it was drawn. */
        bool isImageUpToDate() const;

        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;
        void resized() override;
        void visibilityChanged() override;
        void mouseUp (const juce::MouseEvent& event) override;
        void mouseDoubleClick (const juce::MouseEvent& event) override;

        /** Runs on a double click on a card with a song. */
        std::function<void (const LibraryItemSummary&)> onOpen;

    private:
        void coverArrived (const juce::String& id, const juce::Image& image) override;
        void askForCover();
        void withdrawCover();
        void showImage (const juce::Image& newImage);
        void setTexts (const juce::String& newTitle, const juce::String& newSubtitle, juce::Colour newColour);
        void arrangeTexts();

        CoverCache& covers;
        juce::Image defaultCover;
        LibraryItemSummary shown;
        bool waitingForCover = false;
        juce::ImageComponent imageComponent;
        juce::Component inner;
        // The two texts are drawn by the card itself, from glyphs laid out once per text and size.
        juce::String titleText, subtitleText;
        juce::Colour textColour;
        juce::Rectangle<int> titleArea, subtitleArea;
        juce::GlyphArrangement titleGlyphs, subtitleGlyphs;
        juce::DropShadowEffect shadow;
        class CardImage;
        CardImage* cardImage = nullptr; // owned by the component as its cached image
        bool selected = false;
        std::function<void (ItemComponent&)> clickAction;
    };

    /** A group's header: its name, the "Collapse" button and a separator. [message thread] */
    class GroupHeaderComponent : public juce::Component
    {
    public:
        GroupHeaderComponent();
        ~GroupHeaderComponent() override;

        void setName (const juce::String& newName) override;
        juce::String getLabelText() const { return label.getText(); }
        juce::Button& getCollapseButton();

        /** Called with the button's toggle state after each click (true: expanded). */
        std::function<void (bool)> onExpand;

        void resized() override;
        void lookAndFeelChanged() override { refreshColours(); }
        void parentHierarchyChanged() override { refreshColours(); }

    private:
        void refreshColours();

        juce::Label label;
        std::unique_ptr<Appearance::IconButton> collapseButton;
        SeparatorLine separator;
    };

    /** A list for `services` (its view state, songs, covers, file opening and clock). */
    explicit GroupedItemList (LibraryViewServices& services);
    ~GroupedItemList() override;

    /** Appends delivered songs; the list is rebuilt at the next message. */
    void addItems (std::vector<LibraryItemSummary> songs);
    /** Drops every song and group, hides every card (withdrawing their covers) and lays out. */
    void clear();
    /** `byRecency` or `bySearchMatch`; applies at the next rebuild. */
    void setGroupingMode (int newMode) { groupingMode = newMode; }
    int getGroupingMode() const noexcept { return groupingMode; }

    /** Groups, expands every group and lays out. */
    void rebuild();

    /** The groups of `songs` in `mode` at `now` (the songs are reordered; sorting is skipped when
        they already stand in the grouping's order). */
    static std::vector<Group> makeGroups (std::vector<LibraryItemSummary>& songs, int mode, juce::Time now);

    // Read access for tests and the content.
    int getNumItems() const noexcept { return (int) songs.size(); }
    const LibraryItemSummary& getItem (int index) const { return songs[(size_t) index]; }
    const std::vector<Group>& getGroups() const noexcept { return groups; }
    int getNumHeaders() const noexcept { return (int) headers.size(); }
    GroupHeaderComponent& getHeader (int index) const { return *headers[(size_t) index]; }
    /** Cards made so far (shown or waiting to be reused). */
    int getNumCards() const noexcept { return (int) cards.size(); }
    ItemComponent& getCard (int index) const { return *cards[(size_t) index]; }
    int getLaidOutWidth() const noexcept { return laidOutWidth; }
    /** Number of layouts so far. */
    int getLayoutCount() const noexcept { return layoutCount; }
    /** True while delivered songs are waiting for the rebuild. */
    bool isRebuildPending() const { return isUpdatePending(); }
    /** The default cover shown for songs without one. */
    const juce::Image& getDefaultCover() const noexcept { return defaultCover; }
    CoverCache& getCoverCache() noexcept { return covers; }
    /** The part of the list that is visible in its parent (all of it without a parent). */
    juce::Rectangle<int> getVisibleArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void parentSizeChanged() override;

private:
    /** Where a group's cards start and how many are laid out (0 when collapsed). */
    struct PlacedGroup
    {
        int group = 0;
        int top = 0;
        int count = 0;
    };

    void handleAsyncUpdate() override;
    void selectedLibraryItemChanged() override;
    void libraryItemDeleted (const juce::String& id) override;

    void layOut();
    /** Puts cards in the slots of the visible part and, with `withScreenBelow`, of one screen below it. */
    void updateCards (bool withScreenBelow = true);
    /** Starts the timer of `doIdleWork` unless it runs. */
    void scheduleIdleWork();
    /** Builds the cards of the screen below the visible part after a new list's first screen, then
        draws the pictures of shown cards that are missing or out of date, a row a tick; stops the
        timer when every shown card's picture is up to date. */
    void doIdleWork();
    void timerCallback() override { doIdleWork(); }
    int getCardsPerRow() const;
    void selectCard (ItemComponent* card);
    void updateSelectionMarks();
    LibraryItem findLibraryItem (const LibraryItemSummary& song);
    void openItem (const LibraryItemSummary& song);
    Model::ViewState& getViewState();

    LibraryViewServices& services;
    juce::Image defaultCover;
    CoverCache covers;
    std::vector<LibraryItemSummary> songs;
    int groupingMode = byRecency;
    std::vector<Group> groups;
    std::vector<PlacedGroup> placed;
    std::vector<std::unique_ptr<ItemComponent>> cards;
    /** The slot (group, member) each card stands in; (-1, -1) for a card not in use. */
    std::vector<std::pair<int, int>> cardSlots;
    std::vector<std::unique_ptr<GroupHeaderComponent>> headers;
    std::vector<bool> expanded;
    int laidOutWidth = -1;
    int layoutCount = 0;
    /** False from a `clear` until the cards below the first screen were built. */
    bool screenBelowBuilt = false;
};
} // namespace velmora::Lirado::Features::LibraryView
