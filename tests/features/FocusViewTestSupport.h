#pragma once

#include "TimelineTestSupport.h"
#include "features/focusview/FocusViewServices.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace focus_test
{
using velmora::MusicTheory::Frequency;
using velmora::Lirado::FocusPoint;

inline FocusPoint makePoint (double hz, float azimuth, float amplitude)
{
    FocusPoint point;
    point.frequency = Frequency (hz);
    point.azimuth = azimuth;
    point.amplitude = amplitude;
    return point;
}

/** Serves the points it was given, as the engine serves its latest ones; counts the copies. */
class SyntheticFocusSource : public velmora::Lirado::Features::FocusView::FocusDataSource
{
public:
    bool copyFocusData (std::vector<FocusPoint>& points) override
    {
        ++copies;
        const std::lock_guard<std::mutex> lock (mutex);
        if (generate)
            served = generate();
        points = served;
        return true;
    }

    void setPoints (std::vector<FocusPoint> points)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        served = std::move (points);
    }

    /** Makes a new set of points at every copy (called on the rendering thread, under the lock). */
    void setGenerator (std::function<std::vector<FocusPoint>()> generator)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        generate = std::move (generator);
    }

    std::atomic<int> copies { 0 };

private:
    std::mutex mutex;
    std::vector<FocusPoint> served;
    std::function<std::vector<FocusPoint>()> generate;
};

/** Records the controller calls of the focus view and, like the focus controller, writes the ranges
    into the model, limited to an optional frequency band. */
class RecordingFocusActions : public velmora::Lirado::Features::FocusView::FocusViewActions
{
public:
    explicit RecordingFocusActions (velmora::Lirado::Model::Model& modelToUse) : model (modelToUse) {}

    struct Call
    {
        juce::Range<Frequency> frequencies;
        juce::Range<double> azimuths;
    };

    void setFocusRanges (juce::Range<Frequency> frequencies, juce::Range<double> azimuths) override
    {
        calls.push_back ({ frequencies, azimuths });
        if (limit.has_value() && frequencies.getStart() != frequencies.getEnd())
            frequencies = { juce::jlimit (limit->getStart(), limit->getEnd(), frequencies.getStart()),
                            juce::jlimit (limit->getStart(), limit->getEnd(), frequencies.getEnd()) };

        auto& focus = model.getFile().engineState.focus;
        focus.frequencyRange = frequencies;
        focus.azimuthRange = azimuths;
    }

    void restartHighResolutionSpectrogram() override { ++restarts; }

    void beginSelectionGesture() override { ++gestures; }

    velmora::Lirado::Model::Model& model;
    std::vector<Call> calls;
    int restarts = 0;
    int gestures = 0;
    std::optional<juce::Range<Frequency>> limit;
};

/** The y of `hz` on a display `height` pixels high from 50 Hz (bottom) to 8000 Hz (top). */
inline double yOfFrequency (double hz, int height)
{
    return (1.0 - std::log (hz / 50.0) / std::log (160.0)) * height;
}

/** The frequency at row `y` of such a display. */
inline double frequencyAtY (double y, int height)
{
    return 50.0 * std::pow (160.0, 1.0 - y / height);
}
} // namespace focus_test
