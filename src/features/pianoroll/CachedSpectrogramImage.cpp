/*
 * Renders a song's pitch energies once into an image of limited width, then stretches any time and
 * frequency window of it into a view without going back to the analysis frames. Data runs from
 * takeSource through render to setContent, and update does the three in one call. Since render
 * works from the Source and the colour alone, the steps can also be run separately. Until an image
 * with pixels is set, draw paints nothing.
 */
#include "CachedSpectrogramImage.h"

#include "PitchEnergies.h"
#include "controllers/PianoRollLimits.h"
#include "model/File.h"

namespace velmora::Lirado::Features::PianoRoll
{
CachedSpectrogramImage::CachedSpectrogramImage() = default;

// Must give the same limits that render passes to drawPitchEnergies, because draw uses this axis
// to find the image row of a frequency.
juce::Range<MusicTheory::Frequency> CachedSpectrogramImage::FrequencyAxis::getFrequencyRange() const
{
    return getPianoRollFrequencyLimits();
}

int CachedSpectrogramImage::getWidthForLength (juce::RelativeTime length)
{
    const auto seconds = length.inSeconds();

    if (! std::isfinite (seconds) || seconds * pixelsPerSecond < 0.5)
        return 0;

    // The cap is tested before rounding, so a huge length never reaches the conversion to int. A
    // longer song is squeezed into maxWidth columns rather than cut off.
    return seconds * pixelsPerSecond >= maxWidth ? maxWidth : juce::jmax (0, juce::roundToInt (seconds * pixelsPerSecond));
}

CachedSpectrogramImage::Source CachedSpectrogramImage::takeSource (const Model::File& file)
{
    return { file.analysis.spectrogram.share(), file.length.get() };
}

juce::Image CachedSpectrogramImage::render (const Source& source, juce::Colour colour)
{
    const auto width = getWidthForLength (source.length);

    if (width < 1)
        return {};

    // Static, so that the reference below can bind to an empty list without copying frames or
    // dangling.
    static const std::vector<Model::TimedIndexSet> noFrames;
    const auto& all = source.frames != nullptr ? *source.frames : noFrames;
    // Taken over all frames, including those dropped below, so thinning them out doesn't change
    // the reference.
    const auto referenceEnergy = computeReferenceEnergy (all);

    // Only frames that start a new column draw anything at the image's scale.
    const juce::Rectangle<int> area (0, 0, width, height);
    const juce::Range<juce::RelativeTime> times { juce::RelativeTime(), source.length };
    std::vector<Model::TimedIndexSet> drawn;
    drawn.reserve ((size_t) width);
    auto previousX = 0;

    for (const auto& frame : all)
    {
        if (frame.start < times.getStart())
            continue;

        // Stopping here relies on the frames being in ascending order of start.
        if (frame.start >= times.getEnd())
            break;

        const auto columnEnd = getColumnEnd (area, times, frame.start + frame.length);

        // If successive frames end at columns 4, 4 and 5, the second is dropped. Frames that end
        // at column 0 are dropped too, as previousX starts there.
        if (columnEnd == previousX)
            continue;

        drawn.push_back (frame);
        previousX = columnEnd;
    }

    juce::Image result (juce::Image::ARGB, width, height, true);
    juce::Graphics g (result);
    drawPitchEnergies (g, result.getBounds(), times, drawn, getPianoRollFrequencyLimits(), 0.0, juce::Colours::white.withAlpha (0.0f), colour,
                       referenceEnergy);
    return result;
}

// The image has to be ARGB, as draw reads its pixels as PixelARGB. Its left edge stands for time
// zero and its right edge for newEnd.
void CachedSpectrogramImage::setContent (juce::Image newImage, juce::RelativeTime newEnd)
{
    image = std::move (newImage);
    start = juce::RelativeTime();
    end = newEnd;
}

void CachedSpectrogramImage::update (const Model::File& file, juce::Colour colour)
{
    auto source = takeSource (file);
    setContent (render (source, colour), source.length);
}

size_t CachedSpectrogramImage::getImageSizeInBytes() const noexcept
{
    if (image.isNull())
        return 0;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    return static_cast<size_t> (pixels.lineStride) * static_cast<size_t> (pixels.height);
}

void CachedSpectrogramImage::draw (juce::Graphics& g, juce::Rectangle<int> destination, juce::Range<juce::RelativeTime> times,
                                   juce::Range<MusicTheory::Frequency> frequencies, MusicTheory::FrequencyRatio pitchShift) const
{
    // Written as a negated comparison so that a NaN ratio is rejected as well, before the
    // divisions below.
    if (image.isNull() || destination.isEmpty() || ! (pitchShift.getValue() > 0.0))
        return;

    const auto xStart = timeAxis.getXAtTime (times.getStart());
    const auto xEnd = timeAxis.getXAtTime (times.getEnd());
    const auto sourceX = std::min (xStart, xEnd);

    // Dividing by the shift looks up the unshifted pitch: with a ratio of 2, a view of 440 to 880
    // Hz reads the rows of 220 to 440 Hz, so the content appears an octave higher.
    const auto yTop = frequencyAxis.getYAtFrequency (frequencies.getEnd() / pitchShift);
    const auto yBottom = frequencyAxis.getYAtFrequency (frequencies.getStart() / pitchShift);
    const auto sourceY = std::min (yTop, yBottom);

    const auto sourceWidth = xEnd - sourceX;
    const auto sourceHeight = yBottom - sourceY;

    // A reversed range also ends here, since taking the minimum above makes its size 0.
    if (! (sourceWidth > 0.0) || ! (sourceHeight > 0.0))
        return;

    // A nearest-neighbour stretch, drawn as one rectangle per run of equal pixels in a row: the
    // image is mostly transparent, so this touches far fewer destination pixels than a transformed
    // image fill of the whole view would.
    const auto scaleX = destination.getWidth() / sourceWidth;
    const auto scaleY = destination.getHeight() / sourceHeight;
    // Sizes are differences of rounded edges, so neighbours meet without gaps or overlaps. At a
    // scale of 1.4, columns 0 to 2 start at 0, 1 and 3 and the next edge is 4, giving widths 1, 2
    // and 1.
    const auto destinationX = [&] (int column) { return destination.getX() + juce::roundToInt ((column - sourceX) * scaleX); };
    const auto destinationY = [&] (int row) { return destination.getY() + juce::roundToInt ((row - sourceY) * scaleY); };

    const auto firstColumn = juce::jmax (0, static_cast<int> (std::floor (sourceX)));
    const auto endColumn = juce::jmin (image.getWidth(), static_cast<int> (std::ceil (xEnd)));
    const auto firstRow = juce::jmax (0, static_cast<int> (std::floor (sourceY)));
    const auto endRow = juce::jmin (image.getHeight(), static_cast<int> (std::ceil (yBottom)));

    const juce::Graphics::ScopedSaveState state (g);
    // Partly visible outer columns and rows are drawn whole and can stick out: with sourceX 10.5
    // and a scale of 4, column 10 starts 2 px left of the destination.
    g.reduceClipRegion (destination);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int row = firstRow; row < endRow; ++row)
    {
        const auto top = destinationY (row);
        const auto rowHeight = destinationY (row + 1) - top;

        // When shrinking, some rows round to no height: at a scale of 0.4, row 0 spans 0 to 0 and
        // is skipped, while row 1 spans 0 to 1.
        if (rowHeight <= 0)
            continue;

        const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (row));

        for (int column = firstColumn; column < endColumn;)
        {
            const auto value = line[column].getNativeARGB();

            if (line[column].getAlpha() == 0)
            {
                ++column;
                continue;
            }

            auto runEnd = column + 1;
            while (runEnd < endColumn && line[runEnd].getNativeARGB() == value)
                ++runEnd;

            auto colour = line[column];
            // Image pixels are stored premultiplied but juce::Colour expects plain components;
            // without this, translucent pixels would come out too dark. It changes only the local
            // copy.
            colour.unpremultiply();
            g.setColour (juce::Colour (colour));
            const auto left = destinationX (column);
            g.fillRect (left, top, destinationX (runEnd) - left, rowHeight);
            column = runEnd;
        }
    }
}
} // namespace velmora::Lirado::Features::PianoRoll
