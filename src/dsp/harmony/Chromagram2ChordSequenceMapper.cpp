/*
 * Decodes chroma frames into chord segments and turns those segments into timed result entries.
 * The constructor fixes the chord states and the search, decode prepares the key prior and the
 * beat tables and runs the search with Emission and Transition, and buildResult then reads the
 * path. The chroma, the emission and the time tables stay in members after decode, because
 * buildResult scores each segment again from them. Building a result therefore depends on the data
 * of the latest decode.
 */
#include "dsp/harmony/Chromagram2ChordSequenceMapper.h"

#include "dsp/harmony/FerloDictionary.h"
#include "dsp/rhythm/MettraResult.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace mt = velmora::MusicTheory;

namespace
{
constexpr int observationDimension = 24;
// About 0.0464 seconds, used to place beats only when there are fewer than two frames to measure
// the hop from.
constexpr float defaultHopInSeconds = 512.f / 11025.f;
} // namespace

/** Observation scores of the chord states for one chroma frame. */
class Chromagram2ChordSequenceMapper::Emission final : public Viterbi::Obs2Emission
{
public:
    Emission (const ChordTemplateSet& statesToUse, int trebleOffsetToUse, int bassOffsetToUse, float trebleWeightToUse,
              const std::vector<float>& priorToUse)
        : states (statesToUse), trebleOffset (trebleOffsetToUse), bassOffset (bassOffsetToUse), trebleWeight (trebleWeightToUse),
          prior (priorToUse)
    {
    }

    /** What the scores of one frame share: the sum of its values and the norm of its treble part. */
    struct FrameTerms
    {
        float sum = 0.f;
        float norm = 0.f;
    };

    // The sum runs over all 24 values but the norm over the 12 treble values only. Neither depends
    // on the chord state, so a caller scoring many states computes them once per frame.
    FrameTerms termsOf (const float* observation) const
    {
        double treblePower = 0.0;
        float sum = 0.f;
        for (int i = 0; i < observationDimension; ++i)
            sum += observation[i];
        for (int i = 0; i < 12; ++i)
            treblePower += static_cast<double> (observation[trebleOffset + i]) * observation[trebleOffset + i];
        return { sum, static_cast<float> (std::sqrt (treblePower)) };
    }

    float scoreWith (int state, const float* observation, const FrameTerms& terms) const
    {
        const bool isNoChord = state == states.getNoChordIndex();
        // The test below asks for not above zero rather than for equal to zero, so a norm that is
        // not a number also takes this path. If the set has no no-chord state, every state scores
        // 0 on such a frame.
        const auto norm = terms.norm;
        // Without treble energy there is no chord to hear: no-chord, and no division by zero.
        if (terms.sum == 0.f || ! (norm > 0.f))
            return isNoChord ? 1.f : 0.f;

        const Ferlo::Chord& chord = states.getState (state);
        float trebleMatch = 0.f, bassMatch = 0.f;
        for (int i = 0; i < 12; ++i)
        {
            trebleMatch += observation[trebleOffset + i] * chord.getTrebleTemplate()[static_cast<size_t> (i)];
            bassMatch += observation[bassOffset + i] * chord.getBassTemplate()[static_cast<size_t> (i)];
        }
        // Both matches are divided by the treble norm, so strong bass under faint treble can push
        // the score above 1. With a treble weight of 0.65 and quotients of 0.9 and 0.4 this gives
        // 0.585 + 0.14 = 0.725, which the factor 0.7 would reduce to 0.5075 for the no-chord.
        float e = trebleWeight * trebleMatch / norm + (1.f - trebleWeight) * bassMatch / norm;
        e *= chord.getWeight();
        if (isNoChord)
            e *= noChordFactor;
        // An empty prior means that the key is not used; otherwise it holds one factor per state.
        if (! prior.empty())
            e *= prior[static_cast<size_t> (state)];
        return e;
    }

    float score (int state, int, const float* observation) override { return scoreWith (state, observation, termsOf (observation)); }

    void scoreFrame (int, const float* observation, float* scores, int numStates) override
    {
        const auto terms = termsOf (observation);
        for (int s = 0; s < numStates; ++s)
            scores[s] = scoreWith (s, observation, terms);
    }

private:
    // This and the prior refer to members of the decoder, so an emission must not outlive it, and
    // changing either member changes the scores given here.
    const ChordTemplateSet& states;
    int trebleOffset;
    int bassOffset;
    float trebleWeight;
    const std::vector<float>& prior;
};

