/*
 * Shows the preferences as a scrolling column of collapsible groups. A header's toggle or a page's
 * change of height leads to `updateLayout`, which sets page visibility and the column's height and
 * then has `resized` place everything. `Impl` ties that column to the viewport and to the Escape
 * key, while the outer component passes its size down and stays empty until `initialise`. The
 * column's width comes from `layOut` and its height from `updateLayout`, and each leaves the
 * other's part alone.
 */
#include "overlays/preferences/PreferencesView.h"

#include "controllers/ControllerHost.h"

namespace velmora::Lirado::Features::Preferences
{
//==============================================================================
Content::Content (ControllerHost& application, const Services& services)
    : generalHeader (TRANS ("labelGeneralSettings"), true),
      pluginHeader (TRANS ("labelPluginSettings"), true),
      defaultAppsHeader (TRANS ("labelDefaultAppsSettings"), true),
      projectLibraryHeader (TRANS ("labelProjectLibrarySettings"), true),
      audioHeader (TRANS ("labelAudioSettings"), true),
      keyboardHeader (TRANS ("labelKeyboardShortcuts"), true),
      generalSettings (application, services),
      // A choice on the preferences page takes effect at once.
      pluginSettings (application, true, [this] { pluginSettings.applySelection(); }, services.chooseFile),
      defaultAppsSettings (application, services),
      projectLibrarySettings (application, services),
      audioSettings (application),
      keyboardSettings (application)
{
    // The order has to match the `Group` enumerators, because `getHeader` and `getPage` index this
    // list with them.
    groups = { { &generalHeader, &generalSettings },
               { &pluginHeader, &pluginSettings },
               { &defaultAppsHeader, &defaultAppsSettings },
               { &projectLibraryHeader, &projectLibrarySettings },
               { &audioHeader, &audioSettings },
               { &keyboardHeader, &keyboardSettings } };

    for (auto& [header, page] : groups)
    {
        header->onToggle = [this] { updateLayout(); };
        page->onContentHeightChanged = [this] { updateLayout(); };
        addAndMakeVisible (*header);
        addChildComponent (*page);
    }

    updateLayout();
}

Content::~Content()
{
    for (auto& [header, page] : groups)
    {
        // The callbacks capture `this`, so they are cleared before the members are destroyed; a
        // late notification would otherwise lay out a half-destroyed column.
        header->onToggle = nullptr;
        page->onContentHeightChanged = nullptr;
    }
}

void Content::updateLayout()
{
    int height = 0;

    for (auto& [header, page] : groups)
    {
        height += groupGap + headerHeight;
        const auto expanded = header->isExpanded();
        page->setVisible (expanded);

        if (expanded)
            height += page->getContentHeight();
    }

    // Keeping the y position preserves the scroll offset, since the viewport scrolls by moving
    // this component. With all six groups collapsed the height is 6 * 46 = 276.
    setBounds (0, getY(), getWidth(), height);
    // `setBounds` calls `resized` only when the size changes, so an unchanged height would leave a
    // newly shown page unplaced.
    resized();
}

void Content::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;

    for (auto& [header, page] : groups)
    {
        column.items.add (juce::FlexItem (*header).withMinHeight ((float) headerHeight));

        if (page->isVisible())
            column.items.add (juce::FlexItem (*page).withMinHeight ((float) page->getContentHeight()));

        column.items.add (juce::FlexItem().withMinHeight ((float) groupGap));
    }

    // The inset moves the column down by 10, and the minimum heights keep the items from shrinking
    // into the shorter area. With all groups collapsed the last header ends at 10 + 5 * 46 + 30 =
    // 270 of 276, and just its trailing gap runs past the edge.
    column.performLayout (getLocalBounds().reduced (10));
}

//==============================================================================
class MainWindowContent::Impl : public juce::KeyListener
{
public:
    Impl (MainWindowContent& ownerToUse, ControllerHost& applicationToUse, Services servicesToUse)
        : owner (ownerToUse),
          application (applicationToUse),
          services (std::move (servicesToUse)),
          content (application, services)
    {
        owner.addAndMakeVisible (viewport);
        viewport.setViewedComponent (&content, false);
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        viewport.setScrollBarsShown (true, false);
        auto& scrollBar = viewport.getVerticalScrollBar();
        scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
        scrollBar.setColour (juce::ScrollBar::thumbColourId, owner.findColour (0x3000005).withAlpha (0.7f));
        owner.addKeyListener (this);
    }

    ~Impl() override
    {
        owner.removeKeyListener (this);
        viewport.setViewedComponent (nullptr, false);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        const auto modifiers = key.getModifiers();

        if (key.getKeyCode() != juce::KeyPress::escapeKey || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
            return false;

        // Plain Escape is consumed even when no return callback is set.
        if (services.returnFromPreferences != nullptr)
            services.returnFromPreferences();

        return true;
    }

    void layOut()
    {
        viewport.setBounds (owner.getLocalBounds().reduced (10));
        // Room for the scroll bar and 10 more is set aside whether or not the bar shows, and
        // `jmax` stops the width going negative before the view has a size.
        content.setBounds (0, content.getY(), juce::jmax (0, viewport.getWidth() - viewport.getVerticalScrollBar().getWidth() - 10), content.getHeight());
    }

    MainWindowContent& owner;
    ControllerHost& application;
    Services services;
    Content content;
    juce::Viewport viewport;
};

MainWindowContent::MainWindowContent()
{
    setWantsKeyboardFocus (true);
}

MainWindowContent::~MainWindowContent()
{
    setLookAndFeel (nullptr);
    impl.reset();
}

void MainWindowContent::initialise (ControllerHost& application, Services services)
{
    auto newImpl = std::make_unique<Impl> (*this, application, std::move (services));
    // The new view is complete before the old one goes, and the old one's destructor takes its own
    // key listener off this component. Pointers got earlier from `getContent` and `getViewport`
    // are invalid afterwards.
    std::swap (impl, newImpl);
    newImpl.reset();
    resized();
}

void MainWindowContent::showPluginSettings()
{
    if (impl == nullptr)
        return;

    auto& content = impl->content;

    for (int i = 0; i < Content::numGroups; ++i)
        content.getHeader (i).getCollapseButton().setToggleState (false, juce::sendNotification);

    content.getHeader (Content::pluginGroup).getCollapseButton().setToggleState (true, juce::sendNotification);
    // The header's y is read after this layout, once an expanded general page no longer pushes it
    // down: 10 + 46 = 56.
    content.updateLayout();
    impl->viewport.setViewPosition (0, content.getHeader (Content::pluginGroup).getY());
}

void MainWindowContent::showAudioSettings()
{
    if (impl == nullptr)
        return;

    auto& content = impl->content;
    content.getHeader (Content::audioGroup).getCollapseButton().setToggleState (true, juce::sendNotification);
    content.updateLayout();
    impl->layOut();
    impl->viewport.setViewPosition (0, content.getHeader (Content::audioGroup).getY());
}

Content* MainWindowContent::getContent() const
{
    return impl != nullptr ? &impl->content : nullptr;
}

juce::Viewport* MainWindowContent::getViewport() const
{
    return impl != nullptr ? &impl->viewport : nullptr;
}

void MainWindowContent::parentHierarchyChanged()
{
    // Focus can be taken only while on screen; without it Escape would not reach the key listener.
    if (isShowing())
        grabKeyboardFocus();
}

void MainWindowContent::resized()
{
    if (impl != nullptr)
        impl->layOut();
}
} // namespace velmora::Lirado::Features::Preferences
