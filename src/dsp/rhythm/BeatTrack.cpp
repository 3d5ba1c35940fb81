/*
 * Turns a list of onsets into a list of eighth-note beat marks. Seven agents share one position
 * and one base period (30 * sampleRate / BPM) but predict their next beat at different multiples
 * of it. In each step MatchUpdate scores the predictions against the nearest onsets, and
 * StepCorrection lets the most confident agent that found a new onset move and retune all seven.
 * Run adapts the agents after a first call that only sets them up, while Init or InitWithUserTempo
 * places them at an anchor for TrackForward and TrackBackward. Agents, exponent and onsetCursor
 * carry over between passes.
 */
#include "dsp/rhythm/BeatTrack.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// The order is part of the stored state, since AgentsUsable compares a loaded set with this table
// index by index. All values are exact in binary, so comparing floats for equality works.
constexpr float kFactors[CBeatTrack::kNumAgents] = { 4.0f, 2.0f, 1.0f, 0.5f, 6.0f, 3.0f, 1.5f };
constexpr float kEpsilon = 5.8774717541114375e-37f;
constexpr float kFastestMarkBpm = 400.0f; // quarter-note tempo of the shortest base period allowed
constexpr float kSlowestMarkBpm = 20.0f;

bool finitePositive (float x)
{
    return std::isfinite (x) && x > 0.0f;
}
} // namespace

CBeatTrack::CBeatTrack (COnsetMarks* onsetList, CBeatMarks* beatList, float tempoBpm, int rate)
    : onsets (onsetList), beats (beatList), sampleRate (static_cast<float> (rate > 0 ? rate : 44100)),
      tempo (finitePositive (tempoBpm) ? tempoBpm : 0.0f)
{
}

// At 44100 Hz the base is held between 3307.5 samples (400 BPM) and 66150 (20 BPM). Infinity and
// NaN are caught first and become 11025 (120 BPM), because std::clamp would pass a NaN through.
float CBeatTrack::ClampBase (float base) const
{
    const float smallest = 30.0f * sampleRate / kFastestMarkBpm;
    const float largest = 30.0f * sampleRate / kSlowestMarkBpm;
    if (! std::isfinite (base))
        return 30.0f * sampleRate / 120.0f;
    return std::clamp (base, smallest, largest);
}

// Ends a pass even if the agents stop making progress. At 44100 Hz with 20 onsets, the last at
// 441000, the bound is 133 + 20 + 8 = 161 steps.
long long CBeatTrack::GetStepBound() const noexcept
{
    const int n = onsets->GetCount();
    long long span = 0;
    if (n > 0)
        span = std::max (0LL, static_cast<long long> (onsets->GetPosition (n - 1)) - std::min (0, onsets->GetPosition (0)));
    const long long smallestBase = std::max (1LL, static_cast<long long> (30.0f * sampleRate / kFastestMarkBpm));
    return span / smallestBase + n + 8;
}

float CBeatTrack::EstimateBasePeriod() const
{
    const float tempoNumerator = 30.0f * sampleRate;
    float b = static_cast<float> (onsets->GetInterval (0));
    // Joins up to six leading intervals until they no longer imply more than 180 BPM: at 44100 Hz
    // one interval of 5000 samples is 264.6 BPM, two together are 132.3.
    for (int k = 1; k <= 5 && b > 0.0f && tempoNumerator / b > 180.0f; ++k)
    {
        const int next = onsets->GetInterval (k);
        if (next < 0)
            break;
        b += static_cast<float> (next);
    }
    if (! (b > 0.0f))
        return 30.0f * sampleRate / 120.0f; // identical positions say nothing about the tempo
    // Shifts the tempo by octaves into 80..200 BPM: 40000 samples (33 BPM) are halved to 20000 and
    // then 10000 (132 BPM). Doubling from just above 200 lands near 100, so the two branches do
    // not alternate.
    for (int guard = 0; guard < 64; ++guard)
    {
        const float t = tempoNumerator / b;
        if (t > 200.0f)
            b *= 2.0f;
        else if (t < 80.0f)
            b = std::floor (b * 0.5f);
        else
            break;
        if (! (b > 0.0f))
            return 30.0f * sampleRate / 120.0f;
    }
    return ClampBase (b);
}

