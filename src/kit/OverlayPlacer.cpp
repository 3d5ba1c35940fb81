/*
 * Lays a container component over a target, keeps the overlay inside it placed, and later takes
 * both down. Both show functions build the container through ContainerAccess; one then applies the
 * placement directly, the other starts the animator. Hide requests from tokens, the overlay, user
 * input or the target's deletion meet in Container::hide, which plays the stored animation
 * backwards or goes straight to finish, where the container deletes itself. The flag
 * hiddenNotified marks that hiding has begun, finished that deletion is due. Tokens reach the
 * container through a shared reference that its destructor clears.
 */
#include "kit/OverlayPlacer.h"

namespace velmora::OverlayPlacer
{
namespace
{
juce::Rectangle<int> toLocalArea (const juce::Component& component, const Coordinates& coordinates)
{
    if (coordinates.space == Coordinates::screen)
        return component.getLocalArea (nullptr, coordinates.area);

    return coordinates.area;
}

bool isAtStartAlpha (float alpha)
{
    return juce::approximatelyEqual (alpha, 1.0f);
}
} // namespace

/** The steps of `show` and `showAnimated` that reach into a container. */
struct ContainerAccess
{
    static Container* createContainer (std::unique_ptr<juce::Component> overlay, juce::Component& target, Options options)
    {
        if (overlay == nullptr)
            return nullptr;

        auto* realTarget = &target;

        if (auto* window = dynamic_cast<juce::ResizableWindow*> (&target))
        {
            realTarget = window->getContentComponent();

            if (realTarget == nullptr)
                return nullptr;
        }

        // JUCE parents do not own their children, so this raw pointer is released by
        // Container::finish, or by DeletedAtShutdown if that comes first.
        auto* container = new Container (std::move (overlay), std::move (options));
        // Parenting comes first: placement reads the parent, and keyboard focus can only be
        // grabbed by a component that is showing.
        realTarget->addAndMakeVisible (container);
        container->followTarget (*realTarget);

        container->setAlwaysOnTop (true);
        container->setWantsKeyboardFocus (true);
        container->grabKeyboardFocus();

        container->addAndMakeVisible (container->overlay.get());
        container->connectOverlayBase();
        return container;
    }

    // Sends the overlay from its start bounds to its placement. With a placed area of (100, 50,
    // 200, 80), an offset of (0, 20) and a start size of (100, 40), it starts at (100, 70, 100,
    // 40); a zero start size would keep 200 by 80.
    static void startShowAnimation (Container& container, const Animation& animation)
    {
        auto& overlay = *container.overlay;
        auto* parent = container.getParentComponent();
        const auto placed = parent != nullptr ? container.options.placement (*parent) : Coordinates {};

        auto start = placed.area + animation.startOffset;

        if (! animation.startSize.isZero())
            start.setSize (animation.startSize.width, animation.startSize.height);

        if (parent != nullptr)
        {
            container.setBounds (parent->getLocalBounds());
            start = toLocalArea (*parent, { start, placed.space });
        }

        overlay.setBounds (start);
        // Kept for hide, which plays it backwards. After a plain show the default record stays, so
        // hide finds nothing to animate.
        container.animation = animation;

        const auto target = parent != nullptr ? container.options.getPlacementInTarget (*parent) : placed.area;
        container.animator.animateComponent (&overlay, target, animation.shownAlpha, animation.durationMs,
                                             animation.useProxyComponent, animation.startSpeed, animation.endSpeed);
    }
};

//==============================================================================
juce::Rectangle<int> Options::getPlacementInTarget (const juce::Component& component) const
{
    if (! placement)
        return {};

    return toLocalArea (component, placement (component));
}

//==============================================================================
HideToken::HideToken (juce::ReferenceCountedObjectPtr<ContainerReference> referenceToUse) noexcept
    : reference (std::move (referenceToUse))
{
}

void HideToken::hide (bool async, bool immediately) const
{
    if (reference != nullptr && reference->container != nullptr)
        reference->container->hide (async, immediately);
}

juce::Component* HideToken::getOverlay() const
{
    if (reference != nullptr && reference->container != nullptr)
        return reference->container->getOverlay();

    return nullptr;
}

//==============================================================================
void Overlay::hide (bool async)
{
    container.hide (async, false);
}

void Overlay::updatePlacement()
{
    if (container.reference != nullptr && container.reference->container != nullptr)
        container.reference->container->updatePlacement();
}

//==============================================================================
struct Container::OutsidePressWatcher : public juce::MouseListener
{
    explicit OutsidePressWatcher (Container& containerToTell) : container (containerToTell)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }

