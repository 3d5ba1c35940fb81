/*
 * Builds and lays out the main view's sidebar: cover, title and artist on top, one of two pages in
 * the middle and the button that switches them at the bottom. The view state holds which page
 * shows; when that property changes, the listener calls switchPage(), which sets the visible page
 * and lays everything out again. Labels follow the metadata through bound values, and a change of
 * the artist text triggers a layout too. Entering correction mode sets the page property, so it
 * takes the same path as a click.
 */
#include "features/mainview/ProjectSidebar.h"

#include "appearance/AppearanceFunctions.h"
#include "features/libraryview/SeparatorLine.h"
#include "features/mainview/DefaultCoverPicture.h"
#include "features/mainview/EditControllerKeyAndTimeEditing.h"
#include "features/mainview/ProjectSidebarEditPage.h"
#include "features/mainview/ProjectSidebarPage.h"
#include "features/mainview/SidebarValueSources.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
constexpr int backgroundColourId = 0x3000036;
constexpr int labelColourId = 0x3000038;
constexpr float lineHeight = 14.0f;
constexpr float buttonRowHeight = 64.0f;

/** The page switch: sunken while the edit page shows, framed while hovered otherwise. */
class EditKeyAndTimeButton : public juce::Button
{
public:
    EditKeyAndTimeButton() : juce::Button ({})
    {
        setButtonText ("Edit Key & Time");
        // A click flips the toggle state itself; the sidebar binds that state to the view state's
        // page property, so no click handler is needed.
        setClickingTogglesState (true);
    }

    void paintButton (juce::Graphics& g, bool isMouseOver, bool) override
    {
        if (getToggleState())
            Appearance::fillWithInwardShadow (*this, g);
        else if (isMouseOver)
        {
            g.setColour (juce::Colours::white.withAlpha (0.1f));
            g.drawRect (getLocalBounds(), 1);
        }

        Appearance::drawButtonText (*this, g, juce::Font (18.0f, juce::Font::plain), getToggleState() ? 0x3000001 : 0x300001e,
                                    juce::Justification::centred);
    }
};

void styleSongLabel (juce::Label& label, juce::Component& owner, const juce::Font& font)
{
    label.setColour (juce::Label::textColourId, owner.findColour (labelColourId));
    label.setJustificationType (juce::Justification::centred);
    // A scale of 1 forbids squeezing, so a long title is cut short instead of being narrowed.
    label.setMinimumHorizontalScale (1.0f);
    label.setFont (font);
}
} // namespace

