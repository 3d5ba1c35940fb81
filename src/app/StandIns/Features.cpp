/*
 * Turns rows of the command table into commands and lets the view state carry their effect. A
 * command writes a view-state property, and watchers listening to that property switch the main
 * window's content or the help overlay. The watchers are created in initialise(), so until then a
 * feature has commands but does not react to the view state. The preferences feature swaps its
 * placeholder for the real view there and remembers which content to return to.
 */
#include "app/StandIns/Features.h"

#include "app/Application.h"
#include "app/Overlays/WelcomeOverlay.h"
#include "app/StandIns/StandInLog.h"
#include "app/Views/MainWindow.h"
#include "app/Views/MainWindowContent.h"
#include "features/help/TooltipOverlay.h"
#include "kit/ColoredBox.h"
#include "model/Model.h"
#include "overlays/preferences/PreferencesView.h"

namespace velmora::Lirado
{
namespace
{
using ViewState = Model::ViewState;

/** The placeholder content of a main view that has not landed yet. */
class Placeholder : public velmora::ColoredBox
{
public:
    explicit Placeholder (const juce::String& textToShow) : velmora::ColoredBox (0x300001c), text (textToShow) {}

    void paint (juce::Graphics& g) override
    {
        velmora::ColoredBox::paint (g);
        g.setColour (findColour (0x3000002));
        g.setFont (juce::Font (17.0f));
        g.drawFittedText (text, getLocalBounds().reduced (20), juce::Justification::centred, 2);
    }

private:
    juce::String text;
};
} // namespace

// Walks the whole table and registers the rows of one feature. The handlers capture `this`, which
// holds because the command target is a member and goes away with the feature.
StandInFeature::StandInFeature (Application& application, CommandUtils::CommandFeature feature) : app (application)
{
    for (const auto& row : CommandUtils::getCommandTable())
    {
        if (row.feature != feature)
            continue;

        const auto id = row.commandId;

        // A fixed row needs no state from the model, so the builder gets only the row and the
        // action. The other rows get a callback that computes their state from the application.
        if (row.kind == CommandUtils::CommandKind::fixed)
        {
            commandTarget.addCommand (CommandUtils::createCommand (row, [this, id] { performStandIn (id); }));
            continue;
        }

        // The info callback keeps a reference to the row, so the table must outlive these
        // commands; the id is copied.
        commandTarget.addCommand (std::make_unique<CommandUtils::AppCommand> (
            id, app,
            [&row] (Application& a, juce::ApplicationCommandInfo& info) {
                CommandUtils::setInfoFromTable (row, info);

                if (row.commandId == CommandUtils::toggleFullscreen)
                    info.setTicked (a.getModel().getFile().viewState.isInFullscreenMode.get());

                // Tick and activity are independent: with a help mode on while the preferences are
                // shown, the command is ticked but inactive.
                if (row.commandId == CommandUtils::showHelpOverlay)
                {
                    const auto& view = a.getModel().getFile().viewState;
                    info.setTicked (view.helpMode.get() != ViewState::HelpMode::none);
                    info.setActive (view.mainWindowContent.get() == ViewState::MainWindowContent::mainView);
                }
            },
            [this, id] (Application&) { performStandIn (id); }));
    }
}

StandInFeature::~StandInFeature() = default;

// Only writes the view state and never touches the window or an overlay itself; listeners do that.
// The log entry comes before the switch, so ids without an action leave a trace too.
void StandInFeature::performStandIn (int commandId)
{
    auto& viewState = app.getModel().getFile().viewState;
    StandIns::log ("perform " + juce::String (commandId));

    switch (commandId)
    {
        case CommandUtils::showMainView:
            viewState.mainWindowContent = ViewState::MainWindowContent::mainView;
            break;
        case CommandUtils::showPreferencesView:
            viewState.mainWindowContent = ViewState::MainWindowContent::preferencesView;
            break;
        case CommandUtils::showHelpOverlay:
            // Any mode other than `none` switches to `none`, and `none` switches to
            // `onlyAutoTooltips`. Two calls therefore end in `onlyAutoTooltips`, whichever mode
            // was on before.
            viewState.helpMode = viewState.helpMode.get() != ViewState::HelpMode::none ? ViewState::HelpMode::none
                                                                                      : ViewState::HelpMode::onlyAutoTooltips;
            break;
        case CommandUtils::toggleFullscreen:
            viewState.isInFullscreenMode = ! viewState.isInFullscreenMode.get();
            break;
        default:
            break;
    }
}

//==============================================================================
class StandInContentFeature::Watcher : private velmora::ModelPropertyListener
{
public:
    Watcher (StandInContentFeature& ownerToUse) : owner (ownerToUse)
    {
        listenTo (juce::sendNotificationSync, owner.app.getModel().getFile().viewState.mainWindowContent);
    }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec&) override
    {
        // Reacts only when its own value is selected. Leaving that value does nothing here, so the
        // old content is replaced by the watcher of the newly selected feature. The content
        // pointer is read at each change, so a component set by replaceContent() is picked up.
        if ((int) owner.app.getModel().getFile().viewState.mainWindowContent.get() == owner.contentValue)
            owner.app.getMainWindow().setContent (owner.content.get());
    }

