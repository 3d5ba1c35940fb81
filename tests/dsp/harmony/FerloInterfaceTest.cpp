/*
 * Exercises the recogniser behind FerloIf through its public calls: creation, setters, feeding
 * audio, decoding, and saving or loading its analysis as a byte chunk. Helpers synthesise chords
 * or write chunks by hand, and the tests compare returned codes, decoded entries and raw bytes.
 * Data reaches an instance either through Process and FinishProcess or through SetDataChunk.
 * Either way SetBeatGrid must follow, with a grid or null, before GetResult or GetChords yields
 * entries. The int codes are part of the contract checked here, so a changed code breaks these
 * tests even when the behaviour stays the same.
 */
#include "dsp/harmony/CFerlo.h"
#include "dsp/harmony/FerloIf.h"

#include "BeatGridStub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

struct FerloDeleter
{
    // DestroyInstance nulls the pointer passed to it. Here that is the by-value parameter, so only
    // this local copy is changed.
    void operator() (FerloIf* instance) const { FerloIf::DestroyInstance (instance); }
};
using FerloPtr = std::unique_ptr<FerloIf, FerloDeleter>;

struct ResultDeleter
{
    void operator() (FerloResultIf* result) const { FerloResultIf::DestroyInstance (result); }
};
using ResultPtr = std::unique_ptr<FerloResultIf, ResultDeleter>;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A refused creation is
// therefore recorded, but the caller still gets a FerloPtr, holding null, and would go on to
// dereference it.
FerloPtr createFerlo (float sampleRate, int fileSizeInFrames, int numChannels)
{
    FerloIf* instance = nullptr;
    EXPECT_EQ (FerloIf::CreateInstance (instance, sampleRate, fileSizeInFrames, numChannels), 0);
    return FerloPtr (instance);
}

ResultPtr createResult()
{
    FerloResultIf* result = nullptr;
    EXPECT_TRUE (FerloResultIf::CreateInstance (result));
    return ResultPtr (result);
}

/** Chords of harmonic tones (six partials at 1/h) with 10 ms fades; each chord is a list of MIDI notes. */
std::vector<float> renderChords (const std::vector<std::vector<int>>& chords, double secondsPerChord, double sampleRate)
{
    // Truncated to whole frames, so the output length is an exact multiple of this: 2 s at 22050
    // Hz gives 44100 frames per chord.
    const auto framesPerChord = static_cast<size_t> (secondsPerChord * sampleRate);
    // The inner cast drops the fraction: 0.01 * 22050 = 220.5 becomes a ramp of 220 frames.
    const auto fade = static_cast<double> (static_cast<size_t> (0.01 * sampleRate));
    std::vector<float> out (framesPerChord * chords.size(), 0.f);
    for (size_t c = 0; c < chords.size(); ++c)
        for (const int note : chords[c])
        {
            // Equal temperament around note 69 at 440 Hz: note 60 lies nine semitones lower, at
            // about 261.6 Hz.
            const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            // Partials at or above half the sample rate are skipped, since they would alias to
            // unrelated pitches.
            for (int h = 1; h <= 6 && f0 * h < sampleRate / 2; ++h)
                for (size_t n = 0; n < framesPerChord; ++n)
                {
                    // The smallest of the three terms wins: 0 at n = 0, 1 from n = 220 onwards,
                    // and back to 1/220 on the chord's last frame. The ramps prevent clicks where
                    // chords meet.
                    const double gain = std::min ({ 1.0, static_cast<double> (n) / fade, static_cast<double> (framesPerChord - n) / fade });
                    // Notes and partials add up in the same frames. One note peaks at no more than
                    // 0.08 * (1 + 1/2 + ... + 1/6) = 0.196, so four notes stay below 0.79 and
                    // never clip.
                    out[c * framesPerChord + n] += static_cast<float> (0.08 * gain / h * std::sin (2.0 * pi * f0 * h * static_cast<double> (n) / sampleRate));
                }
        }
    return out;
}

// Sends the signal in consecutive blocks, the last one shorter: 176400 frames make 172 blocks of
// 1024 and one of 272. Keep blockFrames within 1 to 16384, as Process refuses larger blocks and a
// step of 0 would never end. A failing ASSERT leaves only this function, not the calling test.
void feed (FerloIf& ferlo, std::vector<float>& mono, int blockFrames = 1024)
{
    const auto length = static_cast<int> (mono.size());
    float* channels[1] {};
    for (int start = 0; start < length; start += blockFrames)
    {
        channels[0] = mono.data() + start;
        ASSERT_EQ (ferlo.Process (channels, std::min (blockFrames, length - start)), 0);
    }
}

// Plain copy of the compared parts of a result entry, so it stays usable after the result object
// is destroyed.
struct Entry
{
    float time;
    int root;
    int type;
    float score;
};

