/*
 * Implements the waveform, piano-roll, focus, library, preferences and help features, each with a
 * private Impl that holds its commands and, except for help, its content. Commands that show
 * something mostly just write a view-state property; a listener on that property then installs the
 * matching content, so a change made elsewhere takes the same path. The loop-view contents go to
 * the main view feature, the library and preferences contents to the main window. Contents are
 * lent out by raw pointer, so they are withdrawn from their place before they are destroyed. The
 * preferences need a separate initialise() call after all features have registered their commands.
 */
#include "features/viewfeatures/ViewFeatures.h"

#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "controllers/ViewStateController.h"
#include "features/CommandTarget.h"
#include "features/FeatureCommands.h"
#include "features/FeatureHost.h"
#include "features/libraryview/MainWindowContent.h"
#include "features/mainview/Feature.h"
#include "features/viewfeatures/LoopViewContentFactories.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"
#include "overlays/preferences/PreferencesView.h"

#include <atomic>

namespace velmora::Lirado::Features
{
namespace
{
using namespace CommandUtils;
using ViewState = Model::ViewState;

/** What the waveform and piano-roll features share: a loop-view content handed to the main view's
    loop-view slot while "loopViewContent" names it. */
class LoopViewFeatureBase : private velmora::ModelPropertyListener,
                            private Model::File::Listener
{
public:
    // Stores its arguments and does not subscribe yet. An event leads to update(), which may call
    // the virtual otherContentSelected(), and during this constructor the derived override is not
    // in effect. The derived constructor therefore calls startListening() at its end.
    LoopViewFeatureBase (FeatureHost& applicationToUse, std::unique_ptr<juce::Component> contentToOwn, ViewState::LoopViewContent value)
        : application (applicationToUse),
          model (&applicationToUse.getModel()),
          content (std::move (contentToOwn)),
          ownValue (value)
    {
    }

    // The main view holds a plain pointer to the content, so it is taken out of the slot while it
    // still exists. The comparison protects the content of another feature that has filled the
    // slot in the meantime.
    ~LoopViewFeatureBase() override
    {
        model->getFile().removeListener (this);

        if (auto* mainView = application.getFeature<MainView::Feature>())
            if (mainView->getLoopViewContent() == content.get())
                mainView->setLoopViewContent (nullptr);
    }

    /** Subscribes; called once the commands exist. */
    void startListening()
    {
        listenTo (model->getFile().viewState.loopViewContent);
        model->getFile().addListener (this);
    }

    FeatureHost& application;
    Model::Model* model;
    // Public so that the owning Feature can pass its address to setCommandTarget(). The address
    // stays fixed because the Impl is allocated on the heap.
    velmora::CommandTarget commandTarget;
    // Owned here; the main view gets only a raw pointer.
    std::unique_ptr<juce::Component> content;

protected:
    /** Called when an event finds "loopViewContent" naming another content. */
    virtual void otherContentSelected() {}

private:
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { update(); }
    // Ignores the state passed in and asks the file itself. Once the song is ready the property is
    // evaluated again, so the slot is filled correctly even if the load reported no change of
    // "loopViewContent".
    void loadStateChanged (Model::File::State) override
    {
        if (model->getFile().isReady())
            update();
    }

    // Compares the property with this feature's own value and acts for this feature alone. When
    // the property goes from pianoRoll to waveform, the piano-roll feature runs
    // otherContentSelected() and leaves the slot as it is, while the waveform feature puts its
    // content in. As the losing side does not clear the slot, the order in which the two are
    // notified doesn't matter.
    void update()
    {
        if (model->getFile().viewState.loopViewContent.get() != ownValue)
        {
            otherContentSelected();
            return;
        }

        // Installing is skipped when the content is already in the slot, for example when a second
        // song is opened with the same view. Without a main view feature nothing happens.
        if (auto* mainView = application.getFeature<MainView::Feature>())
            if (mainView->getLoopViewContent() != content.get())
                mainView->setLoopViewContent (content.get());
    }

    ViewState::LoopViewContent ownValue;
};

/** Installs `content` in the main window whenever "mainWindowContent" becomes `value`. */
class MainWindowContentInstaller : private velmora::ModelPropertyListener
{
public:
    // Keeps a reference to the content, so the content must outlive the installer. The owners
    // below ensure this by declaring the installer after it.
    MainWindowContentInstaller (FeatureHost& applicationToUse, juce::Component& contentToShow, ViewState::MainWindowContent value)
        : application (applicationToUse),
          content (contentToShow),
          ownValue (value)
    {
        listenTo (application.getModel().getFile().viewState.mainWindowContent);
    }

