// Feature frames and the data chunk of the bar and beat grid library.

#include "dsp/rhythm/Ostinel.h"
#include "dsp/rhythm/OstinelCodes.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using vmrOstinel::Ostinel;

constexpr int D = 28;

struct Instance
{
    Instance (float sampleRate, int channels)
    {
        code = OstinelIf::CreateInstance (library, sampleRate, channels);
    }
    ~Instance() { OstinelIf::DestroyInstance (library); }
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    Ostinel& impl() const { return *static_cast<Ostinel*> (library); }
    OstinelIf* operator->() const { return library; }

    OstinelIf* library = nullptr;
    int code = -1;
};

// Feeds planar channels in blocks of blockSize frames.
void feed (OstinelIf& library, const std::vector<std::vector<float>>& channels, int blockSize)
{
    const int total = static_cast<int> (channels[0].size());
    std::vector<const float*> pointers (channels.size());
    for (int offset = 0; offset < total; offset += blockSize)
    {
        for (std::size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + offset;
        ASSERT_EQ (library.Process (pointers.data(), std::min (blockSize, total - offset)), 0);
    }
}

// Seeded test music: a few sines whose mix changes every 0.3 s plus a little noise.
std::vector<float> makeMusic (double sampleRate, std::size_t length, std::uint32_t seed)
{
    auto noise = lirado::test::makeNoise (seed, length, 0.05f);
    std::vector<float> out (length);
    const double twoPi = 6.283185307179586;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        const int part = static_cast<int> (t / 0.3) % 4;
        const double f = 110.0 * (1 + part);
        out[i] = static_cast<float> (0.3 * std::sin (twoPi * f * t) + 0.2 * std::sin (twoPi * 3.01 * f * t)) + noise[i];
    }
    return out;
}

// Resampled frames of n input frames at this rate: the cubic resampler gives one output per step
// started before the end of the input, i.e. ceil (n / step).
int resampledCount (int n, float sampleRate)
{
    const float step = sampleRate / 11025.0f;
    return static_cast<int> (std::ceil (static_cast<double> (n) / static_cast<double> (step)));
}

// Frames: one per 512 resampled frames once a 4096 window fits, plus the finishing frame.
int expectedFrames (int resampled)
{
    return (resampled >= 4096 ? (resampled - 4096) / 512 + 1 : 0) + 1;
}

std::vector<unsigned char> chunkOf (OstinelIf& library)
{
    std::vector<unsigned char> bytes (static_cast<std::size_t> (library.GetDataChunkSize()));
    library.GetDataChunk (bytes.data());
    return bytes;
}

std::uint32_t wordAt (const std::vector<unsigned char>& bytes, std::size_t offset)
{
    return (std::uint32_t { bytes[offset] } << 24) | (std::uint32_t { bytes[offset + 1] } << 16)
           | (std::uint32_t { bytes[offset + 2] } << 8) | std::uint32_t { bytes[offset + 3] };
}
} // namespace

TEST (OstinelFeatures, CreationCodes)
{
    struct Case
    {
        float sampleRate;
        int channels;
        int code;
    };
    const Case cases[] = { { 44100.0f, 2, 0 }, { 8000.0f, 1, 0 }, { 0.0f, 2, 2 }, { -44100.0f, 1, 2 }, { 44100.0f, 0, 2 },
                           { NAN, 1, 2 },      { 0.5f, 1, 2 } };
    for (const auto& c : cases)
    {
        Instance instance (c.sampleRate, c.channels);
        EXPECT_EQ (instance.code, c.code) << c.sampleRate << " Hz, " << c.channels << " channels";
        ASSERT_NE (instance.library, nullptr) << "the instance belongs to the caller whatever the code";
        if (c.code != 0)
        {
            const float* none[1] = { nullptr };
            EXPECT_EQ (instance->Process (none, 0), 3);
            EXPECT_EQ (instance->FinishProcess(), 3);
        }
        else
        {
            EXPECT_EQ (instance.impl().GetFeatureDimension(), D);
        }
    }
    OstinelIf* none = nullptr;
    EXPECT_EQ (OstinelIf::DestroyInstance (none), 2);
}

