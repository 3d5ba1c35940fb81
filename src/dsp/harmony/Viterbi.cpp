/*
 * Finds the most likely state sequence by dynamic programming. decode runs forward over the
 * frames: it combines each state's best predecessor with the frame's emission score and records
 * that predecessor as a back pointer. getPath then starts from the best final state, follows the
 * back pointers to frame 0 and merges equal neighbours into segments. Path scores live in two rows
 * that alternate by frame parity, so the results describe the latest decode only. The segment
 * scores read the raw emission scores, if they were kept.
 */
#include "dsp/harmony/Viterbi.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

Viterbi::Viterbi (int numStatesToUse, int numFramesToUse, int dimensionToUse, bool normalisingToUse, ObservationScores observationScoresToKeep)
    : numStates (numStatesToUse),
      numFrames (numFramesToUse),
      dimension (dimensionToUse),
      normalising (normalisingToUse),
      keepsObservationScores (observationScoresToKeep == ObservationScores::kept)
{
    if (numStates < 0)
        throw std::invalid_argument ("numStates");
    if (numFrames < 0)
        throw std::invalid_argument ("numFrames");
    if (dimension < 0)
        throw std::invalid_argument ("dimension");

    // Both factors are widened before the product, so a large model over a long song does not
    // overflow int.
    const auto cells = static_cast<size_t> (numStates) * static_cast<size_t> (numFrames);
    if (keepsObservationScores)
        observationScores.assign (cells, 0.f);
    // The forward pass needs only the previous frame's path scores, and the trace back only the last's.
    pathScores.assign (2 * static_cast<size_t> (numStates), 0.f);
    // The narrowest type that holds numStates - 1 is chosen, as 256 states need indices up to 255.
    // One of the three tables is filled, and setBackPointer and getBackPointer find it by testing
    // which is not empty.
    if (numStates <= 256)
        byteBackPointers.assign (cells, 0);
    else if (numStates <= 65536)
        shortBackPointers.assign (cells, 0);
    else
        backPointers.assign (cells, 0);
    // Equal initial scores favour no state at the start.
    initialScores.assign (static_cast<size_t> (numStates), 1.f);
    frameScores.assign (static_cast<size_t> (numStates), 0.f);
    candidates.assign (static_cast<size_t> (numStates), 0.f);
}

void Viterbi::normalise (float* values, int count) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += std::fabs (static_cast<double> (values[i]));
    // An all-zero row stays as it is, which avoids a division by zero and lets decode still detect
    // it through its sum.
    if (sum == 0.0)
        return;
    const float factor = 1.f / static_cast<float> (sum);
    for (int i = 0; i < count; ++i)
        values[i] *= factor;
}

