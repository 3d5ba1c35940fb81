#pragma once

#include "features/mainview/TimePositionManager.h"
#include "kit/ApplicationContext.h"
#include "model/Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace velmora::Lirado::Features::MainView
{
/** The box of one chord in the chord bar: its symbol, shortened to fit, on a background that
    alternates from chord to chord. It is enlarged while its chord plays, marked while it is edited,
    and carries a small chevron that opens the editor. Painted into a cached image; takes no clicks
    when the bar creates it. [message thread] */
class ChordLabel : public juce::Component
{
public:
    /** A label of `chord` with background shade `alternate` (0 or 1). */
    ChordLabel (velmora::ApplicationContext& application, Model::Chord& chord, int alternate);
    ~ChordLabel() override;

    /** The model chord shown. */
    Model::Chord& getChord() const noexcept { return chord; }

    /** From the chord's start to the next chord's start (or the end of the file). */
    juce::Range<juce::RelativeTime> getTimeRange() const noexcept { return timeRange; }
    /** Sets the span; the bar lays the label out afterwards. */
    void setTimeRange (juce::Range<juce::RelativeTime> range) noexcept { timeRange = range; }

    /** Background shade, 0 or 1. */
    int getAlternate() const noexcept { return alternate; }
    /** Sets the shade and repaints when it changed. */
    void setAlternate (int shade);

    /** Fits the transposed chord symbol into the box (formats 1 to 4) and repaints. */
    void updateText();

    /** The hover state (drawn like the edited chord); repaints. */
    void setHovered (bool shouldBeHovered);
    /** Marks the chord being edited (top inner shadow, no chevron); repaints. */
    void setHighlighted (bool shouldBeHighlighted);
    /** True while the chord is being edited. */
    bool isHighlighted() const noexcept { return highlighted; }
    /** True while drawn as hovered. */
    bool isHovered() const noexcept { return hovered; }

    /** Enlarges the label as the playing chord (white text, drop shadow) or returns it to normal. */
    void setExpanded (bool shouldBeExpanded);
    /** True while enlarged as the playing chord. */
    bool isExpanded() const noexcept { return expanded; }

    /** Where the edit chevron is drawn, in label coordinates (also while it is hidden). */
    juce::Rectangle<float> getEditIconBounds() const;

    /** True when the chevron is painted: enabled, not edited, and the song is not playing. */
    bool isEditIconShown() const;

    /** The symbol text shown, its bounds and its font. */
    const juce::String& getText() const noexcept { return text; }
    juce::Rectangle<int> getTextBounds() const noexcept { return textBounds; }
    const juce::Font& getFont() const noexcept { return font; }

    /** The rectangle filled with the background: the local bounds, or, while expanded, 2 px in
        from both sides and 36 px high. */
    juce::Rectangle<int> getBoxBounds() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;

private:
    struct SharedChevron;

    Model::Chord& chord;
    juce::Range<juce::RelativeTime> timeRange;
    int alternate = 0;
    velmora::ApplicationContext& application;
    juce::String text;
    juce::Rectangle<int> textBounds;
    juce::Font font;
    bool expanded = false;
    bool highlighted = false;
    bool hovered = false;
    juce::DropShadowEffect shadow;
    juce::SharedResourcePointer<SharedChevron> chevron;

    JUCE_DECLARE_NON_COPYABLE (ChordLabel)
};

/** The static chord display of the chord lane: a 44 px strip over the loop view in which every
    chord that falls into the visible span shows as a box of at most 64 px at its start. Only the
    visible labels are children; labels cut by an edge are disabled and faded. While the song plays
    in the normal chord-bar mode, the sounding chord is enlarged. The bar takes no clicks: the
    gesture handler of the lane looks labels up through getLabelAt and findLabel.

    Maps time to x over its width for the view state's zoom preview. [message thread] */
class ChordBar : public juce::Component,
                 public TimePositionManager,
                 public Model::File::Listener,
                 public Model::Chords::Listener,
                 public Model::EngineState::Listener,
                 public velmora::ModelPropertyListener
{
public:
    /** Height of the normal boxes, of the edited box and of the enlarged box, and the widest box, in
        pixels. */
    static constexpr int labelHeight = 32;
    static constexpr int highlightedLabelHeight = 36;
    static constexpr int expandedLabelHeight = 44;
    static constexpr int expandedLabelWidth = 72;
    static constexpr int maxLabelWidth = 64;

    /** A bar with a label for every chord of `application`'s model. [allocates] */
    explicit ChordBar (velmora::ApplicationContext& application);
    ~ChordBar() override;

    /** 44 px. */
    int getPreferredHeight() const noexcept { return 44; }

    juce::Range<int> getPixelRange() const override;
    juce::Range<juce::RelativeTime> getTimeRange() const override;

    /** Gives every label its span up to the next chord (the last up to the file's end) and its
        shade, then lays out. */
    void updateLabelRanges();
    /** Makes the labels whose box meets the bar children, disabling the cut ones. */
    void updateVisibleLabels();
    /** Enlarges the label of the chord under the play position while playing. */
    void updateCurrentChordLabel();
    /** Returns the enlarged label to its normal box. */
    void collapseCurrentChordLabel();
    /** Marks `label` (null: none) as the edited chord, 36 px high. */
    void setHighlightedLabel (ChordLabel* label);

    /** The visible label whose bounds contain `point` (bar coordinates), or null. */
    ChordLabel* getLabelAt (juce::Point<int> point) const;
    /** The label of `chord`, or null. */
    ChordLabel* findLabel (const Model::Chord* chord) const;
    /** The enlarged label, or null. */
    ChordLabel* getExpandedLabel() const { return expandedLabel.getComponent(); }
    /** Every label, earliest chord first. */
    std::vector<ChordLabel*> getLabelsInTimeOrder() const;

    /** (x1, 0, min (x2 - x1, 64), height) for the label's span x1 .. x2. */
    juce::Rectangle<int> getBox (const ChordLabel& label, int height) const;

    void resized() override;

    void fileClosing() override;
    void fileOpened() override;

    void chordPropertyChanged (Model::Chord& chord, velmora::ModelPropertySpec& property) override;
    void chordAdded (Model::Chord& chord) override;
    void chordRemoved (Model::Chord& chord) override;
    void chordListChanged() override;
    void chordListReplaced() override;

    void playbackStateChanged (bool isPlaying) override;
    void playPositionChanged (const juce::RelativeTime& position) override;

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

private:
    void addLabel (Model::Chord& chord);
    void addMissingLabels();

    velmora::ApplicationContext& application;
    Model::Model& model;
    std::unordered_map<const Model::Chord*, std::unique_ptr<ChordLabel>> labels;
    juce::Component::SafePointer<ChordLabel> expandedLabel;

    JUCE_DECLARE_NON_COPYABLE (ChordBar)
};
} // namespace velmora::Lirado::Features::MainView
