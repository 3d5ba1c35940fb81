#pragma once

#include "controllers/ControllerBase.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"
#include "processors/HighResSpectrogramHost.h"

#include <atomic>
#include <functional>
#include <memory>

namespace velmora::Lirado
{
/** The spectrogram behind the piano roll: the frequency range it shows (`spectrogramRange`, and
    `spectrogramRangePreview` while a zoom gesture runs) kept within the piano roll's limits, and the
    high-resolution spectrogram of the loop, which it computes in the background while the piano roll
    is shown and the loop holds at most 9 bar lines, and stops and drops otherwise.

    Frequencies are handled as octave positions log2 (f / 10 Hz). A zoom state is a pair (zoom,
    centre) relative to the current range a .. b (width W, middle M): it stands for the positions
    M + (W / zoom) (centre - 0.5) .. M + (W / zoom) (centre + 0.5): the zoom scales the window about
    the middle and the centre moves it by that many of its widths, so (1, 0), a gesture at rest, is the
    current range. An empty, non-positive or non-finite current range counts as the limits.
    [message thread] */
class SpectrogramController : public ControllerBase,
                              private Model::File::Listener,
                              private velmora::ModelPropertyListener,
                              private HighResSpectrogramHost
{
public:
    /** The background computation of the high-resolution spectrogram, as the controller drives it. */
    class Processor
    {
    public:
        virtual ~Processor() = default;
        /** Stops a running pass; nothing of it reaches the analysis. */
        virtual void stop() = 0;
        /** Starts a new pass over the current loop and focus. */
        virtual void restart() = 0;
    };

    /** Makes the processor over the document parts that `host` hands out. */
    using ProcessorFactory = std::function<std::unique_ptr<Processor> (HighResSpectrogramHost& host)>;

    /** Creates the high-resolution spectrogram thread and listens to the loop, the spectrogram
        range, the loop view's content, the focus state and the document. */
    explicit SpectrogramController (ControllerHost& host);
    /** The same with another processor (a fake in tests). */
    SpectrogramController (ControllerHost& host, const ProcessorFactory& createProcessor);
    /** Stops listening, then stops and destroys the processor. */
    ~SpectrogramController() override;

    /** A zoom state: the range it stands for relative to the current range. */
    struct ZoomState
    {
        double zoom = 1.0;
        double centre = 0.5;
    };

    /** Corrects a zoom state in place: a window wider than the limits becomes the limits, any other
        is moved inside them keeping its width; a window narrower than 3 semitones' ratio of its
        positions becomes about 1.5 semitones' ratio each way around its middle, moved back inside
        the limits. A zoom of 0 or less, or a zoom or centre that is not finite, stays as it is. */
    void constrainZoom (double& zoom, double& centre);

    /** Shows the range of a zoom state as `spectrogramRangePreview` (while a zoom gesture runs).
        Invalid states (as for constrainZoom) change nothing. */
    void setZoomPreview (double zoom, double centre);
    /** Makes the range of a zoom state `spectrogramRange` (when a zoom gesture ends), as one undo
        step. Invalid states change nothing. */
    void setZoom (double zoom, double centre);

    /** Stops the high-resolution spectrogram and drops its frames, then computes it anew when the
        piano roll is shown, the song is open and the loop holds at most 9 bar lines. The focus view
        calls it after it changed the focus band. */
    void updateHighResSpectrogram();

    // The arithmetic, for the views and tests.

    /** Octave positions lo .. hi of a frequency range, log2 (f / 10 Hz). */
    using Positions = juce::Range<double>;

    /** The octave position of `frequency`. */
    static double toPosition (MusicTheory::Frequency frequency);
    /** The frequency at an octave position. */
    static MusicTheory::Frequency toFrequency (double position);
    /** The positions of the piano roll's limits (C1 .. C7: about 1.7094 .. 7.7094). */
    static Positions getLimitPositions();
    /** The positions of `current`, or of the limits when it is empty, not positive or not finite. */
    static Positions getCurrentPositions (juce::Range<MusicTheory::Frequency> current);
    /** The positions a zoom state stands for relative to the positions `current` (end never below
        start). */
    static Positions getWindow (Positions current, ZoomState state);
    /** The zoom state of the positions `window` relative to the positions `current`. */
    static ZoomState getZoomState (Positions current, Positions window);
    /** `window` kept within the limits and widened to the minimum span. */
    static Positions constrainWindow (Positions window);
    /** True when a zoom state can be used (zoom above 0, both finite). */
    static bool isUsable (ZoomState state);

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void fileOpened() override;
    void fileClosing() override;

    std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() override;
    Model::ViewState* getViewState() override { return &model.getFile().viewState; }
    Model::Focus* getFocus() override { return &model.getFile().engineState.focus; }
    Model::Analysis* getAnalysis() override { return &model.getFile().analysis; }

    bool isPianoRollShown();
    bool hasTiles();
    void stopAndClear();
    int countBarLinesInLoop();
    juce::Range<MusicTheory::Frequency> getRangeForZoom (ZoomState state);

    std::unique_ptr<Processor> processor;
    // The open song's audio as the spectrogram thread reads it: set on the message thread while the
    // thread is stopped, null while no pass may run.
    std::atomic<AudioFormatReaderFactory*> readerFactory { nullptr };
};
} // namespace velmora::Lirado