    StandInContentFeature& owner;
};

StandInContentFeature::StandInContentFeature (Application& application, CommandUtils::CommandFeature feature, int value,
                                              const juce::String& placeholderText)
    : StandInFeature (application, feature),
      content (std::make_unique<Placeholder> (placeholderText)),
      contentValue (value)
{
}

StandInContentFeature::~StandInContentFeature()
{
    // The watcher goes first so that no later change can hand the window a component that is about
    // to be deleted.
    watcher.reset();

    // The window is cleared only if it still shows this feature's component; another feature's
    // content stays.
    if (auto* windowContent = app.getMainWindow().getMainWindowContent())
        if (windowContent->getContent() == content.get())
            windowContent->setContent (nullptr, false);
}

void StandInContentFeature::initialise()
{
    watcher = std::make_unique<Watcher> (*this);
}

// Whether the old component is on screen must be found out before it is replaced, because the
// comparison needs its pointer. It is then taken out of the window before the assignment deletes
// it. If it was not shown, the new one waits for the watcher.
void StandInContentFeature::replaceContent (std::unique_ptr<juce::Component> newContent)
{
    auto* windowContent = app.getMainWindow().getMainWindowContent();
    const auto wasShown = windowContent != nullptr && windowContent->getContent() == content.get();

    if (wasShown)
        windowContent->setContent (nullptr, false);

    content = std::move (newContent);

    if (wasShown)
        app.getMainWindow().setContent (content.get());
}

//==============================================================================
Features::MainView::Feature::Feature (Application& application)
    : StandInContentFeature (application, CommandUtils::CommandFeature::mainView, (int) ViewState::MainWindowContent::mainView,
                             TRANS ("labelDropAudioFileHere"))
{
}

// This feature and the piano-roll, focus and library features below only register commands; they
// own no content and keep the empty initialise() of the base.
Features::WaveformView::Feature::Feature (Application& application)
    : StandInFeature (application, CommandUtils::CommandFeature::waveformView)
{
}

Features::PianoRollView::Feature::Feature (Application& application)
    : StandInFeature (application, CommandUtils::CommandFeature::pianoRollView)
{
}

Features::FocusView::Feature::Feature (Application& application)
    : StandInFeature (application, CommandUtils::CommandFeature::focusView)
{
}

Features::LibraryView::Feature::Feature (Application& application)
    : StandInFeature (application, CommandUtils::CommandFeature::libraryView)
{
}

