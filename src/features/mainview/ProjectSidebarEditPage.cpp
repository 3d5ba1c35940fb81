/*
 * Builds the sidebar page on which the user corrects key, time signature, downbeat and beat grid,
 * and sees the tempo. Each value label is a read-only view of a model property, so a click never
 * writes a label: it changes the model or calls the edit controller, and the new value comes back
 * through the property. Key changes go straight into the model, while the time signature, downbeat
 * shifts and the reset go to the edit controller. The beat grid button writes only the correction
 * mode flag, and a property listener then shows or hides the correction overlay. Constructor and
 * destructor keep that flag and the overlay in step when the page is built or closed with the mode
 * on.
 */
#include "features/mainview/ProjectSidebarEditPage.h"

#include "appearance/Icons.h"
#include "appearance/TextButtons.h"
#include "features/libraryview/SeparatorLine.h"
#include "features/mainview/CorrectionOverlay.h"
#include "features/mainview/LabelAlignedToBaseline.h"
#include "features/mainview/SidebarIconButton.h"
#include "features/mainview/SidebarValueSources.h"
#include "features/mainview/UpDownEditor.h"
#include "kit/ColoredBox.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"
#include "musictheory/Transposition.h"
#include "overlays/MessageOverlay.h"
#include "overlays/preferences/ValueSources.h"

#include <array>
#include <cmath>

namespace velmora::Lirado::Features::MainView
{
namespace
{
namespace MT = velmora::MusicTheory;

// Looked up through the page's findColour. The info page has its own constant with the same value,
// so change both to keep the two pages alike.
constexpr int textColourId = 0x3000037;
// Together with gridRows this fixes the grid's height: 47 * 4 = 188 pixels, whatever the height of
// the page.
constexpr int rowHeight = 47;
constexpr int gridRows = 4;
constexpr float buttonItemHeight = 89.3f;
constexpr int minNumerator = 2;
constexpr int maxNumerator = 16;

/** The label's text as a read-only, asynchronously updated view of `property`, rendered by `render`. */
template <typename T>
void bindText (juce::Label& label, velmora::ModelProperty<T>& property, std::function<juce::String (const T&)> render)
{
    // The source only tells when the property changes; the text comes from the property itself, so a
    // missing property reads as its default.
    auto* adapter = new velmora::ValueSourceAdapter (property.getPropertyAsValue (nullptr),
                                                     [&property, render] (const juce::var&) { return juce::var (render (property.get())); });
    // The Value holds a reference to the adapter, which is counted, so nothing here deletes it.
    // The adapter's lambda holds `property` by reference, so the property must outlive the label.
    label.getTextValue().referTo (juce::Value (adapter));
}

// Empty for a key without a tonic, so the editor shows a blank rather than a made-up note.
juce::String renderTonic (const MT::Key& key)
{
    if (key.getTonic() == MT::PitchClass::none)
        return {};

    return juce::String (key.getTonic().getName());
}

// Tests the tonic too, since a key without one has no meaningful type. Both editors of the key row
// therefore go blank together. Otherwise the result is "MIN" for minor and "MAJ" for the rest.
juce::String renderKeyType (const MT::Key& key)
{
    if (key.getTonic() == MT::PitchClass::none)
        return {};

    return juce::String (key.getType() == MT::KeyType::minor ? "min" : "maj").toUpperCase();
}

// Colours come from the owner because they are resolved through its look and feel. A minimum
// horizontal scale of 1 keeps JUCE from squeezing a long translation into the cell.
void styleTextLabel (juce::Label& label, juce::Component& owner)
{
    label.setColour (juce::Label::textColourId, owner.findColour (textColourId));
    label.setMinimumHorizontalScale (1.0f);
    label.setFont (juce::Font (18.0f, juce::Font::plain));
}
} // namespace

//==============================================================================
class ProjectSidebarEditPage::Impl : private velmora::ModelPropertyListener
{
public:
    // Children are built and bound before the listening starts. The listener reports later changes
    // only, so the present tempo and the present correction mode are applied by hand at the end.
    Impl (ProjectSidebarEditPage& ownerToUse, velmora::ApplicationContext& applicationToUse, KeyAndTimeEditing& editingToUse,
          MainViewShellParts& shell)
        : owner (ownerToUse),
          application (applicationToUse),
          editing (editingToUse),
          correctionOverlay (editBeatGridButton, applicationToUse, editingToUse, shell)
    {
        setUpLabels();
        setUpEditors();
        setUpButtons();
        setUpHelpRegions();
        addChildren();

        auto& file = application.getModel().getFile();
        listenTo (file.analysis.tempo);
        listenTo (file.editState.isInCorrectionMode);
        updateTempoDisplay();

        // Correction mode may be on already (the page was closed and opened again, or a project was
        // loaded in it): the overlay belongs to the mode.
        if (file.editState.isInCorrectionMode.get())
            correctionOverlay.setShown (true);
    }

