#include "features/libraryview/GroupedItemList.h"

#include "appearance/IconButton.h"
#include "appearance/Icons.h"
#include "model/Model.h"

#include <algorithm>
#include <cstdint>
#include <map>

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

/** Lays `text` out in `area` as a card shows it: 14-pixel type, as many lines as fit the area's
    height, cut short with an ellipsis when still too long. */
void arrangeCardText (juce::GlyphArrangement& glyphs, const juce::String& text, juce::Rectangle<int> area, bool bold,
                      juce::Justification justification)
{
    glyphs.clear();
    if (text.isEmpty() || area.isEmpty())
        return;
    const juce::Font font (14.0f, bold ? juce::Font::bold : juce::Font::plain);
    const int maxLines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
    glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(),
                          justification, maxLines, 1.0f);
}

/** The colour the main window fills its background with: what shows between and around the cards. */
juce::Colour windowBackground (const juce::Component& component)
{
    return component.findColour (juce::ResizableWindow::backgroundColourId, true);
}
} // namespace

//==============================================================================
/** A card's own picture of itself, kept while the card is hidden: cards are hidden and shown again
    for other songs all the time. Only the parts of the card that changed are drawn again (a cover
    that arrives redraws the cover, not the texts). The picture's memory is handed out page by page
    as it is first drawn, which costs more than the drawing, so a card without a picture is painted
    directly and gets its picture from `prepare`, which the list calls while idle. */
class GroupedItemList::ItemComponent::CardImage final : public juce::CachedComponentImage
{
public:
    explicit CardImage (ItemComponent& cardToDraw) : card (cardToDraw) {}

    bool hasImage() const noexcept { return image.isValid(); }
    bool isUpToDate() const { return image.isValid() && ! dirty.intersectsRectangle (card.getLocalBounds()); }

    /** Makes the picture at `scale` (physical pixels per card pixel) and draws the parts of the
        card that changed since into it. */
    void prepare (float scale)
    {
        const auto area = card.getLocalBounds();
        const int width = juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale));
        const int height = juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale));
        if (image.getWidth() != width || image.getHeight() != height)
        {
            image = juce::Image (card.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, width, height, ! card.isOpaque());
            dirty = area;
        }
        dirty.clipTo (area);
        if (dirty.isEmpty())
            return;

        juce::Graphics imageGraphics (image);
        imageGraphics.addTransform (juce::AffineTransform::scale ((float) width / (float) area.getWidth(),
                                                                  (float) height / (float) area.getHeight()));
        imageGraphics.reduceClipRegion (dirty);
        if (! card.isOpaque())
        {
            imageGraphics.setColour (juce::Colours::transparentBlack);
            imageGraphics.getInternalContext().fillRect (area, true);
        }
        dirty.clear();
        card.paintEntireComponent (imageGraphics, true);
    }

    void paint (juce::Graphics& g) override
    {
        if (! image.isValid())
        {
            card.paintEntireComponent (g, true);
            return;
        }

        prepare (g.getInternalContext().getPhysicalPixelScaleFactor());
        const auto area = card.getLocalBounds();
        // Whatever colour the parent left in the context must not fade the copy.
        g.setOpacity (card.getAlpha());
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) area.getWidth() / (float) image.getWidth(),
                                                                     (float) area.getHeight() / (float) image.getHeight()));
    }

    bool invalidateAll() override
    {
        dirty = card.getLocalBounds();
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // A selected card's shadow falls around its cover: any change under it redraws the card.
        if (card.selected)
            return invalidateAll();
        dirty.add (area);
        return true;
    }

    void releaseResources() override {}

private:
    ItemComponent& card;
    juce::Image image;
    /** The parts of the card, in card pixels, that the picture does not show as they are now. */
    juce::RectangleList<int> dirty;
};

//==============================================================================
GroupedItemList::ItemComponent::ItemComponent (CoverCache& coversToUse, const juce::Image& defaultCoverToUse)
    : covers (coversToUse), defaultCover (defaultCoverToUse)
{
    inner.setInterceptsMouseClicks (false, false);
    imageComponent.setInterceptsMouseClicks (false, false);
    imageComponent.setImagePlacement (juce::RectanglePlacement::stretchToFit);
    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 8, { 0, 5 }));
    inner.addAndMakeVisible (imageComponent);
    addAndMakeVisible (inner);

    // A card is drawn into a picture of its own, which is then only copied while the list scrolls;
    // it is opaque (the window's background under its cover and texts), so neither the list nor the
    // window paints behind it and the copy needs no blending.
    setOpaque (true);
    cardImage = new CardImage (*this);
    setCachedComponentImage (cardImage);
}