    ~OutsidePressWatcher() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

    void mouseDown (const juce::MouseEvent& event) override
    {
        // The component under the pointer has had the press already: the popup only gets out of the way.
        if (! container.isPressOutside (event))
            return;

        if (container.options.dismissFilter && ! container.options.dismissFilter (&event, nullptr))
            return;

        // Hiding has to be asynchronous: deleting the container here would also destroy this
        // watcher while its callback runs.
        container.hide (true, false);
    }

    Container& container;
};

Container::Container (std::unique_ptr<juce::Component> overlayToOwn, Options optionsToUse)
    : overlay (std::move (overlayToOwn)),
      options (std::move (optionsToUse))
{
    // Clicks pass through the container itself but still reach its children, so the overlay stays
    // usable. Modal mode keeps the default and catches backdrop clicks.
    if (options.mode == passThrough || options.mode == dismissOnClickOutside)
        setInterceptsMouseClicks (false, true);

    if (options.mode == dismissOnClickOutside)
        outsidePressWatcher = std::make_unique<OutsidePressWatcher> (*this);
}

bool Container::isPressOutside (const juce::MouseEvent& event) const
{
    auto* pressed = event.eventComponent;

    if (pressed == nullptr || finished || hiddenNotified)
        return false;

    if (pressed == overlay.get() || overlay->isParentOf (pressed))
        return false;

    // A menu the popup opened lives in a window of its own, as does another program window.
    return pressed->getTopLevelComponent() == getTopLevelComponent();
}

// Callbacks are cut off before anything is torn down: first the press watcher and the animator's
// messages, then the target, then the tokens. The overlay goes last, so a token used from its
// destructor finds a null container instead of one half destroyed.
Container::~Container()
{
    outsidePressWatcher.reset();
    animator.removeChangeListener (this);
    animator.cancelAllAnimations (false);

    if (auto* target = followedTarget.getComponent())
        target->removeComponentListener (this);

    if (reference != nullptr)
    {
        reference->container = nullptr;
        reference = nullptr;
    }

    overlay.reset();
}

HideToken Container::getHideToken()
{
    if (reference == nullptr)
    {
        reference = new ContainerReference();
        reference->container = this;
    }

    return HideToken (reference);
}

void Container::followTarget (juce::Component& target)
{
    followedTarget = &target;
    target.addComponentListener (this);
}

void Container::connectOverlayBase()
{
    if (auto* overlayBase = dynamic_cast<Overlay*> (overlay.get()))
        overlayBase->container = getHideToken();
}

void Container::applyPlacement (const Coordinates& coordinates)
{
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // The container starts at the parent's local origin, so an area in parent coordinates is also
    // right for its child, the overlay.
    setBounds (parent->getLocalBounds());
    overlay->setBounds (toLocalArea (*parent, coordinates));
}

void Container::updatePlacement()
{
    // Once hiding has begun the hide animation owns the overlay's bounds.
    if (hiddenNotified || finished)
        return;

    auto* parent = getParentComponent();

    if (! options.placement || parent == nullptr)
    {
        hide (true, false);
        return;
    }

    applyPlacement (options.placement (*parent));
}

