#include "app/Views/MainWindow.h"

#include "app/Application.h"
#include "appearance/AppearanceFunctions.h"
#include "app/Views/MainMenu.h"
#include "app/Views/MainWindowContent.h"
#include "features/CommandIds.h"
#include "features/CommandUtils.h"
#include "model/Model.h"
#include "overlays/AudioSettingsOverlays.h"
#include "overlays/FullWindowOverlay.h"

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

/** Puts the window back where it was asked to be once the window manager has framed it. Placed
    before it is shown, the window's own position is taken for its frame's (the frame's size is not
    known yet), so every start would put it lower and to the right by the frame's top and left.
    `onFramed` runs once, when the frame is first known or, without a window manager, when the check
    gives up. */
class FramePlacementCheck : private juce::Timer
{
public:
    FramePlacementCheck (juce::Component& windowToCheck, juce::Rectangle<int> wantedBounds, std::function<void()> onFramedToCall)
        : window (windowToCheck), wanted (wantedBounds), onFramed (std::move (onFramedToCall))
    {
        startTimer (50);
    }

private:
    void framed()
    {
        if (auto call = std::exchange (onFramed, nullptr))
            call();
    }

    void timerCallback() override
    {
        if (auto* peer = window.getPeer())
        {
            if (const auto frame = peer->getFrameSizeIfPresent())
            {
                framed();

                // Only a shift by exactly the frame is ours to undo: the user may have moved it. The
                // frame may be known before the window manager has moved the window, so the check
                // goes on for a while.
                const auto offset = window.getBounds().getPosition() - wanted.getPosition();

                if (offset != juce::Point<int>() && offset == juce::Point<int> (frame->getLeft(), frame->getTop()))
                {
                    window.setBounds (wanted);
                    stopTimer();
                    return;
                }
            }
        }

        // Without a window manager there is no frame to wait for.
        if (++ticks >= 100)
        {
            stopTimer();
            framed();
        }
    }

    juce::Component& window;
    const juce::Rectangle<int> wanted;
    std::function<void()> onFramed;
    int ticks = 0;
};

/** Stands between the window and the application's key mappings, so that a key acts only on what the
    window shows. While an overlay covers the whole window (a dialog, a message, a progress, loading or
    start-up overlay), no command but quitting is carried out: the key belongs to the overlay, and one
    that did not reach it (the keyboard focus had gone to the view behind, as when a modal dialog of
    the system took it while the overlay appeared) is handed to it, which takes the focus back. While
    the preferences or the library cover the song, only the commands that switch views (the loop
    view's waveform and piano roll return to the main view), open a file, toggle the full screen, the
    main menu or the help, and quit are carried out, and in the library its own: the preview's play
    key and removing the selected song. Menus and the tutorial, which
    cover nothing, pass the keys they leave as they did. [message thread] */
class KeyCommandGate : public juce::KeyListener
{
public:
    KeyCommandGate (Application& applicationToUse, juce::Component& windowToGuard, juce::KeyPressMappingSet& mappingsToUse,
                    CommandUtils::CommandKeyListener& commandsToUse)
        : application (applicationToUse), window (windowToGuard), mappings (mappingsToUse), commands (commandsToUse)
    {
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        const auto command = mappings.findCommandForKeyPress (commands.toMappedKeyPress (key));

        if (auto* overlay = findCoveringOverlay())
        {
            if (command == juce::StandardApplicationCommandIDs::quit)
                return commands.keyPressed (key, origin);

            handToOverlay (*overlay, key);
            return true;
        }

        if (! isAllowedInShownView (command))
            return true;

        return commands.keyPressed (key, origin);
    }

    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override
    {
        if (findCoveringOverlay() != nullptr)
            return false;

        return commands.keyStateChanged (isKeyDown, origin);
    }

private:
    /** True for the overlays that cover the whole window and hold its keys. */
    static bool coversTheWindow (const juce::Component& overlay)
    {
        return dynamic_cast<const FullWindowOverlay*> (&overlay) != nullptr
               || dynamic_cast<const ChangeAudioSettingsOverlay*> (&overlay) != nullptr
               || dynamic_cast<const InitialAudioSettingsOverlay*> (&overlay) != nullptr;
    }

