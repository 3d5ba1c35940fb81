/*
 * Stands in for the application around the controllers, so that a test can drive them without a
 * window or real audio playback and look afterwards at what they asked for. Requests to the user,
 * the engine and the views end up in public lists and counters, in the order they came. Questions
 * are answered at once from queues that a test fills beforehand, with Cancel when a queue is
 * empty. Model, undo history, thread pool and command manager are real objects, so a controller's
 * changes and background jobs take their usual course. The host owns the controllers added to it
 * and ends the pool's jobs before deleting them.
 */
#pragma once

#include "controllers/ControllerEngine.h"
#include "controllers/ControllerHost.h"
#include "model/Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace controllers_test
{
/** The application as the controllers see it, without a window: message boxes are recorded and
    questions answered from a queue (Cancel when it is empty). */
class FakeHost : public velmora::Lirado::ControllerHost
{
public:
    // Registers JUCE's built-in audio formats; both format getters below hand out this one
    // manager.
    FakeHost() { formats.registerBasicFormats(); }
    // The jobs go first, interrupted and waited for up to 10 s, because they may still be using a
    // controller. The controllers are cleared by hand because the engine, the listener list and
    // other members declared after them would otherwise be destroyed before them.
    ~FakeHost() override { pool.removeAllJobs (true, 10000); controllers.clear(); }

    // One recorded message box; `kind` names the show method that was called. An error box has no
    // title.
    struct Box
    {
        juce::String kind, title, message;
    };

    velmora::Lirado::Model::Model& getModel() override { return model; }
    juce::ThreadPool& getThreadPool() override { return pool; }
    juce::OwnedArray<velmora::Lirado::ControllerBase>& getControllers() override { return controllers; }
    juce::AudioFormatManager& getAudioFormatManager() override { return formats; }
    juce::AudioFormatManager& getReaderFormatManager() override { return formats; }

    void addListener (Listener* listener) override { listeners.push_back (listener); }
    // Takes out each entry of this listener, so one removal also undoes a repeated add. An unknown
    // listener changes nothing.
    void removeListener (Listener* listener) override { listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end()); }

    /** Tells the listeners that the user quits. */
    void quit()
    {
        // Tells a copy of the list, since a listener may remove itself or others while it is being
        // told, which would invalidate an iteration over the member.
        const auto toTell = listeners;
        for (auto* listener : toTell)
            listener->applicationQuitRequested();
    }
    juce::Component& getMainWindowComponent() override { return window; }
    juce::ApplicationCommandManager& getCommandManager() override { return commands; }

    void showMessage (const juce::String& title, const juce::String& message, const juce::String&) override
    {
        boxes.push_back ({ "message", title, message });
    }
    void showQuestion (const juce::String& title, const juce::String& message, velmora::Function<void (bool)> callback,
                       const juce::String&, const juce::String&) override
    {
        boxes.push_back ({ "question", title, message });
        // The callback runs before showQuestion returns, so a controller sees its answer within
        // the same call and no messages need pumping.
        answer (callback);
    }
    void showWarning (const juce::String& title, const juce::String& message) override
    {
        boxes.push_back ({ "warning", title, message });
    }
    void showWarningQuestion (const juce::String& title, const juce::String& message, velmora::Function<void (bool)> callback,
                              const juce::String&, const juce::String&) override
    {
        boxes.push_back ({ "warningQuestion", title, message });
        answer (callback);
    }
    void showErrorMessage (const juce::String& message) override { boxes.push_back ({ "error", {}, message }); }
    /** Recorded as a "choice", answered from `choices` (0, Cancel, when it is empty). */
    void showChoice (const juce::String& title, const juce::String& message, velmora::Function<void (int)> callback,
                     const juce::String& firstText, const juce::String& secondText, const juce::String& cancelText) override
    {
        boxes.push_back ({ "choice", title, message });
        choiceTexts.push_back (juce::StringArray { firstText, secondText, cancelText });
        // The choice is read and removed from the queue before the callback runs, so a callback
        // that asks again gets the next entry and not the same one.
        const auto choice = choices.empty() ? 0 : choices.front();

        if (! choices.empty())
            choices.pop_front();

        if (callback)
            callback (choice);
    }
    /** Progress overlays are not shown; their texts, first and later ones, are noted in order. */
    velmora::OverlayPlacer::HideToken showProgressOverlay (const juce::String& text) override
    {
        progressTexts.push_back (text);
        // An empty token, as there is no overlay to hide.
        return {};
    }
    void setProgressOverlayText (const velmora::OverlayPlacer::HideToken&, const juce::String& text) override { progressTexts.push_back (text); }

    /** The engine as the controllers see it: notes every position it is moved to, the live MIDI,
        the sequences handed over and the metronome calls. */
    struct RecordingEngine : velmora::Lirado::ControllerEngine
    {
        void setPosition (juce::RelativeTime position) override { positions.push_back (position.inSeconds()); }
        juce::AudioDeviceManager& getDeviceManager() override { return devices; }
        void addMidiMessage (const juce::MidiMessage& message) override { liveMidi.push_back (message); }
        void setNoteSequence (const juce::MidiMessageSequence& sequence) override { noteSequences.push_back (sequence); }
        void setChordSequence (const juce::MidiMessageSequence& sequence) override { chordSequences.push_back (sequence); }
        // Both metronome methods write to one list, so its last entry tells which kind of clicks
        // is in force: "beat grid" here, or for example "range 6 8" for clicks over 6 to 8 s.
        void updateMetronomeClicks() override { metronomeCalls.push_back ("beat grid"); }
        void setMetronomeClicksForRange (juce::Range<juce::RelativeTime> range, velmora::MusicTheory::TimeSignature) override
        {
            metronomeCalls.push_back ("range " + juce::String (range.getStart().inSeconds()) + " " + juce::String (range.getEnd().inSeconds()));
        }

        juce::Result exportAudioLoop (const juce::File& target, velmora::CancellationToken token) override
        {
            return onExportAudioLoop ? onExportAudioLoop (target, std::move (token)) : juce::Result::fail ({});
        }

        /** What exportAudioLoop does (a failure with an empty message when unset). [worker thread] */
        std::function<juce::Result (const juce::File&, velmora::CancellationToken)> onExportAudioLoop;
        // In seconds, one entry for each setPosition call; empty means that the engine was never
        // moved.
        std::vector<double> positions;
        juce::AudioDeviceManager devices;
        std::vector<juce::MidiMessage> liveMidi;
        std::vector<juce::MidiMessageSequence> noteSequences, chordSequences;
        std::vector<juce::String> metronomeCalls;
    };

    void showMainMenu() override { ++mainMenuShown; }
    void showProjectSidebar() override { ++projectSidebarShown; }
    void setLoopViewContent (velmora::Lirado::Model::ViewState::LoopViewContent content) override { loopViewContents.push_back ((int) content); }
    void applyColourTheme() override { ++colourThemesApplied; }

    juce::UndoManager& getUndoManager() override { return undo; }
    velmora::Lirado::ControllerEngine& getControllerEngine() override { return engine; }

    // Declared before the model, which is given its address: members are destroyed in reverse
    // order, so the history outlives the model that refers to it.
    juce::UndoManager undo;
    velmora::Lirado::Model::Model model { &undo };
    // Two threads, so jobs can overlap unless a controller itself keeps them in order.
    juce::ThreadPool pool { 2 };
    juce::OwnedArray<velmora::Lirado::ControllerBase> controllers;
    juce::AudioFormatManager formats;
    juce::Component window;
    juce::ApplicationCommandManager commands;
    std::vector<Box> boxes;
    std::vector<juce::String> progressTexts;
    std::vector<Listener*> listeners;
    // Used from the front: true confirms a question and false declines it. Fill it before the call
    // that asks.
    std::deque<bool> answers;
    std::deque<int> choices;
    /** The answers' texts of each choice asked: the first, the second and Cancel. */
    std::vector<juce::StringArray> choiceTexts;
    RecordingEngine engine;
    int mainMenuShown = 0;
    int projectSidebarShown = 0;
    int colourThemesApplied = 0;
    std::vector<int> loopViewContents;

private:
    void answer (velmora::Function<void (bool)>& callback)
    {
        // With answers { true, false } the first question gets true, the second false and a third
        // false again because the queue is empty. As with choices, the entry is removed before the
        // callback runs.
        const auto ok = ! answers.empty() && answers.front();

        if (! answers.empty())
            answers.pop_front();

        if (callback)
            callback (ok);
    }
};
} // namespace controllers_test
