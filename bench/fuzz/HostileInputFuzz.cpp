// A seeded mutation loop over the two kinds of input that come from outside: project documents and
// audio file headers. Build it with -DLIRADO_SANITIZE=ON (address and undefined-behaviour checks) and
// run it under an X display (Xvfb):
//
//   hostile_input_fuzz [documents N] [audio N] [seed S]
//   hostile_input_fuzz check FILE   (one audio file: its reader and the length accepted)
//
// LIRADO_FUZZ_DUMP=<folder> writes each audio input that gave a false success there;
// LIRADO_FUZZ_VERBOSE=1 prints each length-only change and each broken rule of a read document.
//
// Documents: a project document of the 60 s test song (beats, sections, chords, notes, bookmarks,
// view and engine state) is serialised, mutated (bytes flipped, inserted, deleted, cut; numbers
// replaced by infinities, NaN, huge or negative values; lists copied many times), compressed (one in
// eight then damaged or cut in its compressed form), read by the project reader and, when it is read,
// restored into the open song and painted once through the main view's overview and the waveform loop
// view. A read whose result breaks a rule of the reader (a time that is not finite or outside the
// song, an unsorted list, a list longer than the song allows, a number that is not finite) counts as a
// false success.
//
// Audio: small FLAC, MP3 (MPEG-1, 2 and 2.5), Ogg Vorbis and WAV files have their headers mutated
// (random bytes in the first 128 and last 64 bytes, and the length fields set to random values:
// FLAC's total samples, WAV's data and format chunk sizes, the last Ogg page's position, resealed or
// not, the frame count of an MP3 Info frame); each is opened by the framework's readers and checked
// with findPlausibleLengthInSamples, and the accepted frames are read. An accepted length beyond what the unchanged audio holds, after a change of a
// length field only, counts as a false success: the reader would pad the missing frames with silence;
// so does an Ogg Vorbis file, whatever was changed, accepted at more frames than its packets decode to.
//
// Every input is timed; one that takes more than 10 s counts as a hang, and a watchdog thread names an
// input still running after 10 s and ends the process with status 3 (an endless loop never returns to
// be timed). A crash ends the run with the sanitizer's report. The figures per kind come last, then
// "seed <s> documents <n> ... audio <n> ... crashes 0 hangs <n> false-successes <n> ... wall <t> s".
#include "TestSong.h"
#include "appearance/ColourScheme.h"
#include "appearance/Icons.h"
#include "appearance/RobotoTypefaceLookAndFeel.h"
#include "controllers/ControllerBase.h"
#include "controllers/ControllerEngine.h"
#include "controllers/ControllerHost.h"
#include "features/mainview/WaveformDrawer.h"
#include "features/mainview/WaveformOverview.h"
#include "features/waveformview/LoopViewContent.h"
#include "model/AnalysisIdentifiers.h"
#include "model/DocumentIdentifiers.h"
#include "model/File.h"
#include "model/Identifiers.h"
#include "model/Model.h"
#include "model/StateIdentifiers.h"
#include "model/StoredDocumentCheck.h"
#include "processors/PlausibleLength.h"

#include <vorbis/codec.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace
{
namespace Model = velmora::Lirado::Model;

class FuzzHost : public velmora::Lirado::ControllerHost
{
public:
    FuzzHost() { lirado::test::openTestSong (model); }

    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    juce::Component& getMainWindowComponent() override { return window; }
    Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commands; }
    juce::ThreadPool& getThreadPool() override { return pool; }
    juce::OwnedArray<velmora::Lirado::ControllerBase>& getControllers() override { return controllers; }
    juce::AudioFormatManager& getAudioFormatManager() override { return formats; }
    juce::AudioFormatManager& getReaderFormatManager() override { return formats; }
    void showMessage (const juce::String&, const juce::String&, const juce::String&) override {}
    void showQuestion (const juce::String&, const juce::String&, velmora::Function<void (bool)>, const juce::String&,
                       const juce::String&) override {}
    void showWarning (const juce::String&, const juce::String&) override {}
    void showWarningQuestion (const juce::String&, const juce::String&, velmora::Function<void (bool)>, const juce::String&,
                              const juce::String&) override {}
    void showErrorMessage (const juce::String&) override {}
    juce::UndoManager& getUndoManager() override { return undo; }
    velmora::Lirado::ControllerEngine& getControllerEngine() override { return engine; }

    struct SilentEngine : velmora::Lirado::ControllerEngine
    {
        void setPosition (juce::RelativeTime) override {}
        juce::AudioDeviceManager& getDeviceManager() override { return devices; }
        juce::AudioDeviceManager devices;
    };

    juce::UndoManager undo;
    Model::Model model { &undo };
    juce::ApplicationCommandManager commands;
    juce::Component window;
    juce::ThreadPool pool { 1 };
    juce::OwnedArray<velmora::Lirado::ControllerBase> controllers;
    juce::AudioFormatManager formats;
    SilentEngine engine;
};

