/*
 * Runs the open and close cycle of a control that pairs a main button with a pop-up menu. Chevron
 * clicks, long presses and right-button gestures all lead to openMenu, which marks the control as
 * open, gets the panel from the subclass and hands it to the overlay placer. Closing comes back
 * through the overlay's onHidden callback into menuHidden, which undoes the marking. The flag
 * menuOpen ties these together: paint draws the highlight by it, and gestureEnded ignores releases
 * while it is set.
 */
#include "features/mainview/ButtonWithMenu.h"

#include "appearance/HoverEffects.h"
#include "appearance/Icons.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
constexpr int chevronColourId = 0x3000057;
constexpr int chevronOpenColourId = 0x3000002;
constexpr int highlightColourId = 0x3000043;
constexpr int menuBackgroundColourId = 0x3000000;

Appearance::IconButton::Options makeChevronOptions()
{
    Appearance::IconButton::Options options;
    options.name = ButtonWithMenu::expandCollapseButtonName;
    options.normalSvg = Appearance::ThemeIcons.ChevXSdown0;
    options.secondSvg = Appearance::ThemeIcons.ChevXSup1;
    options.normalColourId = chevronColourId;
    options.secondColourId = chevronOpenColourId;
    // A fully transparent colour, so the icon gets no visible shadow.
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.secondIsHoverImage = false;
    options.justification = juce::Justification::centred;
    return options;
}

// Truncating product of a length and a fraction. The doubles 0.65 and 0.2 lie just above the exact
// fractions, so whole products never fall below their integer.
int truncatedFraction (int length, double fraction)
{
    return static_cast<int> (length * fraction);
}
} // namespace

ButtonWithMenu::Menu::Menu() : shadower (juce::DropShadow (juce::Colours::black.withAlpha (0.2f), 4, { 0, 2 }))
{
    // The shadower draws around the panel, outside its bounds, so paint can fill the whole area
    // without leaving a margin.
    shadower.setOwner (this);
}

ButtonWithMenu::Menu::~Menu() = default;

void ButtonWithMenu::Menu::paint (juce::Graphics& g)
{
    g.fillAll (findColour (menuBackgroundColourId));
}

ButtonWithMenu::ButtonWithMenu() : expandCollapseButton (makeChevronOptions())
{
    expandCollapseButton.onClick = [this] { openMenu(); };
    addAndMakeVisible (expandCollapseButton);
    // The flag true also delivers events from child components, so presses on the chevron reach
    // the recogniser too. The main component cannot be added here, because getMainComponent is
    // pure virtual during this constructor; visibilityChanged does it later.
    addMouseListener (&gestureRecognizer, true);
    gestureRecognizer.addListener (this);
    Appearance::setHoverAndDisableStateEffect (*this, true, true, 0.7f);
}

ButtonWithMenu::~ButtonWithMenu()
{
    gestureRecognizer.removeListener (this);
    removeMouseListener (&gestureRecognizer);
    // The overlay's callbacks watch this control, but a menu panel may use what the subclass owns.
    menuToken.hide (false, true);
}

void ButtonWithMenu::menuShown (velmora::OverlayPlacer::HideToken) {}

juce::Rectangle<int> ButtonWithMenu::getExpandCollapseButtonBounds()
{
    return getDefaultExpandCollapseButtonBounds (getWidth(), getHeight());
}

juce::Rectangle<int> ButtonWithMenu::getDefaultExpandCollapseButtonBounds (int width, int height)
{
    // Example for 80 x 64: the square starts at x = 8, halfSide is 32, top is 41 (from 41.6), and
    // the height is 64 - 41 - 12 = 11, giving (40, 41, 32, 11). The jmax calls keep the sizes from
    // going negative.
    const auto side = height;
    const auto squareX = (width - side) / 2;
    const auto squareY = (height - side) / 2;
    const auto halfSide = truncatedFraction (side, 0.5);
    const auto top = truncatedFraction (side, 0.65);
    const auto chevronHeight = juce::jmax (0, juce::jmax (0, side - top) - truncatedFraction (side, 0.2));
    return { squareX + halfSide, squareY + top, juce::jmax (0, side - halfSide), chevronHeight };
}

