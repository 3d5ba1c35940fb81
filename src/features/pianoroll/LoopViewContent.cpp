/*
 * Builds the parts of the piano roll, lays them out and switches them between editing notes and
 * navigating the view. The public class forwards to an implementation object that owns the parts;
 * it is null during part of construction and destruction, so callbacks that can arrive then test
 * for it. The edit flag lives in the model alone: layout, toolbar visibility and the beat marks
 * read it afresh each time, and property changes trigger the switch.
 */
#include "LoopViewContent.h"

#include "EditToolbar.h"
#include "Keyboard.h"
#include "NotesLayer.h"
#include "PianoRollTouchGestures.h"
#include "PitchLinesLayer.h"
#include "ZoomBoundsSpectrogramView.h"
#include "kit/TooltipIdAndMode.h"

namespace velmora::Lirado::Features::PianoRollView
{
namespace
{
constexpr int keyboardWidth = 61;
constexpr int toolbarHeight = 68;
} // namespace

class LoopViewContent::Impl final : public LoopViewContentImplBase
{
public:
    Impl (LoopViewContent& ownerToUse, velmora::ApplicationContext& applicationToUse, juce::ThreadPool& threadPool,
          PianoRoll::PianoRollActions& actions)
        : LoopViewContentImplBase (ownerToUse, applicationToUse, static_cast<int> (Model::ViewState::LoopViewContent::pianoRoll)),
          content (ownerToUse), keyboard (applicationToUse, actions), toolbar (applicationToUse),
          spectrogramView (applicationToUse, threadPool, actions), pitchLines (applicationToUse),
          notesLayer (applicationToUse, spectrogramView, actions), gestures (applicationToUse, spectrogramView, actions, true, true, 2)
    {
        createTemporaryLoopMarkers (spectrogramView);
        setDragOffsetComponent (&spectrogramView);
        // The notes layer is a child of the spectrogram view, not of the content, so its bounds
        // are in the view's own coordinates and it moves along with the view.
        spectrogramView.addAndMakeVisible (notesLayer);
        // Brings the parts into line with the flag as it stands now, without waiting for a change
        // to be reported.
        applyNoteEditMode();

        auto& editState = model.getFile().editState;
        listenTo (editState.isInNoteEditMode, editState.noteGridResolution, editState.noteGridTupletMode);
    }

    // The base class outlives this class's members, so its pointer to the spectrogram view has to
    // be cleared before that view is destroyed.
    ~Impl() override { setDragOffsetComponent (nullptr); }

    // The notes layer is absent from these groups because the constructor already placed it inside
    // the spectrogram view.
    ContentComponents getContentComponents() override { return { { &pitchLines, &spectrogramView }, { &keyboard }, { &toolbar } }; }

    void contentComponentsAdded() override
    {
        // toBehind() needs both components to have the same parent, which is why this waits until
        // the parts have been added.
        getChordLayer().toBehind (&keyboard);
        toolbar.setVisible (isEditingNotes());
    }

    bool isEditingNotes() const { return model.getFile().editState.isInNoteEditMode.get(); }

    // Notes layer and navigation gestures get opposite states, so a drag is never claimed by both.
    // Ends with the beat marks, because their grid depends on the same flag.
    void applyNoteEditMode()
    {
        const auto editing = isEditingNotes();
        notesLayer.setEnabled (editing);
        toolbar.setVisible (editing);
        gestures.setEnabled (! editing);
        applyBeatMarksGrid();
    }

    // Outside edit mode the note grid settings are ignored: changing them then leaves the marks at
    // eighths, and the new values show once applyNoteEditMode() runs with the flag set.
    void applyBeatMarksGrid()
    {
        const auto& editState = model.getFile().editState;

        if (isEditingNotes())
            setBeatMarksGrid (static_cast<int> (editState.noteGridResolution.get()), static_cast<int> (editState.noteGridTupletMode.get()));
        else
            setBeatMarksGrid (static_cast<int> (Model::Grid::Resolution::eighth), static_cast<int> (Model::Grid::TupletMode::straight));
    }

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        LoopViewContentImplBase::modelPropertyChanged (property);
        auto& file = model.getFile();

        if (property == file.editState.isInNoteEditMode)
        {
            applyNoteEditMode();
        }
        else if (property == file.viewState.loopViewContent)
        {
            // A change of loop view can leave the toolbar without a parent, so being in edit mode
            // is not enough to show it here.
            notesLayer.setEnabled (isEditingNotes());
            toolbar.setVisible (isEditingNotes() && toolbar.getParentComponent() != nullptr);
        }
        else if (property == file.editState.noteGridResolution || property == file.editState.noteGridTupletMode)
        {
            applyBeatMarksGrid();
        }
    }

    void dragStarted() override
    {
        LoopViewContentImplBase::dragStarted();

        // The layer creates its notes component only when a file is ready or opened, so there may
        // be none whose cursor could change.
        if (auto* notes = notesLayer.getNotesComponent())
            notes->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }

    void dragEnded() override
    {
        LoopViewContentImplBase::dragEnded();

        if (auto* notes = notesLayer.getNotesComponent())
            notes->setMouseCursor (notes->getPencilCursor());
    }

