#pragma once

#include "processors/HighResSpectrogramHost.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace velmora::Lirado
{
/** The thread "Update high-res spectrogram": computes the piano roll's fine spectrogram of the visible
    range in the background and hands it to the analysis model on the message thread.

    One column per 256 samples: the latest 4096 samples (mono mix; with the focus on, first passed
    through the same stereo separation as the playback), their spectral peaks below 3500 Hz, and the
    strongest of those peaks by harmonic-sum salience (8 per column, or the single strongest when the
    focus is on and not inverted). Columns without a peak below 3500 Hz are left out. A pass reads the
    visible range plus 3840 samples before it and some 4352 after it, so that the columns at its edges
    are complete.

    Only a complete pass posts its result, and only while no restart or stop came after it: the analysis
    always shows the latest visible range and focus. An error during a pass (a failed stage, a read
    that fails or throws, memory running out) ends the pass without posting. */
class HighResSpectrogramProcessor : public juce::Thread
{
public:
    /** Creates the thread (not started) with an empty snapshot (range 0 .. 0, focus off). `host` must
        outlive the processor. [message thread] */
    explicit HighResSpectrogramProcessor (HighResSpectrogramHost& host);

    /** Stops the thread and waits for it. [message thread] */
    ~HighResSpectrogramProcessor() override;

    /** Stops a running pass (waiting for it to end), takes the visible range ("zoomBounds") and the
        focus (on, inverted, untransposed band, stereo positions) from the host's document, and starts a
        new pass. A result of an earlier pass that has not yet been delivered is dropped.
        [message thread] Blocks until the running pass notices the request (once per column). */
    void restart();

    /** Stops a running pass and waits for it; nothing of it, nor a result not yet delivered, reaches
        the analysis. [message thread] Blocks as restart does. */
    void stop();

    /** Runs one pass over the snapshot. [spectrogram thread] */
    void run() override;

    /** The stereo-position range the separation selects for a focus range low .. high (−1 left to 1
        right): −1 .. 1 when it is 2 or more wide, else the same width moved inside −1 .. 1.
        [any thread] */
    [[nodiscard]] static juce::Range<double> getSelectionAzimuthRange (double lowAzimuth, double highAzimuth) noexcept;

    /** The lowest fundamental (Hz) searched and selected when the focus is on and not inverted, for the
        focus's low frequency: 1 Hz for 60 Hz or less, else the frequency itself. [any thread] */
    [[nodiscard]] static double getLowestFundamentalForFocus (double lowFrequencyHz) noexcept;

    /** The samples a pass reads for a visible range. */
    struct ReadWindow
    {
        juce::int64 firstSample = 0; ///< first sample read, never negative
        juce::int64 numSamples = 0;  ///< samples read from there (past the song's end: silence)
    };

    /** The read window of the visible range start .. end at `sampleRate` Hz. [any thread] */
    [[nodiscard]] static ReadWindow getReadWindow (juce::RelativeTime start, juce::RelativeTime end, double sampleRate) noexcept;

    /** The time of column `columnIndex` (0 first) of a pass that reads from `firstSample`: the column
        covers the 256 samples that follow it. [any thread] */
    [[nodiscard]] static juce::RelativeTime getColumnTime (juce::int64 firstSample, int columnIndex, double sampleRate) noexcept;

    /** Samples per column. */
    static constexpr int hopSize = 256;
    /** Samples analysed per column. */
    static constexpr int blockSize = 4096;
    /** Peaks at or above this frequency (Hz) are left out. */
    static constexpr float maxPeakFrequencyHz = 3500.0f;

private:
    struct Impl;
    class CopyMessage;

    HighResSpectrogramHost& host;
    std::unique_ptr<Impl> impl;
    // Bumped by every restart and stop; a result carries the value its pass started with and is
    // delivered only while the value is unchanged. Read and written on the message thread only.
    std::uint64_t generation = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HighResSpectrogramProcessor)
    JUCE_DECLARE_NON_COPYABLE (HighResSpectrogramProcessor)
};
} // namespace velmora::Lirado