/** Transition scores: a fixed matrix, and with beats no change between them. */
class Chromagram2ChordSequenceMapper::Transition final : public Viterbi::StateTransition
{
public:
    Transition (int numStatesToUse, const std::vector<int>& beatFrameToUse)
        : numStates (numStatesToUse), beatFrame (beatFrameToUse)
    {
        // Dividing by x makes the scores out of one state add up to 1. With 25 states x is 24 +
        // 23.29 = 47.29, so staying scores about 0.4925 and each of the 24 moves about 0.0211.
        const float x = static_cast<float> (numStates - 1) + selfTransitionWeight;
        stay = selfTransitionWeight / x;
        move = 1.f / x;
        if (! beatFrame.empty())
            currentBeatFrame = beatFrame.front();
    }

    // Calls change the object: the cursor only moves forward, by at most one beat per call. Frames
    // must therefore be queried in rising order, and a new decoding needs a new Transition.
    float score (int fromState, int toState, int frame) override
    {
        if (beatFrame.empty())
            return fromState == toState ? stay : move;
        if (frame > currentBeatFrame && cursor < static_cast<int> (beatFrame.size()) - 1)
        {
            ++cursor;
            currentBeatFrame = beatFrame[static_cast<size_t> (cursor)];
        }
        if (frame == currentBeatFrame)
            return fromState == toState ? stay : move;
        // Between beats staying costs nothing and moving scores 0, so no path can change its chord
        // here.
        return fromState == toState ? 1.f : 0.f;
    }

    // Tells whether numQueries calls of score for this frame would all return 1 for staying and 0
    // for moving, so that they can be left out. With beats on frames 10 and 20 and the cursor on
    // 10, frame 11 moves it to 20 and gives true; frame 20 then gives false.
    bool keepsEveryState (int frame, int numQueries) override
    {
        if (beatFrame.empty())
            return false;
        // The queries of score, replayed on copies: each may move the cursor one beat on, and any that
        // lands on the frame allows a change.
        int replayedCursor = cursor;
        int replayedBeatFrame = currentBeatFrame;
        for (int query = 0; query < numQueries; ++query)
        {
            if (! (frame > replayedBeatFrame && replayedCursor < static_cast<int> (beatFrame.size()) - 1))
                break; // the cursor stays put for the remaining queries
            ++replayedCursor;
            replayedBeatFrame = beatFrame[static_cast<size_t> (replayedCursor)];
            if (frame == replayedBeatFrame)
                return false;
        }
        // Catches the beat the cursor already stood on, for which the loop ends before comparing
        // anything.
        if (frame == replayedBeatFrame)
            return false;
        // The cursor is stored only when the answer is true, as the skipped calls would have left
        // it. On false it stays untouched, so the real calls of score start from the same place.
        cursor = replayedCursor;
        currentBeatFrame = replayedBeatFrame;
        return true;
    }

    float stay = 0.f;
    float move = 0.f;

private:
    int numStates;
    const std::vector<int>& beatFrame;
    int cursor = 0;
    int currentBeatFrame = 0;
};

Chromagram2ChordSequenceMapper::Chromagram2ChordSequenceMapper (int numFramesToUse, int mode, FerloDictionary* dictionary)
    : numFrames (std::max (0, numFramesToUse))
{
    // Mode 2 without a dictionary falls through to buildForMode, which gives no states for it.
    if (mode == 2 && dictionary != nullptr)
        states.buildFromDictionary (*dictionary, ChordTemplateSet::binaryGenerator);
    else
        states.buildForMode (mode, ChordTemplateSet::binaryGenerator);
    // The segment scores come from the chroma kept here, scored again, rather than from a table of every
    // frame's scores: for a long song that table would be the largest thing the decoder holds.
    viterbi = std::make_unique<Viterbi> (states.getNumStates(), numFrames, observationDimension, true,
                                         Viterbi::ObservationScores::dropped);
}

Chromagram2ChordSequenceMapper::~Chromagram2ChordSequenceMapper() = default;

bool Chromagram2ChordSequenceMapper::isDiatonic (const mt::Chord& chord, const mt::Key& key)
{
    const int numNotes = chord.getNumPitchClasses();
    if (numNotes == 0 || mt::ChordType::isSixthChord (chord.getType()))
        return false;
    // Looks for a degree whose seventh chord begins with the chord's notes. In C major the fifth
    // degree gives G B D F, so both the G triad and G7 match, while G with a major seventh fails
    // on its fourth note.
    for (int degree = 1; degree <= 7; ++degree)
    {
        const mt::Chord diatonic = key.getDiatonicSeventhChord (mt::Degree (degree));
        if (diatonic.getNumPitchClasses() < numNotes)
            continue;
        bool equal = true;
        // Chroma indices are compared, so spelling does not matter, but order does: the same notes
        // starting from another root do not match.
        for (int i = 0; i < numNotes && equal; ++i)
            equal = chord.getPitchClass (i).getChromaIndex() == diatonic.getPitchClass (i).getChromaIndex();
        if (equal)
            return true;
    }
    return false;
}

