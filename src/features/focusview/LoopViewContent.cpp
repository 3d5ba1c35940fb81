/*
 * Joins the focus panel and its chevron button in one row and switches between the expanded and
 * collapsed layouts. The view state's property is the only record of that choice: the button is
 * bound to it, and Impl listens to it and updates visibility and layout asynchronously. Resizing
 * lays out at once through the same updateLayout().
 */
#include "features/focusview/LoopViewContent.h"

#include "features/focusview/ExpandCollapseButton.h"
#include "features/focusview/Focus.h"
#include "kit/TooltipIdAndMode.h"

namespace velmora::Lirado::Features::FocusView
{
class LoopViewContent::Impl : private velmora::ModelPropertyListener,
                              private velmora::ApplicationContext::Listener,
                              private juce::AsyncUpdater
{
public:
    Impl (LoopViewContent& ownerToUse, velmora::ApplicationContext& applicationToUse, FocusDataSource& source, FocusViewActions& actions)
        : owner (ownerToUse), application (applicationToUse), model (application.getModel()), focus (application, source, actions),
          expandCollapseButton (model.getFile().viewState.isFocusExpanded),
          shadower (std::make_unique<juce::DropShadower> (juce::DropShadow (juce::Colours::black.withAlpha (0.2f), 8, { 0, 4 })))
    {
        shadower->setOwner (&owner);
        // Added hidden, then shown according to the property, so a collapsed view starts without
        // the panel.
        owner.addChildComponent (focus);
        owner.addAndMakeVisible (expandCollapseButton);
        focus.setVisible (isExpanded());
        updateLayout();
        listenTo (model.getFile().viewState.isFocusExpanded);
        application.addListener (this);
    }

    ~Impl() override
    {
        // AsyncUpdater expects no update to be pending when it is destroyed, and a late one would
        // reach a dead object.
        cancelPendingUpdate();
        application.removeListener (this);
    }

    bool isExpanded() const { return model.getFile().viewState.isFocusExpanded.get(); }

    void updateLayout()
    {
        juce::FlexBox row;
        row.flexDirection = juce::FlexBox::Direction::row;

        if (isExpanded())
        {
            // At width 300 the button takes x = 0 .. 24 and the panel 24 .. 300. When collapsed,
            // the panel is left out of the row and keeps its old bounds while hidden.
            row.items.add (juce::FlexItem (expandCollapseButton).withWidth (static_cast<float> (buttonWidth)));
            row.items.add (juce::FlexItem (focus).withFlex (1.0f));
        }
        else
        {
            row.items.add (juce::FlexItem (expandCollapseButton).withFlex (1.0f));
        }
        row.performLayout (owner.getLocalBounds());
    }

    LoopViewContent& owner;
    velmora::ApplicationContext& application;
    Model::Model& model;
    Focus focus;
    ExpandCollapseButton expandCollapseButton;
    std::unique_ptr<juce::DropShadower> shadower;

private:
    // Several changes before the message loop runs again lead to one update, which reads the
    // property then and so applies the latest value.
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { triggerAsyncUpdate(); }

    void handleAsyncUpdate() override
    {
        focus.setVisible (isExpanded());
        updateLayout();
    }

    void applicationQuitRequested() override { shadower = nullptr; }
};

LoopViewContent::LoopViewContent (velmora::ApplicationContext& application, FocusDataSource& source, FocusViewActions& actions)
{
    impl = std::make_unique<Impl> (*this, application, source, actions);
    velmora::setTooltipIdAndMode (*this, "tooltipFocusView", velmora::tooltipModeRegion);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
LoopViewContent::~LoopViewContent() = default;

Focus& LoopViewContent::getFocus()
{
    return impl->focus;
}

ExpandCollapseButton& LoopViewContent::getExpandCollapseButton()
{
    return impl->expandCollapseButton;
}

juce::DropShadower* LoopViewContent::getShadower()
{
    return impl->shadower.get();
}

void LoopViewContent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (0x3000017));
}

void LoopViewContent::resized()
{
    // impl is still null while Impl's constructor runs, which is why that constructor calls
    // updateLayout() itself.
    if (impl != nullptr)
        impl->updateLayout();
}
} // namespace velmora::Lirado::Features::FocusView
