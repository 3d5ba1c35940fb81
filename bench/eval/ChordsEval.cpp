// Runs the chord recognition on one WAV file with a beat grid and prints the chords, for tools/eval.
//   lirado_chords_eval <file.wav> (--grid <grid file> | --track) [--key <tonic 0..11> <1 minor, 0 major>]
//                      [--tuning <Hz>] [--triads]
// The calls follow the song analysis: blocks of 1024 frames, the key with weight 0.038, the song's tuning,
// mode 1 (triads, sevenths and sixths), similar neighbours merged. The grid comes from a grid file (see
// BeatGrid.h) or, with --track, from the beat tracker run as the song analysis runs it (its time is then
// part of computeSeconds). Prints "chord <start seconds> <label>" lines with mir_eval labels ("C#:maj7",
// "N"), "tuningHz" and "computeSeconds". With --triads the chords are those the song analysis stores: a
// four-note chord loses its highest interval ("maj7", "7", "maj6" become "maj"; "min7", "min6" become
// "min"; "dim7", "hdim7" become "dim"), entries without a root are left out (the chord before runs on),
// and an entry at the start of an earlier one does not replace it.

#include "BeatGrid.h"
#include "WavReader.h"

#include "dsp/harmony/FerloIf.h"
#include "dsp/harmony/FerloResult.h"
#include "musictheory/ChordType.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::string mirEvalLabel (const FerloGlobals::Chord& chord)
{
    static constexpr std::array<const char*, 12> roots { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static constexpr std::array<const char*, 12> types { "N", "maj", "min", "dim", "aug", "maj7", "min7", "7", "dim7", "hdim7", "maj6", "min6" };
    const int root = chord.getRootIndex();
    const int type = chord.getTypeIndex();
    if (root < 0 || type <= 0)
        return "N";
    return std::string (roots[(std::size_t) root]) + ":" + types[(std::size_t) type];
}

/** The mir_eval label of the chord that the song analysis stores for `chord`, or "" for a chord without
    a root (which it does not store). As there, a type of more than three intervals loses its highest one
    and becomes the type of the remaining intervals. */
std::string storedChordLabel (const FerloGlobals::Chord& chord)
{
    if (chord.getRootIndex() < 0)
        return {};
    const auto& type = chord.getType();
    if (type.getNumIntervals() <= 3)
        return mirEvalLabel (chord);
    auto intervals = type.getIntervals();
    intervals.pop_back();
    const auto* reduced = velmora::MusicTheory::ChordType::find (intervals);
    if (reduced == nullptr)
        throw std::runtime_error ("no chord type for " + mirEvalLabel (chord) + " without its highest interval");
    return mirEvalLabel (FerloGlobals::Chord (velmora::MusicTheory::Chord (chord.getRoot(), *reduced)));
}

struct Options
{
    std::string wavPath, gridPath;
    bool track = false;
    bool triads = false;
    std::optional<FerloGlobals::Key> key;
    float tuningHz = 0.0f;
};

Options parseOptions (int argc, char** argv)
{
    if (argc < 2)
        throw std::invalid_argument ("missing file");
    Options options;
    options.wavPath = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const std::string flag = argv[i];
        if (flag == "--grid" && i + 1 < argc)
            options.gridPath = argv[++i];
        else if (flag == "--track")
            options.track = true;
        else if (flag == "--triads")
            options.triads = true;
        else if (flag == "--key" && i + 2 < argc)
        {
            const int tonic = std::atoi (argv[i + 1]);
            const int minor = std::atoi (argv[i + 2]);
            options.key = FerloGlobals::Key (tonic, minor != 0 ? 1 : 0);
            i += 2;
        }
        else if (flag == "--tuning" && i + 1 < argc)
            options.tuningHz = std::strtof (argv[++i], nullptr);
        else
            throw std::invalid_argument ("unknown option " + flag);
    }
    if (options.gridPath.empty() == ! options.track)
        throw std::invalid_argument ("give either --grid or --track");
    return options;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    try
    {
        options = parseOptions (argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\nusage: %s <file.wav> (--grid <grid file> | --track) [--key <tonic> <minor>] [--tuning <Hz>] [--triads]\n", e.what(), argv[0]);
        return 2;
    }

    CMettraResultIf* grid = nullptr;
    FerloIf* recogniser = nullptr;
    FerloResultIf* result = nullptr;
    int status = 0;
    try
    {
        const auto audio = lirado::eval::readWav (options.wavPath);
        if (! CMettraResultIf::CreateInstance (grid) || ! FerloResultIf::CreateInstance (result))
            throw std::runtime_error ("cannot create the result objects");
        double trackerSeconds = 0.0;
        if (options.track)
            trackerSeconds = lirado::eval::trackBeats (audio, *grid);
        else
            lirado::eval::loadGrid (options.gridPath, *grid);

        constexpr int blockFrames = 1024;
        const int numChannels = (int) audio.channels.size();
        auto channels = audio.channels; // Process takes non-const pointers
        std::vector<float*> pointers ((std::size_t) numChannels);

        const auto started = std::chrono::steady_clock::now();
        const int created = FerloIf::CreateInstance (recogniser, (float) audio.sampleRate, std::max (1, audio.numFrames()), numChannels);
        if (created != 0 || recogniser == nullptr)
            throw std::runtime_error ("chord recogniser creation failed with code " + std::to_string (created));
        for (int start = 0; start < audio.numFrames(); start += blockFrames)
        {
            const int frames = std::min (blockFrames, audio.numFrames() - start);
            for (int c = 0; c < numChannels; ++c)
                pointers[(std::size_t) c] = channels[(std::size_t) c].data() + start;
            if (const int code = recogniser->Process (pointers.data(), frames); code != 0)
                throw std::runtime_error ("Process returned " + std::to_string (code));
        }
        if (const int code = recogniser->FinishProcess(); code != 0)
            throw std::runtime_error ("FinishProcess returned " + std::to_string (code));
        if (options.key.has_value())
            recogniser->SetKey (*options.key, 0.038f);
        if (options.tuningHz > 0.0f)
            recogniser->SetTuningFrequency (options.tuningHz);
        recogniser->SetMode (1);
        if (const int code = recogniser->SetBeatGrid (grid); code != 0)
            throw std::runtime_error ("SetBeatGrid returned " + std::to_string (code));
        if (const int code = recogniser->GetResult (result, true); code != 0)
            throw std::runtime_error ("GetResult returned " + std::to_string (code));
        float tuningHz = 0.0f;
        recogniser->GetTuningFrequency (&tuningHz);
        const double seconds = trackerSeconds + std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        std::printf ("durationSeconds %.6f\ncomputeSeconds %.6f\ntuningHz %.4f\n", audio.durationSeconds(), seconds, (double) tuningHz);
        std::map<float, std::string> stored;
        for (int i = 0; i < result->GetNumEntries(); ++i)
        {
            const auto entry = result->GetEntry (i);
            if (entry == nullptr || ! entry->isValid)
                continue;
            if (! options.triads)
                std::printf ("chord %.6f %s\n", (double) entry->startTime, mirEvalLabel (entry->chord).c_str());
            else if (auto label = storedChordLabel (entry->chord); ! label.empty())
                stored.emplace (entry->startTime, std::move (label));
        }
        for (const auto& [start, label] : stored)
            std::printf ("chord %.6f %s\n", (double) start, label.c_str());
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "lirado_chords_eval: %s\n", e.what());
        status = 1;
    }
    FerloResultIf::DestroyInstance (result);
    FerloIf::DestroyInstance (recogniser);
    CMettraResultIf::DestroyInstance (grid);
    return status;
}
