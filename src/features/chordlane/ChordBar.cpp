/*
 * Shows the chords of the open file as boxes along a time axis and keeps them in step with the
 * model. A map owns the labels, keyed by chord object. A change to the list or to a start time
 * runs updateLabelRanges, which derives spans and shades, then updateVisibleLabels, which rebuilds
 * the child list, then updateCurrentChordLabel, which enlarges the playing chord. Zoom, resizing
 * and playback changes enter this chain at its second step, the play position at its last. Labels
 * hold references to their chords, so a label must go when its chord does.
 */
#include "features/chordlane/ChordBar.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/Icons.h"
#include "model/ChordText.h"

#include <algorithm>
#include <cmath>

namespace velmora::Lirado::Features::MainView
{
namespace
{
namespace Colours
{
constexpr int highlighted = 0x3000000;
constexpr int expanded = 0x300000f;
constexpr int firstShade = 0x300000d;
constexpr int secondShade = 0x300000a;
constexpr int text = 0x300001d;
} // namespace Colours

// Any mode other than normal counts as scrolling; the static boxes then stay away during playback.
bool isScrollingMode (Model::Model& model)
{
    return model.getSettings().chordBarMode.get() != Model::Settings::ChordBarMode::normal;
}
} // namespace

/** The edit chevron's drawing, parsed on first use and shared by every label alive. */
struct ChordLabel::SharedChevron
{
    SharedChevron() : drawable (Appearance::createDrawableFromIcon (Appearance::ThemeIcons.ChevXSdown1)) {}

    juce::Rectangle<float> getSize() const
    {
        // Without a drawing a 6 x 6 size stands in, so that getEditIconBounds still gives a usable
        // click area; paint skips the missing drawing itself.
        if (drawable == nullptr)
            return { 0.0f, 0.0f, 6.0f, 6.0f };

        const auto bounds = drawable->getDrawableBounds();
        return { 0.0f, 0.0f, bounds.getWidth(), bounds.getHeight() };
    }

    std::unique_ptr<juce::Drawable> drawable;
};

//==============================================================================
ChordLabel::ChordLabel (velmora::ApplicationContext& applicationToUse, Model::Chord& chordToShow, int shade)
    : chord (chordToShow), alternate (shade), application (applicationToUse)
{
    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 6, { 0, 2 }));
    // The cached image is redrawn after a repaint only, so each setter that changes the look has
    // to call repaint.
    setBufferedToImage (true);
}

ChordLabel::~ChordLabel()
{
    // The component keeps a plain pointer to the effect, and the shadow member is destroyed before
    // the Component base, so the pointer is cleared first.
    setComponentEffect (nullptr);
}

void ChordLabel::setAlternate (int shade)
{
    if (shade == alternate)
        return;

    alternate = shade;
    repaint();
}

juce::Rectangle<int> ChordLabel::getBoxBounds() const
{
    const auto local = getLocalBounds();

    // The enlarged component is 72 x 44 px, so its box comes out 68 x 36: the 2 px at each side
    // and 8 px below leave the drop shadow room inside the component's own bounds.
    if (expanded)
        return { local.getX() + 2, local.getY(), juce::jmax (0, local.getWidth() - 4), 36 };

    return local;
}

void ChordLabel::updateText()
{
    const auto box = getBoxBounds();
    // The font follows the component's height, not the box's: 32 px gives 16, the edited 36 px
    // gives 18 and the enlarged 44 px gives 22.
    font = juce::Font (std::floor (0.5f * static_cast<float> (getHeight())), juce::Font::plain);

    const auto transposed = application.getModel().getFile().transposeChord (chord.chord.get());
    // Whether a box shows a name depends on its width alone: a box too narrow for some roots ("G#")
    // shows none, so that two boxes of one width never differ in having a label.
    text = box.getWidth() < getWidestRootNameWidth (font)
               ? juce::String()
               : getChordTextFittingWidth (transposed, font, shortChordText, box.getWidth(), rootChordText);

    const auto width = font.getStringWidth (text);
    // The left margin is half the spare width, but at most 4 px: in a 64 px box a 40 px text gets
    // 4 and a 60 px text gets 2. A text wider than the box gets 0, never a negative margin.
    const auto pad = juce::jlimit (0, 4, (box.getWidth() - width) / 2);
    textBounds = { box.getX() + pad, box.getY(), juce::jmax (0, width), juce::jmax (0, box.getHeight()) };
    repaint();
}

