/*
 * Lets the user draw, resize and clear a loop on a strip above a followed view, and shows it with
 * handles, guides, time labels, a pulsing box and a pause popup. Mouse events enter through
 * TemporaryLoopMarkers and are handled by Impl, which edits a working range and writes it out on
 * release. The model's listener callbacks bring the stored loop back into that range and redraw.
 * Work that must wait a message-loop turn is posted with a SafePointer, because the strip may be
 * gone by then.
 */
#include "features/mainview/TemporaryLoopMarkers.h"

#include "features/mainview/TemporaryLoopPauseEditor.h"
#include "features/mainview/TimePositionManager.h"
#include "kit/ColoredBox.h"
#include "model/Model.h"

#include <cmath>

namespace velmora::Lirado::Features::MainView
{
namespace
{
using TimeRange = juce::Range<juce::RelativeTime>;

constexpr int greyHandleColourId = 0x3000005;
constexpr int handleColourId = 0x300000d;
constexpr int draggingHandleColourId = 0x300000f;
constexpr int highlightedFillColourId = 0x3000014;
constexpr int regionColourId = 0x300001a;
constexpr int labelBackgroundColourId = 0x300001d;
constexpr int labelTextColourId = 0x3000020;
constexpr int labelWidth = 50;
constexpr int handleGrip = 3;

// A range has three states here: no value means no loop, equal ends mean a start mark alone, and
// different ends mean a real loop. Only the last gets an end handle, a region box and a popup.
bool isNonEmpty (const std::optional<TimeRange>& range)
{
    return range.has_value() && range->getStart() != range->getEnd();
}

std::optional<TimeRange> toStd (const velmora::Optional<TimeRange>& value)
{
    return value.hasValue() ? std::optional<TimeRange> (value.getValue()) : std::nullopt;
}

/** `value` kept within [low, high]; `low` wins when the interval is empty. */
int clampLowFirst (int value, int low, int high)
{
    // With value 50, low 10 and high 5, the inner step gives 5 and the outer one 10. The limits in
    // dragTo can cross like this when the saved loop is narrower than dragWidth, a case std::clamp
    // does not allow.
    return juce::jmax (low, juce::jmin (value, high));
}

// Parent for the labels and guides, which reach outside the strip's own bounds. A window that is
// not resizable, or has no content component, serves as the parent itself.
juce::Component& windowContentOf (velmora::ApplicationContext& application)
{
    auto& window = application.getMainWindowComponent();

    if (auto* resizable = dynamic_cast<juce::ResizableWindow*> (&window))
        if (auto* content = resizable->getContentComponent())
            return *content;

    return window;
}

// Builds the triangle in a 1 by 1 box with its tip at half height; callers scale it to the size
// they need.
juce::Path unitTriangle (bool pointingRight)
{
    juce::Path path;

    if (pointingRight)
        path.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);
    else
        path.addTriangle (1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f);

    return path;
}

/** A triangular handle: its path filled and stroked 2 px. Takes no clicks. */
class Handle : public juce::Component
{
public:
    explicit Handle (bool pointingRightToUse) : pointingRight (pointingRightToUse) { setInterceptsMouseClicks (false, false); }

