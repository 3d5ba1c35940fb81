/*
 * Turns changes in the document's file tree into one delayed call of a save function. Property
 * changes pass a filter first; added, removed and reordered children go straight to the countdown,
 * which starts only while the file is ready.
 */
#include "controllers/AutoSaveManager.h"

#include "model/DocumentIdentifiers.h"
#include "model/Model.h"
#include "model/StateIdentifiers.h"

namespace velmora::Lirado
{
AutoSaveManager::AutoSaveManager (Model::Model& model, std::function<void()> save)
    : file (model.getFile()),
      fileTree (model.getValueTree().getChildWithName (Model::DocumentIDs::FILE)),
      saveFunction (std::move (save))
{
    // JUCE ties listeners to this ValueTree object, not to the data it shares, so the tree has to
    // stay a member. Changes in its subtrees are reported too.
    fileTree.addListener (this);
    file.addListener (this);
}

AutoSaveManager::~AutoSaveManager()
{
    stopTimer();
    file.removeListener (this);
    fileTree.removeListener (this);
    saveFunction = nullptr;
}

void AutoSaveManager::startTimerIfIdle()
{
    // Restarting a running timer would begin the count again: with changes at 0 s and 9 s, the
    // save would slip from 10 s to 19 s.
    if (file.isReady() && ! isTimerRunning())
        startTimer (delayMs);
}

void AutoSaveManager::stopCountdown()
{
    stopTimer();
}

void AutoSaveManager::fileClosing()
{
    // The changes counted for belong to the song going away; whatever opens next starts its own.
    stopTimer();
}

void AutoSaveManager::timerCallback()
{
    // A JUCE timer repeats until stopped. Stopping before the save lets a change made during it
    // start a new countdown.
    stopTimer();

    if (saveFunction)
        saveFunction();
}

bool AutoSaveManager::isExcluded (const juce::ValueTree& tree, const juce::Identifier& property)
{
    namespace ids = Model::StateIDs;

    // Only these trees' own properties: a bookmark's stored loop or spectrogram range is an edit.
    if (tree.hasType (ids::ENGINESTATE))
        return property == ids::startPosition || property == ids::loopBounds;

    if (tree.hasType (ids::VIEWSTATE))
        return property == ids::zoomBounds || property == ids::zoomStepSize || property == ids::selectedLoopBounds
               || property == ids::spectrogramRange;

    // Whatever is not listed above counts as an edit, including properties added later.
    return false;
}

void AutoSaveManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (file.isReady() && ! isExcluded (tree, property))
        startTimerIfIdle();
}

void AutoSaveManager::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    startTimerIfIdle();
}

void AutoSaveManager::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    startTimerIfIdle();
}

void AutoSaveManager::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    startTimerIfIdle();
}
} // namespace velmora::Lirado
