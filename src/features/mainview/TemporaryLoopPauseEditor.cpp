/*
 * Builds the small popup that switches a pause after each loop pass on or off and picks its
 * length. The show function creates the editor, gives the overlay placer a placement and a hidden
 * callback, and shares one cancelled flag between the cancel button and that callback. The nested
 * Impl owns the child controls, restores them from the view state and writes the resulting pause
 * to the engine state, first while being built and then on each change. Its destructor stores the
 * choice back in the view state. The look-and-feel and button classes above it only draw.
 */
#include "features/mainview/TemporaryLoopPauseEditor.h"

#include "appearance/IconButton.h"
#include "appearance/Icons.h"
#include "kit/ColoredBox.h"
#include "model/Model.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
// These ids are looked up in the default look-and-feel, so they must be registered there before an
// editor is built. JUCE asserts and falls back to black for an id it does not know.
constexpr int backgroundColourId = 0x3000000;
constexpr int highlightedItemColourId = 0x3000002;
constexpr int itemTextColourId = 0x3000005;
constexpr int foregroundColourId = 0x300001d;
// Room on every side of the bubble for the shadow, and at the bottom for the arrow. Placement,
// painting and layout all use it and must agree.
constexpr int border = 5;

juce::Colour schemeColour (int colourId)
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (colourId);
}

juce::Colour darkenedBackground()
{
    return schemeColour (backgroundColourId).darker (0.2f);
}

/** Black or white, whichever stands out against `colour`. */
juce::Colour contrasting (juce::Colour colour)
{
    return colour.getPerceivedBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white;
}

// Maps a stored length to the id of the closest offered one, so a value that is not in the list
// still selects an item. The strict comparison lets the earlier item win a tie: 4 s is 1 s away
// from both 3 s and 5 s and gives id 3, which is 3 s.
int itemIdNearest (juce::RelativeTime stored)
{
    int best = 1;
    double bestDistance = std::numeric_limits<double>::infinity();

    for (size_t i = 0; i < TemporaryLoopPauseEditor::pauseLengths.size(); ++i)
    {
        const auto distance = std::abs (TemporaryLoopPauseEditor::pauseLengths[i].inSeconds() - stored.inSeconds());

        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = static_cast<int> (i) + 1;
        }
    }

    return best;
}

