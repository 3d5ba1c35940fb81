/*
 * Wires the main view together: the Impl constructor fills the replaceable calls, registers the
 * commands and subscribes to the model, and initialise builds the content afterwards. From then on
 * model changes drive it: the view state installs the content or hides the sidebar, and a closing
 * song hides the sidebar too. The public Feature methods work on the state held in Impl, where the
 * setters swap the stored callbacks.
 */
#include "features/mainview/FeatureImpl.h"

#include "controllers/BookmarkController.h"
#include "controllers/FileController.h"
#include "controllers/ViewStateController.h"
#include "features/mainview/OpenFileDialog.h"
#include "features/mainview/ProjectSidebarFactory.h"
#include "features/viewfeatures/ViewFeatures.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
using ViewState = Model::ViewState;

juce::int64 monotonicMilliseconds()
{
    return (juce::int64) juce::Time::getMillisecondCounterHiRes();
}
} // namespace

Feature::Impl::Impl (Feature& ownerToUse, FeatureHost& applicationToUse)
    : owner (ownerToUse),
      application (applicationToUse),
      waveformDrawer (applicationToUse),
      clock (monotonicMilliseconds),
      openFileChooser ([&app = applicationToUse] (const juce::String& title, const juce::File& startFolder, const juce::String& patterns)
                       { return OpenFileDialog::choose (app, title, startFolder, patterns); }),
      exports (applicationToUse, [&app = applicationToUse] (const velmora::OverlayPlacer::HideToken& token) { app.keepOverlay (token); })
{
    // The id is captured by value, so each entry performs its own command. The commands look their
    // entry up when they run, which lets setExportAction replace it later; whether they are active
    // still comes from exports.isActive.
    for (int id = CommandUtils::exportProject; id <= CommandUtils::exportLoopLeadSheet; ++id)
        exportActions[id] = [this, id] { exports.perform (id); };

    bookmarkCalls.toggleBookmarkForLoop = [&app = application]
    {
        if (auto* bookmarks = app.getController<BookmarkController>())
            bookmarks->toggleBookmarkForLoop();
    };
    // Without a bookmark controller the answer is false, just as for a loop that has no bookmark.
    bookmarkCalls.hasBookmarkForLoop = [&app = application]
    {
        auto* bookmarks = app.getController<BookmarkController>();
        return bookmarks != nullptr && bookmarks->findBookmarkForLoop() != nullptr;
    };

    CommandUtils::addTableCommands (commandTarget, application, makeApplicationAndViewCommands (*this));
    CommandUtils::addTableCommands (commandTarget, application, makeNavigationCommands (*this));
    CommandUtils::addTableCommands (commandTarget, application, makePlaybackCommands (*this));
    CommandUtils::addTableCommands (commandTarget, application, makeExportCommands (*this));
    addUndoCommands (*this);

    listenTo (viewState().mainWindowContent);
    listenTo (viewState().isProjectSidebarShowing);
    file().addListener (this);
}

Feature::Impl::~Impl()
{
    // Unsubscribes before the teardown, so no load-state change arrives halfway through it. The
    // window was given a pointer to the content and has to let go of it while the content still
    // exists.
    file().removeListener (this);
    application.releaseMainWindowContent (&content);

    hideProjectSidebar();
}

void Feature::Impl::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& view = viewState();

    if (property == view.mainWindowContent)
    {
        if (view.mainWindowContent.get() == ViewState::MainWindowContent::mainView)
            application.setMainWindowContent (&content);
    }
    else if (property == view.isProjectSidebarShowing)
    {
        // Only false is acted on; setting the property to true opens nothing from here.
        if (! view.isProjectSidebarShowing.get())
            hideProjectSidebar();
    }
}

void Feature::Impl::loadStateChanged (Model::File::State state)
{
    // Closing counts as well as closed, so the sidebar does not stay up while the song is being
    // closed.
    if (state == Model::File::State::closing || state == Model::File::State::closed)
        hideProjectSidebar();
}

void Feature::Impl::showProjectSidebar()
{
    if (! isSongReady())
        return;

    // One sidebar at a time: a second request replaces the first.
    hideProjectSidebar();

    // The placement callback keeps this raw pointer, so the sidebar must not outlive the content;
    // the destructor hides it.
    auto* target = &content;

    velmora::OverlayPlacer::Options options;
    options.mode = velmora::OverlayPlacer::passThrough;
    options.placement = [&host = application, target] (const juce::Component&)
    {
        const auto topBar = host.getTopBarScreenBounds();
        const auto contentBottom = target->getScreenBounds().getBottom();
        // Ordering the two edges keeps the height from going negative. A top bar ending at 60 and
        // content ending at 700 give top 60 and height 640; content ending at 40 gives top 40 and
        // height 20.
        const auto top = juce::jmin (topBar.getBottom(), contentBottom);
        const auto bottom = juce::jmax (topBar.getBottom(), contentBottom);
        return velmora::OverlayPlacer::Coordinates::onScreen ({ topBar.getX(), top, projectSidebarWidth, bottom - top });
    };
    // Captures the application and not this, so it touches nothing of Impl if it runs during the
    // teardown.
    options.onHidden = [&host = application] { host.getModel().getFile().viewState.isProjectSidebarShowing = false; };

    sidebarToken = velmora::OverlayPlacer::show (createProjectSidebar (application, content), *target, std::move (options));
    application.keepOverlay (sidebarToken);
}

