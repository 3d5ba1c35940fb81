#pragma once

namespace velmora::Lirado
{
/** The coloured-waveform summary of a song, as the song analysis hands it to the model. The model
    owns it and deletes it but reads none of its content, so it stays opaque here: this holder only
    gives the analysis model something to own until the waveform extractor defines the summary
    itself. Not copyable. [message thread] */
class WaveformContainer
{
public:
    /** An empty summary. */
    WaveformContainer() = default;

    ~WaveformContainer() = default;

    WaveformContainer (const WaveformContainer&) = delete;
    WaveformContainer& operator= (const WaveformContainer&) = delete;
};
} // namespace velmora::Lirado