/** The length box and its popup: text drawn by the look-and-feel, a thin tick for the arrow. */
class EditorComboBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Copies the colours at construction because the drawing methods below ask this object, not
    // the default look-and-feel. A further id used there has to join this list, and a later change
    // of the default scheme does not reach an open popup.
    EditorComboBoxLookAndFeel()
    {
        for (const auto id : { backgroundColourId, highlightedItemColourId, itemTextColourId, foregroundColourId })
            setColour (id, schemeColour (id));
    }

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        // Typefaces come from the default look-and-feel so the popup matches the rest of the
        // application. The comparison prevents endless recursion if this object is itself the
        // default.
        auto& fallback = juce::LookAndFeel::getDefaultLookAndFeel();
        return &fallback != this ? fallback.getTypefaceForFont (font) : LookAndFeel_V4::getTypefaceForFont (font);
    }

    // The label gets empty bounds because drawComboBox paints the text itself; otherwise the text
    // would appear twice.
    void positionComboBoxText (juce::ComboBox&, juce::Label& label) override { label.setBounds ({}); }

    void drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box) override
    {
        const bool open = box.isPopupActive();
        auto textColour = juce::Colours::white;

        // Only the open box fills a background and uses bold white text; the closed one leaves
        // what lies behind it visible.
        if (open)
        {
            g.setColour (findColour (backgroundColourId).darker (0.2f));
            g.fillRect (0, 0, width, height);
            g.setFont (juce::Font (18.0f, juce::Font::bold));
        }
        else
        {
            textColour = findColour (foregroundColourId);
            g.setFont (juce::Font (16.0f));
        }

        if (! box.isEnabled())
            textColour = textColour.withMultipliedAlpha (0.2f);

        g.setColour (textColour);
        // The text keeps clear of the arrow: in a box 100 px wide it runs from 12 to 76, and the
        // arrow's column starts at 82. The limits keep the sizes from going negative in a very
        // small box, and below 24 px the text start moves left.
        g.drawFittedText (box.getText(), 12 + juce::jmin (0, width - 24), 0, juce::jmax (0, width - 36), juce::jmax (0, height - 2),
                          juce::Justification::centredLeft, 1);

        // The arrow's 12 px column starts 18 px before the right edge.
        const float column = static_cast<float> (width - 18);
        const float middle = static_cast<float> (height) * 0.5f;
        juce::Path tick;

        // Open, the tick is 12 px wide and points up; closed, it is 6 px wide, centred in the same
        // column, and points down.
        if (open)
        {
            tick.startNewSubPath (column, middle + 2.0f);
            tick.lineTo (column + 6.0f, middle - 2.0f);
            tick.lineTo (column + 12.0f, middle + 2.0f);
        }
        else
        {
            tick.startNewSubPath (column + 3.0f, middle - 1.0f);
            tick.lineTo (column + 6.0f, middle + 1.0f);
            tick.lineTo (column + 9.0f, middle - 1.0f);
        }

        g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
        g.strokePath (tick, juce::PathStrokeType (open ? 2.0f : 1.0f));
    }

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override
    {
        g.fillAll (findColour (backgroundColourId));
        juce::ignoreUnused (width, height);
    }

    // The current length is marked by bold white text instead of a tick mark. Submenu arrows,
    // shortcut texts and icons are not drawn, so an item that needs them would show only its name.
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted, bool isTicked, bool,
                            const juce::String& text, const juce::String&, const juce::Drawable*, const juce::Colour*) override
    {
        if (isHighlighted)
        {
            g.setColour (findColour (highlightedItemColourId));
            g.fillRect (area);
        }

        if (isTicked)
        {
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (18.0f, juce::Font::bold));
        }
        else
        {
            g.setColour (findColour (itemTextColourId));
            g.setFont (juce::Font (18.0f));
        }

        g.drawFittedText (text, area, juce::Justification::centred, 1);
    }

    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight, int& width, int& height) override
    {
        // The base class still works out the width from the text; only its height is replaced.
        LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardHeight, width, height);
        height = 30;
    }
};

/** The pause switch: a flat button filled while on. */
class EditorButton : public juce::TextButton
{
public:
    EditorButton() : juce::TextButton ("pause") {}

    void paintButton (juce::Graphics& g, bool isMouseOver, bool) override
    {
        auto fill = findColour (getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);

        // While the switch is off the fill is transparent black, whose brightness of 0 makes the
        // contrast white, so hovering gives a faint white tint.
        if (isMouseOver)
            fill = fill.interpolatedWith (contrasting (fill), 0.05f);

        g.setColour (fill);
        g.fillRect (getLocalBounds());
        g.setColour (findColour (getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
        g.setFont (juce::Font (19.0f));
        g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1);
    }
};

Appearance::IconButton::Options cancelButtonOptions()
{
    Appearance::IconButton::Options options;
    options.name = "Cancel";
    options.normalSvg = Appearance::ThemeIcons.HamMen1;
    options.secondSvg = nullptr;
    options.normalColourId = -1;
    options.secondColourId = -1;
    // The transparent colour makes the shadow invisible. The radius stays at 1 because JUCE
    // asserts that a shadow's radius is above zero.
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.secondIsHoverImage = false;
    options.justification = juce::Justification::centred;
    return options;
}

/** The cancel button: its background, brightened or darkened a little under the pointer. */
class CancelButton : public Appearance::IconButton
{
public:
    CancelButton() : Appearance::IconButton (cancelButtonOptions()) {}

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override
    {
        auto fill = findColour (getToggleState() ? juce::DrawableButton::backgroundOnColourId : juce::DrawableButton::backgroundColourId);

        if (isMouseOver)
            fill = fill.interpolatedWith (contrasting (fill), 0.1f);

        // The background has to be filled before the base class paints, or it would cover the
        // icon.
        g.setColour (fill);
        g.fillRect (getLocalBounds());
        Appearance::IconButton::paintButton (g, isMouseOver, isButtonDown);
    }
};
} // namespace