void Chromagram2ChordSequenceMapper::decode (const CTimeSeries<float>& chroma, int trebleOffset, int bassOffset,
                                             float trebleWeight, const CMettraResultIf* beatGridToUse,
                                             const FerloGlobals::Key& key, float keyWeight)
{
    auto copy = std::make_unique<CTimeSeries<float>>();
    copy->Init (chroma.GetNumFrames(), chroma.GetGrowthStep(), std::max (1, chroma.GetDimension()));
    for (int k = 0; k < chroma.GetNumFrames(); ++k)
        copy->Append (chroma.GetFrame (k), chroma.GetTime (k));
    decode (std::unique_ptr<const CTimeSeries<float>> (std::move (copy)), trebleOffset, bassOffset, trebleWeight, beatGridToUse, key,
            keyWeight);
}

void Chromagram2ChordSequenceMapper::decode (std::unique_ptr<const CTimeSeries<float>> chromaToKeep, int trebleOffset, int bassOffset,
                                             float trebleWeight, const CMettraResultIf* beatGridToUse,
                                             const FerloGlobals::Key& key, float keyWeight)
{
    // The chroma is kept because scoreSegment reads it again after the search. It is dereferenced
    // on the next line, so the pointer must not be null.
    observations = std::move (chromaToKeep);
    const auto& chroma = *observations;
    const int chromaFrames = chroma.GetNumFrames();
    frameTimes.assign (static_cast<size_t> (chromaFrames), 0.f);
    for (int k = 0; k < chromaFrames; ++k)
        frameTimes[static_cast<size_t> (k)] = chroma.GetTime (k);

    beatTimes.clear();
    if (beatGridToUse != nullptr)
        for (int b = 0; b < beatGridToUse->GetNumBeats(); ++b)
            beatTimes.push_back (beatGridToUse->GetBeatValue (b, 0));
    // A grid without beats counts as no grid, which leaves the chord free to change on any frame.
    hasBeatGrid = ! beatTimes.empty();

    const int numStates = states.getNumStates();
    keyPrior.clear();
    const bool keyHasTonic = key.getTonic() != mt::PitchClass::none;
    if (keyWeight > keyWeightThreshold && keyHasTonic)
    {
        // Everything starts at the lowered factor and only diatonic chords are raised again. A key
        // weight of 0.3 leaves 0.7 for the other chords and for the no-chord.
        keyPrior.assign (static_cast<size_t> (numStates), 1.f - keyWeight);
        for (int s = 0; s < numStates; ++s)
            if (s != states.getNoChordIndex() && isDiatonic (states.getState (s), key.getMusicTheoryKey()))
                keyPrior[static_cast<size_t> (s)] = 1.f;
    }

    // Frames beyond the number given to the constructor get no beat, although their times are
    // stored above.
    const int frames = std::min (numFrames, chromaFrames);
    beatFrame.clear();
    // A value of -1 marks a frame on which no beat falls.
    frameBeat.assign (static_cast<size_t> (frames), -1);
    if (hasBeatGrid)
    {
        // One hop measured from the first two frames serves for all beats, so the frames are taken
        // as evenly spaced from time 0. At 0.0464 seconds a beat at 1 second lies at 21.5 and is
        // rounded to frame 22.
        const float hop = chromaFrames >= 2 ? frameTimes[1] - frameTimes[0] : defaultHopInSeconds;
        const auto numBeats = static_cast<int> (beatTimes.size());
        beatFrame.resize (static_cast<size_t> (numBeats));
        for (int b = 0; b < numBeats; ++b)
        {
            const double position = static_cast<double> (beatTimes[static_cast<size_t> (b)]) / hop;
            // Beats outside the frames (or not finite) keep a frame no decoding step reaches.
            int f = -1;
            // Clamping comes before the conversion, since converting a double too large for int is
            // undefined. Later beats end up at the value of frames, one past the last index.
            if (std::isfinite (position))
                f = static_cast<int> (std::clamp (std::round (position), -1.0, static_cast<double> (frames)));
            beatFrame[static_cast<size_t> (b)] = f;
            // When two beats round to the same frame the later one wins, and its time is the one
            // reported.
            if (f >= 0 && f < frames)
                frameBeat[static_cast<size_t> (f)] = b;
        }
    }

    // The emission is a member because scoreSegment needs it later. The transition is local, since
    // its cursor is used up after one pass.
    emission = std::make_unique<Emission> (states, trebleOffset, bassOffset, trebleWeight, keyPrior);
    Transition transition (numStates, beatFrame);
    viterbi->decode (chroma, *emission, transition);
}

