#pragma once

#include "appearance/TextButtons.h"
#include "features/chordlane/ChordEditing.h"
#include "kit/ColoredBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace velmora::Lirado::Features::MainView::ChordEditor
{
/** The drop-down panel of the chord editor: a column of roots, a column of chord types of up to
    three notes and a column of the larger types. The edited chord's buttons are pressed, buttons that
    fit the song's key are marked, and resting the pointer on a button pre-listens what a click would
    choose. Holds no chord of its own: reads the edit from the controller and writes every choice
    back. [message thread] */
class ChordSelector : public juce::Component,
                      public ChordEditing::Listener,
                      public juce::Button::Listener
{
public:
    /** A selector button: marked when it fits the song's key. */
    class ButtonBase : public Appearance::HoverEffectTextButton
    {
    public:
        using Appearance::HoverEffectTextButton::HoverEffectTextButton;

        /** The button fits the song's key (read by painting only). */
        bool suggested = false;

        void paint (juce::Graphics& g) override;
    };

    /** A button of one root. */
    class RootButton : public ButtonBase
    {
    public:
        explicit RootButton (MusicTheory::PitchClass root);
        const MusicTheory::PitchClass pitchClass;
    };

    /** A button of one chord type. */
    class TypeButton : public ButtonBase
    {
    public:
        explicit TypeButton (MusicTheory::ChordType type);
        const MusicTheory::ChordType chordType;
    };

    /** Radio groups of the roots and of the types. */
    static constexpr int rootGroup = 1;
    static constexpr int typeGroup = 2;

    /** A selector over `controller`'s edit, built from its tables. [allocates] */
    explicit ChordSelector (ChordEditing& controller);
    ~ChordSelector() override;

    const std::vector<std::unique_ptr<RootButton>>& getRootButtons() const noexcept { return rootButtons; }
    const std::vector<std::unique_ptr<TypeButton>>& getTriadButtons() const noexcept { return triadButtons; }
    const std::vector<std::unique_ptr<TypeButton>>& getExtendedButtons() const noexcept { return extendedButtons; }

    /** Runs the pending hover preview now (it normally runs from the message loop). */
    void flushHoverPreview() { hoverUpdater.handleUpdateNowIfNeeded(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    void chordChanged() override;
    void buttonClicked (juce::Button* button) override;

private:
    void updateHoverPreview();
    void updateSelection();
    void updateSuggestions();
    juce::Rectangle<int> getPanelBounds() const;
    const RootButton* getPressedRoot() const;
    const TypeButton* getPressedType() const;

    AsyncUpdaterFunction hoverUpdater;
    ChordEditing& controller;
    juce::DropShadowEffect shadow;
    velmora::ColoredBox firstSeparator { 0x3000004 }, secondSeparator { 0x3000004 };
    std::vector<std::unique_ptr<RootButton>> rootButtons;
    std::vector<std::unique_ptr<TypeButton>> triadButtons;
    std::vector<std::unique_ptr<TypeButton>> extendedButtons;
    const juce::Component* hoveredButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ChordSelector)
};
} // namespace velmora::Lirado::Features::MainView::ChordEditor