/** Remembers the last main-window content other than the preferences, the one that Escape returns to. */
class Features::Preferences::Feature::ReturnTracker : private velmora::ModelPropertyListener
{
public:
    explicit ReturnTracker (Model::ViewState& viewStateToUse) : viewState (viewStateToUse)
    {
        // Takes the current content before listening, since a change made earlier is not reported.
        // If that is `none` or the preferences, the main view stays the default.
        remember();
        listenTo (viewState.mainWindowContent);
    }

    void returnFromPreferences()
    {
        viewState.mainWindowContent = lastContent;
    }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { remember(); }

    void remember()
    {
        const auto current = viewState.mainWindowContent.get();

        // Going from the main view to the preferences keeps `mainView` here, so returning does not
        // lead back to the preferences. `none` is skipped as well, as it is no view to return to.
        if (current != ViewState::MainWindowContent::preferencesView && current != ViewState::MainWindowContent::none)
            lastContent = current;
    }

    Model::ViewState& viewState;
    ViewState::MainWindowContent lastContent = ViewState::MainWindowContent::mainView;
};

Features::Preferences::Feature::Feature (Application& application)
    : StandInContentFeature (application, CommandUtils::CommandFeature::preferences,
                             (int) ViewState::MainWindowContent::preferencesView, TRANS ("labelSettings"))
{
}

Features::Preferences::Feature::~Feature() = default;

void Features::Preferences::Feature::initialise()
{
    // Must exist before the services are filled, because their return callback captures its raw
    // pointer.
    returnTracker = std::make_unique<ReturnTracker> (app.getModel().getFile().viewState);

    auto services = Services::makeDefault (app);
    services.restart = [&application = app] { application.restart(); };
    services.returnFromPreferences = [tracker = returnTracker.get()] { tracker->returnFromPreferences(); };

    auto preferences = std::make_unique<MainWindowContent>();
    preferences->initialise (app, std::move (services));
    // A plain pointer is kept for getView(), as ownership moves to the base in the next step.
    view = preferences.get();
    replaceContent (std::move (preferences));

    // Runs last so that the watcher starts with the real view in place of the placeholder.
    StandInContentFeature::initialise();
}

/** Replaces the help overlay on every change of "helpMode" and keeps the help command's state current. */
class Features::HelpOverlays::Feature::ModeWatcher : private velmora::ModelPropertyListener
{
public:
    explicit ModeWatcher (Application& application) : app (application)
    {
        auto& viewState = app.getModel().getFile().viewState;
        listenTo (viewState.helpMode, viewState.mainWindowContent);
    }

    ~ModeWatcher() override { token.hide (false, true); }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        // The help command is ticked by the help mode and active only in the main view.
        app.getCommandManager().commandStatusChanged();

        // Both properties affect the command's state, but only the help mode affects the overlay.
        // Switching from the main view to the preferences therefore refreshes the command and
        // leaves the overlay alone.
        if (property != app.getModel().getFile().viewState.helpMode)
            return;

        // The old overlay is hidden and its token dropped before the mode is looked at, so `none`
        // just ends here and a change between two other modes does not stack overlays.
        token.hide (true);
        token = {};
        const auto mode = app.getModel().getFile().viewState.helpMode.get();

        if (mode == ViewState::HelpMode::none)
            return;

        TooltipOverlayServices services;
        // The callbacks capture the application rather than this watcher, so they do not depend on
        // its lifetime.
        services.hideWindowOverlays = [&a = app] { a.getMainWindow().hideOverlays (false, true); };
        services.showWelcomeOverlay = [&a = app] { WelcomeOverlay::show (a); };
        token = showTooltipOverlay (app, mode == ViewState::HelpMode::onlyAutoTooltips, std::move (services));
    }

    Application& app;
    velmora::OverlayPlacer::HideToken token;
};

Features::HelpOverlays::Feature::Feature (Application& application)
    : StandInFeature (application, CommandUtils::CommandFeature::helpOverlays)
{
}

Features::HelpOverlays::Feature::~Feature() = default;

void Features::HelpOverlays::Feature::initialise()
{
    watcher = std::make_unique<ModeWatcher> (app);
}
} // namespace velmora::Lirado
