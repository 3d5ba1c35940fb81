/*
 * Keeps a loop-view content's child components in step with the model. Changes to the song, its
 * view state, playback, the settings or a touch drag arrive as listener callbacks, which rebuild
 * the child list, switch visibilities or call the owner's resized. The subclass's resized is
 * expected to call layOutLayers, which reads the effective chord-bar mode afresh, so no layout
 * state is stored between calls. Rebuilding sets only stacking and visibility; bounds come from
 * the layout that follows.
 */
#include "features/mainview/LoopViewContentImplBase.h"

#include "kit/TooltipIdAndMode.h"

namespace velmora::Lirado
{
namespace
{
Features::MainView::BeatMarks::Options barStripOptions()
{
    Features::MainView::BeatMarks::Options options;
    options.showBarNumbers = true;
    options.drawBottomEdge = true;
    options.shadeBars = true;
    return options;
}

Features::MainView::BeatMarks::Options gridOptions (int contentKind)
{
    Features::MainView::BeatMarks::Options options;
    // Only the waveform content has shaded bars in its grid; the bar-number strip shades them for
    // either kind.
    options.shadeBars = contentKind == static_cast<int> (Model::ViewState::LoopViewContent::waveform);
    return options;
}

void setUpHelpRegion (juce::Component& region, const char* tooltipId)
{
    // The region covers other layers purely to carry a tooltip id, so clicks must fall through it
    // to what lies beneath.
    region.setInterceptsMouseClicks (false, false);
    velmora::setTooltipIdAndMode (region, tooltipId, velmora::tooltipModeControl);
}

/** `bounds` without its top `amount` pixels; the height never goes below 0. */
juce::Rectangle<int> withoutTop (juce::Rectangle<int> bounds, int amount)
{
    // Limiting the amount to the height keeps the rectangle inside its old bounds: taking 52 from
    // a height of 40 leaves height 0 at the old bottom edge.
    const auto removed = juce::jlimit (0, juce::jmax (0, bounds.getHeight()), amount);
    return { bounds.getX(), bounds.getY() + removed, bounds.getWidth(), juce::jmax (0, bounds.getHeight() - removed) };
}
} // namespace

LoopViewContentImplBase::LoopViewContentImplBase (juce::Component& ownerToUse, velmora::ApplicationContext& applicationToUse, int kind)
    : owner (ownerToUse), application (applicationToUse), model (application.getModel()), contentKind (kind),
      barNumberStrip (application, barStripOptions()), gridMarks (application, gridOptions (kind)),
      chordLayer (std::make_unique<juce::Component> ("chordLayer")), playCursorLayer (application), navigationButtons (application)
{
    chordLayer->setInterceptsMouseClicks (false, false);
    // The owner takes no clicks on its own area, but its children still do.
    owner.setInterceptsMouseClicks (false, true);
    setUpHelpRegion (barNumbersHelpRegion, "tooltipBarNumbers");
    setUpHelpRegion (chordBarHelpRegion, "tooltipChordBar");

    auto& file = model.getFile();
    file.addListener (this);
    file.engineState.addListener (this);
    model.getSettings().addListener (this);
    listenTo (file.viewState.loopViewContent, file.viewState.areChordsVisible, file.editState.isInNoteEditMode);
}

LoopViewContentImplBase::~LoopViewContentImplBase()
{
    auto& file = model.getFile();
    file.removeListener (this);
    file.engineState.removeListener (this);
    model.getSettings().removeListener (this);

    // The component is not owned. One that is destroyed before this object must first be detached
    // with setDragOffsetComponent (nullptr), or this call would use a dangling pointer.
    if (dragOffsetComponent != nullptr)
        dragOffsetComponent->removeListener (this);
}

void LoopViewContentImplBase::createTemporaryLoopMarkers (juce::Component& view)
{
    if (temporaryLoopMarkers != nullptr)
        owner.removeChildComponent (temporaryLoopMarkers.get());

    // The new markers are not made a child here. They appear with the next updateChildComponents
    // and get their bounds from the next layOutLayers.
    temporaryLoopMarkers = std::make_unique<TemporaryLoopMarkers> (application, view);
}

void LoopViewContentImplBase::setDragOffsetComponent (velmora::TouchGestures::ComponentWithAnimatableDragOffset* component)
{
    if (dragOffsetComponent != nullptr)
        dragOffsetComponent->removeListener (this);

    dragOffsetComponent = component;

    if (dragOffsetComponent != nullptr)
        dragOffsetComponent->addListener (this);
}

void LoopViewContentImplBase::setBeatMarksGrid (int resolution, int tupletMode)
{
    barNumberStrip.setGrid (resolution, tupletMode);
    gridMarks.setGrid (resolution, tupletMode);
}

void LoopViewContentImplBase::setChordLayer (std::unique_ptr<juce::Component> layer, std::function<int()> preferredHeight)
{
    // Ignoring null keeps chordLayer non-null, which getChordLayer, layOutLayers and
    // updateVisibilities rely on when they dereference it.
    if (layer == nullptr)
        return;

    owner.removeChildComponent (chordLayer.get());
    chordLayer = std::move (layer);
    chordLayerHeight = std::move (preferredHeight);
    updateChildComponents();
    owner.resized();
}

int LoopViewContentImplBase::getDefaultChordLayerHeight() const
{
    const auto mode = model.getSettings().chordBarMode.get();

    // Looks only at playback and the setting, so note editing, hidden chords or grid correction do
    // not change this height, although they turn the effective mode to 0.
    if (model.getFile().engineState.isPlaying() && mode != Model::Settings::ChordBarMode::normal)
        return mode == Model::Settings::ChordBarMode::scrollingXL ? 68 : 52;

    return 44;
}

int LoopViewContentImplBase::getEffectiveChordBarMode() const
{
    const auto& file = model.getFile();

    if (file.engineState.isPlaying() && ! file.editState.isInNoteEditMode.get() && file.viewState.areChordsVisible.get()
        && ! file.editState.isInCorrectionMode.get())
        return static_cast<int> (model.getSettings().chordBarMode.get());

    return 0;
}

int LoopViewContentImplBase::getMainViewTopInset() const
{
    switch (getEffectiveChordBarMode())
    {
        case 1:
            return 52;
        case 2:
            return 68;
        default:
            return barStripHeight;
    }
}

void LoopViewContentImplBase::layOutLayers (juce::Rectangle<int> bounds)
{
    bounds = bounds.withHeight (juce::jmax (0, bounds.getHeight())).withWidth (juce::jmax (0, bounds.getWidth()));
    const auto mode = getEffectiveChordBarMode();

    // With bounds 300 high from y = 0 and the default chord height, mode 0 puts the strip at 0 and
    // both the chords (44 high) and the grid at 18. While playing in mode 1 the chords take 0 to
    // 52, the strip starts at 52 and the grid at 70, leaving it 230 pixels. In modes 1 and 2 the
    // chord lane thus sits above the strip instead of below it.
    const auto area = mode == 1 ? withoutTop (bounds, 52) : mode == 2 ? withoutTop (bounds, 68) : bounds;
    const auto chordHeight = chordLayerHeight ? chordLayerHeight() : getDefaultChordLayerHeight();
    const auto chordArea = (mode == 0 ? withoutTop (bounds, barStripHeight) : bounds).withHeight (juce::jmax (0, chordHeight));

    const juce::Rectangle<int> strip (area.getX(), area.getY(), area.getWidth(), barNumberStrip.getStripHeight (barStripHeight));
    barNumberStrip.setBounds (strip);

    if (temporaryLoopMarkers != nullptr)
    {
        // The markers share the bar-number strip's time scale, so they sit on it: while the scrolling
        // chords take the top, that is below them.
        temporaryLoopMarkers->setTopOffset (area.getY(), &owner);
        temporaryLoopMarkers->setBounds (area.getX(), area.getY(), area.getWidth(), barStripHeight);
    }

    gridMarks.setBounds (withoutTop (area, barStripHeight));
    chordLayer->setBounds (chordArea);
    playCursorLayer.setBounds (bounds);
    // The buttons start 18 pixels down in every mode, as they are placed from the full bounds and
    // not from the reduced area.
    navigationButtons.setBounds (withoutTop (bounds, barStripHeight));
    barNumbersHelpRegion.setBounds (strip);
    chordBarHelpRegion.setBounds (chordLayer->getBounds().withHeight (chordBarHelpHeight));
}

void LoopViewContentImplBase::updateChildComponents()
{
    const auto& file = model.getFile();

    if (static_cast<int> (file.viewState.loopViewContent.get()) != contentKind || ! file.isReady())
    {
        // Removing the children does not delete them; the layers stay alive as members and can be
        // added again later.
        owner.removeAllChildren();
        return;
    }

    const auto components = getContentComponents();
    const auto add = [this] (juce::Component* component)
    {
        if (component == nullptr)
            return;
        owner.addChildComponent (component);
        component->setVisible (true);
        // Adding a component that is already a child does not move it, so bringing each one to the
        // front in turn is what restores the stacking order on a repeated call. Passing false
        // leaves the keyboard focus alone.
        component->toFront (false);
    };

    for (auto* component : components.bottom)
        add (component);
    add (&gridMarks);
    add (&barNumberStrip);
    add (temporaryLoopMarkers.get());
    for (auto* component : components.middle)
        add (component);
    add (chordLayer.get());
    add (&playCursorLayer);
    add (&navigationButtons);
    for (auto* component : components.top)
        add (component);
    add (&barNumbersHelpRegion);
    add (&chordBarHelpRegion);

    contentComponentsAdded();
    // Raised again after the hook, so the cursor ends up above the navigation buttons, the
    // subclass's top views and the help regions.
    playCursorLayer.toFront (false);
    // Must come last: adding made every layer visible, including those that note editing or a
    // running drag should hide.
    updateVisibilities();
}

bool LoopViewContentImplBase::isReadyAndNotEditingNotes() const
{
    const auto& file = model.getFile();
    return file.isReady() && ! file.editState.isInNoteEditMode.get();
}

void LoopViewContentImplBase::updateVisibilities()
{
    const auto editingNotes = model.getFile().editState.isInNoteEditMode.get();
    navigationButtons.setVisible (isReadyAndNotEditingNotes() && ! (dragOffsetComponent != nullptr && dragOffsetComponent->isBeingDragged()));
    chordLayer->setVisible (! editingNotes);
    chordBarHelpRegion.setVisible (! editingNotes);
}

void LoopViewContentImplBase::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& file = model.getFile();