// An entry's index plus one is its item id, which the box, itemIdNearest and selectedLength all
// rely on. Use whole seconds, since the item text is rounded: 1.5 s would read "2 sec".
const std::array<juce::RelativeTime, 4> TemporaryLoopPauseEditor::pauseLengths { juce::RelativeTime (1.0), juce::RelativeTime (2.0),
                                                                                  juce::RelativeTime (3.0), juce::RelativeTime (5.0) };

//==============================================================================
class TemporaryLoopPauseEditor::Impl
{
public:
    Impl (TemporaryLoopPauseEditor& editorToUse, velmora::ApplicationContext& applicationToUse,
          std::function<juce::Point<int>()> anchor, std::shared_ptr<bool> cancelledFlag)
        : editor (editorToUse), application (applicationToUse), anchorProvider (std::move (anchor)), cancelled (std::move (cancelledFlag))
    {
        const auto c1 = darkenedBackground();
        const auto c2 = schemeColour (foregroundColourId);

        for (size_t i = 0; i < pauseLengths.size(); ++i)
            pauseLengthBox.addItem (juce::String (juce::roundToInt (pauseLengths[i].inSeconds())) + " sec", static_cast<int> (i) + 1);

        pauseLengthBox.setLookAndFeel (&comboLookAndFeel);
        pauseLengthBox.setColour (juce::ComboBox::textColourId, c2);
        pauseLengthBox.setColour (juce::ComboBox::arrowColourId, c2);

        for (auto* separator : { &separator1, &separator2 })
        {
            separator->setColour (velmora::ColoredBox::defaultColourId, c1);
            separator->setInterceptsMouseClicks (false, false);
        }

        // The click flips the state before onClick runs, so applyPause already reads the new
        // state.
        pauseButton.setClickingTogglesState (true);
        pauseButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        pauseButton.setColour (juce::TextButton::buttonOnColourId, c1);
        pauseButton.setColour (juce::TextButton::textColourOffId, c2);
        pauseButton.setColour (juce::TextButton::textColourOnId, c2);

        cancelButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
        cancelButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);

        // The editor only refers to these children; Impl owns them.
        for (auto* child : std::initializer_list<juce::Component*> { &pauseLengthBox, &separator1, &pauseButton, &separator2, &cancelButton })
            editor.addAndMakeVisible (child);

        // The saved choice is restored silently and then applied once without a gesture. The
        // callbacks are attached afterwards, so only the user's own changes go through them as
        // gestures.
        auto& viewState = application.getModel().getFile().viewState;
        pauseButton.setToggleState (viewState.isPauseAfterLoopEnabled.get(), juce::dontSendNotification);
        pauseLengthBox.setSelectedId (1, juce::dontSendNotification);
        pauseLengthBox.setSelectedId (itemIdNearest (viewState.pauseAfterLoop.get()), juce::dontSendNotification);
        applyPause();

