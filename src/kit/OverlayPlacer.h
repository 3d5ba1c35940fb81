#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Shows panels, menus, dialogs and popups above a target component (usually the main window's
    content). Each overlay gets its own transparent, full-size container laid over the target, so
    overlays stack: the newest is on top and takes the keyboard focus. The container keeps the
    overlay placed when the target moves or is resized, optionally animates it in and out, and in
    modal mode dismisses it on a backdrop click or Escape. The caller (or the overlay itself, through
    the `Overlay` base) hides it later through a `HideToken`.
    Everything here runs on the message thread. */
namespace velmora::OverlayPlacer
{
/** Where an overlay goes, as returned by a placement callable. */
struct Coordinates
{
    /** The coordinate space of `area`. */
    enum Space
    {
        target = 0, ///< local coordinates of the target component
        screen = 1  ///< screen coordinates, converted into the target's whenever applied
    };

    /** The overlay's bounds, in `space`. */
    juce::Rectangle<int> area;
    int space = target;

    /** An area in the target's own coordinates. */
    static Coordinates inTarget (juce::Rectangle<int> areaInTarget) noexcept { return { areaInTarget, target }; }

    /** An area in screen coordinates. */
    static Coordinates onScreen (juce::Rectangle<int> areaOnScreen) noexcept { return { areaOnScreen, screen }; }
};

/** How the container treats input outside the overlay. */
enum Mode
{
    /** The container takes no clicks (clicks beside the overlay reach what lies below) and nothing
        dismisses the overlay. */
    passThrough = 0,
    /** The container takes clicks beside the overlay and keys; a mouse-up on the backdrop or Escape
        dismisses the overlay (see `Options::dismissFilter`). */
    modal = 1,
    /** For popups: the container takes no clicks, so a press beside the overlay reaches the component
        under the pointer as it would without the popup, and the same press dismisses the overlay
        (once that component has had it). Keys and `Options::dismissFilter` as in modal mode; presses
        in other windows (a menu the overlay opened, another program window) leave it standing. */
    dismissOnClickOutside = 2
};

/** How an overlay is shown; the container keeps a copy. */
struct Options
{
    /** `passThrough` or `modal`. */
    int mode = passThrough;

    /** Required. Called with the component that the container fills, on show and again on every move
        or resize of that component; returns where the overlay goes. */
    std::function<Coordinates (const juce::Component&)> placement;

    /** Optional, modal and dismiss-on-click-outside modes. Called with (event, nullptr) for a backdrop
        mouse-up (a press beside the overlay) and with (nullptr, key) for a key press; true dismisses.
        When set it replaces the Escape test. */
    std::function<bool (const juce::MouseEvent*, const juce::KeyPress*)> dismissFilter;

    /** Optional. Paints the container's whole area beneath the overlay; without it the backdrop is
        fully transparent. */
    std::function<void (juce::Component&, juce::Graphics&)> backdropPainter;

    /** Optional. Called exactly once, when hiding starts (before any hide animation). */
    std::function<void()> onHidden;

    /** Runs `placement` for `component` and returns the area in `component`'s local coordinates
        (empty without a placement). */
    juce::Rectangle<int> getPlacementInTarget (const juce::Component& component) const;
};

/** The show animation; played backwards on hide. The default record animates nothing. */
struct Animation
{
    /** A width and height in pixels; (0, 0) stands for the placed size. */
    struct Size
    {
        int width = 0;
        int height = 0;

        bool isZero() const noexcept { return width == 0 && height == 0; }
    };

    /** Added to the placed position to give the start position, in pixels. */
    juce::Point<int> startOffset;
    /** The size to start from; (0, 0) keeps the placed size. */
    Size startSize;
    /** The alpha that the overlay reaches when shown. */
    float shownAlpha = 1.0f;
    /** The overlay's alpha before the show animation and after the hide animation. */
    float startAlpha = 1.0f;
    int durationMs = 200;
    /** Passed to the component animator. */
    bool useProxyComponent = false;
    /** The component animator's speed profile. */
    double startSpeed = 1.0;
    double endSpeed = 0.0;
};

class Container;

/** The observer of one container, shared by the tokens and the `Overlay` base; the container clears
    it when it is deleted. Reference counts are atomic. */
struct ContainerReference final : juce::ReferenceCountedObject
{
    Container* container = nullptr;
};

/** Hides an overlay later. Copies observe the same container; a token never keeps it alive. An empty
    token, or one whose container is gone, does nothing. [message thread] */
class HideToken
{
public:
    /** An empty token. */
    HideToken() = default;