// Creates a new result on each call because GetResult appends to what the result already holds;
// reusing one would double the entries.
std::vector<Entry> entriesOf (FerloIf& ferlo, bool merge = true)
{
    auto result = createResult();
    EXPECT_EQ (ferlo.GetResult (result.get(), merge), 0);
    std::vector<Entry> entries;
    for (int i = 0; i < result->GetNumEntries(); ++i)
    {
        const auto entry = result->GetEntry (i);
        entries.push_back ({ entry->startTime, entry->chord.getRootIndex(), entry->chord.getTypeIndex(), entry->score });
    }
    return entries;
}

// GetDataChunk receives no length, so the buffer has to be sized from GetDataChunkSize first. The
// instance must not change between the two calls.
std::vector<unsigned char> chunkOf (FerloIf& ferlo)
{
    std::vector<unsigned char> bytes (static_cast<size_t> (ferlo.GetDataChunkSize()));
    ferlo.GetDataChunk (bytes.data());
    return bytes;
}

// Stores a word most significant byte first, whatever the host's byte order: 10402 is 0x28A2 and
// becomes 00 00 28 A2. The index counts 32-bit words, not bytes, and the vector must already be
// long enough, as nothing is checked or grown.
void putWord (std::vector<unsigned char>& bytes, size_t wordIndex, std::uint32_t word)
{
    bytes[wordIndex * 4] = static_cast<unsigned char> (word >> 24);
    bytes[wordIndex * 4 + 1] = static_cast<unsigned char> (word >> 16);
    bytes[wordIndex * 4 + 2] = static_cast<unsigned char> (word >> 8);
    bytes[wordIndex * 4 + 3] = static_cast<unsigned char> (word);
}

// Copies the bit pattern rather than converting the value, so NaN and infinity can be written too.
// 440 is 0x43DC0000 and is stored as 43 DC 00 00.
void putFloat (std::vector<unsigned char>& bytes, size_t wordIndex, float value)
{
    std::uint32_t word = 0;
    std::memcpy (&word, &value, 4);
    putWord (bytes, wordIndex, word);
}

/** A chunk of n frames with P = p (3 bins per semitone from C3) and B = b (one per semitone from C2), the axes
    repeating after ten octaves: a C major triad in the treble and C in the bass on every frame, tuning 440 Hz. */
std::vector<unsigned char> chunkWithDimensions (int p, int b, int n)
{
    // Six header words (24 bytes), then n frames of one time, p treble and b bass values, then
    // both frequency axes. For p = 36, b = 12, n = 3 that is 24 + 4 * (3 * 49 + 48) = 804 bytes.
    // Widening n first keeps the product out of 32-bit int.
    std::vector<unsigned char> chunk (static_cast<size_t> (24 + 4 * (static_cast<std::int64_t> (n) * (1 + p + b) + p + b)));
    putWord (chunk, 0, 0x726D76u);
    putWord (chunk, 1, 10402);
    putWord (chunk, 2, static_cast<std::uint32_t> (p));
    putWord (chunk, 3, static_cast<std::uint32_t> (b));
    putWord (chunk, 4, static_cast<std::uint32_t> (n));
    putFloat (chunk, 5, 440.f);
    // The first word after the header; from here on the cursor advances with each value, so the
    // write order below is the file layout.
    size_t word = 6;
    for (int k = 0; k < n; ++k)
    {
        putFloat (chunk, word++, static_cast<float> (512 * k) / 11025.f);
        // At three bins per semitone, E is 4 * 3 = 12 bins above C and G is 7 * 3 = 21.
        for (int i = 0; i < p; ++i)
            putFloat (chunk, word++, (i == 0 || i == 12 || i == 21) ? 1.f : 0.f); // C, E, G
        for (int i = 0; i < b; ++i)
            putFloat (chunk, word++, i == 0 ? 1.f : 0.f);
    }
    // The wrap keeps wide axes finite. Without it, bin 65535 would need 2 to the power 1820, which
    // overflows to infinity, and a chunk with an infinite axis value is refused.
    for (int i = 0; i < p; ++i)
        putFloat (chunk, word++, static_cast<float> (130.81278 * std::pow (2.0, (i % 360) / 36.0)));
    for (int i = 0; i < b; ++i)
        putFloat (chunk, word++, static_cast<float> (65.40639 * std::pow (2.0, (i % 120) / 12.0)));
    // Ties the size formula to the loops: a field added to only one of them shows up here.
    EXPECT_EQ (word * 4, chunk.size());
    return chunk;
}

/** A finished instance fed with a short C - Am - F - G7 progression (one chord per 2 s bar at 120 BPM). */
FerloPtr analysedProgression (float seconds = 2.f)
{
    // The first note of each chord is a low bass note (36, 45, 41, 43) and the other three form
    // the treble. Only the last chord holds a seventh, F (65) over G.
    auto song = renderChords ({ { 36, 60, 64, 67 }, { 45, 60, 64, 69 }, { 41, 60, 65, 69 }, { 43, 59, 62, 65 } }, seconds, 22050.0);
    auto ferlo = createFerlo (22050.f, static_cast<int> (song.size()), 1);
    feed (*ferlo, song);
    // Leaves the instance finished but not decoded; callers still have to set a beat grid before
    // asking for entries.
    EXPECT_EQ (ferlo->FinishProcess(), 0);
    return ferlo;
}