constexpr double hangLimitInSeconds = 10.0;

/** Watches the input being run from another thread: an input that never returns cannot be timed by
    the loop itself, so after hangLimitInSeconds the watchdog names it and ends the process. */
class Watchdog
{
public:
    Watchdog() : thread ([this] { watch(); }) {}

    ~Watchdog()
    {
        {
            const std::lock_guard lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    void begin (const char* kind, long input)
    {
        const std::lock_guard lock (mutex);
        currentKind = kind;
        currentInput = input;
        started = std::chrono::steady_clock::now();
        running = true;
    }

    void end()
    {
        const std::lock_guard lock (mutex);
        running = false;
    }

private:
    void watch()
    {
        std::unique_lock lock (mutex);
        while (! stopping)
        {
            wake.wait_for (lock, std::chrono::milliseconds (250));
            if (running && std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count() > hangLimitInSeconds)
            {
                std::printf ("hang: %s input %ld still running after %.0f s\n", currentKind, currentInput, hangLimitInSeconds);
                std::fflush (stdout);
                std::_Exit (3);
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false, running = false;
    const char* currentKind = "";
    long currentInput = 0;
    std::chrono::steady_clock::time_point started;
    std::thread thread;
};

Watchdog* watchdog = nullptr;

struct Tally
{
    const char* kind = "";
    long inputs = 0, accepted = 0, hangs = 0, falseSuccesses = 0;
    double slowestSeconds = 0.0;

    template <typename Function>
    void time (long input, Function&& run)
    {
        const auto start = std::chrono::steady_clock::now();
        if (watchdog != nullptr)
            watchdog->begin (kind, input);
        run();
        if (watchdog != nullptr)
            watchdog->end();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        slowestSeconds = std::max (slowestSeconds, seconds);
        if (seconds > hangLimitInSeconds)
        {
            ++hangs;
            std::printf ("hang: %s input %ld took %.3f s\n", kind, input, seconds);
        }
        ++inputs;
    }
};

//==============================================================================
// Documents
juce::MemoryBlock serialise (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock compress (const juce::MemoryBlock& raw)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream gzip (compressed, 1);
        gzip.write (raw.getData(), raw.getSize());
    }
    return compressed.getMemoryBlock();
}

/** The positions of the 8-byte doubles of the stored var format (kind byte 4 before them). */
std::vector<size_t> findDoubles (const juce::MemoryBlock& raw)
{
    std::vector<size_t> positions;
    const auto* bytes = static_cast<const juce::uint8*> (raw.getData());
    for (size_t i = 1; i + 9 <= raw.getSize(); ++i)
        if (bytes[i - 1] == 9 && bytes[i] == 4)
            positions.push_back (i + 1);
    return positions;
}

void mutateDocument (juce::MemoryBlock& raw, const std::vector<size_t>& doubles, juce::Random& random)
{
    static const double specials[] = { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN(), 1.0e300, -1.0e300, -1.0, 1.0e9, 4.9e-324, 0.0 };
    const auto numMutations = 1 + random.nextInt (4);

    for (int m = 0; m < numMutations && raw.getSize() > 0; ++m)
    {
        auto* bytes = static_cast<juce::uint8*> (raw.getData());
        const auto size = raw.getSize();

        switch (random.nextInt (7))
        {
            case 0: case 1: // a number made special
                if (! doubles.empty())
                {
                    const auto at = doubles[(size_t) random.nextInt ((int) doubles.size())];
                    if (at + 8 <= size)
                    {
                        const auto value = specials[random.nextInt ((int) std::size (specials))];
                        std::memcpy (bytes + at, &value, 8);
                    }
                }
                break;
            case 2: bytes[random.nextInt ((int) size)] = (juce::uint8) random.nextInt (256); break;
            case 3: bytes[random.nextInt ((int) size)] ^= (juce::uint8) (1 << random.nextInt (8)); break;
            case 4: raw.setSize ((size_t) random.nextInt ((int) size), false); break;
            case 5:
            {
                const auto at = (size_t) random.nextInt ((int) size);
                const auto count = (size_t) juce::jmin ((int) (size - at), 1 + random.nextInt (64));
                raw.removeSection (at, count);
                break;
            }
            default:
            {
                juce::uint8 inserted[16];
                for (auto& byte : inserted)
                    byte = (juce::uint8) random.nextInt (256);
                raw.insert (inserted, (size_t) (1 + random.nextInt (16)), (size_t) random.nextInt ((int) size));
                break;
            }
        }
    }
}

/** The rule of the reader that a read document breaks, or null. */
const char* breaksTheReadersRules (const juce::ValueTree& file)
{
    const auto length = file.hasProperty (Model::DocumentIDs::length) ? (double) file[Model::DocumentIDs::length] : 0.0;
    if (! std::isfinite (length) || length < 0.0 || length > Model::StoredDocumentCheck::maximumSongLengthInSeconds)
        return "length";

    const auto end = length > 0.0 ? length : Model::StoredDocumentCheck::maximumSongLengthInSeconds;
    const auto maximumItems = Model::StoredDocumentCheck::getMaximumNumItems (length);

    std::function<bool (const juce::ValueTree&)> hasNonFinite = [&] (const juce::ValueTree& node)
    {
        std::function<bool (const juce::var&)> bad = [&] (const juce::var& v)
        {
            if (v.isDouble())
                return ! std::isfinite ((double) v);
            if (const auto* a = v.getArray())
                for (const auto& e : *a)
                    if (bad (e))
                        return true;
            return false;
        };
        for (int i = 0; i < node.getNumProperties(); ++i)
            if (bad (node[node.getPropertyName (i)]))
                return true;
        for (const auto& child : node)
            if (hasNonFinite (child))
                return true;
        return false;
    };

    if (hasNonFinite (file))
        return "a number that is not finite";

    const auto analysis = file.getChildWithName (Model::AnalysisIDs::ANALYSIS);
    for (const auto& list : { analysis.getChildWithName (Model::IDs::BEATS), analysis.getChildWithName (Model::AnalysisIDs::PARTS),
                              analysis.getChildWithName (Model::AnalysisIDs::CHORDS), file.getChildWithName (Model::StateIDs::BOOKMARKS) })
    {
        if (list.getNumChildren() > maximumItems)
            return "a list too long";

        double previous = 0.0;
        for (const auto& item : list)
        {
            if (! item.hasProperty (Model::IDs::timestamp))
                continue;
            const auto time = (double) item[Model::IDs::timestamp];
            if (time < 0.0 || time > end || time < previous)
            {
                if (std::getenv ("LIRADO_FUZZ_VERBOSE") != nullptr)
                    std::printf ("list %s time %.17g previous %.17g end %.17g value %s item %s of %d props %d\n", list.getType().toString().toRawUTF8(), time, previous, end,
                                 item[Model::IDs::timestamp].toString().toRawUTF8(), item.getType().toString().toRawUTF8(), list.getNumChildren(), item.getNumProperties());
                return "a time outside the song or out of order";
            }
            previous = time;
        }
    }

    return nullptr;
}

void fuzzDocuments (FuzzHost& host, long count, int seed, Tally& tally)
{
    auto& file = host.model.getFile();
    const auto seedDocument = file.writeVersionStamp();
    const auto seedBytes = serialise (seedDocument);
    const auto doubles = findDoubles (seedBytes);

    velmora::Lirado::Features::MainView::WaveformDrawer drawer (host);
    velmora::Lirado::Features::MainView::WaveformOverview overview (host, drawer);
    velmora::Lirado::Features::WaveformView::LoopViewContent loopView (host, drawer);
    overview.setBounds (0, 0, 480, 138);
    loopView.setBounds (0, 0, 480, 200);

    for (long i = 0; i < count; ++i)
    {
        juce::Random random (seed * 1000003LL + i);
        auto raw = seedBytes;

        // Now and then a list far longer than any song has.
        if (i % 2000 == 1999)
        {
            auto big = seedDocument.createCopy();
            auto beats = big.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::IDs::BEATS);
            const auto numBeats = 1000 + random.nextInt (300000);
            for (int b = 0; b < numBeats; ++b)
                beats.appendChild (juce::ValueTree (Model::IDs::BEAT, { { Model::IDs::timestamp, b * 0.001 } }), nullptr);
            raw = serialise (big);
        }

        mutateDocument (raw, doubles, random);
        auto compressed = compress (raw);

        // One in eight is damaged after compression too: a file cut or changed on the disk.
        if (random.nextInt (8) == 0 && compressed.getSize() > 0)
        {
            auto* bytes = static_cast<juce::uint8*> (compressed.getData());
            for (int m = 1 + random.nextInt (3); --m >= 0;)
                bytes[random.nextInt ((int) compressed.getSize())] ^= (juce::uint8) (1 + random.nextInt (255));
            if (random.nextBool())
                compressed.setSize ((size_t) random.nextInt ((int) compressed.getSize()), false);
        }

        tally.time (i, [&]
                    {
                        juce::MemoryInputStream in (compressed, false);
                        auto read = Model::File::readFromStream (in);

                        if (read.status != 0)
                            return;

                        ++tally.accepted;
                        if (const auto* rule = breaksTheReadersRules (read.tree))
                        {
                            ++tally.falseSuccesses;
                            std::printf ("false success: document %ld: %s\n", i, rule);
                        }

                        if (file.restore (read) == 0)
                        {
                            overview.createComponentSnapshot (overview.getLocalBounds());
                            loopView.createComponentSnapshot (loopView.getLocalBounds());
                        }
                    });

        if ((i + 1) % 10000 == 0)
            std::printf ("documents %ld accepted %ld slowest %.3f s\n", i + 1, tally.accepted, tally.slowestSeconds), std::fflush (stdout);
    }
}

//==============================================================================
// Audio
struct AudioSeed
{
    juce::String name;
    juce::MemoryBlock bytes;
    juce::int64 framesHeld = 0;      // what the unchanged file's reader accepts
    juce::int64 framesDecodable = 0; // what the unchanged file's audio decodes to, whatever its header says
    juce::String formatName;         // the reader that takes the unchanged file
};

/** The samples of the MPEG-1, 2 and 2.5 layer III frames that follow one another from the start of
    `b` (the seeds carry no tags), the leading Info frame included: the framework's reader decodes it
    to silence. */
juce::int64 countLayer3Samples (const juce::MemoryBlock& b)
{
    static constexpr int mpeg1Rates[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    static constexpr int mpeg2Rates[] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
    static constexpr int sampleRates[4][3] = { { 11025, 12000, 8000 }, { 0, 0, 0 }, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };
    const auto* data = static_cast<const juce::uint8*> (b.getData());
    juce::int64 samples = 0;

    for (size_t at = 0; at + 4 <= b.getSize();)
    {
        const auto* h = data + at;
        const auto version = (h[1] >> 3) & 3, bitRateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3;
        if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0 || ((h[1] >> 1) & 3) != 1 || version == 1 || bitRateIndex == 0 || bitRateIndex == 15
            || rateIndex == 3)
            break;

        const auto isMpeg1 = version == 3;
        const auto bitRate = (isMpeg1 ? mpeg1Rates : mpeg2Rates)[bitRateIndex] * 1000;
        const auto length = (size_t) ((isMpeg1 ? 144 : 72) * bitRate / sampleRates[version][rateIndex] + ((h[2] >> 1) & 1));
        if (at + length > b.getSize())
            break;

        samples += isMpeg1 ? 1152 : 576;
        at += length;
    }

    return samples;
}

/** The frames that the Vorbis packets of `b` decode to, with no granule position trimming the end. */
juce::int64 countVorbisFrames (const juce::MemoryBlock& b)
{
    ogg_sync_state sync;
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_sync_init (&sync);
    vorbis_info_init (&info);
    vorbis_comment_init (&comment);

    auto* buffer = ogg_sync_buffer (&sync, (long) b.getSize());
    std::memcpy (buffer, b.getData(), b.getSize());
    ogg_sync_wrote (&sync, (long) b.getSize());

    bool streamOpen = false, decoding = false;
    int headers = 0;
    juce::int64 frames = 0;
    ogg_page page;
    ogg_packet packet;

    for (int found; (found = ogg_sync_pageout (&sync, &page)) != 0;)
    {
        if (found < 0) // bytes skipped before the next intact page
            continue;

        if (! streamOpen)
        {
            ogg_stream_init (&stream, ogg_page_serialno (&page));
            streamOpen = true;
        }
        ogg_stream_pagein (&stream, &page);

        while (ogg_stream_packetout (&stream, &packet) == 1)
        {
            if (headers < 3)
            {
                if (vorbis_synthesis_headerin (&info, &comment, &packet) != 0)
                    break;
                if (++headers == 3)
                {
                    vorbis_synthesis_init (&dsp, &info);
                    vorbis_block_init (&dsp, &block);
                    decoding = true;
                }
                continue;
            }

            packet.granulepos = -1;
            packet.e_o_s = 0;
            if (vorbis_synthesis (&block, &packet) == 0)
                vorbis_synthesis_blockin (&dsp, &block);

            float** pcm = nullptr;
            const auto n = vorbis_synthesis_pcmout (&dsp, &pcm);
            frames += n;
            vorbis_synthesis_read (&dsp, n);
        }
    }

    if (decoding)
    {
        vorbis_block_clear (&block);
        vorbis_dsp_clear (&dsp);
    }
    if (streamOpen)
        ogg_stream_clear (&stream);
    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    ogg_sync_clear (&sync);
    return frames;
}

void setBigEndian (juce::MemoryBlock& b, size_t at, juce::uint64 value, int numBytes)
{
    for (int i = 0; i < numBytes && at + (size_t) i < b.getSize(); ++i)
        static_cast<juce::uint8*> (b.getData())[at + (size_t) i] = (juce::uint8) (value >> (8 * (numBytes - 1 - i)));
}

void setLittleEndian (juce::MemoryBlock& b, size_t at, juce::uint64 value, int numBytes)
{
    for (int i = 0; i < numBytes && at + (size_t) i < b.getSize(); ++i)
        static_cast<juce::uint8*> (b.getData())[at + (size_t) i] = (juce::uint8) (value >> (8 * i));
}

size_t findFirst (const juce::MemoryBlock& b, const char* name)
{
    const auto* bytes = static_cast<const char*> (b.getData());
    for (size_t i = 0; i + 4 <= b.getSize(); ++i)
        if (std::memcmp (bytes + i, name, 4) == 0)
            return i;
    return b.getSize();
}

/** A length to write into a header: often a little more than the truth (`trueLength`, in the
    field's own unit), else anything from 0 to 2^64 - 1. */
juce::uint64 randomLength (juce::Random& random, juce::uint64 trueLength)
{
    switch (random.nextInt (5))
    {
        case 0: return trueLength + 1 + (juce::uint64) random.nextInt (trueLength > 0 ? (int) juce::jmin ((juce::uint64) 1 << 20, trueLength) : 16);
        case 1: return (juce::uint64) random.nextInt (100000);
        case 2: return (juce::uint64) random.nextInt64() & 0xffffffffu;
        case 3: return 0;
        default: return (juce::uint64) random.nextInt64();
    }
}

size_t findLast (const juce::MemoryBlock& b, const char* name)
{
    const auto* bytes = static_cast<const char*> (b.getData());
    for (size_t i = b.getSize() >= 4 ? b.getSize() - 4 : 0; i-- > 0;)
        if (std::memcmp (bytes + i, name, 4) == 0)
            return i;
    return b.getSize();
}

/** Writes the checksum of the Ogg page at `at` as a muxer would. */
void resealOggPage (juce::MemoryBlock& b, size_t at)
{
    auto* data = static_cast<juce::uint8*> (b.getData());
    if (at + 27 > b.getSize() || at + 27 + data[at + 26] > b.getSize())
        return;

    size_t size = 27 + data[at + 26];
    for (int i = 0; i < data[at + 26]; ++i)
        size += data[at + 27 + (size_t) i];
    if (at + size > b.getSize())
        return;

    std::memset (data + at + 22, 0, 4);
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32) data[at + i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    setLittleEndian (b, at + 22, crc, 4);
}

/** Changes only a length field (FLAC's total samples, WAV's data or format chunk size, the granule
    position of the last Ogg page, resealed or not, the frame count of an MP3 Info or Xing frame);
    true when one was changed. */
bool mutateLengthField (juce::MemoryBlock& b, const juce::String& name, juce::int64 framesHeld, juce::Random& random)
{
    const auto held = (juce::uint64) juce::jmax ((juce::int64) 0, framesHeld);

    if (name.endsWith (".flac"))
    {
        auto* data = static_cast<juce::uint8*> (b.getData());
        const auto value = randomLength (random, held) & 0xfffffffffULL;
        data[21] = (juce::uint8) ((data[21] & 0xf0) | ((value >> 32) & 0x0f));
        setBigEndian (b, 22, value, 4);
        return true;
    }

    if (name.endsWith (".wav"))
    {
        const auto isData = random.nextBool();
        const auto chunk = isData ? findFirst (b, "data") : findFirst (b, "fmt ");
        setLittleEndian (b, chunk + 4, randomLength (random, isData ? held * 2 : 16) & 0xffffffffu, 4);
        return true;
    }

    if (name.endsWith (".ogg"))
    {
        const auto page = findLast (b, "OggS");
        if (page >= b.getSize())
            return false;
        setLittleEndian (b, page + 6, randomLength (random, held), 8);
        if (random.nextInt (4) != 0)
            resealOggPage (b, page);
        return true;
    }

    if (name.endsWith (".mp3"))
    {
        auto tag = juce::jmin (findFirst (b, "Xing"), findFirst (b, "Info"));
        auto* data = static_cast<const juce::uint8*> (b.getData());
        if (tag > 64 || tag + 12 > b.getSize() || (data[tag + 7] & 1) == 0)
            return false;
        setBigEndian (b, tag + 8, randomLength (random, held / 1152) & 0xffffffffu, 4);
        return true;
    }

    return false;
}

void mutateHeaderBytes (juce::MemoryBlock& b, juce::Random& random)
{
    auto* data = static_cast<juce::uint8*> (b.getData());
    const auto size = (int) b.getSize();
    const auto numMutations = 1 + random.nextInt (6);

    for (int m = 0; m < numMutations; ++m)
    {
        const auto at = random.nextBool() ? random.nextInt (juce::jmin (128, size)) : size - 1 - random.nextInt (juce::jmin (64, size));
        if (random.nextBool())
            data[at] = (juce::uint8) random.nextInt (256);
        else
            data[at] ^= (juce::uint8) (1 << random.nextInt (8));
    }

    if (random.nextInt (8) == 0)
        b.setSize ((size_t) juce::jmax (1, size - random.nextInt (juce::jmax (1, size / 2))), false);
}

/** With LIRADO_FUZZ_DUMP set to a folder, an input that gave a false success is written there. */
void dumpInput (const juce::MemoryBlock& bytes, const juce::String& seedName, int seed, long input)
{
    if (const auto* folder = std::getenv ("LIRADO_FUZZ_DUMP"))
        juce::File (folder).getChildFile ("seed" + juce::String (seed) + "-input" + juce::String (input) + "-" + seedName).replaceWithData (bytes.getData(), bytes.getSize());
}

void fuzzAudio (juce::AudioFormatManager& formats, std::vector<AudioSeed>& seeds, long count, int seed, Tally& tally)
{
    for (auto& s : seeds)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (s.bytes, false)));
        s.framesHeld = reader != nullptr ? velmora::Lirado::findPlausibleLengthInSamples (*reader, *reader->input) : -1;
        s.formatName = reader != nullptr ? reader->getFormatName() : juce::String();
        s.framesDecodable = s.name.endsWith (".mp3") ? countLayer3Samples (s.bytes)
                            : s.name.endsWith (".ogg") ? countVorbisFrames (s.bytes)
                                                       : s.framesHeld; // WAV and FLAC state their length exactly
        std::printf ("seed %s holds %lld frames, decodes to %lld\n", s.name.toRawUTF8(), (long long) s.framesHeld,
                     (long long) s.framesDecodable);
    }

