#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::Lirado::Features::PianoRoll
{
/** What the piano-roll views ask of the controllers: the pitch-axis zoom of the spectrogram
    controller and the loop shift of the view-state controller. Whoever owns the views fills in the
    functions; a call to one left empty is written to the log once per action and otherwise does
    nothing (constrainZoom then leaves scale and offset as they are). [message thread] */
struct PianoRollActions
{
    /** Previews the pitch range for a vertical drag scale and a vertical drag offset (a fraction
        of the view's height). */
    std::function<void (double scale, double offset)> setZoomPreview;

    /** Commits the pitch range for a final vertical drag scale and offset. */
    std::function<void (double scale, double offset)> setZoom;

    /** Limits a vertical drag scale and offset to the allowed pitch ranges, in place. */
    std::function<void (double& scale, double& offset)> constrainZoom;

    /** Moves the loop and the zoom bounds by `offset` (positive: later). */
    std::function<void (juce::RelativeTime offset)> shiftLoop;

    void callSetZoomPreview (double scale, double offset);
    void callSetZoom (double scale, double offset);
    void callConstrainZoom (double& scale, double& offset);
    void callShiftLoop (juce::RelativeTime offset);

private:
    void logUnset (int action, const char* name);
    int loggedActions = 0;
};
} // namespace velmora::Lirado::Features::PianoRoll
