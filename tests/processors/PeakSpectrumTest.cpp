// The peak list, the peak picker and the harmonic-sum spectrum calculator of the high-resolution
// spectrogram.
#include "processors/HarmonicSumSpectrumCalculator.h"
#include "processors/PeakPicker.h"
#include "processors/PeakSpectrum.h"

#include "AllocationGuard.h"
#include "TestSignals.h"

#include "dsp/framework/AlgorithmExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using velmora::Parameters;
using velmora::Lirado::HarmonicSumSpectrumCalculator;
using velmora::Lirado::PeakPicker;
using velmora::Lirado::PeakSpectrum;
namespace AE = velmora::AlgorithmExceptions;

// Runs the function and returns the message of the expected exception type, or of a type derived
// from it. Any other outcome comes back as a marker text in angle brackets, so a search for the
// expected message fails and the test goes on.
template <typename Exception, typename Function>
std::string textOf (Function&& function)
{
    try
    {
        function();
    }
    catch (const Exception& error)
    {
        return error.what();
    }
    catch (...)
    {
        return "<other exception>";
    }
    return "<no exception>";
}

/** Fills `peaks` with the given (frequency, magnitude) pairs and makes them all valid. */
void fill (PeakSpectrum& peaks, const std::vector<std::pair<float, float>>& values)
{
    // The loop does not check the capacity, so the caller must pass no more pairs than the list
    // was built for. The count is set last and makes exactly these pairs valid, even if more were
    // valid before.
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        peaks.getFrequencyBuffer().data[i] = values[i].first;
        peaks.getMagnitudeBuffer().data[i] = values[i].second;
    }
    peaks.setNumPeaks (static_cast<int> (values.size()));
}

//==============================================================================
TEST (PeakList, SetNumPeaksKeepsTheCountWithinTheBuffers)
{
    struct Case
    {
        int count;
        int expected;
    };
    // With room for 5 peaks, 9 is cut to 5 and -4 is raised to 0; neither is refused with an
    // exception.
    for (const auto c : { Case { 3, 3 }, Case { 5, 5 }, Case { 9, 5 }, Case { 0, 0 }, Case { -4, 0 } })
    {
        SCOPED_TRACE (c.count);
        PeakSpectrum peaks (5);
        peaks.setNumPeaks (2); // a previous count must not survive
        peaks.setNumPeaks (c.count);
        EXPECT_EQ (peaks.getNumPeaks(), c.expected);
        EXPECT_EQ (peaks.getMaxNumPeaks(), 5);
        EXPECT_EQ (peaks.getFrequencies().size, c.expected);
        EXPECT_EQ (peaks.getMagnitudes().size, c.expected);
        // With no valid peaks the views are null rather than pointing at the start of the buffers,
        // although the buffers have room for five.
        if (c.expected == 0)
        {
            EXPECT_EQ (peaks.getFrequencies().data, nullptr);
            EXPECT_EQ (peaks.getMagnitudes().data, nullptr);
        }
        else
        {
            EXPECT_EQ (peaks.getFrequencies().data, peaks.getFrequencyBuffer().data);
            EXPECT_EQ (peaks.getMagnitudes().data, peaks.getMagnitudeBuffer().data);
        }
    }

    // A negative capacity counts as 0, and a later request for 4 peaks is then cut to 0 as well.
    PeakSpectrum none (-3);
    EXPECT_EQ (none.getMaxNumPeaks(), 0);
    none.setNumPeaks (4);
    EXPECT_EQ (none.getNumPeaks(), 0);
}

TEST (PeakList, GetPeakOutsideTheValidPeaksIsZero)
{
    PeakSpectrum peaks (4);
    fill (peaks, { { 100.0f, 0.5f }, { 200.0f, 0.25f } });
    peaks.getFrequencyBuffer().data[2] = 300.0f; // in the buffer, but not valid
    peaks.getMagnitudeBuffer().data[2] = 1.0f;

    EXPECT_EQ (peaks.getPeak (1), std::make_pair (200.0f, 0.25f));
    // Index 2 is the first one past the valid peaks and has 300 Hz in the buffer, 3 is still
    // inside the buffer, 4 is just behind it. All of them and the negative ones must give the zero
    // pair.
    for (const int index : { 2, 3, 4, -1, -100 })
        EXPECT_EQ (peaks.getPeak (index), std::make_pair (0.0f, 0.0f)) << index;
}