        pauseLengthBox.onChange = [this] { applyPause (true); };
        pauseButton.onClick = [this] { applyPause (true); };
        // The flag must be set before hiding, because the hidden callback reads it to tell a
        // cancel from an ordinary close.
        cancelButton.onClick = [this] {
            *cancelled = true;
            editor.hide (true);
        };
    }

    ~Impl()
    {
        // The box must let go of the look-and-feel before either is destroyed.
        pauseLengthBox.setLookAndFeel (nullptr);
        auto& viewState = application.getModel().getFile().viewState;
        // The length is saved even when the switch is off, unlike in the engine state, which then
        // holds zero. With 3 s chosen and the switch off, the next popup shows 3 s, disabled. This
        // also runs after a cancel.
        viewState.pauseAfterLoop = selectedLength();
        viewState.isPauseAfterLoopEnabled = pauseButton.getToggleState();
    }

    juce::RelativeTime selectedLength() const
    {
        const auto id = pauseLengthBox.getSelectedId();
        // With nothing selected the id is 0, which gives a zero length instead of an index out of
        // range.
        return id >= 1 && id <= static_cast<int> (pauseLengths.size()) ? pauseLengths[static_cast<size_t> (id - 1)] : juce::RelativeTime();
    }

    /** Writes the chosen pause into the engine state. A choice in the popup is a gesture of its own
        (`ownStep`); the pause written as the popup opens belongs to the loop that opened it. */
    void applyPause (bool ownStep = false)
    {
        // The length can be changed only while the switch is on; switched off, a zero pause is
        // written whatever the box shows.
        pauseLengthBox.setEnabled (pauseButton.getToggleState());
        const auto pause = pauseButton.getToggleState() ? selectedLength() : juce::RelativeTime();
        auto& property = application.getModel().getFile().engineState.pauseAfterLoop;

        if (ownStep)
            property.setAsGesture (pause, "Change loop pause");
        else
            property = pause;
    }

    TemporaryLoopPauseEditor& editor;
    velmora::ApplicationContext& application;
    juce::DropShadowEffect shadowEffect;
    // Declared before the box that uses it, so it is destroyed after it.
    EditorComboBoxLookAndFeel comboLookAndFeel;
    std::function<juce::Point<int>()> anchorProvider;
    juce::ComboBox pauseLengthBox;
    velmora::ColoredBox separator1;
    EditorButton pauseButton;
    velmora::ColoredBox separator2;
    CancelButton cancelButton;
    // Shared with the hidden callback, which can therefore read it without needing the editor.
    std::shared_ptr<bool> cancelled;
};

TemporaryLoopPauseEditor::TemporaryLoopPauseEditor (velmora::ApplicationContext& application, std::function<juce::Point<int>()> anchorProvider,
                                                    std::shared_ptr<bool> cancelled)
    : impl (std::make_unique<Impl> (*this, application, std::move (anchorProvider), std::move (cancelled)))
{
    // A radius of 3 plus an offset of 2 downwards fits the 5 px border.
    impl->shadowEffect.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 3, { 0, 2 }));
    setComponentEffect (&impl->shadowEffect);
}

TemporaryLoopPauseEditor::~TemporaryLoopPauseEditor()
{
    // The component holds only a pointer to the effect, which Impl owns, so it is detached first.
    // Destroying Impl then saves the choice.
    setComponentEffect (nullptr);
    impl = nullptr;
}

juce::ComboBox& TemporaryLoopPauseEditor::getPauseLengthBox() { return impl->pauseLengthBox; }
juce::Button& TemporaryLoopPauseEditor::getPauseButton() { return impl->pauseButton; }
juce::Button& TemporaryLoopPauseEditor::getCancelButton() { return impl->cancelButton; }

juce::Rectangle<int> TemporaryLoopPauseEditor::getPlacementOnScreen (juce::Point<int> anchor, juce::Rectangle<int> window)
{
    // For a window at 0, 0 of 1000 x 800 and an anchor at 900, 300, the usable width is 990. The
    // bubble's x is limited from 880 to 770 and its y is 250, giving an overlay at 765, 245 of 230
    // x 50.
    window.setWidth (juce::jmax (0, window.getWidth() - 10));
    // A window no wider than the bubble is handled apart because jlimit needs its lower bound not
    // to exceed the upper one; the bubble then shrinks to the window.
    const int x = window.getWidth() <= bubbleWidth ? window.getX()
                                                   : juce::jlimit (window.getX(), window.getRight() - bubbleWidth, anchor.x - 20);
    const int y = juce::jlimit (window.getY(), window.getY() + juce::jmax (0, window.getHeight() - bubbleHeight), anchor.y - 50);
    return { x - border, y - border, juce::jmin (window.getWidth(), bubbleWidth) + 2 * border,
             juce::jmin (window.getHeight(), bubbleHeight) + 2 * border };
}