    void place (juce::Rectangle<int> bounds, juce::Colour strokeToUse, juce::Colour fillToUse)
    {
        stroke = strokeToUse;
        fill = fillToUse;
        // The path is built afresh on each call because the transform below changes it in place.
        path = unitTriangle (pointingRight);
        // Insets the triangle so that its outline, which spreads 1 px to either side of the path,
        // stays inside the bounds. A handle of 24 by 30 gets an area of 21 by 26 at (2, 2).
        const auto area = juce::Rectangle<float> (2.0f, 2.0f, static_cast<float> (bounds.getWidth() - 3),
                                                  static_cast<float> (bounds.getHeight() - 4));

        if (! area.isEmpty())
            path.applyTransform (path.getTransformToScaleToFit (area, false));

        setBounds (bounds);
        setVisible (true);
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (fill);
        g.fillPath (path);
        g.setColour (stroke);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    const bool pointingRight;
    juce::Path path;
    juce::Colour stroke, fill;
};
} // namespace

//==============================================================================
class TemporaryLoopMarkers::Impl : public TimePositionManager,
                                   public velmora::ModelPropertyListener,
                                   public juce::ComponentListener,
                                   public juce::Timer,
                                   private Model::File::Listener
{
public:
    // Only builds and connects the parts. The handles stay hidden until updateHandles runs, for
    // example when the strip gets a parent, and a loop that is already stored asks for no popup
    // because pausePopupWanted starts out false.
    Impl (TemporaryLoopMarkers& markersToUse, velmora::ApplicationContext& applicationToUse, juce::Component& followedViewToUse)
        : markers (markersToUse), application (applicationToUse), followedView (&followedViewToUse), file (application.getModel().getFile())
    {
        markers.addChildComponent (startHandle);
        markers.addChildComponent (endHandle);
        regionBox.setInterceptsMouseClicks (false, false);
        // Index 0 puts the box at the back, behind both handles.
        markers.addChildComponent (regionBox, 0);

        for (auto* guide : { &startGuide, &endGuide })
        {
            guide->setInterceptsMouseClicks (false, false);
            guide->setColour (draggingHandleColourId, schemeColour (draggingHandleColourId));
        }

        auto& windowContent = windowContentOf (application);

        for (auto* label : { &startLabel, &endLabel, &startPositionLabel })
        {
            label->setInterceptsMouseClicks (false, false);
            label->setAlwaysOnTop (true);
            label->setJustificationType (juce::Justification::centred);
            label->setColour (juce::Label::backgroundColourId, schemeColour (labelBackgroundColourId));
            label->setColour (juce::Label::textColourId, schemeColour (labelTextColourId));
            // The labels are added hidden and stay children of the window content, whereas a guide
            // joins it only for the length of a drag.
            windowContent.addChildComponent (label);
        }

        for (auto* shadower : { &startShadower, &endShadower, &startPositionShadower })
            shadower->setOwner (shadower == &startShadower ? &startLabel : shadower == &endShadower ? &endLabel : &startPositionLabel);

        followedView->addComponentListener (this);
        file.addListener (this);
        listenTo (file.viewState.mainWindowContent, file.viewState.zoomBounds, file.viewState.selectedLoopBounds);
        listenTo (file.engineState.isLooping, file.engineState.startPosition, file.engineState.loopBounds);

        range = savedRange = toStd (file.viewState.selectedLoopBounds.get());
    }

    ~Impl() override
    {
        // The pulse stops first, then the callbacks from the file, so that neither reaches an
        // object that is being taken apart.
        stopTimer();
        file.removeListener (this);
        hidePausePopup();

        if (followedView != nullptr)
            followedView->removeComponentListener (this);

        // The labels and guides sit in the window content, not in the strip, so they have to be
        // taken out of it separately.
        for (auto* component : std::initializer_list<juce::Component*> { &startLabel, &endLabel, &startPositionLabel, &startGuide, &endGuide })
            if (auto* parent = component->getParentComponent())
                parent->removeChildComponent (component);
    }

    static juce::Colour schemeColour (int colourId) { return juce::LookAndFeel::getDefaultLookAndFeel().findColour (colourId); }

    // Together these two set the scale: the strip's full width stands for the visible zoomBounds.
    // A width below zero is never reported.
    juce::Range<int> getPixelRange() const override { return { 0, juce::jmax (0, markers.getWidth()) }; }
    TimeRange getTimeRange() const override { return file.viewState.zoomBounds.get(); }

    //==============================================================================
    void mouseDown (const juce::MouseEvent& event)
    {
        // A new gesture on the strip: the popup of the last one is done with.
        pausePopupWanted = false;
        hidePausePopup();
        // Starts from the stored loop, not from what the strip last showed. savedRange then stays
        // as the reference for the handle drags, while range follows the pointer.
        savedRange = range = toStd (file.viewState.selectedLoopBounds.get());
        downX = event.x;
        const auto position = event.getPosition();

        // The handles take no clicks, so the strip tests for them itself, with handleGrip pixels
        // added on each side. The start handle is tested first and wins where the two overlap.
        if (isNonEmpty (range) && startHandle.getBounds().expanded (handleGrip).contains (position))
            dragMode = 2;
        else if (isNonEmpty (range) && endHandle.getBounds().expanded (handleGrip).contains (position))
            dragMode = 3;
        else
        {
            // A press away from the handles puts an empty range at the pointer. It stays a mere
            // start mark unless the drag reaches dragWidth.
            dragMode = 1;
            drawnFrom = getTimeAtPixel (event.x);
            range = TimeRange (drawnFrom, drawnFrom);
        }

        updateHandles();
    }

    void dragTo (int x)
    {
        // The model can clear the loop in the middle of a drag, through modelPropertyChanged;
        // there is then nothing left to move.
        if (! range.has_value())
            return;

        const auto pixels = getPixelRange();
        // Handle drags add the whole distance from the press to the saved edge instead of adding
        // up small steps, so rounding to pixels does not build up over a long drag.
        const int e = x - downX;
        const auto saved = savedRange.has_value() ? getRoundedXRangeOfTimeRange (*savedRange) : juce::Range<int>();

        if (dragMode == 1)
        {
            // The loop lies between where the drag began and the pointer, whichever way it goes;
            // within the shortest loop's width of that place it keeps what it had.
            const int clamped = clampLowFirst (x, pixels.getStart(), pixels.getEnd());
            const int fromX = getRoundedXAtTime (drawnFrom);

            // With dragWidth 20 and a drag begun at x 100, a pointer at 130 gives the loop 100 to
            // 130 and one at 70 gives 70 to 100. At 110 neither case applies, so range is left
            // alone.
            if (clamped >= fromX + dragWidth)
                range = TimeRange (drawnFrom, getTimeAtPixel (clamped));
            else if (clamped <= fromX - dragWidth)
                range = TimeRange (getTimeAtPixel (clamped), drawnFrom);
        }
        else if (dragMode == 2)
        {
            // The start stops dragWidth short of the saved end. For a loop from 100 to 200 with
            // dragWidth 20, a drag of +150 asks for 250 and gets 180; a drag of -150 asks for -50
            // and gets 0.
            const int clamped = clampLowFirst (saved.getStart() + e, 0, saved.getEnd() - dragWidth);
            range->setStart (getTimeAtPixel (clamped));
        }
        else if (dragMode == 3)
        {
            // Mirror case for the end: it stays at least dragWidth after the saved start and
            // within the strip. In the same 100 to 200 loop, a drag of -150 asks for 50 and gets
            // 120.
            const int clamped = clampLowFirst (saved.getEnd() + e, saved.getStart() + dragWidth, pixels.getEnd());
            range->setEnd (getTimeAtPixel (clamped));
        }

        updateHandles();
        updateLabels();
    }

    void mouseUp (const juce::MouseEvent& event)
    {
        // A release where the press was must not go through dragTo: clicking a handle would
        // otherwise replace its exact time with the time of a whole pixel.
        if (event.x != downX)
            dragTo (event.x);

        // Cleared before the loop is written, because the model's answer may redraw the handles
        // and labels, and they take their resting look from dragMode 0.
        dragMode = 0;

        // Decides what a start mark means on release. A plain click while a real loop is stored
        // clears that loop. Otherwise a mark less than 25 px from the left edge counts as no
        // range, and one further right is written as an empty range.
        if (range.has_value() && range->isEmpty())
        {
            const auto stored = toStd (file.viewState.selectedLoopBounds.get());

            if (! event.mouseWasDraggedSinceMouseDown() && isNonEmpty (stored))
                range.reset();
            else if (getRoundedXAtTime (range->getStart()) < 25)
                range.reset();
        }

        calls.callSetSelectedLoopBounds (range);
        // The model's answer comes back through the listener; until then (or when the value did not
        // change) the strip shows what was written.
        updateHandles();
        updateLabels();

        // A loop released unchanged brings no answer from the model, and still wants its popup.
        if (isNonEmpty (range) && file.isReady() && pausePopup.getOverlay() == nullptr)
        {
            pausePopupWanted = true;
            updatePausePopup();
        }
    }

    //==============================================================================
    void updateHandles()
    {
        // Without a range everything is hidden, the guides leave the window content and the pulse
        // stops.
        if (! range.has_value())
        {
            startHandle.setVisible (false);
            endHandle.setVisible (false);
            removeGuide (startGuide);
            removeGuide (endGuide);
            regionBox.setVisible (false);
            stopTimer();
            return;
        }

        const int h = markers.getHeight();
        const int w = juce::roundToInt (0.8 * h);
        const auto pixels = getRoundedXRangeOfTimeRange (*range);
        const bool dragging = dragMode != 0;

        // Handles lie inside the loop and are 0.8 times as wide as high. On a strip 30 px high, a
        // loop from 100 to 200 has its start handle at 100 to 124 and its end handle at 176 to
        // 200.
        placeHandle (startHandle, { pixels.getStart(), 0, w, h }, dragging, dragMode == 1 || dragMode == 2);

        if (pixels.getEnd() == pixels.getStart())
        {
            endHandle.setVisible (false);
            removeGuide (endGuide);
        }
        else
        {
            placeHandle (endHandle, { pixels.getEnd() - w, 0, w, h }, dragging, dragMode == 3);
        }

        updateRegionBox (dragging);
    }

    // Colours and places one handle and, during a drag, its guide line. Only the end handle can
    // turn grey, which it does while looping is off; a grey handle has no guide. The outline is
    // brighter or duller with the state, but the fill differs from it only on the handle being
    // dragged.
    void placeHandle (Handle& handle, juce::Rectangle<int> bounds, bool dragging, bool highlighted)
    {
        const bool isEnd = &handle == &endHandle;
        const bool grey = isEnd && ! file.engineState.isLooping.get();
        const auto stroke = schemeColour (grey ? greyHandleColourId : dragging ? draggingHandleColourId : handleColourId);
        const auto fill = highlighted ? schemeColour (highlightedFillColourId) : stroke;
        handle.place (bounds, stroke, fill);

        auto& guide = isEnd ? endGuide : startGuide;

        if (! dragging || grey || followedView == nullptr)
        {
            removeGuide (guide);
            return;
        }

        auto& windowContent = windowContentOf (application);
        // The guide is 2 px wide and marks the loop's outer edge, so at the end it starts 2 px
        // before the right side of the handle.
        const int guideX = isEnd ? bounds.getRight() - 2 : bounds.getX();
        // The strip and the followed view may have different parents, so both ends of the line are
        // converted to window content coordinates. The line runs from the handle's middle to the
        // bottom of the view.
        const auto top = windowContent.getLocalPoint (&markers, juce::Point<int> (guideX, bounds.getCentreY()));
        const auto bottom = windowContent.getLocalPoint (followedView, juce::Point<int> (0, followedView->getHeight()));
        guide.setColour (draggingHandleColourId, schemeColour (draggingHandleColourId));
        guide.setBounds (top.x, top.y, 2, juce::jmax (0, bottom.y - top.y));

        if (guide.getParentComponent() != &windowContent)
            windowContent.addChildComponent (guide);

        guide.setVisible (true);
        guide.toFront (false);
    }

    static void removeGuide (juce::Component& guide)
    {
        guide.setVisible (false);

        if (auto* parent = guide.getParentComponent())
            parent->removeChildComponent (&guide);
    }

    // Shows the box only for a real loop while looping is on. The pulse is started here only
    // outside a drag; the release calls updateHandles again, which starts it then.
    void updateRegionBox (bool dragging)
    {
        const bool looping = file.engineState.isLooping.get();
        regionBox.setVisible (looping && isNonEmpty (range));

        if (! looping)
        {
            stopTimer();
        }
        else if (isNonEmpty (range))
        {
            const auto pixels = getRoundedXRangeOfTimeRange (*range);
            regionBox.setBounds (pixels.getStart(), 0, pixels.getLength(), markers.getHeight());

            if (! dragging)
                startTimer (100);
        }
        else
        {
            stopTimer();
            // The last pulse step may have left the box partly transparent, so its full colour is
            // put back.
            regionBox.setColour (regionColourId, schemeColour (regionColourId));
        }
    }

    void timerCallback() override
    {
        // Turns the clock into a fade that repeats every second: at 0 ms the phase is 1 and the
        // box is transparent, at 250 ms it is 0.5, and at 500 ms it is 0 and the colour is full.
        const auto phase = static_cast<float> (std::abs (static_cast<int> (juce::Time::currentTimeMillis() % 1000) - 500)) / 500.0f;
        regionBox.setColour (regionColourId, schemeColour (regionColourId).interpolatedWith (juce::Colours::transparentBlack, phase));
        regionBox.repaint();
    }

    //==============================================================================
    void updateLabels()
    {
        // Labels show while the pointer is over the strip, and also through a whole drag, even
        // when the pointer leaves it.
        if (! pointerOver && dragMode == 0)
        {
            startLabel.setVisible (false);
            endLabel.setVisible (false);
            startPositionLabel.setVisible (false);
            return;
        }

        const auto displayed = displayedRange();
        const auto startPosition = file.engineState.startPosition.get();
        startLabel.setText (formatTime (displayed.getStart().inSeconds()), juce::dontSendNotification);
        endLabel.setText (formatTime (displayed.getEnd().inSeconds()), juce::dontSendNotification);
        startPositionLabel.setText (formatTime (startPosition.inSeconds()), juce::dontSendNotification);
        startLabel.setVisible (true);
        endLabel.setVisible (true);
        // The third label is left out during a drag, and when the engine would start exactly at
        // its loop's start.
        startPositionLabel.setVisible (dragMode == 0 && startPosition != file.engineState.loopBounds.get().getStart());
        layOutLabels();
    }

    // Without a real loop the labels name the ends of the visible time range.
    TimeRange displayedRange() const { return isNonEmpty (range) ? *range : getTimeRange(); }

    void layOutLabels()
    {
        auto& windowContent = windowContentOf (application);
        const auto displayed = displayedRange();
        const auto pixels = getRoundedXRangeOfTimeRange (displayed);
        const bool wholeView = displayed == getTimeRange();
        const int h = markers.getHeight();

        const auto place = [&] (juce::Label& label, int x) {
            label.setBounds (windowContent.getLocalArea (&markers, juce::Rectangle<int> (x, 0, labelWidth, h)));
        };

        // Labels of a loop sit outside it with a 3 px gap: for 100 to 200 they cover 47 to 97 and
        // 203 to 253. When the range is the whole view there is no room outside, so they move
        // inside its ends.
        place (startLabel, wholeView ? pixels.getStart() : pixels.getStart() - labelWidth - 3);
        place (endLabel, wholeView ? pixels.getEnd() - labelWidth : pixels.getEnd() + 3);
        place (startPositionLabel, getRoundedXAtTime (file.engineState.startPosition.get()) - labelWidth - 3);
    }

    // With a range on the strip, the cursor only tells whether a handle can be gripped. Without
    // one it takes the shape of the start handle that a press would place.
    void updateMouseCursor (juce::Point<int> position)
    {
        if (range.has_value())
        {
            const bool nearHandle = (startHandle.isVisible() && startHandle.getBounds().expanded (handleGrip).contains (position))
                                    || (endHandle.isVisible() && endHandle.getBounds().expanded (handleGrip).contains (position));
            markers.setMouseCursor (nearHandle ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
            return;
        }

        markers.setMouseCursor (createCursor());
    }

    juce::MouseCursor createCursor() const
    {
        // The minimum of 4 px keeps the image and the triangle's area from being empty while the
        // strip has no height yet.
        const int h = juce::jmax (4, markers.getHeight());
        const int w = juce::jmax (4, juce::roundToInt (0.8 * h));
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            // The inner block ends the Graphics before the image is used, since a context may
            // finish its drawing only when it is destroyed.
            juce::Graphics g (image);
            auto path = unitTriangle (true);
            path.applyTransform (path.getTransformToScaleToFit ({ 2.0f, 2.0f, static_cast<float> (w - 3), static_cast<float> (h - 4) }, false));
            g.setColour (schemeColour (highlightedFillColourId));
            g.fillPath (path);
            g.setColour (schemeColour (draggingHandleColourId));
            g.strokePath (path, juce::PathStrokeType (2.0f));
        }
        // The hot spot is at the triangle's left edge, half way down, because a start handle's
        // left edge marks its time. A strip 30 px high gives (1, 15).
        return juce::MouseCursor (juce::ScaledImage (image), { 1, h / 2 });
    }

    //==============================================================================
    /** Takes the popup away without closing it for good: it comes back when the strip shows again. */
    void hidePausePopup()
    {
        *pausePopupClosedByUser = false;
        // The flag above is cleared first, so a close callback set off by this call does not take
        // it for the user's doing.
        pausePopup.hide (false, true);
        pausePopup = {};
    }

    /** Shows the popup while it is wanted and the strip can show it; otherwise takes it away. The
        popup belongs to a loop the user has just made or changed (or called back) in the open song:
        a loop that comes with a song being opened or restored asks for none. */
    void updatePausePopup()
    {
        hidePausePopup();

        if (! pausePopupWanted || ! markers.isShowing() || ! isNonEmpty (range) || file.editState.isInCorrectionMode.get())
            return;

        juce::Component::SafePointer<TemporaryLoopMarkers> safeMarkers (&markers);
        // Remembers the last point, so the popup can still be given an anchor after the strip is
        // gone.
        auto lastAnchor = std::make_shared<juce::Point<int>>();
        auto anchor = [safeMarkers, lastAnchor] {
            if (safeMarkers != nullptr)
                *lastAnchor = safeMarkers->impl->getAnchor();
            return *lastAnchor;
        };

        // Each popup gets a flag of its own, shared with its close callback. It starts as true,
        // and only hidePausePopup turns it false, so a late callback from an old popup cannot
        // affect the next one.
        auto closedByUser = std::make_shared<bool> (true);
        pausePopupClosedByUser = closedByUser;

        auto onClose = [safeMarkers, closedByUser] (bool cancelled) {
            // Closed by the user (a press beside it, Escape, its cancel button): it stays closed until
            // the next loop is made.
            if (*closedByUser && safeMarkers != nullptr)
                safeMarkers->impl->pausePopupWanted = false;

            if (! cancelled)
                return;

            // Waits a turn because cancelling clears the loop, and the model's answer to that goes
            // through updatePausePopup, which replaces pausePopup. That should not happen inside
            // the popup's own close callback.
            juce::MessageManager::callAsync ([safeMarkers] {
                if (safeMarkers != nullptr)
                    safeMarkers->impl->pausePopupCancelled();
            });
        };

        pausePopup = TemporaryLoopPauseEditor::show (application, anchor, onClose, calls);
    }

    // Screen position for the popup: level with the loop's end, and topOffset below the top of the
    // content component. Without a range the strip's left edge is used; without a content
    // component, topOffset alone.
    juce::Point<int> getAnchor() const
    {
        const int x = (range.has_value() ? getRoundedXAtTime (range->getEnd()) : 0) + markers.getScreenX();
        const int y = topOffset + (content != nullptr ? content->getScreenY() : 0);
        return { x, y };
    }

    void pausePopupCancelled()
    {
        // The call comes a turn late, and a new drag may have begun by then; its range must not be
        // wiped.
        if (dragMode != 0)
            return;

        range.reset();
        calls.callSetSelectedLoopBounds (std::nullopt);
        file.engineState.pauseAfterLoop = juce::RelativeTime();
        updateHandles();
    }

    void repositionPausePopup()
    {
        // The cast gives null when no popup is open, and the call is then skipped.
        if (auto* overlay = dynamic_cast<velmora::OverlayPlacer::Overlay*> (pausePopup.getOverlay()))
            overlay->updatePlacement();
    }

    //==============================================================================
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& viewState = file.viewState;
        auto& engineState = file.engineState;

        if (&property == &viewState.selectedLoopBounds || &property == &engineState.isLooping)
        {
            // The stored loop replaces the working range and the drag reference alike, so later
            // handle drags start from what the model holds.
            range = savedRange = toStd (viewState.selectedLoopBounds.get());
            updateHandles();
            updateLabels(); // shown labels name the new range

            // A loop set while a song opens or is restored is no gesture of the user's.
            if (&property == &viewState.selectedLoopBounds)
                pausePopupWanted = file.isReady() && isNonEmpty (range);

            updatePausePopup();
        }
        else if (&property == &engineState.loopBounds || &property == &viewState.zoomBounds || &property == &engineState.startPosition)
        {
            juce::Component::SafePointer<TemporaryLoopMarkers> safeMarkers (&markers);
            const bool zoomed = &property == &viewState.zoomBounds;
            // These updates wait a turn, and the property is reduced to a bool beforehand so that
            // the callback keeps no reference to it. A zoom during a drag refreshes only the
            // labels here; the next drag step places the handles.
            juce::MessageManager::callAsync ([safeMarkers, zoomed] {
                if (safeMarkers == nullptr)
                    return;

                // The handles sit at times: a new zoom moves them.
                if (zoomed && safeMarkers->impl->dragMode == 0)
                    safeMarkers->impl->updateHandles();

                safeMarkers->impl->updateLabels();
            });
        }
        else if (&property == &viewState.mainWindowContent)
        {
            juce::Component::SafePointer<TemporaryLoopMarkers> safeMarkers (&markers);
            juce::MessageManager::callAsync ([safeMarkers] {
                if (safeMarkers == nullptr)
                    return;

                safeMarkers->impl->updatePausePopup();
            });
        }
    }