// The first beat is at 0, so the last one is at (count - 1) * seconds: 16 beats of 0.5 s end at
// 7.5 s.
std::vector<float> beatsEvery (float seconds, int count)
{
    std::vector<float> beats;
    for (int b = 0; b < count; ++b)
        beats.push_back (static_cast<float> (b) * seconds);
    return beats;
}
} // namespace

TEST (FerloInterface, CreationVersionAndBuildDate)
{
    struct Case
    {
        float rate;
        int size;
        int channels;
        int expected;
    };
    // Code 2 answers a rate that is zero, negative or infinite, and a size or channel count of
    // zero. The last row shows that a single frame at 8000 Hz is enough to be accepted.
    for (const Case c : { Case { 44100.f, 44100, 2, 0 }, Case { 0.f, 44100, 2, 2 }, Case { 44100.f, 0, 2, 2 }, Case { 44100.f, 44100, 0, 2 },
                          Case { -1.f, 1, 1, 2 }, Case { std::numeric_limits<float>::infinity(), 1, 1, 2 }, Case { 8000.f, 1, 1, 0 } })
    {
        // A non-null marker that is never dereferenced. It separates "refused, pointer untouched"
        // from "destroyed, pointer set to null", which starting from null could not do.
        auto* const sentinel = reinterpret_cast<FerloIf*> (0x20);
        FerloIf* instance = sentinel;
        EXPECT_EQ (FerloIf::CreateInstance (instance, c.rate, c.size, c.channels), c.expected) << c.rate << " " << c.size << " " << c.channels;
        if (c.expected == 0)
            FerloIf::DestroyInstance (instance);
        EXPECT_EQ (instance, c.expected == 0 ? nullptr : sentinel);
    }
    // Destroying a null pointer has to be harmless.
    FerloIf* none = nullptr;
    FerloIf::DestroyInstance (none);

    std::string joined;
    for (int part = 0; part < 4; ++part)
        joined += (part > 0 ? "." : "") + std::to_string (FerloIf::GetVersion (part));
    EXPECT_EQ (joined, "1.4.2.27672");
    // Parts outside 0 to 3 give 0 instead of an error.
    EXPECT_EQ (FerloIf::GetVersion (4), 0);
    EXPECT_EQ (FerloIf::GetVersion (-1), 0);
    EXPECT_EQ (FerloIf::GetBuildDate(), "Jun 17 2021");
}

TEST (FerloInterface, SetterCodes)
{
    auto ferlo = createFerlo (44100.f, 44100, 1);
    // The lambdas capture nothing, so they convert to plain function pointers and each row can
    // hold its own call.
    struct Case
    {
        const char* name;
        int (*call) (FerloIf&);
        int expected;
    };
    const Case cases[] {
        { "tuning 440", [] (FerloIf& f) { return f.SetTuningFrequency (440.f); }, 0 },
        { "tuning 420", [] (FerloIf& f) { return f.SetTuningFrequency (420.f); }, 2 },
        { "tuning 460", [] (FerloIf& f) { return f.SetTuningFrequency (460.f); }, 2 },
        { "tuning NaN", [] (FerloIf& f) { return f.SetTuningFrequency (std::nanf ("")); }, 2 },
        { "key weight 1.5", [] (FerloIf& f) { return f.SetKey (FerloGlobals::Key (0, 0), 1.5f); }, 2 },
        { "key weight -0.1", [] (FerloIf& f) { return f.SetKey (FerloGlobals::Key (0, 0), -0.1f); }, 2 },
        { "key weight 0", [] (FerloIf& f) { return f.SetKey (FerloGlobals::Key (0, 0), 0.f); }, 0 },
        { "key weight 0.038", [] (FerloIf& f) { return f.SetKey (FerloGlobals::Key (9, 1), 0.038f); }, 0 },
        { "bass weight 1.1", [] (FerloIf& f) { return f.SetBassWeight (1.1f); }, 2 },
        { "bass weight 0.35", [] (FerloIf& f) { return f.SetBassWeight (0.35f); }, 0 },
        { "mode 2", [] (FerloIf& f) { return f.SetMode (2); }, 2 },
        { "mode -1", [] (FerloIf& f) { return f.SetMode (-1); }, 2 },
        { "mode 3", [] (FerloIf& f) { return f.SetMode (3); }, 2 },
        { "mode 0", [] (FerloIf& f) { return f.SetMode (0); }, 0 },
        { "dictionary null", [] (FerloIf& f) { return f.SetDictionary (nullptr); }, 2 },
    };
    // All rows act on the same instance in table order. The mode check afterwards relies on "mode
    // 0" being the last accepted mode and on the refused null dictionary leaving the mode alone.
    for (const auto& c : cases)
        EXPECT_EQ (c.call (*ferlo), c.expected) << c.name;
    EXPECT_EQ (ferlo->GetMode(), 0);

    FerloDictionary dictionary;
    dictionary.AddChord (FerloGlobals::Chord (0, 1), 1.f);
    EXPECT_EQ (ferlo->SetDictionary (&dictionary), 0);
    // Setting a dictionary switches to mode 2 by itself, although SetMode refuses a direct request
    // for 2.
    EXPECT_EQ (ferlo->GetMode(), 2);
    EXPECT_EQ (dictionary.GetNumChords(), 1); // the caller's dictionary stays as it was
}