// About 21.5 frames per second at any input rate; exactly one per 512 resampled frames once the first
// 4096 have arrived, plus the finishing frame; the chunk is 12 + 116 N bytes.
TEST (OstinelFeatures, FramesPerSecondAndChunkSize)
{
    struct Case
    {
        float sampleRate;
        double seconds;
    };
    const Case cases[] = { { 44100.0f, 10.0 }, { 48000.0f, 7.3 }, { 22050.0f, 3.0 }, { 11025.0f, 0.2 }, { 8000.0f, 5.0 },
                           { 96000.0f, 1.0 },  { 44100.0f, 0.05 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.seconds << " s");
        const int n = static_cast<int> (std::lround (c.seconds * c.sampleRate));
        Instance instance (c.sampleRate, 1);
        feed (*instance.library, { makeMusic (c.sampleRate, static_cast<std::size_t> (n), 7) }, 1024);
        EXPECT_EQ (instance->GetDataChunkSize(), 0) << "not finished yet";
        ASSERT_EQ (instance->FinishProcess(), 0);

        const int frames = instance.impl().GetFrames().GetNumFrames();
        EXPECT_EQ (frames, expectedFrames (resampledCount (n, c.sampleRate)));
        if (c.seconds >= 3.0)
        {
            EXPECT_NEAR (frames / c.seconds, 11025.0 / 512.0, 4096.0 / 512.0 / c.seconds);
        }
        EXPECT_EQ (instance->GetDataChunkSize(), 12 + 116 * static_cast<std::int64_t> (frames));
        for (int k = 0; k < frames; ++k)
            ASSERT_EQ (instance.impl().GetFrames().GetTime (k), static_cast<float> (512 * k + 2048) / 11025.0f);
    }
}

TEST (OstinelFeatures, WindowTimingEdgeCases)
{
    {
        Instance neverFed (44100.0f, 2);
        ASSERT_EQ (neverFed->FinishProcess(), 0);
        ASSERT_EQ (neverFed.impl().GetFrames().GetNumFrames(), 1);
        EXPECT_EQ (neverFed.impl().GetFrames().GetTime (0), 2048.0f / 11025.0f);
    }
    {
        // 4096 frames at 11025 Hz resample to exactly one window.
        Instance oneWindow (11025.0f, 1);
        feed (*oneWindow.library, { makeMusic (11025.0, 4096, 3) }, 4096);
        ASSERT_EQ (oneWindow.impl().GetFrames().GetNumFrames(), 1);
        EXPECT_NEAR (oneWindow.impl().GetFrames().GetTime (0), 0.1858, 1e-4);
        ASSERT_EQ (oneWindow->FinishProcess(), 0);
        ASSERT_EQ (oneWindow.impl().GetFrames().GetNumFrames(), 2);
        EXPECT_EQ (oneWindow.impl().GetFrames().GetTime (1), 2560.0f / 11025.0f);
    }
}

// The windows do not depend on how the input is cut: blocks of 1, 1000 and 4096 frames, and single calls
// far beyond the resampler's limits (which the library must split), give the same frames.
TEST (OstinelFeatures, BlockSizeDoesNotChangeTheFrames)
{
    for (const float sampleRate : { 44100.0f, 8000.0f })
    {
        SCOPED_TRACE (sampleRate);
        const auto n = static_cast<std::size_t> (6.0 * sampleRate);
        const std::vector<std::vector<float>> audio { makeMusic (sampleRate, n, 11), makeMusic (sampleRate, n, 12) };

        Instance reference (sampleRate, 2);
        feed (*reference.library, audio, 1000);
        ASSERT_EQ (reference->FinishProcess(), 0);
        const auto& expected = reference.impl().GetFrames();

        for (const int block : { 1, 4096, static_cast<int> (n) })
        {
            SCOPED_TRACE (block);
            Instance instance (sampleRate, 2);
            feed (*instance.library, audio, block);
            ASSERT_EQ (instance->FinishProcess(), 0);
            const auto& actual = instance.impl().GetFrames();
            ASSERT_EQ (actual.GetNumFrames(), expected.GetNumFrames());
            for (int k = 0; k < actual.GetNumFrames(); ++k)
            {
                ASSERT_EQ (actual.GetTime (k), expected.GetTime (k));
                // The resampler's output does not depend on the cut; only the summation order of the
                // vector kernels might, hence a small tolerance on the dB and log values.
                for (int i = 0; i < D; ++i)
                    ASSERT_NEAR (actual.GetFrame (k)[i], expected.GetFrame (k)[i], 1e-4f) << "frame " << k << " value " << i;
            }
        }
    }
}

