// The coloured-waveform extractor: blocks to waveform samples, amplitude and colour modes, status codes.

#include "dsp/framework/AmplitudeExtractor.h"
#include "dsp/framework/ColorExtractor.h"
#include "dsp/framework/Huestrip.h"
#include "dsp/framework/WaveformIterator.h"

#include "AllocationGuard.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr float kSampleRateHz = 44100.0f;
// 30 is no power of two and does not divide the 4096-frame pieces fed in the sine test, so blocks
// there regularly straddle two Process calls.
constexpr int kBlockLength = 30;

// Feeds `channels` (equal lengths) in pieces of `pieceLength` frames.
void feed (HuestripIf& extractor, std::vector<std::vector<float>>& channels, std::size_t pieceLength)
{
    // There must be at least one channel, because front() is read straight away, and pieceLength
    // must be above 0 or start would never advance.
    const std::size_t total = channels.front().size();
    std::vector<float*> pointers (channels.size());
    for (std::size_t start = 0; start < total; start += pieceLength)
    {
        // The last piece takes what is left: 88200 frames in pieces of 4096 give 21 full pieces
        // and one of 2184.
        const std::size_t length = std::min (pieceLength, total - start);
        for (std::size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + start;
        // A failed assertion leaves only this helper. The calling test goes on, so its own checks
        // on the sample count still run against the shorter input.
        ASSERT_EQ (extractor.Process (pointers.data(), static_cast<int> (length)), 0);
    }
}

WaveformSample::Impl record (const HuestripIf& extractor, int index, int channel = 0)
{
    return extractor.GetResult()->getImpl().getSample (index, channel);
}

TEST (Huestrip, CutsTheStreamIntoBlocksAndKeepsTheRest)
{
    // Multiples of 1/128 are exact in float, so the extremes of a block can be compared with
    // EXPECT_EQ instead of a tolerance.
    auto ramp = std::vector<std::vector<float>> (1);
    for (int i = 0; i < 120; ++i)
        ramp[0].push_back (static_cast<float> (i) / 128.0f);

    Huestrip first (kSampleRateHz, 1, kBlockLength, ColorMode::Monochrome, AmplitudeMode::MinAndMax);
    float* p = ramp[0].data();
    // 100 frames are three blocks of 30 with 10 frames left over. The leftover is held back and
    // not yet counted.
    ASSERT_EQ (first.Process (&p, 100), 0);
    EXPECT_EQ (first.GetResult()->getNumWaveformSamples(), 3);
    p = ramp[0].data() + 100;
    // The 10 frames kept from before and these 20 complete the fourth block. Nothing is pending
    // afterwards, which is why Finish below adds no sample.
    ASSERT_EQ (first.Process (&p, 20), 0);
    EXPECT_EQ (first.GetResult()->getNumWaveformSamples(), 4);
    // The 4th block straddles the two calls: frames 90 .. 119.
    EXPECT_EQ (record (first, 3).amplitude.getLow(), 90.0f / 128.0f);
    EXPECT_EQ (record (first, 3).amplitude.getHigh(), 119.0f / 128.0f);
    ASSERT_EQ (first.Finish(), 0);
    EXPECT_EQ (first.GetResult()->getNumWaveformSamples(), 4);

    Huestrip second (kSampleRateHz, 1, kBlockLength, ColorMode::Monochrome, AmplitudeMode::MinAndMax);
    p = ramp[0].data();
    // 95 frames leave 5 pending. Finish turns them into a sample of their own over frames 90 to 94
    // alone: padding with zeros would pull the low value down to 0.
    ASSERT_EQ (second.Process (&p, 95), 0);
    EXPECT_EQ (second.GetResult()->getNumWaveformSamples(), 3);
    ASSERT_EQ (second.Finish(), 0);
    ASSERT_EQ (second.GetResult()->getNumWaveformSamples(), 4);
    EXPECT_EQ (record (second, 3).amplitude.getLow(), 90.0f / 128.0f);
    EXPECT_EQ (record (second, 3).amplitude.getHigh(), 94.0f / 128.0f);
}

TEST (Huestrip, AnswersStatusCodes)
{
    Huestrip extractor (kSampleRateHz, 2, kBlockLength, ColorMode::Monochrome, AmplitudeMode::AbsMax);
    std::vector<float> left (64, 0.5f), right (64, -0.5f);
    float* channels[2] = { left.data(), right.data() };

    // A call with 0 frames is accepted and does nothing. A negative count or a null channel array
    // is answered with 2, and neither adds a waveform sample.
    EXPECT_EQ (extractor.Process (channels, 0), 0);
    EXPECT_EQ (extractor.Process (channels, -1), 2);
    EXPECT_EQ (extractor.Process (nullptr, 64), 2);
    EXPECT_EQ (extractor.GetResult()->getNumWaveformSamples(), 0);

    EXPECT_EQ (extractor.Process (channels, 64), 0);
    // 64 frames hold two blocks of 30. The remaining 4 frames wait for Finish, which makes them
    // the third sample.
    EXPECT_EQ (extractor.GetResult()->getNumWaveformSamples(), 2);
    EXPECT_EQ (extractor.Finish(), 0);
    EXPECT_EQ (extractor.GetResult()->getNumWaveformSamples(), 3);
    // Finish closes the extractor for good: later calls to Process or Finish answer 3 and leave
    // the result as it was, still readable.
    EXPECT_EQ (extractor.Process (channels, 64), 3);
    EXPECT_EQ (extractor.Finish(), 3);
    EXPECT_EQ (extractor.GetResult()->getNumWaveformSamples(), 3);
    // Sample 2 comes from the 4 leftover frames. AbsMax spans the largest magnitude on both sides
    // of zero, so a channel of constant -0.5 has a low of -0.5.
    EXPECT_EQ (record (extractor, 2, 1).amplitude.getLow(), -0.5f);
}

TEST (Huestrip, RefusesInvalidArguments)
{
    struct Case
    {
        float sampleRateHz;
        int channels;
        int blockLength;
        // The modes are plain integers here so that a row can hold values outside the
        // enumerations. They are cast just before construction.
        int colorMode;
        int amplitudeMode;
        const char* message;
    };
    // Two rows break two rules at once and so fix the order of the checks: the sample rate is
    // tested before the channel count, and the block length before the colour mode.
    const Case cases[] = {
        { 0.0f, 0, 30, 0, 1, "Sample rate must be greater than 0." },
        { 44100.0f, 0, 30, 0, 1, "Number of channels must be greater than 0." },
        { 44100.0f, 1, 0, 7, 1, "Number of source samples per waveform sample must be greater than 0." },
        { 44100.0f, 1, 30, 2, 1, "Argument 'colorMode' was invalid. " },
        { 44100.0f, 1, 30, -1, 1, "Argument 'colorMode' was invalid. " },
        { 44100.0f, 1, 30, 1, 3, "Argument 'amplitudeMode' was invalid. " },
        { 44100.0f, 1, 30, 1, -1, "Argument 'amplitudeMode' was invalid. " },
    };
    for (const auto& c : cases)
    {
        try
        {
            Huestrip extractor (c.sampleRateHz, c.channels, c.blockLength, static_cast<ColorMode> (c.colorMode),
                                static_cast<AmplitudeMode> (c.amplitudeMode));
            // Reached only when the constructor accepts the arguments. An exception of another
            // type is not caught below and fails the test as well.
            ADD_FAILURE() << "no exception for " << c.message;
        }
        catch (const std::invalid_argument& e)
        {
            // The whole text is compared, including the trailing space in the two mode messages.
            EXPECT_EQ (std::string (e.what()), c.message);
        }
    }
}

TEST (AmplitudeExtractors, GiveTheRangeOfTheirMode)
{
    struct Case
    {
        std::vector<float> block;
        AmplitudeMode mode;
        float low;
        float high;
    };
    // AbsMax takes the largest magnitude and mirrors it: -0.2, 0.6, 0.1 gives -0.6 to 0.6.
    // MinAndMax keeps the real extremes, so a constant 0.25 gives a range of no width. RMS is
    // mirrored too: 0.6 and 0.8 give sqrt((0.36 + 0.64) / 2), about 0.707.
    const Case cases[] = {
        { { -0.8f, 0.3f }, AmplitudeMode::AbsMax, -0.8f, 0.8f },
        { { 0.3f, -0.8f }, AmplitudeMode::AbsMax, -0.8f, 0.8f },
        { { -0.2f, 0.6f, 0.1f }, AmplitudeMode::AbsMax, -0.6f, 0.6f },
        { { -0.8f, 0.3f }, AmplitudeMode::MinAndMax, -0.8f, 0.3f },
        { { 0.25f, 0.25f, 0.25f }, AmplitudeMode::MinAndMax, 0.25f, 0.25f },
        { { 0.3f, 0.1f, 0.5f, -0.4f }, AmplitudeMode::MinAndMax, -0.4f, 0.5f },
        { { 1.0f, -1.0f, 1.0f, -1.0f }, AmplitudeMode::RMS, -1.0f, 1.0f },
        { { 0.6f, 0.8f }, AmplitudeMode::RMS, -std::sqrt (0.5f), std::sqrt (0.5f) },
    };
    for (const auto& c : cases)
    {
        // Through the extractor, one block per case, closed by Finish.
        Huestrip extractor (kSampleRateHz, 1, static_cast<int> (c.block.size()), ColorMode::Monochrome, c.mode);
        // Process takes pointers to writable floats, so the block of the const case is copied
        // first.
        std::vector<float> samples = c.block;
        float* p = samples.data();
        ASSERT_EQ (extractor.Process (&p, static_cast<int> (samples.size())), 0);
        ASSERT_EQ (extractor.GetResult()->getNumWaveformSamples(), 1);
        EXPECT_FLOAT_EQ (record (extractor, 0).amplitude.getLow(), c.low) << static_cast<int> (c.mode);
        EXPECT_FLOAT_EQ (record (extractor, 0).amplitude.getHigh(), c.high) << static_cast<int> (c.mode);
    }
}

TEST (AmplitudeExtractors, AnEmptyBlockGivesZero)
{
    // Huestrip refuses a block length of 0, so an empty block is handed to the amplitude
    // extractors directly.
    const Vector<float> empty;
    for (const AmplitudeExtractor* e : std::initializer_list<const AmplitudeExtractor*> {
             new AbsMaxAmplitudeExtractor(), new MinAndMaxAmplitudeExtractor(), new RMSAmplitudeExtractor() })
    {
        const auto range = e->extract (empty);
        EXPECT_EQ (range.getLow(), 0.0f);
        EXPECT_EQ (range.getHigh(), 0.0f);
        // Each pass deletes its extractor through the base pointer, which needs a virtual
        // destructor there. The checks above are EXPECT and not ASSERT, so a failing one still
        // reaches this line.
        delete e;
    }
}

// Band levels of a sine at a known level: the whole-song amplitude read through an iterator over all
// complete waveform samples, and the mean colour of the blocks after the filters have settled.
struct SineCase
{
    double frequencyHz;
    float red;
    float green;
    float blue;
};

// The fixture adds no state. It only gives the parameterised test its SineCase type.
class HuestripSine : public ::testing::TestWithParam<SineCase>
{
};

TEST_P (HuestripSine, ShowsTheBandColourAndTheSineLevel)
{
    const auto& c = GetParam();
    constexpr float amplitude = 0.5f;
    // Two seconds of signal, 88200 frames, are exactly 2940 blocks of 30. No partial block
    // remains, so the test needs no Finish.
    std::vector<std::vector<float>> channels { lirado::test::makeSine (c.frequencyHz, kSampleRateHz, 88200, amplitude) };

    for (const auto mode : { AmplitudeMode::AbsMax, AmplitudeMode::MinAndMax, AmplitudeMode::RMS })
    {
        Huestrip extractor (kSampleRateHz, 1, kBlockLength, ColorMode::Multicolored, mode);
        feed (extractor, channels, 4096);
        const WaveformContainer& result = *extractor.GetResult();
        ASSERT_EQ (result.getNumWaveformSamples(), 88200 / kBlockLength);

        // The range from 0 to the full duration lets a single step of the iterator cover all 2940
        // waveform samples.
        auto iterator = result.createIterator (0.0f, result.getDuration());
        ASSERT_TRUE (iterator.next());
        const auto& whole = iterator.getSamples()[0];
        // The RMS of a sine is its peak divided by the square root of 2, here about 0.354. A cycle
        // of 60 Hz lasts 735 frames, so a 30-frame block near the peak has an RMS close to 0.5.
        // Taking the largest block for the whole range would therefore fail this check.
        const float expectedHigh = mode == AmplitudeMode::RMS ? amplitude / std::sqrt (2.0f) : amplitude;
        EXPECT_NEAR (whole.getMax(), expectedHigh, 0.002f) << "mode " << static_cast<int> (mode);
        EXPECT_NEAR (whole.getMin(), -expectedHigh, 0.002f) << "mode " << static_cast<int> (mode);

        // Settled: skip the first half second.
        const int firstSettled = static_cast<int> (kSampleRateHz * 0.5f) / kBlockLength;
        double red = 0, green = 0, blue = 0;
        // 22050 / 30 = 735 blocks are skipped and 2205 remain. They span 1.5 seconds, 90 full
        // cycles at 60 Hz, so no partial cycle skews the mean.
        const int count = result.getNumWaveformSamples() - firstSettled;
        for (int i = firstSettled; i < result.getNumWaveformSamples(); ++i)
        {
            const RGBColor color = record (extractor, i).color;
            red += color.red;
            green += color.green;
            blue += color.blue;
        }
        EXPECT_NEAR (red / count, c.red, 0.03) << c.frequencyHz << " Hz";
        EXPECT_NEAR (green / count, c.green, 0.03) << c.frequencyHz << " Hz";
        EXPECT_NEAR (blue / count, c.blue, 0.03) << c.frequencyHz << " Hz";
    }
}

// The generated names must be unique and alphanumeric. The frequency is cut to a whole number,
// giving Sine60Hz for 60.0, so two cases with the same whole part would clash.
INSTANTIATE_TEST_SUITE_P (LowMiddleHigh, HuestripSine,
                          ::testing::Values (SineCase { 60.0, 1.0f, 0.1f, 0.0f },
                                             SineCase { 440.0, 0.2f, 0.97f, 0.14f },
                                             SineCase { 8000.0, 0.0f, 0.05f, 1.0f }),
                          [] (const ::testing::TestParamInfo<SineCase>& paramInfo)
                          { return "Sine" + std::to_string (static_cast<int> (paramInfo.param.frequencyHz)) + "Hz"; });

TEST (Huestrip, ColourModesForSilenceAndLoudness)
{
    std::vector<std::vector<float>> silence { std::vector<float> (3000, 0.0f) };
    std::vector<std::vector<float>> loud { lirado::test::makeSine (1000.0, kSampleRateHz, 3000, 1.0f) };
    struct Case
    {
        ColorMode mode;
        // A pointer lets several rows share one signal, and feed needs it non-const. The signals
        // are declared before the table and outlive it.
        std::vector<std::vector<float>>* signal;
        RGBColor expected;
    };
    const Case cases[] = {
        { ColorMode::Monochrome, &silence, { 1.0f, 1.0f, 1.0f } },
        { ColorMode::Monochrome, &loud, { 1.0f, 1.0f, 1.0f } },
        { ColorMode::Multicolored, &silence, { 0.0f, 0.0f, 0.0f } },
    };
    // 3000 frames are exactly 100 blocks, so no Finish is needed. The colours are compared
    // exactly: Monochrome stays white for silence and for a full-scale sine alike, while
    // Multicolored turns silence black.
    for (const auto& c : cases)
    {
        Huestrip extractor (kSampleRateHz, 1, kBlockLength, c.mode, AmplitudeMode::RMS);
        feed (extractor, *c.signal, 3000);
        ASSERT_EQ (extractor.GetResult()->getNumWaveformSamples(), 100);
        for (int i = 0; i < 100; ++i)
        {
            const RGBColor color = record (extractor, i).color;
            ASSERT_EQ (color.red, c.expected.red) << i;
            ASSERT_EQ (color.green, c.expected.green) << i;
            ASSERT_EQ (color.blue, c.expected.blue) << i;
        }
    }
}

TEST (Huestrip, ChannelsAreSummarisedSeparatelyInChannelOrder)
{
    // The channels differ in both frequency and level, so swapping or mixing them would upset the
    // colour checks as well as the amplitude checks.
    std::vector<std::vector<float>> channels { lirado::test::makeSine (60.0, kSampleRateHz, 44100, 0.25f),
                                               lirado::test::makeSine (8000.0, kSampleRateHz, 44100, 0.75f) };
    Huestrip extractor (kSampleRateHz, 2, kBlockLength, ColorMode::Multicolored, AmplitudeMode::AbsMax);
    feed (extractor, channels, 1000);
    // The last block lies one second into the signal, when the band filters have long settled.
    const int last = extractor.GetResult()->getNumWaveformSamples() - 1;
    EXPECT_GT (record (extractor, last, 0).color.red, 0.9f);
    EXPECT_GT (record (extractor, last, 1).color.blue, 0.9f);
    // Only an upper bound holds here: 30 frames are about a twenty-fourth of a 60 Hz cycle and may
    // miss the peak. At 8000 Hz a block holds more than five cycles and comes close to 0.75.
    EXPECT_LE (record (extractor, last, 0).amplitude.getHigh(), 0.25f);
    EXPECT_GT (record (extractor, last, 1).amplitude.getHigh(), 0.7f);
}

TEST (Huestrip, ResultDoesNotDependOnHowTheInputIsCut)
{
    // 20011 frames leave 1 frame over for blocks of 30 and 11 for blocks of 32, so Finish has a
    // partial block to close in both cases.
    std::vector<std::vector<float>> channels { lirado::test::makeNoise (17u, 20011, 0.5f),
                                               lirado::test::makeSine (330.0, kSampleRateHz, 20011, 0.8f) };
    // Block lengths below, at and above a power of two: the rings that keep partial blocks are rounded up.
    for (const int blockLength : { 1, 30, 32 })
    {
        Huestrip reference (kSampleRateHz, 2, blockLength, ColorMode::Multicolored, AmplitudeMode::MinAndMax);
        feed (reference, channels, channels[0].size());
        ASSERT_EQ (reference.Finish(), 0);
        const auto& expected = reference.GetResult()->getImpl();
        // Rounded up, because the partial block counts: (20011 + 29) / 30 = 668 for blocks of 30.
        ASSERT_EQ (expected.getNumWaveformSamples(), (20011 + blockLength - 1) / blockLength);

        // The pieces lie below, at and above the block lengths, from single frames to pieces that
        // hold many blocks.
        for (const std::size_t piece : { 1u, 7u, 29u, 30u, 31u, 512u, 4096u })
        {
            Huestrip extractor (kSampleRateHz, 2, blockLength, ColorMode::Multicolored, AmplitudeMode::MinAndMax);
            feed (extractor, channels, piece);
            ASSERT_EQ (extractor.Finish(), 0);
            const auto& actual = extractor.GetResult()->getImpl();
            ASSERT_EQ (actual.getNumWaveformSamples(), expected.getNumWaveformSamples()) << "piece " << piece;
            for (int i = 0; i < expected.getNumWaveformSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                {
                    const auto a = actual.getSample (i, c);
                    const auto e = expected.getSample (i, c);
                    const auto where = "block " + std::to_string (blockLength) + " piece " + std::to_string (piece)
                                       + " sample " + std::to_string (i);
                    // There is no tolerance: filter state and partial blocks must carry over
                    // between calls so exactly that every float comes out identical.
                    ASSERT_EQ (a.amplitude.getLow(), e.amplitude.getLow()) << where;
                    ASSERT_EQ (a.amplitude.getHigh(), e.amplitude.getHigh()) << where;
                    ASSERT_EQ (a.color.red, e.color.red) << where;
                    ASSERT_EQ (a.color.green, e.color.green) << where;
                    ASSERT_EQ (a.color.blue, e.color.blue) << where;
                }
        }
    }
}

TEST (Huestrip, TheResultCopiesIntoAnIndependentContainer)
{
    std::vector<std::vector<float>> channels { std::vector<float> (90, 0.1f) };
    Huestrip extractor (kSampleRateHz, 1, kBlockLength, ColorMode::Monochrome, AmplitudeMode::AbsMax);
    feed (extractor, channels, 60);
    // The copy is taken after 90 frames, three blocks. The next feed adds three more to the
    // extractor, and the copy must not follow.
    const WaveformContainer copy (*extractor.GetResult());
    feed (extractor, channels, 90);
    EXPECT_EQ (copy.getNumWaveformSamples(), 3);
    EXPECT_EQ (extractor.GetResult()->getNumWaveformSamples(), 6);
}

TEST (Huestrip, BlockExtractionDoesNotAllocate)
{
    // The signal and the extractors are built before the guarded part, so only the extract calls
    // inside it are measured.
    auto signal = lirado::test::makeNoise (5u, 30 * 200, 0.5f);
    AbsMaxAmplitudeExtractor absMax;
    MinAndMaxAmplitudeExtractor minAndMax;
    RMSAmplitudeExtractor rms;
    MonochromeColorExtractor monochrome;
    MulticoloredColorExtractor multicolored (kSampleRateHz);
    // Adding the results up keeps the extract calls in use, and the monochrome red alone
    // contributes 1 per block, which the final check relies on.
    float check = 0.0f;
    EXPECT_NO_ALLOCATION ({
        for (int start = 0; start + kBlockLength <= static_cast<int> (signal.size()); start += kBlockLength)
        {
            const Vector<float>::Section block (signal.data() + start, kBlockLength);
            check += absMax.extract (block).getHigh() + minAndMax.extract (block).getHigh() + rms.extract (block).getHigh();
            check += monochrome.extract (block).red + multicolored.extract (block).green;
        }
    });
    EXPECT_GT (check, 0.0f);
}
} // namespace
