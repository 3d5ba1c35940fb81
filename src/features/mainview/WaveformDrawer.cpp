#include "features/mainview/WaveformDrawer.h"

#include "dsp/framework/WaveformExtremes.h"
#include "model/Model.h"

#include <cmath>
#include <limits>
#include <vector>

namespace velmora::Lirado::Features::MainView
{
class WaveformDrawer::Impl : private Model::File::Listener
{
public:
    explicit Impl (velmora::ApplicationContext& applicationToUse)
        : application (applicationToUse), model (application.getModel())
    {
        model.getFile().addListener (this);
    }

    ~Impl() { model.getFile().removeListener (this); }

    const juce::Path& buildOutline (juce::Rectangle<int> bounds, juce::Range<juce::RelativeTime> timeRange, bool oneSided)
    {
        points.clear();
        path.clear();

        const auto& analysis = model.getFile().analysis;
        const auto* container = analysis.waveform.get();
        const auto start = timeRange.getStart().inSeconds();
        const auto end = timeRange.getEnd().inSeconds();
        const auto halfWidth = bounds.getWidth() / 2;

        if (container == nullptr || halfWidth <= 0 || bounds.getHeight() <= 0 || ! (end > start) || ! std::isfinite (start)
            || ! std::isfinite (end))
            return path;

        const auto& data = container->getImpl();
        const auto secondsPerValue = static_cast<double> (data.getSamplesPerWaveformSample()) / static_cast<double> (data.getSampleRate());
        const auto numValues = data.getNumWaveformSamples();
        const auto numChannels = data.getNumChannels();

        if (! (secondsPerValue > 0.0) || ! std::isfinite (secondsPerValue) || numValues <= 0 || numChannels <= 0)
            return path;

        const auto& extremes = getExtremes (*container);
        const auto step = juce::jmax (secondsPerValue, (end - start) / static_cast<double> (halfWidth));
        const auto gain = static_cast<double> (analysis.waveformGain);
        const auto x0 = static_cast<double> (bounds.getX());
        const auto y0 = static_cast<double> (bounds.getY());
        const auto width = static_cast<double> (bounds.getWidth());
        const auto height = static_cast<double> (bounds.getHeight());

        // At most one point per step from the first multiple of the step up to the end: a step is
        // never shorter than the range over half the width, so the count follows from the width
        // alone, whatever range a caller passes.
        const auto maxPoints = static_cast<size_t> (halfWidth) + 3;
        if (points.capacity() < maxPoints)
            points.reserve (maxPoints);

        // The first multiple of the step not after the start. Steps are counted, not summed, and
        // both ends allow for the rounding of a decimal step (10 s is a multiple of 0.01 s even
        // though the remainder of their binary forms is almost a whole step).
        const auto tolerance = 1.0e-9;
        const auto firstStep = std::floor (start / step + tolerance);
        // The summary is walked in units of stored values: a step covers the values from its start
        // rounded to the nearest index up to its end rounded, minus one; a step reaching past the
        // last value ends the walk.
        const auto stepInValues = step / secondsPerValue;

        for (auto stepIndex = firstStep; points.size() < maxPoints; stepIndex += 1.0)
        {
            const auto t = stepIndex * step;
            if (! (t < end - tolerance * step))
                break;

            const auto position = t / secondsPerValue;
            if (! (position >= 0.0) || ! (stepInValues >= 1.0 - 1.0e-9))
                break;

            const auto first = static_cast<int> (std::floor (position + 0.5));
            const auto lastIndex = std::floor (position + stepInValues + 0.5) - 1.0;
            if (! (lastIndex < static_cast<double> (numValues)))
                break;

            const auto last = juce::jmax (first, static_cast<int> (lastIndex));
            auto lowest = std::numeric_limits<float>::max();
            auto highest = -std::numeric_limits<float>::max();
            extremes.find (first, last, lowest, highest);

            const auto x = x0 + width * (t - start) / (end - start);
            Point point;
            point.x = static_cast<float> (x);

            if (oneSided)
            {
                point.top = static_cast<float> (y0 + height * (1.0 - highest * gain));
                point.bottom = static_cast<float> (y0 + height);
            }
            else
            {
                point.top = static_cast<float> (y0 + height * (1.0 - highest * gain) * 0.5);
                point.bottom = static_cast<float> (y0 + height * (1.0 - lowest * gain) * 0.5);
            }

            points.push_back (point);
        }

        if (points.empty())
            return path;

        // Start, one line per point and side, close.
        path.preallocateSpace (static_cast<int> (points.size()) * 6 + 8);
        const auto baseline = oneSided ? bounds.getY() + bounds.getHeight() : bounds.getY() + bounds.getHeight() / 2;
        path.startNewSubPath (static_cast<float> (bounds.getX()), static_cast<float> (baseline));

        for (const auto& point : points)
            path.lineTo (point.x, point.top);

        for (auto it = points.rbegin(); it != points.rend(); ++it)
            path.lineTo (it->x, it->bottom);

        path.closeSubPath();
        return path;
    }