void Feature::Impl::hideProjectSidebar()
{
    // The member is cleared before the overlay is hidden. Clearing isProjectSidebarShowing in
    // onHidden can lead back here through modelPropertyChanged, and that nested call then finds an
    // empty token.
    auto token = sidebarToken;
    sidebarToken = {};
    token.hide (false, true);
}

void Feature::Impl::openFileFromDisk()
{
    auto& settings = application.getModel().getSettings();
    auto folder = settings.lastOpenDirectory.get();

    // The remembered folder may be unset or may no longer exist, so the home folder stands in.
    if (folder == juce::File() || ! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const auto patterns = "*.Lirado;" + application.getAudioFormatManager().getWildcardForAllFormats();
    // An empty chooser counts as a cancelled dialog.
    const auto chosen = openFileChooser ? openFileChooser (TRANS ("msgSelectFileToOpen"), folder, patterns) : std::nullopt;

    if (! chosen.has_value() || *chosen == juce::File())
        return;

    // Stored before the file is opened, so the folder is remembered even when opening fails.
    settings.lastOpenDirectory = chosen->getParentDirectory();

    if (auto* fileController = application.getController<FileController>())
        fileController->openFile (juce::URL (*chosen));
}

void Feature::Impl::scrollThrottled (int direction)
{
    const auto now = clock ? clock() : monotonicMilliseconds();
    // After a scroll at 1000 ms, a call at 1050 is dropped and one at 1051 runs. A dropped call
    // leaves lastScrollTime alone, so steady key repeats cannot hold scrolling off for good.
    // hasScrolled lets the first call through whatever the clock reads.
    const auto elapsed = now - lastScrollTime;

    // A clock that went back (only an injected one can) counts as time passed, never as a block.
    if (hasScrolled && elapsed >= 0 && elapsed <= scrollIntervalMs)
        return;

    if (auto* viewStateController = application.getController<ViewStateController>())
        viewStateController->stepLoop (ViewStateController::moveLoop, direction);

    lastScrollTime = now;
    hasScrolled = true;
}

//==============================================================================
Feature::Feature (FeatureHost& application)
    : impl (std::make_unique<Impl> (*this, application))
{
    setCommandTarget (&impl->commandTarget);
}

Feature::~Feature() = default;

void Feature::initialise()
{
    auto& app = impl->application;

    // With any other kind of engine the connection stays null, and the content receives that null.
    // Impl owns the connection while the content gets a raw pointer, so it must be set before
    // createContent and not be replaced while the content uses it.
    if (auto* engine = dynamic_cast<Engine*> (&app.getControllerEngine()))
        impl->engineConnection = std::make_unique<EngineConnection> (*engine);

    MainViewConnections connections;
    connections.engine = impl->engineConnection.get();
    connections.keepOverlay = [&app] (const velmora::OverlayPlacer::HideToken& token) { app.keepOverlay (token); };
    // Looks the focus view up on each call, so that feature may be added after this one is
    // initialised; until then the answer is null.
    connections.getFocusViewContent = [&app]() -> juce::Component*
    {
        auto* focus = app.getFeature<FocusView::Feature>();
        return focus != nullptr ? &focus->getLoopViewContent() : nullptr;
    };
    impl->content.createContent (app, impl->waveformDrawer, std::move (connections));
}

juce::Component* Feature::getLoopViewContent() const { return impl->content.getLoopViewContent(); }
void Feature::setLoopViewContent (juce::Component* component) { impl->content.setLoopViewContent (component); }
juce::Rectangle<int> Feature::getPlayButtonScreenBounds() const { return impl->content.getPlayButtonScreenBounds(); }
juce::Rectangle<int> Feature::getMetronomeButtonScreenBounds() const { return impl->content.getMetronomeButtonScreenBounds(); }
WaveformDrawer& Feature::getWaveformDrawer() noexcept { return impl->waveformDrawer; }
MainWindowContent& Feature::getContent() noexcept { return impl->content; }
void Feature::showProjectSidebar() { impl->showProjectSidebar(); }
juce::Component* Feature::getProjectSidebar() const { return impl->sidebarToken.getOverlay(); }
void Feature::setOpenFileChooser (OpenFileChooser chooser) { impl->openFileChooser = std::move (chooser); }
void Feature::setClock (Clock clock) { impl->clock = std::move (clock); }
void Feature::setBookmarkCalls (BookmarkCalls calls) { impl->bookmarkCalls = std::move (calls); }

void Feature::setExportAction (int commandId, std::function<void()> action)
{
    // Overwrites the action set by the constructor. An id outside the export range is stored too,
    // but no export command looks it up.
    impl->exportActions[commandId] = std::move (action);
}
} // namespace velmora::Lirado::Features::MainView
