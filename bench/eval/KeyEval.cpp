// Runs the key and tuning detection on one WAV file and prints its result, for tools/eval.
//   lirado_key_eval <file.wav>
// Prints "tuningHz", "hasKey", "key <chroma index 0..11> <1 minor, 0 major>", "computeSeconds".

#include "WavReader.h"

#include "dsp/harmony/QuiralIf.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

// Returns 2 for wrong arguments, 1 when an exception was caught and 0 otherwise. A song without a
// key still returns 0, so a caller has to look at hasKey or at the missing key line.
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
        constexpr int blockFrames = 1024; // as the song analysis feeds it
        const int numChannels = (int) audio.channels.size();
        // One pointer per channel, aimed afresh at the start of each block in the loop below.
        std::vector<float*> pointers ((std::size_t) numChannels);
        auto channels = audio.channels; // Process takes non-const pointers

        // The clock starts after the file is read and the samples are copied, so computeSeconds
        // covers creating the detector, feeding it and fetching the result.
        const auto started = std::chrono::steady_clock::now();
        QuiralIf* detector = nullptr;
        const int created = QuiralIf::CreateInstance (detector, (float) audio.sampleRate, numChannels);
        if (created != 0 || detector == nullptr)
            throw std::runtime_error ("key detector creation failed with code " + std::to_string (created));
        for (int start = 0; start < audio.numFrames(); start += blockFrames)
        {
            // The last block may be shorter: 2500 frames are fed as 1024, 1024 and 452.
            const int frames = std::min (blockFrames, audio.numFrames() - start);
            for (int c = 0; c < numChannels; ++c)
                pointers[(std::size_t) c] = channels[(std::size_t) c].data() + start;
            detector->Process (pointers.data(), frames);
        }
        QuiralResultIf result;
        detector->GetResult (result, 1);
        const auto best = result.getBestCandidate();
        const auto key = best != nullptr ? best->getKey() : nullptr;
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        QuiralIf::DestroyInstance (detector);

        std::printf ("durationSeconds %.6f\ncomputeSeconds %.6f\ntuningHz %.4f\nhasKey %d\n", audio.durationSeconds(), seconds,
                     (double) result.getTuningFrequency(), result.hasKey() ? 1 : 0);
        // Without a best candidate, or when it carries no key, the key line is left out while the
        // other figures are still printed.
        if (key != nullptr)
            std::printf ("key %d %d\n", key->getChromaIndex(), key->isMinor());
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "lirado_key_eval: %s\n", e.what());
        return 1;
    }
}