    juce::AudioBuffer<float> block (8, 4096);

    for (long i = 0; i < count; ++i)
    {
        juce::Random random (seed * 7919LL + i);
        const auto& original = seeds[(size_t) (i % (long) seeds.size())];
        auto bytes = original.bytes;
        const auto onlyLength = random.nextBool() && mutateLengthField (bytes, original.name, original.framesHeld, random);

        if (! onlyLength)
            mutateHeaderBytes (bytes, random);

        // Whatever was changed, a Vorbis file's packets bound what its reader can deliver.
        const auto vorbisFrames = original.name.endsWith (".ogg") ? countVorbisFrames (bytes) : -1;

        tally.time (i, [&]
                    {
                        std::unique_ptr<juce::AudioFormatReader> reader (
                            formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));

                        if (reader == nullptr || reader->numChannels == 0 || reader->numChannels > 8 || ! (reader->sampleRate > 0.0))
                            return;

                        const auto accepted = velmora::Lirado::findPlausibleLengthInSamples (*reader, *reader->input);

                        if (accepted < 0)
                            return;

                        ++tally.accepted;

                        // A header made to state more than is there must be refused; frames the
                        // audio does hold past the header's own length (the encoder's padding) may be read.
                        const auto limit = std::max (original.framesHeld, original.framesDecodable);
                        if (onlyLength && std::getenv ("LIRADO_FUZZ_VERBOSE") != nullptr)
                            std::printf ("%s input %ld: length changed, reader states %lld, accepted %lld, limit %lld\n", original.name.toRawUTF8(), i,
                                         (long long) reader->lengthInSamples, (long long) accepted, (long long) limit);
                        if (reader->getFormatName() != original.formatName)
                        {
                            ++tally.falseSuccesses;
                            std::printf ("false success: %s input %ld accepted %lld as a %s\n", original.name.toRawUTF8(), i,
                                         (long long) accepted, reader->getFormatName().toRawUTF8());
                            dumpInput (bytes, original.name, seed, i);
                        }
                        else if (onlyLength && accepted > limit)
                        {
                            ++tally.falseSuccesses;
                            std::printf ("false success: %s input %ld accepted %lld of %lld\n", original.name.toRawUTF8(), i,
                                         (long long) accepted, (long long) limit);
                            dumpInput (bytes, original.name, seed, i);
                        }
                        else if (vorbisFrames >= 0 && accepted > vorbisFrames)
                        {
                            ++tally.falseSuccesses;
                            std::printf ("false success: %s input %ld accepted %lld, its Vorbis packets decode to %lld\n",
                                         original.name.toRawUTF8(), i, (long long) accepted, (long long) vorbisFrames);
                            dumpInput (bytes, original.name, seed, i);
                        }

                        // What a decode would read, at most 10 s of it.
                        const auto toRead = juce::jmin (accepted, (juce::int64) (10.0 * reader->sampleRate));
                        for (juce::int64 position = 0; position < toRead; position += 4096)
                            reader->read (&block, 0, (int) juce::jmin ((juce::int64) 4096, toRead - position), position, true, true);
                    });