    // Closing the page must end correction mode, as the overlay dies with the page. The half-drawn
    // bar is cancelled first, while the mode is still on, and only then is the flag cleared.
    ~Impl() override
    {
        auto& mode = application.getModel().getFile().editState.isInCorrectionMode;

        if (mode.get())
        {
            correctionOverlay.cancel();
            // Not an edit of the user's: kept out of the undo history, so that no undo step brings the
            // mode back without a page to show its overlay.
            mode.getPropertyAsValue (nullptr).setValue (false);
        }

        // Called whether or not the mode was on, so hiding the overlay does not depend on the
        // change callback for the flag arriving during destruction.
        correctionOverlay.setShown (false);
    }

    void layout();

    ProjectSidebarEditPage& owner;
    velmora::ApplicationContext& application;
    KeyAndTimeEditing& editing;

    // By index: 0 to 2 lie under the first three grid rows, 3 stands between the label and value
    // columns, and 4 lies between the two button areas. layout() relies on these positions.
    std::array<velmora::Lirado::SeparatorLine, 5> separators;
    velmora::ColourGradientBox gridShadow { juce::Colours::transparentBlack, juce::Colours::black.withAlpha (0.07f), 1, 1 };
    juce::Label keyLabel { "Key", juce::translate ("labelKey") };
    juce::Label timeLabel { "Time", juce::translate ("labelTime") };
    juce::Label slashLabel { "Slash", "/" };
    juce::Label downbeatLabel { "Downbeat", juce::translate ("labelDownbeat") };
    juce::Label beatLabel { "Beat", juce::translate ("labelBeat") };
    juce::Label tempoLabel { "Tempo", juce::translate ("labelTempo") };
    velmora::LabelAlignedToBaseline tempoDisplay;
    SidebarUpDownEditor keyEditor;
    SidebarUpDownEditor scaleEditor;
    SidebarUpDownEditor numeratorEditor;
    SidebarUpDownEditor denominatorEditor;
    SidebarIconButton shiftDownbeatLeftButton { "ShiftDownbeatLeft", Appearance::ThemeIcons.ChevronLOn };
    SidebarIconButton shiftDownbeatRightButton { "ShiftDownbeatRight", Appearance::ThemeIcons.ChevronROn };
    Appearance::SidebarTextButton editBeatGridButton { "EditBeatGrid" };
    Appearance::SidebarTextButton resetButton { "ResetKeyAndTime" };
    // Takes a reference to editBeatGridButton, so it has to stay declared after that button: it is
    // then constructed later and destroyed earlier.
    CorrectionOverlay correctionOverlay;
    // Empty components that only carry tooltip ids over an area. setUpHelpRegions() makes them
    // ignore the mouse and layout() stretches them over the controls they explain.
    juce::Component keyAndTimeHelp, downbeatHelp, editBeatGridHelp, resetHelp;

private:
    // Read afresh at each click, so a step always starts from the model's present key, even after
    // an undo or a new analysis.
    MT::Key getKey() const { return application.getModel().getFile().analysis.key.get(); }
    // A click on the key is a step of its own, which the chords recalculated for the new key join.
    void setKey (const MT::Key& key) { application.getModel().getFile().analysis.key.setAsGesture (key, "Change key"); }
    MT::TimeSignature getTimeSignature() const { return application.getModel().getFile().analysis.timeSignature.get(); }

    // The five captions and the slash share one style. "Beat" is centred because it stands between
    // the two downbeat arrows.
    void setUpLabels()
    {
        for (auto* label : { &keyLabel, &timeLabel, &slashLabel, &downbeatLabel, &beatLabel, &tempoLabel })
            styleTextLabel (*label, owner);

        beatLabel.setJustificationType (juce::Justification::centred);
        tempoDisplay.setColour (juce::Label::textColourId, owner.findColour (textColourId));
    }

