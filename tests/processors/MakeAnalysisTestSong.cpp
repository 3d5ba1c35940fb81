// Writes the synthetic song of AnalysisTestSong as a 32-bit float WAV file, the audio from which
// resources/AnalysedSongState.bin was analysed (see resources/README.md).
//   make_analysis_test_song <out.wav>

#include "AnalysisTestSong.h"
#include "TestSignals.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <out.wav>\n", argv[0]);
        return 2;
    }

    const auto song = lirado::test::AnalysisTestSong::make();
    lirado::test::WavData wav;
    wav.sampleRateHz = lirado::test::AnalysisTestSong::sampleRate;
    wav.numChannels = static_cast<int> (song.channels.size());
    const auto frames = song.channels[0].size();
    wav.interleavedSamples.resize (frames * song.channels.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < song.channels.size(); ++c)
            wav.interleavedSamples[i * song.channels.size() + c] = song.channels[c][i];

    if (! lirado::test::writeWavFile (argv[1], wav, 32))
    {
        std::fprintf (stderr, "make_analysis_test_song: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
