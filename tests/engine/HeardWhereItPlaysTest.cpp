// Every way a play starts afresh at a loop's start, at every speed, as a real device plays it (the disk answers
// the read-ahead a few blocks late): the metronome, the published play position and the first loop pass agree
// with the song heard.
#include "FreshStartPlay.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmora::Lirado
{
namespace
{
using test::FreshStart;

constexpr double toleranceSeconds = 0.010;

struct Case
{
    std::string name;
    FreshStart start;
    double speed;
    double songRate; // the song file's; playback is at 44.1 kHz
};

void PrintTo (const Case& c, std::ostream* stream) { *stream << c.name; }

class HeardWhereItPlays : public ::testing::TestWithParam<Case>
{
protected:
    test::FreshStartPlay rig { GetParam().songRate };
};

TEST_P (HeardWhereItPlays, MetronomePositionAndFirstPassAgreeWithTheSong)
{
    const auto& c = GetParam();
    ASSERT_TRUE (rig.wav.written);
    ASSERT_NEAR (rig.countIn.inSeconds(), 2.001, 1.0e-9);

    const auto heard = rig.measure (c.start, c.speed);
    ASSERT_TRUE (heard.complete) << heard.problem << "; song clicks " << heard.songOnsets << "; metronome " << heard.metronomeOnsets;
    SCOPED_TRACE ("song clicks at " + heard.songOnsets + "; metronome notes at " + heard.metronomeOnsets);

    EXPECT_EQ (heard.countInNotesHeard, heard.countInNotesWanted);
    EXPECT_NEAR (heard.firstNoteMinusFirstClick, 0.0, toleranceSeconds);
    EXPECT_NEAR (heard.largestNoteOffset, 0.0, toleranceSeconds);
    EXPECT_NEAR (heard.largestPositionOffset, 0.0, toleranceSeconds) << "published position minus the click heard, as heard";
    EXPECT_NEAR (heard.firstPass, heard.loopAsHeard, toleranceSeconds);
}

std::vector<Case> allCases()
{
    const std::pair<const char*, double> speeds[] { { "Speed100", 1.0 }, { "Speed75", 0.75 }, { "Speed50", 0.5 }, { "Speed25", 0.25 } };
    std::vector<Case> cases;

    // A song at the playback rate is read as it is, one at another rate through the interpolation.
    for (const auto songRate : { 44100.0, 48000.0 })
        for (const auto start : { FreshStart::drawnLoop, FreshStart::undoneLoopChange, FreshStart::metronomeSwitchedOn,
                                  FreshStart::songJustOpened, FreshStart::countIn })
            for (const auto& [speedName, speed] : speeds)
                cases.push_back ({ std::string (test::describe (start)) + "At" + speedName + (songRate == 44100.0 ? "" : "Song48kHz"), start,
                                   speed, songRate });

    return cases;
}

std::string nameOf (const ::testing::TestParamInfo<Case>& tested) { return tested.param.name; }

INSTANTIATE_TEST_SUITE_P (EveryFreshStartAtEverySpeed, HeardWhereItPlays, ::testing::ValuesIn (allCases()), nameOf);
} // namespace
} // namespace velmora::Lirado