void Container::hide (bool async, bool immediately)
{
    if (finished)
        return;

    const auto currentBounds = overlay->getBounds();
    const auto sizeUnchanged = animation.startSize.isZero()
                               || (animation.startSize.width == currentBounds.getWidth()
                                   && animation.startSize.height == currentBounds.getHeight());

    // Only this path uses async; an animated hide ends in finish (true) whatever was passed. With
    // async false the container is gone when finish returns, so no member may be used after it.
    if (immediately || (isAtStartAlpha (animation.startAlpha) && animation.startOffset.isOrigin() && sizeUnchanged))
    {
        finish (async);
        return;
    }

    notifyHidden();

    auto end = currentBounds + animation.startOffset;

    if (! animation.startSize.isZero())
        end.setSize (animation.startSize.width, animation.startSize.height);

    // Listening starts only here, so that the end of the show animation is not taken for the end
    // of hiding.
    animator.addChangeListener (this);
    animator.animateComponent (overlay.get(), end, animation.startAlpha, animation.durationMs,
                               animation.useProxyComponent, animation.startSpeed, animation.endSpeed);
}

void Container::notifyHidden()
{
    if (hiddenNotified)
        return;

    hiddenNotified = true;

    if (options.onHidden)
        options.onHidden();
}

void Container::finish (bool async)
{
    if (finished)
        return;

    // Set before notifyHidden, so a hide called from onHidden is ignored and cannot delete the
    // container twice.
    finished = true;
    notifyHidden();

    if (async)
    {
        // The safe pointer turns null if the container dies before the message arrives, for
        // instance at shutdown; deleting null does nothing.
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<Container> (this)] {
            delete safeThis.getComponent();
        });
        return;
    }

    const juce::MessageManagerLock lock;
    delete this;
}

void Container::paint (juce::Graphics& g)
{
    if (options.backdropPainter)
        options.backdropPainter (*this, g);
}

void Container::mouseUp (const juce::MouseEvent& event)
{
    if (options.mode != modal || event.eventComponent != this)
        return;

    if (options.dismissFilter && ! options.dismissFilter (&event, nullptr))
        return;

    hide (true, false);
}

// Returning false lets JUCE offer the key to the parent component; true consumes it, which happens
// only when the key dismisses the overlay.
bool Container::keyPressed (const juce::KeyPress& key)
{
    if (options.mode != modal && options.mode != dismissOnClickOutside)
        return false;

    const auto dismiss = options.dismissFilter ? options.dismissFilter (nullptr, &key)
                                               : key.getKeyCode() == juce::KeyPress::escapeKey;

    if (! dismiss)
        return false;

    hide (true, false);
    return true;
}

// A move without a resize matters too: an area given in screen coordinates gets a new local
// position when the target moves.
void Container::componentMovedOrResized (juce::Component&, bool, bool)
{
    updatePlacement();
}

void Container::componentBeingDeleted (juce::Component& component)
{
    // The target takes the container off its children as it goes; the overlay goes with it.
    component.removeComponentListener (this);
    followedTarget = nullptr;
    // Immediate, so no animation runs over a target that is going away; asynchronous, as that
    // target is still in the middle of its destructor.
    hide (true, true);
}

// The animator broadcasts when animation starts as well as when it stops, so the check lets only
// the stop finish the container.
void Container::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! animator.isAnimating())
        finish (true);
}

//==============================================================================
HideToken show (std::unique_ptr<juce::Component> overlay, juce::Component& target, Options options)
{
    auto* container = ContainerAccess::createContainer (std::move (overlay), target, std::move (options));

    if (container == nullptr)
        return {};

    // Without a placement this already schedules the deletion, but asynchronously, so the
    // container is still there for the token below.
    container->updatePlacement();
    return container->getHideToken();
}

HideToken showAnimated (std::unique_ptr<juce::Component> overlay, juce::Component& target, Options options,
                        const Animation& animation)
{
    // Applied before the container makes the overlay visible, so it cannot flash at its full alpha
    // first.
    if (overlay != nullptr)
        overlay->setAlpha (animation.startAlpha);

    auto* container = ContainerAccess::createContainer (std::move (overlay), target, std::move (options));

    if (container == nullptr)
        return {};

    ContainerAccess::startShowAnimation (*container, animation);
    return container->getHideToken();
}
} // namespace velmora::OverlayPlacer