void CBeatTrack::SetUpAgents (float basePeriod, float confidence, float startPosition)
{
    for (int i = 0; i < kNumAgents; ++i)
    {
        auto& agent = agents[i];
        agent.onsetIndex = 0;
        agent.position = startPosition;
        agent.factor = kFactors[i];
        agent.period = kFactors[i] * basePeriod;
        agent.nextBeat = agent.position + agent.period;
        agent.inverseFactor = 1.0f / kFactors[i];
        agent.tempo = kFactors[i] * 30.0f * sampleRate / agent.period;
        agent.confidence = confidence;
        agent.score = 0.0f;
    }
    SelectAgents();
}

void CBeatTrack::SelectAgents()
{
    slowAgent = 0;
    for (int i = 0; i < kNumAgents; ++i)
    {
        if (agents[i].factor > agents[slowAgent].factor)
            slowAgent = i;
        if (agents[i].factor == 1.0f)
            refAgent = i;
        if (agents[i].factor == 1.5f)
            agent15 = i;
    }
}

bool CBeatTrack::AgentsUsable (const TrackerAgentState* candidate) const
{
    if (candidate == nullptr)
        return false;
    // Every period the tracker sets is its factor times a base from ClampBase; a stored period outside that
    // range is damaged, and one far outside it would carry beat positions beyond the int sample range.
    const float smallest = 30.0f * sampleRate / kFastestMarkBpm;
    const float largest = 30.0f * sampleRate / kSlowestMarkBpm;
    // The range test is negated so that a NaN period fails it. Position, confidence and score are
    // not checked, as both callers overwrite or repair them.
    for (int i = 0; i < kNumAgents; ++i)
        if (candidate[i].factor != kFactors[i] || ! finitePositive (candidate[i].tempo)
            || ! (candidate[i].period >= kFactors[i] * smallest && candidate[i].period <= kFactors[i] * largest))
            return false;
    return true;
}

int CBeatTrack::Run()
{
    stepCount = 0;
    const int n = onsets->GetCount();
    if (! initialised)
    {
        // With fewer than six onsets nothing is set up, so the call can be repeated as onsets
        // arrive.
        if (n < 6)
            return 0;
        float c0 = 0.4f;
        float base = 0.0f;
        if (tempo != 0.0f)
            base = ClampBase (30.0f * sampleRate / tempo);
        else
        {
            base = EstimateBasePeriod();
            const int i1 = onsets->GetInterval (1);
            if (i1 > 0)
            {
                const double ratio = static_cast<double> (onsets->GetInterval (0)) / i1;
                // The starting confidence is the fractional part of the ratio of the first two
                // intervals, at most 0.4: 12000 / 10000 gives 0.2, equal intervals give 0.
                c0 = std::min (0.4f, static_cast<float> (ratio - std::floor (ratio)));
            }
        }
        SetUpAgents (base, c0, static_cast<float> (onsets->GetPosition (0)));
        beatCount = 0;
        initialised = true;
        return 0;
    }

    const float last = static_cast<float> (onsets->GetLastPosition());
    if (agents[slowAgent].nextBeat > last)
        return -1;
    const long long bound = GetStepBound();
    // The slow agent predicts six base periods ahead, so adaptation ends about that far before the
    // last onset.
    while (agents[slowAgent].nextBeat < last && agents[slowAgent].onsetIndex + 1 < n && stepCount < bound)
    {
        ++stepCount;
        ++beatCount;
        const auto& ref = agents[refAgent];
        beats->Push (static_cast<int> (std::floor (ref.position)), onsets->GetStrength (onsetCursor), ref.tempo, ref.score);
        const Match match = MatchUpdate (agents[refAgent].onsetIndex, false);
        StepCorrection (match, Pass::run, false);
    }
    return 0;
}