void ChordLabel::setHovered (bool shouldBeHovered)
{
    hovered = shouldBeHovered;
    repaint();
}

void ChordLabel::setHighlighted (bool shouldBeHighlighted)
{
    highlighted = shouldBeHighlighted;
    repaint();
}

void ChordLabel::setExpanded (bool shouldBeExpanded)
{
    if (shouldBeExpanded == expanded)
        return;

    expanded = shouldBeExpanded;
    setComponentEffect (expanded ? &shadow : nullptr);
    // The box depends on the expanded flag, so the text is fitted again even when the component's
    // size stays the same. Callers set the new bounds first, as the font size is taken from the
    // height.
    updateText();
    repaint();
}

juce::Rectangle<float> ChordLabel::getEditIconBounds() const
{
    const auto box = getBoxBounds().toFloat();
    const auto size = chevron->getSize();
    // The chevron sits 4 px from the right and 6 px from the bottom edge of the box: in a 64 x 32
    // box a 6 x 6 drawing starts at (54, 20).
    return { box.getRight() - size.getWidth() - 4.0f, box.getBottom() - size.getHeight() - 6.0f, size.getWidth(),
             size.getHeight() };
}

bool ChordLabel::isEditIconShown() const
{
    return isEnabled() && ! highlighted && ! application.getModel().getFile().engineState.isPlaying();
}

void ChordLabel::paint (juce::Graphics& g)
{
    const auto box = getBoxBounds();
    // Edited or hovered wins over playing, and playing wins over the alternating shade.
    const auto colourId = (highlighted || hovered) ? Colours::highlighted
                        : expanded                 ? Colours::expanded
                        : alternate == 1           ? Colours::secondShade
                                                   : Colours::firstShade;
    g.setColour (findColour (colourId));
    g.fillRect (box);

    if (highlighted)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.3f), 0.0f, 0.0f,
                                                 juce::Colours::transparentBlack, 0.0f, 7.0f, false));
        g.fillRect (0, 0, getWidth(), 7);
    }

    g.setColour (expanded ? juce::Colours::white : findColour (Colours::text));
    g.setFont (font);
    g.drawText (text, textBounds, juce::Justification::centredLeft, false);

    if (isEditIconShown() && chevron->drawable != nullptr)
        chevron->drawable->drawWithin (g, getEditIconBounds(), juce::RectanglePlacement::centred, 1.0f);
}

void ChordLabel::resized()
{
    updateText();
}

void ChordLabel::enablementChanged()
{
    setAlpha (isEnabled() ? 1.0f : 0.4f);
    // The chevron depends on the enabled state too, so the alpha alone would leave a stale cached
    // image.
    repaint();
}

//==============================================================================
ChordBar::ChordBar (velmora::ApplicationContext& applicationToUse)
    : application (applicationToUse), model (application.getModel())
{
    setInterceptsMouseClicks (false, false);
    labels.reserve (8);

    auto& file = model.getFile();

    for (auto* chord : file.analysis.chords)
        addLabel (*chord);

    // The bar has no parent yet and so is not showing: this sets spans and shades, and the boxes
    // are laid out by a later call.
    updateLabelRanges();

    file.addListener (this);
    file.analysis.chords.addListener (this);
    file.engineState.addListener (this);
    listenTo (file.viewState.zoomBoundsPreview);
    listenTo (file.engineState.transpose);
    listenTo (file.analysis.key);
}

ChordBar::~ChordBar()
{
    auto& file = model.getFile();
    file.engineState.removeListener (this);
    file.analysis.chords.removeListener (this);
    file.removeListener (this);
    // The map owns the labels; removing the children deletes nothing, it just detaches them before
    // the map destroys them.
    removeAllChildren();
    labels.clear();
}

juce::Range<int> ChordBar::getPixelRange() const
{
    return { 0, juce::jmax (0, getWidth()) };
}

juce::Range<juce::RelativeTime> ChordBar::getTimeRange() const
{
    return model.getFile().viewState.zoomBoundsPreview.get();
}

void ChordBar::addLabel (Model::Chord& chord)
{
    auto label = std::make_unique<ChordLabel> (application, chord, 0);
    label->setInterceptsMouseClicks (false, false);
    labels[&chord] = std::move (label);
}

void ChordBar::addMissingLabels()
{
    for (auto* chord : model.getFile().analysis.chords)
        if (labels.find (chord) == labels.end())
            addLabel (*chord);
}