    void componentMovedOrResized (juce::Component&, bool, bool) override
    {
        // Runs a turn later, when a layout pass under way is over, because the guides are measured
        // down to this view's bottom edge.
        juce::Component::SafePointer<TemporaryLoopMarkers> safeMarkers (&markers);
        juce::MessageManager::callAsync ([safeMarkers] {
            if (safeMarkers != nullptr)
                safeMarkers->impl->updateHandles();
        });
    }

    void componentBeingDeleted (juce::Component& component) override
    {
        component.removeComponentListener (this);
        // From here on placeHandle draws no guides, and the destructor does not touch the deleted
        // view.
        followedView = nullptr;
    }

    void loadStateChanged (Model::File::State) override
    {
        // Another song, or this one opened again: no popup stays from before.
        pausePopupWanted = false;
        hidePausePopup();
    }

    TemporaryLoopMarkers& markers;
    velmora::ApplicationContext& application;
    juce::Component* followedView;
    Model::File& file;
    TimelineCalls calls;
    // Shortest loop a drag can make, in pixels. It follows the strip's height and is set in
    // resized, so it is 0 until the first layout.
    int dragWidth = 0;
    int downX = 0;
    /** Where a drawing drag began: one end of the loop it draws. */
    juce::RelativeTime drawnFrom;
    // What the strip shows now; during a drag it runs ahead of the model until mouseUp writes it.
    std::optional<TimeRange> range;
    std::optional<TimeRange> savedRange;
    // 0 is no drag, 1 draws a new loop, 2 moves the start and 3 moves the end.
    int dragMode = 0;
    Handle startHandle { true };
    Handle endHandle { false };
    velmora::ColoredBox startGuide { draggingHandleColourId };
    velmora::ColoredBox endGuide { draggingHandleColourId };
    velmora::ColoredBox regionBox { regionColourId };
    juce::Label startLabel, endLabel, startPositionLabel;
    // Declared after the labels, so the shadowers are destroyed before the labels they are
    // attached to.
    juce::DropShadower startShadower { juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 8, { 1, 1 }) };
    juce::DropShadower endShadower { juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 8, { 1, 1 }) };
    juce::DropShadower startPositionShadower { juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 8, { 1, 1 }) };
    velmora::OverlayPlacer::HideToken pausePopup;
    // Cleared when the markers take the popup away themselves, so that its closing is not taken for
    // the user's.
    std::shared_ptr<bool> pausePopupClosedByUser = std::make_shared<bool> (false);
    // Outlives a popup that is merely hidden, which is how the popup can return when the strip
    // shows again. A new press, the user closing the popup or a change of load state clears it.
    bool pausePopupWanted = false;
    int topOffset = 0;
    juce::Component::SafePointer<juce::Component> content;
    bool pointerOver = false; // between mouse enter and exit
};

