// Runs the bar and section analysis on one WAV file and prints the sections, for tools/eval.
//   lirado_sections_eval <file.wav> [--grid <grid file>]
// Without a grid file the beat tracker provides the grid, as in the song analysis; a grid file (see
// BeatGrid.h) gives a known grid instead. Prints "analyseCode", "downbeatIndex", one
// "segment <start seconds> <label>" line per section and "computeSeconds" (tracker included), and the
// downbeat that the song analysis keeps: the bar analysis's when it succeeds, the grid's first downbeat
// otherwise ("appDownbeatIndex", "appDownbeatFrom bars|grid" and one "appDownbeat <seconds>" line per
// bar of the grid), and the beats it stores when it bars the grid from there (one "appBeat <seconds>"
// line per mark with an even index within its bar).

#include "BeatGrid.h"
#include "WavReader.h"

#include "dsp/rhythm/OstinelIf.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 2 && ! (argc == 4 && std::strcmp (argv[2], "--grid") == 0))
    {
        std::fprintf (stderr, "usage: %s <file.wav> [--grid <grid file>]\n", argv[0]);
        return 2;
    }
    CMettraResultIf* grid = nullptr;
    OstinelIf* sections = nullptr;
    OstinelResultIf* result = nullptr;
    try
    {
        const auto audio = lirado::eval::readWav (argv[1]);
        if (! CMettraResultIf::CreateInstance (grid) || ! OstinelResultIf::CreateInstance (result))
            throw std::runtime_error ("cannot create the result objects");
        double seconds = 0.0;
        if (argc == 4)
            lirado::eval::loadGrid (argv[3], *grid);
        else
            seconds += lirado::eval::trackBeats (audio, *grid);

        constexpr int blockFrames = 1024; // as the song analysis feeds it
        const int numChannels = (int) audio.channels.size();
        std::vector<const float*> pointers ((std::size_t) numChannels);
        const auto started = std::chrono::steady_clock::now();
        const int created = OstinelIf::CreateInstance (sections, (float) audio.sampleRate, numChannels);
        if (created != 0)
            throw std::runtime_error ("section analysis creation failed with code " + std::to_string (created));
        for (int start = 0; start < audio.numFrames(); start += blockFrames)
        {
            const int frames = std::min (blockFrames, audio.numFrames() - start);
            for (int c = 0; c < numChannels; ++c)
                pointers[(std::size_t) c] = audio.channels[(std::size_t) c].data() + start;
            sections->Process (pointers.data(), frames);
        }
        sections->FinishProcess();
        const int code = sections->Analyse (grid, false, 10);
        if (code == 0)
            sections->GetResult (result);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        std::printf ("durationSeconds %.6f\ncomputeSeconds %.6f\nanalyseCode %d\ndownbeatIndex %d\n", audio.durationSeconds(), seconds, code,
                     sections->GetDownbeatIndex());
        std::printf ("gridBeatsPerBar %d\ngridFirstDownbeatIndex %d\n", grid->GetBeatsPerBar(), grid->GetFirstDownbeatIndex());
        for (int i = 0; code == 0 && i < result->GetNumSegments(); ++i)
        {
            const auto segment = result->GetSegment (i);
            std::printf ("segment %.6f %d\n", (double) segment.startSeconds, segment.label);
        }
        const int appDownbeat = code == 0 ? sections->GetDownbeatIndex() : grid->GetFirstDownbeatIndex();
        std::printf ("appDownbeatIndex %d\nappDownbeatFrom %s\n", appDownbeat, code == 0 ? "bars" : "grid");
        lirado::eval::printDownbeats (*grid, appDownbeat, "appDownbeat");
        lirado::eval::printStoredBeats (*grid, appDownbeat, "appBeat");
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "lirado_sections_eval: %s\n", e.what());
        OstinelIf::DestroyInstance (sections);
        OstinelResultIf::DestroyInstance (result);
        CMettraResultIf::DestroyInstance (grid);
        return 1;
    }
    OstinelIf::DestroyInstance (sections);
    OstinelResultIf::DestroyInstance (result);
    CMettraResultIf::DestroyInstance (grid);
    return 0;
}
