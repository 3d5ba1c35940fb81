/*
 * Synthesises test signals in memory, measures signals, and carries sample data to and from WAV
 * files. The generators and the measurements are pure functions over vectors of float, so the
 * output of one can be passed straight to another and no state is kept between calls. The WAV
 * writer builds the complete file in a byte vector before it touches the disk, and the reader
 * loads the complete file before it parses it. Both work through the same little-endian helpers
 * and the same full-scale factors, which is what makes a round trip accurate to half a
 * quantisation step.
 */
#include "TestSignals.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

namespace lirado::test
{
// Each sample's phase is computed from its index rather than by adding up steps, so rounding
// errors do not build up over long signals. 441 Hz at 44100 Hz gives a step of 2 pi / 100, a
// period of exactly 100 samples.
std::vector<float> makeSine (double frequencyHz, double sampleRateHz, std::size_t lengthInSamples,
                             float amplitude, double startPhaseRadians)
{
    std::vector<float> out (lengthInSamples);
    const double phaseStep = 2.0 * std::numbers::pi * frequencyHz / sampleRateHz;
    for (std::size_t i = 0; i < lengthInSamples; ++i)
        out[i] = static_cast<float> (amplitude * std::sin (startPhaseRadians + phaseStep * static_cast<double> (i)));
    return out;
}

// The beat position stays fractional and is rounded only to place each click, so a beat that is
// not a whole number of samples does not drift. 120 bpm at 1000 Hz gives 500 samples per beat.
// Tempo and sample rate must be positive, or the loop does not advance.
std::vector<float> makeClickTrack (double tempoBpm, double sampleRateHz, std::size_t lengthInSamples,
                                   std::size_t clickLengthInSamples, float amplitude)
{
    std::vector<float> out (lengthInSamples, 0.0f);
    const double samplesPerBeat = 60.0 / tempoBpm * sampleRateHz;
    for (double beatStart = 0.0; beatStart < static_cast<double> (lengthInSamples); beatStart += samplesPerBeat)
    {
        const auto first = static_cast<std::size_t> (std::llround (beatStart));
        // The second bound cuts off a click that runs past the end. It also covers a beat start
        // that rounds up to the length itself, such as 1999.6 in 2000 samples.
        for (std::size_t i = first; i < first + clickLengthInSamples && i < lengthInSamples; ++i)
            out[i] = amplitude;
    }
    return out;
}

std::vector<float> makeNoise (std::uint32_t seed, std::size_t lengthInSamples, float amplitude)
{
    // mt19937 is specified exactly by the standard; the distribution is not, so map the raw output here.
    std::mt19937 generator (seed);
    std::vector<float> out (lengthInSamples);
    for (auto& sample : out)
    {
        // The divisor is 2^32, one more than the largest raw output, so 1 is never reached. A raw
        // value of 2^31 gives 0.5, which the next line maps to 0.
        const double unit = static_cast<double> (generator()) / 4294967296.0; // [0, 1)
        sample = static_cast<float> (amplitude * (2.0 * unit - 1.0));
    }
    return out;
}

double measureRms (const std::vector<float>& samples)
{
    if (samples.empty())
        return 0.0;
    // Summed in double, so that small squares are not lost against a large running total.
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double> (s) * s;
    return std::sqrt (sum / static_cast<double> (samples.size()));
}

std::vector<std::size_t> findOnsets (const std::vector<float>& samples, float threshold, std::size_t quietLength)
{
    std::vector<std::size_t> onsets;
    std::size_t lastLoud = 0;
    // Until a loud sample has been seen, `lastLoud` is no real position. Without this flag a first
    // onset at sample 3 would be dropped whenever `quietLength` is 3 or more.
    bool any = false;

    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        if (std::abs (samples[i]) <= threshold)
            continue;

        // The difference is one more than the number of quiet samples between the two. With the
        // last loud sample at 9 and a `quietLength` of 10, a loud sample at 19 has nine quiet ones
        // before it and is no onset; one at 20 has ten and is.
        if (! any || i - lastLoud > quietLength)
            onsets.push_back (i);

        any = true;
        // Moved on by each loud sample, so the quiet stretch is measured from the end of a sound
        // and not from its onset.
        lastLoud = i;
    }

