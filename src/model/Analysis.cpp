#include "model/Analysis.h"

#include "model/AnalysisIdentifiers.h"
#include "model/BackgroundRelease.h"
#include "model/Identifiers.h"
#include "model/ListenerCalls.h"

namespace velmora::Lirado::Model
{
namespace
{
/** Empties `list` in one replacement: a long song's items are not removed one by one. */
template <typename List>
void removeEveryObject (List& list)
{
    if (! list.isEmpty())
        list.replaceWithCopiesOf (juce::ValueTree (list.getChildType()));
}
} // namespace

Analysis::Analysis (juce::ValueTree analysisNode, juce::UndoManager* undo)
    : ModelObject (std::move (analysisNode), undo),
      sections (getTree().getOrCreateChildWithName (AnalysisIDs::PARTS, nullptr), undo),
      beats (getTree().getOrCreateChildWithName (IDs::BEATS, nullptr), undo),
      chords (getTree().getOrCreateChildWithName (AnalysisIDs::CHORDS, nullptr), undo),
      notes (getTree().getOrCreateChildWithName (AnalysisIDs::NOTES, nullptr), undo),
      tempo (getTree(), AnalysisIDs::tempo, undo, Tempo()),
      tuningFrequency (getTree(), AnalysisIDs::tuningFrequency, undo, MusicTheory::Frequency()),
      key (getTree(), AnalysisIDs::key, undo, MusicTheory::Key (MusicTheory::PitchClass::none, MusicTheory::KeyType::major)),
      timeSignature (getTree(), AnalysisIDs::timeSignature, undo, MusicTheory::TimeSignature::fourFour, true),
      rms (getTree(), AnalysisIDs::rms, undo, Level())
{
}

Analysis::~Analysis() = default;

juce::ValueTree Analysis::getIntermediateResultsTree()
{
    return getTree().getOrCreateChildWithName (AnalysisIDs::INTERMEDIATE_RESULTS, getUndoManagerForWrite());
}

void Analysis::setIntermediateResults (juce::ValueTree results)
{
    auto own = getIntermediateResultsTree();

    if (results == own)
        return;

    auto* undo = getUndoManagerForWrite();
    own.copyPropertiesFrom (results, undo);
    own.removeAllChildren (undo);

    while (results.getNumChildren() > 0)
    {
        auto state = results.getChild (0);
        results.removeChild (0, nullptr);
        own.appendChild (state, undo);
    }
}

void Analysis::clear()
{
    removeEveryObject (sections);
    removeEveryObject (beats);
    removeEveryObject (chords);
    removeEveryObject (notes);

    auto* undo = getUndoManagerForWrite();

    if (auto intermediate = getTree().getChildWithName (AnalysisIDs::INTERMEDIATE_RESULTS); intermediate.isValid())
        getTree().removeChild (intermediate, undo);

    tempo.resetToDefault();
    tuningFrequency.resetToDefault();
    key.resetToDefault();
    timeSignature.resetToDefault();
    rms.resetToDefault();

    // Otherwise the next song would show this song's first bar number and keep its sections on re-analysis.
    beats.firstBarNumber.resetToDefault();
    sections.wasModified.resetToDefault();

    normalizationSpectrum.reset();
    waveformExtremes.reset();
    waveformGain = 1.0f;

    // A long song's frames are many small buffers: freeing them here would hold the message thread.
    struct Frames
    {
        std::unique_ptr<::WaveformContainer> waveform;
        SharedFrames spectrogram;
        std::vector<TimedIndexSet> peaks, harmonicSums;
    };

    velmora::releaseInBackground (Frames { std::move (waveform), std::exchange (spectrogram, {}), std::exchange (highResSpectrogramPeaks, {}),
                                           std::exchange (highResSpectrogramHarmonicSums, {}) });
}

void Analysis::loadFrom (juce::ValueTree source)
{
    auto& ownNode = getTree();

    // Replacing the content by itself: removing it first would lose it.
    if (source == ownNode)
        return;

    auto* undo = getUndoManagerForWrite();

    // Each list is swapped whole, so that its listeners hear of one replacement instead of every
    // item of a long song going and coming one by one.
    const auto replaceList = [&source, undo] (auto& list, const juce::Identifier& name)
    {
        // The properties are taken first, so that a source sharing nodes with this analysis cannot
        // change while it is read (the items are copied before the swap).
        const auto sourceList = source.getChildWithName (name);
        juce::ValueTree properties (name);
        properties.copyPropertiesFrom (sourceList, nullptr);
        auto& listNode = getTreeOf (list);
        list.replaceWithCopiesOf (sourceList);
        // The list's own flags (first bar number, sections changed by the user) belong to the song too.
        listNode.copyPropertiesFrom (properties, undo);
    };

    replaceList (sections, AnalysisIDs::PARTS);
    replaceList (beats, IDs::BEATS);
    replaceList (chords, AnalysisIDs::CHORDS);
    replaceList (notes, AnalysisIDs::NOTES);

    if (auto ownIntermediate = ownNode.getChildWithName (AnalysisIDs::INTERMEDIATE_RESULTS); ownIntermediate.isValid())
        ownNode.removeChild (ownIntermediate, undo);

    if (auto sourceIntermediate = source.getChildWithName (AnalysisIDs::INTERMEDIATE_RESULTS); sourceIntermediate.isValid())
    {
        source.removeChild (sourceIntermediate, nullptr);
        ownNode.appendChild (sourceIntermediate, undo);
    }

    ownNode.copyPropertiesFrom (source, undo);
}

void Analysis::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Analysis::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void Analysis::notifyHighResSpectrogramChanged()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.highResSpectrogramChanged(); });
}

juce::UndoManager* Analysis::getUndoManagerForWrite() const
{
    // While the history undoes or redoes (a listener reacting to it), it would drop the write.
    auto* undo = getUndoManager();
    return undo != nullptr && undo->isPerformingUndoRedo() ? nullptr : undo;
}
} // namespace velmora::Lirado::Model