//==============================================================================
class ProjectSidebar::Impl : private velmora::ApplicationContext::Listener,
                             private velmora::ModelPropertyListener,
                             private juce::Label::Listener
{
public:
    Impl (ProjectSidebar& ownerToUse, ControllerHost& applicationToUse, MainViewShellParts& shell, KeyAndTimeEditing* editing)
        : owner (ownerToUse),
          application (applicationToUse),
          ownEditing (editing == nullptr ? std::make_unique<EditControllerKeyAndTimeEditing> (applicationToUse) : nullptr),
          infoPage (applicationToUse),
          editPage (applicationToUse, editing != nullptr ? *editing : *ownEditing, shell)
    {
        auto& file = application.getModel().getFile();

        styleSongLabel (titleLabel, owner, juce::Font (15.0f, juce::Font::bold));
        styleSongLabel (artistLabel, owner, juce::Font (15.0f, juce::Font::plain));
        titleLabel.getTextValue().referTo (file.metadata.trackName.getPropertyAsValue (nullptr));
        artistLabel.getTextValue().referTo (file.metadata.getArtistAndAlbumValue());
        // The title takes the artist's line when there is no artist line.
        artistLabel.addListener (this);

        // juce::Value takes ownership of the reference-counted source made with new, so nothing
        // here deletes it.
        editKeyAndTimeButton.getToggleStateValue().referTo (
            juce::Value (new BoolModelPropertyValueSource (file.viewState.isProjectSidebarEditPageShowing, "Edit key and time")));

        // The help regions lie over other children to give an area its tooltip id, and must let
        // clicks through, or the button under one of them would not get any.
        metadataHelpRegion.setInterceptsMouseClicks (false, false);
        velmora::setTooltipIdAndMode (metadataHelpRegion, "tooltipMetadata", velmora::tooltipModeControl);
        editKeyAndTimeHelpRegion.setInterceptsMouseClicks (false, false);
        velmora::setTooltipIdAndMode (editKeyAndTimeHelpRegion, "tooltipEditKeyAndTime", velmora::tooltipModeControl);

        // Children added later lie in front, so the help regions come last here, above the parts
        // they cover.
        for (auto* child : std::initializer_list<juce::Component*> { &cover, &titleLabel, &artistLabel, &separator, &buttonBackground,
                                                                     &buttonShadow, &editKeyAndTimeButton, &edgeShadow,
                                                                     &metadataHelpRegion, &editKeyAndTimeHelpRegion })
            owner.addAndMakeVisible (child);

        owner.addChildComponent (infoPage);
        owner.addChildComponent (editPage);

        switchPage();
        loadCover();

        listenTo (file.viewState.isProjectSidebarShowing);
        listenTo (file.viewState.isProjectSidebarEditPageShowing);
        listenTo (file.metadata.coverArt);
        listenTo (file.editState.isInCorrectionMode);
        application.addListener (this);
        // Runs after listening has begun, so that the property it may set reaches
        // modelPropertyChanged() and brings up the edit page.
        showEditPageInCorrectionMode();
    }

    ~Impl() override
    {
        application.removeListener (this);
        artistLabel.removeListener (this);
    }

    void layout();

    ProjectSidebar& owner;
    ControllerHost& application;
    // Filled only when the caller passes no editing of its own. It must stay declared before
    // editPage, whose constructor receives a reference to it: members are built in declaration
    // order and destroyed in reverse.
    std::unique_ptr<KeyAndTimeEditing> ownEditing;
    juce::ImageComponent cover { "Cover" };
    juce::Label titleLabel { "Title" };
    juce::Label artistLabel { "ArtistAndAlbum" };
    velmora::Lirado::SeparatorLine separator;
    velmora::ColoredBox buttonBackground { 0x3000000 };
    EditKeyAndTimeButton editKeyAndTimeButton;
    velmora::ColourGradientBox buttonShadow { juce::Colours::transparentBlack, juce::Colours::black.withAlpha (0.07f), 0, 1 };
    velmora::ColourGradientBox edgeShadow { juce::Colours::transparentBlack, juce::Colours::black.withAlpha (0.07f), 0, 1 };
    ProjectSidebarPage infoPage;
    ProjectSidebarEditPage editPage;
    juce::Component metadataHelpRegion;
    juce::Component editKeyAndTimeHelpRegion;

private:
    Model::ViewState& viewState() { return application.getModel().getFile().viewState; }

    void switchPage()
    {
        const auto edit = viewState().isProjectSidebarEditPageShowing.get();
        // Both visibilities derive from one flag, so exactly one page shows. layout() reads
        // editPage's visibility to choose the page it sizes, and so must come after these lines.
        infoPage.setVisible (! edit);
        editPage.setVisible (edit);
        // The pages were added after the shadow and would cover it; false leaves the keyboard
        // focus where it is.
        edgeShadow.toFront (false);
        layout();
    }

    void loadCover() { cover.setImage (makeCoverImage (application.getModel().getFile().metadata.coverArt.get())); }

    // Correction mode belongs to the edit page's overlay: when an undo or redo brings the mode back
    // while the info page shows, the edit page comes up with it.
    void showEditPageInCorrectionMode()
    {
        auto& file = application.getModel().getFile();

        if (file.editState.isInCorrectionMode.get() && ! file.viewState.isProjectSidebarEditPageShowing.get())
            file.viewState.isProjectSidebarEditPageShowing.set (true, nullptr);
    }

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& file = application.getModel().getFile();

        if (property == file.viewState.isProjectSidebarShowing)
            owner.hide (true);
        else if (property == file.viewState.isProjectSidebarEditPageShowing)
            switchPage();
        else if (property == file.metadata.coverArt)
            loadCover();
        else if (property == file.editState.isInCorrectionMode)
            showEditPageInCorrectionMode();
    }

    // Only artistLabel has this listener: when its text becomes empty or comes back, the title's
    // height must change.
    void labelTextChanged (juce::Label*) override { layout(); }

    void applicationShuttingDown() override { owner.getHideToken().hide (false, true); }
};