TEST (PeakList, CopyStrongestPeaksTakesTheStrongestFirst)
{
    // The peaks are ordered by frequency, not by magnitude. This one source serves all cases, so a
    // copy must leave it unchanged, or the second case would no longer find 200 Hz in first place.
    PeakSpectrum source (8);
    fill (source, { { 100.0f, 0.2f }, { 200.0f, 0.9f }, { 300.0f, 0.5f } });

    struct Case
    {
        const char* name;
        int count;
        int targetSize;
        std::vector<std::pair<float, float>> expected; // the target's buffers afterwards
    };
    // The target starts with frequencies 7, 8, 9 ... and magnitudes 1, all valid.
    const std::vector<Case> cases {
        { "one", 1, 3, { { 200.0f, 0.9f }, { 8.0f, 0.0f }, { 9.0f, 0.0f } } },
        { "two", 2, 3, { { 200.0f, 0.9f }, { 300.0f, 0.5f }, { 9.0f, 0.0f } } },
        { "count above the range", 10, 5,
          { { 200.0f, 0.9f }, { 300.0f, 0.5f }, { 100.0f, 0.2f }, { 10.0f, 0.0f }, { 11.0f, 0.0f } } },
        { "count above the target", 10, 2, { { 200.0f, 0.9f }, { 300.0f, 0.5f } } },
        { "count 0", 0, 3, { { 7.0f, 0.0f }, { 8.0f, 0.0f }, { 9.0f, 0.0f } } },
        { "negative count", -2, 3, { { 7.0f, 0.0f }, { 8.0f, 0.0f }, { 9.0f, 0.0f } } },
    };

    // Valid target slots that receive no peak keep their frequency and lose their magnitude. With
    // count 1 and three valid slots, slot 0 becomes 200 Hz at 0.9, while slots 1 and 2 stay at 8
    // and 9 Hz and drop from 1 to 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One spare element behind the target's valid ones shows a write past them.
        PeakSpectrum target (c.targetSize + 1);
        for (int i = 0; i <= c.targetSize; ++i)
        {
            target.getFrequencyBuffer().data[i] = 7.0f + static_cast<float> (i);
            target.getMagnitudeBuffer().data[i] = 1.0f;
        }
        // The valid count is set before the copy because the copy does not change it; it also
        // decides how many leftover slots are cleared.
        target.setNumPeaks (c.targetSize);

        // A target of the same size as the copied ones cannot take more than its valid count.
        PeakSpectrum exact (c.targetSize);
        exact.setNumPeaks (c.targetSize);

        // The strongest peaks have to be selected without heap memory, so no sorted temporary list
        // may be allocated.
        EXPECT_NO_ALLOCATION (source.copyStrongestPeaks (0, 3, c.count, target));
        for (int i = 0; i < c.targetSize; ++i)
        {
            EXPECT_EQ (target.getFrequencyBuffer().data[i], c.expected[static_cast<std::size_t> (i)].first) << i;
            EXPECT_EQ (target.getMagnitudeBuffer().data[i], c.expected[static_cast<std::size_t> (i)].second) << i;
        }
        EXPECT_EQ (target.getNumPeaks(), c.targetSize);
        // The element after the valid ones: untouched unless the copy had more to write and room for it.
        const bool spareWritten = c.targetSize < 3 && c.count > c.targetSize;
        // Only the case with count 10 and two valid slots writes here: the buffer holds three, so
        // the third strongest peak, 0.2, lands in the spare slot while the valid count stays 2.
        // Elsewhere the 1 remains, which also shows that clearing stops at the valid count.
        EXPECT_EQ (target.getMagnitudeBuffer().data[c.targetSize], spareWritten ? 0.2f : 1.0f);

        // Here capacity and valid count are equal, so the case with count 10 and two slots must
        // end after two writes; a third would fall outside the buffers.
        source.copyStrongestPeaks (0, 3, c.count, exact);
        EXPECT_EQ (exact.getNumPeaks(), c.targetSize);
    }
}

