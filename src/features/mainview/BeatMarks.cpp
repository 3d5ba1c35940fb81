/*
 * Draws the beat grid over a time range as one-pixel marks, with optional bar shading, bar numbers
 * and a bottom edge. `rebuild` matches the pools of marks, slots and labels to the grid's points;
 * `layout` then places them from right to left and computes the bar rectangles; `paint` fills only
 * the shading, since marks and labels are child components. A grid change needs `rebuild`, while a
 * new range or size needs only `layout`. The pools must match the grid whenever `layout` runs,
 * because it indexes them by point and by bar.
 */
#include "features/mainview/BeatMarks.h"

#include "features/mainview/TimePositionManager.h"

#include "kit/ColoredBox.h"
#include "model/Model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora::Lirado::Features::MainView
{
namespace
{
namespace Colours
{
constexpr int barMark = 0x300000c;
constexpr int quarterMarkFirst = 0x3000011;
constexpr int finerMarkFirst = 0x3000012;
constexpr int quarterMarkSecond = 0x3000012;
constexpr int finerMarkSecond = 0x3000013;
constexpr int bottomEdge = 0x3000012;
constexpr int evenBarShading = 0x3000014;
constexpr int oddBarShading = 0x3000017;
constexpr int barNumberText = 0x300000b;
} // namespace Colours

constexpr int bottomEdgeHeight = 4;

// Palette entries: bar mark, quarter mark, finer marks.
constexpr int firstPalette[] = { Colours::barMark, Colours::quarterMarkFirst, Colours::finerMarkFirst };
constexpr int secondPalette[] = { Colours::barMark, Colours::quarterMarkSecond, Colours::finerMarkSecond };

// The denominator of a mark's height fraction: 1 for bar lines (and points without metric
// position, such as the song's end), 4 for quarters, 8, 16, 32 for the finer levels.
int getLevel (Model::Grid::Point::Type type)
{
    switch (type)
    {
        case Model::Grid::Point::Type::quarter: return 4;
        case Model::Grid::Point::Type::eighth: return 8;
        case Model::Grid::Point::Type::sixteenth: return 16;
        case Model::Grid::Point::Type::thirtysecond: return 32;
        case Model::Grid::Point::Type::none:
        case Model::Grid::Point::Type::downbeat:
        default: return 1;
    }
}
} // namespace

//==============================================================================
BarNumberLabel::BarNumberLabel()
{
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setMinimumHorizontalScale (0.5f);
    label.setJustificationType (juce::Justification::topLeft);
    label.setFont (juce::Font (fontHeight, juce::Font::plain));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

BarNumberLabel::~BarNumberLabel() = default;

void BarNumberLabel::setBarNumber (int number, juce::Colour textColour)
{
    if (number == barNumber)
        return;

    barNumber = number;
    label.setText (juce::String (number), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, textColour);
    resized();
}

void BarNumberLabel::resized()
{
    const auto font = label.getFont();
    // Adding half a pixel before rounding keeps the text from being cut: 13.2 becomes 14, where
    // plain rounding would give 13.
    label.setBounds (2, 2, juce::roundToInt (font.getStringWidthFloat (label.getText()) + 0.5f),
                     juce::roundToInt (font.getHeight()));
}

//==============================================================================
class BeatMarks::Impl : public TimePositionManager,
                        public Model::Grids::Listener,
                        public velmora::ModelPropertyListener
{
public:
    Impl (BeatMarks& ownerToUse, velmora::ApplicationContext& applicationToUse, Options optionsToUse)
        : owner (ownerToUse), application (applicationToUse), model (application.getModel()), options (optionsToUse)
    {
        bottomEdgeLine.setInterceptsMouseClicks (false, false);
        bottomEdgeGradient.setInterceptsMouseClicks (false, false);

        rebuild();

        auto& file = model.getFile();
        listenTo (file.viewState.zoomBoundsPreview);
        listenTo (juce::sendNotificationSync, file.editState.isInCorrectionMode);
        file.grids.addListener (this);
    }

    ~Impl() override
    {
        model.getFile().grids.removeListener (this);
        // This only detaches; the boxes and labels belong to the members below and are destroyed
        // after this body.
        owner.removeAllChildren();
    }

    juce::Range<int> getPixelRange() const override { return { 0, juce::jmax (0, owner.getWidth()) }; }

    juce::Range<juce::RelativeTime> getTimeRange() const override
    {
        return followsZoomBoundsPreview ? model.getFile().viewState.zoomBoundsPreview.get() : explicitTimeRange;
    }

    void gridsChanged() override { rebuild(); }

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& file = model.getFile();

        if (property == file.editState.isInCorrectionMode)
        {
            // Opacity depends on the alpha just set: at 0.5 whatever lies beneath shows through,
            // so the strip must not claim to be opaque.
            owner.setAlpha (file.editState.isInCorrectionMode.get() ? 0.5f : 1.0f);
            updateOpacity();
        }
        else if (property == file.viewState.zoomBoundsPreview && followsZoomBoundsPreview)
            layout (true);
    }

    const Model::Grid& getGrid() const
    {
        // Static, so that the returned reference stays valid when no grid matches; the strip then
        // simply has no marks.
        static const Model::Grid none;

        try
        {
            return model.getFile().grids.getGrid (static_cast<Model::Grid::Resolution> (gridResolution),
                                                  static_cast<Model::Grid::TupletMode> (gridTupletMode), 0, 1);
        }
        catch (const std::out_of_range&)
        {
            return none;
        }
    }

    void rebuild()
    {
        const auto& points = getGrid().getPoints();
        size_t numBars = 0;

        for (const auto& point : points)
            if (point.getType() == Model::Grid::Point::Type::downbeat)
                ++numBars;

        // The children are about to change: none may be destroyed while it is still attached.
        owner.removeAllChildren();

        // Existing boxes are reused and only the shortfall is created; afterwards `marks[i]`
        // belongs to `points[i]`, which `layout` relies on.
        while (marks.size() < points.size())
            marks.push_back (std::make_unique<velmora::ColoredBox>());
        marks.resize (points.size());

        // Kept slots still hold rectangles of the former grid, so the whole strip is repainted
        // below rather than just the changed bars.
        barSlots.resize (numBars);

        while (barNumberLabels.size() < numBars)
            barNumberLabels.push_back (std::make_unique<BarNumberLabel>());
        barNumberLabels.resize (numBars);

        for (auto& mark : marks)
            mark->setInterceptsMouseClicks (false, false);

        layout (false);
        owner.repaint();
    }

    // Attaches and places only what the time range shows. It walks the points backwards, because a
    // bar's right edge is the bar line after it, which is then already known. With
    // `repaintChangedBars` it repaints just the shading that moved; otherwise repainting the
    // shading is left to the caller.
    void layout (bool repaintChangedBars)
    {
        owner.removeAllChildren();

        const auto timeRange = getTimeRange();
        if (timeRange.getStart() == timeRange.getEnd())
        {
            owner.setOpaque (false);
            return;
        }

        auto strip = owner.getLocalBounds();
        if (options.drawBottomEdge)
            strip.setHeight (juce::jmax (0, strip.getHeight() - bottomEdgeHeight));

        const auto& file = model.getFile();
        const auto bpm = file.analysis.tempo.get().getBpm();
        // At 120 bpm, 8 s shown across 800 pixels give 60 * 800 / (120 * 8) = 50 pixels per beat
        // below.
        const auto lengthInSeconds = timeRange.getLength().inSeconds();
        // Without a tempo there are no beats to space: only bar lines are drawn.
        const auto pixelsPerBeat = bpm > 0.0 && lengthInSeconds > 0.0 ? 60.0 * strip.getWidth() / (bpm * lengthInSeconds) : 0.0;

        if (options.drawBottomEdge)
        {
            bottomEdgeLine.setColourIdToPaint (Colours::bottomEdge);
            bottomEdgeLine.setBounds (strip.getX(), strip.getBottom(), strip.getWidth(), 1);
            bottomEdgeGradient.setBounds (strip.getX(), strip.getBottom() + 1, strip.getWidth(), bottomEdgeHeight - 1);
            owner.addAndMakeVisible (bottomEdgeLine);
            owner.addAndMakeVisible (bottomEdgeGradient);
        }

        const auto isQuarterDenominator = file.analysis.timeSignature.get().getDenominator() == 4;
        const auto firstBarNumber = file.analysis.beats.firstBarNumber.get();
        const auto barNumberColour = owner.findColour (Colours::barNumberText);
        const auto& points = getGrid().getPoints();

        // Counts down at each downbeat, so a mark between two bar lines finds the index of its own
        // bar, and -1 before the first downbeat.
        auto barIndex = static_cast<int> (barSlots.size()) - 1;
        auto right = strip.getRight();
        int labelsPlaced = 0;
        int largestBarNumber = 0;

        for (auto pointIndex = static_cast<int> (points.size()) - 1; pointIndex >= 0; --pointIndex)
        {
            const auto& point = points[static_cast<size_t> (pointIndex)];
            const auto ownType = point.getType();
            const auto isDownbeat = ownType == Model::Grid::Point::Type::downbeat;
            auto type = ownType;
            // Outside x/4 meters the marks between bar lines share the colour and height of
            // quarters; `ownType` still decides further down whether there is room for one.
            if (! isQuarterDenominator && ! isDownbeat)
                type = Model::Grid::Point::Type::quarter;

            const auto x = getRoundedXAtTime (point.timestamp);
            auto& mark = *marks[static_cast<size_t> (pointIndex)];
            bool stopAfterThis = false;

            if (point.timestamp >= timeRange.getEnd())
            {
                // A bar that starts at or after the end gets an empty slot, which the shading
                // skips; `right` stays at the strip's edge for the last bar in view.
                if (isDownbeat && barIndex >= 0)
                    barSlots[static_cast<size_t> (barIndex)].setWidth (0);
            }
            else
            {
                const auto& palette = options.shadeBars && (barIndex % 2) != 0 ? secondPalette : firstPalette;
                bool drawMark = true;

                if (isDownbeat && barIndex >= 0)
                {
                    // A bar begun before the range is cut at the strip's edge: a bar line at -30
                    // with `right` at 120 gives a slot from 0, 120 wide.
                    const auto left = juce::jmax (x, strip.getX());
                    auto& slot = barSlots[static_cast<size_t> (barIndex)];
                    const auto previousLeft = slot.getX();
                    const auto hadSlot = ! slot.isEmpty();
                    slot = { left, strip.getY(), right - left, strip.getHeight() };

                    // The shading between the old and the new bar line changed colour.
                    if (repaintChangedBars && options.shadeBars && hadSlot && previousLeft != left)
                        owner.repaint (juce::jmin (previousLeft, left), strip.getY(), std::abs (previousLeft - left), strip.getHeight());

                    if (options.showBarNumbers)
                    {
                        auto& label = *barNumberLabels[static_cast<size_t> (barIndex)];
                        label.setBarNumber (barIndex + firstBarNumber, barNumberColour);
                        // Placed from the true bar line, not the cut one, so the number slides out
                        // of view along with its bar.
                        label.setBounds (x, strip.getY(), juce::jmax (0, right - x), strip.getHeight());
                        owner.addAndMakeVisible (label);
                        ++labelsPlaced;
                        largestBarNumber = juce::jmax (largestBarNumber, std::abs (barIndex + firstBarNumber));
                    }

                    // This bar reaches the left edge, so earlier points have nothing to add and
                    // the walk can end.
                    if (x <= strip.getX())
                        stopAfterThis = true;
                    else
                        right = x;
                }
                else if (! isDownbeat)
                {
                    // A fine mark needs room: at 50 pixels per beat a type is drawn while its mask
                    // is below 33.3. The point's own type is used, not the one substituted for
                    // other meters.
                    drawMark = pixelsPerBeat > 1.5 * Model::Grid::Point::getTypeMask (ownType);
                }

                if (drawMark)
                {
                    const auto colourIndex = type == Model::Grid::Point::Type::downbeat ? 0 : (type == Model::Grid::Point::Type::quarter ? 1 : 2);
                    mark.setColourIdToPaint (palette[colourIndex]);

                    if (options.showBarNumbers)
                    {
                        // Marks stand on the bottom of the strip: in one 40 high a quarter takes
                        // 1/4 + 0.25 = 0.5, top 20 and height 20; an eighth takes 0.375, top 25
                        // and height 15; a bar line takes 1.25 and starts 10 above the strip.
                        const auto fraction = 1.0 / getLevel (type) + 0.25;
                        const auto top = juce::roundToInt (strip.getY() + (1.0 - fraction) * strip.getHeight());
                        const auto height = juce::roundToInt (strip.getY() + fraction * strip.getHeight());
                        mark.setBounds (x, top, 1, height);
                    }
                    else
                    {
                        mark.setBounds (x, strip.getY(), 1, strip.getHeight());
                    }

                    owner.addAndMakeVisible (mark);
                }
            }

            if (isDownbeat)
                --barIndex;

            if (stopAfterThis)
                break;
        }

        if (options.showBarNumbers && labelsPlaced > 0)
        {
            // The widest number shown decides: a bar of a long song can be narrower than its
            // three or four digits while the labels in view are few.
            const auto digits = juce::String (largestBarNumber).length();
            // Measured as zeros, so the result depends on the digit count and not on the
            // particular number: 128 is measured as 000.
            const auto digitsWidth = juce::Font (BarNumberLabel::fontHeight, juce::Font::plain)
                                         .getStringWidthFloat (juce::String::repeatedString ("0", digits));
            // A bar holds as many quarters as the meter's eighths make, not always four.
            const auto quartersPerBar = MusicTheory::getNumEighthNotesInBar (file.analysis.timeSignature.get()) / 2.0;
            // The 2 matches the label's left inset. In 4/4 at 50 pixels per beat a bar is 4 * 50 =
            // 200 wide, in 6/8 it is 3 * 50 = 150.
            const auto visible = quartersPerBar * pixelsPerBeat > digitsWidth + 2.0;

            // Shown or hidden together, so that numbers do not come and go bar by bar.
            for (auto& label : barNumberLabels)
                label->setVisible (visible);
        }

        updateOpacity();
    }

    /** The strip tells the framework that it is opaque while its shading fills every pixel of it
        with opaque colours at full alpha, so that whatever lies beneath is not painted first. */
    void updateOpacity()
    {
        owner.setOpaque (options.shadeBars && ! options.drawBottomEdge && owner.getAlpha() == 1.0f
                         && owner.findColour (Colours::evenBarShading).isOpaque() && owner.findColour (Colours::oddBarShading).isOpaque()
                         && shadingCoversStrip());
    }

    bool shadingCoversStrip() const
    {
        const auto height = owner.getHeight();
        std::vector<juce::Range<int>> spans;

        for (const auto& slot : barSlots)
            if (! slot.isEmpty() && slot.getY() <= 0 && slot.getBottom() >= height)
                spans.emplace_back (slot.getX(), slot.getRight());

        // Sorted by start, the spans need one pass: 0 .. 50, 50 .. 90 and 95 .. 200 fail at the
        // third, as 95 lies beyond the 90 reached.
        std::sort (spans.begin(), spans.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });
        int reached = 0;

        for (const auto& span : spans)
        {
            if (span.getStart() > reached)
                return false;
            reached = juce::jmax (reached, span.getEnd());
        }

        return reached >= owner.getWidth() && height > 0;
    }

    void paint (juce::Graphics& g)
    {
        if (options.shadeBars)
            shading.paint (g, barSlots, owner.getLocalBounds(), owner.findColour (Colours::evenBarShading),
                           owner.findColour (Colours::oddBarShading));
    }

    BeatMarks& owner;
    velmora::ApplicationContext& application;
    Model::Model& model;
    velmora::ColoredBox bottomEdgeLine { 0x9000100 };
    velmora::ColourGradientBox bottomEdgeGradient { juce::Colours::transparentBlack, juce::Colours::black.withAlpha (0.1f), 1, 0 };
    int gridResolution = static_cast<int> (Model::Grid::Resolution::eighth);
    int gridTupletMode = 0;
    // Cleared by the first `setTimeRange` and not set again; from then on `explicitTimeRange` is
    // used.
    bool followsZoomBoundsPreview = true;
    juce::Range<juce::RelativeTime> explicitTimeRange;
    Options options;
    std::vector<std::unique_ptr<velmora::ColoredBox>> marks;
    // One per downbeat, in strip pixels; the parity of the index picks both the shading and the
    // mark palette.
    std::vector<juce::Rectangle<int>> barSlots;
    BarShading shading;
    std::vector<std::unique_ptr<BarNumberLabel>> barNumberLabels;
};