// Channels are summed and halved whatever their number: a stereo file with both channels equal to a mono
// signal x has the features of x, the mono file those of x / 2. Loudness (10 log10 of the RMS) then
// differs by 10 log10 2, bass energy (2 log10 of a magnitude sum) by 2 log10 2, and the cepstrum only in
// coefficient 0, by log10 2 times 40 (sqrt (2) / 2) / sqrt (20) (the DCT rows above 0 sum to 0).
TEST (OstinelFeatures, DownmixHalvesTheChannelSumForAnyChannelCount)
{
    const auto x = makeMusic (44100.0, 44100 * 2, 5);
    Instance mono (44100.0f, 1);
    Instance stereo (44100.0f, 2);
    feed (*mono.library, { x }, 1024);
    feed (*stereo.library, { x, x }, 1024);
    ASSERT_EQ (mono->FinishProcess(), 0);
    ASSERT_EQ (stereo->FinishProcess(), 0);
    const auto& m = mono.impl().GetFrames();
    const auto& s = stereo.impl().GetFrames();
    ASSERT_EQ (m.GetNumFrames(), s.GetNumFrames());
    const double log2 = std::log10 (2.0);
    // The last frame holds only the tail and the first ramps in: compare the steady ones.
    for (int k = 1; k + 1 < m.GetNumFrames(); ++k)
    {
        EXPECT_NEAR (s.GetFrame (k)[0] - m.GetFrame (k)[0], 10.0 * log2, 1e-3) << k;
        EXPECT_NEAR (s.GetFrame (k)[1] - m.GetFrame (k)[1], 2.0 * log2, 1e-3) << k;
        EXPECT_NEAR (s.GetFrame (k)[2] - m.GetFrame (k)[2], log2 * 40.0 * std::sqrt (0.5) / std::sqrt (20.0), 1e-3) << k;
        for (int i = 3; i < D; ++i)
            ASSERT_NEAR (s.GetFrame (k)[i], m.GetFrame (k)[i], 1e-3) << k << " " << i;
    }
}

TEST (OstinelFeatures, FeedingEndsWithFinishProcess)
{
    Instance instance (44100.0f, 1);
    const auto x = makeMusic (44100.0, 44100, 9);
    feed (*instance.library, { x }, 2048);
    ASSERT_EQ (instance->FinishProcess(), 0);
    const int frames = instance.impl().GetFrames().GetNumFrames();
    const float* pointers[1] = { x.data() };
    EXPECT_EQ (instance->Process (pointers, 2048), 3);
    EXPECT_EQ (instance->FinishProcess(), 3);
    EXPECT_EQ (instance.impl().GetFrames().GetNumFrames(), frames);
}

// Header words in big-endian order, and a round trip that gives the same bytes and bit-identical frames.
TEST (OstinelDataChunk, HeaderBytesAndByteIdenticalRoundTrip)
{
    Instance writer (44100.0f, 2);
    const auto n = static_cast<std::size_t> (44100 * 3);
    feed (*writer.library, { makeMusic (44100.0, n, 21), makeMusic (44100.0, n, 22) }, 1024);
    ASSERT_EQ (writer->FinishProcess(), 0);
    const auto chunk = chunkOf (*writer.library);
    const int frames = writer.impl().GetFrames().GetNumFrames();
    ASSERT_EQ (chunk.size(), 12u + 116u * static_cast<std::size_t> (frames));

    const unsigned char magic[] = { 0x00, 0x72, 0x6D, 0x76 };
    EXPECT_EQ (std::memcmp (chunk.data(), magic, 4), 0);
    EXPECT_EQ (wordAt (chunk, 4), 10103u);
    EXPECT_EQ (wordAt (chunk, 8), static_cast<std::uint32_t> (frames));
    // Record 0's time word is the float 2048 / 11025 bit for bit.
    const float time0 = 2048.0f / 11025.0f;
    std::uint32_t bits = 0;
    std::memcpy (&bits, &time0, 4);
    EXPECT_EQ (wordAt (chunk, 12 + 4 * 28), bits);

    Instance reader (44100.0f, 2);
    ASSERT_EQ (reader->SetDataChunk (chunk.data(), static_cast<unsigned> (chunk.size())), 0);
    EXPECT_EQ (chunkOf (*reader.library), chunk);
    const auto& a = writer.impl().GetFrames();
    const auto& b = reader.impl().GetFrames();
    ASSERT_EQ (b.GetNumFrames(), frames);
    for (int k = 0; k < frames; ++k)
    {
        ASSERT_EQ (std::memcmp (a.GetFrame (k), b.GetFrame (k), sizeof (float) * D), 0);
        ASSERT_EQ (a.GetTime (k), b.GetTime (k));
    }
}

