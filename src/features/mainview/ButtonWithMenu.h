#pragma once

#include "appearance/IconButton.h"
#include "kit/OverlayPlacer.h"
#include "kit/TouchGestureRecognizer.h"

#include <memory>

namespace velmora::Lirado::Features::MainView
{
/** A control of the play bar with a main button and a small options menu: a tap runs the main
    button's command; a right click, a long press or a click on the chevron under the icon opens the
    menu just beside the control, as a modal overlay of the window. While the menu is open the
    control shows a highlight square and the chevron points up. Subclasses supply the main button,
    the menu and where it goes. [message thread] */
class ButtonWithMenu : public juce::Component, public velmora::TouchGestureRecognizer::Listener
{
public:
    /** The base of every menu panel: paints its bounds in the application background (colour id
        0x3000000) and casts a soft shadow. */
    class Menu : public juce::Component
    {
    public:
        Menu();
        ~Menu() override;

        void paint (juce::Graphics& g) override;

    private:
        juce::DropShadower shadower;
    };

    /** Menu placements returned by `getMenuPlacement`. */
    enum Placement
    {
        /** Above the control, right edges aligned. */
        placeAbove = 0,
        /** Left of the control, bottom edges aligned. */
        placeLeft = 1
    };

    /** Name of the chevron button; `getTooltipInfo` never describes the control by it. */
    static constexpr const char* expandCollapseButtonName = "ExpandCollapse";

    /** Adds the chevron and the gesture handling. [allocates] */
    ButtonWithMenu();
    /** Hides a menu that is still open. */
    ~ButtonWithMenu() override;

    /** The main button: a child that the subclass owns. It is added (above the chevron, ignoring
        clicks itself) when the control is first shown or hidden. */
    virtual juce::Component& getMainComponent() = 0;
    /** A new menu panel; the overlay takes ownership. */
    virtual std::unique_ptr<Menu> createMenu() = 0;
    /** Whether the menu may open now. */
    virtual bool canOpenMenu() = 0;
    /** The menu's size, as a rectangle at (0, 0). */
    virtual juce::Rectangle<int> getMenuSize() = 0;
    /** A `Placement`. */
    virtual int getMenuPlacement() = 0;
    /** Receives the token of the menu's overlay after the menu was shown. Does nothing by default. */
    virtual void menuShown (velmora::OverlayPlacer::HideToken token);
    /** Where the chevron sits: by default the right half of the centred square of side = height,
        between 65 % and 80 % of its height (integer arithmetic, truncating). */
    virtual juce::Rectangle<int> getExpandCollapseButtonBounds();

    /** The default chevron bounds for a control of `width` x `height` pixels. */
    static juce::Rectangle<int> getDefaultExpandCollapseButtonBounds (int width, int height);

    /** The menu's screen rectangle for a control at `controlOnScreen` and a menu of `menuSize`:
        placement 0 stands on the control's top edge, right edges aligned; 1 stands left of the
        control, bottom edges aligned. */
    static juce::Rectangle<int> getMenuBoundsOnScreen (juce::Rectangle<int> controlOnScreen, juce::Rectangle<int> menuSize,
                                                       int placement);

    /** Opens the menu over the window that holds the control, unless `canOpenMenu` says no.
        Stays closed when the control is in no window. */
    void openMenu();

    /** True while the menu is shown. */
    bool isMenuOpen() const noexcept { return menuOpen; }

    /** The chevron. */
    juce::Button& getExpandCollapseButton() noexcept { return expandCollapseButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    /** Recogniser side: a long press opens the menu. */
    void longPressed (velmora::TouchGestureRecognizer&) override;
    /** Recogniser side: a right click opens the menu, any other gesture clicks the main button
        (asynchronously). Ignored while the menu is open. */
    void gestureEnded (velmora::TouchGestureRecognizer& recognizer) override;

private:
    void adoptMainComponent();
    void menuHidden();

    Appearance::IconButton expandCollapseButton;
    bool menuOpen = false;
    velmora::TouchGestureRecognizer gestureRecognizer { 1 };
    velmora::OverlayPlacer::HideToken menuToken;

    JUCE_DECLARE_NON_COPYABLE (ButtonWithMenu)
};
} // namespace velmora::Lirado::Features::MainView