        if ((i + 1) % 10000 == 0)
            std::printf ("audio %ld accepted %ld slowest %.3f s\n", i + 1, tally.accepted, tally.slowestSeconds), std::fflush (stdout);
    }
}

juce::MemoryBlock makeWav()
{
    juce::MemoryOutputStream* out = new juce::MemoryOutputStream();
    juce::MemoryBlock result;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out, 16000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> tone (1, 4000);
        for (int i = 0; i < 4000; ++i)
            tone.setSample (0, i, 0.4f * std::sin (0.031f * (float) i));
        writer->writeFromAudioSampleBuffer (tone, 0, 4000);
        writer->flush();
        result = out->getMemoryBlock();
    }
    return result;
}
/** Three seconds of a gliding tone as Ogg Vorbis: several audio pages, so that a lie in the last page's
    granule position is not put right by the reader as it is for a file of one audio page. */
juce::MemoryBlock makeLongOgg()
{
    juce::MemoryBlock result; // the writer owns the stream and writes the last page as it goes
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::OggVorbisAudioFormat().createWriterFor (new juce::MemoryOutputStream (result, false), 16000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> tone (1, 48000);
        for (int i = 0; i < 48000; ++i)
            tone.setSample (0, i, 0.4f * std::sin (0.031f * (float) i * (1.0f + (float) i / 48000.0f)));
        writer->writeFromAudioSampleBuffer (tone, 0, 48000);
    }
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    long documents = 100000, audio = 100000;
    int seed = 101;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String key (argv[i]);
        if (key == "documents")
            documents = juce::String (argv[i + 1]).getLargeIntValue();
        else if (key == "audio")
            audio = juce::String (argv[i + 1]).getLargeIntValue();
        else if (key == "seed")
            seed = juce::String (argv[i + 1]).getIntValue();
        else if (key == "check")
        {
            // One audio file as the loop reads it (a dumped input, say): its reader and accepted length.
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            juce::MemoryBlock bytes;
            juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1])).loadFileAsData (bytes);
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
            if (reader == nullptr)
                std::printf ("%s: no reader\n", argv[i + 1]);
            else
                std::printf ("%s: %s stating %lld frames, accepted %lld\n", argv[i + 1], reader->getFormatName().toRawUTF8(),
                             (long long) reader->lengthInSamples, (long long) velmora::Lirado::findPlausibleLengthInSamples (*reader, *reader->input));
            return 0;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    velmora::RobotoTypefaceLookAndFeel lookAndFeel (true);
    velmora::Lirado::Appearance::selectIconSet (false);
    velmora::Lirado::Appearance::applyColourScheme (0, lookAndFeel);

    // The reader logs every refusal; a hundred thousand of them would bury the figures.
    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    } quietLogger;
    juce::Logger::setCurrentLogger (&quietLogger);

    Watchdog watch;
    watchdog = &watch;

    Tally documentTally { "document" }, audioTally { "audio" };
    const auto start = std::chrono::steady_clock::now();
    {
        FuzzHost host;
        fuzzDocuments (host, documents, seed, documentTally);
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<AudioSeed> seeds;
    const juce::File fixtures (LIRADO_PROCESSORS_FIXTURES);
    for (const auto* name : { "tone.flac", "tone.mp3", "tone-mpeg2.mp3", "tone-mpeg25.mp3", "tone.ogg" })
    {
        AudioSeed s;
        s.name = name;
        fixtures.getChildFile (name).loadFileAsData (s.bytes);
        seeds.push_back (s);
    }
    seeds.push_back ({ "tone.wav", makeWav(), 0, 0, {} });
    seeds.push_back ({ "long.ogg", makeLongOgg(), 0, 0, {} });
    fuzzAudio (formats, seeds, audio, seed, audioTally);

    watchdog = nullptr;
    juce::Logger::setCurrentLogger (nullptr);
    const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    for (const auto* t : { &documentTally, &audioTally })
        std::printf ("%s inputs %ld accepted %ld hangs %ld false-successes %ld slowest %.3f s\n", t->kind, t->inputs, t->accepted, t->hangs,
                     t->falseSuccesses, t->slowestSeconds);
    std::printf ("seed %d documents %ld (read %ld) audio %ld (accepted %ld) crashes 0 hangs %ld false-successes %ld slowest %.3f s wall %.1f s\n",
                 seed, documentTally.inputs, documentTally.accepted, audioTally.inputs, audioTally.accepted, documentTally.hangs + audioTally.hangs,
                 documentTally.falseSuccesses + audioTally.falseSuccesses, std::max (documentTally.slowestSeconds, audioTally.slowestSeconds), wallSeconds);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return documentTally.falseSuccesses + audioTally.falseSuccesses + documentTally.hangs + audioTally.hangs == 0 ? 0 : 1;
}
