/*
 * Shows the song's key, time signature and tempo, a switch for the chords, and below them either
 * the bookmarks or the sections. The three displays are filled once at construction and then
 * refreshed by listeners on the model, while the chord switch is bound to its property directly.
 * Two tabs choose the list, and the visibility of the lists is itself the record of that choice,
 * which layout() reads to decide which one to place. Each change of tab therefore lays the page
 * out again.
 */
#include "features/mainview/ProjectSidebarPage.h"

#include "appearance/TextButtons.h"
#include "features/libraryview/SeparatorLine.h"
#include "features/mainview/BookmarksList.h"
#include "features/mainview/LabelAlignedToBaseline.h"
#include "features/mainview/ProjectSidebarEditPage.h"
#include "features/mainview/SectionsList.h"
#include "features/mainview/SidebarValueSources.h"
#include "kit/ColoredBox.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"

#include <array>

namespace velmora::Lirado::Features::MainView
{
namespace
{
namespace MT = velmora::MusicTheory;

constexpr int textColourId = 0x3000037;
constexpr float infoRowHeight = 47.0f;
constexpr float separatorHeight = 3.0f;
// 10 pixels above, 28 for the row and 10 below, 48 in all. The same numbers appear in the boxed
// lambda in layout(), so change them together.
constexpr float boxedRowHeight = 10.0f * 2.0f + 28.0f;
} // namespace

//==============================================================================
class ProjectSidebarPage::Impl : private Model::File::Listener,
                                 private velmora::ModelPropertyListener
{
public:
    // Initial values are set by hand, because the listeners registered at the end report later
    // changes only. showBookmarks() has to follow the adding of the children, since it reorders
    // the lists among their siblings.
    Impl (ProjectSidebarPage& ownerToUse, ControllerHost& applicationToUse)
        : owner (ownerToUse),
          application (applicationToUse),
          bookmarksList (applicationToUse),
          sectionsList (applicationToUse)
    {
        for (auto* label : { &timeSignatureLabel, &showChordsLabel })
        {
            label->setMinimumHorizontalScale (1.0f);
            label->setColour (juce::Label::textColourId, owner.findColour (textColourId));
        }

        timeSignatureLabel.setJustificationType (juce::Justification::centred);
        timeSignatureLabel.setFont (juce::Font (20.0f, juce::Font::plain));
        keyDisplay.setColour (juce::Label::textColourId, owner.findColour (textColourId));
        tempoDisplay.setColour (juce::Label::textColourId, owner.findColour (textColourId));

        showChordsLabel.setText (juce::translate ("labelShowChords").toUpperCase(), juce::dontSendNotification);
        showChordsToggle.setClickingTogglesState (true);
        // Binds the switch both ways: a click writes the view state, and a change made elsewhere
        // moves the switch. No listener for this property is needed here.
        showChordsToggle.getToggleStateValue().referTo (
            juce::Value (new BoolModelPropertyValueSource (file().viewState.areChordsVisible, "Show chords")));

        bookmarksTab.setButtonText (juce::translate ("labelBookmarks").toUpperCase());
        sectionsTab.setButtonText (juce::translate ("labelSections").toUpperCase());

        for (auto* tab : { &bookmarksTab, &sectionsTab })
            tab->font = juce::Font (14.0f, juce::Font::plain);

        // The tabs do not toggle themselves: a click on the shown tab keeps it shown.
        bookmarksTab.onClick = [this] { showBookmarks (true); };
        sectionsTab.onClick = [this] { showBookmarks (false); };

        // The index of each region is fixed by layout(), which stretches 0 over the info row, 1
        // over the chord switch and 2 over the tabs.
        const std::pair<juce::Component*, const char*> regions[] = { { &helpRegions[0], "tooltipKeyAndTempo" },
                                                                     { &helpRegions[1], "tooltipShowChords" },
                                                                     { &helpRegions[2], "tooltipBookmarkSectionsTabs" } };

        for (const auto& [region, id] : regions)
        {
            // Lets clicks pass to the controls that share the region's area.
            region->setInterceptsMouseClicks (false, false);
            velmora::setTooltipIdAndMode (*region, id, velmora::tooltipModeControl);
        }

        for (auto& separator : separators)
            owner.addAndMakeVisible (separator);

        for (auto* child : std::initializer_list<juce::Component*> { &keyDisplay, &timeSignatureLabel, &tempoDisplay, &bookmarksTab,
                                                                     &sectionsTab, &listShadow, &helpRegions[0], &helpRegions[1],
                                                                     &helpRegions[2], &showChordsLabel, &showChordsToggle })
            owner.addAndMakeVisible (child);

        // Both lists are added hidden; showBookmarks() below makes exactly one of them visible.
        owner.addChildComponent (bookmarksList);
        owner.addChildComponent (sectionsList);

        updateKeyDisplay();
        updateTempoDisplay();
        updateTimeSignature();
        showBookmarks (true);

        // The load state is a separate source from the properties: the time signature depends on
        // both.
        file().addListener (this);
        listenTo (file().analysis.key);
        listenTo (file().analysis.tempo);
        listenTo (file().analysis.timeSignature);
    }

    // The file belongs to the model and outlives the page, so it must not keep a pointer to this
    // listener.
    ~Impl() override { file().removeListener (this); }

    // Switches lists in one go: visibility, stacking, tab states and layout. Calling it for the
    // list already shown changes nothing visible, which is why the tabs can call it on each click.
    void showBookmarks (bool shouldShowBookmarks)
    {
        bookmarksList.setVisible (shouldShowBookmarks);
        sectionsList.setVisible (! shouldShowBookmarks);
        // Keeps both lists beneath the shadow, which would otherwise be covered, as the lists were
        // added after it.
        bookmarksList.toBehind (&listShadow);
        sectionsList.toBehind (&listShadow);
        // The tabs only reflect the choice here, so no notification is sent for the change of
        // state.
        bookmarksTab.setToggleState (shouldShowBookmarks, juce::dontSendNotification);
        sectionsTab.setToggleState (! shouldShowBookmarks, juce::dontSendNotification);
        // Only the visible list is given bounds, so the one that has just appeared may still have
        // old or empty ones.
        layout();
    }

    void layout();

    ProjectSidebarPage& owner;
    ControllerHost& application;
    // By index: 0 and 1 are the vertical lines in the info row, 2 and 3 the horizontal ones around
    // the chord switch.
    std::array<velmora::Lirado::SeparatorLine, 4> separators;
    velmora::LabelAlignedToBaseline keyDisplay;
    velmora::LabelAlignedToBaseline tempoDisplay;
    juce::Label timeSignatureLabel { "TimeSignature" };
    juce::Label showChordsLabel { "ShowChords" };
    Appearance::SettingsToggleButton showChordsToggle { "ShowChordsToggle" };
    Appearance::SidebarTextButton bookmarksTab { "BookmarksTab" };
    Appearance::SidebarTextButton sectionsTab { "SectionsTab" };
    BookmarksList bookmarksList;
    SectionsList sectionsList;
    velmora::ColourGradientBox listShadow { juce::Colours::transparentBlack, juce::Colours::black.withAlpha (0.07f), 1, 1 };
    std::array<juce::Component, 3> helpRegions;

private:
    // Fetched through the application at each use instead of being stored.
    Model::File& file() { return application.getModel().getFile(); }

    // Clears first because addText() appends. A key without a tonic leaves the display empty; A
    // minor gives a large "A" followed by a smaller " MIN".
    void updateKeyDisplay()
    {
        keyDisplay.clear();
        const auto key = file().analysis.key.get();

        if (key.getTonic() == MT::PitchClass::none)
            return;

        keyDisplay.addText (juce::String (key.getTonic().getName()), juce::Font (20.0f, juce::Font::plain));
        keyDisplay.addText (" " + juce::String (key.getType() == MT::KeyType::minor ? "min" : "maj").toUpperCase(),
                            juce::Font (14.0f, juce::Font::plain));
    }

    // Uses the edit page's formatTempo(), so both pages round a tempo alike: 120.5 reads "120 BPM"
    // on either.
    void updateTempoDisplay()
    {
        tempoDisplay.clear();
        const auto text = ProjectSidebarEditPage::formatTempo (file().analysis.tempo.get().getBpm());

        // No tempo (0 bpm) shows nothing rather than "0 BPM".
        if (text.isEmpty())
            return;

        tempoDisplay.addText (text, juce::Font (20.0f, juce::Font::plain));
        tempoDisplay.addText (" BPM", juce::Font (14.0f, juce::Font::plain));
    }

    // Shows for example "3/4", but only once the file is ready; until then the text is empty, so
    // that no signature is shown for a song that is still without one.
    void updateTimeSignature()
    {
        juce::String text;

        if (file().isReady())
        {
            const auto signature = file().analysis.timeSignature.get();
            text << signature.getNumerator() << "/" << signature.getDenominator();
        }

        timeSignatureLabel.setText (text, juce::dontSendNotification);
    }

    // Becoming ready need not change the signature itself, so the property listener alone could
    // leave the label blank after loading.
    void loadStateChanged (Model::File::State) override { updateTimeSignature(); }

    // Refreshes only the display whose property changed. The three branches match the three
    // properties registered in the constructor.
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& analysis = file().analysis;

        if (property == analysis.key)
            updateKeyDisplay();
        else if (property == analysis.tempo)
            updateTempoDisplay();
        else if (property == analysis.timeSignature)
            updateTimeSignature();
    }
};

