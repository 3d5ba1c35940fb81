#include "app/Views/MainWindow.h"

#include "app/Application.h"
#include "appearance/AppearanceFunctions.h"
#include "app/Views/KeyCommandGate.h"
#include "app/Views/MainMenu.h"
#include "app/Views/MainWindowContent.h"
#include "features/CommandIds.h"
#include "features/CommandUtils.h"
#include "model/Model.h"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

namespace velmora::Lirado::Views
{
namespace
{
constexpr int topBarHeight = 32;
constexpr int mainMenuWidth = 238;
} // namespace

/** Puts the window back where it was asked to be once the window manager has framed it, and keeps it
    with its frame on the display. Placed before it is shown, the window's own position is taken for its
    frame's (the frame's size is not known yet), so every start would put it lower and to the right by
    the frame's top and left. `onFramed` runs once, when the frame is first known or, without a window
    manager, when the check gives up (with an empty frame), and returns where the window belongs with
    that frame around it. */
class FramePlacementCheck : private juce::Timer
{
public:
    using OnFramed = std::function<juce::Rectangle<int> (juce::BorderSize<int> frame)>;

    /** `scale` is the display's: above 1 the window system tells the frame in points cut from its
        pixels, and the shift by it in points rounded from them. */
    FramePlacementCheck (juce::Component& windowToCheck, juce::Rectangle<int> wantedBounds, double scale, OnFramed onFramedToCall)
        : window (windowToCheck), wanted (wantedBounds), target (wantedBounds), displayScale (scale), onFramed (std::move (onFramedToCall))
    {
        startTimer (50);
    }

private:
    void framed (juce::BorderSize<int> frame)
    {
        if (auto call = std::exchange (onFramed, nullptr))
            target = call (frame);
    }

    void timerCallback() override
    {
        if (auto* peer = window.getPeer())
        {
            if (const auto frame = peer->getFrameSizeIfPresent())
            {
                framed (*frame);

                // Only a shift by the frame is ours to undo: the user may have moved it. At a scale
                // above 1 the frame told is up to a point short of the one the window was shifted by,
                // and the shift itself rounded: a shift by up to a point more on each side is the
                // frame's too. The frame may be known before the window manager has moved the window,
                // so the check goes on for a while.
                const auto position = window.getBounds().getPosition();
                const auto covered = MainWindow::coverFrame (*frame, displayScale);
                const auto isShiftedByTheFrame = [&] (juce::Point<int> from)
                {
                    const auto shift = position - from;
                    return shift != juce::Point<int>() && shift.x >= frame->getLeft() && shift.x <= covered.getLeft()
                           && shift.y >= frame->getTop() && shift.y <= covered.getTop();
                };

                if (isShiftedByTheFrame (wanted.getPosition()) || isShiftedByTheFrame (target.getPosition()))
                {
                    window.setBounds (target);
                    stopTimer();
                    return;
                }

                // Where the frame would stand off the display (its title bar above the top, say).
                if (position == wanted.getPosition() && target != wanted && window.getBounds() != target)
                    window.setBounds (target);
            }
        }

        // Without a window manager there is no frame to wait for.
        if (++ticks >= 100)
        {
            stopTimer();
            framed ({});
        }
    }

    juce::Component& window;
    const juce::Rectangle<int> wanted;
    juce::Rectangle<int> target;
    const double displayScale;
    OnFramed onFramed;
    int ticks = 0;
};

/** Keeps the keyboard focus of the main window where its keys belong. While a full-window overlay
    covers the window, the focus that lands behind it (as when the window becomes active again after
    another window or a dialog of the system held the keyboard while the overlay appeared) goes to the
    overlay, which answers Return and Escape. A button of the window outside every overlay never keeps
    the focus (it would take Return, which no table lists): the focus goes to the window's content.
    Inside an overlay the focus stays where it is. [message thread] */
class KeyboardFocusKeeper : private juce::FocusChangeListener,
                            private juce::MouseListener
{
public:
    KeyboardFocusKeeper (juce::ResizableWindow& windowToWatch, KeyCommandGate& gateToAsk)
        : window (windowToWatch), gate (gateToAsk)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        // The clicks into the window and its children, not the whole desktop's: a global mouse
        // listener makes JUCE ask the X server for the pointer ten times a second, and the message
        // thread waits for each answer.
        window.addMouseListener (this, true);
    }