// Scores each prediction, smooths the agent's confidence and picks the agent that steers. An agent
// without an onset to match keeps its old score and confidence. Match.agent stays -1 when no agent
// with positive confidence got past onset `start`.
CBeatTrack::Match CBeatTrack::MatchUpdate (int start, bool backward)
{
    float beta = 0.98f;
    if (tempoDependentSmoothing)
    {
        const float x = std::max (0.0f, 140.0f - agents[refAgent].tempo);
        // Slower tempos follow new scores faster: beta is 0.98 from 140 BPM up, 0.98 - 0.1 * 0.25
        // = 0.955 at 120 and 0.9 at 100.
        beta = std::max (0.9f, 0.98f - 0.1f * (x / 40.0f) * (x / 40.0f));
    }
    const float w = strengthWeight;
    Match best;
    float bestConfidence = 0.0f;
    for (int i = 0; i < kNumAgents; ++i)
    {
        auto& agent = agents[i];
        // FindNearest walks upwards only, so a backward pass has to search from the first onset.
        const int k = onsets->FindNearest (backward ? 0 : start, static_cast<int> (std::floor (agent.nextBeat)));
        if (k < 0)
            continue;
        const float position = static_cast<float> (onsets->GetPosition (k));
        // Positive when the onset lies farther along the direction of travel than predicted, so a
        // positive value lengthens the period in either direction.
        const float diff = backward ? agent.nextBeat - position : position - agent.nextBeat;
        const float a = std::fabs (diff);
        float score = 0.0f;
        if (a < agents[refAgent].period && a < agent.period)
        {
            // With w = 0 only timing counts: an onset 1000 samples off, for a period of 10000,
            // gives m = 0.9, and an exponent of 2 makes the score 0.81.
            const double m = ((1.0 - w) + w * onsets->GetStrength (k)) * (1.0 - a / agent.period);
            int e = 0;
            std::frexp (m, &e);
            // Skips powers near the limits of double: m = 2^-25 has e = -24, and with exponent 50
            // the product 1200 selects the floor value.
            if (std::abs (e) * exponent >= 1000.0f)
                score = kEpsilon;
            else
                score = std::max (kEpsilon, static_cast<float> (std::pow (std::max (m, 0.0), static_cast<double> (exponent))));
        }
        agent.score = score;
        agent.confidence = (1.0f - beta) * score + beta * agent.confidence;
        agent.onsetIndex = k;
        if (i == refAgent)
            onsetCursor = k;
        // An agent that matched `start` or an onset behind it may not steer, though its confidence
        // has been updated.
        const bool beyond = backward ? k < start : k > start;
        if (beyond && agent.confidence > bestConfidence)
        {
            bestConfidence = agent.confidence;
            best.agent = i;
            best.diff = diff;
            best.a = a;
        }
    }
    return best;
}

void CBeatTrack::StepCorrection (const Match& match, Pass pass, bool backward)
{
    // Without a best agent this step measured nothing: the slow agent steers with no deviation, which
    // takes the adapt branch and moves every agent on by one base period.
    const int bestIndex = match.agent >= 0 ? match.agent : slowAgent;
    // A copy, because the loops below overwrite the agent it comes from.
    const auto best = agents[bestIndex];
    const float c = best.confidence;
    const float y = best.score;
    const float q = best.inverseFactor;
    // The tolerated share of a base period shrinks as confidence grows: 0.25 up to c = 0.2, 0.1 at
    // c = 0.5, 0.05 at c = 1.
    const float weight = c > 0.2f ? 0.05f / c : 0.25f;
    const float e = std::max (1.0f, std::floor (ClampBase (q * best.period)));
    const float x = best.position;
    const float bigX = backward ? std::floor (x - e) : std::floor (e + x);
    float v = 0.9f;
    if (tempoDependentSmoothing)
    {
        // v is the share of the old tempo that is kept: 0.7 from 160 BPM up, but 0.156 * 0.156 +
        // 0.7 = 0.724 at 120 BPM.
        const float s = 0.0039f * std::max (0.0f, 160.0f - best.tempo);
        v = s * s + 0.7f;
    }

    float g = 0.0f;
    float deviation = 0.0f;
    if (pass == Pass::run)
    {
        g = std::floor (match.diff * q * c * y);
        if (std::fabs (g) < FLT_MIN)
            g = 0.0f;
        deviation = match.a * q * c * y;
        if (std::fabs (deviation) < FLT_MIN)
            deviation = 0.0f;
    }
    else
    {
        g = match.diff * q * c * y;
        if (std::fabs (g) < kEpsilon)
            g = match.diff < 0.0f ? -kEpsilon : kEpsilon;
        // Not scaled by c * y as in a run pass, so with c * y below 1 the jump triggers sooner.
        // For a = 800, q = 0.25, c = 0.5 and y = 0.8 it is 200 here, but 80 in a run pass.
        deviation = std::floor (match.a * q);
        if (std::fabs (deviation) < FLT_MIN)
            deviation = 0.0f;
    }

    if (deviation > e * weight)
    {
        const float jumpTempo = finitePositive (best.tempo) ? best.tempo : 30.0f * sampleRate / e;
        const float base = ClampBase (30.0f * sampleRate / jumpTempo);
        // Read before the loop, which overwrites nextBeat. After too large a deviation all agents
        // restart at the reference agent's prediction with the base of the steering agent's tempo;
        // the measured error is not applied.
        const float p = std::floor (agents[refAgent].nextBeat);
        for (auto& agent : agents)
        {
            agent.position = p;
            agent.period = agent.factor * base;
            agent.tempo = 30.0f * sampleRate / base;
            agent.nextBeat = backward ? p - agent.period : p + agent.period;
        }
        if (pass == Pass::run)
            exponent = 1.0f;
        return;
    }

    // The position moves by the uncorrected e; g acts through the period, and so on the next
    // prediction.
    const float base = ClampBase (e + g);
    for (auto& agent : agents)
    {
        agent.position = bigX;
        agent.period = agent.factor * base;
        agent.tempo = (30.0f * sampleRate * agent.factor / agent.period) * (1.0f - v) + v * agent.tempo;
        agent.nextBeat = backward ? bigX - agent.period : bigX + agent.period;
    }
    if (pass == Pass::run)
    {
        // The exponent tends towards 1 / (1 - c)^2, so a confident tracker penalises mistimed
        // onsets harder: at c = 0.5 it goes from 1 to 0.4 + 0.9 = 1.3 and on towards 4. The floor
        // on the denominator prevents a division by zero at c = 1.
        const float denominator = std::max (1e-6f, (1.0f - c) * (1.0f - c));
        exponent = std::min (50.0f, 0.1f / denominator + 0.9f * exponent);
    }
    else
    {
        const float r = agents[refAgent].confidence;
        const float denominator = std::max (1e-6f, (1.0f - r) * (1.0f - r));
        exponent = std::min (50.0f, 0.1f * exponentGain / denominator + 0.9f * exponent);
    }
}