    return onsets;
}

// Counts upward crossings only, one per period, and divides the whole periods between the first
// and the last by the time they span. Partial periods at either end therefore do not matter.
// Returns 0 when there are fewer than two crossings.
double measureFrequencyByZeroCrossings (const std::vector<float>& samples, double sampleRateHz)
{
    double firstCrossing = -1.0;
    double lastCrossing = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
    {
        const float a = samples[i - 1];
        const float b = samples[i];
        // Strict on one side only, so a sample of exactly 0 is counted once, as the end of a
        // crossing and not as the start of another.
        if (a < 0.0f && b >= 0.0f)
        {
            // The point where a straight line from a to b meets zero. With a = -0.25 and b = 0.75
            // it lies 0.25 of a sample after i - 1. The divisor is positive, because a is below
            // zero and b is not.
            const double position = static_cast<double> (i - 1) + static_cast<double> (-a) / (static_cast<double> (b) - a);
            if (firstCrossing < 0.0)
                firstCrossing = position;
            lastCrossing = position;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // n crossings enclose n - 1 periods: 101 crossings over 10000 samples at 44100 Hz give 100 *
    // 44100 / 10000 = 441 Hz.
    return (crossings - 1) * sampleRateHz / (lastCrossing - firstCrossing);
}

namespace
{
// Bytes above `numBytes` are dropped, so a negative sample cast to unsigned keeps its two's
// complement form in 2 or 3 bytes. `numBytes` must not exceed 4, the width of `value`.
void putLittleEndian (std::vector<unsigned char>& out, std::uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        out.push_back (static_cast<unsigned char> ((value >> (8 * i)) & 0xff));
}

// Does not extend the sign; callers do that for signed samples. The caller also makes sure that
// `numBytes` bytes can be read at `p`.
std::uint32_t getLittleEndian (const unsigned char* p, int numBytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < numBytes; ++i)
        value |= static_cast<std::uint32_t> (p[i]) << (8 * i);
    return value;
}
} // namespace

bool writeWavFile (const std::string& path, const WavData& data, int bitsPerSample)
{
    if (data.numChannels < 1 || (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32 && bitsPerSample != 64))
        return false;

    const int bytesPerSample = bitsPerSample / 8;
    const auto dataBytes = static_cast<std::uint32_t> (data.interleavedSamples.size() * static_cast<std::size_t> (bytesPerSample));
    std::vector<unsigned char> bytes;
    bytes.reserve (44 + dataBytes);

    const auto tag = [&bytes] (const char* fourCC) { bytes.insert (bytes.end(), fourCC, fourCC + 4); };
    tag ("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    putLittleEndian (bytes, 36 + dataBytes, 4);
    tag ("WAVE");
    tag ("fmt ");
    putLittleEndian (bytes, 16, 4);
    // Format tag 3 is IEEE float, 1 is integer PCM.
    putLittleEndian (bytes, bitsPerSample >= 32 ? 3 : 1, 2);
    putLittleEndian (bytes, static_cast<std::uint32_t> (data.numChannels), 2);
    putLittleEndian (bytes, static_cast<std::uint32_t> (std::lround (data.sampleRateHz)), 4);
    putLittleEndian (bytes, static_cast<std::uint32_t> (std::lround (data.sampleRateHz)) * static_cast<std::uint32_t> (data.numChannels * bytesPerSample), 4);
    putLittleEndian (bytes, static_cast<std::uint32_t> (data.numChannels * bytesPerSample), 2);
    putLittleEndian (bytes, static_cast<std::uint32_t> (bitsPerSample), 2);
    tag ("data");
    putLittleEndian (bytes, dataBytes, 4);

    for (float sample : data.interleavedSamples)
    {
        if (bitsPerSample == 64)
        {
            const auto wide = static_cast<double> (sample);
            std::uint64_t raw = 0;
            std::memcpy (&raw, &wide, 8);
            // The low word goes first, so that the two 4-byte writes together form one
            // little-endian 64-bit value.
            putLittleEndian (bytes, static_cast<std::uint32_t> (raw & 0xffffffffu), 4);
            putLittleEndian (bytes, static_cast<std::uint32_t> (raw >> 32), 4);
            continue;
        }
        if (bitsPerSample == 32)
        {
            std::uint32_t raw = 0;
            std::memcpy (&raw, &sample, 4);
            putLittleEndian (bytes, raw, 4);
            continue;
        }
        // Same scale as the reader: full scale is 2^(bits-1), the largest code one step below it.
        const double fullScale = bitsPerSample == 16 ? 32768.0 : 8388608.0;
        const double scaled = std::round (static_cast<double> (sample) * fullScale);
        // A sample of 1.0 scales to 32768 at 16 bits, which does not fit, and is held at 32767;
        // -1.0 fits as -32768. A NaN becomes the largest code, since fmin returns its other
        // operand.
        const auto quantised = static_cast<std::int32_t> (std::fmax (-fullScale, std::fmin (fullScale - 1.0, scaled)));
        putLittleEndian (bytes, static_cast<std::uint32_t> (quantised), bytesPerSample);
    }

    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    // A file that could not be opened leaves the stream failed and the write without effect, so
    // this one test covers both steps.
    return static_cast<bool> (file);
}

// Walks the chunks from byte 12, skips those it does not know and returns at the first data chunk.
// The format chunk must come before it.
WavData readWavFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    if (! file)
        throw std::runtime_error ("cannot open " + path);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error ("not a RIFF/WAVE file: " + path);

    WavData result;
    int format = 0;
    int bitsPerSample = 0;
    bool haveFormat = false;
    std::size_t offset = 12;
    while (offset + 8 <= bytes.size())
    {
        const auto chunkSize = static_cast<std::size_t> (getLittleEndian (bytes.data() + offset + 4, 4));
        const unsigned char* body = bytes.data() + offset + 8;
        // The loop condition guarantees that 8 bytes are left at `offset`, so the subtraction
        // cannot wrap.
        if (chunkSize > bytes.size() - offset - 8)
            throw std::runtime_error ("truncated chunk in " + path);

        if (std::memcmp (bytes.data() + offset, "fmt ", 4) == 0 && chunkSize >= 16)
        {
            format = static_cast<int> (getLittleEndian (body, 2));
            result.numChannels = static_cast<int> (getLittleEndian (body + 2, 2));
            result.sampleRateHz = getLittleEndian (body + 4, 4);
            bitsPerSample = static_cast<int> (getLittleEndian (body + 14, 2));
            haveFormat = true;
        }
        else if (std::memcmp (bytes.data() + offset, "data", 4) == 0)
        {
            if (! haveFormat || result.numChannels < 1)
                throw std::runtime_error ("data before format in " + path);
            // Other combinations are refused, including the 64-bit float files that writeWavFile
            // can produce.
            const bool isFloat = format == 3 && bitsPerSample == 32;
            const bool isPcm = format == 1 && (bitsPerSample == 16 || bitsPerSample == 24);
            if (! isFloat && ! isPcm)
                throw std::runtime_error ("unsupported sample format in " + path);
            const int bytesPerSample = bitsPerSample / 8;
            // The division drops an incomplete sample at the end of the chunk.
            const std::size_t count = chunkSize / static_cast<std::size_t> (bytesPerSample);
            result.interleavedSamples.resize (count);
            for (std::size_t i = 0; i < count; ++i)
            {
                const std::uint32_t raw = getLittleEndian (body + i * static_cast<std::size_t> (bytesPerSample), bytesPerSample);
                if (isFloat)
                {
                    std::memcpy (&result.interleavedSamples[i], &raw, 4);
                }
                else if (bitsPerSample == 16)
                {
                    result.interleavedSamples[i] = static_cast<float> (static_cast<std::int16_t> (raw) / 32768.0);
                }
                else
                {
                    // Moves bit 23 into the sign bit and shifts back, which copies the sign down:
                    // 0xffffff becomes -1.
                    const auto signExtended = static_cast<std::int32_t> (raw << 8) >> 8;
                    result.interleavedSamples[i] = static_cast<float> (signExtended / 8388608.0);
                }
            }
            return result;
        }
        // Chunks start at even offsets: a body of 5 bytes takes 8 + 5 + 1 = 14.
        offset += 8 + chunkSize + (chunkSize & 1);
    }
    throw std::runtime_error ("no data chunk in " + path);
}
} // namespace lirado::test
