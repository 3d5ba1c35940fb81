#include "features/libraryview/GroupedItemList.h"

#include "appearance/IconButton.h"
#include "appearance/Icons.h"
#include "model/Model.h"

#include <algorithm>

namespace velmora::Lirado::Features::LibraryView
{
namespace
{
constexpr int textColourId = 0x3000001;
constexpr int headerColourId = 0x3000048;
constexpr int headerLineColourId = 0x3000049;
constexpr int innerHeight = 183;
constexpr int labelHeight = 15;
constexpr int selectedImageSize = 170;

/** The picture shown for songs without a cover: a dark square with a quaver. Drawn once per list. */
juce::Image makeDefaultCover()
{
    const auto size = (float) GroupedItemList::coverSize;
    juce::Image picture (juce::Image::ARGB, GroupedItemList::coverSize, GroupedItemList::coverSize, true);
    juce::Graphics g (picture);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a4250), 0.0f, 0.0f, juce::Colour (0xff1d2129), size, size, false));
    g.fillRect (picture.getBounds());

    g.setColour (juce::Colour (0xffc9cfd8));
    const float stemX = size * 0.58f;
    g.fillEllipse (stemX - size * 0.2f, size * 0.62f, size * 0.22f, size * 0.16f);
    g.fillRect (stemX - size * 0.02f, size * 0.24f, size * 0.035f, size * 0.46f);
    juce::Path flag;
    flag.startNewSubPath (stemX, size * 0.24f);
    flag.quadraticTo (stemX + size * 0.06f, size * 0.36f, stemX + size * 0.18f, size * 0.42f);
    flag.quadraticTo (stemX + size * 0.08f, size * 0.34f, stemX, size * 0.33f);
    flag.closeSubPath();
    g.fillPath (flag);
    return picture;
}

