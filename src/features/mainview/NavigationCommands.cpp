// The main view's application, view and navigation commands: restart, opening a file, showing the
// main view, the panels, menus, plug-in window and full screen, the loop's bookmark, and stepping the
// loop and the zoom step size.
#include "features/mainview/FeatureImpl.h"

#include "controllers/ViewStateController.h"

#include <cmath>

namespace velmora::Lirado::Features::MainView
{
namespace
{
using namespace CommandUtils;
using ViewState = Model::ViewState;

/** Reads `property` and assigns its negation. */
template <typename Property>
void toggle (Property& property)
{
    property = ! property.get();
}
} // namespace

// Each row gives the command id, the action, the ticked state and the enabled state, with {} where
// a command supplies none. The lambdas hold `impl` and its application by reference and read the
// model when they run, so the table must not outlive `impl`.
std::vector<CommandBehaviour> makeApplicationAndViewCommands (Feature::Impl& impl)
{
    auto& app = impl.application;
    const auto songReady = [&impl] { return impl.isSongReady(); };

    return {
        { restart, [&app] { app.restart(); }, {}, {} },
        { openFileFromDisk, [&impl] { impl.openFileFromDisk(); }, {}, {} },
        { showMainView, [&impl] { impl.viewState().mainWindowContent = ViewState::MainWindowContent::mainView; }, {}, {} },
        { toggleShowHidePluginWindow, [&impl] { toggle (impl.viewState().isPluginWindowShown); },
          [&impl] { return impl.viewState().isPluginWindowShown.get(); }, {} },
        { switchLoopViewContent,
          [&impl]
          {
              // With the waveform shown the piano roll comes; whatever else is shown gives way to
              // the waveform.
              auto& content = impl.viewState().loopViewContent;
              content = content.get() == ViewState::LoopViewContent::waveform ? ViewState::LoopViewContent::pianoRoll
                                                                               : ViewState::LoopViewContent::waveform;
          },
          {}, songReady },
        { toggleMainMenu, [&impl] { toggle (impl.viewState().isMainMenuShowing); }, {}, {} },
        { toggleProjectSidebar, [&impl] { toggle (impl.viewState().isProjectSidebarShowing); }, {}, songReady },
        { toggleProjectEditSidebar,
          [&impl]
          {
              auto& view = impl.viewState();

              // A closed sidebar opens on the edit page, whichever page it showed last.
              if (view.isProjectSidebarShowing.get())
                  toggle (view.isProjectSidebarEditPageShowing);
              else
              {
                  // The page is chosen before the sidebar is shown, so that code reacting to the
                  // sidebar's appearance already reads the edit page as the current one.
                  view.isProjectSidebarEditPageShowing = true;
                  view.isProjectSidebarShowing = true;
              }
          },
          {}, songReady },
        { toggleFullscreen, [&impl] { toggle (impl.viewState().isInFullscreenMode); },
          [&impl] { return impl.viewState().isInFullscreenMode.get(); }, {} },
    };
}

// The loop and step-size commands ask for the ViewStateController each time they run or are
// queried, instead of keeping a pointer from the time the table is built. Without a controller the
// actions that use it do nothing and the enabled checks answer false.
std::vector<CommandBehaviour> makeNavigationCommands (Feature::Impl& impl)
{
    auto& app = impl.application;
    const auto controller = [&app] { return app.getController<ViewStateController>(); };

    // Builds a command whose action and enabled check receive the same kind and direction, so the
    // check speaks about the very step the action makes. In the table below, direction 0 is the
    // left and 1 the right. The id 0 is a placeholder that withId() replaces.
    const auto step = [controller] (int kind, int direction)
    {
        return CommandBehaviour { 0,
                                  [controller, kind, direction]
                                  {
                                      if (auto* c = controller())
                                          c->stepLoop (kind, direction);
                                  },
                                  {},
                                  [controller, kind, direction]
                                  {
                                      auto* c = controller();
                                      return c != nullptr && c->canStepLoop (kind, direction);
                                  } };
    };

    const auto withId = [] (int id, CommandBehaviour behaviour)
    {
        behaviour.commandId = id;
        return behaviour;
    };

    // Gives the action for one of four rows: `larger` picks the way the step size goes, and
    // `apply` is handed on to the controller. increaseAndApplyZoomStepSize, for example, passes
    // (true, true) and so ends in decreaseStepSize with `apply` set.
    const auto changeStepSize = [controller] (bool larger, bool apply)
    {
        return [controller, larger, apply]
        {
            if (auto* c = controller())
            {
                // A larger unit is a lower step-size value.
                if (larger)
                    c->decreaseStepSize (apply, juce::RelativeTime());
                else
                    c->increaseStepSize (apply, juce::RelativeTime());
            }
        };
    };

    // The action goes through Impl::scrollThrottled() instead of calling the controller as step()
    // does, while the enabled check asks the controller about a moveLoop step in the same
    // direction.
    auto scroll = [&impl, controller] (int direction)
    {
        return CommandBehaviour { 0, [&impl, direction] { impl.scrollThrottled (direction); }, {},
                                  [controller, direction]
                                  {
                                      auto* c = controller();
                                      return c != nullptr && c->canStepLoop (ViewStateController::moveLoop, direction);
                                  } };
    };

    return {
        { toggleBookmark,
          [&impl]
          {
              // Both bookmark calls can be unset, so each is tested before it is called; without
              // hasBookmarkForLoop the command is not ticked.
              if (impl.bookmarkCalls.toggleBookmarkForLoop)
                  impl.bookmarkCalls.toggleBookmarkForLoop();
          },
          [&impl] { return impl.bookmarkCalls.hasBookmarkForLoop && impl.bookmarkCalls.hasBookmarkForLoop(); },
          [&impl] { return impl.isSongReady(); } },
        { applyStepSizeToLoopLength,
          [&app, controller]
          {
              if (auto* c = controller())
                  c->fitLoopAround (app.getModel().getSettings().followPlayCursorOnStepSizeChange.get(), juce::RelativeTime());
          },
          {},
          [&impl, controller]
          {
              auto* c = controller();

              if (c == nullptr)
                  return false;

              // The command is enabled while the loop differs from the step range that the
              // controller gives for this loop, step size and follow setting.
              auto& view = impl.viewState();
              const auto loop = view.zoomBounds.get();
              const auto follow = impl.application.getModel().getSettings().followPlayCursorOnStepSizeChange.get();
              const auto unit = c->getStepRange (loop, view.zoomStepSize.get(), follow);
              // Absolute differences keep a start 2 s late and an end 2 s early from cancelling
              // out; they add up to 4 s. A loop of 10.00 to 14.00 s against a unit of 10.04 to
              // 14.05 s deviates by 0.09 s, which counts as fitting already and disables the
              // command.
              const auto deviation = std::abs ((unit.getStart() - loop.getStart()).inSeconds())
                                     + std::abs ((unit.getEnd() - loop.getEnd()).inSeconds());
              return deviation > 0.1;
          } },
        { increaseZoomStepSize, changeStepSize (true, false), {}, {} },
        { increaseAndApplyZoomStepSize, changeStepSize (true, true), {}, {} },
        { decreaseZoomStepSize, changeStepSize (false, false), {}, {} },
        { decreaseAndApplyZoomStepSize, changeStepSize (false, true), {}, {} },
        withId (reduceLoopLengthLeft, step (ViewStateController::shrinkLoop, 0)),
        withId (reduceLoopLengthRight, step (ViewStateController::shrinkLoop, 1)),
        withId (expandLoopLengthLeft, step (ViewStateController::growLoop, 0)),
        withId (expandLoopLengthRight, step (ViewStateController::growLoop, 1)),
        withId (scrollLeft, scroll (0)),
        withId (scrollRight, scroll (1)),
    };
}
} // namespace velmora::Lirado::Features::MainView
