/*
 * Shows the open file's sections as rows and keeps them in step with the model and the loop. The
 * list pulls the row count, texts and selection through the ItemSource methods, while a selection
 * made in it goes to the controller through selectionChanged. Changes to the set of sections end
 * in rebuildRows, which refreshes the rows at once and again in handleAsyncUpdate, after the grids
 * are updated. The controller may be null, so each use of it is guarded.
 */
#include "features/mainview/SectionsList.h"

#include "features/mainview/SidebarValueSources.h"
#include "kit/TooltipIdAndMode.h"

namespace velmora::Lirado::Features::MainView
{
SectionsList::SectionsList (ControllerHost& applicationToUse)
    : application (applicationToUse),
      controller (applicationToUse.getController<SectionController>())
{
    list.setTooltipId ("tooltipSectionsList");
    list.setItemSource (this);

    createSectionButton.setButtonText (juce::translate ("labelCreateNewSection"));
    createSectionButton.font = juce::Font (18.0f, juce::Font::plain);
    createSectionButton.onClick = [this] { createSection(); };

    // The region is added last and lies over the button, so it must let clicks through to it.
    createSectionHelpRegion.setInterceptsMouseClicks (false, false);
    velmora::setTooltipIdAndMode (createSectionHelpRegion, "tooltipCreateSection", velmora::tooltipModeControl);

    addAndMakeVisible (list);
    addAndMakeVisible (createSectionButton);
    addAndMakeVisible (createSectionHelpRegion);

    if (controller != nullptr)
        controller->addListener (this);

    sections().addListener (this);
    application.getModel().getFile().addListener (this);
}

SectionsList::~SectionsList()
{
    // Keeps a queued handleAsyncUpdate from running once teardown has begun.
    cancelPendingUpdate();
    application.getModel().getFile().removeListener (this);
    sections().removeListener (this);

    if (controller != nullptr)
        controller->removeListener (this);

    list.setItemSource (nullptr);
}

void SectionsList::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (list).withFlex (1.0f));
    column.items.add (juce::FlexItem (createSectionButton).withHeight (44.0f).withMargin (juce::FlexItem::Margin (19.0f)));
    column.performLayout (getLocalBounds());
    createSectionHelpRegion.setBounds (createSectionButton.getBounds());
}

Model::Sections& SectionsList::sections() { return application.getModel().getFile().analysis.sections; }

int SectionsList::getNumItems() { return sections().size(); }

juce::Value SectionsList::getItemValue (int index)
{
    auto* section = sections()[index];

    if (section == nullptr)
        return {};

    juce::Array<juce::Value> modifiedFlags;
    modifiedFlags.add (section->wasModified.getPropertyAsValue (&application.getUndoManager()));
    // juce::Value holds its source by reference count, so the source is freed with the last Value
    // that uses it.
    return juce::Value (new ItemLabelValueSource (section->label, application.getUndoManager(), "Rename section", std::move (modifiedFlags)));
}

bool SectionsList::isItemSelected (int index)
{
    // The range is half open: 2 to 5 highlights rows 2, 3 and 4.
    return controller != nullptr && controller->getSectionRangeForLoop().contains (index);
}

void SectionsList::selectionChanged (juce::Range<int> rows)
{
    // An empty selection leaves the current loop as it is.
    if (controller != nullptr && ! rows.isEmpty())
        controller->loopSection (rows);
}

void SectionsList::createSection()
{
    if (controller == nullptr)
        return;

    controller->addSectionForLoop();
    itemStatesChanged();
    triggerAsyncUpdate();
}

void SectionsList::rebuildRows()
{
    itemsChanged();
    triggerAsyncUpdate();
}

// The document recomputes its section grid a loop turn after the sections change, so the rows'
// states, which come from that grid, are taken again from a grid brought up to date.
void SectionsList::handleAsyncUpdate()
{
    application.getModel().getFile().updateGrids();
    itemStatesChanged();
}
} // namespace velmora::Lirado::Features::MainView
