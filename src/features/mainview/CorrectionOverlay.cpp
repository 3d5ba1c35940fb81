/*
 * Covers the main window while a user draws one bar to correct the beat grid, then offers to
 * accept or drop that bar. The selection layer reports the start, change and end of a draw; these
 * callbacks update the label, the answer buttons, the looped range and the pulse over the play
 * button. Layout and button placement are derived again from the layer's selection and the shell's
 * areas in `resized`, so changes to the bar or to the answer buttons end with that call. Whether a
 * button or the overlay itself is showing is held by its parent component, not by a flag. Model
 * changes come back through `modelPropertyChanged`, which treats an undone or redone bar apart
 * from a changed view span.
 */
#include "features/mainview/CorrectionOverlay.h"

#include "appearance/Icons.h"
#include "kit/AddAllAndMakeVisible.h"
#include "kit/PianoRollDrawing.h"
#include "model/Model.h"

#include <cmath>
#include <cstdlib>

namespace velmora::Lirado::Features::MainView
{
namespace
{
/** Accept and Cancel: the icon set's drawings in their own colours, the second one while hovered. */
Appearance::IconButton::Options makeAnswerButtonOptions (bool acceptButton)
{
    Appearance::IconButton::Options options;
    options.name = acceptButton ? "Accept" : "Cancel";
    options.normalSvg = acceptButton ? Appearance::ThemeIcons.OK : Appearance::ThemeIcons.Cancel;
    options.secondSvg = acceptButton ? Appearance::ThemeIcons.OK_hov : Appearance::ThemeIcons.Cancel_hov;
    options.normalColourId = -1;
    options.secondColourId = -1;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.secondIsHoverImage = true;
    options.justification = juce::Justification::centred;
    return options;
}

// Two 30 px buttons in a 75 px group leave a 15 px gap between Accept and Cancel.
constexpr int buttonSize = 30;
constexpr int bothButtonsWidth = 75;
// The fade repeats every 1000 ms, so a repaint every 100 ms draws it in ten steps.
constexpr int pulseIntervalMs = 100;
} // namespace

//==============================================================================
CorrectionOverlay::AnimatedOverlay::AnimatedOverlay()
{
    setInterceptsMouseClicks (false, false);
}

float CorrectionOverlay::AnimatedOverlay::getFadeAt (juce::int64 timeInMilliseconds) noexcept
{
    // The second modulo keeps the result in 0 to 999 for negative times too: -100 gives -100, then
    // 900. The distance from 500 is then scaled to 0 to 1, so 500 gives 0, 250 gives 0.5 and 900
    // gives 0.8.
    const auto withinSecond = static_cast<int> (((timeInMilliseconds % 1000) + 1000) % 1000);
    return static_cast<float> (std::abs (withinSecond - 500)) / 500.0f;
}

void CorrectionOverlay::AnimatedOverlay::timerCallback()
{
    repaint();
}

void CorrectionOverlay::AnimatedOverlay::paint (juce::Graphics& g)
{
    // The running timer is the on/off state of the pulse. After it stops, one more repaint is
    // needed to wipe the last frame, which is why `stopPulse` repaints.
    if (! isTimerRunning())
        return;

    g.setColour (colour.interpolatedWith (juce::Colours::transparentBlack, getFadeAt (juce::Time::currentTimeMillis())));
    g.fillRect (getLocalBounds());
}

//==============================================================================
CorrectionOverlay::CorrectionOverlay (juce::Component& modeButtonToUse, velmora::ApplicationContext& applicationToUse,
                                      KeyAndTimeEditing& editingToUse, MainViewShellParts& shellToUse)
    : modeButton (modeButtonToUse),
      application (applicationToUse),
      editing (editingToUse),
      shell (shellToUse),
      layer (applicationToUse),
      acceptButton (makeAnswerButtonOptions (true)),
      cancelButton (makeAnswerButtonOptions (false)),
      dimColour (juce::Colours::black.withAlpha (0.45f))
{
    application.getMainWindowComponent().addComponentListener (this);
    setWantsKeyboardFocus (true);

    label.setFont (juce::Font (30.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, findColour (0x3000009));
    label.setJustificationType (juce::Justification::centred);
    label.setText (juce::translate ("labelDrawABar"), juce::dontSendNotification);
    // The line lies over the loop view: a press on it starts a bar on the layer below.
    label.setInterceptsMouseClicks (false, false);

    // The two answer buttons are left out here: they become children only once a bar is drawn, and
    // `resized` reads that to choose the group's width.
    velmora::addAllAndMakeVisible (*this, { &layer, &label, &pulse });

    layer.onDrawStarted = [this]
    {
        // A bar drawn is a gesture of its own: the selection and the loop it writes, from the press
        // to the release, are one undo step that never joins the step of an earlier edit.
        if (auto* undoManager = application.getModel().getFile().viewState.selectedLoopBounds.getUndoManager())
            undoManager->beginNewTransaction ("Draw a bar");

        drawingStarted();
    };
    layer.onDrawChanged = [this] { updateLabel(); };
    layer.onDrawEnded = [this] { drawingEnded(); };
    acceptButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { cancel(); };

    // The clear areas and the buttons above the bar follow the loop view's span; the drawn bar
    // follows an undo of its selection.
    auto& viewState = application.getModel().getFile().viewState;
    listenTo (viewState.zoomBoundsPreview, viewState.loopViewContent, viewState.selectedLoopBounds);
}

CorrectionOverlay::~CorrectionOverlay()
{
    pulse.stopTimer();
    // The main window outlives the overlay, so it must not keep a pointer to it as a listener.
    application.getMainWindowComponent().removeComponentListener (this);
}

juce::Component* CorrectionOverlay::getMainWindowContent() const
{
    auto& window = application.getMainWindowComponent();

    if (auto* resizable = dynamic_cast<juce::ResizableWindow*> (&window))
        return resizable->getContentComponent();

    return &window;
}

void CorrectionOverlay::setShown (bool shouldBeShown)
{
    auto* content = getMainWindowContent();

    if (content == nullptr)
        return;

    if (shouldBeShown)
    {
        // The layer is emptied first so that `drawingStarted` sets the label and layout for no
        // bar, even when the previous one was still held from before the overlay was hidden.
        layer.setSelection ({});
        content->addAndMakeVisible (this);
        // False brings the overlay to the front without taking the keyboard focus.
        toFront (false);
        drawingStarted();
        // Window resizes are ignored while the overlay has no parent, so the current size is
        // fetched on each showing.
        setBounds (content->getLocalBounds());
    }
    else if (auto* parent = getParentComponent())
    {
        parent->removeChildComponent (this);
    }
}

void CorrectionOverlay::drawingStarted()
{
    // While the engine plays, the loop and the pulse stay as they are until the draw ends; only a
    // stopped engine has them cleared at the press.
    if (! application.getModel().getFile().engineState.isPlaying())
    {
        application.getModel().getFile().viewState.selectedLoopBounds = velmora::Optional<juce::Range<juce::RelativeTime>>();
        stopPulse();
    }

    removeChildComponent (&acceptButton);
    removeChildComponent (&cancelButton);
    updateLabel();
    resized();
}

void CorrectionOverlay::updateLabel()
{
    juce::String key;

    switch (layer.getState())
    {
        case BarSelectionLayer::barTooLong: key = "labelBarTooLong"; break;
        case BarSelectionLayer::barTooShort: key = "labelBarTooShort"; break;
        // A valid bar has two labels: the text for a drawn bar waits until the mouse is released.
        case BarSelectionLayer::validBar: key = layer.isMouseUp() ? "labelBarWasDrawn" : ""; break;
        default: key = "labelDrawABar"; break;
    }

    label.setText (key.isEmpty() ? juce::String() : juce::translate (key), juce::dontSendNotification);
}

void CorrectionOverlay::drawingEnded()
{
    const auto valid = showDrawnBar();
    // A bar that is too long or too short passes an empty range, so it does not become the loop.
    // This write is kept out of `showDrawnBar`, which also runs during an undo.
    editing.setSelectedRange (valid ? layer.getSelection() : juce::Range<juce::RelativeTime>());
}

bool CorrectionOverlay::showDrawnBar()
{
    updateLabel();
    const auto selection = layer.getSelection();
    const auto valid = layer.getState() == BarSelectionLayer::validBar;

    // Equal start and end count as no bar. A bar of refused tempo still gets Cancel, so it can be
    // dismissed.
    if (selection.getStart() != selection.getEnd())
    {
        addAndMakeVisible (cancelButton);

        if (valid)
            addAndMakeVisible (acceptButton);
    }

    if (valid)
    {
        pulse.colour = dimColour;
        pulse.startTimer (pulseIntervalMs);
        pulse.repaint();
    }
    else
    {
        stopPulse();
    }

    // Must follow the adding of the buttons, since the group is 75 px wide with Accept and 30 px
    // without.
    resized();
    return valid;
}

void CorrectionOverlay::accept()
{
    if (layer.getState() != BarSelectionLayer::validBar)
        return;

    // Start and tempo are read before the correction and the reset change anything.
    const auto start = layer.getSelection().getStart();
    const auto tempo = layer.getTempo();
    editing.correctBeats (start, tempo);
    reset();
    // The owner hides the overlay when the mode goes off.
    application.getModel().getFile().editState.isInCorrectionMode = false;
}

void CorrectionOverlay::cancel()
{
    // With the selection emptied first, the `resized` call inside `reset` stops before it places
    // any buttons.
    layer.setSelection ({});
    removeChildComponent (&acceptButton);
    removeChildComponent (&cancelButton);
    reset();
}

void CorrectionOverlay::reset()
{
    // The text is set directly instead of through `updateLabel`, because after `accept` the layer
    // still holds its valid bar.
    label.setText (juce::translate ("labelDrawABar"), juce::dontSendNotification);
    application.getModel().getFile().engineState.setPlaying (false);
    editing.setSelectedRange ({});
    // No bar is looped any more: the play button has nothing to invite to.
    stopPulse();
    resized();
}

void CorrectionOverlay::stopPulse()
{
    pulse.stopTimer();
    pulse.repaint();
}

juce::Rectangle<int> CorrectionOverlay::fromScreen (juce::Rectangle<int> screenArea) const
{
    if (screenArea.isEmpty())
        return {};

    // A null source component tells JUCE that the area is in screen coordinates.
    return getLocalArea (nullptr, screenArea);
}

juce::Rectangle<int> CorrectionOverlay::getLoopViewArea() const
{
    auto* content = shell.getLoopViewContent();

    if (content == nullptr)
        return {};

    return getLocalArea (content, content->getLocalBounds());
}

juce::Array<juce::Rectangle<int>> CorrectionOverlay::getClearAreas() const
{
    juce::Array<juce::Rectangle<int>> areas;
    const auto addIfNotEmpty = [&areas] (juce::Rectangle<int> area)
    {
        if (! area.isEmpty())
            areas.add (area);
    };

    addIfNotEmpty (getLoopViewArea());
    addIfNotEmpty (getLocalArea (&modeButton, modeButton.getLocalBounds()));

    const auto play = fromScreen (shell.getPlayButtonScreenBounds());
    const auto metronome = fromScreen (shell.getMetronomeButtonScreenBounds());
    // The union also clears the gap between the buttons. Buttons at x 100 to 130 and 140 to 170
    // give 100 to 170, widened below to 90 to 180. When one is empty, the other is used alone.
    auto buttons = play.isEmpty() ? metronome : (metronome.isEmpty() ? play : play.getUnion (metronome));

    if (! buttons.isEmpty())
        addIfNotEmpty (buttons.expanded (10, 0));

    return areas;
}

// JUCE asks a component before its children, so this must be true over the loop view for the
// selection layer to get the mouse. Clicks pass only at the bare buttons: the margin and gap that
// `getClearAreas` leaves undimmed still belong to the overlay.
bool CorrectionOverlay::hitTest (int x, int y)
{
    const juce::Point<int> point (x, y);

    if (getLocalArea (&modeButton, modeButton.getLocalBounds()).contains (point))
        return false;

    for (const auto& screenArea : { shell.getPlayButtonScreenBounds(), shell.getMetronomeButtonScreenBounds() })
        if (fromScreen (screenArea).contains (point))
            return false;

    return true;
}

void CorrectionOverlay::paint (juce::Graphics& g)
{
    juce::Path path;
    path.addRectangle (getLocalBounds().toFloat());

    // The areas are worked out anew at each paint, so a change of the loop view needs only a
    // repaint to move them.
    for (const auto& area : getClearAreas())
        velmora::addClosedRectanglePath (path, area.toFloat());

    g.setColour (dimColour);
    g.fillPath (path);
}

void CorrectionOverlay::resized()
{
    const auto content = getLoopViewArea();
    label.setBounds (content.getX(), content.getY() + 18, content.getWidth(), 30);
    layer.setBounds (content);

    const auto play = fromScreen (shell.getPlayButtonScreenBounds());
    // The pulse is 5 px wider than the play button at either side and 5 px shorter at top and
    // bottom: a 40 by 40 button gives 50 by 30. With no play button the height is 0 and nothing is
    // drawn.
    pulse.setBounds (play.getX() - 5, play.getY() + 5, juce::jmax (0, play.getWidth() + 10),
                     play.getHeight() > 10 ? play.getHeight() - 10 : 0);

    const auto selection = layer.getSelection();

    if (selection.getStart() == selection.getEnd())
        return;

    // The layer answers in its own coordinates; adding its x gives overlay coordinates, so its
    // bounds must be set before this.
    const auto span = layer.getRoundedXRangeOfTimeRange (selection) + layer.getX();
    const auto x1 = span.getStart();
    const auto x2 = span.getEnd();
    const auto width = acceptButton.getParentComponent() == this ? bothButtonsWidth : buttonSize;
    // For a bar from 200 to 300 with both buttons, the group spans 225 to 300: Accept at 225,
    // Cancel at 270. For 200 to 240 it would start at 165, left of the bar, so it moves to 220 -
    // 37 = 183.
    juce::Rectangle<int> group (x2 - width, content.getY() - buttonSize, width, buttonSize);

    // Too narrow a bar for right-aligned buttons: centre them over it.
    if (group.getX() < x1)
        group.setX ((x1 + x2) / 2 - width / 2);

    acceptButton.setBounds (group.getX(), group.getY(), buttonSize, buttonSize);
    cancelButton.setBounds (group.getRight() - buttonSize, group.getY(), buttonSize, buttonSize);
}

void CorrectionOverlay::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Bounds are relative to the parent, so moving the window changes nothing here.
    if (! wasResized)
        return;

    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void CorrectionOverlay::followUndoneOrRedoneBar()
{
    auto& selected = application.getModel().getFile().viewState.selectedLoopBounds;
    auto* undoManager = selected.getUndoManager();

    // Only an undo or redo changes the bar: the overlay's own writes of the selection, and those
    // while the bar is being drawn, leave it.
    if (undoManager == nullptr || ! undoManager->isPerformingUndoRedo() || ! layer.isMouseUp() || ! isShown())
        return;

    const auto selection = selected.get();
    const auto barDrawn = selection.hasValue() && selection->getStart() != selection->getEnd();

    // The layer already shows this very bar, so its buttons and pulse can stay.
    if (barDrawn && layer.hasSelection() && *selection == layer.getSelection())
        return;

    // Accept would otherwise still correct the grid with the bar the user took back.
    layer.setSelection ({});
    removeChildComponent (&acceptButton);
    removeChildComponent (&cancelButton);
    stopPulse();

    if (! barDrawn)
    {
        updateLabel();
        resized();
        return;
    }

    // A redo (or an undo back to an earlier bar) brings the bar back as it was drawn: its
    // answers, its label and the pulse of the play button; the loop came back with the selection.
    layer.setSelection (*selection);
    // Calling `drawingEnded` here instead would write the selection while the undo or redo is
    // still running.
    showDrawnBar();
}

void CorrectionOverlay::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    if (property == application.getModel().getFile().viewState.selectedLoopBounds)
    {
        followUndoneOrRedoneBar();
        return;
    }

    // A new zoom or loop view content maps the same bar to other x positions. The explicit repaint
    // is needed because the overlay's own size has not changed, though its clear areas may have.
    resized();
    repaint();
}
} // namespace velmora::Lirado::Features::MainView