void setUpCardLabel (juce::Label& label, bool bold, juce::Justification justification)
{
    label.setFont (juce::Font (14.0f, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType (justification);
    label.setMinimumHorizontalScale (1.0f);
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

//==============================================================================
class GroupedItemList::Item::CoverJob : public juce::ThreadPoolJob
{
public:
    CoverJob (Item& itemToDecode, velmora::CancellationToken tokenToHold)
        : juce::ThreadPoolJob ("Library cover"), item (itemToDecode), token (std::move (tokenToHold))
    {
    }

    JobStatus runJob() override
    {
        // The item waits for this token before it is destroyed, so it is alive until we let go.
        if (! token.isCancellationRequested())
            item.decodeCover();

        token = velmora::CancellationToken();
        return jobHasFinished;
    }

private:
    Item& item;
    velmora::CancellationToken token;
};

GroupedItemList::Item::Item (LibraryItem itemToShow) : libraryItem (std::move (itemToShow))
{
    // The compressed bytes belong to the cover job alone; copies of the song never carry them.
    coverBytes.swapWith (libraryItem.cover);
}

GroupedItemList::Item::~Item()
{
    tokens.cancel();
    tokens.waitUntilTokensReleased();
    masterReference.clear();
}

void GroupedItemList::Item::startCoverJob (juce::ThreadPool& pool, const juce::Image& defaultCover)
{
    if (coverBytes.isEmpty())
    {
        image = defaultCover;
        imageReady.store (true, std::memory_order_release);
        return;
    }

    pool.addJob (new CoverJob (*this, tokens.getToken()), true);
}

void GroupedItemList::Item::decodeCover()
{
    auto decoded = juce::ImageFileFormat::loadFrom (coverBytes.getData(), coverBytes.getSize());
    if (decoded.isValid())
        decoded = decoded.rescaled (coverSize, coverSize, juce::Graphics::mediumResamplingQuality);

    coverBytes.reset();
    image = decoded;
    imageReady.store (true, std::memory_order_release);

    juce::MessageManager::callAsync ([weak = juce::WeakReference<Item> (this)]
    {
        if (auto* alive = weak.get())
            alive->notifyImageChanged();
    });
}

void GroupedItemList::Item::notifyImageChanged()
{
    // The last registered listener first.
    auto copy = listeners.getListeners();
    for (int i = copy.size(); --i >= 0;)
        if (listeners.contains (copy[i]))
            copy[i]->itemImageChanged (*this);
}

//==============================================================================
GroupedItemList::ItemComponent::ItemComponent (const juce::Image& defaultCoverToUse) : defaultCover (defaultCoverToUse)
{
    setUpCardLabel (title, true, juce::Justification::centredBottom);
    setUpCardLabel (subtitle, false, juce::Justification::centredTop);
    inner.setInterceptsMouseClicks (false, false);
    imageComponent.setInterceptsMouseClicks (false, false);
    imageComponent.setImagePlacement (juce::RectanglePlacement::stretchToFit);
    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 8, { 0, 5 }));
    inner.addAndMakeVisible (imageComponent);
    addAndMakeVisible (inner);
    addAndMakeVisible (title);
    addAndMakeVisible (subtitle);
}

GroupedItemList::ItemComponent::~ItemComponent()
{
    inner.setComponentEffect (nullptr);
    if (auto* shown = item.get())
        shown->removeListener (this);
}

void GroupedItemList::ItemComponent::setItem (Item* newItem, std::function<void (ItemComponent&)> onClick)
{
    if (auto* former = item.get())
        former->removeListener (this);

    item = newItem;
    clickAction = std::move (onClick);

    if (newItem != nullptr)
    {
        const auto& song = newItem->getLibraryItem();
        const auto textColour = findColour (textColourId, true);
        title.setColour (juce::Label::textColourId, textColour);
        subtitle.setColour (juce::Label::textColourId, textColour);
        title.setText (song.title, juce::dontSendNotification);
        subtitle.setText (song.album.isEmpty() ? song.artist : song.artist + " - " + song.album, juce::dontSendNotification);
        newItem->addListener (this);

        if (newItem->isImageReady())
            itemImageChanged (*newItem);
    }
    else
    {
        title.setText ({}, juce::dontSendNotification);
        subtitle.setText ({}, juce::dontSendNotification);
        showImage ({});
    }

    resized();
}

void GroupedItemList::ItemComponent::itemImageChanged (Item& changed)
{
    showImage (changed.getImage().isValid() ? changed.getImage() : defaultCover);
}

void GroupedItemList::ItemComponent::showImage (const juce::Image& newImage)
{
    imageComponent.setImage (newImage);
}

void GroupedItemList::ItemComponent::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    inner.setComponentEffect (selected ? &shadow : nullptr);
    resized();
    repaint();
}

juce::Rectangle<int> GroupedItemList::ItemComponent::getImageBounds() const
{
    return imageComponent.getBounds() + inner.getPosition();
}

void GroupedItemList::ItemComponent::resized()
{
    // Column: the inner box 183 high, a flexible gap (0.2), two 15-pixel rows, a flexible gap (3).
    const auto width = (float) getWidth();
    const float spare = juce::jmax (0.0f, (float) getHeight() - (float) innerHeight - 2.0f * (float) labelHeight);
    const float firstRowY = (float) innerHeight + spare * 0.2f / 3.2f;
    const float secondRowY = firstRowY + (float) labelHeight;
    const float rowX = (width - (float) slotWidth) * 0.5f;

    inner.setBounds (0, 0, getWidth(), innerHeight);
    const auto firstRow = juce::Rectangle<float> (rowX, firstRowY, (float) slotWidth, (float) labelHeight).toNearestInt();
    const auto secondRow = juce::Rectangle<float> (rowX, secondRowY, (float) slotWidth, (float) labelHeight).toNearestInt();
    title.setBounds (firstRow.withTop (firstRow.getY() - labelHeight));
    subtitle.setBounds (secondRow.withBottom (secondRow.getBottom() + labelHeight));

    const int side = selected ? selectedImageSize : coverSize;
    const auto centre = juce::Point<float> ((float) inner.getWidth() * 0.5f, (float) inner.getHeight() * 0.5f - 5.0f);
    imageComponent.setBounds (juce::Rectangle<float> ((float) side, (float) side).withCentre (centre).toNearestInt());
}

