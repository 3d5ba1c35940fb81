/*
 * Turns touch gestures and wheel movement on a timeline view into transport changes and timeline
 * calls. The recogniser reports to this object: a long press starts scrubbing, further movement
 * sends play positions, and the end of the gesture either finishes the scrub or is read as a tap,
 * swipe or pinch. A replaceable behaviour object is told of long presses, changes and endings, and
 * can veto dragging and tapping. Wheel movement takes a separate path, collected until a timer
 * fires. Engine state, drag axis and scrub times are shared between the callbacks, so they depend
 * on the order start, change, end.
 */
#include "features/mainview/CommonTouchGestures.h"

#include "features/mainview/TimePositionManager.h"
#include "model/Model.h"

#include <cmath>

namespace velmora::Lirado::Features::MainView
{
using velmora::TouchGestureRecognizer;

namespace
{
constexpr double wheelThreshold = 0.01;
constexpr int wheelSettleMs = 200;
constexpr int altModifier = juce::ModifierKeys::altModifier;
} // namespace

class CommonTouchGestures::Impl
{
public:
    Impl (velmora::ApplicationContext& applicationToUse, juce::Component& viewToUse, int maxClicks)
        : application (applicationToUse), view (viewToUse), recognizer (maxClicks), model (application.getModel())
    {
    }

    // Looked up through the model on each use, so no reference to the file's state is kept between
    // callbacks.
    Model::EngineState& engineState() { return model.getFile().engineState; }

