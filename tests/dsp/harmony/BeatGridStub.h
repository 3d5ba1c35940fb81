/*
 * Feeds a fixed list of beat times to code that expects a full beat tracking result. Apart from
 * the beats, the getters report 0, and the setters refuse by returning false; Reset alone changes
 * the list, by emptying it.
 */
#pragma once

#include "dsp/rhythm/MettraResult.h"

#include <vector>

/** A beat grid of given beat times for the chord tests (only the beat times are read). */
class BeatGridStub final : public CMettraResultIf
{
public:
    explicit BeatGridStub (std::vector<float> beatTimesInSeconds) : times (std::move (beatTimesInSeconds)) {}

    bool Reset() override { times.clear(); return true; }
    int GetNumBeats() const override { return static_cast<int> (times.size()); }
    /* Field 0 is the beat time in seconds. Other fields and indices outside the list give 0. */
    float GetBeatValue (int index, int field) const override
    {
        if (index < 0 || index >= GetNumBeats())
            return 0.f;
        return field == 0 ? times[static_cast<size_t> (index)] : 0.f;
    }
    float GetTempo() const override { return 0.f; }
    int GetBeatsPerBar() const override { return 0; }
    int GetFirstDownbeatIndex() const override { return 0; }
    bool SetTempo (float) override { return false; }
    bool SetBeatsPerBar (int) override { return false; }
    bool SetFirstDownbeatIndex (int) override { return false; }
    bool SetNumBeats (int) override { return false; }
    bool SetBeat (int, float, float, float) override { return false; }

private:
    std::vector<float> times;
};