    // Splits the height first and then the width. For a content of 800 by 400 in edit mode the
    // toolbar gets the bottom 68 pixels and the row 332; the keyboard takes x 0 to 61 and the
    // layers start at 59 with a width of 741.
    void layOut()
    {
        const auto bounds = content.getLocalBounds();
        const auto editing = isEditingNotes();

        juce::FlexBox row;
        row.flexDirection = juce::FlexBox::Direction::row;
        row.items.add (juce::FlexItem().withWidth (static_cast<float> (keyboardWidth)));
        row.items.add (juce::FlexItem().withFlex (1.0f));

        juce::FlexBox column;
        column.flexDirection = juce::FlexBox::Direction::column;
        column.items.add (juce::FlexItem().withFlex (1.0f));

        if (editing)
            column.items.add (juce::FlexItem().withHeight (static_cast<float> (toolbarHeight)));

        column.performLayout (bounds);

        // Item 1 exists only when the toolbar was added above, so this test must match that one.
        if (editing)
            toolbar.setBounds (column.items.getReference (1).currentBounds.toNearestInt());

        // The row's items are laid out relative to the row's own bounds.
        const auto rowBounds = column.items.getReference (0).currentBounds;
        row.performLayout (rowBounds);

        const auto keyboardBounds = row.items.getReference (0).currentBounds.getSmallestIntegerContainer();
        // The keyboard starts below the bar strip. The limit keeps its height at zero, not below,
        // when the content is lower than the strip.
        const auto keyboardTop = juce::jmin (barStripHeight, keyboardBounds.getHeight());
        keyboard.setBounds (keyboardBounds.withTrimmedTop (keyboardTop));

        const auto spaceBounds = row.items.getReference (1).currentBounds.toNearestInt();
        // Reaches two pixels under the keyboard; the width grows by the same two, so the right
        // edge stays in place.
        const juce::Rectangle<int> area (spaceBounds.getX() - 2, spaceBounds.getY(), spaceBounds.getWidth() + 2, spaceBounds.getHeight());
        layOutLayers (area);

        const auto inset = getMainViewTopInset();
        const juce::Rectangle<int> viewBounds (area.getX(), area.getY() + inset, area.getWidth(), juce::jmax (0, area.getHeight() - inset));
        // Pitch lines and spectrogram get identical bounds so that their rows coincide.
        pitchLines.setBounds (viewBounds);
        spectrogramView.setBounds (viewBounds);
        notesLayer.setBounds (spectrogramView.getLocalBounds());
    }

    LoopViewContent& content;
    PianoRoll::Keyboard keyboard;
    PianoRoll::EditToolbar toolbar;
    // Declared before the notes layer and the gestures, which take a reference to it: members are
    // built in this order and destroyed in reverse.
    PianoRoll::ZoomBoundsSpectrogramView spectrogramView;
    PianoRoll::PitchLinesLayer pitchLines;
    PianoRoll::NotesLayer notesLayer;
    PianoRoll::PianoRollTouchGestures gestures;
};

LoopViewContent::LoopViewContent (velmora::ApplicationContext& application, juce::ThreadPool& threadPool, PianoRoll::PianoRollActions& actions)
{
    setName ("pianoRollContent");
    impl = std::make_unique<Impl> (*this, application, threadPool, actions);
    velmora::setTooltipIdAndMode (*this, "tooltipPianoRollView", velmora::tooltipModeRegion);
    // Runs only after impl is assigned, so that a resize it causes gets past the null test in
    // resized().
    impl->updateChildComponents();
}

LoopViewContent::~LoopViewContent()
{
    // The pointer is cleared before the object is deleted, so a callback during the teardown finds
    // null and returns.
    impl = nullptr;
}

void LoopViewContent::setCalls (const MainView::TimelineCalls& calls)
{
    impl->gestures.setCalls (calls);
    impl->notesLayer.setTimelineCalls (calls);

    if (auto* markers = impl->getTemporaryLoopMarkers())
        markers->setCalls (calls);
}

void LoopViewContent::setNoteEditCalls (const PianoRoll::NoteEditCalls& calls)
{
    impl->notesLayer.setNoteEditCalls (calls);
    impl->toolbar.setBeginUndoTransaction (calls.beginUndoTransaction);
}

LoopViewContentImplBase& LoopViewContent::getLayers() noexcept { return *impl; }
PianoRoll::Keyboard& LoopViewContent::getKeyboard() noexcept { return impl->keyboard; }
PianoRoll::EditToolbar& LoopViewContent::getEditToolbar() noexcept { return impl->toolbar; }
PianoRoll::ZoomBoundsSpectrogramView& LoopViewContent::getSpectrogramView() noexcept { return impl->spectrogramView; }
PianoRoll::PitchLinesLayer& LoopViewContent::getPitchLinesLayer() noexcept { return impl->pitchLines; }
PianoRoll::NotesLayer& LoopViewContent::getNotesLayer() noexcept { return impl->notesLayer; }
PianoRoll::PianoRollTouchGestures& LoopViewContent::getGestures() noexcept { return impl->gestures; }

void LoopViewContent::resized()
{
    if (impl != nullptr)
        impl->layOut();
}

void LoopViewContent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (impl == nullptr)
        return;

    const auto ctrl = modifiers.isCtrlDown();
    impl->spectrogramView.setMouseCursor (ctrl ? PianoRoll::Keyboard::createZoomCursor() : juce::MouseCursor::NormalCursor);

    // The chord lane keeps its own click setting; its chords let a Ctrl-drag through to the zoom.
    auto& chordLayer = impl->getChordLayer();
    // The setter takes both flags at once, so the layer's present first flag is read and handed
    // back; the second one read is dropped, as Ctrl alone decides it.
    bool selfClicks = false, childClicks = false;
    chordLayer.getInterceptsMouseClicks (selfClicks, childClicks);
    chordLayer.setInterceptsMouseClicks (selfClicks, ! ctrl);

    // The base implementation passes the change on to the parent; without it the components above
    // would not hear of it.
    juce::Component::modifierKeysChanged (modifiers);
}
} // namespace velmora::Lirado::Features::PianoRollView