    ~KeyboardFocusKeeper() override
    {
        window.removeMouseListener (this);
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

private:
    // How long after a click into the inactive window the window system's late word that the window is
    // active may still arrive.
    static constexpr double activationWindowMs = 500.0;

    void mouseDown (const juce::MouseEvent& event) override
    {
        // A click into the window while it is not active: the field the click gave the keyboard to is
        // kept for the moment the window hears that it is active (see below).
        if (! inactive || (event.eventComponent != &window && ! window.isParentOf (event.eventComponent)))
            return;

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        clickedFocus = (focused != nullptr && window.isParentOf (focused)) ? focused : nullptr;
        clickedAtMs = juce::Time::getMillisecondCounterHiRes();
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        auto* content = window.getContentComponent();
        auto* peer = window.getPeer();

        // Only while the window holds the keyboard: taking the focus would take the window system's too.
        if (focused == nullptr || content == nullptr || peer == nullptr || ! peer->isFocused()
            || (focused != &window && ! window.isParentOf (focused)))
        {
            inactive = true;
            clickedFocus = nullptr;
            return;
        }

        if (inactive && giveBackTheClickedFocus (focused))
            return;

        for (auto* c = focused; c != nullptr && c != &window; c = c->getParentComponent())
            if (dynamic_cast<velmora::OverlayPlacer::Container*> (c) != nullptr)
                return;

        if (auto* overlay = gate.findCoveringOverlay())
            overlay->grabKeyboardFocus();
        else if (dynamic_cast<juce::Button*> (focused) != nullptr)
            content->grabKeyboardFocus();
    }

    // A click can reach the window before the window system's word that the window is active: the
    // click gives the keyboard to the field under it, and the word that follows makes JUCE hand the
    // keyboard back to what held it when the window was last left, silently, so that the typing goes
    // elsewhere. The field the user clicked gets it back. True when it did.
    bool giveBackTheClickedFocus (juce::Component* focused)
    {
        auto* clicked = clickedFocus.getComponent();
        const auto sinceClickMs = juce::Time::getMillisecondCounterHiRes() - clickedAtMs;

        if (clicked == nullptr)
        {
            // The window became active before any click into it: nothing to give back.
            inactive = false;
            return false;
        }

        if (sinceClickMs > activationWindowMs)
        {
            inactive = false;
            clickedFocus = nullptr;
            return false;
        }

        if (focused == clicked)
            return false; // the word that the window is active may still come

        inactive = false;
        clickedFocus = nullptr;

        if (! clicked->isShowing() || ! clicked->getWantsKeyboardFocus() || dynamic_cast<juce::Button*> (clicked) != nullptr
            || gate.findCoveringOverlay() != nullptr)
            return false;

        clicked->grabKeyboardFocus();
        return true;
    }

    juce::ResizableWindow& window;
    KeyCommandGate& gate;
    bool inactive = true;
    juce::Component::SafePointer<juce::Component> clickedFocus;
    double clickedAtMs = 0.0;
};

struct MainWindow::Impl
{
    Application* app = nullptr;
    std::unique_ptr<CommandUtils::CommandKeyListener> keyMappings;
    std::unique_ptr<KeyCommandGate> keyGate;
    std::unique_ptr<KeyboardFocusKeeper> focusKeeper;
    std::vector<velmora::OverlayPlacer::HideToken> keptOverlays;
    std::unique_ptr<FramePlacementCheck> placementCheck;
    bool framed = false;
};

juce::String MainWindow::getTitle()
{
    return juce::String (Application::name) + " " + Application::version;
}

MainWindow::MainWindow()
    : juce::DocumentWindow (getTitle(), juce::Colours::white, juce::DocumentWindow::allButtons, true),
      impl (std::make_unique<Impl>())
{
}

MainWindow::~MainWindow()
{
    // Tokens first: their overlays live in the content, which the window deletes.
    impl->keptOverlays.clear();
    impl->focusKeeper.reset();

    if (impl->keyGate != nullptr)
        removeKeyListener (impl->keyGate.get());

    clearContentComponent();
}

juce::Rectangle<int> MainWindow::chooseInitialBounds (juce::Rectangle<int> storedBounds,
                                                      juce::Rectangle<int> mainUserArea,
                                                      const juce::Array<juce::Rectangle<int>>& userAreas)
{
    if (storedBounds.getWidth() <= 0 || storedBounds.getHeight() <= 0)
        return Appearance::getDefaultWindowBounds (mainUserArea);

    // A display may have been removed or rearranged since the bounds were stored: keep the window on
    // the display that shows most of it, or bring it to the main one.
    auto area = mainUserArea;
    juce::int64 largestOverlap = 0;

    for (const auto& userArea : userAreas)
    {
        const auto overlap = userArea.getIntersection (storedBounds);
        const auto overlapArea = (juce::int64) overlap.getWidth() * overlap.getHeight();

        if (overlapArea > largestOverlap)
        {
            largestOverlap = overlapArea;
            area = userArea;
        }
    }

    return storedBounds.constrainedWithin (area);
}

juce::BorderSize<int> MainWindow::coverFrame (juce::BorderSize<int> frame, double scale)
{
    // Each side's pixels were cut to whole points: less than a point short. Without a window manager
    // there is no frame to cover.
    if (std::abs (scale - 1.0) < 1.0e-9 || frame.isEmpty())
        return frame;

    return { frame.getTop() + 1, frame.getLeft() + 1, frame.getBottom() + 1, frame.getRight() + 1 };
}

MainWindow::ScreenFit MainWindow::fitToScreen (juce::Rectangle<int> wanted, juce::Rectangle<int> userArea, juce::BorderSize<int> frame,
                                               double scale)
{
    // A window of the X window system is at most 32767 pixels wide and high; the window system
    // multiplies the limits by the scale, so they are kept in points below that.
    constexpr double largestWindowInPixels = 32767.0;
    const auto largest = (int) std::floor (largestWindowInPixels / juce::jmax (scale, 0.01));

    const auto roomWidth = juce::jmax (1, userArea.getWidth() - frame.getLeftAndRight());
    const auto roomHeight = juce::jmax (1, userArea.getHeight() - frame.getTopAndBottom());

    ScreenFit fit;
    fit.minimumSize = { juce::jmin (minimumWidth, roomWidth), juce::jmin (minimumHeight, roomHeight) };
    fit.maximumSize = { largest, largest };

    const auto width = juce::jlimit (fit.minimumSize.x, juce::jmin (roomWidth, largest), wanted.getWidth());
    const auto height = juce::jlimit (fit.minimumSize.y, juce::jmin (roomHeight, largest), wanted.getHeight());
    const auto framed = frame.addedTo (wanted.withSize (width, height)).constrainedWithin (userArea);
    fit.bounds = frame.subtractedFrom (framed);
    return fit;
}

void MainWindow::initialise (Application& application)
{
    impl->app = &application;
    setName (getTitle());

    setContentOwned (new MainWindowContent (application), false);

    setResizable (true, true);

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    juce::Array<juce::Rectangle<int>> userAreas;

    for (const auto& display : displays.displays)
        userAreas.add (display.userArea);

    const auto* mainDisplay = displays.getPrimaryDisplay();
    const auto mainUserArea = mainDisplay != nullptr ? mainDisplay->userArea : juce::Rectangle<int> (0, 0, 1320, 800);
    const auto stored = application.getModel().getSettings().lastMainWindowBounds.get();
    const auto chosenBounds = chooseInitialBounds (stored, mainUserArea, userAreas);

    const auto* display = displays.getDisplayForRect (chosenBounds);
    const auto userArea = display != nullptr ? display->userArea : mainUserArea;
    const auto scale = display != nullptr ? display->scale : 1.0;
    const auto fit = fitToScreen (chosenBounds, userArea, {}, scale);
    setResizeLimits (fit.minimumSize.x, fit.minimumSize.y, fit.maximumSize.x, fit.maximumSize.y);
    const auto initialBounds = fit.bounds;

    // The place before the native title bar: JUCE shows the window as soon as it gets one, and a
    // window manager places a window when it is first shown.
    setBounds (initialBounds);
    setUsingNativeTitleBar (true);

    setVisible (true);
    impl->placementCheck = std::make_unique<FramePlacementCheck> (*this, initialBounds, scale, [this, initialBounds, userArea, scale] (juce::BorderSize<int> frame)
    {
        impl->framed = true;

        // The frame takes room of the display: the size limits leave it there. Set on the
        // constrainer alone, they move nothing before the check has put the window in place.
        const auto framedFit = fitToScreen (initialBounds, userArea, coverFrame (frame, scale), scale);

        if (auto* limits = getConstrainer())
            limits->setSizeLimits (framedFit.minimumSize.x, framedFit.minimumSize.y, framedFit.maximumSize.x, framedFit.maximumSize.y);

        if (auto* peer = getPeer())
            peer->setConstrainer (getConstrainer());

        return framedFit.bounds;
    });
    setColour (juce::ResizableWindow::backgroundColourId, findColour (0x300001c));

    impl->focusKeeper.reset();

    if (impl->keyGate != nullptr)
        removeKeyListener (impl->keyGate.get());

    if (auto* mappings = application.getCommandManager().getKeyMappings())
    {
        impl->keyMappings = std::make_unique<CommandUtils::CommandKeyListener> (*mappings);
        impl->keyGate = std::make_unique<KeyCommandGate> (application, *this, *mappings, *impl->keyMappings);
        addKeyListener (impl->keyGate.get());
        impl->focusKeeper = std::make_unique<KeyboardFocusKeeper> (*this, *impl->keyGate);
    }
}

void MainWindow::keepThePlaceInTheSizeHints()
{
    // Until the window manager has framed the window, its peer has no constrainer: with one, JUCE
    // writes the window's size hints anew, without its position, at every configure event, and a
    // window manager that reads them after that places the window where it likes. The resize limits
    // reach the window manager once it has framed the window.
    if (! impl->framed)
        if (auto* peer = getPeer())
            peer->setConstrainer (nullptr);
}

void MainWindow::moved()
{
    juce::DocumentWindow::moved();
    keepThePlaceInTheSizeHints();
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    keepThePlaceInTheSizeHints();
}

void MainWindow::visibilityChanged()
{
    juce::DocumentWindow::visibilityChanged();
    keepThePlaceInTheSizeHints();
}

void MainWindow::lookAndFeelChanged()
{
    juce::DocumentWindow::lookAndFeelChanged();
    keepThePlaceInTheSizeHints();
}

void MainWindow::setContent (juce::Component* component)
{
    auto* content = getMainWindowContent();

    if (content == nullptr)
        throw std::runtime_error ("MainWindow is not initialized!");

    content->setContent (component, false);
}

void MainWindow::showMainMenu()
{
    if (impl->app == nullptr || getMainWindowContent() == nullptr)
        return;

    auto& app = *impl->app;

    velmora::OverlayPlacer::Options options;
    options.mode = velmora::OverlayPlacer::modal;
    options.placement = [] (const juce::Component& target)
    {
        return velmora::OverlayPlacer::Coordinates::inTarget (
            { 0, topBarHeight, mainMenuWidth, target.getHeight() - topBarHeight });
    };
    options.onHidden = [&app] { app.getModel().getFile().viewState.isMainMenuShowing = false; };

    velmora::OverlayPlacer::Animation animation;
    animation.startOffset = { -options.getPlacementInTarget (*this).getWidth(), 0 };
    animation.startSize = { 0, 0 };
    animation.shownAlpha = 1.0f;
    animation.startAlpha = 1.0f;
    animation.durationMs = 200;
    animation.useProxyComponent = false;
    animation.startSpeed = 1.0;
    animation.endSpeed = 0.0;

    keepOverlay (velmora::OverlayPlacer::showAnimated (std::make_unique<MainMenu> (app), *this, std::move (options), animation));
}

void MainWindow::keepOverlay (const velmora::OverlayPlacer::HideToken& token)
{
    auto& kept = impl->keptOverlays;
    kept.erase (std::remove_if (kept.begin(), kept.end(), [] (const auto& t) { return t.getOverlay() == nullptr; }), kept.end());
    kept.push_back (token);
}

void MainWindow::hideOverlays (bool async, bool immediately)
{
    const auto tokens = std::move (impl->keptOverlays);
    impl->keptOverlays.clear();

    for (const auto& token : tokens)
        token.hide (async, immediately);
}

int MainWindow::getNumKeptOverlays() const noexcept
{
    return (int) impl->keptOverlays.size();
}

MainWindowContent* MainWindow::getMainWindowContent() const
{
    return dynamic_cast<MainWindowContent*> (getContentComponent());
}

void MainWindow::closeButtonPressed()
{
    if (impl->app != nullptr)
        impl->app->systemRequestedQuit();
    else if (auto* instance = juce::JUCEApplicationBase::getInstance())
        instance->systemRequestedQuit();
}
} // namespace velmora::Lirado::Views