    velmora::ApplicationContext& application;
    juce::Component& view;
    CustomBehaviour defaultBehaviour;
    // Never null: it points to the built-in default unless a custom one is set, so callers need no
    // check.
    CustomBehaviour* behaviour = &defaultBehaviour;
    bool ownsBehaviour = false;
    TouchGestureRecognizer recognizer;
    Model::Model& model;
    TimelineCalls calls;
    // When a position was last requested; scrubTo measures its throttle from here.
    juce::Time lastScrubTime { 0 };
    bool wasPlayingBeforeScrub = false;
    bool wasPlayingAtGestureStart = false;
    int dragAxis = 0;
    double wheelDeltaX = 0.0;
    double wheelDeltaY = 0.0;
    int wheelX = 0;
    bool enabled = true;
};

CommonTouchGestures::CommonTouchGestures (velmora::ApplicationContext& application, juce::Component& view, int maxClicks)
    : impl (std::make_unique<Impl> (application, view, maxClicks))
{
    // Two listeners on the view: the recogniser for gestures, this object for the wheel. The
    // destructor removes both, so the view must outlive this object.
    view.addMouseListener (&impl->recognizer, true);
    view.addMouseListener (this, true);
    impl->recognizer.addListener (this);
}

CommonTouchGestures::~CommonTouchGestures()
{
    stopTimer();
    impl->view.removeMouseListener (&impl->recognizer);
    impl->view.removeMouseListener (this);
    impl->recognizer.removeListener (this);
    // Falls back to the default behaviour, which deletes a custom one that is owned. It must
    // happen while impl still exists.
    setCustomBehaviour (nullptr, false);
}

void CommonTouchGestures::setCustomBehaviour (CustomBehaviour* behaviour, bool owned)
{
    if (behaviour == nullptr)
    {
        behaviour = &impl->defaultBehaviour;
        owned = false;
    }

    // Passing the current pointer again does not delete it; only the ownership flag is updated.
    // The default is stored with owned = false, so it is never deleted.
    if (impl->ownsBehaviour && impl->behaviour != behaviour)
        delete impl->behaviour;

    impl->behaviour = behaviour;
    impl->ownsBehaviour = owned;
}

void CommonTouchGestures::setEnabled (bool shouldBeEnabled)
{
    if (shouldBeEnabled == impl->enabled)
        return;

    impl->enabled = shouldBeEnabled;
    impl->dragAxis = noDragAxis;

    // Only the recogniser is attached or detached; the wheel listener stays on the view.
    if (shouldBeEnabled)
        impl->view.addMouseListener (&impl->recognizer, true);
    else
        impl->view.removeMouseListener (&impl->recognizer);
}

void CommonTouchGestures::setCalls (const TimelineCalls& calls) { impl->calls = calls; }

TouchGestureRecognizer& CommonTouchGestures::getRecognizer() noexcept { return impl->recognizer; }

bool CommonTouchGestures::isEnabled() const noexcept { return impl->enabled; }

int CommonTouchGestures::getDragAxis() const noexcept { return impl->dragAxis; }

bool CommonTouchGestures::isOnView (const juce::Component* component) const
{
    return component != nullptr && (component == &impl->view || impl->view.isParentOf (component));
}

bool CommonTouchGestures::isSingleTouchOnView() const
{
    const auto state = impl->recognizer.getGestureState();
    // A long press is needed to begin, but once scrubbing runs, the drag goes on counting even if
    // the recogniser no longer reports the press. The touch must have begun on the view or one of
    // its children.
    return impl->behaviour->isDragEnabled() && state.touchCount == 1 && (state.longPressed || impl->engineState().isScrubbing())
           && isOnView (state.component.getComponent());
}

void CommonTouchGestures::startScrubbing (TouchGestureRecognizer& recognizer)
{
    auto& engineState = impl->engineState();

    if (engineState.isScrubbing())
        return;

    // Must be read before playback is started below, since handleEnded uses it to decide whether
    // to stop again.
    impl->wasPlayingBeforeScrub = engineState.isPlaying();

    if (! engineState.isPlaying())
        engineState.setPlaying (true);

    engineState.setScrubbing (true);
    const auto block = impl->calls.callGetLastBlockProcessingTime();
    // Back-dates the last request by two block times, so the throttle in scrubTo has about run out
    // and the first position can go out at once. With 10 ms blocks that is 20 ms.
    impl->lastScrubTime = juce::Time::getCurrentTime() - juce::RelativeTime (block.inSeconds() * 2.0);
    scrubTo (recognizer);
}

void CommonTouchGestures::gestureStarted (TouchGestureRecognizer&)
{
    if (! impl->enabled)
        return;

    // Kept for the end of the gesture, where a single tap moves the position only if playback was
    // running at this point.
    impl->wasPlayingAtGestureStart = impl->engineState().isPlaying();
}

void CommonTouchGestures::longPressed (TouchGestureRecognizer& recognizer)
{
    if (! impl->enabled)
        return;

    if (isSingleTouchOnView() && ! impl->engineState().isScrubbing())
        startScrubbing (recognizer);

    impl->behaviour->onLongPressed (recognizer);
}

void CommonTouchGestures::gestureChanged (TouchGestureRecognizer& recognizer)
{
    if (! impl->enabled)
        return;

    const auto state = recognizer.getGestureState();

    // A tap or pinch clears the axis. Otherwise the first direction recognised stays locked,
    // horizontal being tested first, so a drag that later bends keeps its axis. applySwipeOrPinch
    // relies on this lock for one-finger left and right swipes.
    if (state.isTap() || state.isPinch())
        impl->dragAxis = noDragAxis;

    if (impl->dragAxis == noDragAxis)
    {
        if (recognizer.isHorizontalDirection())
            impl->dragAxis = horizontalDragAxis;
        else if (recognizer.isVerticalDirection())
            impl->dragAxis = verticalDragAxis;
    }

    if (isSingleTouchOnView())
        scrubTo (recognizer);

    impl->behaviour->onGestureChanged (recognizer);
}

void CommonTouchGestures::scrubTo (TouchGestureRecognizer& recognizer)
{
    auto* positions = dynamic_cast<TimePositionManager*> (&impl->view);

    if (positions == nullptr)
        return;

    const auto now = juce::Time::getCurrentTime();
    const auto throttle = juce::RelativeTime (impl->calls.callGetLastBlockProcessingTime().inSeconds() * 2.0);

    // At most one request per two audio blocks, for example every 20 ms with 10 ms blocks.
    if (now - impl->lastScrubTime < throttle)
        return;

    const auto state = recognizer.getGestureState (&impl->view);
    const auto pixels = positions->getPixelRange();
    // The inner jmax keeps the limits in order when the pixel range is empty.
    const int x = juce::jlimit (0, juce::jmax (0, pixels.getLength()), state.currentPosition.x);
    auto t = positions->getTimeAtX (x).inSeconds();

    const auto visible = positions->getTimeRange();
    const auto high = visible.getEnd().inSeconds() - 0.01;
    // The time stays 0.01 s short of the visible end: a view of 10 to 20 s allows 10 to 19.99. For
    // a range shorter than 0.01 s the start would exceed that limit, so low is lowered to match,
    // as jlimit needs ordered bounds.
    const auto low = juce::jmin (visible.getStart().inSeconds(), high);
    t = juce::jlimit (low, high, t);

    const auto threePixels = (positions->getTimeAtX (3) - positions->getTimeAtX (0)).inSeconds();

    // Moves of three pixels or less are dropped. At 100 pixels per second that is 0.03 s: with
    // playback at 12.00, a finger at 12.02 sends nothing and one at 12.05 does. The throttle
    // restarts only when a request is sent.
    if (threePixels < std::abs (t - impl->engineState().getPlayPosition().inSeconds()))
    {
        impl->calls.callRequestPosition (juce::RelativeTime (t));
        impl->lastScrubTime = now;
    }
}

void CommonTouchGestures::gestureEnded (TouchGestureRecognizer& recognizer)
{
    if (! impl->enabled)
        return;

    // onGestureFinished runs whether or not handling the end throws. Its own exceptions are
    // swallowed, while one from handleEnded is passed on: the inner catch has ended by then, so
    // the plain throw rethrows the first exception.
    try
    {
        handleEnded (recognizer);
    }
    catch (...)
    {
        try
        {
            impl->behaviour->onGestureFinished (recognizer);
        }
        catch (...)
        {
        }

        throw;
    }

    try
    {
        impl->behaviour->onGestureFinished (recognizer);
    }
    catch (...)
    {
    }
}

void CommonTouchGestures::handleEnded (TouchGestureRecognizer& recognizer)
{
    impl->behaviour->onGestureEnded (recognizer);
    auto& engineState = impl->engineState();

    if (engineState.isScrubbing())
    {
        engineState.setScrubbing (false);

        // Playback that was started just for the scrub stops again. The return that follows keeps
        // the release from also counting as a tap or swipe.
        if (! impl->wasPlayingBeforeScrub)
            engineState.setPlaying (false);

        return;
    }

    const auto state = recognizer.getGestureState();
    auto* origin = state.component.getComponent();
    auto* originPositions = dynamic_cast<TimePositionManager*> (origin);
    // Measured in the coordinates of the component where the gesture began, which may be a child
    // of the view. If that component is no TimePositionManager, the tap branches below make no
    // call.
    const auto timeUnderPointer = [&recognizer, origin, originPositions] {
        return originPositions != nullptr ? originPositions->getTimeAtX (recognizer.getGestureState (origin).currentPosition.x)
                                          : juce::RelativeTime();
    };

    if (state.isSingleTap (1))
    {
        // Only this branch passes the time through snapTime; the double-tap branch uses the raw
        // time.
        if (impl->behaviour->isTapEnabled (1) && impl->wasPlayingAtGestureStart && originPositions != nullptr)
            impl->calls.callSetPosition (impl->behaviour->snapTime (timeUnderPointer()));
    }
    else if (state.isDoubleTap (1) && (state.mods.getRawFlags() & altModifier) == 0)
    {
        if (originPositions != nullptr)
            impl->calls.callToggleTemporaryLoop (timeUnderPointer());
    }
    else if ((state.isDoubleTap (1) && (state.mods.getRawFlags() & altModifier) != 0) || state.isDoubleTap (2))
    {
        if (originPositions != nullptr)
            impl->calls.callEndTemporaryLoop();
    }
    else if ((state.isSwipe() || (state.isPinch() && recognizer.getPinchAxis() == TouchGestureRecognizer::horizontalAxis)) && state.isTouch()
             && origin == &impl->view)
    {
        // Reached only for touch input that began on the view itself, not on a child.
        applySwipeOrPinch (recognizer);
    }
}

void CommonTouchGestures::applySwipeOrPinch (TouchGestureRecognizer& recognizer)
{
    const auto state = recognizer.getGestureState();
    const auto direction = recognizer.getSwipeDirection();
    auto& calls = impl->calls;

    if (state.touchCount == 1)
    {
        if (direction == TouchGestureRecognizer::up)
            calls.callIncreaseStepSize (true, juce::RelativeTime());
        else if (direction == TouchGestureRecognizer::down)
            calls.callDecreaseStepSize (true, juce::RelativeTime());
        else if (direction == TouchGestureRecognizer::left && impl->dragAxis == horizontalDragAxis)
            calls.callStepLoop (TimelineCalls::moveLoop, true);
        else if (direction == TouchGestureRecognizer::right && impl->dragAxis == horizontalDragAxis)
            calls.callStepLoop (TimelineCalls::moveLoop, false);
    }
    else if (state.touchCount == 2)
    {
        // A scale of 1.2 increases the step size and 0.8 decreases it, both around the time under
        // the pinch. A scale of exactly 1.0 falls through to the swipe directions.
        if (state.isPinch() && recognizer.getPinchScale() != 1.0)
        {
            auto* origin = state.component.getComponent();
            auto* positions = dynamic_cast<TimePositionManager*> (origin);
            const auto time = positions != nullptr ? positions->getTimeAtX (recognizer.getGestureState (origin).currentPosition.x)
                                                   : juce::RelativeTime();

            if (recognizer.getPinchScale() > 1.0)
                calls.callIncreaseStepSize (true, time);
            else
                calls.callDecreaseStepSize (true, time);
        }
        else if (direction == TouchGestureRecognizer::left)
            calls.callStepLoop (TimelineCalls::expandLoop, true);
        else if (direction == TouchGestureRecognizer::right)
            calls.callStepLoop (TimelineCalls::reduceLoop, true);
    }
}

void CommonTouchGestures::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Each event adds to the sums and restarts the 200 ms wait, so a burst yields at most one
    // action. The first inertial event ends the wait and acts at once; later ones find the timer
    // stopped and do nothing.
    if (! wheel.isInertial)
    {
        impl->wheelDeltaX += wheel.deltaX;
        impl->wheelDeltaY += wheel.deltaY;
        impl->wheelX = event.getEventRelativeTo (&impl->view).x;
        startTimer (wheelSettleMs);
    }
    else if (isTimerRunning())
    {
        timerCallback();
    }
}