    // Withdraws the content from the main window, which otherwise would keep a pointer to a
    // component about to be destroyed.
    ~MainWindowContentInstaller() override { application.releaseMainWindowContent (&content); }

private:
    // A change to another value is ignored: replacing the content is left to whoever handles that
    // value.
    void modelPropertyChanged (velmora::ModelPropertySpec&) override
    {
        if (application.getModel().getFile().viewState.mainWindowContent.get() == ownValue)
            application.setMainWindowContent (&content);
    }

    FeatureHost& application;
    juce::Component& content;
    ViewState::MainWindowContent ownValue;
};

/** Invokes "show main view" at once through the command manager. */
void showMainViewDirectly (FeatureHost& app)
{
    app.getCommandManager().invokeDirectly (showMainView, false);
}
} // namespace

//==============================================================================
class WaveformView::Feature::Impl : public LoopViewFeatureBase
{
public:
    explicit Impl (FeatureHost& app)
        : LoopViewFeatureBase (app, createWaveformLoopViewContent (app), ViewState::LoopViewContent::waveform)
    {
        auto& file = app.getModel().getFile();
        // A row holds the command, its action, the condition for its tick and the condition that
        // enables it; {} leaves a condition out. The conditions are functions, so they read the
        // model when they are asked and not when the command is registered.
        addTableCommands (commandTarget, app,
                          { { showWaveformInLoopView,
                              [&app, &file]
                              {
                                  // Both steps are needed. The property selects what the loop view
                                  // contains, but the main window may be showing the library or
                                  // the preferences, so the main view has to be brought up as
                                  // well.
                                  file.viewState.loopViewContent = ViewState::LoopViewContent::waveform;
                                  showMainViewDirectly (app);
                              },
                              [&file] { return file.viewState.loopViewContent.get() == ViewState::LoopViewContent::waveform; },
                              [&file] { return file.isReady(); } } });
        // Comes last, when the commands are registered and the object is complete, so that events
        // can be handled from here on.
        startListening();
    }
};

WaveformView::Feature::Feature (FeatureHost& application) : impl (std::make_unique<Impl> (application))
{
    setCommandTarget (&impl->commandTarget);
}

// Defaulted here and not in the class, because destroying the unique_ptr needs the complete Impl
// type. The other features do the same.
WaveformView::Feature::~Feature() = default;
juce::Component& WaveformView::Feature::getLoopViewContent() { return *impl->content; }

//==============================================================================
class PianoRollView::Feature::Impl : public LoopViewFeatureBase
{
public:
    explicit Impl (FeatureHost& app)
        : LoopViewFeatureBase (app, createPianoRollLoopViewContent (app), ViewState::LoopViewContent::pianoRoll)
    {
        auto& file = app.getModel().getFile();
        // Shared by the tick of the show command and the tick of the edit-mode command, which adds
        // its own test to it.
        const auto isPianoRoll = [&file] { return file.viewState.loopViewContent.get() == ViewState::LoopViewContent::pianoRoll; };
        const auto songReady = [&file] { return file.isReady(); };

        addTableCommands (commandTarget, app,
                          { { showPianoRollInLoopView,
                              [&app, &file]
                              {
                                  file.viewState.loopViewContent = ViewState::LoopViewContent::pianoRoll;
                                  showMainViewDirectly (app);
                              },
                              isPianoRoll, songReady },
                            { toggleNoteEditMode,
                              [&file]
                              {
                                  // Leaving the mode clears the flag and keeps the piano roll.
                                  // Starting from the waveform with editing off, the first call
                                  // gives pianoRoll and true, the second gives pianoRoll and
                                  // false; the waveform does not come back.
                                  if (file.editState.isInNoteEditMode.get())
                                  {
                                      file.editState.isInNoteEditMode = false;
                                      return;
                                  }

                                  // The piano roll is selected before the flag is set, so that
                                  // whoever reacts to the flag already finds the piano roll named.
                                  // Unlike the show command, this one does not bring up the main
                                  // view.
                                  file.viewState.loopViewContent = ViewState::LoopViewContent::pianoRoll;
                                  file.editState.isInNoteEditMode = true;
                              },
                              [&file, isPianoRoll] { return isPianoRoll() && file.editState.isInNoteEditMode.get(); },
                              songReady } });
        startListening();
    }

private:
    // Also reached when a song becomes ready with another content named, so a song that opens in
    // the waveform view does not start in note edit mode.
    void otherContentSelected() override
    {
        // Note editing belongs to the piano roll: it ends when the loop view shows anything else.
        model->getFile().editState.isInNoteEditMode = false;
    }
};

PianoRollView::Feature::Feature (FeatureHost& application) : impl (std::make_unique<Impl> (application))
{
    setCommandTarget (&impl->commandTarget);
}

PianoRollView::Feature::~Feature() = default;
juce::Component& PianoRollView::Feature::getLoopViewContent() { return *impl->content; }

//==============================================================================
class FocusView::Feature::Impl
{
public:
    // Unlike the two features above, this one listens to no property and installs nothing: its
    // content is simply handed out by getLoopViewContent().
    explicit Impl (FeatureHost& app)
        : content (createFocusLoopViewContent (app)),
          application (app)
    {
        auto& file = app.getModel().getFile();
        addTableCommands (commandTarget, app,
                          { { toggleFocusState,
                              [&file]
                              {
                                  using State = Model::Focus::State;
                                  auto& state = file.engineState.focus.state;
                                  const auto current = state.get();
                                  // Steps through three states: disabled, enabled, enabledInverted
                                  // and back to disabled, so three calls restore the starting
                                  // state. The state is read once into `current`, and any value
                                  // other than the first two ends in disabled.
                                  state = current == State::disabled  ? State::enabled
                                          : current == State::enabled ? State::enabledInverted
                                                                      : State::disabled;
                              },
                              {}, [&file] { return file.isReady(); } } });
    }

