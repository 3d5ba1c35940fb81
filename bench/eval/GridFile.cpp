/*
 * Fills a result object from a text grid and prints marks from such an object, choosing beats and
 * downbeats by remainders of the mark index, so that marks before the downbeat index are covered
 * as well as those after it.
 */
#include "BeatGrid.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace lirado::eval
{
void loadGrid (const std::string& path, CMettraResultIf& result)
{
    std::ifstream in (path);
    int marksPerBar = 0, firstDownbeat = 0;
    float tempo = 0.0f;
    if (! (in >> marksPerBar >> firstDownbeat >> tempo) || marksPerBar < 0 || firstDownbeat < 0)
        throw std::runtime_error (path + ": expected '<marks per bar> <first downbeat index> <tempo>'");
    std::vector<float> times;
    for (float t; in >> t;)
        times.push_back (t);
    // The loop above ends at the first failed read; eof tells the end of the file from text that
    // is no number.
    if (! in.eof() || times.empty())
        throw std::runtime_error (path + ": malformed or missing mark times");

    // Reached only once the whole file has parsed, so a malformed one leaves the result as it was.
    result.Reset();
    result.SetTempo (tempo);
    result.SetBeatsPerBar (marksPerBar);
    result.SetFirstDownbeatIndex (firstDownbeat);
    if (! result.SetNumBeats ((int) times.size()))
        throw std::runtime_error (path + ": cannot size the beat array");
    for (std::size_t i = 0; i < times.size(); ++i)
        result.SetBeat ((int) i, times[i], tempo, 1.0f);
}

void printGrid (const CMettraResultIf& result)
{
    const int count = result.GetNumBeats();
    const int perBar = result.GetBeatsPerBar();
    const int first = result.GetFirstDownbeatIndex();
    std::printf ("tempo %.4f\nbeatsPerBar %d\nfirstDownbeatIndex %d\nmarks %d\n", (double) result.GetTempo(), perBar, first, count);
    for (int i = 0; i < count; ++i)
        std::printf ("mark %.6f\n", (double) result.GetBeatValue (i, 0));
    // Marks come two per beat; the parity of the first downbeat picks the beats.
    for (int i = first % 2; i < count; i += 2)
        std::printf ("beat %.6f\n", (double) result.GetBeatValue (i, 0));
    // A bar length of 0, which loadGrid accepts, gives no downbeat lines; with first 10 and 8
    // marks per bar they start at mark 2.
    if (perBar > 0)
        for (int i = first % perBar; i < count; i += perBar)
            std::printf ("downbeat %.6f\n", (double) result.GetBeatValue (i, 0));
}

// Adding perBar before the second remainder keeps the start in range for a negative index: -3 with
// 8 marks per bar starts at mark 5.
void printDownbeats (const CMettraResultIf& result, int downbeatIndex, const char* name)
{
    const int count = result.GetNumBeats();
    const int perBar = result.GetBeatsPerBar() >= 1 ? result.GetBeatsPerBar() : 8;
    for (int i = ((downbeatIndex % perBar) + perBar) % perBar; i < count; i += perBar)
        std::printf ("%s %.6f\n", name, (double) result.GetBeatValue (i, 0));
}

// Parity is counted within the bar, not over the grid: with 7 marks per bar from index 0, marks 6
// and 7 are both printed.
void printStoredBeats (const CMettraResultIf& result, int downbeatIndex, const char* name)
{
    const int count = result.GetNumBeats();
    const long long perBar = result.GetBeatsPerBar() >= 1 ? result.GetBeatsPerBar() : 8;
    for (int i = 0; i < count; ++i)
        if ((((i - (long long) downbeatIndex) % perBar + perBar) % perBar) % 2 == 0)
            std::printf ("%s %.6f\n", name, (double) result.GetBeatValue (i, 0));
}
} // namespace lirado::eval
