#pragma once

#include "features/mainview/FrequencyPositionManager.h"
#include "features/mainview/TimePositionManager.h"
#include "model/TimedIndexSet.h"
#include "musictheory/FrequencyRatio.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace velmora::Lirado::Model
{
class File;
}

namespace velmora::Lirado::Features::PianoRoll
{
/** The whole song's spectrogram drawn once into an image, 100 px per second and 200 px high over
    the full pitch axis (C1 .. C7), which gesture previews stretch instead of drawing every peak.
    Long songs get fewer pixels per second so that the image never exceeds `maxWidth` pixels
    (64 000 000 bytes): a 60-minute song would take about 288 MB at 100 px/s.

    The object itself is not locked: its owner guards it (the spectrogram view's image lock). The
    rebuild is split so that the slow part runs on a worker without touching the model: the
    message thread takes a `Source` (copies of just the frames that show), a worker renders it,
    the owner installs the result. [see each function] */
class CachedSpectrogramImage
{
public:
    static constexpr int pixelsPerSecond = 100;
    static constexpr int height = 200;
    /** The widest image, in pixels: 80 000 x 200 x 4 bytes = 64 000 000 bytes. */
    static constexpr int maxWidth = 80000;

    /** What a rebuild draws: the song's spectrogram frames (shared, never changed) and its length.
        Safe to hand to another thread. */
    struct Source
    {
        std::shared_ptr<const std::vector<Model::TimedIndexSet>> frames;
        juce::RelativeTime length;
    };

    CachedSpectrogramImage();

    /** The image width for a song of `length`: roundToInt (100 x seconds), at most maxWidth;
        0 (no image) below one pixel. [any thread] */
    static int getWidthForLength (juce::RelativeTime length);

    /** What a rebuild needs from the open song: its length and its frames, shared (a long song's
        frames are not copied on the message thread). [message thread] */
    static Source takeSource (const Model::File& file);

    /** Draws `source` into a new cleared ARGB image, `colour` for the strongest peaks, scaled by the
        reference energy of all frames; of the frames, those that start inside the song and do not end
        on the column of the previous one at the image's scale are drawn (the others draw nothing). A
        null image when the song is shorter than one pixel. [any thread; allocates] */
    static juce::Image render (const Source& source, juce::Colour colour);

    /** Installs a rendered image covering 0 .. `end`. [owner's lock held] */
    void setContent (juce::Image newImage, juce::RelativeTime end);

    /** Rebuilds at once from the open song: takeSource, render, setContent. [message thread] */
    void update (const Model::File& file, juce::Colour colour);

    /** Draws the part of the image that shows `times` and `frequencies` (the pitches heard, which
        the image holds `pitchShift` lower) stretched onto `destination`, with low resampling
        quality. Nothing without an image. [message thread; owner's lock held] */
    void draw (juce::Graphics& g, juce::Rectangle<int> destination, juce::Range<juce::RelativeTime> times,
               juce::Range<MusicTheory::Frequency> frequencies, MusicTheory::FrequencyRatio pitchShift) const;

    /** The image; null before the first rebuild and for songs shorter than a pixel. */
    const juce::Image& getImage() const noexcept { return image; }

    /** The time span the image covers. */
    juce::Range<juce::RelativeTime> getTimeRange() const noexcept { return { start, end }; }

    /** Bytes held by the image's pixels. */
    size_t getImageSizeInBytes() const noexcept;

    /** The image's time axis: 0 .. width over start .. end. */
    const Lirado::TimePositionManager& getTimeAxis() const noexcept { return timeAxis; }

    /** The image's pitch axis: 0 .. 200 over C1 .. C7. */
    const Lirado::FrequencyPositionManager& getFrequencyAxis() const noexcept { return frequencyAxis; }

private:
    struct TimeAxis : Lirado::TimePositionManager
    {
        explicit TimeAxis (const CachedSpectrogramImage& o) : owner (o) {}
        juce::Range<int> getPixelRange() const override { return { 0, owner.image.isNull() ? 0 : owner.image.getWidth() }; }
        juce::Range<juce::RelativeTime> getTimeRange() const override { return owner.getTimeRange(); }
        const CachedSpectrogramImage& owner;
    };

    struct FrequencyAxis : Lirado::FrequencyPositionManager
    {
        juce::Range<int> getPixelRange() const override { return { 0, height }; }
        juce::Range<MusicTheory::Frequency> getFrequencyRange() const override;
        MusicTheory::Frequency getTuningFrequency() const override { return MusicTheory::Frequency (440.0); }
    };

    juce::RelativeTime start, end;
    juce::Image image;
    TimeAxis timeAxis { *this };
    FrequencyAxis frequencyAxis;

    JUCE_DECLARE_NON_COPYABLE (CachedSpectrogramImage)
};
} // namespace velmora::Lirado::Features::PianoRoll