    // Connects each editor in two directions: bindText() brings the model's value into the label,
    // and the up and down buttons send a change the other way. No handler touches a label.
    void setUpEditors()
    {
        auto& analysis = application.getModel().getFile().analysis;

        bindText<MT::Key> (keyEditor.label, analysis.key, renderTonic);
        // Transposes the whole key by one step up or down, so the result comes from transposeKey()
        // and not from the displayed text.
        keyEditor.upButton.onClick = [this] { setKey (MT::transposeKey (getKey(), 1)); };
        keyEditor.downButton.onClick = [this] { setKey (MT::transposeKey (getKey(), -1)); };

        scaleEditor.label.setFont (juce::Font (16.0f, juce::Font::plain));
        bindText<MT::Key> (scaleEditor.label, analysis.key, renderKeyType);
        // There are two types only, so up and down share one handler that flips between them: C
        // major becomes C minor, and the next click on either button brings C major back. The
        // tonic is kept.
        const auto toggleKeyType = [this]
        {
            const auto key = getKey();

            // No key has no type to change.
            if (key.getTonic() == MT::PitchClass::none)
                return;

            setKey (MT::Key (key.getTonic(), key.getType() == MT::KeyType::major ? MT::KeyType::minor : MT::KeyType::major));
        };
        scaleEditor.upButton.onClick = toggleKeyType;
        scaleEditor.downButton.onClick = toggleKeyType;

        bindText<MT::TimeSignature> (numeratorEditor.label, analysis.timeSignature,
                                     [] (const MT::TimeSignature& signature) { return juce::String (signature.getNumerator()); });
        // Clamped rather than wrapped: 4 becomes 5, and 16 gives jmin (17, 16) = 16. At the limit
        // the controller is still called, with an unchanged signature. The note value is passed
        // through.
        numeratorEditor.upButton.onClick = [this]
        {
            const auto signature = getTimeSignature();
            editing.changeTimeSignature ({ juce::jmin (signature.getNumerator() + 1, maxNumerator), signature.getNoteValue() });
        };
        // The lower limit works the same way: 3 becomes 2, and 2 gives jmax (1, 2) = 2.
        numeratorEditor.downButton.onClick = [this]
        {
            const auto signature = getTimeSignature();
            editing.changeTimeSignature ({ juce::jmax (signature.getNumerator() - 1, minNumerator), signature.getNoteValue() });
        };

        bindText<MT::TimeSignature> (denominatorEditor.label, analysis.timeSignature,
                                     [] (const MT::TimeSignature& signature) { return juce::String (signature.getDenominator()); });
        // The denominator has two choices, so the buttons set a value instead of stepping: up
        // selects eighths and down selects quarters. The numerator stays, so 3/4 becomes 3/8, not
        // 6/8. A second click on the same button asks for the same signature again.
        denominatorEditor.upButton.onClick = [this]
        { editing.changeTimeSignature ({ getTimeSignature().getNumerator(), MT::NoteValue::eighth }); };
        denominatorEditor.downButton.onClick = [this]
        { editing.changeTimeSignature ({ getTimeSignature().getNumerator(), MT::NoteValue::quarter }); };
    }

    void setUpButtons()
    {
        // The sign gives the direction: -1 for the left arrow, 1 for the right one. The controller
        // does the shifting.
        shiftDownbeatLeftButton.onClick = [this] { editing.shiftDownbeat (-1); };
        shiftDownbeatRightButton.onClick = [this] { editing.shiftDownbeat (1); };

        editBeatGridButton.setButtonText (juce::translate ("labelEditBeatGrid"));
        editBeatGridButton.font = juce::Font (18.0f, juce::Font::plain);
        editBeatGridButton.setClickingTogglesState (true);
        // Binds the button both ways. A click writes the flag, and a flag changed elsewhere, such
        // as by an undo, moves the button. The overlay is left to modelPropertyChanged(), so both
        // routes lead to the same result.
        editBeatGridButton.getToggleStateValue().referTo (
            juce::Value (new BoolModelPropertyValueSource (application.getModel().getFile().editState.isInCorrectionMode, "Edit beat grid")));

        resetButton.setButtonText (juce::translate ("labelResetKeyAndTime"));
        resetButton.font = juce::Font (18.0f, juce::Font::plain);
        resetButton.onClick = [this] { confirmReset(); };
    }