TEST (OstinelDataChunk, RejectionTable)
{
    Instance writer (22050.0f, 1);
    feed (*writer.library, { makeMusic (22050.0, 22050, 31) }, 1024);
    ASSERT_EQ (writer->FinishProcess(), 0);
    const auto good = chunkOf (*writer.library);

    auto changed = [&] (std::size_t byte) {
        auto bytes = good;
        bytes[byte] ^= 0x01;
        return bytes;
    };
    auto header = [] (std::uint32_t magic, std::uint32_t version, std::uint32_t n, std::size_t totalSize) {
        std::vector<unsigned char> bytes (totalSize, 0);
        const std::uint32_t words[3] = { magic, version, n };
        for (std::size_t w = 0; w < 3 && 4 * w + 4 <= totalSize; ++w)
            for (std::size_t b = 0; b < 4; ++b)
                bytes[4 * w + b] = static_cast<unsigned char> (words[w] >> (24 - 8 * b));
        return bytes;
    };
    const std::vector<unsigned char> truncated (good.begin(), good.end() - 1);
    auto padded = good;
    padded.push_back (0);
    auto otherVersion = good;
    otherVersion[5] = 0x55;

    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        int code;
    };
    const Case cases[] = {
        { "as written", good, 0 },
        { "other version", otherVersion, 0 },
        { "magic byte 0", changed (0), 6 },
        { "magic byte 1", changed (1), 6 },
        { "magic byte 2", changed (2), 6 },
        { "magic byte 3", changed (3), 6 },
        { "last byte cut", truncated, 6 },
        { "one byte added", padded, 6 },
        { "empty", {}, 6 },
        { "11 bytes", header (0x726D76, 10103, 0, 11), 6 },
        { "no frames", header (0x726D76, 10103, 0, 12), 0 },
        { "one frame announced, none given", header (0x726D76, 10103, 1, 12), 6 },
        { "one frame", header (0x726D76, 10103, 1, 128), 0 },
        { "one frame of 27 values", header (0x726D76, 10103, 1, 124), 6 },
        { "negative count", header (0x726D76, 10103, 0xFFFFFFFFu, 12), 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Instance reader (22050.0f, 1);
        const int code = reader->SetDataChunk (c.bytes.empty() ? nullptr : c.bytes.data(), static_cast<unsigned> (c.bytes.size()));
        EXPECT_EQ (code, c.code);
        if (code == 0)
        {
            EXPECT_EQ (reader->GetDataChunkSize(), static_cast<std::int64_t> (c.bytes.size()));
            // Too little material for an analysis, but features are there.
            EXPECT_EQ (reader->Analyse (nullptr, false, 0), 5);
        }
        else
        {
            EXPECT_EQ (reader->GetDataChunkSize(), 0);
            EXPECT_EQ (reader->Analyse (nullptr, false, 0), 4);
        }
    }
}

// The reader keeps the version word without judging it, a chunk read into an instance that already
// holds frames lands after them, and once frames were restored no audio is taken, even after a damaged
// chunk was refused.
TEST (OstinelDataChunk, VersionIsKeptAndChunksAppend)
{
    Instance writer (22050.0f, 1);
    feed (*writer.library, { makeMusic (22050.0, 22050, 41) }, 1024);
    ASSERT_EQ (writer->FinishProcess(), 0);
    auto chunk = chunkOf (*writer.library);
    const int frames = writer.impl().GetFrames().GetNumFrames();
    chunk[4] = 0x7F;

    Instance reader (22050.0f, 1);
    EXPECT_EQ (reader.impl().GetChunkVersion(), 10103);
    ASSERT_EQ (reader->SetDataChunk (chunk.data(), static_cast<unsigned> (chunk.size())), 0);
    EXPECT_EQ (reader.impl().GetChunkVersion(), static_cast<int> (0x7F002777));
    ASSERT_EQ (reader->SetDataChunk (chunk.data(), static_cast<unsigned> (chunk.size())), 0);
    ASSERT_EQ (reader.impl().GetFrames().GetNumFrames(), 2 * frames);
    EXPECT_EQ (reader.impl().GetFrames().GetTime (frames), writer.impl().GetFrames().GetTime (0));
    EXPECT_EQ (reader->GetDataChunkSize(), 12 + 2 * (static_cast<std::int64_t> (chunk.size()) - 12));

    // Features restored from a chunk end the feeding: audio would restart the frame clock.
    const auto x = makeMusic (22050.0, 4096, 1);
    const float* pointers[1] = { x.data() };
    EXPECT_EQ (reader->Process (pointers, 4096), 3);
    EXPECT_EQ (reader->FinishProcess(), 3);
    EXPECT_EQ (reader.impl().GetFrames().GetNumFrames(), 2 * frames);

    // A damaged chunk read next leaves the features unready, but the restored frames stay: audio still
    // may not follow them, and a good chunk lands after them again.
    EXPECT_EQ (reader->SetDataChunk (chunk.data(), 11), 6);
    EXPECT_EQ (reader->Process (pointers, 4096), 3);
    EXPECT_EQ (reader->FinishProcess(), 3);
    EXPECT_EQ (reader.impl().GetFrames().GetNumFrames(), 2 * frames);
    ASSERT_EQ (reader->SetDataChunk (chunk.data(), static_cast<unsigned> (chunk.size())), 0);
    EXPECT_EQ (reader.impl().GetFrames().GetNumFrames(), 3 * frames);
}