    /** The topmost shown overlay that covers the whole window, or null. */
    juce::Component* findCoveringOverlay() const
    {
        auto* content = getContent();

        if (content == nullptr)
            return nullptr;

        const auto& children = content->getChildren();

        for (int i = children.size(); --i >= 0;)
            if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (children.getUnchecked (i)))
                if (auto* overlay = container->getOverlay(); overlay != nullptr && container->isVisible() && coversTheWindow (*overlay))
                    return overlay;

        return nullptr;
    }

    juce::Component* getContent() const
    {
        if (auto* document = dynamic_cast<juce::ResizableWindow*> (&window))
            return document->getContentComponent();

        return nullptr;
    }

    /** Gives `key` to `overlay` when the keyboard focus lies outside every overlay (in the view behind
        it): the overlay takes the focus back and answers the key as it would have. A key coming from
        inside an overlay (a menu over it, its own fields) has been offered to it already. */
    void handToOverlay (juce::Component& overlay, const juce::KeyPress& key) const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        for (auto* c = focused; c != nullptr; c = c->getParentComponent())
            if (dynamic_cast<velmora::OverlayPlacer::Container*> (c) != nullptr)
                return;

        juce::Component::SafePointer<juce::Component> safeOverlay (&overlay);
        overlay.grabKeyboardFocus();

        if (safeOverlay != nullptr)
            overlay.keyPressed (key);
    }

    /** Whether the view in the window lets `command` act: the main view lets every command act. */
    bool isAllowedInShownView (juce::CommandID command) const
    {
        using Content = Model::ViewState::MainWindowContent;
        const auto shown = application.getModel().getFile().viewState.mainWindowContent.get();

        if (command == 0 || (shown != Content::preferencesView && shown != Content::libraryView))
            return true;

        switch (command)
        {
            case juce::StandardApplicationCommandIDs::quit:
            case CommandUtils::showMainView:
            case CommandUtils::showPreferencesView:
            case CommandUtils::showProjectHistory:
            case CommandUtils::showWaveformInLoopView:
            case CommandUtils::showPianoRollInLoopView:
            case CommandUtils::openFileFromDisk:
            case CommandUtils::toggleMainMenu:
            case CommandUtils::toggleFullscreen:
            case CommandUtils::showHelpOverlay:
                return true;

            case CommandUtils::playPause:
            case CommandUtils::deleteSelectedLibraryItem:
                return shown == Content::libraryView;

            default:
                return false;
        }
    }

    Application& application;
    juce::Component& window;
    juce::KeyPressMappingSet& mappings;
    CommandUtils::CommandKeyListener& commands;
};

struct MainWindow::Impl
{
    Application* app = nullptr;
    std::unique_ptr<CommandUtils::CommandKeyListener> keyMappings;
    std::unique_ptr<KeyCommandGate> keyGate;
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

void MainWindow::initialise (Application& application)
{
    impl->app = &application;
    setName (getTitle());

    setContentOwned (new MainWindowContent (application), false);

    setResizable (true, true);
    setResizeLimits (1200, 700, std::numeric_limits<int>::max(), std::numeric_limits<int>::max());

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    juce::Array<juce::Rectangle<int>> userAreas;

    for (const auto& display : displays.displays)
        userAreas.add (display.userArea);

    const auto* mainDisplay = displays.getPrimaryDisplay();
    const auto mainUserArea = mainDisplay != nullptr ? mainDisplay->userArea : juce::Rectangle<int> (0, 0, 1320, 800);
    const auto stored = application.getModel().getSettings().lastMainWindowBounds.get();
    const auto initialBounds = chooseInitialBounds (stored, mainUserArea, userAreas);
    // The place before the native title bar: JUCE shows the window as soon as it gets one, and a
    // window manager places a window when it is first shown.
    setBounds (initialBounds);
    setUsingNativeTitleBar (true);

    setVisible (true);
    impl->placementCheck = std::make_unique<FramePlacementCheck> (*this, initialBounds, [this]
    {
        impl->framed = true;

        if (auto* peer = getPeer())
            peer->setConstrainer (getConstrainer());
    });
    setColour (juce::ResizableWindow::backgroundColourId, findColour (0x300001c));

    if (impl->keyGate != nullptr)
        removeKeyListener (impl->keyGate.get());

    if (auto* mappings = application.getCommandManager().getKeyMappings())
    {
        impl->keyMappings = std::make_unique<CommandUtils::CommandKeyListener> (*mappings);
        impl->keyGate = std::make_unique<KeyCommandGate> (application, *this, *mappings, *impl->keyMappings);
        addKeyListener (impl->keyGate.get());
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