//==============================================================================
void ProjectSidebar::Impl::layout()
{
    // Title and artist take 28 px together either way, 14 + 14 with an artist and 28 + 0 without,
    // so nothing below them moves.
    const auto hasArtist = artistLabel.getText().isNotEmpty();
    auto& page = editPage.isVisible() ? static_cast<juce::Component&> (editPage) : infoPage;

    // The column refers to this box as one of its items, so it must live until performLayout() has
    // run.
    juce::FlexBox buttonRow;
    buttonRow.flexDirection = juce::FlexBox::Direction::row;
    // Margins run top, right, bottom, left: the 64 px row leaves a button 44 px high and 31 px
    // narrower than the sidebar.
    buttonRow.items.add (juce::FlexItem (editKeyAndTimeButton).withFlex (1.0f).withMargin ({ 10, 15, 10, 16 }));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (cover).withHeight ((float) coverHeight));
    column.items.add (juce::FlexItem().withMinWidth (10.0f).withMinHeight (10.0f));
    column.items.add (juce::FlexItem (titleLabel).withHeight (hasArtist ? lineHeight : 2.0f * lineHeight));
    column.items.add (juce::FlexItem (artistLabel).withHeight (hasArtist ? lineHeight : 0.0f));
    column.items.add (juce::FlexItem().withMinWidth (10.0f).withMinHeight (10.0f));
    column.items.add (juce::FlexItem (separator).withHeight (3.0f).withMargin ({ 0, 4, 0, 4 }));
    // The page takes what remains after the fixed heights, which add up to coverHeight + 115: 10 +
    // 28 + 10 + 3 + 64.
    column.items.add (juce::FlexItem (page).withFlex (1.0f));
    column.items.add (juce::FlexItem (buttonRow).withHeight (buttonRowHeight));
    column.performLayout (owner.getLocalBounds());

    // Indices follow the order of the add() calls above: 7 is the button row, and 0 to 4 run from
    // the cover to the gap below the artist. Inserting an item into the column shifts them.
    const auto rowArea = column.items[7].currentBounds.toNearestInt();
    buttonBackground.setBounds (rowArea);
    // A row narrower than 15 px gets a shadow of its own width, so that the shadow doesn't stick
    // out on the left.
    const auto shadowWidth = juce::jmin (15, rowArea.getWidth());
    buttonShadow.setBounds (rowArea.withLeft (rowArea.getRight() - shadowWidth));

    const auto bounds = owner.getLocalBounds();
    edgeShadow.setBounds (bounds.withLeft (bounds.getRight() - juce::jmin (6, bounds.getWidth())));

    auto metadataArea = column.items[0].currentBounds;
    for (int i = 1; i <= 4; ++i)
        metadataArea = metadataArea.getUnion (column.items[i].currentBounds);
    metadataHelpRegion.setBounds (metadataArea.toNearestInt());
    editKeyAndTimeHelpRegion.setBounds (editKeyAndTimeButton.getBounds());
}

//==============================================================================
ProjectSidebar::ProjectSidebar (ControllerHost& application, MainViewShellParts& shell, KeyAndTimeEditing* editing)
    : velmora::ColoredBox (backgroundColourId)
{
    impl = std::make_unique<Impl> (*this, application, shell, editing);
    velmora::setTooltipIdAndMode (*this, "tooltipProjectSidebar", velmora::tooltipModeRegion);
}

ProjectSidebar::~ProjectSidebar() = default;

// Decodes the picture and scales it to coverHeight, keeping its proportions: 600 by 300 becomes
// twice coverHeight wide. Empty or undecodable data yields the default cover, and a null image
// comes back if that fails to decode too.
juce::Image ProjectSidebar::makeCoverImage (const juce::MemoryBlock& imageFileData)
{
    auto image = imageFileData.isEmpty() ? juce::Image() : juce::ImageFileFormat::loadFrom (imageFileData.getData(), imageFileData.getSize());

    if (! image.isValid())
        image = juce::ImageFileFormat::loadFrom (getDefaultCoverData(), getDefaultCoverSize());

    if (! image.isValid() || image.getHeight() <= 0)
        return {};

    const auto scaledWidth = juce::roundToInt (coverHeight * (double) image.getWidth() / (double) image.getHeight());
    // A very narrow picture can round to a width of 0, hence the minimum of 1.
    return image.rescaled (juce::jmax (1, scaledWidth), coverHeight, juce::Graphics::highResamplingQuality);
}

// These references point into `impl` and stay valid as long as the sidebar lives.
juce::ImageComponent& ProjectSidebar::getCover() noexcept { return impl->cover; }
juce::Label& ProjectSidebar::getTitleLabel() noexcept { return impl->titleLabel; }
juce::Label& ProjectSidebar::getArtistLabel() noexcept { return impl->artistLabel; }
juce::Button& ProjectSidebar::getEditKeyAndTimeButton() noexcept { return impl->editKeyAndTimeButton; }
ProjectSidebarPage& ProjectSidebar::getInfoPage() noexcept { return impl->infoPage; }
ProjectSidebarEditPage& ProjectSidebar::getEditPage() noexcept { return impl->editPage; }
juce::Component& ProjectSidebar::getMetadataHelpRegion() noexcept { return impl->metadataHelpRegion; }
juce::Component& ProjectSidebar::getEditKeyAndTimeHelpRegion() noexcept { return impl->editKeyAndTimeHelpRegion; }

void ProjectSidebar::resized()
{
    // While Impl is being constructed `impl` is still null; its constructor calls layout() itself
    // through switchPage(), so a resize before that can be ignored.
    if (impl != nullptr)
        impl->layout();
}
} // namespace velmora::Lirado::Features::MainView