//==============================================================================
void ProjectSidebarPage::Impl::layout()
{
    // Wraps a row in a column with 10 pixels of space above and below and 12 at either side. The
    // column refers to the row without copying it, so the row must stay alive until the outer
    // layout has been performed.
    const auto boxed = [] (juce::FlexBox& row)
    {
        juce::FlexBox column;
        column.flexDirection = juce::FlexBox::Direction::column;
        column.items.add (juce::FlexItem().withMinWidth (10.0f).withMinHeight (10.0f));
        column.items.add (juce::FlexItem (row).withHeight (28.0f).withMargin ({ 0, 12, 0, 12 }));
        column.items.add (juce::FlexItem().withMinWidth (10.0f).withMinHeight (10.0f));
        return column;
    };

    // The separators take 6 pixels and the rest is shared 1.8 : 1 : 2. A row 246 pixels wide gives
    // 90 for the key, 50 for the time signature and 100 for the tempo.
    juce::FlexBox infoRow;
    infoRow.flexDirection = juce::FlexBox::Direction::row;
    infoRow.items.add (juce::FlexItem (keyDisplay).withFlex (1.8f));
    infoRow.items.add (juce::FlexItem (separators[0]).withWidth (3.0f));
    infoRow.items.add (juce::FlexItem (timeSignatureLabel).withFlex (1.0f));
    infoRow.items.add (juce::FlexItem (separators[1]).withWidth (3.0f));
    infoRow.items.add (juce::FlexItem (tempoDisplay).withFlex (2.0f));

    // The switch keeps 64 pixels and the gap 5. At a page width of 238 the box leaves 214, so the
    // label gets 145.
    juce::FlexBox switchRow;
    switchRow.flexDirection = juce::FlexBox::Direction::row;
    switchRow.items.add (juce::FlexItem (showChordsLabel).withFlex (1.0f));
    switchRow.items.add (juce::FlexItem().withWidth (5.0f));
    switchRow.items.add (juce::FlexItem (showChordsToggle).withWidth (64.0f));
    auto switchBox = boxed (switchRow);

    // The tabs share the width left by the 5 pixel gap equally.
    juce::FlexBox tabRow;
    tabRow.flexDirection = juce::FlexBox::Direction::row;
    tabRow.items.add (juce::FlexItem (bookmarksTab).withFlex (1.0f));
    tabRow.items.add (juce::FlexItem().withWidth (5.0f));
    tabRow.items.add (juce::FlexItem (sectionsTab).withFlex (1.0f));
    auto tabBox = boxed (tabRow);

    // isVisible() reports the list's own flag, so this works even while the page itself is not on
    // screen. The cast gives both branches of the conditional a common type.
    auto& shownList = bookmarksList.isVisible() ? static_cast<juce::Component&> (bookmarksList) : sectionsList;

    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::column;
    // The fixed items add up to 47 + 3 + 48 + 3 + 48 = 149 pixels, and the list takes the rest:
    // 351 on a page 500 high. The help regions below address these items by index, so inserting
    // one means adjusting them.
    outer.items.add (juce::FlexItem (infoRow).withHeight (infoRowHeight));
    outer.items.add (juce::FlexItem (separators[2]).withHeight (separatorHeight).withMargin ({ 0, 4, 0, 4 }));
    outer.items.add (juce::FlexItem (switchBox).withHeight (boxedRowHeight));
    outer.items.add (juce::FlexItem (separators[3]).withHeight (separatorHeight).withMargin ({ 0, 4, 0, 4 }));
    outer.items.add (juce::FlexItem (tabBox).withHeight (boxedRowHeight));
    outer.items.add (juce::FlexItem (shownList).withFlex (1.0f));
    // Also lays out the nested boxes, whose components get their bounds here. Everything below
    // reads those results.
    outer.performLayout (owner.getLocalBounds());

    const auto listArea = shownList.getBounds();
    // Covers at most the top 6 pixels of the list, or less when the list is lower than that.
    listShadow.setBounds (listArea.withHeight (juce::jmin (6, listArea.getHeight())));
    helpRegions[0].setBounds (outer.items[0].currentBounds.toNearestInt());
    helpRegions[1].setBounds (outer.items[2].currentBounds.toNearestInt());
    helpRegions[2].setBounds (outer.items[4].currentBounds.toNearestInt());
}

