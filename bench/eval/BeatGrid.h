#pragma once

#include "WavReader.h"

#include "dsp/rhythm/MettraResult.h"

#include <string>

namespace lirado::eval
{
/** Runs the beat tracker over `audio` with the analysis's own order of calls (mode 1, 30 s windows,
    four-beat bars preferred, blocks of 1024 frames, Finish with the bar tempo, Track from the estimated
    downbeat) and fills `result` from beat list 0, its first downbeat index from the tracker's for the
    result's bar length. Returns the compute time in seconds (tracker calls only). Throws
    std::runtime_error when the tracker cannot be created or the downbeat index is refused. Allocates. */
double trackBeats (const WavAudio& audio, CMettraResultIf& result);

/** Fills `result` from a grid file: a first line "<marks per bar> <first downbeat index> <tempo BPM>",
    then one mark time in seconds per line. Throws std::runtime_error on a malformed file. Allocates. */
void loadGrid (const std::string& path, CMettraResultIf& result);

/** Prints the marks of `result` as "mark <seconds>" lines, then "beat" lines for every second mark
    counted from the first downbeat index (both ways) and "downbeat" lines for every beats-per-bar-th
    mark from it, with "tempo", "beatsPerBar" and "firstDownbeatIndex" first. */
void printGrid (const CMettraResultIf& result);

/** Prints "<name> <seconds>" for every mark whose index is `downbeatIndex` plus a whole number of bars,
    both ways, with the bar length of `result` (8 marks when it gives less than 1, as the song analysis
    numbers its beats). */
void printDownbeats (const CMettraResultIf& result, int downbeatIndex, const char* name);

/** Prints "<name> <seconds>" for every mark that the song analysis stores as a beat when it bars the grid
    from `downbeatIndex`: the marks whose index within the bar is even (bar length as in printDownbeats). */
void printStoredBeats (const CMettraResultIf& result, int downbeatIndex, const char* name);
} // namespace lirado::eval