    // The regions lie above the controls, so they must let the mouse through; otherwise they would
    // swallow every click meant for the buttons below.
    void setUpHelpRegions()
    {
        const std::pair<juce::Component*, const char*> regions[] = { { &keyAndTimeHelp, "tooltipKeyAndTimeEditor" },
                                                                     { &downbeatHelp, "tooltipDownbeatEditor" },
                                                                     { &editBeatGridHelp, "tooltipEditBeatGridButton" },
                                                                     { &resetHelp, "tooltipResetKeyAndTimeButton" } };

        for (const auto& [region, id] : regions)
        {
            region->setInterceptsMouseClicks (false, false);
            velmora::setTooltipIdAndMode (*region, id, velmora::tooltipModeControl);
        }
    }

    // The order of adding is the stacking order: separators at the bottom, then the shadow and the
    // controls, and the help regions on top. The correction overlay is not added here, since it
    // does not belong to the page's own area.
    void addChildren()
    {
        for (auto& separator : separators)
            owner.addAndMakeVisible (separator);

        for (auto* child : std::initializer_list<juce::Component*> {
                 &gridShadow, &keyLabel, &keyEditor, &scaleEditor, &timeLabel, &numeratorEditor, &slashLabel, &denominatorEditor,
                 &downbeatLabel, &tempoLabel, &tempoDisplay, &shiftDownbeatLeftButton, &beatLabel, &shiftDownbeatRightButton,
                 &editBeatGridButton, &resetButton, &keyAndTimeHelp, &downbeatHelp, &editBeatGridHelp, &resetHelp })
            owner.addAndMakeVisible (child);
    }

    // Only asks the question. The reset itself happens in the callback, once the user has
    // answered.
    void confirmReset()
    {
        MessageOverlay::Options options;
        options.kind = MessageOverlay::warningKind;
        options.title = juce::translate ("labelResetKeyAndTime");
        options.buttons = MessageOverlay::cancelButton | MessageOverlay::okButton;
        options.message = juce::translate ("msgConfirmResetKeyAndTime");
        // An answer that comes after the page has gone changes nothing.
        options.callback = [page = juce::Component::SafePointer<ProjectSidebarEditPage> (&owner)] (velmora::OverlayPlacer::HideToken token,
                                                                                                   int button)
        {
            // The message is hidden for either answer, and before the page is tested, so it also
            // goes away when the page no longer exists.
            token.hide (true);

            if (button == MessageOverlay::okButton && page != nullptr)
                page->impl->editing.resetKeyAndTime();
        };
        MessageOverlay::show (application, std::move (options));
    }

    // Rebuilds the display from nothing, as addText() appends: a large number followed by a
    // smaller unit. Without a presentable tempo the unit is left out too, and the display stays
    // empty.
    void updateTempoDisplay()
    {
        tempoDisplay.clear();
        const auto text = formatTempo (application.getModel().getFile().analysis.tempo.get().getBpm());

        if (text.isEmpty())
            return;

        tempoDisplay.addText (text, juce::Font (20.0f, juce::Font::plain));
        tempoDisplay.addText (" BPM", juce::Font (14.0f, juce::Font::plain));
    }

    // Handles the two properties registered in the constructor. Key and time signature are missing
    // here because their labels follow the model through bindText(). After construction, this is
    // where each change of the correction mode reaches the overlay.
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& file = application.getModel().getFile();

        if (property == file.analysis.tempo)
            updateTempoDisplay();
        else if (property == file.editState.isInCorrectionMode)
            correctionOverlay.setShown (file.editState.isInCorrectionMode.get());
    }
};