    std::unique_ptr<juce::Component> content;
    FeatureHost& application;
    velmora::CommandTarget commandTarget;
};

FocusView::Feature::Feature (FeatureHost& application) : impl (std::make_unique<Impl> (application))
{
    setCommandTarget (&impl->commandTarget);
}

FocusView::Feature::~Feature() = default;
juce::Component& FocusView::Feature::getLoopViewContent() { return *impl->content; }

//==============================================================================
/** The library view's calls, forwarded to the application, its library controller and its file
    controller. */
class LibraryServices : public LibraryView::LibraryViewServices
{
public:
    explicit LibraryServices (FeatureHost& app) : application (app) {}

    void addListener (Listener* listener) override { application.addListener (listener); }
    void removeListener (Listener* listener) override { application.removeListener (listener); }
    juce::Component& getMainWindowComponent() override { return application.getMainWindowComponent(); }
    Model::Model& getModel() override { return application.getModel(); }
    juce::ApplicationCommandManager& getCommandManager() override { return application.getCommandManager(); }
    juce::ThreadPool& getThreadPool() override { return application.getThreadPool(); }

    // Without a library controller no search starts and onPage is not called from here, so a
    // caller must not count on an answer.
    void searchLibrary (const juce::String& text, LibraryItemSummary::Order order, CancellationToken token, PageCallback onPage) override
    {
        if (auto* library = application.getController<LibraryController>())
        {
            // The cover jobs read through the controller found here, on the message thread.
            controller = library;
            library->search (text, order, std::move (token), std::move (onPage));
        }
    }

    // A default-constructed item stands for "no library controller", so callers get a value in
    // either case.
    LibraryItem getLibraryItem (const juce::String& id) override
    {
        if (auto* library = application.getController<LibraryController>())
            return library->getItem (id);
        return {};
    }

