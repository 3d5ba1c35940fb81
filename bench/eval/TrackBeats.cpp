/*
 * Feeds a whole WavAudio to a beat tracker block by block, stores the beat grid in the caller's
 * result object and returns the seconds that took. The tracker lives only within the call, and its
 * first downbeat is copied into the grid before it is destroyed.
 */
#include "BeatGrid.h"

#include "dsp/rhythm/Mettra.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace lirado::eval
{
double trackBeats (const WavAudio& audio, CMettraResultIf& result)
{
    constexpr int blockFrames = 1024;
    const int numChannels = (int) audio.channels.size();
    std::vector<const float*> pointers ((std::size_t) numChannels);

    const auto started = std::chrono::steady_clock::now();
    CMettra_If* tracker = nullptr;
    const int created = CMettra_If::CreateInstance (tracker, audio.sampleRate, numChannels, 1, 30.0f);
    if (created != 0 || tracker == nullptr)
        throw std::runtime_error ("beat tracker creation failed with code " + std::to_string (created));

    tracker->SetPreferFourBeatBars (true);
    for (int start = 0; start < audio.numFrames(); start += blockFrames)
    {
        const int frames = std::min (blockFrames, audio.numFrames() - start);
        for (int c = 0; c < numChannels; ++c)
            pointers[(std::size_t) c] = audio.channels[(std::size_t) c].data() + start;
        tracker->Process (pointers.data(), frames);
    }
    // All blocks must have been fed by now; the result is fetched only after finishing and
    // tracking.
    tracker->Finish (true);
    tracker->Track (0.0f, 0, false, false);
    tracker->GetResult (&result, 0);
    // The song analysis sets the first downbeat from the tracker for the bar length of the result.
    const bool downbeatAccepted = result.SetFirstDownbeatIndex (tracker->GetFirstDownbeatIndex (result.GetBeatsPerBar(), 0));
    CMettra_If::DestroyInstance (tracker);
    // Checked only after the tracker is destroyed, so that this throw does not leave it behind.
    if (! downbeatAccepted)
        throw std::runtime_error ("the tracker's first downbeat index was refused");
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
}
} // namespace lirado::eval
