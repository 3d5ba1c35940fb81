#pragma once

#include "appearance/TextButtons.h"
#include "controllers/ControllerHost.h"
#include "controllers/SectionController.h"
#include "kit/AlternatingList.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::MainView
{
/** The sections tab of the sidebar's info page: the song's sections in model order. A click loops a
    section, a Shift-click the run from the selected rows to the clicked one, and a second click on
    a selected row renames it (the section is marked as changed by the user first, both in one undo
    step). The rows of the sections that make up the loop are highlighted. "Create new Section"
    turns the loop into a section. Without a section controller the list only shows the names.
    [message thread] */
class SectionsList : public juce::Component,
                     private Model::Sections::Listener,
                     private SectionController::Listener,
                     private velmora::AlternatingList::ItemSource,
                     private Model::File::Listener,
                     private juce::AsyncUpdater
{
public:
    /** A list of `application`'s sections, which must outlive it. [allocates] */
    explicit SectionsList (ControllerHost& application);
    ~SectionsList() override;

    /** The parts, for layouts and tests. */
    velmora::AlternatingList& getList() noexcept { return list; }
    juce::Button& getCreateSectionButton() noexcept { return createSectionButton; }
    juce::Component& getCreateSectionHelpRegion() noexcept { return createSectionHelpRegion; }

    void resized() override;

private:
    int getNumItems() override;
    juce::Value getItemValue (int index) override;
    bool isItemSelected (int index) override;
    bool isItemEditable (int) override { return true; }
    bool allowsMultipleSelection() override { return true; }
    void selectionChanged (juce::Range<int> rows) override;

    void sectionAdded (Model::Section&) override { rebuildRows(); }
    void sectionRemoved (Model::Section&) override { rebuildRows(); }
    void sectionListChanged() override { rebuildRows(); }
    void loopChanged() override { itemStatesChanged(); }
    void fileClosed() override { rebuildRows(); }
    void handleAsyncUpdate() override;

    void rebuildRows();

    void createSection();
    Model::Sections& sections();

    ControllerHost& application;
    SectionController* controller = nullptr;
    velmora::AlternatingList list;
    Appearance::SidebarTextButton createSectionButton { "CreateSection" };
    juce::Component createSectionHelpRegion;

    JUCE_DECLARE_NON_COPYABLE (SectionsList)
};
} // namespace velmora::Lirado::Features::MainView