TEST (PeakList, CopyStrongestPeaksStopsAtSilenceAndAtTheEndOfTheRange)
{
    PeakSpectrum silent (4);
    fill (silent, { { 100.0f, 0.0f }, { 200.0f, 0.0f }, { 300.0f, 0.0f } });
    PeakSpectrum target (4);
    fill (target, { { 1.0f, 1.0f }, { 2.0f, 1.0f }, { 3.0f, 1.0f } });
    // Three peaks are requested and three are valid, but a magnitude of 0 ends the copy at once.
    // The target keeps 1, 2 and 3 Hz instead of taking 100, 200 and 300 Hz.
    silent.copyStrongestPeaks (0, 3, 3, target);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (target.getPeak (i).first, static_cast<float> (i + 1)) << "frequencies stay";
        EXPECT_EQ (target.getPeak (i).second, 0.0f);
    }

    // A range reaching past the valid peaks (or before the first) uses only the valid ones.
    PeakSpectrum source (6);
    fill (source, { { 100.0f, 0.2f }, { 200.0f, 0.9f }, { 300.0f, 0.5f } });
    source.getMagnitudeBuffer().data[4] = 5.0f; // stale, not valid
    fill (target, { { 1.0f, 1.0f }, { 2.0f, 1.0f }, { 3.0f, 1.0f }, { 4.0f, 1.0f } });
    // The range is cut to 0 .. 3. If it ran to the capacity instead, the stale magnitude 5 at
    // index 4 would come first. Four peaks are requested and three found, so the last slot keeps 4
    // Hz with magnitude 0.
    source.copyStrongestPeaks (-5, 100, 4, target);
    EXPECT_EQ (target.getPeak (0), std::make_pair (200.0f, 0.9f));
    EXPECT_EQ (target.getPeak (1), std::make_pair (300.0f, 0.5f));
    EXPECT_EQ (target.getPeak (2), std::make_pair (100.0f, 0.2f));
    EXPECT_EQ (target.getPeak (3), std::make_pair (4.0f, 0.0f));

    // A sub-range sees only its own peaks; an empty or reversed range copies nothing.
    fill (target, { { 1.0f, 1.0f }, { 2.0f, 1.0f } });
    // The end index is exclusive: 2 .. 3 holds only the 300 Hz peak, and the stronger one at index
    // 1 must not be picked.
    source.copyStrongestPeaks (2, 3, 2, target);
    EXPECT_EQ (target.getPeak (0), std::make_pair (300.0f, 0.5f));
    EXPECT_EQ (target.getPeak (1), std::make_pair (2.0f, 0.0f));
    fill (target, { { 1.0f, 1.0f } });
    // The start lies behind the end, so no peak is copied, yet the target's magnitude is still
    // cleared.
    source.copyStrongestPeaks (3, 1, 2, target);
    EXPECT_EQ (target.getPeak (0), std::make_pair (1.0f, 0.0f));
}

//==============================================================================
Parameters pickerParameters (float sampleRate, int blockSize)
{
    // The picker needs both keys; RefusesWhatDoesNotFit removes each in turn and expects prepare()
    // to fail.
    Parameters parameters;
    parameters.set ("sampleRate", sampleRate);
    parameters.set ("blockSize", blockSize);
    return parameters;
}

TEST (PeakPicker, RequirementsFollowTheBlockSize)
{
    PeakPicker picker ("picker");
    EXPECT_EQ (picker.getTypeId(), "PeakPicker");
    // The requirements are read after prepare() because they derive from the block size given
    // there.
    picker.prepare (pickerParameters (44100.0f, 4096), true);
    EXPECT_EQ (picker.getInputRequirements().getFixedNumElements(), 4096);
    EXPECT_TRUE (picker.getOutputRequirements().isMaxNumPeaksSet);
    // The other picker tests build their output with this capacity, since process() refuses one
    // that does not match.
    EXPECT_EQ (picker.getOutputRequirements().maxNumPeaks, 1023);
}

TEST (PeakPicker, RefusesWhatDoesNotFit)
{
    Vector<float> block (4096);
    PeakSpectrum output (1023);

    PeakPicker unprepared ("picker");
    // Block and output already have the right sizes, so the missing prepare() is the only reason
    // left to refuse.
    EXPECT_NE (textOf<AE::CannotProcess> ([&] { unprepared.process (block, output); }).find ("was not prepared"),
               std::string::npos);

    // Each pass leaves out one key, and the message must name that key. The failed prepare() must
    // not leave the picker marked as prepared.
    for (const char* missing : { "blockSize", "sampleRate" })
    {
        auto parameters = pickerParameters (44100.0f, 4096);
        parameters.erase (missing);
        PeakPicker picker ("picker");
        EXPECT_NE (textOf<AE::CannotPrepare> ([&] { picker.prepare (parameters, true); })
                       .find (std::string ("Missing required parameter: ") + missing),
                   std::string::npos)
            << missing;
        EXPECT_FALSE (picker.isPrepared());
    }

    PeakPicker picker ("picker");
    picker.prepare (pickerParameters (44100.0f, 4096), true);
    // One sample too few is enough to be refused. The message shows a range with equal ends
    // because the required size is fixed.
    Vector<float> shortBlock (4095);
    EXPECT_NE (textOf<AE::CannotProcess> ([&] { picker.process (shortBlock, output); })
                   .find ("invalid input: actual size: 4095; specified size: [4096, 4096]"),
               std::string::npos);
    PeakSpectrum smallOutput (512);
    EXPECT_NE (textOf<AE::CannotProcess> ([&] { picker.process (block, smallOutput); })
                   .find ("invalid output: maxNumPeaks doesn't match"),
               std::string::npos);
    EXPECT_EQ (smallOutput.getNumPeaks(), 0);
}