void GroupedItemList::ItemComponent::paint (juce::Graphics& g)
{
    // An opaque cover fills its bounds, so the background is left out there.
    if (const auto cover = imageComponent.getImage(); cover.isValid() && ! cover.hasAlphaChannel())
        g.excludeClipRegion (getImageBounds());
    g.fillAll (windowBackground (*this));
}

void GroupedItemList::ItemComponent::paintOverChildren (juce::Graphics& g)
{
    // The texts are laid out when they or the card's size change; a paint only draws the glyphs,
    // each kept to its own area as a label would keep it.
    g.setColour (textColour);
    for (const auto& [glyphs, area] : { std::pair { &titleGlyphs, titleArea }, std::pair { &subtitleGlyphs, subtitleArea } })
    {
        const juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (area))
            glyphs->draw (g);
    }
}

void GroupedItemList::ItemComponent::setTexts (const juce::String& newTitle, const juce::String& newSubtitle, juce::Colour newColour)
{
    if (newTitle == titleText && newSubtitle == subtitleText && newColour == textColour)
        return;

    titleText = newTitle;
    subtitleText = newSubtitle;
    textColour = newColour;
    // Screen readers and tools read the card's texts from its title and description.
    setTitle (titleText);
    setDescription (subtitleText);
    arrangeTexts();
    repaint (titleArea);
    repaint (subtitleArea);
}

void GroupedItemList::ItemComponent::arrangeTexts()
{
    arrangeCardText (titleGlyphs, titleText, titleArea, true, juce::Justification::centredBottom);
    arrangeCardText (subtitleGlyphs, subtitleText, subtitleArea, false, juce::Justification::centredTop);
}

bool GroupedItemList::ItemComponent::hasImage() const noexcept
{
    return cardImage->hasImage();
}

bool GroupedItemList::ItemComponent::isImageUpToDate() const
{
    return cardImage->isUpToDate();
}

void GroupedItemList::ItemComponent::prepareImage()
{
    cardImage->prepare (juce::Component::getApproximateScaleFactorForComponent (this));
}

GroupedItemList::ItemComponent::~ItemComponent()
{
    inner.setComponentEffect (nullptr);
    withdrawCover();
}

void GroupedItemList::ItemComponent::setItem (const LibraryItemSummary* song, juce::Colour newTextColour,
                                              std::function<void (ItemComponent&)> onClick)
{
    clickAction = std::move (onClick);
    const bool sameSong = song != nullptr && song->id == shown.id;

    if (song != nullptr)
        setTexts (song->title, song->album.isEmpty() ? song->artist : song->artist + " - " + song->album, newTextColour);

    if (sameSong)
    {
        shown = *song;
        return;
    }

    withdrawCover();
    showImage ({});

    if (song != nullptr)
    {
        shown = *song;
        askForCover();
    }
    else
    {
        shown = {};
        setTexts ({}, {}, textColour);
    }

    resized();
}

void GroupedItemList::ItemComponent::visibilityChanged()
{
    askForCover();
}

void GroupedItemList::ItemComponent::askForCover()
{
    if (! hasItem() || ! isVisible() || waitingForCover || imageComponent.getImage().isValid())
        return;

    juce::Image cached;
    if (covers.lookUp (shown.id, cached))
    {
        showImage (cached.isValid() ? cached : defaultCover);
        return;
    }

    waitingForCover = true;
    covers.request (shown.id, *this);
}

void GroupedItemList::ItemComponent::withdrawCover()
{
    if (waitingForCover)
        covers.withdraw (shown.id, *this);
    waitingForCover = false;
}

