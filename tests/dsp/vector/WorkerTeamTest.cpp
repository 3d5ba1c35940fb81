// The team of threads that runs the independent items of an analysis loop.

#include "dsp/vector/WorkerTeam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

TEST (WorkerTeam, RunsEveryItemOnceOnAKnownParticipant)
{
    struct Case
    {
        int participants;
        int items;
    };
    // One participant (no thread), fewer items than participants, none, one, many; each team runs
    // several times in a row so that a thread left over from one run cannot take another's items.
    for (const Case c : { Case { 1, 7 }, Case { 2, 0 }, Case { 2, 1 }, Case { 4, 3 }, Case { 3, 200 }, Case { 8, 1000 } })
    {
        WorkerTeam team (c.participants);
        ASSERT_EQ (team.getNumParticipants(), c.participants);
        for (int run = 0; run < 5; ++run)
        {
            std::vector<std::atomic<int>> counts (static_cast<size_t> (c.items));
            std::atomic<bool> participantInRange { true };
            team.run (c.items, [&] (int index, int participant)
                      {
                          counts[static_cast<size_t> (index)].fetch_add (1);
                          if (participant < 0 || participant >= c.participants)
                              participantInRange = false;
                      });
            for (int i = 0; i < c.items; ++i)
                ASSERT_EQ (counts[static_cast<size_t> (i)].load(), 1) << c.participants << " " << c.items << " " << run << " " << i;
            EXPECT_TRUE (participantInRange.load()) << c.participants << " " << c.items;
        }
    }
}

TEST (WorkerTeam, AParticipantRunsOneItemAtATime)
{
    // Work that uses per-participant state (a front end's scratch) must never see two items at once.
    WorkerTeam team (4);
    std::vector<std::atomic<int>> busy (4);
    std::atomic<bool> overlapped { false };
    std::atomic<long> sum { 0 };
    team.run (400, [&] (int index, int participant)
              {
                  if (busy[static_cast<size_t> (participant)].fetch_add (1) != 0)
                      overlapped = true;
                  long local = 0;
                  for (int i = 0; i < 2000; ++i)
                      local += (index * 31 + i) % 7;
                  sum += local;
                  busy[static_cast<size_t> (participant)].fetch_sub (1);
              });
    EXPECT_FALSE (overlapped.load());
    EXPECT_GT (sum.load(), 0);
}