// Walks one instance through its life, so the order of the lines matters: before feeding, while
// feeding, finished, then decoded. Code 5 means the analysis is not finished, 6 that nothing has
// been decoded, 3 that audio input is closed, and 2 a bad argument.
TEST (FerloInterface, StateTable)
{
    auto ferlo = createFerlo (22050.f, 22050, 1);
    // One frame more than Process accepts, so both sides of the 16384 limit can be tried with a
    // buffer that really has that length.
    std::vector<float> block (16385, 0.1f);
    float* channels[1] { block.data() };
    float tuning = -1.f;
    auto result = createResult();

    EXPECT_EQ (ferlo->SetBeatGrid (nullptr), 5);
    EXPECT_EQ (ferlo->GetResult (result.get(), true), 6);
    EXPECT_EQ (ferlo->GetTuningFrequency (&tuning), 5);
    // The failed call must not write to its output, so the marker value survives.
    EXPECT_EQ (tuning, -1.f);
    EXPECT_EQ (ferlo->GetDataChunkSize(), 0);
    EXPECT_EQ (ferlo->Process (channels, 16385), 2);
    EXPECT_EQ (ferlo->Process (channels, -1), 2);
    EXPECT_EQ (ferlo->Process (nullptr, 10), 2);
    // Zero frames is a valid block that does nothing harmful to the state; only a negative count
    // is refused.
    EXPECT_EQ (ferlo->Process (channels, 0), 0);
    EXPECT_EQ (ferlo->Process (channels, 16384), 0);
    EXPECT_EQ (ferlo->FinishProcess(), 0);
    EXPECT_EQ (ferlo->Process (channels, 10), 3);
    EXPECT_EQ (ferlo->FinishProcess(), 3);
    EXPECT_EQ (ferlo->GetTuningFrequency (&tuning), 0);
    EXPECT_GT (tuning, 427.f);
    EXPECT_EQ (ferlo->GetTuningFrequency (nullptr), 2);
    // Finishing alone is not enough: the code stays 6 until SetBeatGrid has run, and a null grid
    // counts as a valid choice.
    EXPECT_EQ (ferlo->GetResult (result.get(), true), 6);
    EXPECT_GT (ferlo->GetDataChunkSize(), 0);
    EXPECT_EQ (ferlo->SetBeatGrid (nullptr), 0);
    EXPECT_EQ (ferlo->GetResult (result.get(), true), 0);
    const int once = result->GetNumEntries();
    EXPECT_GT (once, 0);
    EXPECT_EQ (ferlo->GetResult (result.get(), true), 0);
    EXPECT_EQ (result->GetNumEntries(), 2 * once); // appended again

    // A well-formed implementation of the interface that did not come from
    // FerloResultIf::CreateInstance. GetResult refuses it with the same code as null, so callers
    // cannot supply their own result class.
    struct OtherResult final : FerloResultIf
    {
        int GetNumEntries() override { return 0; }
        std::unique_ptr<FerloResultEntry> GetEntry (int) override { return nullptr; }
        std::vector<std::unique_ptr<FerloResultEntry>> GetAlternatives (int) override { return {}; }
    } other;
    EXPECT_EQ (ferlo->GetResult (&other, true), 2);
    EXPECT_EQ (ferlo->GetResult (nullptr, true), 2);
}

