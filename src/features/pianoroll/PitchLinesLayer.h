#pragma once

#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado::Features::PianoRoll
{
/** The rows behind the spectrogram: one band per semitone for the view state's spectrogram-range
    preview, black-key rows darker than white-key rows, with their borders. Repaints when the
    preview changes and when a song is opened or closed. Takes no mouse clicks. [message thread] */
class PitchLinesLayer : public juce::Component
{
public:
    /** Colour ids of the application's scheme. */
    enum ColourIds
    {
        lineColourId = 0x3000014,
        blackRowColourId = 0x3000014,
        whiteRowColourId = 0x3000017
    };

    /** A layer of `application`'s open song. [allocates] */
    explicit PitchLinesLayer (velmora::ApplicationContext& application);
    ~PitchLinesLayer() override;

    void paint (juce::Graphics& g) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (PitchLinesLayer)
};
} // namespace velmora::Lirado::Features::PianoRoll
