#pragma once

#include "dsp/framework/AmplitudeExtractor.h"
#include "dsp/framework/ColorExtractor.h"
#include "dsp/vector/ScopedPtr.h"

/** The amplitude and colour extractors of one channel. Deleting it deletes the colour extractor first,
    then the amplitude extractor. [one thread per object] */
class WaveformExtractor
{
public:
    /** Takes ownership of both extractors (neither may be null when processing). */
    WaveformExtractor (AmplitudeExtractor* amplitude, ColorExtractor* color) noexcept
        : amplitudeExtractor (amplitude), colorExtractor (color)
    {
    }

    virtual ~WaveformExtractor() = default;

    CScopedPtr<AmplitudeExtractor> amplitudeExtractor; ///< range of a block
    CScopedPtr<ColorExtractor> colorExtractor;         ///< colour of a block
};
