#pragma once

#include "appearance/IconButton.h"
#include "features/chordlane/ChordEditing.h"
#include "features/chordlane/ChordSelector.h"
#include "kit/ApplicationContext.h"
#include "kit/ColoredBox.h"
#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace velmora::Lirado::Features::MainView::ChordEditor
{
/** What the opener of the editor tells it. */
struct EditorOptions
{
    /** The edited chord's rectangle on screen; for a new chord a zero-size rectangle at its time's x on
        the chord bar's top edge. */
    std::function<juce::Rectangle<int>()> getChordBounds;
    /** The screen rectangle of the chord lane that shows. */
    std::function<juce::Rectangle<int>()> getChordLaneBounds;
    /** Hands the overlay's token to the main window, which closes it with its other overlays. */
    std::function<void (const velmora::OverlayPlacer::HideToken&)> keepOverlay;
};

/** Draws a drop-down box: `text` left-aligned with a chevron at the right, pointing up and on a dark
    fill while `open`. [message thread, in paint] */
void drawDropDownBox (juce::Graphics& g, juce::Component& component, const juce::String& text, bool open);

/** The drop-down button that shows the edited chord's name and opens the chord selector while it is
    on. [message thread] */
class ChordSelectorButton : public juce::Button,
                            public ChordEditing::Listener
{
public:
    explicit ChordSelectorButton (ChordEditing& controller);
    ~ChordSelectorButton() override;

    /** Shows the edited chord as "Bb min7", or nothing while it has no type. */
    void updateText();

    void chordChanged() override { updateText(); }
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    ChordEditing& controller;
};

/** The filled button that inserts a new chord. [message thread] */
class CreateButton : public juce::TextButton
{
public:
    CreateButton();
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** The close button of the bar. [message thread] */
class CloseButton : public Appearance::IconButton
{
public:
    CloseButton();
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

/** The change-scope box: where else a change applies, from this chord only (1) to everywhere (5).
    Owns its look-and-feel. [message thread] */
class MoreComboBox : public juce::ComboBox
{
public:
    MoreComboBox();
    /** Gives up the look-and-feel before the member that holds it goes. */
    ~MoreComboBox() override;

private:
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        explicit LookAndFeel (MoreComboBox& ownerBox) : owner (ownerBox) {}
        void drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight) override;

    private:
        juce::Colour fromParent (int colourId) const;
        MoreComboBox& owner;
    };

    LookAndFeel lookAndFeel { *this };
};

/** The bar above the edited chord: the chord's name on the selector button, the pre-listen switch,
    the close button, and the change scope with undo (an existing chord) or the create button (a new
    chord). Everything goes through the edit controller. Destroying it ends the edit. [message thread] */
class Editor : public juce::Component,
               public ChordEditing::Listener,
               public juce::Button::Listener,
               public juce::Value::Listener
{
public:
    Editor (ChordEditing& controller, const EditorOptions& options);
    ~Editor() override;

    ChordSelectorButton& getSelectorButton() noexcept { return selectorButton; }
    ChordSelector& getSelector() noexcept { return selector; }
    juce::Button& getUndoButton() noexcept { return undoButton; }
    juce::Button& getPrelistenButton() noexcept { return prelistenButton; }
    juce::Button& getCreateButton() noexcept { return createButton; }
    juce::ComboBox& getScopeBox() noexcept { return scopeBox; }
    juce::Button& getCloseButton() noexcept { return closeButton; }

    /** Runs the pending undo-button refresh now (it normally runs from the message loop). */
    void flushUndoRefresh() { undoUpdater.handleUpdateNowIfNeeded(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    void chordChanged() override { undoUpdater.triggerAsyncUpdate(); }
    void valueChanged (juce::Value&) override { undoUpdater.triggerAsyncUpdate(); }
    void buttonClicked (juce::Button* button) override;

private:
    void updateUndoButton();
    juce::Rectangle<int> getContentBounds() const { return getLocalBounds().reduced (5); }

    std::function<juce::Rectangle<int>()> getChordBounds, getChordLaneBounds;
    AsyncUpdaterFunction undoUpdater;
    ChordEditing& controller;
    juce::Value changeScope;
    std::optional<MusicTheory::Chord> openingChord;
    juce::DropShadowEffect shadow;
    ChordSelectorButton selectorButton;
    ChordSelector selector;
    Appearance::RightBarIconButton undoButton;
    Appearance::RightBarIconButton prelistenButton;
    CreateButton createButton;
    MoreComboBox scopeBox;
    CloseButton closeButton;
    velmora::ColoredBox firstSeparator, secondSeparator;

    friend class Overlay;
    JUCE_DECLARE_NON_COPYABLE (Editor)
};

/** The full-window layer that holds the editor and its selector. Clicks on the chord lane pass
    through to the lane (except where the open selector covers it); a click anywhere else outside the
    editor ends the edit. [message thread] */
class Overlay : public juce::Component
{
public:
    Overlay (velmora::ApplicationContext& application, ChordEditing& controller, const EditorOptions& options);

    Editor& getEditor() noexcept { return editor; }

    void resized() override;
    bool hitTest (int x, int y) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    velmora::ApplicationContext& application;
    ChordEditing& controller;
    EditorOptions options;
    Editor editor;
};

/** Shows the editor over the main window, hands the token to `options.keepOverlay` and returns it;
    the caller hides it when the edit ends. */
velmora::OverlayPlacer::HideToken show (velmora::ApplicationContext& application, ChordEditing& controller,
                                        const EditorOptions& options);
} // namespace velmora::Lirado::Features::MainView::ChordEditor
