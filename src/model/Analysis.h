#pragma once

#include "model/Beats.h"
#include "model/Chords.h"
#include "model/Level.h"
#include "model/ModelObject.h"
#include "model/ModelProperty.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/NormalizationSpectrum.h"
#include "model/Notes.h"
#include "model/Sections.h"
#include "model/Tempo.h"
#include "model/TimedIndexSet.h"

#include "dsp/framework/WaveformContainer.h"
#include "dsp/framework/WaveformExtremes.h"

#include "musictheory/Frequency.h"
#include "musictheory/Key.h"
#include "musictheory/TimeSignature.h"

#include <memory>
#include <vector>

namespace velmora::Lirado::Model
{
/** Everything the analysis of the open song produced, on the song's "ANALYSIS" node: the lists of
    sections ("PARTS"), beats ("BEATS"), chords ("CHORDS") and notes ("NOTES"), five song-wide
    properties, the "INTERMEDIATE_RESULTS" child in which the analysis keeps the states of its
    libraries for later re-runs, and results kept in memory only (never saved): the normalisation
    spectrum, the coloured waveform with its display gain and the spectrogram frames.

    Lives as long as its song document; opening another song goes through clear and loadFrom (or a
    new analysis), never through a new Analysis. [message thread only] */
class Analysis final : public velmora::ModelObject
{
public:
    /** Told when the high-resolution spectrogram has been replaced. */
    class Listener
    {
    public:
        /** highResSpectrogramPeaks and highResSpectrogramHarmonicSums hold new frames. */
        virtual void highResSpectrogramChanged() = 0;

    protected:
        ~Listener() = default;
    };

    /** Wraps the "ANALYSIS" node: creates missing list children outside the undo history, wraps
        them, binds the five properties (a missing "timeSignature" is written as 4/4, outside the
        undo history) and starts with empty in-memory results. [message thread; allocates] */
    Analysis (juce::ValueTree analysisNode, juce::UndoManager* undoManager);

    /** Deletes the lists' objects and the waveform. */
    ~Analysis() override;

    /** The "INTERMEDIATE_RESULTS" child, created through the undo history when missing; the same
        node on every later call until clear or loadFrom. [message thread] */
    juce::ValueTree getIntermediateResultsTree();

    /** Gives the "INTERMEDIATE_RESULTS" child (created when missing) the content of `results`:
        its properties become those of `results`, and the children of `results` (each step's
        stored state, large) move over whole, leaving `results` without children; all through the
        undo history. A stored-state node is never changed in place afterwards (a change puts a new
        node in its place), so that a save may read it on another thread. Passing the child itself
        changes nothing. [message thread; allocates] */
    void setIntermediateResults (juce::ValueTree results);

    /** Empties the analysis through the undo history: empties the lists of sections, beats,
        chords and notes, each in one replacement (its listeners hear of one replaced list), removes
        "INTERMEDIATE_RESULTS", resets the five properties (leaving only "timeSignature" 4/4 on the
        node) and the lists' own flags (first bar number, sections changed by the user), then empties
        the in-memory results. The Analysis's own listeners are not told. [message thread] */
    void clear();

    /** Replaces the content by that of another "ANALYSIS" node, typically one read from a project
        file, through the undo history: the children and flags of each list become copies of the
        source's (the lists mirror them, without per-item add notifications), the source's
        "INTERMEDIATE_RESULTS" node is moved (not copied) here, replacing the own one, and the
        source's properties are copied over the own ones. The source's lists are left untouched;
        the in-memory results stay as they are for the caller to recompute. Loading the own node
        changes nothing. [message thread; allocates] */
    void loadFrom (juce::ValueTree source);

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

    /** Calls highResSpectrogramChanged on every listener, the last registered first; a listener may
        remove itself during its call. [message thread] */
    void notifyHighResSpectrogramChanged();

    //==============================================================================
    /** The song's sections ("PARTS"). */
    Sections sections;

    /** The beat grid ("BEATS"). */
    Beats beats;

    /** The chord track ("CHORDS"). */
    Chords chords;

    /** The transcribed notes ("NOTES"). */
    Notes notes;

    /** The song's tempo. Default 0 bpm (none found), not written while unset. */
    velmora::ModelProperty<Tempo> tempo;

    /** The reference frequency the song is tuned to. Default 0 Hz, not written while unset. */
    velmora::ModelProperty<MusicTheory::Frequency> tuningFrequency;

    /** The song's key. Default (none, major), not written while unset. */
    velmora::ModelProperty<MusicTheory::Key> key;

    /** The song's time signature. Default 4/4, always present in the node. */
    velmora::ModelProperty<MusicTheory::TimeSignature> timeSignature;

    /** The song's RMS level as linear gain. Default 0 (silence), not written while unset. */
    velmora::ModelProperty<Level> rms;

    //==============================================================================
    // Results kept in memory only; whoever applies a finished analysis replaces them directly.

    /** The long-term spectrum used for normalisation; empty until an analysis is applied. */
    NormalizationSpectrum normalizationSpectrum;

    /** The waveform summary of the song, owned; null until an analysis is applied. */
    std::unique_ptr<::WaveformContainer> waveform;

    /** The extremes levels of `waveform` for drawing, when built with it; set and cleared with it. */
    std::shared_ptr<const ::WaveformExtremes> waveformExtremes;

    /** Gain that scales the waveform's peak to full height; 1 until an analysis is applied. */
    float waveformGain = 1.0f;

    /** Spectrogram frames of the piano roll, ordered by start; replaced whole, shared with the
        piano roll's image worker. */
    SharedFrames spectrogram;

    /** Peak frames of the high-resolution spectrogram, ordered by start. */
    std::vector<TimedIndexSet> highResSpectrogramPeaks;

    /** Harmonic-sum frames of the high-resolution spectrogram, ordered by start. */
    std::vector<TimedIndexSet> highResSpectrogramHarmonicSums;

private:
    juce::UndoManager* getUndoManagerForWrite() const;

    juce::Array<Listener*> listeners;
};
} // namespace velmora::Lirado::Model