TEST (FerloInterface, ProgressionWithTrueBeats)
{
    // C - Am - F - G7, one chord per bar of four beats at 120 BPM, beats given as the grid.
    auto ferlo = analysedProgression();
    ASSERT_EQ (ferlo->SetKey (FerloGlobals::Key (0, 0), 0.038f), 0);
    const BeatGridStub grid (beatsEvery (0.5f, 16));
    // SetBeatGrid takes a non-const pointer, hence the cast on the const stub.
    ASSERT_EQ (ferlo->SetBeatGrid (const_cast<BeatGridStub*> (&grid)), 0);
    const auto entries = entriesOf (*ferlo);
    // Merging is on by default, so sixteen beats come back as four entries, one per chord.
    ASSERT_EQ (entries.size(), 4u);
    const int roots[4] { 0, 9, 5, 7 };
    // C and F share type 1 (major), A has type 2 (minor) and G has type 7 (the seventh chord).
    const int types[4] { 1, 2, 1, 7 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (entries[i].root, roots[i]) << i;
        EXPECT_EQ (entries[i].type, types[i]) << i;
        // Exact comparison works because the beats are multiples of 0.5 and the expected times 0,
        // 2, 4 and 6 have exact float values.
        EXPECT_EQ (entries[i].time, 2.f * static_cast<float> (i)) << i;
        EXPECT_GT (entries[i].score, 0.f);
    }
}

TEST (FerloInterface, ChunkSizeHeaderAndRoundTrip)
{
    auto first = analysedProgression (1.f);
    // The frame count is not part of the interface, so the test reaches into the concrete class.
    // The reference form of dynamic_cast throws if the instance is of another type.
    const auto& frontEnd = dynamic_cast<CFerlo&> (*first).getFrontEnd();
    const int n = frontEnd.GetPitchSeries().GetNumFrames();
    // With 256 treble and 112 bass bins, the header and axes take 24 + 4 * 368 = 1496 bytes and
    // each frame 4 * (1 + 256 + 112) = 1476.
    ASSERT_EQ (first->GetDataChunkSize(), 1496 + 1476 * static_cast<std::int64_t> (n));
    const auto bytes = chunkOf (*first);
    const unsigned char header[8] { 0x00, 0x72, 0x6D, 0x76, 0x00, 0x00, 0x28, 0xA2 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (bytes[static_cast<size_t> (i)], header[i]) << i;

    const BeatGridStub grid (beatsEvery (0.5f, 8));
    // A tuning set by hand, so that finding 441 in the second instance shows it came from the
    // chunk. The chunk is read again afterwards because the earlier bytes hold the previous
    // tuning.
    ASSERT_EQ (first->SetTuningFrequency (441.f), 0);
    ASSERT_EQ (first->SetBeatGrid (const_cast<BeatGridStub*> (&grid)), 0);
    const auto firstBytes = chunkOf (*first);

    // Created with another rate, size and channel count on purpose: the chunk must load regardless
    // of these.
    auto second = createFerlo (44100.f, 1000, 2);
    ASSERT_EQ (second->SetDataChunk (firstBytes.data(), static_cast<unsigned> (firstBytes.size())), 0);
    EXPECT_EQ (chunkOf (*second), firstBytes);
    float tuning = 0.f;
    ASSERT_EQ (second->GetTuningFrequency (&tuning), 0);
    EXPECT_EQ (tuning, 441.f);
    // The chunk holds frames, axes and tuning but no beats, so the grid has to be given again
    // before decoding.
    ASSERT_EQ (second->SetBeatGrid (const_cast<BeatGridStub*> (&grid)), 0);
    const auto a = entriesOf (*first), b = entriesOf (*second);
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].time, b[i].time);
        EXPECT_EQ (a[i].root, b[i].root);
        EXPECT_EQ (a[i].type, b[i].type);
        // Scores must match exactly, not just closely, since both instances decode the same stored
        // floats.
        EXPECT_EQ (a[i].score, b[i].score);
    }

    // A chunk replaces the series of an instance that was fed audio.
    auto fed = analysedProgression (0.5f);
    ASSERT_EQ (fed->SetDataChunk (firstBytes.data(), static_cast<unsigned> (firstBytes.size())), 0);
    EXPECT_EQ (chunkOf (*fed), firstBytes);
}