void Chromagram2ChordSequenceMapper::scoreSegment (const ViterbiSegment& segment, std::vector<float>& scores,
                                                   std::vector<double>& sumsOfLogs, int onlyState) const
{
    // For every state the geometric mean of its observation scores over the segment's frames, 0 when one
    // of them is not above 0: frame by frame, each state's logarithms summed in the order of the frames.
    const int numStates = states.getNumStates();
    // Clearing first means that a segment rejected by the check below reads 0 for every state.
    std::fill (scores.begin(), scores.end(), 0.f);
    if (emission == nullptr || observations == nullptr || segment.numFrames <= 0 || segment.startFrame < 0
        || segment.startFrame + segment.numFrames > viterbi->getNumDecodedFrames())
        return;

    std::fill (sumsOfLogs.begin(), sumsOfLogs.end(), 0.0);
    std::vector<char> zero (static_cast<size_t> (numStates), 0);
    const int firstState = onlyState >= 0 ? onlyState : 0;
    const int endState = onlyState >= 0 ? std::min (onlyState + 1, numStates) : numStates;
    // States outside the requested range are flagged as zero at once, so the last loop leaves
    // their scores at 0.
    for (int s = 0; s < numStates; ++s)
        if (s < firstState || s >= endState)
            zero[static_cast<size_t> (s)] = 1;
    for (int t = segment.startFrame; t < segment.startFrame + segment.numFrames; ++t)
    {
        const float* observation = observations->GetFrame (t);
        const auto terms = emission->termsOf (observation);
        for (int s = firstState; s < endState; ++s)
        {
            if (zero[static_cast<size_t> (s)] != 0)
                continue;
            // One frame that is not above 0 settles the state's result and also keeps the
            // logarithm away from 0. Summing logarithms keeps long segments from underflowing as a
            // plain product would.
            const float value = emission->scoreWith (s, observation, terms);
            if (! (value > 0.f))
                zero[static_cast<size_t> (s)] = 1;
            else
                sumsOfLogs[static_cast<size_t> (s)] += std::log (static_cast<double> (value));
        }
    }
    // Dividing by the number of frames makes short and long segments comparable: scores of 0.5 and
    // 0.8 over two frames give the square root of 0.4, about 0.632.
    for (int s = 0; s < numStates; ++s)
        if (zero[static_cast<size_t> (s)] == 0)
            scores[static_cast<size_t> (s)] = static_cast<float> (std::exp (sumsOfLogs[static_cast<size_t> (s)] / segment.numFrames));
}

float Chromagram2ChordSequenceMapper::getTransitionScore (int fromState, int toState) const noexcept
{
    // The same formula as in the constructor of Transition; the two must stay in step for this to
    // report what the search used.
    const float x = static_cast<float> (states.getNumStates() - 1) + selfTransitionWeight;
    return fromState == toState ? selfTransitionWeight / x : 1.f / x;
}

std::vector<ViterbiSegment> Chromagram2ChordSequenceMapper::mergeSimilarSegments (const std::vector<ViterbiSegment>& segments) const
{
    std::vector<ViterbiSegment> merged;
    const int m = static_cast<int> (segments.size());
    const auto isNoChord = [this] (const ViterbiSegment& segment) { return states.getState (segment.state).isNoChord(); };
    // Only the first three notes count, so C, C7 and Cmaj7 are alike, while C and C minor differ
    // in the third.
    const auto shareTriad = [this] (const ViterbiSegment& a, const ViterbiSegment& b) {
        const Ferlo::Chord& first = states.getState (a.state);
        const Ferlo::Chord& second = states.getState (b.state);
        if (first.getNumPitchClasses() < 3 || second.getNumPitchClasses() < 3)
            return false;
        for (int i = 0; i < 3; ++i)
            if (! (first.getPitchClass (i) == second.getPitchClass (i)))
                return false;
        return true;
    };

    // The number of segments before the current one that wait to be merged with it. Each segment
    // is compared with its successor, so a run grows link by link.
    int run = 0;
    for (int i = 0; i < m; ++i)
    {
        const ViterbiSegment& segment = segments[static_cast<size_t> (i)];
        // No run can be open here, because a segment followed by a no-chord never counts as
        // similar and has already closed its run.
        if (isNoChord (segment))
        {
            merged.push_back (segment);
            continue;
        }
        // The last segment has no successor and is never similar, which makes it close any open
        // run.
        const bool similar = i < m - 1 && ! isNoChord (segments[static_cast<size_t> (i + 1)])
                             && shareTriad (segment, segments[static_cast<size_t> (i + 1)]);
        if (similar)
        {
            ++run;
            continue;
        }
        if (run == 0)
        {
            merged.push_back (segment);
            continue;
        }
        ViterbiSegment combined { segments[static_cast<size_t> (i - run)].startFrame, 0, 0 };
        int longest = -1;
        for (int j = i - run; j <= i; ++j)
        {
            const ViterbiSegment& part = segments[static_cast<size_t> (j)];
            combined.numFrames += part.numFrames;
            // The strict comparison keeps the first of equally long parts. C for 4 frames, C7 for
            // 10 and Cmaj7 for 10 become one C7 segment of 24 frames.
            if (part.numFrames > longest)
            {
                longest = part.numFrames;
                combined.state = part.state;
            }
        }
        merged.push_back (combined);
        run = 0;
    }
    return merged;
}

