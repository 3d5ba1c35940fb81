/*
 * Pins down the version query, the numeric status codes and the object that carries tempo, bar
 * length, first downbeat and a table of beats. Setters return false when they refuse a value, and
 * getters answer zero for whatever is absent. The table must be sized with SetNumBeats before
 * SetBeat can fill a row, and Reset takes that size away again. Codes are compared with literals,
 * so renumbering one fails here.
 */
#include "dsp/rhythm/Mettra.h"
#include "dsp/rhythm/MettraCodes.h"
#include "dsp/rhythm/MettraResult.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

TEST (MettraInterface, VersionPartsAndBuildDate)
{
    const std::string joined = std::to_string (CMettra_If::GetVersion (0)) + "." + std::to_string (CMettra_If::GetVersion (1)) + "."
                               + std::to_string (CMettra_If::GetVersion (2)) + "." + std::to_string (CMettra_If::GetVersion (3));
    EXPECT_EQ (joined, "3.2.9.27672");
    // Part index 99 gets the same answer as part 0 instead of an error value.
    EXPECT_EQ (CMettra_If::GetVersion (99), 3);
    EXPECT_STREQ (CMettra_If::GetBuildDate(), "Jun 17 2021");
}

TEST (MettraInterface, CodeTableAndNullDestroy)
{
    EXPECT_EQ (MettraCodes::kOk, 0);
    EXPECT_EQ (MettraCodes::kOutOfMemory, 1000001);
    EXPECT_EQ (MettraCodes::kNotAllowed, 5000002);
    EXPECT_EQ (MettraCodes::kInvalidArgument, 5000003);
    EXPECT_EQ (MettraCodes::kSampleRateTooLow, 5000004);
    EXPECT_EQ (MettraCodes::kNoChannels, 5000005);
    CMettra_If* none = nullptr;
    EXPECT_EQ (CMettra_If::DestroyInstance (none), 5000003);
}

TEST (MettraResult, FreshObjectIsEmptyAndDestroyNullsPointer)
{
    CMettraResultIf* result = nullptr;
    ASSERT_TRUE (CMettraResultIf::CreateInstance (result));
    ASSERT_NE (result, nullptr);
    EXPECT_EQ (result->GetTempo(), 0.0f);
    EXPECT_EQ (result->GetNumBeats(), 0);
    EXPECT_EQ (result->GetBeatsPerBar(), 0);
    EXPECT_EQ (result->GetFirstDownbeatIndex(), 0);
    EXPECT_EQ (result->GetBeatValue (0, 0), 0.0f);
    EXPECT_TRUE (CMettraResultIf::DestroyInstance (result));
    EXPECT_EQ (result, nullptr);
    // The first destroy nulled the pointer, so repeating it reports false.
    EXPECT_FALSE (CMettraResultIf::DestroyInstance (result));
}

TEST (MettraResult, RefusedSettersKeepPreviousValues)
{
    CMettraResult result;
    EXPECT_TRUE (result.SetTempo (120.0f));
    EXPECT_TRUE (result.SetBeatsPerBar (8));
    EXPECT_TRUE (result.SetFirstDownbeatIndex (3));
    ASSERT_TRUE (result.SetNumBeats (2));
    EXPECT_TRUE (result.SetBeat (1, 0.5f, 120.0f, 0.75f));

    // Zero is refused here even though a fresh object reports a tempo of 0.
    EXPECT_FALSE (result.SetTempo (0.0f));
    EXPECT_FALSE (result.SetTempo (-5.0f));
    EXPECT_FALSE (result.SetBeatsPerBar (-1));
    EXPECT_FALSE (result.SetFirstDownbeatIndex (-1));
    EXPECT_FALSE (result.SetNumBeats (0));
    EXPECT_FALSE (result.SetNumBeats (-3));
    // A huge count must fail without disturbing the two stored beats, which are read back below.
    EXPECT_FALSE (result.SetNumBeats (std::numeric_limits<int>::max()));
    EXPECT_FALSE (result.SetBeat (2, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE (result.SetBeat (-1, 1.0f, 1.0f, 1.0f));

    EXPECT_EQ (result.GetTempo(), 120.0f);
    EXPECT_EQ (result.GetBeatsPerBar(), 8);
    EXPECT_EQ (result.GetFirstDownbeatIndex(), 3);
    EXPECT_EQ (result.GetNumBeats(), 2);
    EXPECT_EQ (result.GetBeatValue (1, 0), 0.5f);
    EXPECT_EQ (result.GetBeatValue (1, 1), 120.0f);
    EXPECT_EQ (result.GetBeatValue (1, 2), 0.75f);
    // With two beats of three values each, beat 2 and value 3 are the first indices past the end.
    EXPECT_EQ (result.GetBeatValue (2, 0), 0.0f);
    EXPECT_EQ (result.GetBeatValue (1, 3), 0.0f);

    EXPECT_TRUE (result.Reset());
    EXPECT_EQ (result.GetTempo(), 0.0f);
    EXPECT_EQ (result.GetNumBeats(), 0);
    EXPECT_EQ (result.GetBeatsPerBar(), 0);
    EXPECT_EQ (result.GetFirstDownbeatIndex(), 0);
    EXPECT_FALSE (result.SetBeat (0, 1.0f, 1.0f, 1.0f));
}