//==============================================================================
TemporaryLoopMarkers::TemporaryLoopMarkers (velmora::ApplicationContext& application, juce::Component& followedView)
    : impl (std::make_unique<Impl> (*this, application, followedView))
{
}

TemporaryLoopMarkers::~TemporaryLoopMarkers() = default;

void TemporaryLoopMarkers::setCalls (const TimelineCalls& calls) { impl->calls = calls; }

void TemporaryLoopMarkers::setTopOffset (int offset, juce::Component* content)
{
    impl->topOffset = offset;
    impl->content = content;
}

juce::String TemporaryLoopMarkers::formatTime (double seconds)
{
    // Rounded as a whole first, so that 59.6 s shows 01:00 and not 00:60.
    const auto total = std::isfinite (seconds) ? juce::jmax (0LL, static_cast<long long> (std::llround (seconds))) : 0LL;
    // Hours appear only when there are some, unpadded and without wrapping at a day: 3725 s gives
    // 1:02:05, 90000 s gives 25:00:00 and 65 s gives 01:05. Negative and non-finite times show
    // 00:00.
    const auto hours = total / 3600;
    const auto minutes = (total / 60) % 60;
    const auto secs = total % 60;
    const auto twoDigits = [] (long long value) { return juce::String (value).paddedLeft ('0', 2); };
    return (hours != 0 ? juce::String (hours) + ":" : juce::String()) + twoDigits (minutes) + ":" + twoDigits (secs);
}