bool Viterbi::decode (const CTimeSeries<float>& observations, Obs2Emission& emission, StateTransition& transition)
{
    // A series shorter than numFrames uses the front part of the tables; decodedFrames then bounds
    // every later read.
    const int frames = std::min (numFrames, observations.GetNumFrames());
    const int n = numStates;
    decodedFrames = frames;
    decoded = true;
    if (frames == 0 || n == 0)
        return true;

    // The scores of frame t into `scores`: stored first when they are kept.
    const auto scoreFrame = [&] (int t, float* scores)
    {
        if (! keepsObservationScores)
        {
            emission.scoreFrame (t, observations.GetFrame (t), scores, n);
            return;
        }
        // The kept row receives the raw scores and the caller gets a copy, so normalising the copy
        // leaves the stored values as the emission gave them.
        float* row = observationScores.data() + static_cast<size_t> (t) * n;
        emission.scoreFrame (t, observations.GetFrame (t), row, n);
        std::copy (row, row + n, scores);
    };

    float* delta0 = pathScores.data();
    scoreFrame (0, delta0);
    if (normalising)
        normalise (delta0, n);
    for (int s = 0; s < n; ++s)
        delta0[s] *= initialScores[static_cast<size_t> (s)];
    double firstSum = 0.0;
    for (int s = 0; s < n; ++s)
        firstSum += delta0[s];
    if (firstSum == 0.0)
    {
        // Nothing explains the first frame: start from the initial scores alone.
        std::copy (initialScores.begin(), initialScores.end(), delta0);
        normalise (delta0, n);
    }
    // Frame 0 has no predecessor, so each state points to itself; getPath reads back pointers from
    // frame 1 onward.
    for (int s = 0; s < n; ++s)
        setBackPointer (0, s, s);

    for (int t = 1; t < frames; ++t)
    {
        scoreFrame (t, frameScores.data());
        if (normalising)
            normalise (frameScores.data(), n);

        // The rows swap roles by parity: frame 3 reads row 0, written by frame 2, and overwrites
        // row 1.
        const float* previous = pathScores.data() + static_cast<size_t> ((t - 1) % 2) * n;
        float* delta = pathScores.data() + static_cast<size_t> (t % 2) * n;
        double sum = 0.0;
        // The transition is told that n x n queries would follow, one per pair of states, so that
        // it can bring its own state forward when they are skipped.
        if (transition.keepsEveryState (t, n * n))
        {
            sum = keepEveryState (previous, delta, t);
        }
        else
        {
            // For each target state k, the search covers all origins l. Queries run through the
            // origins inside each target, and frames only increase, which a transition with state
            // may rely on.
            for (int k = 0; k < n; ++k)
            {
                for (int l = 0; l < n; ++l)
                    candidates[static_cast<size_t> (l)] = (transition.score (l, k, t) * previous[l]) * frameScores[static_cast<size_t> (k)];
                float best = 0.f;
                int bestIndex = 0;
                vmrfMaxIndex (candidates.data(), &best, &bestIndex, n);
                delta[k] = best;
                setBackPointer (t, k, bestIndex);
                sum += best;
            }
        }

        // The row copied here was usable on the frame before, so decoding continues instead of
        // carrying zeros to the end. The self pointers make the trace back pass straight through
        // this frame.
        if (sum == 0.0)
        {
            // A frame no state can explain keeps the path as it was: same scores, every state its own origin.
            std::copy (previous, previous + n, delta);
            for (int k = 0; k < n; ++k)
                setBackPointer (t, k, k);
        }
        else if (normalising)
        {
            normalise (delta, n);
        }
    }
    return true;
}

// Gives the same scores and back pointers as the full search with an identity transition, but
// usually in n steps instead of n x n. It returns the sum of the new path scores, which decode
// tests for an unexplained frame.
double Viterbi::keepEveryState (const float* previous, float* delta, int frame) noexcept
{
    const int n = numStates;
    bool previousFinite = true;
    // One infinite or NaN score would turn 0 x previous into NaN for other targets too, so a
    // single such value sends every state through the search.
    for (int l = 0; l < n; ++l)
        previousFinite = previousFinite && std::isfinite (previous[l]);

    double sum = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const float score = frameScores[static_cast<size_t> (k)];
        // The factors are grouped as in the full search, so both routes round alike.
        const float kept = (1.f * previous[k]) * score;
        float best = 0.f;
        int bestIndex = 0;
        // Every move scores (0 x previous) x score, a zero while both are finite: a positive stay is
        // then the one largest candidate, as the full search over the candidates would find.
        if (previousFinite && std::isfinite (score) && kept > 0.f && std::isfinite (kept))
        {
            best = kept;
            bestIndex = k;
        }
        else
        {
            // When staying scores 0 or something is not finite, the winner depends on how
            // vmrfMaxIndex treats ties and NaN, so the real candidates are built and handed to it.
            for (int l = 0; l < n; ++l)
                candidates[static_cast<size_t> (l)] = ((l == k ? 1.f : 0.f) * previous[l]) * score;
            vmrfMaxIndex (candidates.data(), &best, &bestIndex, n);
        }
        delta[k] = best;
        setBackPointer (frame, k, bestIndex);
        sum += best;
    }
    return sum;
}

