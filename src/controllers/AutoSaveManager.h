#pragma once

#include "model/File.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace velmora::Lirado
{
namespace Model
{
class Model;
} // namespace Model

/** Keeps the library in step with the song being worked on: ten seconds after the first change of
    the open document that matters, it calls its save function once. Later changes during those ten
    seconds do not extend the countdown; the next change after the save starts a new one. A save of
    the whole document, or closing the song, ends a running countdown. Moving the loop or the start
    position, zooming and changing the spectrogram range alone never count, nor does any change while
    the song is being loaded, analysed or closed. [message thread] */
class AutoSaveManager : private juce::Timer,
                        private juce::ValueTree::Listener,
                        private Model::File::Listener
{
public:
    /** How long after the first qualifying change the save runs. */
    static constexpr int delayMs = 10000;

    /** Listens to the document's "FILE" tree (the model outlives the manager) and calls `save`
        when due. */
    AutoSaveManager (Model::Model& model, std::function<void()> save);
    ~AutoSaveManager() override;

    AutoSaveManager (const AutoSaveManager&) = delete;
    AutoSaveManager& operator= (const AutoSaveManager&) = delete;

    /** Starts the countdown when the song is ready and no countdown runs. */
    void startTimerIfIdle();

    /** Ends a running countdown without saving: called when the whole document as it stands has
        just been handed to a save, which holds every change the countdown was for. */
    void stopCountdown();

    /** True while a countdown runs. */
    bool isCounting() const { return isTimerRunning(); }

    /** The end of the countdown: stops the timer, then saves. Public so that tests need not wait. */
    void timerCallback() override;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void fileClosing() override;

    static bool isExcluded (const juce::ValueTree& tree, const juce::Identifier& property);

    Model::File& file;
    juce::ValueTree fileTree;
    std::function<void()> saveFunction;
};
} // namespace velmora::Lirado