std::vector<ChordLabel*> ChordBar::getLabelsInTimeOrder() const
{
    // The map has no useful order, so the labels are sorted at each call. Chords with equal start
    // times may come out in either order.
    std::vector<ChordLabel*> sorted;
    sorted.reserve (labels.size());

    for (const auto& entry : labels)
        sorted.push_back (entry.second.get());

    std::sort (sorted.begin(), sorted.end(), [] (const ChordLabel* a, const ChordLabel* b)
               { return a->getChord().timestamp.get() < b->getChord().timestamp.get(); });
    return sorted;
}

juce::Rectangle<int> ChordBar::getBox (const ChordLabel& label, int height) const
{
    const auto span = getRoundedXRangeOfTimeRange (label.getTimeRange());
    // A chord's box never grows with a long span: 200 px of time gives a 64 px box with a gap
    // behind it, 20 px gives a 20 px box that touches the next chord.
    return { span.getStart(), 0, juce::jmin (span.getLength(), maxLabelWidth), height };
}

void ChordBar::updateLabelRanges()
{
    auto sorted = getLabelsInTimeOrder();
    // Walking from the last chord to the first lets each start serve as the end of the chord
    // before it.
    std::reverse (sorted.begin(), sorted.end());

    auto end = model.getFile().length.get();
    // The shade is chosen so that the earliest chord gets 0 whatever the count: three chords run
    // 0, 1, 0 backwards, and four run 1, 0, 1, 0 backwards.
    auto shade = (sorted.size() % 2 == 0) ? 1 : 0;

    for (auto* label : sorted)
    {
        const auto start = label->getChord().timestamp.get();
        // A chord that starts after the file's end gets an empty span instead of one that runs
        // backwards.
        label->setTimeRange ({ start, juce::jmax (start, end) });
        label->setAlternate (shade);
        end = start;
        shade = 1 - shade;
    }

    updateVisibleLabels();
}

void ChordBar::updateVisibleLabels()
{
    // Layout starts from an empty child list, so labels that left the view need no separate
    // handling, and the early return below leaves the bar blank.
    removeAllChildren();

    if (! isShowing() || (model.getFile().engineState.isPlaying() && isScrollingMode (model)))
        return;

    // Collapsing resets the remembered label, so that updateCurrentChordLabel at the end does not
    // take it for already enlarged and leave it in the normal box set by the loop.
    collapseCurrentChordLabel();

    const auto local = getLocalBounds();

    for (auto* label : getLabelsInTimeOrder())
    {
        const auto box = getBox (*label, labelHeight);
        const auto visible = box.getIntersection (local);

        if (visible.getWidth() <= 0 || visible.getHeight() <= 0)
            continue;

        addAndMakeVisible (label, -1);
        // The edited chord keeps its taller box through scrolling and zooming.
        label->setBounds (label->isHighlighted() ? getBox (*label, highlightedLabelHeight).getIntersection (local) : visible);
        // A box cut by an edge is disabled: in a 300 px wide bar a box from 280 to 344 shows 20 of
        // its 64 px, so its visible width differs from its full width.
        label->setEnabled (visible.getX() == box.getX() && visible.getY() == 0 && visible.getWidth() == box.getWidth());
    }

    updateCurrentChordLabel();
}

void ChordBar::collapseCurrentChordLabel()
{
    if (auto* label = expandedLabel.getComponent())
    {
        // The normal height comes first, because setExpanded fits the text to the height it finds.
        label->setBounds (getBox (*label, labelHeight));
        label->setExpanded (false);
    }

    expandedLabel = nullptr;
}

void ChordBar::updateCurrentChordLabel()
{
    ChordLabel* current = nullptr;
    const auto& engineState = model.getFile().engineState;

    if (engineState.isPlaying())
    {
        const auto position = engineState.getPlayPosition();

        for (const auto& entry : labels)
        {
            // A span includes its start but not its end, so on the boundary between two chords the
            // later one is current.
            if (entry.second->getTimeRange().contains (position))
            {
                current = entry.second.get();
                break;
            }
        }
    }

    // Position updates within one chord end here, without a new layout or repaint.
    if (current != nullptr && current == expandedLabel.getComponent())
        return;

    collapseCurrentChordLabel();

    if (current == nullptr)
        return;

    const auto box = getBox (*current, labelHeight);
    // The component starts 4 px left of the normal box and paints 2 px inside its own edges: a box
    // from 100 to 164 becomes a component from 96 to 168 with a fill from 98 to 166.
    current->setBounds (box.getX() - 4, 0, expandedLabelWidth, expandedLabelHeight);
    current->toFront (false);
    current->setExpanded (true);
    expandedLabel = current;
}