void GroupedItemList::ItemComponent::coverArrived (const juce::String& id, const juce::Image& image)
{
    if (id != shown.id)
        return;

    waitingForCover = false;
    showImage (image.isValid() ? image : defaultCover);
    // The cover is drawn into the card's picture while idle, if the card is not painted before.
    if (auto* list = dynamic_cast<GroupedItemList*> (getParentComponent()))
        list->scheduleIdleWork();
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
    // The shadow reaches into the neighbours' slots, which their opaque cards would cover.
    if (selected)
        toFront (false);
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
    const auto newTitleArea = firstRow.withTop (firstRow.getY() - labelHeight);
    const auto newSubtitleArea = secondRow.withBottom (secondRow.getBottom() + labelHeight);
    if (newTitleArea != titleArea || newSubtitleArea != subtitleArea)
    {
        repaint (titleArea);
        repaint (subtitleArea);
        titleArea = newTitleArea;
        subtitleArea = newSubtitleArea;
        arrangeTexts();
        repaint (titleArea);
        repaint (subtitleArea);
    }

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
    if (hasItem() && onOpen)
        onOpen (shown);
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
    : services (servicesToUse), defaultCover (makeDefaultCover()), covers (servicesToUse, coverSize, coverCacheBytes)
{
    // Opaque, so a scroll step repaints the list's visible part and nothing behind it.
    setOpaque (true);
    getViewState().addListener (this);
}

void GroupedItemList::paint (juce::Graphics& g)
{
    g.fillAll (windowBackground (*this));
}

GroupedItemList::~GroupedItemList()
{
    getViewState().removeListener (this);
    stopTimer();
    cancelPendingUpdate();
    cards.clear();
    headers.clear();
}

Model::ViewState& GroupedItemList::getViewState()
{
    return services.getModel().getFile().viewState;
}

void GroupedItemList::addItems (std::vector<LibraryItemSummary> delivered)
{
    if (songs.empty())
        songs = std::move (delivered);
    else
        songs.insert (songs.end(), std::make_move_iterator (delivered.begin()), std::make_move_iterator (delivered.end()));

    triggerAsyncUpdate();
}

void GroupedItemList::handleAsyncUpdate()
{
    rebuild();
}

void GroupedItemList::clear()
{
    cancelPendingUpdate();
    headers.clear();
    expanded.clear();
    groups.clear();
    placed.clear();
    songs.clear();
    covers.withdrawAll();
    screenBelowBuilt = false;
    layOut();
}

std::vector<GroupedItemList::Group> GroupedItemList::makeGroups (std::vector<LibraryItemSummary>& order, int mode, juce::Time now)
{
    std::vector<Group> result;
    if (order.empty())
        return result;

    // Searches deliver their songs in the grouping's order already; then sorting is only a check.
    const auto sortIfNeeded = [&order] (auto comesBefore)
    {
        if (! std::is_sorted (order.begin(), order.end(), comesBefore))
            std::stable_sort (order.begin(), order.end(), comesBefore);
    };

    if (mode == bySearchMatch)
    {
        // Code point by code point, so an upper-case initial sorts before any lower-case one.
        sortIfNeeded ([] (const LibraryItemSummary& a, const LibraryItemSummary& b) { return a.title.compare (b.title) < 0; });

        const std::pair<const char*, int> searchGroups[] = { { "labelBookmarks", LibraryItem::bookmarksMatched },
                                                             { "labelSongs", LibraryItem::titleMatched },
                                                             { "labelArtists", LibraryItem::artistMatched },
                                                             { "labelAlbums", LibraryItem::albumMatched } };
        for (const auto& [key, bit] : searchGroups)
        {
            Group group { juce::translate (key), {} };
            for (size_t i = 0; i < order.size(); ++i)
                if ((order[i].matches & bit) != 0)
                    group.members.push_back ((int) i);
            result.push_back (std::move (group));
        }
        return result;
    }

    if (mode != byRecency)
        return result;

    sortIfNeeded ([] (const LibraryItemSummary& a, const LibraryItemSummary& b)
                  { return a.lastOpened.toMilliseconds() > b.lastOpened.toMilliseconds(); });

    const auto nowMs = now.toMilliseconds();
    const auto opened = [&order] (size_t i) { return order[i].lastOpened.toMilliseconds() != 0; };
    const auto ageInSeconds = [&order, nowMs] (size_t i) { return (nowMs - order[i].lastOpened.toMilliseconds()) / 1000; };

    Group recent { juce::translate ("labelRecent"), {} };
    Group lastWeek { juce::translate ("labelLastWeek"), {} };
    Group lastMonth { juce::translate ("labelLastMonth"), {} };
    Group before { juce::translate ("labelBefore"), {} };
    size_t index = 0;

    for (; index < order.size() && recent.members.size() < 4 && opened (index); ++index)
        recent.members.push_back ((int) index);
    for (; index < order.size() && opened (index) && ageInSeconds (index) < weekInSeconds; ++index)
        lastWeek.members.push_back ((int) index);
    for (; index < order.size() && opened (index) && ageInSeconds (index) < monthInSeconds; ++index)
        lastMonth.members.push_back ((int) index);
    for (; index < order.size(); ++index)
        before.members.push_back ((int) index);

    for (auto* group : { &recent, &lastWeek, &lastMonth, &before })
        if (! group->members.empty())
            result.push_back (std::move (*group));

    return result;
}

void GroupedItemList::rebuild()
{
    cancelPendingUpdate();
    groups = makeGroups (songs, groupingMode, services.getCurrentTime());
    expanded.assign (groups.size(), true);

    // At most four groups: their headers are made anew, as toggled-on as the groups are expanded.
    headers.clear();
    for (size_t i = 0; i < groups.size(); ++i)
        headers.push_back (std::make_unique<GroupHeaderComponent>());

    layOut();
}

int GroupedItemList::getCardsPerRow() const
{
    // Rows of 170-pixel slots in the area 5 pixels in and 10 narrower than the list; at least one.
    return juce::jmax (1, (getWidth() - 10) / slotWidth);
}

void GroupedItemList::layOut()
{
    ++layoutCount;
    const int width = getWidth();
    const int perRow = getCardsPerRow();
    int y = 0;
    placed.clear();

    for (size_t i = 0; i < groups.size(); ++i)
    {
        auto& header = *headers[i];
        if (groups[i].members.empty())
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

        const int count = expanded[i] ? (int) groups[i].members.size() : 0;
        placed.push_back ({ (int) i, y, count });
        y += (count + perRow - 1) / perRow * slotHeight;
    }

    laidOutWidth = width;
    setSize (width, y);
    // The first screen of a new list shows as soon as its own cards are made; the screen below it
    // follows at the idle timer's first tick.
    updateCards (screenBelowBuilt);
    if (! screenBelowBuilt && ! songs.empty())
        scheduleIdleWork();
}

void GroupedItemList::scheduleIdleWork()
{
    if (! isTimerRunning())
        startTimer (1);
}

void GroupedItemList::doIdleWork()
{
    if (! screenBelowBuilt && ! songs.empty())
    {
        screenBelowBuilt = true;
        updateCards();
        return;
    }

    // Pictures that are missing or out of date, from the top down: the cards of the screen below get
    // theirs before they scroll into view, so that a scroll step only copies them. A row of cards a
    // tick, or one card whose picture is new (its memory costs more than drawing), so that input is
    // answered in between.
    std::vector<ItemComponent*> due;
    for (auto& card : cards)
        if (card->isVisible() && ! card->isImageUpToDate())
            due.push_back (card.get());
    if (due.empty())
    {
        stopTimer();
        return;
    }

    std::sort (due.begin(), due.end(), [] (const auto* a, const auto* b) { return a->getY() != b->getY() ? a->getY() < b->getY() : a->getX() < b->getX(); });
    const int perTick = getCardsPerRow();
    for (int done = 0; done < perTick && done < (int) due.size(); ++done)
    {
        const bool isNew = ! due[(size_t) done]->hasImage();
        if (isNew && done > 0)
            break;
        due[(size_t) done]->prepareImage();
        if (isNew)
            break;
    }
}

juce::Rectangle<int> GroupedItemList::getVisibleArea() const
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return getLocalBounds();
    return getLocalBounds().getIntersection (parent->getLocalBounds() - getPosition());
}