// Rates onset c by comparing the gap after it with the gap before, with a tolerance d of 25 ms. At
// 44100 Hz a gap of 5000 followed by 10000 gives 11103.5 / 5001 = 2.2 and weight 1; 5000 then 8000
// gives 0.5, and equal gaps of 5000 give 0.25. The + 1 keeps the division defined for the first
// onset, whose i0 is 0.
float CBeatTrack::BeatWeight (int c) const
{
    const float d = 0.025f * sampleRate;
    const float i0 = static_cast<float> (onsets->GetPosition (c) - onsets->GetPosition (std::max (c - 1, 0)));
    const float i1 = static_cast<float> (onsets->GetPosition (c + 1) - onsets->GetPosition (c));
    if ((i1 + d + 1.0f) / (i0 + 1.0f) > 2.0f)
        return 1.0f;
    if ((i1 - 2.0f * d + 1.0f) / (i0 + 1.0f) > 1.0f)
        return 0.5f;
    return 0.25f;
}

// Each beat is written before the agents move on. It takes the weighted strength of the reference
// agent's last matched onset if that lies within half a period, otherwise 0. The stored confidence
// has the scoring exponent taken out by a root: 0.25 with exponent 2 becomes 0.5.
void CBeatTrack::TrackForward()
{
    stepCount = 0;
    if (onsets->GetCount() < 1)
        return;
    const float last = static_cast<float> (onsets->GetLastPosition());
    const long long bound = GetStepBound();
    while (agents[refAgent].nextBeat < last && stepCount < bound)
    {
        ++stepCount;
        const auto& ref = agents[refAgent];
        const int c = onsetCursor;
        float o = BeatWeight (c);
        if (std::fabs (ref.position - static_cast<float> (onsets->GetPosition (c))) < 0.5f * ref.period)
            o *= onsets->GetStrength (c);
        else
            o = 0.0f;
        ++beatCount;
        beats->Push (static_cast<int> (std::floor (ref.position)), o, ref.tempo,
                     std::pow (std::max (0.0f, ref.confidence), 1.0f / exponent));
        const Match match = MatchUpdate (agents[refAgent].onsetIndex, false);
        StepCorrection (match, Pass::directed, false);
    }
}