void ChordBar::setHighlightedLabel (ChordLabel* label)
{
    ChordLabel* old = nullptr;

    for (const auto& entry : labels)
    {
        if (entry.second->isHighlighted())
        {
            old = entry.second.get();
            break;
        }
    }

    if (old != nullptr)
    {
        old->setHighlighted (false);
        old->setBounds (getBox (*old, labelHeight).getIntersection (getLocalBounds()));
    }

    if (label == nullptr || label == old)
        return;

    label->setHighlighted (true);
    label->setBounds (getBox (*label, highlightedLabelHeight).getIntersection (getLocalBounds()));
}

ChordLabel* ChordBar::getLabelAt (juce::Point<int> point) const
{
    for (const auto& entry : labels)
    {
        auto* label = entry.second.get();

        // Labels taken out of the bar keep their last bounds and visible flag, so the parent has
        // to be checked as well. A label hidden while it is dragged is not found either.
        if (label->getParentComponent() == this && label->isVisible() && label->getBounds().contains (point))
            return label;
    }

    return nullptr;
}

ChordLabel* ChordBar::findLabel (const Model::Chord* chord) const
{
    const auto found = labels.find (chord);
    return found != labels.end() ? found->second.get() : nullptr;
}

void ChordBar::resized()
{
    updateVisibleLabels();
}

void ChordBar::fileClosing()
{
    removeAllChildren();
    // The labels go before the ranges are updated, since sorting would read the start times of the
    // closing file's chords.
    labels.clear();
    labels.reserve (8);
    updateLabelRanges();
}

void ChordBar::fileOpened()
{
    // Chords that already got a label through a list callback keep it.
    addMissingLabels();
    updateLabelRanges();
}

void ChordBar::chordPropertyChanged (Model::Chord& chord, velmora::ModelPropertySpec& property)
{
    // A new start time can change the order and the spans of the neighbours, so all ranges are
    // derived again; other properties affect this label's text alone.
    if (property == chord.timestamp)
        updateLabelRanges();
    else if (auto* label = findLabel (&chord))
        label->updateText();
}

void ChordBar::chordAdded (Model::Chord& chord)
{
    addLabel (chord);
    updateLabelRanges();
}

void ChordBar::chordRemoved (Model::Chord& chord)
{
    // With the label gone, the update stretches the previous chord's span up to the next remaining
    // one.
    labels.erase (&chord);
    updateLabelRanges();
}

void ChordBar::chordListChanged()
{
    // Undo, redo and loading replace chord objects without telling which: keep the labels of the
    // chords still listed, drop the others and add the new ones.
    const auto& chords = model.getFile().analysis.chords;

    for (auto it = labels.begin(); it != labels.end();)
    {
        // The lookup uses the key, not the label's reference, which may refer to a chord that no
        // longer exists.
        if (chords.indexOf (it->first) < 0)
            it = labels.erase (it);
        else
            ++it;
    }

    addMissingLabels();

    for (auto& entry : labels)
        entry.second->updateText();

    updateLabelRanges();
}

void ChordBar::chordListReplaced()
{
    // Every chord object is new; an old label could match a new object at a reused address.
    labels.clear();
    chordListChanged();
}

void ChordBar::playbackStateChanged (bool)
{
    // In a scrolling mode this empties the bar when playback starts and fills it again when it
    // stops.
    updateVisibleLabels();

    // The chevrons are hidden while the song plays.
    for (auto& entry : labels)
        entry.second->repaint();
}

void ChordBar::playPositionChanged (const juce::RelativeTime&)
{
    // In a scrolling mode the bar has no boxes during playback, so there is nothing to enlarge.
    if (! isScrollingMode (model))
        updateCurrentChordLabel();
}

void ChordBar::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& file = model.getFile();

    if (property == file.viewState.zoomBoundsPreview)
    {
        updateVisibleLabels();
    }
    else if (property == file.engineState.transpose || property == file.analysis.key)
    {
        for (auto& entry : labels)
        {
            // The text is fitted later from the message loop, using the transposition and key
            // valid at that time. A label may be deleted before then, which the safe pointer
            // reports as null.
            juce::Component::SafePointer<ChordLabel> label (entry.second.get());
            juce::MessageManager::callAsync ([label]
                                             {
                                                 if (auto* l = label.getComponent())
                                                     l->updateText();
                                             });
        }
    }
}
} // namespace velmora::Lirado::Features::MainView
