#pragma once

#include "TimelineTestSupport.h"
#include "features/pianoroll/PianoRollActions.h"
#include "model/TimedIndexSet.h"

#include <string>
#include <vector>

namespace pianoroll_test
{
using velmora::MusicTheory::Frequency;

/** Actions that record each call as text ("preview", "zoom", "shift -3.5") with its arguments. */
struct RecordedActions
{
    RecordedActions()
    {
        actions.setZoomPreview = [this] (double scale, double offset) { calls.push_back ({ "preview", scale, offset }); };
        actions.setZoom = [this] (double scale, double offset) { calls.push_back ({ "zoom", scale, offset }); };
        actions.shiftLoop = [this] (juce::RelativeTime offset) { calls.push_back ({ "shift", offset.inSeconds(), 0.0 }); };
    }

    struct Call
    {
        std::string name;
        double first;
        double second;
    };

    int count (const std::string& name) const
    {
        int n = 0;
        for (const auto& call : calls)
            n += call.name == name ? 1 : 0;
        return n;
    }

    const Call* last (const std::string& name) const
    {
        for (auto i = calls.size(); i-- > 0;)
            if (calls[i].name == name)
                return &calls[i];
        return nullptr;
    }

    velmora::Lirado::Features::PianoRoll::PianoRollActions actions;
    std::vector<Call> calls;
};

/** One frame from `startSeconds` lasting `lengthSeconds` with the given peaks. */
inline velmora::Lirado::Model::TimedIndexSet makeFrame (double startSeconds, double lengthSeconds, std::vector<float> frequencies,
                                                         std::vector<float> magnitudes)
{
    return { juce::RelativeTime (startSeconds), juce::RelativeTime (lengthSeconds), frequencies, magnitudes };
}

/** The frequency of MIDI note `note` at A4 = 440 Hz. */
inline double midiHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

/** Alpha of the pixel at (x, y). */
inline int alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

/** Rows of column `x` whose alpha is above 0. */
inline int countLitRows (const juce::Image& image, int x)
{
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        rows += alphaAt (image, x, y) > 0 ? 1 : 0;
    return rows;
}

/** Whether any pixel of `image` has an alpha above 0. */
inline bool hasAnyPixel (const juce::Image& image)
{
    for (int x = 0; x < image.getWidth(); ++x)
        if (countLitRows (image, x) > 0)
            return true;
    return false;
}
} // namespace pianoroll_test
