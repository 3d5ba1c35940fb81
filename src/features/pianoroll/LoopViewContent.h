#pragma once

#include "NoteEditCalls.h"
#include "PianoRollActions.h"
#include "features/mainview/LoopViewContentImplBase.h"
#include "features/mainview/TimelineCalls.h"
#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado::Features::PianoRoll
{
class EditToolbar;
class Keyboard;
class NotesLayer;
class PianoRollTouchGestures;
class PitchLinesLayer;
class ZoomBoundsSpectrogramView;
} // namespace velmora::Lirado::Features::PianoRoll

namespace velmora::Lirado::Features::PianoRollView
{
/** The piano-roll form of the main view's loop view: the keyboard on the left, the spectrogram over
    the pitch rows with the notes inside it, the spectrogram's navigation gestures, the edit toolbar
    along the bottom in note edit mode, and the layers every loop-view content shares (bar numbers,
    grid, chords, temporary loop markers, play cursor, navigation buttons).

    In note edit mode the notes take the input, the navigation gestures are off, the toolbar shows
    and the beat marks follow the note grid; otherwise the notes are only shown and the beat marks
    show eighths. Its children exist only while the view state's "loopViewContent" is the piano roll
    and a song is opened. Help: "tooltipPianoRollView", a region. [message thread] */
class LoopViewContent : public juce::Component
{
public:
    /** A content over `application`'s song, rebuilding the spectrogram cache on `threadPool` and
        zooming and scrolling through `actions` (all must outlive it). [allocates] */
    LoopViewContent (velmora::ApplicationContext& application, juce::ThreadPool& threadPool, PianoRoll::PianoRollActions& actions);
    ~LoopViewContent() override;

    /** The calls of the gestures and the loop markers to the controllers, the engine and the main
        window. */
    void setCalls (const MainView::TimelineCalls& calls);

    /** The calls of note editing (the synthesiser, the undo steps). */
    void setNoteEditCalls (const PianoRoll::NoteEditCalls& calls);

    /** The shared layers. */
    LoopViewContentImplBase& getLayers() noexcept;

    // Parts, for the owner and for tests.
    PianoRoll::Keyboard& getKeyboard() noexcept;
    PianoRoll::EditToolbar& getEditToolbar() noexcept;
    PianoRoll::ZoomBoundsSpectrogramView& getSpectrogramView() noexcept;
    PianoRoll::PitchLinesLayer& getPitchLinesLayer() noexcept;
    PianoRoll::NotesLayer& getNotesLayer() noexcept;
    PianoRoll::PianoRollTouchGestures& getGestures() noexcept;

    void resized() override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (LoopViewContent)
};
} // namespace velmora::Lirado::Features::PianoRollView