std::optional<juce::Range<juce::RelativeTime>> TemporaryLoopMarkers::getRange() const { return impl->range; }
int TemporaryLoopMarkers::getDragMode() const { return impl->dragMode; }
int TemporaryLoopMarkers::getDragWidth() const { return impl->dragWidth; }
juce::Component& TemporaryLoopMarkers::getStartHandle() { return impl->startHandle; }
juce::Component& TemporaryLoopMarkers::getEndHandle() { return impl->endHandle; }
juce::Component& TemporaryLoopMarkers::getStartGuide() { return impl->startGuide; }
juce::Component& TemporaryLoopMarkers::getEndGuide() { return impl->endGuide; }
juce::Component& TemporaryLoopMarkers::getRegionBox() { return impl->regionBox; }
juce::Label& TemporaryLoopMarkers::getStartLabel() { return impl->startLabel; }
juce::Label& TemporaryLoopMarkers::getEndLabel() { return impl->endLabel; }
juce::Label& TemporaryLoopMarkers::getStartPositionLabel() { return impl->startPositionLabel; }

juce::Colour TemporaryLoopMarkers::getHandleStrokeColour (bool endHandle) const
{
    return endHandle ? impl->endHandle.stroke : impl->startHandle.stroke;
}

juce::Colour TemporaryLoopMarkers::getHandleFillColour (bool endHandle) const
{
    return endHandle ? impl->endHandle.fill : impl->startHandle.fill;
}