void GroupedItemList::ItemComponent::mouseUp (const juce::MouseEvent&)
{
    if (clickAction)
        clickAction (*this);
}

void GroupedItemList::ItemComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (auto* shown = item.get(); shown != nullptr && onOpen)
        onOpen (*shown);
}

//==============================================================================
GroupedItemList::GroupHeaderComponent::GroupHeaderComponent()
{
    label.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Light", 23.0f));
    label.setBorderSize ({});
    addAndMakeVisible (label);

    Appearance::IconButton::Options options;
    options.name = "Collapse";
    options.normalSvg = Appearance::ThemeIcons.ChevronDown;
    options.secondSvg = Appearance::ThemeIcons.ChevronUp;
    options.normalColourId = headerColourId;
    options.secondColourId = headerColourId;
    collapseButton = std::make_unique<Appearance::IconButton> (options);
    collapseButton->setClickingTogglesState (true);
    collapseButton->setToggleState (true, juce::dontSendNotification);
    collapseButton->onClick = [this]
    {
        if (onExpand)
            onExpand (collapseButton->getToggleState());
    };
    addAndMakeVisible (*collapseButton);
    addAndMakeVisible (separator);
}

GroupedItemList::GroupHeaderComponent::~GroupHeaderComponent() = default;

void GroupedItemList::GroupHeaderComponent::setName (const juce::String& newName)
{
    juce::Component::setName (newName);
    label.setText (newName, juce::dontSendNotification);
}

juce::Button& GroupedItemList::GroupHeaderComponent::getCollapseButton()
{
    return *collapseButton;
}

void GroupedItemList::GroupHeaderComponent::refreshColours()
{
    label.setColour (juce::Label::textColourId, findColour (headerColourId));
    separator.setColour (SeparatorLine::firstLineColourId, findColour (headerLineColourId));
}

void GroupedItemList::GroupHeaderComponent::resized()
{
    // Column: a row (label, then the 30-pixel button) above the 2-pixel separator.
    auto area = getLocalBounds();
    separator.setBounds (area.removeFromBottom (2));
    collapseButton->setBounds (area.removeFromRight (30));
    label.setBounds (area);
}

//==============================================================================
GroupedItemList::GroupedItemList (LibraryViewServices& servicesToUse)
    : services (servicesToUse), defaultCover (makeDefaultCover())
{
    getViewState().addListener (this);
}

GroupedItemList::~GroupedItemList()
{
    getViewState().removeListener (this);
    stopTimer();
    cards.clear();
    headers.clear();
    for (auto& item : items)
        item->cancelCoverJob();
    items.clear();
}

Model::ViewState& GroupedItemList::getViewState()
{
    return services.getModel().getFile().viewState;
}

void GroupedItemList::addItem (LibraryItem libraryItem)
{
    items.push_back (std::make_unique<Item> (std::move (libraryItem)));
    items.back()->startCoverJob (services.getThreadPool(), defaultCover);

    if (! isTimerRunning())
        startTimer (rebuildDelayMs);
}

void GroupedItemList::timerCallback()
{
    stopTimer();
    rebuild();
}

void GroupedItemList::clear()
{
    stopTimer();
    cards.clear();
    headers.clear();
    expanded.clear();
    groups.clear();

    // Cancel every job first so that queued ones return at once, then wait for each.
    for (auto& item : items)
        item->cancelCoverJob();
    items.clear();

    layOut();
}