TEST (PeakPicker, FindsThePeaksOfThreeSines)
{
    constexpr double sampleRate = 44100.0;
    const std::vector<double> tones { 220.0, 440.0, 880.0 };
    Vector<float> block (4096);
    for (const double frequency : tones)
    {
        const auto sine = lirado::test::makeSine (frequency, sampleRate, 4096, 0.3f, frequency / 100.0);
        for (int i = 0; i < 4096; ++i)
            block.data[i] += sine[static_cast<std::size_t> (i)];
    }

    PeakPicker picker ("picker");
    picker.prepare (pickerParameters (static_cast<float> (sampleRate), 4096), true);
    PeakSpectrum peaks (1023);
    // The output has exactly the required 1023 slots, and the whole analysis of a block must run
    // without allocating.
    EXPECT_NO_ALLOCATION (picker.process (block, peaks));

    // The test stops here with fewer than three peaks, since the comparison with the three tones
    // below would then mean nothing.
    ASSERT_GE (peaks.getNumPeaks(), 3);
    for (int i = 1; i < peaks.getNumPeaks(); ++i)
        EXPECT_LT (peaks.getPeak (i - 1).first, peaks.getPeak (i).first) << "ascending";

    // The three strongest peaks are the three tones.
    PeakSpectrum strongest (3);
    // Without this the three copied peaks would lie in the buffers but not be valid, and getPeak()
    // would return zeros.
    strongest.setNumPeaks (3);
    peaks.copyStrongestPeaks (0, peaks.getNumPeaks(), 3, strongest);
    std::vector<float> found { strongest.getPeak (0).first, strongest.getPeak (1).first, strongest.getPeak (2).first };
    // The tones are equally loud, so their order by strength is not fixed. Sorting by frequency
    // lines them up with the ascending tones.
    std::sort (found.begin(), found.end());
    // 44100 / 4096 is about 10.8 Hz, so a tolerance of 2 Hz demands a frequency finer than the
    // spacing a block of this length gives by itself.
    for (std::size_t i = 0; i < tones.size(); ++i)
        EXPECT_NEAR (found[i], tones[i], 2.0) << tones[i];
    EXPECT_GT (strongest.getPeak (2).second, 0.0f);
}

//==============================================================================
TEST (HarmonicSumSpectrumCalculator, ParametersAreReadAndBounded)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
        float minF0, maxF0;
    };
    // The maximum is bounded first and wins over the minimum: 2000 with a maximum of 1200 becomes
    // 1200. A maximum of -10 becomes 0 and pulls the default minimum of 20 down to 0 too.
    const std::vector<Case> cases {
        { "defaults", {}, 20.0f, 5000.0f },
        { "minimum above maximum", { { "minF0FrequencyInHz", 2000.0f }, { "maxF0FrequencyInHz", 1200.0f } }, 1200.0f, 1200.0f },
        { "negative maximum", { { "maxF0FrequencyInHz", -10.0f } }, 0.0f, 0.0f },
        { "within", { { "minF0FrequencyInHz", 1.0f }, { "maxF0FrequencyInHz", 1200.0f } }, 1.0f, 1200.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Parameters parameters;
        for (const auto& [key, value] : c.values)
            parameters.set (key, value);
        HarmonicSumSpectrumCalculator calculator ("");
        calculator.prepare (parameters, true);
        EXPECT_EQ (calculator.getParams().minF0, c.minF0);
        EXPECT_EQ (calculator.getParams().maxF0, c.maxF0);
        // No case sets these two, so they must show their defaults whatever the frequency limits
        // are.
        EXPECT_EQ (calculator.getParams().maxIterations, 30);
        EXPECT_EQ (calculator.getParams().subtractFraction, 0.5f);
    }

    Parameters parameters;
    parameters.set ("numIterations", 15);
    parameters.set ("partialReduction", 0.25f);
    HarmonicSumSpectrumCalculator calculator ("");
    EXPECT_EQ (calculator.getTypeId(), "HarmonicSumSpectrumCalculator");
    calculator.prepare (parameters, true);
    EXPECT_EQ (calculator.getParams().maxIterations, 15);
    EXPECT_EQ (calculator.getParams().subtractFraction, 0.25f);

    // The value is a double where an int is expected. It is refused rather than converted,
    // although 15.0 would fit exactly.
    Parameters wrongType;
    wrongType.set ("numIterations", 15.0);
    HarmonicSumSpectrumCalculator refusing ("");
    EXPECT_THROW (refusing.prepare (wrongType, true), AE::CannotPrepare);
}