    /** The extremes levels of `container`: those the analysis built with it, else ones of our own,
        built here once per summary (a summary set without them, as in tests). */
    const WaveformExtremes& getExtremes (const WaveformContainer& container)
    {
        const auto& stored = model.getFile().analysis.waveformExtremes;

        if (stored != nullptr && &stored->getContainer() == &container)
            return *stored;

        if (ownExtremes == nullptr || &ownExtremes->getContainer() != &container || ownExtremesValues != container.getImpl().getNumWaveformSamples())
        {
            ownExtremes = std::make_unique<WaveformExtremes> (container);
            ownExtremesValues = container.getImpl().getNumWaveformSamples();
        }

        return *ownExtremes;
    }

    // A new summary may take the address of one that went with the song before it.
    void loadStateChanged (Model::File::State) override { ownExtremes.reset(); }

    velmora::ApplicationContext& application;
    Model::Model& model;
    std::vector<Point> points;
    juce::Path path;
    std::unique_ptr<WaveformExtremes> ownExtremes;
    int ownExtremesValues = 0;
};

WaveformDrawer::WaveformDrawer (velmora::ApplicationContext& application)
    : impl (std::make_unique<Impl> (application))
{
}

WaveformDrawer::~WaveformDrawer() = default;

void WaveformDrawer::draw (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Range<juce::RelativeTime> timeRange,
                           juce::Colour bottomColour, juce::Colour topColour, bool oneSided)
{
    const auto& outline = impl->buildOutline (bounds, timeRange, oneSided);
    if (outline.isEmpty())
        return;

    // The gradient only changes from row to row, so each row inside the outline is filled with its
    // own solid colour: the same picture as a vertical gradient fill, at the cost of solid fills.
    const auto height = static_cast<float> (bounds.getHeight());
    const auto rows = outline.getBounds().getSmallestIntegerContainer().getIntersection (g.getClipBounds());
    if (rows.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (outline);

    // Neighbouring rows often get the same colour; they are filled together, which clips the
    // outline once for the run instead of once per row.
    const auto colourOfRow = [&] (int y)
    { return topColour.interpolatedWith (bottomColour, juce::jlimit (0.0f, 1.0f, static_cast<float> (y) / height)); };

    for (int y = rows.getY(); y < rows.getBottom();)
    {
        const auto colour = colourOfRow (y);
        auto end = y + 1;
        while (end < rows.getBottom() && colourOfRow (end) == colour)
            ++end;

        g.setColour (colour);
        g.fillRect (rows.getX(), y, rows.getWidth(), end - y);
        y = end;
    }
}

const juce::Path& WaveformDrawer::buildOutline (juce::Rectangle<int> bounds, juce::Range<juce::RelativeTime> timeRange, bool oneSided)
{
    return impl->buildOutline (bounds, timeRange, oneSided);
}

const std::vector<WaveformDrawer::Point>& WaveformDrawer::getPoints() const noexcept
{
    return impl->points;
}
} // namespace velmora::Lirado::Features::MainView