std::vector<GroupedItemList::Group> GroupedItemList::makeGroups (std::vector<Item*>& order, int mode, juce::Time now)
{
    std::vector<Group> result;
    if (order.empty())
        return result;

    if (mode == bySearchMatch)
    {
        // Code point by code point, so an upper-case initial sorts before any lower-case one.
        std::stable_sort (order.begin(), order.end(), [] (const Item* a, const Item* b)
                          { return a->getLibraryItem().title.compare (b->getLibraryItem().title) < 0; });

        const std::pair<const char*, int> searchGroups[] = { { "labelBookmarks", LibraryItem::bookmarksMatched },
                                                             { "labelSongs", LibraryItem::titleMatched },
                                                             { "labelArtists", LibraryItem::artistMatched },
                                                             { "labelAlbums", LibraryItem::albumMatched } };
        for (const auto& [key, bit] : searchGroups)
        {
            Group group { juce::translate (key), {} };
            for (auto* item : order)
                if ((item->getLibraryItem().matches & bit) != 0)
                    group.items.push_back (item);
            result.push_back (std::move (group));
        }
        return result;
    }

    if (mode != byRecency)
        return result;

    std::stable_sort (order.begin(), order.end(), [] (const Item* a, const Item* b)
                      { return a->getLibraryItem().lastOpened > b->getLibraryItem().lastOpened; });

    const auto nowMs = now.toMilliseconds();
    const auto ageInSeconds = [nowMs] (const Item* item)
    { return (nowMs - item->getLibraryItem().lastOpened.toMilliseconds()) / 1000; };

    Group recent { juce::translate ("labelRecent"), {} };
    Group lastWeek { juce::translate ("labelLastWeek"), {} };
    Group lastMonth { juce::translate ("labelLastMonth"), {} };
    Group before { juce::translate ("labelBefore"), {} };
    size_t index = 0;

    for (; index < order.size() && recent.items.size() < 4 && order[index]->getLibraryItem().lastOpened.toMilliseconds() != 0; ++index)
        recent.items.push_back (order[index]);
    for (; index < order.size() && order[index]->getLibraryItem().lastOpened.toMilliseconds() != 0 && ageInSeconds (order[index]) < weekInSeconds; ++index)
        lastWeek.items.push_back (order[index]);
    for (; index < order.size() && order[index]->getLibraryItem().lastOpened.toMilliseconds() != 0 && ageInSeconds (order[index]) < monthInSeconds; ++index)
        lastMonth.items.push_back (order[index]);
    for (; index < order.size(); ++index)
        before.items.push_back (order[index]);

    for (auto* group : { &recent, &lastWeek, &lastMonth, &before })
        if (! group->items.empty())
            result.push_back (std::move (*group));

    return result;
}

void GroupedItemList::rebuild()
{
    std::vector<Item*> order;
    order.reserve (items.size());
    for (auto& item : items)
        order.push_back (item.get());

    groups = makeGroups (order, groupingMode, services.getCurrentTime());

    // The list's order follows the grouping's order (deletion picks neighbours in it).
    std::vector<std::unique_ptr<Item>> reordered;
    reordered.reserve (items.size());
    for (auto* item : order)
        for (auto& owned : items)
            if (owned.get() == item)
            {
                reordered.push_back (std::move (owned));
                break;
            }
    items = std::move (reordered);

    expanded.assign (groups.size(), true);

    headers.clear();
    for (size_t i = 0; i < groups.size(); ++i)
        headers.push_back (std::make_unique<GroupHeaderComponent>());

    size_t memberships = 0;
    for (const auto& group : groups)
        memberships += group.items.size();

    selectedCard = nullptr;
    cards.clear();
    for (size_t i = 0; i < memberships; ++i)
    {
        auto card = std::make_unique<ItemComponent> (defaultCover);
        card->onOpen = [this] (Item& item) { openItem (item); };
        addChildComponent (*card);
        cards.push_back (std::move (card));
    }

    layOut();
}