void CBeatTrack::TrackBackward()
{
    stepCount = 0;
    const int n = onsets->GetCount();
    if (n < 1)
        return;
    onsetCursor = n - 1;
    // Starts one beat before the current position, so the anchor itself is not inserted. Right
    // after Init with anchor 100000 and reference period 10000, position becomes 90000 and
    // nextBeat 110000 - 30000 = 80000.
    const float refShift = std::floor (agents[refAgent].period);
    for (auto& agent : agents)
    {
        agent.onsetIndex = n - 1;
        agent.position -= refShift;
        agent.nextBeat -= std::floor (3.0f * agent.period);
    }
    const long long bound = GetStepBound() + static_cast<long long> (std::max (0.0f, agents[refAgent].position) / std::max (1.0f, ClampBase (0.0f))) + 1;
    bool reachedStart = false;
    while (stepCount < bound)
    {
        if (std::floor (agents[refAgent].position) < 0.0f)
        {
            reachedStart = true;
            break;
        }
        ++stepCount;
        const auto& ref = agents[refAgent];
        const int c = onsetCursor;
        float o = BeatWeight (c);
        if (std::fabs (ref.position - static_cast<float> (onsets->GetPosition (c))) < 0.5f * ref.period)
            o *= onsets->GetStrength (c);
        else
            o = 0.0f;
        ++beatCount;
        beats->Insert (0, static_cast<int> (std::floor (ref.position)), o, ref.tempo,
                       std::pow (std::max (0.0f, ref.confidence), 1.0f / exponent));
        const Match match = MatchUpdate (agents[refAgent].onsetIndex, true);
        if (onsetCursor == -1)
            break;
        StepCorrection (match, Pass::directed, true);
    }
    // Turns the agents round to face forward from the first beat. With an empty list the position
    // is raised by whole periods until it is no longer negative, for example from -3000 to 7000
    // with period 10000.
    if (reachedStart)
    {
        float p = 0.0f;
        if (beats->GetCount() > 0)
            p = static_cast<float> (beats->GetPosition (0));
        else
        {
            p = agents[refAgent].position;
            const float period = std::max (1.0f, agents[refAgent].period);
            while (p < 0.0f)
                p += period;
        }
        for (auto& agent : agents)
        {
            agent.position = p;
            agent.nextBeat = p + agent.period;
        }
    }
}

int CBeatTrack::FindAnchor (int anchor, bool snapAnchor) const
{
    const int n = onsets->GetCount();
    if (n < 1)
        return std::max (anchor, 0);
    // Anchor 0 asks for a search: between 5 % and 25 % of the list the onset with the highest
    // weight times strength wins, the first one on a tie. For 100 onsets these are indices 5 to
    // 24; for 3 the range is empty and onset 0 is used.
    if (anchor == 0)
    {
        int winner = 0;
        float bestValue = 0.0f;
        bool found = false;
        for (int i = static_cast<int> (std::floor (0.05 * n)); i <= static_cast<int> (std::floor (0.25 * n)) - 1; ++i)
        {
            const float value = BeatWeight (i) * onsets->GetStrength (i);
            if (! found || value > bestValue)
            {
                bestValue = value;
                winner = i;
                found = true;
            }
        }
        return onsets->GetPosition (winner);
    }
    const int last = onsets->GetLastPosition();
    if (! snapAnchor && anchor > 0 && anchor < last)
        return anchor;
    const int k = onsets->FindNearest (0, anchor);
    return k >= 0 ? onsets->GetPosition (k) : last;
}

