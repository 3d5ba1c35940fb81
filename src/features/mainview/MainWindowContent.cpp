/*
 * Builds the working part of the main window and keeps its layout in step with the open song and
 * the view state. MainWindowContent is an empty shell until createContent builds the Impl, which
 * owns a Main, a BottomBar and the connections both are built with. Main listens to the model's
 * file: the file callbacks add and remove its child components, while setLoopViewContent puts in
 * views it does not own. Property changes end in resized, which works out the whole layout again
 * from the current state.
 */
#include "features/mainview/MainWindowContent.h"
#include "features/mainview/ProjectSidebarFactory.h"

#include "appearance/Icons.h"
#include "controllers/BookmarkController.h"
#include "controllers/FileController.h"
#include "features/mainview/SidebarValueSources.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{

Appearance::IconButton::Options makeExpandButtonOptions (const juce::String& name, const char* normalSvg, const char* secondSvg)
{
    Appearance::IconButton::Options options;
    options.name = name;
    options.normalSvg = normalSvg;
    options.secondSvg = secondSvg;
    options.normalColourId = 0x3000057;
    options.secondColourId = -1;
    return options;
}

/** Each click is one undo step named `undoStepName`. */
void bindToggle (juce::Button& button, velmora::ModelProperty<bool>& property, const juce::String& undoStepName)
{
    button.setClickingTogglesState (true);
    // The button's toggle state refers to the property instead of holding its own copy, so a click
    // writes the model. The Value keeps the new source by reference count, so nothing here deletes
    // it.
    button.getToggleStateValue().referTo (juce::Value (new BoolModelPropertyValueSource (property, undoStepName)));
}
} // namespace

//==============================================================================
Main::Main (ControllerHost& applicationToUse, WaveformDrawer& waveformDrawerToUse, const MainViewConnections& connectionsToUse)
    : application (applicationToUse),
      model (application.getModel()),
      waveformDrawer (waveformDrawerToUse),
      connections (connectionsToUse),
      overview (application, waveformDrawer),
      expandOverviewButton (makeExpandButtonOptions ("ExpandOverview", Appearance::ThemeIcons.MinMax0, Appearance::ThemeIcons.MinMax1)),
      expandProjectSidebarButton (
          makeExpandButtonOptions ("ExpandProjectSidebar", Appearance::ThemeIcons.sidebar0, Appearance::ThemeIcons.sidebar1)),
      rightBar (application, connections)
{
    setComponentID ("Main");
    auto* app = &application;
    overview.setBookmarkRecall ([app] (Model::Bookmark& bookmark)
                                {
                                    if (auto* controller = app->getController<BookmarkController>())
                                        controller->selectBookmark (bookmark);
                                });

    dropHint.setText (juce::translate ("labelDropAudioFileHere"), juce::dontSendNotification);
    dropHint.setJustificationType (juce::Justification::centred);
    dropHint.setFont (juce::Font (30.0f));
    dropHint.setColour (juce::Label::textColourId, findColour (0x3000001));
    addAndMakeVisible (dropHint);
    addAndMakeVisible (rightBar);

    // The shadow sources are empty components that share the bounds of the overview and the loop
    // view. They must let the mouse through, or they could swallow clicks meant for the views.
    for (auto* source : { &overviewShadowSource, &loopViewShadowSource })
        source->setInterceptsMouseClicks (false, false);

    overviewShadow.setOwner (&overviewShadowSource);
    loopViewShadow.setOwner (&loopViewShadowSource);

    auto& file = model.getFile();
    bindToggle (expandOverviewButton, file.viewState.isOverviewExpanded, "Expand overview");
    bindToggle (expandProjectSidebarButton, file.viewState.isProjectSidebarShowing, "Show project sidebar");
    velmora::setTooltipIdAndMode (expandOverviewButton, "tooltipExpandOverviewButton", velmora::tooltipModeControl);
    velmora::setTooltipIdAndMode (expandProjectSidebarButton, "tooltipProjectSidebarToggleButton", velmora::tooltipModeControl);

    file.addListener (this);
    listenTo (file.engineState.focus.state, file.viewState.isFocusExpanded, file.viewState.isOverviewExpanded);

    // A song already open (the content may be built after it opened) shows at once.
    if (file.getLoadState() == Model::File::State::opening || file.isReady())
        fileOpening();

    // A ready song has passed both stages, so both callbacks run, in their usual order. A song
    // still opening gets the first one here and fileOpened later through the listener.
    if (file.isReady())
        fileOpened();
}

// The pointers are SafePointers, so a content that has already been deleted reads as null, and one
// that has moved to another parent is left alone.
Main::~Main()
{
    model.getFile().removeListener (this);

    // The contents belong to their features: leave them unparented.
    for (auto* content : { loopViewContent.getComponent(), focusViewContent.getComponent() })
        if (content != nullptr && content->getParentComponent() == this)
            removeChildComponent (content);
}

bool Main::isFocusEnabled() const
{
    return model.getFile().engineState.focus.isEnabled();
}

