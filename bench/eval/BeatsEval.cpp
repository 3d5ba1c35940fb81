// Runs the beat tracker on one WAV file and prints its grid, for tools/eval.
//   lirado_beats_eval <file.wav>

#include "BeatGrid.h"
#include "WavReader.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

// Exits with 0 once the grid is printed, 2 for a wrong argument count and 1 when reading or
// tracking throws.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <file.wav>\n", argv[0]);
        return 2;
    }
    try
    {
        const auto audio = lirado::eval::readWav (argv[1]);
        CMettraResultIf* result = nullptr;
        if (! CMettraResultIf::CreateInstance (result))
            throw std::runtime_error ("cannot create the result object");
        const double seconds = lirado::eval::trackBeats (audio, *result);
        // Output starts only after the tracker has succeeded, so a run that throws before this
        // point leaves stdout empty and reports on stderr alone.
        std::printf ("durationSeconds %.6f\ncomputeSeconds %.6f\n", audio.durationSeconds(), seconds);
        lirado::eval::printGrid (*result);
        CMettraResultIf::DestroyInstance (result);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "lirado_beats_eval: %s\n", e.what());
        return 1;
    }
}
