#pragma once

#include "appearance/IconButton.h"
#include "controllers/ControllerHost.h"
#include "features/mainview/BottomBar.h"
#include "features/mainview/CorrectionServices.h"
#include "features/mainview/MainViewServices.h"
#include "features/mainview/RightBar.h"
#include "features/mainview/WaveformDrawer.h"
#include "features/mainview/WaveformOverview.h"
#include "model/File.h"
#include "model/ModelPropertyListener.h"

#include <memory>

namespace velmora::Lirado::Features::MainView
{
/** Toggles the view state's "isOverviewExpanded". [message thread] */
class ExpandOverviewButton : public Appearance::IconButtonWithHoverEffect
{
public:
    using Appearance::IconButtonWithHoverEffect::IconButtonWithHoverEffect;
};

/** Toggles the view state's "isProjectSidebarShowing". [message thread] */
class ExpandProjectSidebarButton : public Appearance::IconButtonWithHoverEffect
{
public:
    using Appearance::IconButtonWithHoverEffect::IconButtonWithHoverEffect;
};

/** The working area of the main view: the whole-song overview with its expand button and the
    project-sidebar toggle, the loop view (the content a feature puts there) with the focus view to
    its right, and the right bar; a drop hint instead of the loop view while no song is open. Which
    parts are children follows the file's load state. [message thread] */
class Main : public juce::Component,
             public velmora::ModelPropertyListener,
             public Model::File::Listener
{
public:
    /** Gaps and sizes of the layout, in pixels. */
    static constexpr int expandedOverviewHeight = 138;
    static constexpr int collapsedOverviewHeight = 53;
    static constexpr int headerHeight = 45;
    static constexpr int focusGap = 5;
    static constexpr int collapsedFocusWidth = 24;
    static constexpr int maxExpandedFocusWidth = 578;

    /** The area over `application`, drawing the overview with `waveformDrawer`; `connections` must
        outlive it. Allocates. */
    Main (ControllerHost& application, WaveformDrawer& waveformDrawer, const MainViewConnections& connections);
    ~Main() override;

    /** Shows `content` (or nothing: null) in the loop view, in place of the earlier content; the
        focus view content comes along. The content is not owned. */
    void setLoopViewContent (juce::Component* content);

    /** The loop view's content, or null. */
    juce::Component* getLoopViewContent() const noexcept { return loopViewContent.getComponent(); }
    /** The focus view content found at the last `setLoopViewContent`, or null. */
    juce::Component* getFocusViewContent() const noexcept { return focusViewContent.getComponent(); }

    WaveformOverview& getOverview() noexcept { return overview; }
    juce::Button& getExpandOverviewButton() noexcept { return expandOverviewButton; }
    juce::Button& getExpandProjectSidebarButton() noexcept { return expandProjectSidebarButton; }
    RightBar& getRightBar() noexcept { return rightBar; }
    juce::Label& getDropHint() noexcept { return dropHint; }
    juce::Component& getOverviewShadowSource() noexcept { return overviewShadowSource; }
    juce::Component& getLoopViewShadowSource() noexcept { return loopViewShadowSource; }

    void resized() override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void fileClosing() override;
    void fileClosed() override;
    void fileOpening() override;
    void fileOpened() override;

private:
    bool isFocusEnabled() const;
    void updateFocusViewVisibility();
    /** Shows the hint for an empty window while no song is shown and none is opening; while one opens,
        looks again once that open has ended. */
    void updateDropHintVisibility();

    ControllerHost& application;
    Model::Model& model;
    WaveformDrawer& waveformDrawer;
    const MainViewConnections& connections;
    WaveformOverview overview;
    juce::Component overviewShadowSource;
    juce::DropShadower overviewShadow { { juce::Colours::black.withAlpha (0.2f), 8, { 0, 4 } } };
    ExpandOverviewButton expandOverviewButton;
    ExpandProjectSidebarButton expandProjectSidebarButton;
    juce::Component::SafePointer<juce::Component> loopViewContent;
    juce::Component loopViewShadowSource;
    juce::DropShadower loopViewShadow { { juce::Colours::black.withAlpha (0.2f), 8, { 0, 4 } } };
    juce::Component::SafePointer<juce::Component> focusViewContent;
    RightBar rightBar;
    juce::Label dropHint;

    JUCE_DECLARE_NON_COPYABLE (Main)
};

/** The main view's window content: the working area `Main` above the play bar, both shifted right
    while the project sidebar shows. Empty until `createContent`. It also tells the beat-grid
    correction where the loop view and the play and metronome buttons are. [message thread] */
class MainWindowContent : public juce::Component, public MainViewShellParts
{
public:
    /** An empty component. */
    MainWindowContent();
    ~MainWindowContent() override;

    /** Builds the inside (replacing an earlier one): a `Main` over `application` drawing with
        `waveformDrawer`, and the play bar. The drawer and whatever `connections` refers to must
        outlive the content. Allocates. */
    void createContent (ControllerHost& application, WaveformDrawer& waveformDrawer, MainViewConnections connections);

    /** The working area, or null before `createContent`. */
    Main* getMain() const noexcept;
    /** The play bar, or null before `createContent`. */
    BottomBar* getBottomBar() const noexcept;

    /** Shows `content` in the loop view (see `Main::setLoopViewContent`); ignored before `createContent`. */
    void setLoopViewContent (juce::Component* content);

    juce::Component* getLoopViewContent() override;
    juce::Rectangle<int> getMetronomeButtonScreenBounds() override;
    juce::Rectangle<int> getPlayButtonScreenBounds() override;

    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (MainWindowContent)
};
} // namespace velmora::Lirado::Features::MainView