    /** Hides the overlay (animated, unless there is nothing to animate or `immediately` is set) and
        deletes its container: posted to the message loop when `async`, else at once. Calls after the
        first are ignored. */
    void hide (bool async, bool immediately = false) const;

    /** The overlay while its container exists, else nullptr. */
    juce::Component* getOverlay() const;

private:
    friend class Container;
    friend class Overlay;
    explicit HideToken (juce::ReferenceCountedObjectPtr<ContainerReference> reference) noexcept;

    juce::ReferenceCountedObjectPtr<ContainerReference> reference;
};

/** Optional second base of an overlay component: it lets the overlay hide itself and re-run its
    placement. Set when the overlay is shown. [message thread] */
class Overlay
{
public:
    /** Hides this overlay (not immediately); does nothing when it is not shown. */
    void hide (bool async);

    /** Re-applies the placement, for overlays whose position depends on more than the target's size;
        does nothing when the overlay is not shown. */
    void updatePlacement();

    /** The token of the container that shows this overlay; empty before it is shown, expired once
        its container is gone. */
    HideToken getHideToken() const { return container; }

private:
    friend class Container;
    HideToken container;
};

/** The transparent, full-size component that holds one overlay above its target. Owns the overlay.
    Created only by `show` and `showAnimated`; deleted when hiding finishes or at shutdown. */
class Container final : public juce::Component,
                        public juce::DeletedAtShutdown,
                        private juce::ComponentListener,
                        private juce::ChangeListener
{
public:
    /** Takes the overlay and a copy of the options; in pass-through and dismiss-on-click-outside
        modes lets clicks through. */
    Container (std::unique_ptr<juce::Component> overlayToOwn, Options optionsToUse);

    /** Stops listening, clears every token and deletes the overlay. */
    ~Container() override;

    /** Starts hiding: plays the hide animation (calling onHidden first) or finishes at once when
        there is nothing to animate or `immediately` is set. Ignored once finished. */
    void hide (bool async, bool immediately);

    /** Re-runs the placement for the parent, or hides (async) when there is no placement or no
        parent. Ignored once hiding. */
    void updatePlacement();

    /** Makes the container cover `parent` and puts the overlay at `coordinates`. */
    void applyPlacement (const Coordinates& coordinates);

    /** The overlay (owned). */
    juce::Component* getOverlay() const noexcept { return overlay.get(); }

    /** A token observing this container. Allocates the shared reference on first use. */
    HideToken getHideToken();

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    friend struct ContainerAccess;

    void followTarget (juce::Component& target);
    void connectOverlayBase();
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    bool isPressOutside (const juce::MouseEvent& event) const;

    void notifyHidden();
    void finish (bool async);

    std::unique_ptr<juce::Component> overlay;
    Options options;
    Animation animation;
    juce::ComponentAnimator animator;
    juce::Component::SafePointer<juce::Component> followedTarget;
    juce::ReferenceCountedObjectPtr<ContainerReference> reference;
    bool hiddenNotified = false;
    bool finished = false;

    // Hears every press in the program, for the dismiss-on-click-outside mode.
    struct OutsidePressWatcher;
    std::unique_ptr<OutsidePressWatcher> outsidePressWatcher;

    JUCE_DECLARE_NON_COPYABLE (Container)
};

/** Shows `overlay` above `target` (above a window's content component when `target` is a window)
    and returns the token that hides it. Takes ownership of the overlay; returns an empty token and
    deletes the overlay when it is null or a window target has no content. Allocates. */
HideToken show (std::unique_ptr<juce::Component> overlay, juce::Component& target, Options options);

/** Like `show`, but the overlay starts at the animation's start position, size and alpha and moves to
    its placement; hiding plays the animation backwards. Allocates. */
HideToken showAnimated (std::unique_ptr<juce::Component> overlay, juce::Component& target, Options options,
                        const Animation& animation);
} // namespace velmora::OverlayPlacer