//==============================================================================
void ProjectSidebarEditPage::Impl::layout()
{
    // Works from the outside in: a column of three fixed areas comes first, and the grid, the
    // button boxes, the separators and the help regions are then derived from the resulting
    // bounds. The areas need 188 + 2 * 89.3 = 366.6 pixels, and any height beyond that stays empty
    // at the bottom.
    const auto bounds = owner.getLocalBounds().toFloat();

    juce::FlexBox editBeatGridBox;
    editBeatGridBox.flexDirection = juce::FlexBox::Direction::column;
    editBeatGridBox.justifyContent = juce::FlexBox::JustifyContent::center;
    // The box centres its button vertically: a 44 pixel button in an area of 89.3 leaves about
    // 22.6 pixels above and below. The margins run top, right, bottom, left, so 20 pixels stay
    // free at either side.
    editBeatGridBox.items.add (juce::FlexItem (editBeatGridButton).withMinHeight (44.0f).withMargin ({ 0, 20, 0, 20 }));

    // The copy still points at the beat grid button, so its only item is redirected. Without that,
    // the reset button would never be placed.
    juce::FlexBox resetBox = editBeatGridBox;
    resetBox.items.getReference (0).associatedComponent = &resetButton;

    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::column;
    // A placeholder without a component, which reserves the grid's space. The margin takes 4
    // pixels off its right side.
    outer.items.add (juce::FlexItem().withHeight (static_cast<float> (rowHeight * gridRows)).withMargin ({ 0, 4, 0, 0 }));
    outer.items.add (juce::FlexItem (editBeatGridBox).withHeight (buttonItemHeight));
    outer.items.add (juce::FlexItem (resetBox).withHeight (buttonItemHeight));
    outer.performLayout (bounds);

    // Valid only after performLayout(). The grid needs whole pixels, while the button areas keep
    // their fractions until they are laid out.
    const auto gridArea = outer.items[0].currentBounds.toNearestInt();
    const auto editBeatGridArea = outer.items[1].currentBounds;
    editBeatGridBox.performLayout (editBeatGridArea);
    resetBox.performLayout (outer.items[2].currentBounds);

    juce::Grid grid;
    using Track = juce::Grid::TrackInfo;
    // Labels and values share the width 9 to 15: a grid 240 pixels wide would give columns of 90
    // and 150.
    grid.templateColumns = { Track (juce::Grid::Fr (9)), Track (juce::Grid::Fr (15)) };
    grid.templateRows = { Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)), Track (juce::Grid::Fr (1)) };

    // The grid fills row by row, so an item's index is row * 2 + column. The null entries keep the
    // value cells of the first three rows occupied; without them the labels would slide into the
    // wrong column. Those cells are filled by layRow() below.
    for (auto* item : std::initializer_list<juce::Component*> { &keyLabel, nullptr, &timeLabel, nullptr, &downbeatLabel, nullptr,
                                                                &tempoLabel, &tempoDisplay })
        grid.items.add ((item != nullptr ? juce::GridItem (*item) : juce::GridItem()).withMargin (juce::GridItem::Margin (4.0f)));

    grid.performLayout (gridArea);

    // The bounds exclude the item's 4 pixel margin, which is why the code below adds 4 to reach
    // the edge of a row.
    const auto cell = [&grid] (int index) { return grid.items[index].currentBounds.toNearestInt(); };

    const auto layRow = [] (juce::Rectangle<int> area, std::initializer_list<juce::FlexItem> items)
    {
        juce::FlexBox row;
        row.flexDirection = juce::FlexBox::Direction::row;
        row.items.addArray (items);
        row.performLayout (area);
    };

    // The two editors split what remains beside the 3 pixel gap equally.
    layRow (cell (1), { juce::FlexItem (keyEditor).withFlex (1.0f), juce::FlexItem().withWidth (3.0f),
                        juce::FlexItem (scaleEditor).withFlex (1.0f) });
    // The flex values add up to 2.3, so a cell 138 pixels wide gives 60 for each editor and 18 for
    // the slash.
    layRow (cell (3), { juce::FlexItem (numeratorEditor).withFlex (1.0f), juce::FlexItem (slashLabel).withFlex (0.3f),
                        juce::FlexItem (denominatorEditor).withFlex (1.0f) });
    // The arrows keep 40 pixels each, and the caption takes the rest.
    layRow (cell (5), { juce::FlexItem (shiftDownbeatLeftButton).withWidth (40.0f), juce::FlexItem (beatLabel).withFlex (1.0f),
                        juce::FlexItem (shiftDownbeatRightButton).withWidth (40.0f) });

    for (int row = 0; row < 3; ++row)
    {
        // The label cell of the row. Its bottom plus the 4 pixel margin is the row's edge, and
        // minus 2 lets the 3 pixel line straddle it. With the grid at the top, row 0 ends at 47,
        // its cell at 43, and the line starts at 45. The fourth row gets no line, as the shadow
        // begins there.
        const auto rowCell = cell (row * 2);
        separators[static_cast<size_t> (row)].setBounds (4, rowCell.getBottom() + 4 - 2, gridArea.getWidth() - 4, 3);
    }

    // Starts where the label cell ends and so lies within that cell's 4 pixel right margin,
    // without touching a label.
    separators[3].setBounds (cell (0).getRight(), gridArea.getY(), 3, gridArea.getHeight());

    const auto buttonArea = editBeatGridArea.toNearestInt();
    // Inset by 4 pixels at both ends. jmax() keeps the width from going negative while the page is
    // narrower than 8 pixels.
    separators[4].setBounds (buttonArea.getX() + 4, buttonArea.getBottom() - 2, juce::jmax (0, buttonArea.getWidth() - 8), 3);
    // Drawn at the top of the first button area, directly under the grid, and at most 6 pixels
    // high.
    gridShadow.setBounds (buttonArea.withHeight (juce::jmin (6, buttonArea.getHeight())));

    // The union of the top left and bottom right cells covers the key and time rows with a single
    // region; the extra 4 pixels extend it to the edge of the row.
    keyAndTimeHelp.setBounds (cell (0).getUnion (cell (3)).withBottom (cell (3).getBottom() + 4));
    downbeatHelp.setBounds (cell (4).getUnion (cell (5)).withBottom (cell (5).getBottom() + 4));
    // Copies the buttons' bounds, so this has to come after their boxes have been laid out.
    editBeatGridHelp.setBounds (editBeatGridButton.getBounds());
    resetHelp.setBounds (resetButton.getBounds());
}