void GroupedItemList::layOut()
{
    ++layoutCount;
    const int width = getWidth();
    int y = 0;
    size_t nextCard = 0;

    for (size_t i = 0; i < groups.size(); ++i)
    {
        auto& header = *headers[i];
        if (groups[i].items.empty())
        {
            header.setVisible (false);
            continue;
        }

        if (header.getParentComponent() != this)
            addAndMakeVisible (header);
        header.setVisible (true);
        header.setName (groups[i].name.toUpperCase());
        header.onExpand = [this, i] (bool isExpanded)
        {
            expanded[i] = isExpanded;
            layOut();
        };
        header.setBounds (0, y, width, headerHeight);
        y += headerHeight + headerGap;

        if (expanded[i])
            y += layOutCards (groups[i], y, nextCard);
    }

    for (; nextCard < cards.size(); ++nextCard)
        cards[nextCard]->setVisible (false);

    laidOutWidth = width;
    setSize (width, y);
    updateSelectionMarks();
}

int GroupedItemList::layOutCards (const Group& group, int y, size_t& nextCard)
{
    // Rows of 170-pixel slots from the left of the area 5 pixels in and 10 narrower than the list;
    // a row holds at least one slot.
    const int areaWidth = getWidth() - 10;
    const int perRow = juce::jmax (1, areaWidth / slotWidth);
    const auto& selectedId = getViewState().getSelectedLibraryItem().id;
    int index = 0;

    for (auto* item : group.items)
    {
        auto& card = *cards[nextCard++];
        card.setVisible (true);
        card.setItem (item, [this] (ItemComponent& clicked) { selectCard (&clicked); });

        const auto slot = juce::Rectangle<int> (5 + (index % perRow) * slotWidth, y + (index / perRow) * slotHeight, slotWidth, slotHeight);
        card.setBounds (slot.expanded (cardOverhang, 0));
        card.setSelected (selectedId.isNotEmpty() && item->getLibraryItem().id == selectedId);
        ++index;
    }

    const int rows = (index + perRow - 1) / perRow;
    return rows * slotHeight;
}

void GroupedItemList::resized()
{
    if (getWidth() != laidOutWidth)
        layOut();
}

void GroupedItemList::selectCard (ItemComponent* card)
{
    if (auto* previous = selectedCard.getComponent())
        previous->setSelected (false);

    auto* item = card != nullptr ? card->getItem() : nullptr;
    selectedCard = card;
    getViewState().setSelectedLibraryItem (item != nullptr ? item->getLibraryItem() : LibraryItem {});

    if (card != nullptr)
        card->setSelected (true);
}

void GroupedItemList::selectedLibraryItemChanged()
{
    updateSelectionMarks();
}

void GroupedItemList::updateSelectionMarks()
{
    const auto& selectedId = getViewState().getSelectedLibraryItem().id;
    for (auto& card : cards)
    {
        auto* item = card->getItem();
        card->setSelected (selectedId.isNotEmpty() && item != nullptr && card->isVisible() && item->getLibraryItem().id == selectedId);
    }
}

void GroupedItemList::libraryItemDeleted (const juce::String& id)
{
    if (id.isEmpty())
        return;

    const auto found = std::find_if (items.begin(), items.end(), [&id] (const auto& item) { return item->getLibraryItem().id == id; });
    if (found == items.end())
        return;

    if (auto* card = selectedCard.getComponent(); card != nullptr && card->getItem() == found->get())
        selectCard (nullptr);

    const auto index = (size_t) std::distance (items.begin(), found);
    LibraryItem neighbour;
    if (index + 1 < items.size())
        neighbour = items[index + 1]->getLibraryItem();
    else if (index > 0)
        neighbour = items[index - 1]->getLibraryItem();

    // The cards still point at the item through weak references; drop them before it goes.
    selectedCard = nullptr;
    cards.clear();
    items.erase (found);

    if (! neighbour.isEmpty())
        getViewState().setSelectedLibraryItem (neighbour);

    rebuild();
}

void GroupedItemList::openItem (Item& item)
{
    const auto& song = item.getLibraryItem();
    auto& model = services.getModel();

    if (song.id != model.getFile().libraryId.get())
        services.openLibraryItem (song);
    else
        model.getFile().viewState.mainWindowContent = Model::ViewState::MainWindowContent::mainView;
}
} // namespace velmora::Lirado::Features::LibraryView
