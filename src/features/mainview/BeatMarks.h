#pragma once

#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace velmora::Lirado::Features::MainView
{
/** The number of one bar above a bar-number strip: a label buffered to an image, transparent to the
    mouse, touched only when its number changes. [message thread] */
class BarNumberLabel : public juce::Component
{
public:
    /** Font height of the numbers, in pixels. */
    static constexpr float fontHeight = 13.0f;

    BarNumberLabel();
    ~BarNumberLabel() override;

    /** Shows `number` in `textColour`; nothing happens when it shows that number already. */
    void setBarNumber (int number, juce::Colour textColour);

    /** The number shown; -1 before the first setBarNumber. */
    int getBarNumber() const noexcept { return barNumber; }

    /** The label inside. */
    const juce::Label& getLabel() const noexcept { return label; }

    void resized() override;

private:
    juce::Label label;
    int barNumber = -1;
};

/** The alternating shading of whole bars: slot i filled with `even` when i is even, else with `odd`.
    Where every slot inside the clip spans the same rows, both colours are opaque and nothing is
    scaled, every row of the shading is the same: a band of a few rows is shaded once and copied
    down the strip, which costs far less than filling the slots and gives the same pixels. The band
    is kept for the next paint. [message thread] */
class BarShading
{
public:
    /** Paints the `slots` that meet `g`'s clip inside `strip`, copying rows where that gives the
        same pixels and `mayCopyRows` allows it, else filling slot by slot. True when rows were
        copied. */
    bool paint (juce::Graphics& g, const std::vector<juce::Rectangle<int>>& slots, juce::Rectangle<int> strip,
                juce::Colour even, juce::Colour odd, bool mayCopyRows = true);

private:
    bool paintByRows (juce::Graphics& g, const std::vector<juce::Rectangle<int>>& slots, juce::Rectangle<int> strip,
                      juce::Rectangle<int> clip, juce::Colour even, juce::Colour odd);

    static constexpr int bandRows = 16;
    juce::Image band;
};

/** The metric grid of the song across a time-line view: one 1 px mark per grid point (bars, beats,
    and finer subdivisions once they lie more than 6 px apart), optionally a bar number at every bar,
    an edge line at the bottom and alternating shading of whole bars. Each mark, label and edge is a
    child component placed once per layout, so painting costs nothing beyond the children; only the
    shading is painted here. The strip takes no mouse clicks.

    Follows the view state's zoom preview until setTimeRange is called; rebuilds when the grids
    change; dims to half opacity in beat-grid correction mode. [message thread] */
class BeatMarks : public juce::Component
{
public:
    /** What the strip shows. */
    struct Options
    {
        /** A number label per visible bar; marks are shortened by their metric level. */
        bool showBarNumbers = false;
        /** The lowest 4 px hold a 1 px edge line and a 3 px shadow below it. */
        bool drawBottomEdge = false;
        /** The background alternates per bar; marks of odd bars use the second palette. */
        bool shadeBars = false;
    };

    /** A strip reading `application`'s model. Lays out once, then follows the zoom preview, the
        correction mode and the grids. [allocates] */
    BeatMarks (velmora::ApplicationContext& application, Options options);
    ~BeatMarks() override;

    /** Uses the grid of `resolution` (a `Model::Grid::Resolution`) and `tupletMode` (0 straight,
        1 triplets) and rebuilds. */
    void setGrid (int resolution, int tupletMode);

    /** Stops following the zoom preview and shows `range`. With `repaintChangedBars` only the
        shading that moved is repainted, otherwise the whole strip. Nothing happens when `range` is
        the range shown already. */
    void setTimeRange (juce::Range<juce::RelativeTime> range, bool repaintChangedBars);

    /** `base`, plus the 4 px of the bottom edge when it is drawn. */
    int getStripHeight (int base) const;

    /** The shaded slot of every bar, in bar order (empty rectangles for bars never laid out). */
    const std::vector<juce::Rectangle<int>>& getBarSlots() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (BeatMarks)
};
} // namespace velmora::Lirado::Features::MainView
