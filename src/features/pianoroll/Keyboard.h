#pragma once

#include "PianoRollActions.h"
#include "kit/ApplicationContext.h"
#include "kit/ComponentWithAnimatableDragOffset.h"
#include "musictheory/Pitch.h"

#include <memory>
#include <vector>

namespace velmora::Lirado::Features::PianoRoll
{
/** The vertical piano keyboard along the left edge of the piano roll. Its keys line up with the
    semitone rows of the spectrogram for the view state's spectrogram-range preview (so it moves
    with a zoom gesture); the auditioned key lights up, and while the song plays so do the keys the
    engine sounds. Only C keys are labelled. Dragging on it is a pinch made with the mouse: the
    fixed point lies one keyboard width to the left, so moving right zooms the pitch axis in and
    moving up or down scrolls it, previewed and then committed through the piano-roll actions.
    A tuning of 0 Hz (not analysed yet) is drawn at 440 Hz. [message thread] */
class Keyboard : public velmora::TouchGestures::ComponentWithAnimatableDragOffset
{
public:
    /** How a key is lit. */
    enum KeyState
    {
        normal = 0,
        auditioned = 1,
        sounding = 2
    };

    /** One key as painted. */
    struct Key
    {
        MusicTheory::Pitch pitch;
        /** Rectangle with rounded right-hand corners. */
        juce::Path outline;
        juce::Rectangle<float> bounds;
        /** The pitch's semitone band (a quarter tone each way), unrounded. */
        juce::Rectangle<float> band;
        bool isBlack = false;
        int state = normal;
        /** Font height of the label; 0 for keys without one (all but C). */
        float labelHeight = 0.0f;
    };

    /** Corner radii of the white and the black keys, in pixels. */
    struct CornerRadii
    {
        float white = 0.0f;
        float black = 0.0f;
    };

    /** A keyboard of `application`'s open song, zooming through `actions` (which must outlive it).
        [allocates] */
    Keyboard (velmora::ApplicationContext& application, PianoRollActions& actions);
    ~Keyboard() override;

    /** The keys that reach into the keyboard now, white and black in pitch order. [allocates] */
    std::vector<Key> getKeys() const;

    /** The corner radii for the current range: 0.11 and 0.06 of the key width, times
        1 - 0.5 x (shown span ÷ full span) in hertz. */
    CornerRadii getCornerRadii() const;

    /** The pointer of the pitch zoom: a magnifier with its hot spot at the centre. The notes layer
        and the piano-roll content use it too. */
    static juce::MouseCursor createZoomCursor();

    /** The mouse dragged to `screenPosition`: pinches between the fixed point (one keyboard width
        left of the keyboard, at the pointer's height) and the pointer, and previews the zoom. A
        pointer at or left of the fixed point changes nothing. */
    void dragPointerTo (juce::Point<int> screenPosition);

    /** The mouse was released: ends an active drag and commits its zoom. */
    void releasePointer();

    void paint (juce::Graphics& g) override;

protected:
    void constrainDrag (juce::Point<float>& offset, juce::Point<float>& scale) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (Keyboard)
};
} // namespace velmora::Lirado::Features::PianoRoll