TEST (FerloInterface, DamagedChunksAreRefused)
{
    auto source = analysedProgression (0.5f);
    const auto good = chunkOf (*source);
    const size_t n = static_cast<size_t> (dynamic_cast<CFerlo&> (*source).getFrontEnd().GetPitchSeries().GetNumFrames());
    // Word index of the first axis value: six header words plus 369 words per frame. The bass axis
    // starts 256 words later.
    const size_t axisWord = 6 + n * (1 + 256 + 112);

    struct Case
    {
        const char* name;
        // The chunk is passed by value, so each row damages its own copy and the good one stays
        // intact. The second argument is the axis index, used only by the axis rows.
        std::vector<unsigned char> (*damage) (std::vector<unsigned char>, size_t);
    };
    // Sizes must match the header exactly, and axis values must be finite and above zero. In the
    // overflow row the implied size is about 2 to the power 65 bytes, beyond 64-bit arithmetic. "N
    // one more" recovers the true count as (size - 1496) / 1476 and adds one, so the header
    // promises a frame that is not there.
    const Case cases[] {
        { "magic byte 0", [] (std::vector<unsigned char> c, size_t) { c[0] ^= 1; return c; } },
        { "magic byte 1", [] (std::vector<unsigned char> c, size_t) { c[1] ^= 1; return c; } },
        { "magic byte 2", [] (std::vector<unsigned char> c, size_t) { c[2] ^= 0x80; return c; } },
        { "magic byte 3", [] (std::vector<unsigned char> c, size_t) { c[3] = 0; return c; } },
        { "last byte cut", [] (std::vector<unsigned char> c, size_t) { c.pop_back(); return c; } },
        { "byte added", [] (std::vector<unsigned char> c, size_t) { c.push_back (0); return c; } },
        { "23 bytes", [] (std::vector<unsigned char> c, size_t) { c.resize (23); return c; } },
        { "empty", [] (std::vector<unsigned char>, size_t) { return std::vector<unsigned char>(); } },
        { "negative N", [] (std::vector<unsigned char> c, size_t) { putWord (c, 4, 0xFFFFFFFFu); return c; } },
        { "negative P", [] (std::vector<unsigned char> c, size_t) { putWord (c, 2, 0xFFFFFF00u); return c; } },
        { "negative B", [] (std::vector<unsigned char> c, size_t) { putWord (c, 3, 0x80000000u); return c; } },
        { "zero P", [] (std::vector<unsigned char> c, size_t) { putWord (c, 2, 0); return c; } },
        { "overflowing size", [] (std::vector<unsigned char> c, size_t) { putWord (c, 2, 0x7FFFFFFFu); putWord (c, 3, 0x7FFFFFFFu); putWord (c, 4, 0x7FFFFFFFu); return c; } },
        { "N one more", [] (std::vector<unsigned char> c, size_t) { putWord (c, 4, static_cast<std::uint32_t> ((c.size() - 24 - 4 * 368) / (4 * 369) + 1)); return c; } },
        { "pitch axis NaN", [] (std::vector<unsigned char> c, size_t axis) { putFloat (c, axis, std::nanf ("")); return c; } },
        { "pitch axis 0", [] (std::vector<unsigned char> c, size_t axis) { putFloat (c, axis + 10, 0.f); return c; } },
        { "bass axis negative", [] (std::vector<unsigned char> c, size_t axis) { putFloat (c, axis + 256 + 5, -220.f); return c; } },
        { "bass axis infinite", [] (std::vector<unsigned char> c, size_t axis) { putFloat (c, axis + 256 + 111, std::numeric_limits<float>::infinity()); return c; } },
    };
    for (const auto& c : cases)
    {
        auto fresh = createFerlo (44100.f, 44100, 1);
        const auto damaged = c.damage (good, axisWord);
        // The empty row is passed as a null pointer with length 0, covering both at once.
        EXPECT_EQ (fresh->SetDataChunk (damaged.empty() ? nullptr : damaged.data(), static_cast<unsigned> (damaged.size())), 7) << c.name;
        // Code 5 and size 0 show that the refused chunk left the new instance as if nothing had
        // been loaded.
        EXPECT_EQ (fresh->SetBeatGrid (nullptr), 5) << c.name;
        EXPECT_EQ (fresh->GetDataChunkSize(), 0) << c.name;
    }

    // A refused chunk leaves a finished instance as it was.
    auto damaged = good;
    damaged.pop_back();
    EXPECT_EQ (source->SetDataChunk (damaged.data(), static_cast<unsigned> (damaged.size())), 7);
    EXPECT_EQ (chunkOf (*source), good);
}

TEST (FerloInterface, AcceptedVariantsOfChunks)
{
    auto source = analysedProgression (0.5f);
    const auto good = chunkOf (*source);

    // Another version word reads back.
    auto otherVersion = good;
    // Word 1 is the version; it is read past, not compared, so 999 loads like 10402.
    putWord (otherVersion, 1, 999);
    auto reader = createFerlo (44100.f, 44100, 1);
    EXPECT_EQ (reader->SetDataChunk (otherVersion.data(), static_cast<unsigned> (otherVersion.size())), 0);

    // An out-of-range tuning is ignored: a fresh instance keeps "no tuning" (0) and still decodes (at 440 Hz).
    auto badTuning = good;
    putFloat (badTuning, 5, 500.f);
    auto fresh = createFerlo (44100.f, 44100, 1);
    ASSERT_EQ (fresh->SetDataChunk (badTuning.data(), static_cast<unsigned> (badTuning.size())), 0);
    float tuning = -1.f;
    ASSERT_EQ (fresh->GetTuningFrequency (&tuning), 0);
    EXPECT_EQ (tuning, 0.f);
    ASSERT_EQ (fresh->SetBeatGrid (nullptr), 0);
    for (const auto& entry : entriesOf (*fresh))
    {
        EXPECT_TRUE (std::isfinite (entry.score));
        EXPECT_GE (entry.root, 0);
    }
    // ... and an instance with a tuning keeps its own.
    ASSERT_EQ (reader->SetTuningFrequency (445.f), 0);
    ASSERT_EQ (reader->SetDataChunk (badTuning.data(), static_cast<unsigned> (badTuning.size())), 0);
    ASSERT_EQ (reader->GetTuningFrequency (&tuning), 0);
    EXPECT_EQ (tuning, 445.f);

    // N = 0: accepted, decodes to nothing.
    std::vector<unsigned char> empty (good.begin(), good.begin() + 24);
    putWord (empty, 4, 0);
    // Joins the 24 header bytes directly to the 368 axis values at the end of the good chunk,
    // leaving out all frames.
    empty.insert (empty.end(), good.end() - 4 * 368, good.end());
    auto none = createFerlo (44100.f, 44100, 1);
    ASSERT_EQ (none->SetDataChunk (empty.data(), static_cast<unsigned> (empty.size())), 0);
    // Even without frames the header and axes are kept: 24 + 4 * 368 = 1496.
    EXPECT_EQ (none->GetDataChunkSize(), 1496);
    ASSERT_EQ (none->SetBeatGrid (nullptr), 0);
    EXPECT_TRUE (entriesOf (*none).empty());
}