void GroupedItemList::updateCards (bool withScreenBelow)
{
    // Cards stand in the visible part and one screen below it; the rest of the list is empty space.
    const auto visible = getVisibleArea();
    const int top = visible.getY();
    const int bottom = visible.getBottom() + (withScreenBelow ? visible.getHeight() : 0);
    const int perRow = getCardsPerRow();

    struct Slot
    {
        std::pair<int, int> key;
        int song;
        juce::Rectangle<int> bounds;
    };
    std::vector<Slot> wanted;

    if (! visible.isEmpty())
        for (const auto& group : placed)
        {
            const int rows = (group.count + perRow - 1) / perRow;
            const int firstRow = juce::jlimit (0, rows, (top - group.top) / slotHeight);
            const int endRow = juce::jlimit (0, rows, (bottom - group.top + slotHeight - 1) / slotHeight);
            for (int k = firstRow * perRow; k < juce::jmin (group.count, endRow * perRow); ++k)
            {
                const auto slot = juce::Rectangle<int> (5 + (k % perRow) * slotWidth, group.top + (k / perRow) * slotHeight, slotWidth, slotHeight);
                wanted.push_back ({ { group.group, k }, groups[(size_t) group.group].members[(size_t) k], slot.expanded (cardOverhang, 0) });
            }
        }

    // A card keeps its slot while the slot is wanted, so scrolling reuses only the cards that left.
    std::map<std::pair<int, int>, size_t> cardOfSlot;
    for (size_t c = 0; c < cards.size(); ++c)
        if (cardSlots[c].first >= 0)
            cardOfSlot[cardSlots[c]] = c;

    std::vector<bool> used (cards.size(), false);
    std::vector<size_t> assigned (wanted.size(), SIZE_MAX);
    for (size_t w = 0; w < wanted.size(); ++w)
        if (const auto found = cardOfSlot.find (wanted[w].key); found != cardOfSlot.end())
        {
            assigned[w] = found->second;
            used[found->second] = true;
        }

    size_t nextFree = 0;
    for (size_t w = 0; w < wanted.size(); ++w)
    {
        if (assigned[w] != SIZE_MAX)
            continue;
        while (nextFree < cards.size() && used[nextFree])
            ++nextFree;
        if (nextFree == cards.size())
        {
            auto card = std::make_unique<ItemComponent> (covers, defaultCover);
            card->onOpen = [this] (const LibraryItemSummary& song) { openItem (song); };
            addChildComponent (*card);
            cards.push_back (std::move (card));
            // Its picture is made while idle; until then it is painted directly.
            scheduleIdleWork();
            cardSlots.push_back ({ -1, -1 });
            used.push_back (false);
        }
        assigned[w] = nextFree;
        used[nextFree] = true;
    }

    for (size_t c = 0; c < cards.size(); ++c)
        if (! used[c])
        {
            cardSlots[c] = { -1, -1 };
            cards[c]->setVisible (false);
            cards[c]->setItem (nullptr, {}, {});
        }

    const auto& selectedLibraryId = getViewState().getSelectedLibraryItem().id;
    const auto textColour = findColour (textColourId, true);
    for (size_t w = 0; w < wanted.size(); ++w)
    {
        auto& card = *cards[assigned[w]];
        const auto& song = songs[(size_t) wanted[w].song];
        cardSlots[assigned[w]] = wanted[w].key;
        card.setBounds (wanted[w].bounds);
        card.setItem (&song, textColour, [this] (ItemComponent& clicked) { selectCard (&clicked); });
        card.setSelected (selectedLibraryId.isNotEmpty() && song.id == selectedLibraryId);
        card.setVisible (true);
    }
    if (! wanted.empty())
        scheduleIdleWork();
}

