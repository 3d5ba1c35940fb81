/*
 * Lets the user choose how a lead sheet is exported, then hands the choice to the export
 * controller. The outer class is a thin shell: `Impl` owns the parts, which are child components
 * of the overlay, and does the work. On construction the stored settings set the buttons, and
 * `updatePdfOption` then decides whether the PDF row applies. Format clicks run that check again,
 * so the PDF toggle can only be on while conversion is possible by the latest check. Export reads
 * the buttons back into a settings value; Cancel and Escape leave without calling the controller.
 */
#include "overlays/ExportLeadSheetOverlay.h"

#include "appearance/TextButtons.h"
#include "controllers/ControllerHost.h"
#include "controllers/ExportController.h"
#include "model/Model.h"

namespace velmora::Lirado
{
namespace
{
using Format = Model::LeadsheetExportSettings::Format;

// Radio groups work among the children of one parent, so this number only has to differ from other
// groups inside this overlay.
constexpr int formatRadioGroup = 1;
// The widest row needs 220 + 14 + 100 + 10 + 100 = 444 of these 470 pixels. Widening a column
// beyond the spare 26 calls for a wider row.
constexpr float rowWidth = 470.0f;
constexpr float rowHeight = 35.0f;
constexpr float labelWidth = 220.0f;
constexpr float toggleWidth = 64.0f;
constexpr float formatButtonWidth = 100.0f;
constexpr float gap = 14.0f;
} // namespace

// Owned by the overlay it refers to, so `owner` outlives it. It adds its parts straight to the
// owner, and the callbacks capture `this`, which is valid as long as the buttons exist.
class ExportLeadSheetOverlay::Impl
{
public:
    Impl (ExportLeadSheetOverlay& ownerToUse, ControllerHost& applicationToUse, bool loopOnlyToUse)
        : owner (ownerToUse),
          application (applicationToUse),
          loopOnly (loopOnlyToUse)
    {
        title.setText (TRANS ("labelExportLeadSheet").toUpperCase(), juce::dontSendNotification);
        styleLabel (title, 28.0f, juce::Justification::centred);
        formatLabel.setText (TRANS ("labelExportAs"), juce::dontSendNotification);
        openLabel.setText (TRANS ("labelOpenAfterExport"), juce::dontSendNotification);
        pdfLabel.setText (TRANS ("labelConvertToPdfUsingChordPro"), juce::dontSendNotification);

        for (auto* label : { &formatLabel, &openLabel, &pdfLabel })
        {
            // Has to run before the scale is set below, because `styleLabel` itself sets the
            // minimum scale to 1.0.
            styleLabel (*label, 19.0f, juce::Justification::centredLeft);
            // The label column is 220 wide; the PDF row's text needs a little more at this height, and a
            // narrower text reads better than a cut one.
            label->setMinimumHorizontalScale (0.7f);
        }

        for (auto* button : { &chordPro, &plainText })
        {
            // Inside a radio group a click turns a button on but never off, so clicking the chosen
            // format again leaves it chosen.
            button->setClickingTogglesState (true);
            button->setRadioGroupId (formatRadioGroup);
        }

        for (auto* toggle : { &openToggle, &pdfToggle })
            toggle->setClickingTogglesState (true);

        // The radio group switches the other button off with a click message, so either click updates.
        chordPro.onClick = [this] { updatePdfOption(); };
        plainText.onClick = [this] { updatePdfOption(); };
        exportButton.onClick = [this] { exportLeadSheet(); };
        cancelButton.onClick = [this] { owner.hide (false); };

        for (juce::Component* part : std::initializer_list<juce::Component*> { &title, &formatLabel, &chordPro, &plainText, &openLabel,
                                                                               &openToggle, &exportButton, &cancelButton })
            owner.addAndMakeVisible (part);

        // Added without being made visible; `updatePdfOption` shows them if conversion is
        // possible.
        owner.addChildComponent (pdfLabel);
        owner.addChildComponent (pdfToggle);

        // Clicking a button leaves the keyboard focus with the overlay, whose `keyPressed` answers
        // Escape.
        for (auto* button : std::initializer_list<juce::Button*> { &chordPro, &plainText, &openToggle, &pdfToggle, &exportButton, &cancelButton })
            button->setWantsKeyboardFocus (false);

        // The states are set without notification, so no click handler runs while they are half
        // set. Any format but plain text counts as ChordPro: a stored `chordProAndConvert` turns
        // on `chordPro` and `pdfToggle` and leaves `plainText` off.
        const auto stored = application.getModel().getSettings().lastLeadsheetExportSettings.get();
        chordPro.setToggleState (stored.format != Format::plainText, juce::dontSendNotification);
        pdfToggle.setToggleState (stored.format == Format::chordProAndConvert, juce::dontSendNotification);
        plainText.setToggleState (stored.format == Format::plainText, juce::dontSendNotification);
        openToggle.setToggleState (stored.openAfterExport, juce::dontSendNotification);

        // Must follow the states above: it reads `chordPro`, and it clears a stored PDF choice
        // when conversion is not possible now.
        updatePdfOption();
    }

