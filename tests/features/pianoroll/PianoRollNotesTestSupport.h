#pragma once

#include "../PianoRollTestSupport.h"
#include "GestureTestSupport.h"
#include "MessagePump.h"
#include "features/pianoroll/EditToolbar.h"
#include "features/pianoroll/Keyboard.h"
#include "features/pianoroll/LoopViewContent.h"
#include "features/pianoroll/NotesLayer.h"
#include "features/pianoroll/PianoRollTouchGestures.h"
#include "features/pianoroll/PitchLinesLayer.h"
#include "features/pianoroll/ZoomBoundsSpectrogramView.h"
#include "kit/EnglishTranslations.h"
#include "kit/TooltipIdAndMode.h"
#include "musictheory/PitchConversion.h"

#include <tuple>
#include <vector>

namespace pianoroll_notes_test
{
namespace Model = velmora::Lirado::Model;
namespace PianoRoll = velmora::Lirado::Features::PianoRoll;
using velmora::MusicTheory::Frequency;
using velmora::MusicTheory::midiNoteNumberToPitch;

/** A stored note, read back for comparisons. */
struct StoredNote
{
    double startSeconds = 0.0;
    double lengthSeconds = 0.0;
    int pitch = 0;
    bool muted = false;

    auto operator<=> (const StoredNote&) const = default;
};

inline std::ostream& operator<< (std::ostream& out, const StoredNote& n)
{
    return out << "{" << n.startSeconds << " s, " << n.lengthSeconds << " s, " << n.pitch << (n.muted ? ", muted" : "") << "}";
}

/** One synthesiser call. */
struct PlayedNote
{
    int channel = 0;
    int noteNumber = 0;
    int durationMs = 0;

    auto operator<=> (const PlayedNote&) const = default;
};

/** The piano-roll content of the test song (4/4, 120 bpm, an eighth every 0.25 s) in a window,
    with the view laid out so that the spectrogram is 1600 x 400 px over 8 .. 24 s (100 px per
    second, 25 px per eighth) and C4 .. E5 (20 px per semitone: MIDI note n centred at
    y = 400 - 20 (n - 60)) in note edit mode. Three notes: A (10 s, 1 s, E4), B (12 s, 0.5 s, G4)
    and M (14 s, 1 s, C5, muted). Mouse events go through the window's peer; synthesiser calls and
    undo steps are recorded. */
/** Installs the English texts before the views are built. */
struct EnglishTexts
{
    EnglishTexts() { velmora::Lirado::installEnglishTranslations(); }
    ~EnglishTexts() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

struct NotesFixture : gesture_test::GestureFixture
{
    static constexpr int viewWidth = 1600;
    static constexpr int viewHeight = 400;
    static constexpr int contentWidth = viewWidth + 59;
    static constexpr int contentHeight = viewHeight + 18 + 68;

    NotesFixture()
    {
        lirado::test::openTestSong (context.model);
        auto& viewState = file().viewState;
        viewState.loopViewContent = Model::ViewState::LoopViewContent::pianoRoll;
        const juce::Range<Frequency> range (Frequency (pianoroll_test::midiHz (60)), Frequency (pianoroll_test::midiHz (80)));
        viewState.spectrogramRange = range;
        viewState.spectrogramRangePreview = range;
        file().editState.isInNoteEditMode = true;

        PianoRoll::NoteEditCalls calls;
        calls.playNote = [this] (int channel, int note, int ms) { played.push_back ({ channel, note, ms }); };
        calls.beginUndoTransaction = [this] { context.undoManager.beginNewTransaction(); };
        content.setNoteEditCalls (calls);

        velmora::Lirado::Features::MainView::TimelineCalls timeline;
        timeline.requestPosition = [] (juce::RelativeTime) {};
        timeline.setPosition = [] (juce::RelativeTime) {};
        timeline.getLastBlockProcessingTime = [] { return juce::RelativeTime(); };
        content.setCalls (timeline);

        auto& window = context.mainWindow;
        // Away from the live pointer, whose real events would mix with the simulated ones (a real
        // motion without buttons would end a simulated press).
        const auto pointer = juce::Desktop::getMousePosition();
        const auto screenHeight = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getHeight();
        window.setBounds (0, pointer.y >= contentHeight + 10 ? 0 : screenHeight - contentHeight, contentWidth, contentHeight);
        content.setBounds (0, 0, contentWidth, contentHeight);
        window.addAndMakeVisible (content);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        resetNotes();
    }