//==============================================================================
ProjectSidebarEditPage::ProjectSidebarEditPage (velmora::ApplicationContext& application, KeyAndTimeEditing& editing,
                                                MainViewShellParts& shell)
{
    // impl stays null until Impl's constructor returns, and resized() uses it untested, so nothing
    // in that constructor may change the page's size.
    impl = std::make_unique<Impl> (*this, application, editing, shell);
}

// Defined here because Impl must be a complete type to be deleted. Impl goes before the Component
// base, so its children can still detach from a living parent.
ProjectSidebarEditPage::~ProjectSidebarEditPage() = default;

juce::String ProjectSidebarEditPage::formatTempo (double beatsPerMinute)
{
    // The finite test comes first for NaN, which would pass the comparison with zero.
    if (! std::isfinite (beatsPerMinute) || beatsPerMinute <= 0.0)
        return {};

    // 120.4 gives 120. For 120.5 this first gives 121, then the tie rule below replaces it with 2
    // * round (60.25) = 120, while 121.5 becomes 2 * round (60.75) = 122.
    auto rounded = std::round (beatsPerMinute);

    // std::round takes halves away from zero; a tempo shown as a whole number takes them to the even one.
    if (std::abs (beatsPerMinute - std::trunc (beatsPerMinute)) == 0.5)
        rounded = 2.0 * std::round (beatsPerMinute / 2.0);

    // A small positive tempo can still round to zero: 0.3 does directly, and 0.5 through the tie
    // rule. Both read as no tempo.
    if (rounded <= 0.0)
        return {};

    // The cast to an integer makes the text "120" rather than "120.0".
    return juce::String (static_cast<juce::int64> (rounded));
}

// These accessors hand out references to parts owned by impl, valid only as long as the page
// lives.
SidebarUpDownEditor& ProjectSidebarEditPage::getKeyEditor() noexcept { return impl->keyEditor; }
SidebarUpDownEditor& ProjectSidebarEditPage::getScaleEditor() noexcept { return impl->scaleEditor; }
SidebarUpDownEditor& ProjectSidebarEditPage::getNumeratorEditor() noexcept { return impl->numeratorEditor; }
SidebarUpDownEditor& ProjectSidebarEditPage::getDenominatorEditor() noexcept { return impl->denominatorEditor; }
juce::Button& ProjectSidebarEditPage::getShiftDownbeatLeftButton() noexcept { return impl->shiftDownbeatLeftButton; }
juce::Button& ProjectSidebarEditPage::getShiftDownbeatRightButton() noexcept { return impl->shiftDownbeatRightButton; }
juce::Button& ProjectSidebarEditPage::getEditBeatGridButton() noexcept { return impl->editBeatGridButton; }
juce::Button& ProjectSidebarEditPage::getResetButton() noexcept { return impl->resetButton; }
velmora::LabelAlignedToBaseline& ProjectSidebarEditPage::getTempoDisplay() noexcept { return impl->tempoDisplay; }
CorrectionOverlay& ProjectSidebarEditPage::getCorrectionOverlay() noexcept { return impl->correctionOverlay; }

void ProjectSidebarEditPage::resized()
{
    impl->layout();
}
} // namespace velmora::Lirado::Features::MainView
