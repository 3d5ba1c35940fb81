/*
 * Explains the main window by laying framed markers over its components or, in tooltip mode, by a
 * popup for the component under the pointer. The window is scanned once, at construction, into an
 * overview and a detailed set of markers, and a view state property picks the set shown. In
 * overlay mode the markers pass their mouse events to the overlay, which highlights the marker
 * concerned; in tooltip mode the inner class listens to the window itself. Both ways end in one
 * layout pass for markers, panel and popup. Keys and the tutorials button end the help by changing
 * the help mode.
 */
#include "features/help/TooltipOverlay.h"

#include "features/CommandIds.h"
#include "features/help/HelpButton.h"
#include "features/help/HelpButtonMarker.h"
#include "features/help/TooltipClientMarker.h"
#include "features/help/TooltipInfo.h"
#include "features/help/TooltipPopup.h"
#include "features/help/TutorialsButton.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"
#include "overlays/FullWindowOverlay.h"

namespace velmora::Lirado::Features::HelpOverlays
{
namespace
{
constexpr int dimmingColourId = 0x300004a;
constexpr int tutorialsButtonWidth = 200;
/** The shared 32-px layout height less 5. */
constexpr int tutorialsButtonHeight = 27;

using HelpMode = Model::ViewState::HelpMode;
using MarkerList = std::vector<std::unique_ptr<TooltipClientMarker>>;
} // namespace

//==============================================================================
class TooltipOverlay::Impl : private velmora::ModelPropertyListener,
                             private velmora::ApplicationContext::Listener,
                             private juce::MouseListener
{
public:
    Impl (TooltipOverlay& ownerToUse, velmora::ApplicationContext& application, juce::Component* windowToExplain, bool isTooltipMode,
          TooltipOverlayServices servicesToUse)
        : owner (ownerToUse),
          app (application),
          window (windowToExplain),
          tooltipMode (isTooltipMode),
          panel (application, isTooltipMode),
          services (std::move (servicesToUse))
    {
        tutorialsButton.onClick = [this]
        {
            // Ending the help mode may delete this overlay: keep what is still to be called.
            const auto showWelcome = services.showWelcomeOverlay;
            viewState().helpMode = HelpMode::none;

            if (showWelcome != nullptr)
                showWelcome();
        };

        // Has to run before any other child is added, because it removes all children of the
        // overlay. Adding the buttons, panel and popup afterwards also puts them in front of the
        // markers.
        rebuildMarkers();

        if (tooltipMode)
        {
            panel.moreHelpButton.setButtonText (TRANS ("labelMoreHelpAndTutorials"));
            panel.moreHelpButton.onClick = [this] { viewState().helpMode = HelpMode::overlay; };
        }
        else
        {
            panel.detailToggleButton.onClick = [this]
            { viewState().isInDetailedHelpMode = ! viewState().isInDetailedHelpMode.get(); };
            owner.addAndMakeVisible (tutorialsButton);
        }

        // Panel and popup start hidden: the panel appears once the layout finds a help button, the
        // popup once there is something to describe.
        owner.addChildComponent (panel);
        owner.addChildComponent (popup);

        applyHelpMode();
        app.addListener (this);
        listenTo (viewState().isInDetailedHelpMode);

        // Listens to nested children too, since the pointer is usually over a control deep inside
        // the window and the overlay itself lets the mouse through in this mode.
        if (tooltipMode && window != nullptr)
            window->addMouseListener (this, true);
    }

    ~Impl() override
    {
        app.removeListener (this);

        // The safe pointer is null if the window was deleted first; there is then nothing to
        // unregister from.
        if (tooltipMode && window != nullptr)
            window->removeMouseListener (this);

        for (auto* list : { &overviewMarkers, &detailedMarkers })
            for (auto& marker : *list)
                marker->removeMouseListener (&owner);
    }

    Model::ViewState& viewState() { return app.getModel().getFile().viewState; }

    // Tooltip mode counts as detailed whatever the property says. `getShownMarkers` reads the
    // property alone, which makes no difference there because both lists are empty in tooltip
    // mode.
    bool isDetailedSetShown() { return tooltipMode || viewState().isInDetailedHelpMode.get(); }

    MarkerList& getShownMarkers() { return viewState().isInDetailedHelpMode.get() ? detailedMarkers : overviewMarkers; }

    void rebuildMarkers()
    {
        for (auto* list : { &overviewMarkers, &detailedMarkers })
            for (auto& marker : *list)
                marker->removeMouseListener (&owner);

        // Takes out every child, not just the markers, so whoever calls this must add the panel,
        // popup and tutorials button again.
        owner.removeAllChildren();
        overviewMarkers.clear();
        detailedMarkers.clear();

        if (window != nullptr)
            addMarkersFor (*window);

        // With the overlay as their listener, events over a marker arrive in its mouse methods
        // with the marker as `eventComponent`, which is how the hovered marker is recognised.
        if (! tooltipMode)
            for (auto* list : { &overviewMarkers, &detailedMarkers })
                for (auto& marker : *list)
                    marker->addMouseListener (&owner, true);
    }

    void addMarkersFor (juce::Component& c)
    {
        // Skips the whole subtree, so the children of a hidden component get no markers either.
        if (! c.isVisible())
            return;

        if (dynamic_cast<HelpButton*> (&c) != nullptr)
        {
            // Only the first help button in scan order anchors the panel, and no help button gets
            // a marker.
            if (helpButton == nullptr)
                helpButton = &c;
        }
        else if (! tooltipMode)
        {
            // The order of these tests decides the set: a component with both mode bits becomes an
            // overview marker only, and a plain tooltip counts only when neither bit is set.
            if (velmora::hasTooltipMode (c, velmora::tooltipModeRegion))
            {
                addMarker (overviewMarkers, c);
            }
            else if (velmora::hasTooltipMode (c, velmora::tooltipModeControl))
            {
                addMarker (detailedMarkers, c);
            }
            else if (auto* client = dynamic_cast<juce::TooltipClient*> (&c); client != nullptr && client->getTooltip().isNotEmpty())
            {
                addMarker (detailedMarkers, c);
            }
        }

        // Parents are added before their children, so the marker of a nested component lies in
        // front of its parent's.
        for (auto* child : c.getChildren())
            addMarkersFor (*child);
    }

    void addMarker (MarkerList& list, juce::Component& target)
    {
        list.push_back (std::make_unique<TooltipClientMarker> (app, target));
        owner.addChildComponent (*list.back());
    }

    void applyHelpMode()
    {
        const auto detailed = isDetailedSetShown();
        // Clears the highlight and popup first; otherwise they would go on describing a marker of
        // the set that is about to be hidden.
        setHoveredMarker (nullptr);

        for (auto& marker : detailedMarkers)
            marker->setVisible (detailed);

        for (auto& marker : overviewMarkers)
            marker->setVisible (! detailed);

        // The button names the set it leads to, not the one shown: with the detailed set visible
        // it offers the overview.
        panel.detailToggleButton.setButtonText (TRANS (detailed ? "labelHelpOverview" : "labelDetailedHelp"));
        layoutOverlay();
        owner.repaint();
    }

    void setHoveredMarker (juce::Component* c)
    {
        if (auto* previous = dynamic_cast<TooltipClientMarker*> (hoveredMarker.getComponent()))
            previous->setHighlighted (false);

        // In overlay mode the popup belongs to the marker itself, so both pointers move together.
        // Passing null clears both and hides the popup.
        hoveredMarker = c;
        popupTarget = c;

        if (auto* marker = dynamic_cast<TooltipClientMarker*> (c))
        {
            marker->setHighlighted (true);
            popup.setVisible (true);
            popup.setText (marker->getTitle(), marker->getDescription());
        }
        else
        {
            popup.setVisible (false);
        }

        layoutOverlay();
    }

    void layoutOverlay()
    {
        const auto a = owner.getLocalBounds();
        // Centres the button with a 2 px margin. For an overlay 1000 px wide, x is 2 + (996 - 200)
        // / 2 = 400, so it spans 400 to 600.
        tutorialsButton.setBounds (a.getX() + 2 + (juce::jmax (0, a.getWidth() - 4) - tutorialsButtonWidth) / 2, a.getY() + 2,
                                   tutorialsButtonWidth, tutorialsButtonHeight);

        if (auto* button = helpButton.getComponent())
        {
            panel.setVisible (true);
            const auto h = owner.getLocalArea (button->getParentComponent(), button->getBounds());
            // The panel covers the help button and reaches `panelWidth` further left, with both
            // right edges aligned. It takes the button's height plus the extra the panel asks for.
            panel.setBounds (h.getX() - HelpButtonMarker::panelWidth, h.getY(), juce::jmax (0, h.getWidth() + HelpButtonMarker::panelWidth),
                             juce::jmax (0, h.getHeight() + panel.getExtraHeight()));
        }

        // Lays out the shown set only; the other one gets its bounds when a switch brings it up
        // through `applyHelpMode`. A marker whose target was deleted keeps its last bounds.
        for (auto& marker : getShownMarkers())
            if (auto* target = marker->getTarget())
                marker->setBounds (owner.getLocalArea (target, target->getLocalBounds()));

        // Comes last because the popup's target may be a marker that the loop above has just
        // moved.
        positionPopup (popupTarget.getComponent());
    }

    void positionPopup (juce::Component* target)
    {
        if (target != nullptr)
            popup.showNextTo (owner, *target);
    }

    void mouseEnterOrUp (const juce::MouseEvent& event)
    {
        if (tooltipMode)
            return;

        // An event of the overlay's own background fails the cast, which clears the highlight.
        auto* marker = dynamic_cast<TooltipClientMarker*> (event.eventComponent);
        setHoveredMarker (marker);
    }

    void mouseDoubleClick (const juce::MouseEvent& event) override
    {
        if (tooltipMode)
            return;

        // The property's listener swaps the shown sets at once.
        viewState().isInDetailedHelpMode = ! viewState().isInDetailedHelpMode.get();
        // The event may come from a marker, so its position is converted to overlay coordinates
        // before it is compared with marker bounds.
        const auto position = event.getEventRelativeTo (&owner).getPosition();
        TooltipClientMarker* found = nullptr;

        for (auto& marker : getShownMarkers())
        {
            // Where markers overlap, the first in scan order wins; for nested targets that is the
            // outer one.
            if (marker->getBounds().contains (position))
            {
                found = marker.get();
                break;
            }
        }

        setHoveredMarker (found);
    }

    void mouseMove (const juce::MouseEvent& event) override
    {
        if (! tooltipMode || window == nullptr)
            return;

        auto* c = window->getComponentAt (event.getEventRelativeTo (window.getComponent()).getPosition());

        // Spares the lookup while the pointer stays on the described component. When the texts
        // came from a parent or sibling the two differ, and the lookup runs again with each move.
        if (c == popupTarget.getComponent())
            return;

        const auto info = Help::findTooltipFor (app, c, false, event.getScreenPosition());

        if (info.component != nullptr && info.title.isNotEmpty())
        {
            // Unlike in overlay mode, this is the component of the window whose texts were found,
            // which need not be the one under the pointer.
            popupTarget = info.component.getComponent();
            popup.setVisible (true);
            popup.setText (info.title, info.description);
        }
        else
        {
            popupTarget = nullptr;
            popup.setVisible (false);
        }

        layoutOverlay();
    }

    bool keyPressed (const juce::KeyPress& key)
    {
        auto endsHelp = key.isKeyCode (juce::KeyPress::escapeKey);

        // The key presses assigned to the help command close the help as Escape does, following
        // the user's current key mappings.
        if (auto* mappings = app.getCommandManager().getKeyMappings())
            endsHelp = endsHelp || mappings->getKeyPressesAssignedToCommand (CommandUtils::showHelpOverlay).contains (key);

        // Nothing after this may touch a member, since ending the help mode may delete the
        // overlay.
        if (endsHelp)
            viewState().helpMode = HelpMode::none;

        // Reports every key as handled, so none travels on to a parent component while the overlay
        // has the focus.
        return true;
    }

    void paint (juce::Graphics& g)
    {
        if (tooltipMode)
            return;

        // The markers of the shown set are holes in the dimming.
        for (auto& marker : getShownMarkers())
            if (marker->isVisible())
                g.excludeClipRegion (marker->getBounds());

        // Has to follow the exclusions above, which only affect what is drawn after them.
        g.fillAll (owner.findColour (dimmingColourId));
    }

    TooltipOverlay& owner;
    velmora::ApplicationContext& app;
    juce::Component::SafePointer<juce::Component> window;
    bool tooltipMode;
    juce::Component::SafePointer<juce::Component> helpButton;
    MarkerList overviewMarkers;
    MarkerList detailedMarkers;
    // Set in overlay mode only; in tooltip mode it stays null.
    juce::Component::SafePointer<juce::Component> hoveredMarker;
    // What the popup is placed next to: a marker in overlay mode, a component of the window in
    // tooltip mode.
    juce::Component::SafePointer<juce::Component> popupTarget;
    TutorialsButton tutorialsButton;
    HelpButtonMarker panel;
    TooltipPopup popup;
    TooltipOverlayServices services;

private:
    // The detailed-help property is the only one listened to, so a notice means that the sets have
    // to be swapped.
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { applyHelpMode(); }

    void applicationQuitRequested() override { owner.hide (true); }
};

//==============================================================================
TooltipOverlay::TooltipOverlay (velmora::ApplicationContext& application, juce::Component* window, bool tooltipMode,
                                TooltipOverlayServices services)
{
    setName ("TooltipOverlay");
    setWantsKeyboardFocus (true);
    // Tooltip mode leaves the window usable: only the overlay's children take clicks.
    setInterceptsMouseClicks (! tooltipMode, true);
    impl = std::make_unique<Impl> (*this, application, window, tooltipMode, std::move (services));
    impl->layoutOverlay();
}

TooltipOverlay::~TooltipOverlay() = default;

// The pointers are borrowed: the overlay owns the markers, and they die with it. Their order is
// that of the window scan.
std::vector<TooltipClientMarker*> TooltipOverlay::getOverviewMarkers() const
{
    std::vector<TooltipClientMarker*> result;

    for (auto& marker : impl->overviewMarkers)
        result.push_back (marker.get());

    return result;
}

std::vector<TooltipClientMarker*> TooltipOverlay::getDetailedMarkers() const
{
    std::vector<TooltipClientMarker*> result;

    for (auto& marker : impl->detailedMarkers)
        result.push_back (marker.get());

    return result;
}

TooltipClientMarker* TooltipOverlay::getHoveredMarker() const
{
    return dynamic_cast<TooltipClientMarker*> (impl->hoveredMarker.getComponent());
}

juce::Component* TooltipOverlay::getPopupTarget() const { return impl->popupTarget.getComponent(); }

TooltipPopup& TooltipOverlay::getPopup() { return impl->popup; }

HelpButtonMarker& TooltipOverlay::getPanel() { return impl->panel; }

TutorialsButton& TooltipOverlay::getTutorialsButton() { return impl->tutorialsButton; }

// Receives the overlay's own events as well as those of its markers.
void TooltipOverlay::mouseEnter (const juce::MouseEvent& event) { impl->mouseEnterOrUp (event); }

void TooltipOverlay::mouseUp (const juce::MouseEvent& event) { impl->mouseEnterOrUp (event); }

void TooltipOverlay::mouseDoubleClick (const juce::MouseEvent& event) { impl->mouseDoubleClick (event); }

void TooltipOverlay::parentHierarchyChanged()
{
    // Take the keyboard focus once placed.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<TooltipOverlay> (this)]
    {
        // This runs later from the message loop, when the overlay may be deleted or not on screen;
        // a component has to be showing to take the focus.
        if (safeThis != nullptr && safeThis->isShowing())
            safeThis->grabKeyboardFocus();
    });
}

void TooltipOverlay::paint (juce::Graphics& g) { impl->paint (g); }

bool TooltipOverlay::keyPressed (const juce::KeyPress& key) { return impl->keyPressed (key); }

void TooltipOverlay::resized()
{
    // `impl` is null until the constructor has built it.
    if (impl != nullptr)
        impl->layoutOverlay();
}

//==============================================================================
velmora::OverlayPlacer::HideToken showTooltipOverlay (velmora::ApplicationContext& application, bool tooltipMode,
                                                      TooltipOverlayServices services)
{
    // Comes before the overlay is built because the scan skips invisible components: what is
    // hidden here gets no markers.
    if (services.hideWindowOverlays != nullptr)
        services.hideWindowOverlays();

    auto& window = application.getMainWindowComponent();
    return FullWindowOverlay::showFullWindow (application, std::make_unique<TooltipOverlay> (application, &window, tooltipMode, std::move (services)));
}
} // namespace velmora::Lirado::Features::HelpOverlays