    // Called by the cover jobs, so it uses the stored pointer and does not ask the application for
    // a controller. Until the first search has stored one, the result is an empty block. The
    // entire item is fetched to return its cover.
    juce::MemoryBlock readCover (const juce::String& id) override
    {
        // The view waits for its cover jobs before the application shuts the controllers down.
        if (auto* library = controller.load())
            return library->getItem (id).cover;
        return {};
    }

    void openLibraryItem (const LibraryItem& item) override
    {
        if (auto* fileController = application.getController<FileController>())
            fileController->openLibraryItem (item);
    }

private:
    FeatureHost& application;
    // Written on the message thread by searchLibrary() and read by the cover jobs, hence atomic.
    // It does not own the controller, and being atomic protects the pointer alone, not the
    // controller's lifetime.
    std::atomic<LibraryController*> controller { nullptr };
};

class LibraryView::Feature::Impl
{
public:
    explicit Impl (FeatureHost& app)
        : application (app),
          services (app)
    {
        // The content works through `services`, which is declared before it and is therefore
        // constructed earlier and destroyed later.
        content.initialise (services);

        auto& viewState = app.getModel().getFile().viewState;
        addTableCommands (commandTarget, app,
                          { { deleteSelectedLibraryItem,
                              [&app, &viewState]
                              {
                                  // The selection is read when the command runs, not when it is
                                  // registered. The action does not test the id itself; the
                                  // enabling condition below does, by requiring a non-empty one.
                                  if (auto* library = app.getController<LibraryController>())
                                      library->deleteLibraryItem (viewState.getSelectedLibraryItem(), false);
                              },
                              {}, [&viewState] { return viewState.getSelectedLibraryItem().id.isNotEmpty(); } },
                            { showProjectHistory, [&viewState] { viewState.mainWindowContent = ViewState::MainWindowContent::libraryView; }, {},
                              {} } });

        // Created after content.initialise(), so a change of the property can't put a view without
        // its services into the main window.
        installer = std::make_unique<MainWindowContentInstaller> (app, content, ViewState::MainWindowContent::libraryView);
    }

    FeatureHost& application;
    LibraryServices services;
    velmora::CommandTarget commandTarget;
    LibraryView::MainWindowContent content;
    // Declared last so that it is destroyed first: its destructor takes `content` out of the main
    // window while that member still exists.
    std::unique_ptr<MainWindowContentInstaller> installer;
};

LibraryView::Feature::Feature (FeatureHost& application) : impl (std::make_unique<Impl> (application))
{
    setCommandTarget (&impl->commandTarget);
}

LibraryView::Feature::~Feature() = default;
juce::Component& LibraryView::Feature::getContent() { return impl->content; }

//==============================================================================
class Preferences::Feature::Impl
{
public:
    explicit Impl (FeatureHost& app) : application (app)
    {
        auto& viewState = app.getModel().getFile().viewState;
        addTableCommands (commandTarget, app,
                          { { showPreferencesView,
                              [&viewState] { viewState.mainWindowContent = ViewState::MainWindowContent::preferencesView; }, {}, {} } });
        // The installer is ready before initialise() has filled the view, so initialise() should
        // run before anything selects the preferences.
        installer = std::make_unique<MainWindowContentInstaller> (app, content, ViewState::MainWindowContent::preferencesView);
    }

    /** Builds the view once every feature has registered its commands (the keyboard-shortcut editor
        lists them). */
    void initialise()
    {
        auto services = Preferences::Services::makeDefault (application);
        // The default services are completed with the two calls that need the application. The
        // capture binds `app` to the application itself and not to `this`, so these functions
        // don't depend on the Impl.
        services.restart = [&app = application] { app.restart(); };
        services.returnFromPreferences = [&app = application]
        {
            // The controller knows which content was shown before the preferences. Without it
            // there is nothing to go back to, so the main view is selected as a fallback.
            if (auto* viewStateController = app.getController<ViewStateController>())
                viewStateController->restorePreviousMainWindowContent();
            else
                app.getModel().getFile().viewState.mainWindowContent = ViewState::MainWindowContent::mainView;
        };
        content.initialise (application, std::move (services));
    }