// The focus view shows only beside a loop view, so both conditions are needed. This sets
// visibility alone; the callers run resized to give it room.
void Main::updateFocusViewVisibility()
{
    if (focusViewContent != nullptr)
        focusViewContent->setVisible (loopViewContent != nullptr && isFocusEnabled());
}

void Main::setLoopViewContent (juce::Component* content)
{
    focusViewContent = connections.callGetFocusViewContent();

    if (auto* previous = loopViewContent.getComponent(); previous != nullptr && previous != content)
    {
        previous->setVisible (false);
        removeChildComponent (previous);
    }

    loopViewContent = content;

    if (content != nullptr)
    {
        removeChildComponent (&dropHint);
        addAndMakeVisible (content);

        // Added without being shown: updateFocusViewVisibility decides whether it appears.
        if (focusViewContent != nullptr)
            addChildComponent (focusViewContent.getComponent());

        updateFocusViewVisibility();
        resized();
    }
    else
    {
        addChildComponent (dropHint);
        updateDropHintVisibility();
    }

    resized();
}

void Main::updateDropHintVisibility()
{
    // While a song opens the loading overlay stands over the view: the hint would show through it. The
    // open clears the document first, so the empty document alone does not tell that none is going.
    auto* files = application.getController<FileController>();
    const auto opening = model.getFile().getLoadState() == Model::File::State::opening || (files != nullptr && files->isOpenGoing());
    dropHint.setVisible (! opening && loopViewContent == nullptr);

    // A song in the load state "opening" is told by the load state; an open before it by the controller.
    if (files != nullptr && files->isOpenGoing())
    {
        // The callback may outlive this component, hence the weak pointer. Unless content has
        // arrived by then, it repeats the whole check, so a further open that has begun registers
        // a new callback.
        juce::Component::SafePointer<Main> self (this);
        files->callWhenNoOpenIsGoing ([self]
                                      {
                                          if (self != nullptr && self->loopViewContent == nullptr)
                                              self->updateDropHintVisibility();
                                      });
    }
}

// Takes the song's parts off the view without deleting them or clearing the pointers, so
// fileOpened can add the same ones again. The right bar stays, and the drop hint waits for
// fileClosed.
void Main::fileClosing()
{
    for (auto* child : { static_cast<juce::Component*> (&overview), loopViewContent.getComponent(), focusViewContent.getComponent(),
                         &overviewShadowSource, static_cast<juce::Component*> (&expandOverviewButton),
                         static_cast<juce::Component*> (&expandProjectSidebarButton), &loopViewShadowSource })
        if (child != nullptr)
            removeChildComponent (child);
}

void Main::fileClosed()
{
    // The closed song's loop-view content went with it: without a song the hint shows again, also when
    // the main view stays on screen (an open that failed after the earlier song was closed). A new song
    // brings its content back through the loop-view feature.
    setLoopViewContent (nullptr);
}

void Main::fileOpening()
{
    dropHint.setVisible (false);
    addAndMakeVisible (overview);
    resized();
}

void Main::fileOpened()
{
    for (auto* child : { loopViewContent.getComponent(), focusViewContent.getComponent(), &overviewShadowSource,
                         static_cast<juce::Component*> (&expandOverviewButton), static_cast<juce::Component*> (&expandProjectSidebarButton),
                         &loopViewShadowSource })
        if (child != nullptr)
            addAndMakeVisible (child);

    // The loop above made the focus view visible whether or not focus is enabled, so its
    // visibility is worked out again.
    updateFocusViewVisibility();
    resized();
}

void Main::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    // Of the three properties listened to, the focus state alone changes what is visible; the two
    // expansion flags change sizes, which resized reads afresh.
    if (property.getName() == model.getFile().engineState.focus.state.getName())
        updateFocusViewVisibility();

    resized();
}