    // The PDF row needs all three: ChordPro chosen, an export controller present, and that
    // controller able to convert. The ability is asked for on each call and not kept.
    void updatePdfOption()
    {
        auto* exports = application.getController<ExportController>();
        const bool available = chordPro.getToggleState() && exports != nullptr && exports->canConvertToPdf();
        pdfLabel.setVisible (available);
        pdfToggle.setVisible (available);

        // A hidden toggle must not stay on, as `exportLeadSheet` reads its state and not its
        // visibility. As a result, switching to plain text and back to ChordPro leaves the PDF
        // choice off.
        if (! available)
            pdfToggle.setToggleState (false, juce::dontSendNotification);
    }

    void exportLeadSheet()
    {
        Model::LeadsheetExportSettings settings;
        // Plain text is decided first, so the PDF toggle counts only under ChordPro: ChordPro on
        // with PDF off gives `chordPro`, with PDF on `chordProAndConvert`.
        settings.format = ! chordPro.getToggleState() ? Format::plainText
                          : pdfToggle.getToggleState() ? Format::chordProAndConvert
                                                       : Format::chordPro;
        settings.openAfterExport = openToggle.getToggleState();

        // The token keeps the overlay alive through the modal dialog of the export.
        const auto token = owner.getHideToken();

        // Without an export controller nothing is exported, but the overlay is still hidden below.
        // The scope is `loopScope` for the loop and 0 otherwise.
        if (auto* exports = application.getController<ExportController>())
            exports->exportLeadSheet (loopOnly ? ExportController::loopScope : 0, settings);

        token.hide (true);
    }

    // Nested flex boxes: each row places its parts from left to right, and the column places the
    // rows. The row boxes are rebuilt on every call, so their items do not pile up over repeated
    // resizes.
    void layout()
    {
        const auto row = [] (std::initializer_list<juce::FlexItem> items)
        {
            juce::FlexBox box;
            box.flexDirection = juce::FlexBox::Direction::row;
            box.alignItems = juce::FlexBox::AlignItems::stretch;
            box.items.addArray (items);
            return box;
        };

        // Label and gap take 220 + 14 in this row and in the two below, so the first control of
        // each starts at 234 and they line up. The last flexible item soaks up the rest of the
        // 470.
        formatRow = row ({ juce::FlexItem (formatLabel).withWidth (labelWidth), juce::FlexItem().withWidth (gap),
                           juce::FlexItem (chordPro).withWidth (formatButtonWidth), juce::FlexItem().withWidth (10.0f),
                           juce::FlexItem (plainText).withWidth (formatButtonWidth), juce::FlexItem().withFlex (1.0f) });
        openRow = row ({ juce::FlexItem (openLabel).withWidth (labelWidth), juce::FlexItem().withWidth (gap),
                         juce::FlexItem (openToggle).withWidth (toggleWidth), juce::FlexItem().withFlex (1.0f) });
        pdfRow = row ({ juce::FlexItem (pdfLabel).withWidth (labelWidth), juce::FlexItem().withWidth (gap),
                        juce::FlexItem (pdfToggle).withWidth (toggleWidth), juce::FlexItem().withFlex (1.0f) });
        // Spans the full width, unlike the rows above. In an overlay 1000 wide the buttons and
        // their gap take 220, so 390 remain on each side: Cancel starts at 390, Export at 510.
        buttonRow = row ({ juce::FlexItem().withFlex (1.0f), juce::FlexItem (cancelButton).withWidth (100.0f),
                           juce::FlexItem().withWidth (20.0f), juce::FlexItem (exportButton).withWidth (100.0f),
                           juce::FlexItem().withFlex (1.0f) });

        const auto centredRow = [] (juce::FlexBox& box)
        { return juce::FlexItem (box).withWidth (rowWidth).withHeight (rowHeight).withAlignSelf (juce::FlexItem::AlignSelf::center); };

        juce::FlexBox column;
        column.flexDirection = juce::FlexBox::Direction::column;
        column.alignItems = juce::FlexBox::AlignItems::stretch;
        // The fixed heights add up to 412. In an overlay 812 high each end spacer gets 200, which
        // puts the three rows at 335, 384 and 433. The PDF row keeps its place while hidden, so
        // the buttons do not jump when the format changes.
        column.items.addArray ({ juce::FlexItem().withFlex (1.0f),
                                 juce::FlexItem (title).withHeight (35.0f),
                                 juce::FlexItem().withHeight (100.0f),
                                 centredRow (formatRow),
                                 juce::FlexItem().withWidth (gap).withHeight (gap),
                                 centredRow (openRow),
                                 juce::FlexItem().withWidth (gap).withHeight (gap),
                                 centredRow (pdfRow),
                                 juce::FlexItem().withHeight (100.0f),
                                 juce::FlexItem (buttonRow).withHeight (44.0f),
                                 juce::FlexItem().withFlex (1.0f) });
        column.performLayout (owner.getLocalBounds());

        // The indices are the positions of the three rows in the list above: adding or removing an
        // item before one of them means changing these numbers too. The bounds are filled in by
        // `performLayout`, so they are read after it.
        rowBounds[0] = column.items[3].currentBounds.toNearestInt();
        rowBounds[1] = column.items[5].currentBounds.toNearestInt();
        rowBounds[2] = column.items[7].currentBounds.toNearestInt();
    }