void GroupedItemList::resized()
{
    if (getWidth() != laidOutWidth)
        layOut();
}

void GroupedItemList::moved()
{
    updateCards();
}

void GroupedItemList::parentSizeChanged()
{
    updateCards();
}

LibraryItem GroupedItemList::findLibraryItem (const LibraryItemSummary& song)
{
    auto item = services.getLibraryItem (song.id);
    if (item.isEmpty())
    {
        // Gone from the library since the search: what the card knows still names the song.
        item.id = song.id;
        item.title = song.title;
        item.artist = song.artist;
        item.album = song.album;
        item.lastOpened = song.lastOpened;
    }
    item.matches = song.matches;
    return item;
}

void GroupedItemList::selectCard (ItemComponent* card)
{
    const bool withSong = card != nullptr && card->hasItem();
    getViewState().setSelectedLibraryItem (withSong ? findLibraryItem (card->getItem()) : LibraryItem {});
    updateSelectionMarks();
}

void GroupedItemList::selectedLibraryItemChanged()
{
    updateSelectionMarks();
}

void GroupedItemList::updateSelectionMarks()
{
    const auto& selectedLibraryId = getViewState().getSelectedLibraryItem().id;
    for (auto& card : cards)
        card->setSelected (selectedLibraryId.isNotEmpty() && card->isVisible() && card->getItem().id == selectedLibraryId);
}

void GroupedItemList::libraryItemDeleted (const juce::String& id)
{
    if (id.isEmpty())
        return;

    const auto found = std::find_if (songs.begin(), songs.end(), [&id] (const auto& song) { return song.id == id; });
    if (found == songs.end())
        return;

    if (getViewState().getSelectedLibraryItem().id == id)
        selectCard (nullptr);

    const auto index = (size_t) std::distance (songs.begin(), found);
    LibraryItemSummary neighbour;
    if (index + 1 < songs.size())
        neighbour = songs[index + 1];
    else if (index > 0)
        neighbour = songs[index - 1];

    songs.erase (found);

    if (neighbour.id.isNotEmpty())
        getViewState().setSelectedLibraryItem (findLibraryItem (neighbour));

    rebuild();
}

void GroupedItemList::openItem (const LibraryItemSummary& song)
{
    auto& model = services.getModel();

    if (song.id != model.getFile().libraryId.get())
        services.openLibraryItem (findLibraryItem (song));
    else
        model.getFile().viewState.mainWindowContent = Model::ViewState::MainWindowContent::mainView;
}
} // namespace velmora::Lirado::Features::LibraryView