TEST (FerloInterface, ChunkWithOtherDimensionsIsReadWithItsOwn)
{
    // P = 36 (one octave from C3 at 3 bins per semitone) and B = 12, three frames: a C major triad in
    // the treble and C in the bass.
    const auto chunk = chunkWithDimensions (36, 12, 3);

    auto ferlo = createFerlo (44100.f, 44100, 1);
    ASSERT_EQ (ferlo->SetDataChunk (chunk.data(), static_cast<unsigned> (chunk.size())), 0);
    // 804 bytes, which can only come out if the instance took 36 and 12 from the header instead of
    // its usual 256 and 112.
    EXPECT_EQ (ferlo->GetDataChunkSize(), static_cast<std::int64_t> (chunk.size()));
    EXPECT_EQ (chunkOf (*ferlo), chunk);
    ASSERT_EQ (ferlo->SetBeatGrid (nullptr), 0);
    const auto entries = entriesOf (*ferlo);
    // The three frames are identical, so they give a single entry.
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].root, 0);
    EXPECT_EQ (entries[0].type, 1);
}

TEST (FerloInterface, ChunkTakesMemoryForTheFramesItHolds)
{
    // Reading must not reserve frames beyond those of the chunk: with few but long frames, 108 spare frames
    // of P + B values each would cost many times the chunk itself.
    struct Case
    {
        int p;
        int b;
        int n;
    };
    // Covers the usual size, a small one, one very wide frame, a bass wider than the treble, and
    // no frames. For 65536 by 1, 108 spare frames would take about 28 MB against a chunk of about
    // 0.5 MB.
    for (const Case c : { Case { 256, 112, 40 }, Case { 36, 12, 3 }, Case { 65536, 1, 1 }, Case { 1, 4096, 2 }, Case { 36, 12, 0 } })
    {
        const auto chunk = chunkWithDimensions (c.p, c.b, c.n);
        auto ferlo = createFerlo (44100.f, 44100, 1);
        ASSERT_EQ (ferlo->SetDataChunk (chunk.data(), static_cast<unsigned> (chunk.size())), 0) << c.p << " " << c.b << " " << c.n;
        const auto& frontEnd = dynamic_cast<CFerlo&> (*ferlo).getFrontEnd();
        for (const auto* series : { &frontEnd.GetPitchSeries(), &frontEnd.GetBassSeries() })
        {
            EXPECT_EQ (series->GetNumFrames(), c.n) << c.p << " " << c.b << " " << c.n;
            // One frame of slack is allowed, which also covers a store that keeps room for one
            // frame when n is 0.
            EXPECT_LE (series->GetCapacity(), c.n + 1) << c.p << " " << c.b << " " << c.n;
        }
        EXPECT_EQ (chunkOf (*ferlo), chunk) << c.p << " " << c.b << " " << c.n;
    }
}