void CommonTouchGestures::timerCallback()
{
    stopTimer();
    auto& calls = impl->calls;

    // The larger axis wins and a tie counts as vertical. Three events with deltaY 0.004 sum to
    // 0.012, above the 0.01 threshold, and give a single zoom-out at the last pointer position.
    if (std::abs (impl->wheelDeltaX) > std::abs (impl->wheelDeltaY))
    {
        if (impl->wheelDeltaX > wheelThreshold)
            calls.callStepLoop (TimelineCalls::moveLoop, false);
        else if (impl->wheelDeltaX < -wheelThreshold)
            calls.callStepLoop (TimelineCalls::moveLoop, true);
    }
    else
    {
        auto* positions = dynamic_cast<TimePositionManager*> (&impl->view);
        const auto time = positions != nullptr ? positions->getTimeAtX (impl->wheelX) : juce::RelativeTime();

        if (impl->wheelDeltaY > wheelThreshold)
            calls.callZoomOutAt (time);
        else if (impl->wheelDeltaY < -wheelThreshold)
            calls.callZoomInAt (time);
    }

    // Cleared even when the threshold was not reached, so leftovers do not add to the next burst.
    impl->wheelDeltaX = 0.0;
    impl->wheelDeltaY = 0.0;
}
} // namespace velmora::Lirado::Features::MainView