// Describes the layout as nested flex boxes and runs it once, on the outer one. An item made from
// a box refers to that box without copying it, so the boxes have to live until performLayout
// returns.
void Main::resized()
{
    using juce::FlexBox;
    using juce::FlexItem;
    auto& viewState = model.getFile().viewState;

    FlexBox content;

    if (loopViewContent != nullptr)
    {
        content.items.add (FlexItem (*loopViewContent).withFlex (1.0f));

        if (isFocusEnabled() && focusViewContent != nullptr)
        {
            // Expanded, the focus view takes 40 percent of the whole component's width, right bar
            // included, up to 578 pixels: a width of 1000 gives 400, while 2000 would give 800 and
            // is cut to 578.
            const auto focusWidth = viewState.isFocusExpanded.get() ? juce::jmin ((float) maxExpandedFocusWidth, 0.4f * (float) getWidth())
                                                                    : (float) collapsedFocusWidth;
            content.items.add (FlexItem().withWidth ((float) focusGap));
            content.items.add (FlexItem (*focusViewContent).withWidth (focusWidth));
        }
    }
    else
    {
        // Margins run top, right, bottom, left. The 44 on the right and 138 at the bottom move the
        // centred text 22 pixels left and 69 up from the middle of the area.
        content.items.add (FlexItem (dropHint).withFlex (1.0f).withMargin ({ 0.0f, 44.0f, 138.0f, 0.0f }));
    }

    FlexBox header;
    header.items.add (FlexItem().withFlex (1.0f));
    header.items.add (FlexItem (expandOverviewButton).withWidth (32.0f));

    FlexBox column;
    column.flexDirection = FlexBox::Direction::column;
    column.items.add (FlexItem (overview).withHeight (
        (float) (viewState.isOverviewExpanded.get() ? expandedOverviewHeight : collapsedOverviewHeight)));
    column.items.add (FlexItem (header).withHeight ((float) headerHeight));
    column.items.add (FlexItem (content).withFlex (1.0f));

    FlexBox outer;
    outer.items.add (FlexItem (column).withFlex (1.0f).withMargin ({ 22.0f, 24.0f, 24.0f, 18.0f }));
    outer.items.add (FlexItem (rightBar).withWidth ((float) RightBar::barWidth));
    outer.performLayout (getLocalBounds().toFloat());

    // The components below are not in the flex layout and copy bounds from ones that are, so they
    // have to be placed after performLayout.
    const auto overviewBounds = overview.getBounds();
    overviewShadowSource.setBounds (overviewBounds.withHeight (juce::jmax (0, overviewBounds.getHeight() - 3)));
    expandProjectSidebarButton.setBounds (21, expandOverviewButton.getY(), expandOverviewButton.getWidth(), expandOverviewButton.getHeight());

    if (loopViewContent != nullptr)
        loopViewShadowSource.setBounds (loopViewContent->getBounds());
}

//==============================================================================
class MainWindowContent::Impl : public velmora::ModelPropertyListener
{
public:
    Impl (MainWindowContent& ownerToUse, ControllerHost& applicationToUse, WaveformDrawer& drawer, MainViewConnections connectionsToUse)
        : owner (ownerToUse),
          application (applicationToUse),
          connections (std::move (connectionsToUse)),
          main (application, drawer, connections),
          bottomBar (application, connections)
    {
        listenTo (application.getModel().getFile().viewState.isProjectSidebarShowing);
    }

    void modelPropertyChanged (velmora::ModelPropertySpec&) override { owner.resized(); }

    MainWindowContent& owner;
    ControllerHost& application;
    // Declared before main and bottomBar because they are built with it, and Main keeps a
    // reference to it. Members are destroyed in reverse order, so it also outlives them.
    MainViewConnections connections;
    Main main;
    BottomBar bottomBar;
};

MainWindowContent::MainWindowContent()
{
    setComponentID ("MainWindowContent");
}

MainWindowContent::~MainWindowContent() = default;

void MainWindowContent::createContent (ControllerHost& application, WaveformDrawer& waveformDrawer, MainViewConnections connections)
{
    // Destroys the old content first. The assignment alone would build the new Main while the old
    // one was still listening to the file and could still be the loop view's parent.
    impl = nullptr;
    impl = std::make_unique<Impl> (*this, application, waveformDrawer, std::move (connections));
    addAndMakeVisible (impl->main);
    addAndMakeVisible (impl->bottomBar);
    // A component that already has its size gets no resize event here, so the new parts need an
    // explicit layout.
    resized();
}

Main* MainWindowContent::getMain() const noexcept
{
    return impl != nullptr ? &impl->main : nullptr;
}

BottomBar* MainWindowContent::getBottomBar() const noexcept
{
    return impl != nullptr ? &impl->bottomBar : nullptr;
}

void MainWindowContent::setLoopViewContent (juce::Component* content)
{
    if (impl != nullptr)
        impl->main.setLoopViewContent (content);
}

juce::Component* MainWindowContent::getLoopViewContent()
{
    return impl != nullptr ? impl->main.getLoopViewContent() : nullptr;
}

// An empty rectangle means there is no content yet, or the button or one of its parents is not
// showing. getPlayButtonScreenBounds follows the same rule.
juce::Rectangle<int> MainWindowContent::getMetronomeButtonScreenBounds()
{
    if (impl == nullptr || ! impl->bottomBar.getMetronomeButton().isShowing())
        return {};

    return impl->bottomBar.getMetronomeButton().getScreenBounds();
}

juce::Rectangle<int> MainWindowContent::getPlayButtonScreenBounds()
{
    if (impl == nullptr || ! impl->bottomBar.getPlayButton().isShowing())
        return {};

    return impl->bottomBar.getPlayButton().getScreenBounds();
}

void MainWindowContent::resized()
{
    if (impl == nullptr)
        return;

    auto bounds = getLocalBounds();

    // Leaves a gap for the sidebar, which is not placed here. The jmin limits the trim to the
    // width there is, so a narrow window ends at zero width.
    if (impl->application.getModel().getFile().viewState.isProjectSidebarShowing.get())
        bounds = bounds.withTrimmedLeft (juce::jmin (projectSidebarWidth, bounds.getWidth()));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (impl->main).withFlex (1.0f));
    column.items.add (juce::FlexItem (impl->bottomBar).withHeight ((float) BottomBar::barHeight));
    column.performLayout (bounds.toFloat());
}
} // namespace velmora::Lirado::Features::MainView