void CBeatTrack::Init (float tempoBpm, const TrackerAgentState* loaded, float newExponent, int anchor, bool snapAnchor)
{
    const int n = onsets->GetCount();
    const bool usableTempo = finitePositive (tempoBpm);
    if (AgentsUsable (loaded))
    {
        std::copy (loaded, loaded + kNumAgents, agents);
        if (usableTempo)
            for (auto& agent : agents)
            {
                agent.tempo = tempoBpm;
                agent.period = ClampBase (30.0f * sampleRate / tempoBpm) * agent.factor;
            }
    }
    else
    {
        SetUpAgents (usableTempo ? ClampBase (30.0f * sampleRate / tempoBpm) : EstimateBasePeriod(), 0.4f, 0.0f);
    }
    exponent = std::isfinite (newExponent) && newExponent > 0.0f ? std::min (newExponent, 50.0f) : 1.0f;
    SelectAgents();

    const float a = static_cast<float> (FindAnchor (anchor, snapAnchor));
    anchorGiven = anchor != 0;

    double sumPositive = 0.0;
    for (int i = 0; i + 1 < n; ++i)
        sumPositive += std::max (0, onsets->GetInterval (i));
    const double mu = sumPositive / std::max (n, 1);
    const double refPeriod = std::max (1.0, static_cast<double> (agents[refAgent].period));
    double rho = mu / refPeriod;
    if (! snapAnchor)
    {
        // rho is the mean onset interval in reference periods. Values below 1 are folded to just
        // above it, so 0.6 becomes 1.1 and the gain 0.5 * 10^1.1 = 6.3; the cap of 2 limits the
        // gain to 50.
        if (rho < 1.0)
            rho = (1.0 - rho) * 0.25 + 1.0;
        rho = std::min (rho, 2.0);
        exponentGain = static_cast<float> (std::pow (10.0, rho) * 0.5);
    }
    else
    {
        double squares = 0.0;
        const int muInt = static_cast<int> (mu);
        for (int i = 0; i < n; ++i)
        {
            const double deviation = static_cast<double> (onsets->GetInterval (i)) - muInt;
            squares += deviation * deviation;
        }
        const double sigma = std::sqrt (squares);
        const double rounded = std::floor (rho + 0.5);
        // Onsets count as regular when their spread is small or the mean interval is within 10 %
        // of a whole number of periods. rho = 1.05 qualifies and gives a gain of 2 * 10^1.05 =
        // 22.4.
        const bool regular = sigma / std::max (n, 1) / refPeriod < 0.015
                             || (rounded > 0.0 && std::fabs (rho / rounded - 1.0) < 0.1);
        exponentGain = regular ? static_cast<float> (std::pow (10.0, std::min (rho, 2.0)) * 2.0) : 5.0f;
    }
    exponentGain = std::max (1.0f, exponentGain);

    // Confidence is high when rho is near a whole number: 1.3 gives 0.7. The cap of 0.95 keeps the
    // starting confidence away from 1, where the exponent would shoot up to its limit.
    const float c0 = static_cast<float> (std::min (0.95, 1.0 - std::fabs (rho - std::floor (rho + 0.5))));
    for (auto& agent : agents)
    {
        agent.onsetIndex = 0;
        agent.position = a;
        agent.nextBeat = a + agent.period;
        agent.confidence = c0;
        agent.score = 0.0f;
    }
    beatCount = 0;
    onsetCursor = 0;
    // A later Run therefore begins with its set-up call and, given six onsets, replaces the agents
    // placed here.
    initialised = false;
}

void CBeatTrack::InitWithUserTempo (float tempoBpm, float userTempo, const TrackerAgentState* loaded, float newExponent, int anchor)
{
    const bool usableTempo = finitePositive (tempoBpm);
    const bool usable = AgentsUsable (loaded);
    if (usable)
    {
        std::copy (loaded, loaded + kNumAgents, agents);
        if (usableTempo)
            for (auto& agent : agents)
            {
                agent.period = ClampBase (30.0f * sampleRate / tempoBpm) * agent.factor;
                agent.tempo = tempoBpm;
            }
    }
    else
    {
        SetUpAgents (usableTempo ? ClampBase (30.0f * sampleRate / tempoBpm) : EstimateBasePeriod(), 0.4f, 0.0f);
    }
    exponent = std::isfinite (newExponent) && newExponent > 0.0f ? std::min (newExponent, 50.0f) : 1.0f;
    SelectAgents();
    // An empty stored state has no reference agent to anchor with: search the anchor instead.
    const int effectiveAnchor = usable ? anchor : 0;
    const float a = static_cast<float> (FindAnchor (effectiveAnchor, false));
    anchorGiven = effectiveAnchor != 0;
    // userTempo serves here only as the exponent gain, at least 0.01; no period is derived from
    // it.
    exponentGain = std::max (0.01f, std::isfinite (userTempo) ? userTempo : 0.0f);
    for (auto& agent : agents)
    {
        agent.onsetIndex = 0;
        agent.score = 0.0f;
        agent.position = a;
        agent.nextBeat = a + agent.period;
        // Unlike Init, which computes one confidence for all agents, this keeps the loaded ones
        // unless they are negative or not finite.
        if (! std::isfinite (agent.confidence) || agent.confidence < 0.0f)
            agent.confidence = 0.4f;
    }
    beatCount = 0;
    initialised = false;
}

int CBeatTrack::GetAgents (TrackerAgentState*& out, float& outExponent)
{
    // Hands out the live array, so later passes change what the caller sees.
    out = agents;
    outExponent = exponent;
    return kNumAgents;
}

void CBeatTrack::SetStrengthWeight (float weight)
{
    strengthWeight = std::isfinite (weight) ? std::clamp (weight, 0.0f, 1.0f) : 0.0f;
}

void CBeatTrack::SetTempoDependentSmoothing (bool enabled)
{
    tempoDependentSmoothing = enabled;
}