float Chromagram2ChordSequenceMapper::getEntryTime (const ViterbiSegment& segment, bool& keep) const
{
    keep = true;
    if (! hasBeatGrid)
        return frameTimes[static_cast<size_t> (segment.startFrame)];
    // With beats the first segment starts at 0, whether or not a beat falls on frame 0.
    if (segment.startFrame == 0)
        return 0.f;
    // A later segment needs a beat on its first frame to have a time; without one keep turns false
    // and buildResult drops it.
    const int beat = frameBeat[static_cast<size_t> (segment.startFrame)];
    if (beat < 0)
    {
        keep = false;
        return 0.f;
    }
    return beatTimes[static_cast<size_t> (beat)];
}

void Chromagram2ChordSequenceMapper::buildResult (FerloResult& result, bool mergeSimilar, bool withAlternatives) const
{
    std::vector<ViterbiSegment> segments = viterbi->getPath();
    if (mergeSimilar)
        segments = mergeSimilarSegments (segments);

    const int numStates = states.getNumStates();
    // These three buffers are shared by all segments to avoid allocating them for each one.
    std::vector<float> scores (static_cast<size_t> (numStates));
    std::vector<double> sumsOfLogs (static_cast<size_t> (numStates));
    std::vector<int> order (static_cast<size_t> (numStates));

    for (const auto& segment : segments)
    {
        bool keep = true;
        const float startTime = getEntryTime (segment, keep);
        if (! keep)
            continue;

        const FerloGlobals::Chord chord (states.getState (segment.state));
        // Without alternatives only the path's own state is scored, which spares the work for all
        // the others.
        scoreSegment (segment, scores, sumsOfLogs, withAlternatives ? -1 : segment.state);
        // The score is read by state number, so this must happen before the sort below rearranges
        // the scores.
        FerloResultEntry entry { startTime, chord, scores[static_cast<size_t> (segment.state)], true };
        if (! withAlternatives)
        {
            result.append (entry, {});
            continue;
        }

        // The sort of the previous segment left this shuffled, so it starts again as state numbers
        // in order.
        for (int s = 0; s < numStates; ++s)
            order[static_cast<size_t> (s)] = s;
        // Exchange sort, largest first: every later greater score swaps into the position being filled.
        for (int p = 0; p < numStates; ++p)
            for (int q = p + 1; q < numStates; ++q)
                if (scores[static_cast<size_t> (q)] > scores[static_cast<size_t> (p)])
                {
                    std::swap (scores[static_cast<size_t> (q)], scores[static_cast<size_t> (p)]);
                    // Scores and state numbers swap together, so order[p] still names the state
                    // that scores[p] belongs to.
                    std::swap (order[static_cast<size_t> (q)], order[static_cast<size_t> (p)]);
                }

        std::vector<FerloResultEntry> alternatives;
        alternatives.reserve (static_cast<size_t> (std::max (0, numStates - 1)));
        // Position 0 is left out, which gives one alternative fewer than there are states.
        for (int p = 1; p < numStates; ++p)
        {
            FerloGlobals::Chord alternative (states.getState (order[static_cast<size_t> (p)]));
            // The path may have chosen a chord that does not score best in its segment. Where that
            // chord turns up in the ranking, the best one takes its place, so that the entry's
            // chord is not listed as its own alternative. If it ranks third, the third place shows
            // the best chord with the third score.
            if (alternative == chord)
                alternative = FerloGlobals::Chord (states.getState (order[0]));
            alternatives.push_back ({ startTime, alternative, scores[static_cast<size_t> (p)], true });
        }
        result.append (entry, std::move (alternatives));
    }
}