    ExportLeadSheetOverlay& owner;
    ControllerHost& application;
    const bool loopOnly;

    juce::Label title;
    juce::Label formatLabel;
    Appearance::SettingsButton chordPro { TRANS ("labelChordPro") };
    Appearance::SettingsButton plainText { TRANS ("labelPlainText") };
    juce::Label openLabel;
    Appearance::SettingsToggleButton openToggle;
    juce::Label pdfLabel;
    Appearance::SettingsToggleButton pdfToggle;
    Appearance::OverlayButton exportButton { TRANS ("labelExport").toUpperCase() };
    Appearance::OverlayButton cancelButton { TRANS ("labelCancel").toUpperCase() };

    // Members rather than locals of `layout`: the column's items refer to these boxes, which must
    // still exist when the column is laid out.
    juce::FlexBox formatRow, openRow, pdfRow, buttonRow;
    // Empty rectangles until the first layout.
    juce::Rectangle<int> rowBounds[3];
};

//==============================================================================
velmora::OverlayPlacer::HideToken ExportLeadSheetOverlay::show (ControllerHost& application, bool loopOnly)
{
    return showFullWindow (application, std::make_unique<ExportLeadSheetOverlay> (application, loopOnly));
}

ExportLeadSheetOverlay::ExportLeadSheetOverlay (ControllerHost& application, bool loopOnly)
    : FullWindowOverlay (application)
{
    impl = std::make_unique<Impl> (*this, application, loopOnly);
}

ExportLeadSheetOverlay::~ExportLeadSheetOverlay()
{
    // The parts take themselves out of their parent as they are destroyed, so this happens while
    // the overlay is still whole.
    impl.reset();
}

juce::Label& ExportLeadSheetOverlay::getTitleLabel() noexcept { return impl->title; }
juce::Button& ExportLeadSheetOverlay::getChordProButton() noexcept { return impl->chordPro; }
juce::Button& ExportLeadSheetOverlay::getPlainTextButton() noexcept { return impl->plainText; }
juce::Button& ExportLeadSheetOverlay::getOpenToggle() noexcept { return impl->openToggle; }
juce::Label& ExportLeadSheetOverlay::getPdfLabel() noexcept { return impl->pdfLabel; }
juce::Button& ExportLeadSheetOverlay::getPdfToggle() noexcept { return impl->pdfToggle; }
juce::Button& ExportLeadSheetOverlay::getExportButton() noexcept { return impl->exportButton; }
juce::Button& ExportLeadSheetOverlay::getCancelButton() noexcept { return impl->cancelButton; }

juce::Rectangle<int> ExportLeadSheetOverlay::getRowBounds (int row) const noexcept
{
    // Rows 0, 1 and 2 are the format, open and PDF rows; a number outside that range, such as -1
    // or 3, gives an empty rectangle.
    return juce::isPositiveAndBelow (row, 3) ? impl->rowBounds[row] : juce::Rectangle<int>();
}

bool ExportLeadSheetOverlay::keyPressed (const juce::KeyPress& key)
{
    if (! isUnmodifiedKey (key, juce::KeyPress::escapeKey))
        return false;

    hide (false);
    return true;
}

void ExportLeadSheetOverlay::resized()
{
    // There are no parts to lay out before the constructor has made `impl` or once the destructor
    // has reset it.
    if (impl != nullptr)
        impl->layout();
}
} // namespace velmora::Lirado
