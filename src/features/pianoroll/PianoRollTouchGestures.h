#pragma once

#include "PianoRollActions.h"
#include "PitchTooltip.h"
#include "ZoomBoundsSpectrogramView.h"
#include "features/mainview/CommonTouchGestures.h"

namespace velmora::Lirado::Features::PianoRoll
{
/** Touch and mouse input on the piano roll's spectrogram: one finger scrolls the time line
    (horizontally) or the pitch axis (vertically), two fingers or a Ctrl-drag of the mouse zoom the
    pitch axis, and a finger held for a long press sounds the pitch under it on the synthesiser and
    names it, spelled in the song's key, in a `PitchTooltip` that follows the finger until it is
    lifted or leaves the view. The view's drag offset previews a scroll or zoom while the gesture
    runs; at its end the pitch range is committed through `PianoRollActions::setZoom`, the time
    shift through `PianoRollActions::shiftLoop` (in the direction previewed), or, after a tap, the
    previews are reset to the stored ranges.

    Everything else is the time line's common gesture handling, which this object installs itself
    into as its behaviour: taps, double taps, swipes and the mouse wheel act as on the other
    time-line views, and the long press that auditions also scrubs the song under the finger.
    [message thread] */
class PianoRollTouchGestures : public MainView::CommonTouchGestures,
                               public MainView::CommonTouchGestures::CustomBehaviour
{
public:
    /** Gestures on `view`, acting through `actions` (both must outlive this); `navigationEnabled`
        allows scrolling and zooming, `auditionEnabled` the pitch audition; `maxClicks` goes to the
        recogniser. The calls of the common handling are connected through `setCalls`. [allocates] */
    PianoRollTouchGestures (velmora::ApplicationContext& application, ZoomBoundsSpectrogramView& view, PianoRollActions& actions,
                            bool navigationEnabled, bool auditionEnabled, int maxClicks);

    /** Gestures on `gestureView`, a component that covers `view` exactly (a layer over the
        spectrogram, such as the notes): input is taken from `gestureView` and its children, while
        scrolling and zooming drive `view`. Otherwise as above. [allocates] */
    PianoRollTouchGestures (velmora::ApplicationContext& application, juce::Component& gestureView, ZoomBoundsSpectrogramView& view,
                            PianoRollActions& actions, bool navigationEnabled, bool auditionEnabled, int maxClicks);
    ~PianoRollTouchGestures() override;

    /** Sounds and names the pitch under the gesture's current position (or its touch-down position
        when auditionAtCurrentPosition is false); outside the view, stops the sound and hides the
        label. */
    void auditionPitchAt (velmora::TouchGestureRecognizer& gesture);

    /** Drives the view's drag offset from the touches and previews the pitch zoom. */
    void navigate (velmora::TouchGestureRecognizer& gesture);

    /** Ends the view's drag and commits it, or resets the previews. */
    void commitNavigation (velmora::TouchGestureRecognizer& gesture);

    /** The pitch label. */
    PitchTooltip& getTooltip() noexcept { return tooltip; }

    /** Whether the auditioned pitch follows the touch (true, the default) or stays where it landed. */
    bool auditionAtCurrentPosition = true;

    /** Pixels of 40 mm on the display that holds `screenPoint`. */
    static double getCtrlZoomBaseInPixels (juce::Point<int> screenPoint);

protected:
    void onLongPressed (velmora::TouchGestureRecognizer&) override;
    void onGestureChanged (velmora::TouchGestureRecognizer&) override;
    void onGestureEnded (velmora::TouchGestureRecognizer&) override;
    void onGestureFinished (velmora::TouchGestureRecognizer&) override;

private:
    void resetPreviews();

    velmora::ApplicationContext& application;
    juce::Component& gestureView;
    ZoomBoundsSpectrogramView& spectrogramView;
    PianoRollActions& actions;
    bool gestureFinishedFlag = false;
    const bool navigationEnabled;
    const bool auditionEnabled;
    PitchTooltip tooltip;

    JUCE_DECLARE_NON_COPYABLE (PianoRollTouchGestures)
};
} // namespace velmora::Lirado::Features::PianoRoll