velmora::OverlayPlacer::HideToken TemporaryLoopMarkers::getPausePopup() const { return impl->pausePopup; }

void TemporaryLoopMarkers::mouseDown (const juce::MouseEvent& event)
{
    // The second press of a double click is ignored, so it does not start a gesture of its own.
    // dragMode stays 0, and the drag and release handlers skip that press too.
    if (event.getNumberOfClicks() == 1)
        impl->mouseDown (event);
}

void TemporaryLoopMarkers::mouseDrag (const juce::MouseEvent& event)
{
    if (event.getNumberOfClicks() == 1 && impl->dragMode != 0)
        impl->dragTo (event.x);
}

void TemporaryLoopMarkers::mouseUp (const juce::MouseEvent& event)
{
    if (event.getNumberOfClicks() == 1 && impl->dragMode != 0)
        impl->mouseUp (event);
}

void TemporaryLoopMarkers::mouseMove (const juce::MouseEvent& event) { impl->updateMouseCursor (event.getPosition()); }

void TemporaryLoopMarkers::mouseEnter (const juce::MouseEvent& event)
{
    impl->pointerOver = true;
    impl->updateLabels();
    impl->updateMouseCursor (event.getPosition());
}

void TemporaryLoopMarkers::mouseExit (const juce::MouseEvent&)
{
    impl->pointerOver = false;
    impl->updateLabels();
}

void TemporaryLoopMarkers::resized()
{
    // Comes first because dragTo relies on it. The cursor image, the labels and the popup's anchor
    // also depend on the strip's size or place, so each is renewed here.
    impl->dragWidth = juce::roundToInt (minimumLoopInStripHeights * getHeight());
    impl->updateMouseCursor (getMouseXYRelative());
    impl->layOutLabels();
    impl->repositionPausePopup();
}

void TemporaryLoopMarkers::parentHierarchyChanged()
{
    // Being added to or removed from a window changes whether the strip is showing, so the popup
    // is shown or taken away to match.
    impl->updateHandles();
    impl->updatePausePopup();
}
} // namespace velmora::Lirado::Features::MainView