float TemporaryLoopPauseEditor::getArrowTipX() const
{
    // The anchor is asked for afresh, so the arrow follows it even where the bubble was pushed
    // aside: anchor 900 with the overlay at 765 gives 135.5.
    const auto anchor = impl->anchorProvider != nullptr ? impl->anchorProvider() : juce::Point<int>();
    return static_cast<float> (anchor.x - getScreenX()) + 0.5f;
}

void TemporaryLoopPauseEditor::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    g.setColour (findColour (backgroundColourId));
    g.fillRect (juce::Rectangle<float> (border, border, juce::jmax (0.0f, w - 2 * border), juce::jmax (0.0f, h - 2 * border)));

    const auto ax = getArrowTipX();
    juce::Path arrow;
    // The tip touches the overlay's bottom edge and the 10 px base sits on the bubble, filling the
    // lower border.
    arrow.addTriangle (ax, h, ax + 5.0f, h - border, ax - 5.0f, h - border);
    g.fillPath (arrow);
}

void TemporaryLoopPauseEditor::resized()
{
    // At full size the inner area is 220 x 40. Margins take 30 px and the separators 2, so 188 px
    // are shared 1.1 : 1.2 : 0.4, about 77, 84 and 28 px. The controls are 28 px high, which with
    // 6 px above and below fills the 40.
    const auto inner = getLocalBounds().reduced (border);
    const auto ih = static_cast<float> (inner.getHeight());
    const juce::FlexItem::Margin m (6.0f, 5.0f, 6.0f, 5.0f);

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.alignItems = juce::FlexBox::AlignItems::center;
    box.items.add (juce::FlexItem (impl->pauseLengthBox).withMargin (m).withFlex (1.1f).withHeight (ih - 12.0f));
    box.items.add (juce::FlexItem (impl->separator1).withWidth (1.0f).withHeight (0.85f * ih));
    box.items.add (juce::FlexItem (impl->pauseButton).withMargin (m).withFlex (1.2f).withHeight (ih - 12.0f));
    box.items.add (juce::FlexItem (impl->separator2).withWidth (1.0f).withHeight (0.85f * ih));
    box.items.add (juce::FlexItem (impl->cancelButton).withMargin (m).withFlex (0.4f).withHeight (ih - 12.0f));
    box.performLayout (inner);
}

velmora::OverlayPlacer::HideToken TemporaryLoopPauseEditor::show (velmora::ApplicationContext& application,
                                                                std::function<juce::Point<int>()> anchorProvider,
                                                                std::function<void (bool cancelled)> onClose,
                                                                const TimelineCalls& calls)
{
    auto& mainWindow = application.getMainWindowComponent();
    auto cancelled = std::make_shared<bool> (false);
    // The constructor is private, so make_unique could not call it. Building the editor already
    // writes the restored pause to the engine state, before the overlay is shown.
    std::unique_ptr<TemporaryLoopPauseEditor> editor (new TemporaryLoopPauseEditor (application, anchorProvider, cancelled));

    velmora::OverlayPlacer::Options options;
    // A press beside the bubble closes it and still does what it was meant for (the next button, a
    // menu): the popup is a side note to the loop, never a dialog that wants an answer.
    options.mode = velmora::OverlayPlacer::dismissOnClickOutside;
    // The provider is captured by copy because placement can be asked for again after this
    // function returns. The safe pointer becomes null if the main window is deleted, and an empty
    // rectangle is then used.
    options.placement = [anchorProvider, window = juce::Component::SafePointer<juce::Component> (&mainWindow)] (const juce::Component&) {
        const auto windowOnScreen = window != nullptr ? window->getScreenBounds() : juce::Rectangle<int>();
        return velmora::OverlayPlacer::Coordinates::onScreen (getPlacementOnScreen (anchorProvider(), windowOnScreen));
    };
    // The flag is still false unless the cancel button set it, so every other way of closing
    // reports false.
    options.onHidden = [cancelled, onClose = std::move (onClose)] {
        if (onClose)
            onClose (*cancelled);
    };

    auto token = velmora::OverlayPlacer::show (std::move (editor), mainWindow, std::move (options));
    calls.callKeepOverlay (token);
    return token;
}
} // namespace velmora::Lirado::Features::MainView
