#pragma once

#include "features/chordlane/ChordLaneActions.h"
#include "features/mainview/TemporaryLoopMarkers.h"
#include "features/mainview/TimePositionManager.h"
#include "kit/ApplicationContext.h"
#include "model/Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::Lirado::Features::MainView
{
class BeatMarks;

/** The symbol of one chord in the scrolling chords, in white over the band that its owner paints.
    Painted into a cached image; takes no clicks. The text is fitted one message-loop turn after a
    change of size, chord, key or transposition. [message thread] */
class SimpleChordLabel : public juce::Component
{
public:
    SimpleChordLabel (Model::File& file, Model::Chord& chord);
    ~SimpleChordLabel() override;

    /** The model chord shown. */
    Model::Chord& getChord() const noexcept { return chord; }

    /** The chord's band in the owner: from its start (or the left edge) to the next chord's start
        (or the right edge); empty while the chord is outside the window. */
    juce::Rectangle<int> getTarget() const noexcept { return target; }
    /** Sets the band (owner coordinates). */
    void setTarget (juce::Rectangle<int> newTarget) noexcept { target = newTarget; }
    /** Sets the band's width only (0: out of the window). */
    void setTargetWidth (int width) noexcept { target.setWidth (width); }

    /** True once the chord is over. */
    bool isPassed() const noexcept { return passed; }
    /** Sets the passed state; the owner repaints the band. */
    void setPassed (bool isOver) noexcept { passed = isOver; }

    /** Takes `newFont` when `force`, or when it differs from the current font while the label's
        width differs from its band's; then measures the short symbol in it. */
    void setFont (const juce::Font& newFont, bool force);
    /** The font of the symbol. */
    const juce::Font& getFont() const noexcept { return font; }

    /** Width of the short symbol in the font, plus 1, in pixels. */
    int getTextWidth() const noexcept { return textWidth; }

    /** Fits the symbol to the band's width one message-loop turn later (short symbol, root with
        "m", or the root alone); with `force` the font is measured again first. */
    void requestTextUpdate (bool force);

    /** The symbol shown (empty until the first fitting has run). */
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    MusicTheory::Chord getTransposedChord() const;

    Model::Chord& chord;
    juce::Rectangle<int> target;
    bool passed = false;
    Model::File& file;
    juce::String text;
    juce::Font font;
    int textWidth = 0;
    int fittedWidth = 0;

    JUCE_DECLARE_NON_COPYABLE (SimpleChordLabel)
};

/** The chord display of the chord lane while the song plays in a scrolling chord-bar mode: every
    chord fills the space up to the next chord as a coloured band with its symbol, under a strip of
    bar numbers. The window is at most 10 s long and slides with the play position so that the
    position keeps its place relative to the loop view; a band that starts before the window (the
    sounding chord's or one that is over) keeps its symbol at the left edge, and chords that are
    over are faded. A click edits the chord under it (a second click
    on the edited chord stops editing); a click before the first chord moves the play position. A
    drag that starts on the bar numbers and spans at least `minLoopWidth` pixels makes the times it
    spans the temporary loop instead, as a drag on the loop view's bar numbers does.
    Follows the play position only while showing. [message thread] */
class ScrollingChords : public juce::Component,
                        public TimePositionManager,
                        public Model::File::Listener
{
public:
    /** Longest window, in seconds. */
    static constexpr double maxWindowSeconds = 10.0;
    /** Height of the bar-number strip, in pixels. */
    static constexpr int barNumbersHeight = 20;
    /** Shortest drag across the bar numbers that makes a temporary loop, in pixels: as many strip
        heights as on the loop view's strip. */
    static constexpr int minLoopWidth = static_cast<int> (TemporaryLoopMarkers::minimumLoopInStripHeights * barNumbersHeight + 0.5);

    /** A view of `application`'s song that calls `actions` on clicks; it shows the open song at
        once and each song opened later. [allocates] */
    ScrollingChords (velmora::ApplicationContext& application, const ChordLaneActions& actions);
    ~ScrollingChords() override;

    /** 68 px in the XL mode, else 52 px; 0 while no song is open. */
    int getPreferredHeight() const;

    juce::Range<int> getPixelRange() const override;
    /** The scrolling window; empty when the loop view's span is empty. */
    juce::Range<juce::RelativeTime> getTimeRange() const override;

    /** The labels, earliest chord first (empty while no song is open). */
    std::vector<SimpleChordLabel*> getLabels() const;
    /** The bar-number strip, or null while no song is open. */
    BeatMarks* getBarNumbers() const;

    /** Lays the bands out for the play position `position`, as a position report of the engine
        does. Nothing happens while no song is open. */
    void updatePosition (juce::RelativeTime position);

    void fileClosing() override;
    void fileOpened() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
    velmora::ApplicationContext& application;
    Model::Model& model;
    const ChordLaneActions& actions;
    /** Where a press on the bar numbers went down (x and time), until its release. */
    std::optional<std::pair<int, juce::RelativeTime>> barNumbersPress;

    JUCE_DECLARE_NON_COPYABLE (ScrollingChords)
};
} // namespace velmora::Lirado::Features::MainView
