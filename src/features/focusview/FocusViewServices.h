#pragma once

#include "engine/FocusProcessor.h"
#include "musictheory/Frequency.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::Lirado::Features::FocusView
{
/** Where the focus display takes the engine's latest focus points from. The application connects
    it to the engine; tests serve synthetic points. Must outlive every display that uses it. */
class FocusDataSource
{
public:
    virtual ~FocusDataSource() = default;

    /** Copies the latest points into `points` and returns true, or returns false at once and leaves
        `points` as it was when the points are being written right now. Never blocks.
        [focus display's rendering thread; may allocate when `points` must grow] */
    virtual bool copyFocusData (std::vector<FocusPoint>& points) = 0;
};

/** What the focus view asks of the controllers when the user edits the focus selection. The
    application connects it to the focus and spectrogram controllers; tests record the calls. */
class FocusViewActions
{
public:
    virtual ~FocusViewActions() = default;

    /** A user gesture on the focus selection begins (a press on the panel or on the selection):
        the focus edits until the next one form one undo step. [message thread] */
    virtual void beginSelectionGesture() = 0;

    /** Writes the focused band (played frequencies, hertz) and the span of stereo positions
        (-1 left .. 1 right) into the model; the controller may limit them. [message thread] */
    virtual void setFocusRanges (juce::Range<MusicTheory::Frequency> frequencyRange, juce::Range<double> azimuthRange) = 0;

    /** Brings the piano roll's high-resolution spectrogram up to date with the focus. [message thread] */
    virtual void restartHighResolutionSpectrogram() = 0;
};
} // namespace velmora::Lirado::Features::FocusView