void Viterbi::setBackPointer (int frame, int state, int origin) noexcept
{
    // Cells are stored frame by frame: with 24 states, frame 2 and state 5 give index 53.
    const auto index = static_cast<size_t> (frame) * static_cast<size_t> (numStates) + static_cast<size_t> (state);
    if (! byteBackPointers.empty())
        byteBackPointers[index] = static_cast<std::uint8_t> (origin);
    else if (! shortBackPointers.empty())
        shortBackPointers[index] = static_cast<std::uint16_t> (origin);
    else
        backPointers[index] = origin;
}

int Viterbi::getBackPointer (int frame, int state) const noexcept
{
    const auto index = static_cast<size_t> (frame) * static_cast<size_t> (numStates) + static_cast<size_t> (state);
    if (! byteBackPointers.empty())
        return static_cast<int> (byteBackPointers[index]);
    return shortBackPointers.empty() ? backPointers[index] : static_cast<int> (shortBackPointers[index]);
}

std::vector<ViterbiSegment> Viterbi::getPath() const
{
    std::vector<ViterbiSegment> segments;
    const int frames = decodedFrames;
    const int n = numStates;
    if (! decoded || frames == 0 || n == 0)
        return segments;

    std::vector<int> states (static_cast<size_t> (frames));
    // The final scores lie in the row given by the parity of the last frame: 5 decoded frames end
    // on frame 4, in row 0.
    const float* last = pathScores.data() + static_cast<size_t> ((frames - 1) % 2) * n;
    float best = 0.f;
    int state = 0;
    vmrfMaxIndex (last, &best, &state, n);
    states[static_cast<size_t> (frames - 1)] = state;
    for (int t = frames - 1; t > 0; --t)
    {
        // The pointer stored at frame t names the state at t - 1, so the path is filled from the
        // back.
        state = getBackPointer (t, state);
        states[static_cast<size_t> (t - 1)] = state;
    }

    int start = 0;
    for (int t = 1; t < frames; ++t)
        if (states[static_cast<size_t> (t)] != states[static_cast<size_t> (t - 1)])
        {
            segments.push_back ({ start, t - start, states[static_cast<size_t> (t - 1)] });
            start = t;
        }
    // The last run has no change after it to close it, so it is added here. States 3, 3, 7 give
    // {0, 2, 3} and {2, 1, 7}, and the runs together cover every decoded frame.
    segments.push_back ({ start, frames - start, states[static_cast<size_t> (frames - 1)] });
    return segments;
}

float Viterbi::getObservationScore (int frame, int state) const noexcept
{
    if (! keepsObservationScores || frame < 0 || frame >= decodedFrames || state < 0 || state >= numStates)
        return 0.f;
    return observationScores[static_cast<size_t> (frame) * numStates + static_cast<size_t> (state)];
}

float Viterbi::getSegmentScore (int startFrame, int count, int state) const noexcept
{
    if (count <= 0 || startFrame < 0 || startFrame + count > decodedFrames || state < 0 || state >= numStates)
        return 0.f;
    // Adding logarithms avoids the underflow that a long product of small scores would bring.
    // Scores 0.5 and 0.125 give the root of 0.0625, which is 0.25.
    double sumOfLogs = 0.0;
    for (int t = startFrame; t < startFrame + count; ++t)
    {
        const float value = getObservationScore (t, state);
        // Zero has no finite logarithm, so one such frame makes the whole segment 0; the negated
        // test catches NaN as well. Dropped scores also end here, since they read as 0.
        if (! (value > 0.f))
            return 0.f;
        sumOfLogs += std::log (static_cast<double> (value));
    }
    return static_cast<float> (std::exp (sumOfLogs / count));
}
