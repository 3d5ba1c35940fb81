#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora::Lirado
{
namespace Model
{
class Analysis;
class Focus;
class ViewState;
} // namespace Model

/** What the high-resolution spectrogram needs of the open song: a reader of its working copy and the
    parts of its document that say what to compute and where the result goes. The application
    implements it over the document of the open song; it outlives the spectrogram processor. */
class HighResSpectrogramHost
{
public:
    virtual ~HighResSpectrogramHost() = default;

    /** A new reader of the open song's working copy, or null when there is none. [spectrogram thread] */
    virtual std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() = 0;

    /** The open song's view state (its "zoomBounds" is the visible range), or null. [message thread] */
    virtual Model::ViewState* getViewState() = 0;

    /** The open song's focus, or null. [message thread] */
    virtual Model::Focus* getFocus() = 0;

    /** The open song's analysis, which receives the columns, or null. [message thread] */
    virtual Model::Analysis* getAnalysis() = 0;
};
} // namespace velmora::Lirado