    // Properties are told apart by address, not by value or name. Only a change of content kind
    // alters the child list; the others affect just layout or visibility.
    if (&property == &file.viewState.loopViewContent)
    {
        updateChildComponents();
        owner.resized();
    }
    else if (&property == &file.viewState.areChordsVisible)
    {
        owner.resized();
    }
    else if (&property == &file.editState.isInNoteEditMode)
    {
        owner.resized();
        updateVisibilities();
    }
}

void LoopViewContentImplBase::fileOpened()
{
    updateChildComponents();
    owner.resized();
}

void LoopViewContentImplBase::playbackStateChanged (bool)
{
    navigationButtons.setVisible (isReadyAndNotEditingNotes());
    // The effective mode depends on whether the song plays, so starting or stopping can move the
    // strip, the grid and the chord lane.
    owner.resized();
}

void LoopViewContentImplBase::settingsPropertyChanged (velmora::ModelPropertySpec& property)
{
    if (&property == &model.getSettings().chordBarMode)
        owner.resized();
}

void LoopViewContentImplBase::dragStarted()
{
    playCursorLayer.setVisible (false);
    navigationButtons.setVisible (false);
}

void LoopViewContentImplBase::dragEnded()
{
    // The state is read anew because it may have changed during the drag: without a ready song
    // both layers stay hidden, and in note editing only the cursor returns.
    const auto ready = model.getFile().isReady();
    playCursorLayer.setVisible (ready);
    navigationButtons.setVisible (ready && ! model.getFile().editState.isInNoteEditMode.get());
}
} // namespace velmora::Lirado
