#pragma once

#include "features/libraryview/LibraryViewServices.h"
#include "features/libraryview/SeparatorLine.h"
#include "kit/CancellationTokenSource.h"
#include "model/LibraryItem.h"
#include "model/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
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
    a viewport that scrolls it; it sets its own height. A click selects a song (the view state's
    selected library item), a double click opens it. [message thread, except the cover jobs] */
class GroupedItemList : public juce::Component,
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
    /** How long delivered songs are gathered before the list is rebuilt, milliseconds. */
    static constexpr int rebuildDelayMs = 100;
    /** The "Last month" limit: 30 days, seconds. */
    static constexpr juce::int64 monthInSeconds = 2592000;
    /** The "Last week" limit, seconds. */
    static constexpr juce::int64 weekInSeconds = 604800;

    /** One song of the list with its decoded cover. Destroying it cancels its cover job and waits
        for it. [message thread, except the cover job] */
    class Item
    {
    public:
        /** Told when the item's image changed. [message thread] */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void itemImageChanged (Item& item) = 0;
        };

        /** Takes the song; its cover bytes move into the item for the cover job. */
        explicit Item (LibraryItem libraryItem);
        ~Item();

        /** The song (without its cover bytes). */
        const LibraryItem& getLibraryItem() const noexcept { return libraryItem; }
        /** The cover to show; null until decoded and when it could not be decoded. Read it only
            when `isImageReady`. */
        const juce::Image& getImage() const noexcept { return image; }
        /** True once the cover job has run (at once for a song without cover). [any thread] */
        bool isImageReady() const noexcept { return imageReady.load (std::memory_order_acquire); }
        /** True while the compressed cover bytes are still held. [message thread] */
        bool hasCoverBytes() const noexcept { return ! coverBytes.isEmpty(); }

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

        /** Starts decoding the cover on `pool`; without cover bytes the image is `defaultCover`
            and ready at once. */
        void startCoverJob (juce::ThreadPool& pool, const juce::Image& defaultCover);
        /** Cancels the cover job without waiting. [any thread] */
        void cancelCoverJob() noexcept { tokens.cancel(); }

    private:
        friend class juce::WeakReference<Item>;
        class CoverJob;

        void decodeCover();
        void notifyImageChanged();

        LibraryItem libraryItem;
        juce::MemoryBlock coverBytes;
        juce::Image image;
        std::atomic<bool> imageReady { false };
        juce::ListenerList<Listener> listeners;
        velmora::CancellationTokenSource tokens;
        juce::WeakReference<Item>::Master masterReference;
    };

    /** One named group: its translated label and its members in order. */
    struct Group
    {
        juce::String name;
        std::vector<Item*> items;
    };

    /** A card: cover, title and artist of one item. [message thread] */
    class ItemComponent : public juce::Component, private Item::Listener
    {
    public:
        explicit ItemComponent (const juce::Image& defaultCover);
        ~ItemComponent() override;

        /** Shows `item` (or nothing); `onClick` runs on mouse-up with this card. */
        void setItem (Item* item, std::function<void (ItemComponent&)> onClick);
        Item* getItem() const noexcept { return item.get(); }

        void setSelected (bool shouldBeSelected);
        bool isSelected() const noexcept { return selected; }

        /** The image shown now (may be null). */
        juce::Image getShownImage() const { return imageComponent.getImage(); }
        juce::String getTitleText() const { return title.getText(); }
        juce::String getSubtitleText() const { return subtitle.getText(); }
        /** Bounds of the image in card coordinates. */
        juce::Rectangle<int> getImageBounds() const;

        void resized() override;
        void mouseUp (const juce::MouseEvent& event) override;
        void mouseDoubleClick (const juce::MouseEvent& event) override;

        /** Runs on a double click on a card with an item. */
        std::function<void (Item&)> onOpen;

    private:
        void itemImageChanged (Item& changed) override;
        void showImage (const juce::Image& newImage);

        juce::Image defaultCover;
        juce::WeakReference<Item> item;
        juce::ImageComponent imageComponent;
        juce::Component inner;
        juce::Label title, subtitle;
        juce::DropShadowEffect shadow;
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

    /** A list for `services` (its view state, thread pool, file opening and clock). */
    explicit GroupedItemList (LibraryViewServices& services);
    ~GroupedItemList() override;

    /** Appends a delivered song and starts its cover job; the list is rebuilt 100 ms after the
        first song of a batch. */
    void addItem (LibraryItem libraryItem);
    /** Destroys every card, header and item (cancelling and awaiting their cover jobs) and lays out. */
    void clear();
    /** `byRecency` or `bySearchMatch`; applies at the next rebuild. */
    void setGroupingMode (int newMode) { groupingMode = newMode; }
    int getGroupingMode() const noexcept { return groupingMode; }

    /** Groups, expands every group, makes fresh headers and cards, and lays out. */
    void rebuild();

    /** The groups of `items` in `mode` at `now` (the items are reordered). */
    static std::vector<Group> makeGroups (std::vector<Item*>& items, int mode, juce::Time now);

    // Read access for tests and the content.
    int getNumItems() const noexcept { return (int) items.size(); }
    Item& getItem (int index) const { return *items[(size_t) index]; }
    const std::vector<Group>& getGroups() const noexcept { return groups; }
    int getNumHeaders() const noexcept { return (int) headers.size(); }
    GroupHeaderComponent& getHeader (int index) const { return *headers[(size_t) index]; }
    int getNumCards() const noexcept { return (int) cards.size(); }
    ItemComponent& getCard (int index) const { return *cards[(size_t) index]; }
    int getLaidOutWidth() const noexcept { return laidOutWidth; }
    /** Number of layouts so far. */
    int getLayoutCount() const noexcept { return layoutCount; }
    /** True while songs are waiting for the rebuild. */
    bool isRebuildPending() const { return isTimerRunning(); }
    /** The default cover shown for songs without one. */
    const juce::Image& getDefaultCover() const noexcept { return defaultCover; }

    void resized() override;

private:
    void timerCallback() override;
    void selectedLibraryItemChanged() override;
    void libraryItemDeleted (const juce::String& id) override;

    void layOut();
    int layOutCards (const Group& group, int y, size_t& nextCard);
    void selectCard (ItemComponent* card);
    void updateSelectionMarks();
    void openItem (Item& item);
    Model::ViewState& getViewState();

    LibraryViewServices& services;
    std::vector<std::unique_ptr<Item>> items;
    int groupingMode = byRecency;
    std::vector<Group> groups;
    std::vector<std::unique_ptr<ItemComponent>> cards;
    std::vector<std::unique_ptr<GroupHeaderComponent>> headers;
    std::vector<bool> expanded;
    int laidOutWidth = -1;
    int layoutCount = 0;
    juce::Component::SafePointer<ItemComponent> selectedCard;
    juce::Image defaultCover;
};
} // namespace velmora::Lirado::Features::LibraryView
