#pragma once

#include "../TimelineTestSupport.h"

#include "GestureTestSupport.h"
#include "MessagePump.h"
#include "features/chordlane/ChordLaneActions.h"
#include "model/ChordText.h"

#include <string>
#include <vector>

namespace chordlane_test
{
namespace Model = velmora::Lirado::Model;
namespace MT = velmora::MusicTheory;
using velmora::Lirado::Features::MainView::ChordLaneActions;

/** Seconds as text with three decimals ("11.250"). */
inline std::string seconds (juce::RelativeTime time)
{
    return juce::String (time.inSeconds(), 3).toStdString();
}

/** Chord-lane actions that record each call as a line of text; the editor state follows the calls
    (editChord opens it on the chord, stopEditing closes it), and undo transactions go to the
    test context's undo manager. */
struct ActionRecorder
{
    explicit ActionRecorder (juce::UndoManager& undoManager)
    {
        actions.isEditing = [this] { return edited != nullptr; };
        actions.getEditedModelChord = [this] { return edited; };
        actions.editChord = [this] (Model::Chord& chord)
        {
            calls.push_back ("edit " + seconds (chord.timestamp.get()));
            edited = &chord;
        };
        actions.stopEditing = [this]
        {
            calls.push_back ("stop");
            edited = nullptr;
        };
        actions.createChord = [this] (const MT::Chord& proposal, juce::RelativeTime time)
        {
            calls.push_back ("create " + velmora::getChordText (proposal, velmora::shortChordText).toStdString() + " "
                             + seconds (time));
        };
        actions.setPosition = [this] (juce::RelativeTime time) { calls.push_back ("position " + seconds (time)); };
        actions.beginUndoTransaction = [&undoManager] { undoManager.beginNewTransaction(); };
    }

    ChordLaneActions actions;
    std::vector<std::string> calls;
    Model::Chord* edited = nullptr;
};

/** The test song's chords, earliest first: (time in seconds, short text). */
inline std::vector<std::pair<double, std::string>> listChords (Model::File& file)
{
    std::vector<std::pair<double, std::string>> result;

    for (auto* chord : file.analysis.chords)
        result.emplace_back (chord->timestamp.get().inSeconds(),
                             velmora::getChordText (chord->chord.get(), velmora::shortChordText).toStdString());

    return result;
}

/** The chord of `file` at exactly `timeInSeconds`, or null. */
inline Model::Chord* findChordAt (Model::File& file, double timeInSeconds)
{
    for (auto* chord : file.analysis.chords)
        if (chord->timestamp.get().inSeconds() == timeInSeconds)
            return chord;

    return nullptr;
}

/** Replaces the chord track by `chords` (time in seconds, chord). */
inline void replaceChords (Model::File& file, const std::vector<std::pair<double, MT::Chord>>& chords)
{
    auto& list = file.analysis.chords;

    while (! list.isEmpty())
        list.remove (list[0]);

    for (const auto& [time, chord] : chords)
        list.addChord (juce::RelativeTime (time), chord);
}

/** A dark window that stands for the main window's content. */
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202428)); }
};

/** The test song open, the chord-bar mode normal, and the context's main window on the desktop:
    1920 x 300 at screen (0, 100) or (0, 600), away from the live pointer, holding `lane` (the chord lane: 1920 x 100 at (0, 100) in the
    window). A 16 s loop view over 1920 px gives 120 px per second. */
struct ChordLaneFixture : timeline_test::TimelineFixture
{
    static constexpr int width = 1920;
    static constexpr int laneTop = 100;

    ChordLaneFixture()
    {
        context.model.getSettings().chordBarMode = Model::Settings::ChordBarMode::normal;
        auto& window = context.mainWindow;
        // Out from under the live pointer: a window that appears under it receives the pointer's
        // real crossing and motion events, which would interleave with the simulated ones.
        const auto pointer = juce::Desktop::getMousePosition();
        window.setBounds (0, pointer.y >= 50 && pointer.y < 450 ? 600 : 100, width, 300);
        backdrop.setBounds (0, 0, width, 300);
        window.addAndMakeVisible (backdrop);
        lane.setBounds (0, laneTop, width, 100);
        window.addAndMakeVisible (lane);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        context.undoManager.clearUndoHistory();
    }

    ~ChordLaneFixture() override
    {
        context.mainWindow.removeFromDesktop();
        context.mainWindow.removeAllChildren();
    }

    /** Sends one framework mouse event at `lanePoint` (lane coordinates) to the window's peer. */
    void sendMouse (juce::Point<int> lanePoint, juce::ModifierKeys mods)
    {
        auto* peer = context.mainWindow.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inWindow = context.mainWindow.getLocalPoint (&lane, lanePoint).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    void press (juce::Point<int> lanePoint, bool rightButton = false)
    {
        sendMouse (lanePoint, {});
        sendMouse (lanePoint, juce::ModifierKeys (rightButton ? juce::ModifierKeys::rightButtonModifier
                                                              : juce::ModifierKeys::leftButtonModifier));
    }

    void dragTo (juce::Point<int> from, juce::Point<int> to, int steps = 10)
    {
        for (int i = 1; i <= steps; ++i)
            sendMouse (from + (to - from) * i / steps, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    }

    void release (juce::Point<int> lanePoint) { sendMouse (lanePoint, {}); }

    ActionRecorder recorder { context.undoManager };
    Backdrop backdrop;
    juce::Component lane;
};
} // namespace chordlane_test