//==============================================================================
ProjectSidebarPage::ProjectSidebarPage (ControllerHost& application) { impl = std::make_unique<Impl> (*this, application); }

// Defined where Impl is complete, as the unique_ptr needs its destructor.
ProjectSidebarPage::~ProjectSidebarPage() = default;

void ProjectSidebarPage::showBookmarks (bool shouldShowBookmarks) { impl->showBookmarks (shouldShowBookmarks); }
// The references returned from here on point into impl and end with the page.
velmora::LabelAlignedToBaseline& ProjectSidebarPage::getKeyDisplay() noexcept { return impl->keyDisplay; }
velmora::LabelAlignedToBaseline& ProjectSidebarPage::getTempoDisplay() noexcept { return impl->tempoDisplay; }
juce::Label& ProjectSidebarPage::getTimeSignatureLabel() noexcept { return impl->timeSignatureLabel; }
juce::Label& ProjectSidebarPage::getShowChordsLabel() noexcept { return impl->showChordsLabel; }
juce::Button& ProjectSidebarPage::getShowChordsToggle() noexcept { return impl->showChordsToggle; }
juce::Button& ProjectSidebarPage::getBookmarksTab() noexcept { return impl->bookmarksTab; }
juce::Button& ProjectSidebarPage::getSectionsTab() noexcept { return impl->sectionsTab; }
BookmarksList& ProjectSidebarPage::getBookmarksList() noexcept { return impl->bookmarksList; }
SectionsList& ProjectSidebarPage::getSectionsList() noexcept { return impl->sectionsList; }
// `index` must be 0, 1 or 2: key and tempo, chord switch, tabs.
juce::Component& ProjectSidebarPage::getHelpRegion (int index) noexcept { return impl->helpRegions[static_cast<size_t> (index)]; }

void ProjectSidebarPage::resized()
{
    // impl is still null while Impl's constructor runs, so a resize that arrives then is skipped.
    if (impl != nullptr)
        impl->layout();
}
} // namespace velmora::Lirado::Features::MainView