TEST (HarmonicSumSpectrumCalculator, RefusesAnOutputSmallerThanTheInput)
{
    HarmonicSumSpectrumCalculator calculator ("");
    calculator.prepare ({}, true);
    PeakSpectrum input (300);
    for (int i = 0; i < 300; ++i)
    {
        input.getFrequencyBuffer().data[i] = 50.0f + 10.0f * static_cast<float> (i);
        input.getMagnitudeBuffer().data[i] = 1.0f;
    }
    input.setNumPeaks (300);
    // The output's capacity is what counts against the 300 valid input peaks, as each input peak
    // needs a slot of its own in the output.
    PeakSpectrum output (200);
    const auto text = textOf<AE::CannotProcess> ([&] { calculator.process (input, output); });
    EXPECT_NE (text.find ("maximum number of output peaks is less than the number of input peaks. number of input "
                          "peaks: 300, maximum number of output peaks: 200"),
               std::string::npos)
        << text;
    // The message must end with the number, with nothing appended after it.
    EXPECT_EQ (text.substr (text.size() - 3), "200");
    EXPECT_EQ (output.getNumPeaks(), 0);

    // This pair of lists is still mismatched, so the message also shows that the missing prepare()
    // is noticed before the sizes are compared.
    HarmonicSumSpectrumCalculator unprepared ("");
    EXPECT_NE (textOf<AE::CannotProcess> ([&] { unprepared.process (input, output); }).find ("was not prepared"),
               std::string::npos);
}

TEST (HarmonicSumSpectrumCalculator, EmptyInGivesEmptyOut)
{
    HarmonicSumSpectrumCalculator calculator ("");
    calculator.prepare ({}, true);
    PeakSpectrum input (10);
    PeakSpectrum output (10);
    // Five peaks are valid from before; an empty input has to reset that count rather than leave
    // old results standing.
    output.setNumPeaks (5);
    EXPECT_NO_ALLOCATION (calculator.process (input, output));
    EXPECT_EQ (output.getNumPeaks(), 0);
}

TEST (HarmonicSumSpectrumCalculator, TheFundamentalOfAHarmonicSeriesIsTheMostSalient)
{
    // Harmonics 1 .. 10 of 220 Hz with falling magnitudes, and a stray peak between them.
    std::vector<std::pair<float, float>> values;
    for (int h = 1; h <= 10; ++h)
        values.emplace_back (220.0f * static_cast<float> (h), 1.0f / static_cast<float> (h));
    // The stray peak lies between the fifth harmonic (1100 Hz) and the sixth (1320 Hz). At 0.6 it
    // is louder than every harmonic but the first, so it competes with them as a candidate.
    values.emplace_back (1234.0f, 0.6f);
    // Pairs compare by frequency first, so this puts the stray peak in its place and gives the
    // ascending order the peak picker delivers.
    std::sort (values.begin(), values.end());

    PeakSpectrum input (1023);
    fill (input, values);
    PeakSpectrum output (1023);

    Parameters parameters;
    parameters.set ("maxF0FrequencyInHz", 1200.0f);
    parameters.set ("numIterations", 15);
    HarmonicSumSpectrumCalculator calculator ("");
    calculator.prepare (parameters, true);
    EXPECT_NO_ALLOCATION (calculator.process (input, output));

    ASSERT_EQ (output.getNumPeaks(), input.getNumPeaks());
    int strongest = 0;
    for (int i = 0; i < output.getNumPeaks(); ++i)
    {
        EXPECT_EQ (output.getPeak (i).first, input.getPeak (i).first) << "frequencies are kept";
        EXPECT_GE (output.getPeak (i).second, 0.0f);
        if (output.getPeak (i).second > output.getPeak (strongest).second)
            strongest = i;
    }
    EXPECT_EQ (output.getPeak (strongest).first, 220.0f);
    // The search starts at index 0, which is 220 Hz itself. If every magnitude were 0 the check
    // above would still pass, so this one is needed to show a real result.
    EXPECT_GT (output.getPeak (strongest).second, 0.0f);
}
} // namespace