//==============================================================================
bool BarShading::paint (juce::Graphics& g, const std::vector<juce::Rectangle<int>>& slots, juce::Rectangle<int> strip,
                        juce::Colour even, juce::Colour odd, bool mayCopyRows)
{
    const auto clip = g.getClipBounds().getIntersection (strip);

    if (mayCopyRows && paintByRows (g, slots, strip, clip, even, odd))
        return true;

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto& slot = slots[i];
        if (slot.isEmpty() || ! slot.intersects (clip))
            continue;

        // Chosen by position in the vector, so empty slots must stay in it for the colours to hold
        // while zooming.
        g.setColour ((i % 2) != 0 ? odd : even);
        g.fillRect (slot);
    }

    return false;
}

// Paints the shading once into a band at most `bandRows` high and stamps that band down the strip.
// This works because bars are vertical stripes, the same in every row. Each refusal comes before
// `g` is touched, so `paint` can still fill the slots directly.
bool BarShading::paintByRows (juce::Graphics& g, const std::vector<juce::Rectangle<int>>& slots, juce::Rectangle<int> strip,
                              juce::Rectangle<int> clip, juce::Colour even, juce::Colour odd)
{
    // The band has no alpha channel, so the colours must be opaque, and its pixels match the
    // screen's one to one only at scale 1.
    if (clip.isEmpty() || ! even.isOpaque() || ! odd.isOpaque() || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        return false;

    juce::RectangleList<int> covered;
    juce::Range<int> rows;

    for (const auto& slot : slots)
    {
        if (slot.isEmpty() || ! slot.intersects (clip))
            continue;

        const auto slotRows = juce::Range<int> (slot.getY(), slot.getBottom());
        // Slots of different heights or positions would need different rows, which a single band
        // cannot hold.
        if (! covered.isEmpty() && slotRows != rows)
            return false;

        rows = slotRows;
        covered.addWithoutMerging (slot.getIntersection (clip));
    }

    if (covered.isEmpty())
        return false;

    // The band spans the strip's width and the slots' rows up to its height, so that a partial
    // repaint draws into the band of the last paint.
    const auto bandHeight = juce::jmin (rows.getLength(), bandRows);

    // The band is kept between paints while its size fits. New pixels are not cleared; the clip
    // set below keeps columns without a slot off the screen.
    if (! band.isValid() || band.getWidth() != strip.getWidth() || band.getHeight() != bandHeight)
        band = juce::Image (juce::Image::RGB, strip.getWidth(), bandHeight, false, juce::SoftwareImageType());

    {
        juce::Graphics bandGraphics (band);

        for (size_t i = 0; i < slots.size(); ++i)
        {
            const auto& slot = slots[i];
            if (slot.isEmpty() || ! slot.intersects (clip))
                continue;

            bandGraphics.setColour ((i % 2) != 0 ? odd : even);
            bandGraphics.fillRect (slot.getX() - strip.getX(), 0, slot.getWidth(), bandHeight);
        }
    }

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (covered);
    g.setOpacity (1.0f);

    const auto visibleRows = rows.getIntersectionWith ({ clip.getY(), clip.getBottom() });

    // Stamping may start at any row, since the band's rows are alike. For rows 30 to 100 and a
    // band of 16, say, it goes 30, 46, 62, 78, 94; the last overhangs by 10 and the clip cuts it.
    for (auto y = visibleRows.getStart(); y < visibleRows.getEnd(); y += bandHeight)
        g.drawImageAt (band, strip.getX(), y);

    return true;
}

//==============================================================================
BeatMarks::BeatMarks (velmora::ApplicationContext& application, Options options)
{
    setInterceptsMouseClicks (false, false);
    setPaintingIsUnclipped (true);
    // Built last, since its constructor already adds children to this component and sets its
    // opacity.
    impl = std::make_unique<Impl> (*this, application, options);
}

BeatMarks::~BeatMarks()
{
    impl.reset();
}

void BeatMarks::setGrid (int resolution, int tupletMode)
{
    impl->gridResolution = resolution;
    impl->gridTupletMode = tupletMode;
    impl->rebuild();
}

void BeatMarks::setTimeRange (juce::Range<juce::RelativeTime> range, bool repaintChangedBars)
{
    impl->followsZoomBoundsPreview = false;

    if (range == impl->explicitTimeRange)
        return;

    impl->explicitTimeRange = range;
    impl->layout (repaintChangedBars);

    // Without the partial repaint `layout` marks no shading for redrawing, so the whole strip is
    // repainted.
    if (! repaintChangedBars)
        repaint();
}

int BeatMarks::getStripHeight (int base) const
{
    // A base of 30 becomes 34 with the edge, so that `layout` still has 30 left for the marks.
    return impl->options.drawBottomEdge ? base + bottomEdgeHeight : base;
}

const std::vector<juce::Rectangle<int>>& BeatMarks::getBarSlots() const
{
    return impl->barSlots;
}

void BeatMarks::paint (juce::Graphics& g)
{
    impl->paint (g);
}

void BeatMarks::resized()
{
    if (impl != nullptr)
        impl->layout (false);
}
} // namespace velmora::Lirado::Features::MainView