TEST (FerloInterface, ChordsWithoutAlternativesAreTheResultsEntries)
{
    // GetChords gives GetResult's entries bit for bit (times, chords, scores), with or without merging and a
    // beat grid, and leaves every list of alternatives empty.
    auto ferlo = analysedProgression();
    ASSERT_EQ (ferlo->SetKey (FerloGlobals::Key (0, 0), 0.038f), 0);
    const BeatGridStub grid (beatsEvery (0.5f, 16));
    for (const bool withGrid : { true, false })
    {
        // Setting the grid again on the same instance decodes anew, so the second pass compares
        // results without a grid rather than leftovers from the first.
        ASSERT_EQ (ferlo->SetBeatGrid (withGrid ? const_cast<BeatGridStub*> (&grid) : nullptr), 0);
        for (const bool merge : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "grid " << withGrid << ", merge " << merge);
            // Both results are new in each round because entries are appended.
            auto full = createResult();
            auto chords = createResult();
            ASSERT_EQ (ferlo->GetResult (full.get(), merge), 0);
            ASSERT_EQ (ferlo->GetChords (chords.get(), merge), 0);
            ASSERT_GT (full->GetNumEntries(), 0);
            // Stops the test on a mismatch, so the loop below never asks either result for an
            // index it lacks.
            ASSERT_EQ (chords->GetNumEntries(), full->GetNumEntries());
            for (int i = 0; i < full->GetNumEntries(); ++i)
            {
                const auto expected = full->GetEntry (i);
                const auto actual = chords->GetEntry (i);
                EXPECT_EQ (actual->startTime, expected->startTime) << i;
                EXPECT_TRUE (actual->chord == expected->chord) << i;
                EXPECT_EQ (actual->score, expected->score) << i;
                EXPECT_EQ (actual->isValid, expected->isValid) << i;
                EXPECT_FALSE (full->GetAlternatives (i).empty()) << i;
                EXPECT_TRUE (chords->GetAlternatives (i).empty()) << i;
            }
        }
    }

    auto undecoded = analysedProgression (0.5f);
    auto result = createResult();
    EXPECT_EQ (undecoded->GetChords (result.get(), true), 6);
}

TEST (FerloInterface, TakenChunkIsTheWrittenOneAndEmptiesTheRecogniser)
{
    // Taking the chunk writes GetDataChunk's bytes, also when the frames fill a store large enough to be
    // given back page by page while they are written; the recogniser is then empty until a chunk is set,
    // and that chunk decodes as the recogniser did before.
    struct Case
    {
        const char* name;
        std::vector<unsigned char> chunk; // empty: the fed progression's own
    };
    // The second chunk is 1496 + 3000 * 1476 = 4429496 bytes; it replaces the fed analysis before
    // anything is decoded.
    const Case cases[] { { "fed audio", {} }, { "3000 frames", chunkWithDimensions (256, 112, 3000) } };
    const BeatGridStub grid (beatsEvery (0.5f, 16));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto ferlo = analysedProgression();
        if (! c.chunk.empty())
        {
            ASSERT_EQ (ferlo->SetDataChunk (c.chunk.data(), static_cast<unsigned> (c.chunk.size())), 0);
        }
        ASSERT_EQ (ferlo->SetBeatGrid (const_cast<BeatGridStub*> (&grid)), 0);
        // Entries and bytes have to be collected now, because taking the chunk empties the
        // instance.
        const auto before = entriesOf (*ferlo);
        const auto written = chunkOf (*ferlo);

        // Filled with a marker so that bytes TakeDataChunk fails to write are likely to show in
        // the comparison.
        std::vector<unsigned char> taken (written.size(), 0xEE);
        ferlo->TakeDataChunk (taken.data());
        ASSERT_EQ (taken, written);

        EXPECT_EQ (dynamic_cast<CFerlo&> (*ferlo).getState(), 3);
        auto result = createResult();
        float tuning = -1.f;
        std::vector<float> block (64, 0.1f);
        float* channels[1] { block.data() };
        EXPECT_EQ (ferlo->GetDataChunkSize(), 0);
        EXPECT_EQ (ferlo->GetResult (result.get(), true), 6);
        EXPECT_EQ (ferlo->GetChords (result.get(), true), 6);
        EXPECT_EQ (ferlo->SetBeatGrid (nullptr), 5);
        EXPECT_EQ (ferlo->GetTuningFrequency (&tuning), 5);
        // Emptying does not reopen audio input: Process and FinishProcess still answer 3, so only
        // a new chunk brings the instance back into use.
        EXPECT_EQ (ferlo->Process (channels, 64), 3);
        EXPECT_EQ (ferlo->FinishProcess(), 3);
        // With nothing to hand out, both calls must leave the caller's buffer alone, which the
        // unchanged 0xAB bytes show.
        std::vector<unsigned char> untouched (16, 0xAB);
        ferlo->TakeDataChunk (untouched.data());
        ferlo->GetDataChunk (untouched.data());
        EXPECT_EQ (untouched, std::vector<unsigned char> (16, 0xAB));

        // Loads the taken bytes into the emptied instance itself, proving that it can be reused
        // and that the copy is complete.
        ASSERT_EQ (ferlo->SetDataChunk (taken.data(), static_cast<unsigned> (taken.size())), 0);
        ASSERT_EQ (ferlo->SetBeatGrid (const_cast<BeatGridStub*> (&grid)), 0);
        const auto after = entriesOf (*ferlo);
        ASSERT_EQ (after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
        {
            EXPECT_EQ (after[i].time, before[i].time) << i;
            EXPECT_EQ (after[i].root, before[i].root) << i;
            EXPECT_EQ (after[i].type, before[i].type) << i;
            EXPECT_EQ (after[i].score, before[i].score) << i;
        }
        EXPECT_EQ (chunkOf (*ferlo), written);
    }
}