    FeatureHost& application;
    Preferences::MainWindowContent content;
    velmora::CommandTarget commandTarget;
    // Follows `content` in the declaration order so that it is destroyed before it, as in the
    // library feature.
    std::unique_ptr<MainWindowContentInstaller> installer;
};

Preferences::Feature::Feature (FeatureHost& application) : impl (std::make_unique<Impl> (application))
{
    setCommandTarget (&impl->commandTarget);
}

Preferences::Feature::~Feature() = default;

void Preferences::Feature::initialise()
{
    impl->initialise();
}

// Selects the preferences through the property, which lets the installer put them into the main
// window, and then turns to the page wanted. If they are already showing, just the page changes.
// Call it after initialise(), which builds the view.
void Preferences::Feature::showPluginSettings()
{
    impl->application.getModel().getFile().viewState.mainWindowContent = ViewState::MainWindowContent::preferencesView;
    impl->content.showPluginSettings();
}

void Preferences::Feature::showAudioSettings()
{
    impl->application.getModel().getFile().viewState.mainWindowContent = ViewState::MainWindowContent::preferencesView;
    impl->content.showAudioSettings();
}

// The pointer is not owning and stays valid as long as the feature. It is not null even before
// initialise(), so it does not tell whether the view has been built.
Preferences::MainWindowContent* Preferences::Feature::getView() const noexcept { return &impl->content; }

//==============================================================================
class HelpOverlays::Feature::Impl : private velmora::ModelPropertyListener
{
public:
    explicit Impl (FeatureHost& app) : application (app)
    {
        auto& viewState = app.getModel().getFile().viewState;
        addTableCommands (commandTarget, app,
                          { { showHelpOverlay,
                              [&viewState]
                              {
                                  // Any mode other than none counts as on and is switched to none;
                                  // none becomes onlyAutoTooltips. Starting from overlay, one call
                                  // gives none and the next gives onlyAutoTooltips, so this
                                  // command does not lead back to overlay.
                                  viewState.helpMode = viewState.helpMode.get() == ViewState::HelpMode::none ? ViewState::HelpMode::onlyAutoTooltips
                                                                                                         : ViewState::HelpMode::none;
                              },
                              [&viewState] { return viewState.helpMode.get() != ViewState::HelpMode::none; },
                              [&viewState] { return viewState.mainWindowContent.get() == ViewState::MainWindowContent::mainView; } } });
        listenTo (viewState.helpMode);
    }

    FeatureHost& application;
    velmora::CommandTarget commandTarget;
    // Refers to the help overlay currently shown, and is empty while the help mode is none. It is
    // what allows the next mode change to remove that overlay.
    velmora::OverlayPlacer::HideToken hideToken;

private:
    void modelPropertyChanged (velmora::ModelPropertySpec&) override
    {
        // The help command's tick (the help button's icon) follows the help mode.
        application.getCommandManager().commandStatusChanged();

        // The previous overlay goes before a new one is requested; otherwise a change from
        // onlyAutoTooltips to overlay would leave two on screen. A token without an overlay is
        // skipped.
        if (hideToken.getOverlay() != nullptr)
            hideToken.hide (true);

        // The reset matters for mode none, where no branch below assigns a token: the old one
        // would remain and be hidden a second time at the next change.
        hideToken = {};

        const auto mode = application.getModel().getFile().viewState.helpMode.get();

        // The argument separates the two modes, true for the automatic tooltips alone and false
        // for the full overlay. For none, neither branch runs and the token stays empty.
        if (mode == ViewState::HelpMode::onlyAutoTooltips)
            hideToken = application.showTooltipOverlay (true);
        else if (mode == ViewState::HelpMode::overlay)
            hideToken = application.showTooltipOverlay (false);
    }
};

HelpOverlays::Feature::Feature (FeatureHost& application) : impl (std::make_unique<Impl> (application))
{
    setCommandTarget (&impl->commandTarget);
}

HelpOverlays::Feature::~Feature() = default;
} // namespace velmora::Lirado::Features