juce::Rectangle<int> ButtonWithMenu::getMenuBoundsOnScreen (juce::Rectangle<int> control, juce::Rectangle<int> menuSize, int placement)
{
    // Example with a 64 x 64 control at (300, 500) and a 147 x 81 menu: above gives x = 364 - 147
    // = 217, y = 500 - 81 = 419; left gives x = 300 - 147 = 153, y = 564 - 81 = 483. Any placement
    // other than placeLeft counts as above.
    const auto w = menuSize.getWidth();
    const auto h = menuSize.getHeight();

    if (placement == placeLeft)
        return { control.getX() - w, control.getBottom() - h, w, h };

    return { control.getRight() - w, control.getY() - h, w, h };
}

void ButtonWithMenu::openMenu()
{
    if (! canOpenMenu())
        return;

    menuOpen = true;
    // Without dontSendNotification the toggle would count as a click and run onClick, which calls
    // openMenu again.
    expandCollapseButton.setToggleState (true, juce::dontSendNotification);
    repaint();

    // A control outside any window has nothing to show the menu over; it stays closed rather than
    // waiting for a menu that never comes.
    auto* target = getTopLevelComponent();

    // getTopLevelComponent returns the component itself when it has no parent, hence the
    // comparison with this.
    if (target == nullptr || target == this)
    {
        menuHidden();
        return;
    }

    velmora::OverlayPlacer::Options options;
    options.mode = velmora::OverlayPlacer::modal;
    // The callbacks below are held by the overlay and may run after this control is gone, so they
    // reach it through a pointer that turns null on deletion. Size and placement are captured as
    // values; the control's screen position is read afresh on each call.
    juce::Component::SafePointer<ButtonWithMenu> safeThis (this);
    const auto size = getMenuSize();
    const auto placement = getMenuPlacement();
    options.placement = [safeThis, size, placement] (const juce::Component&) {
        const auto control = safeThis != nullptr ? safeThis->getScreenBounds() : juce::Rectangle<int>();
        return velmora::OverlayPlacer::Coordinates::onScreen (getMenuBoundsOnScreen (control, size, placement));
    };
    options.onHidden = [safeThis] {
        if (safeThis != nullptr)
            safeThis->menuHidden();
    };

    menuToken = velmora::OverlayPlacer::show (createMenu(), *target, std::move (options));

    // No overlay came up, so the open marking set above has to be taken back here.
    if (menuToken.getOverlay() == nullptr)
    {
        menuHidden();
        return;
    }

    menuShown (menuToken);
}

void ButtonWithMenu::menuHidden()
{
    expandCollapseButton.setToggleState (false, juce::dontSendNotification);
    menuOpen = false;
    menuToken = {};
    repaint();
}

void ButtonWithMenu::paint (juce::Graphics& g)
{
    if (! menuOpen)
        return;

    const auto side = getHeight();
    g.setColour (findColour (highlightColourId));
    g.fillRect ((getWidth() - side) / 2, 0, side, side);
}

void ButtonWithMenu::resized()
{
    // Until adoptMainComponent has run, the main component is not a child and must not be laid out
    // in this control's coordinates.
    if (auto& main = getMainComponent(); main.getParentComponent() == this)
        main.setBounds (getLocalBounds());

    expandCollapseButton.setBounds (getExpandCollapseButtonBounds());
}

void ButtonWithMenu::visibilityChanged()
{
    adoptMainComponent();
}

void ButtonWithMenu::adoptMainComponent()
{
    auto& main = getMainComponent();

    // Visibility can change many times; a main component that already has a parent is left where
    // it is.
    if (main.getParentComponent() != nullptr)
        return;

    // Above the chevron; every click reaches this control and its recogniser instead.
    addAndMakeVisible (main);
    main.setInterceptsMouseClicks (false, false);
    // Earlier resized calls skipped the main component because it was not yet a child, so its
    // bounds are set now.
    resized();
}

void ButtonWithMenu::longPressed (velmora::TouchGestureRecognizer&)
{
    openMenu();
}

void ButtonWithMenu::gestureEnded (velmora::TouchGestureRecognizer& recognizer)
{
    // The chevron's own click, which opened the menu, arrives before the report of the same release.
    if (menuOpen)
        return;

    const auto state = recognizer.getGestureState (this);

    if (state.mods.isRightButtonDown())
    {
        openMenu();
        return;
    }

    // The main component ignores the mouse, so its click is produced here. A main component that
    // is not a button gets no click.
    if (auto* button = dynamic_cast<juce::Button*> (&getMainComponent()))
        button->triggerClick();
}
} // namespace velmora::Lirado::Features::MainView