    ~NotesFixture() override
    {
        juce::ModifierKeys::currentModifiers = {};
        context.mainWindow.removeFromDesktop();
        context.mainWindow.removeAllChildren();
    }

    Model::File& file() { return context.model.getFile(); }
    Model::Notes& notes() { return file().analysis.notes; }
    PianoRoll::NotesLayer::NotesComponent& notesComponent() { return *content.getNotesLayer().getNotesComponent(); }

    static int rowOf (int note) { return viewHeight - 20 * (note - 60); }
    static int xOf (double seconds) { return juce::roundToInt ((seconds - 8.0) * 100.0); }

    /** Back to the three notes, no undo history and no calls. */
    void resetNotes()
    {
        while (! notes().isEmpty())
            notes().remove (notes()[0]);

        notes().addNote (juce::RelativeTime (10.0), midiNoteNumberToPitch (64), juce::RelativeTime (1.0), false);
        notes().addNote (juce::RelativeTime (12.0), midiNoteNumberToPitch (67), juce::RelativeTime (0.5), false);
        notes().addNote (juce::RelativeTime (14.0), midiNoteNumberToPitch (72), juce::RelativeTime (1.0), true);
        context.undoManager.clearUndoHistory();
        played.clear();
    }

    std::vector<StoredNote> storedNotes()
    {
        std::vector<StoredNote> result;
        for (auto* note : notes())
            result.push_back ({ note->timestamp.get().inSeconds(), note->length.get().inSeconds(), note->pitch.get().getMidiNoteNumber(),
                                note->isMuted.get() });
        std::sort (result.begin(), result.end());
        return result;
    }

    int undoSteps() const { return context.undoManager.getUndoDescriptions().size(); }

    /** One framework mouse event at `viewPoint` (spectrogram coordinates) `advanceMs` after the last. */
    void send (juce::Point<int> viewPoint, juce::ModifierKeys mods, int advanceMs)
    {
        auto* peer = context.mainWindow.getPeer();
        ASSERT_NE (peer, nullptr);
        eventTimeMs += advanceMs;
        const auto inWindow = context.mainWindow.getLocalPoint (&content.getSpectrogramView(), viewPoint).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, mods.withFlags (heldKeys.getRawFlags()),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTimeMs);
    }

    void sendInContent (juce::Point<int> contentPoint, juce::ModifierKeys mods, int advanceMs)
    {
        send (content.getSpectrogramView().getLocalPoint (&content, contentPoint), mods, advanceMs);
    }

    void press (juce::Point<int> at)
    {
        send (at, {}, 1000);
        send (at, juce::ModifierKeys::leftButtonModifier, 10);
    }

    /** Slow drag (5 px per 50 ms: never a swipe) from the latest point to `to`. */
    void dragTo (juce::Point<int> from, juce::Point<int> to)
    {
        const auto distance = juce::jmax (std::abs (to.x - from.x), std::abs (to.y - from.y));
        const auto steps = juce::jmax (1, distance / 5);
        for (int i = 1; i <= steps; ++i)
            send (from + (to - from) * i / steps, juce::ModifierKeys::leftButtonModifier, 50);
    }

    void release (juce::Point<int> at) { send (at, {}, 20); }

    void tap (juce::Point<int> at)
    {
        press (at);
        release (at);
    }

    /** Holds the keyboard modifier `flags` (0: none) as the window's peer reports it. */
    void holdKeys (int flags)
    {
        // The key change goes to the component under the pointer: an empty spot of the notes.
        send ({ viewWidth - 20, 20 }, {}, 100);
        heldKeys = juce::ModifierKeys (flags);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (juce::ModifierKeys::allKeyboardModifiers)
                                                   .withFlags (flags);
        if (auto* peer = context.mainWindow.getPeer())
            peer->handleModifierKeysChange();
    }

    EnglishTexts texts;
    timeline_test::TestContext context;
    juce::ThreadPool pool { 1 };
    pianoroll_test::RecordedActions recorded;
    velmora::Lirado::Features::PianoRollView::LoopViewContent content { context, pool, recorded.actions };
    std::vector<PlayedNote> played;
    juce::ModifierKeys heldKeys;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};
} // namespace pianoroll_notes_test
