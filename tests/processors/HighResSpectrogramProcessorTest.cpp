// The high-resolution spectrogram thread over generated songs, read through a fake host with a
// real analysis model.
#include "processors/HighResSpectrogramProcessor.h"

#include "MessagePump.h"
#include "TestSignals.h"

#include "model/Analysis.h"
#include "model/Focus.h"
#include "model/ViewState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace
{
using velmora::Lirado::HighResSpectrogramHost;
using velmora::Lirado::HighResSpectrogramProcessor;
using velmora::MusicTheory::Frequency;
namespace Model = velmora::Lirado::Model;

constexpr double sampleRate = 44100.0;
// Bounds every wait to 20 seconds, including a reader's hold, so a missed signal ends in a failed
// check and not in a hang.
constexpr int waitBoundMs = 20000;
// A pass starts from silence: its first 4096-sample block full of the song belongs to column 15.
constexpr std::size_t firstSustainedColumn = 15;

/** Left and right channels of a generated song. */
struct Song
{
    // Both must have the same length: the WAV writer below goes by the left one and indexes the
    // right one with it.
    std::vector<float> left, right;
};

/** Sum of harmonics 1 .. numHarmonics of `fundamentalHz` with amplitudes 0.3 / h. */
std::vector<float> makeHarmonicTone (double fundamentalHz, std::size_t length, int numHarmonics)
{
    // Starts from silence and adds one sine per harmonic. With 4 harmonics the peak cannot exceed
    // 0.3 + 0.15 + 0.1 + 0.075 = 0.625.
    std::vector<float> tone (length, 0.0f);
    for (int h = 1; h <= numHarmonics; ++h)
    {
        const auto partial = lirado::test::makeSine (fundamentalHz * h, sampleRate, length, 0.3f / static_cast<float> (h), 0.7 * h);
        for (std::size_t i = 0; i < length; ++i)
            tone[i] += partial[i];
    }
    return tone;
}

/** Forwards to a reader of the song; records where its first read starts; can throw, and can hold one
    read until the reading thread is asked to exit. */
class ObservedReader : public juce::AudioFormatReader, private juce::Thread::Listener
{
public:
    struct Options
    {
        int holdAtRead = -1;     ///< read call that waits for the exit request; -1: none
        bool throwOnRead = false;
        int failFromRead = -1;   ///< first read call that reports failure; -1: none
    };

    ObservedReader (std::unique_ptr<juce::AudioFormatReader> sourceToUse, Options optionsToUse,
                    std::function<void (juce::int64)> onFirstRead, juce::WaitableEvent& holdReached)
        : juce::AudioFormatReader (nullptr, "Observed"),
          source (std::move (sourceToUse)),
          options (optionsToUse),
          firstReadCallback (std::move (onFirstRead)),
          reachedHold (holdReached)
    {
        // Callers read the format from this object and not from the source, so each field must be
        // copied. The floating-point flag matters most: JUCE uses it to decide whether the samples
        // need converting from integers, and a wrong value would garble them.
        sampleRate = source->sampleRate;
        numChannels = source->numChannels;
        lengthInSamples = source->lengthInSamples;
        bitsPerSample = source->bitsPerSample;
        usesFloatingPointData = source->usesFloatingPointData;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Calls are counted from 0, so the options' value of -1 never equals a call.
        const int call = numReads++;
        // Comes before the throw and the failure below, so a pass that breaks on its first read
        // still leaves its start position with the host.
        if (call == 0)
            firstReadCallback (startSampleInFile);
        if (options.throwOnRead)
            throw std::runtime_error ("the observed reader was told to throw");
        // Fails this call and all later ones, so trying the read again does not help the pass.
        if (options.failFromRead >= 0 && call >= options.failFromRead)
            return false;
        if (call == options.holdAtRead)
            holdUntilExitRequested();
        return source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    }

private:
    // Parks the reading thread until somebody asks it to exit, which lets a test act in the middle
    // of a pass without relying on sleeps.
    void holdUntilExitRequested()
    {
        auto* thread = juce::Thread::getCurrentThread();
        // There is no exit request to wait for unless a juce::Thread does the reading, so other
        // threads simply go on.
        if (thread == nullptr)
            return;
        // Registers before signalling and before the check below. An exit request made from then
        // on reaches exitSignalSent(), and an earlier one is seen by threadShouldExit(), so none
        // can slip through between the two.
        thread->addListener (this);
        // Tells the test that the pass is under way and held; from here on, it may restart or stop
        // the processor.
        reachedHold.signal();
        if (! thread->threadShouldExit())
            exitRequested.wait (waitBoundMs);
        // The reader goes with its pass, so it must not stay registered with a thread that may
        // outlive it.
        thread->removeListener (this);
    }

    // Called on the thread that makes the request, not on the held one. The event stays signalled
    // until it is waited for, so it may come before the wait.
    void exitSignalSent() override { exitRequested.signal(); }

    std::unique_ptr<juce::AudioFormatReader> source;
    Options options;
    std::function<void (juce::int64)> firstReadCallback;
    // Belongs to the host, since the test waits on it while the reader is owned by the processor's
    // pass.
    juce::WaitableEvent& reachedHold;
    juce::WaitableEvent exitRequested;
    int numReads = 0;
};

/** The host: one song written as a WAV file, a view state, a focus and an analysis of its own. */
class FakeHost : public HighResSpectrogramHost, private Model::Analysis::Listener
{
public:
    FakeHost()
    {
        // Without the registered formats, the manager could not make a reader for the WAV file.
        formats.registerBasicFormats();
        analysis.addListener (this);
    }

    ~FakeHost() override { analysis.removeListener (this); }

    // Writes the song to the temporary file, from which each pass opens a reader of its own. If
    // the writing fails, hasSong is not set to true by this call.
    void setSong (const Song& song)
    {
        lirado::test::WavData data;
        data.sampleRateHz = sampleRate;
        data.numChannels = 2;
        for (std::size_t i = 0; i < song.left.size(); ++i)
        {
            // WAV data is interleaved: left before right within each frame.
            data.interleavedSamples.push_back (song.left[i]);
            data.interleavedSamples.push_back (song.right[i]);
        }
        ASSERT_TRUE (lirado::test::writeWavFile (wav.getFile().getFullPathName().toStdString(), data, 32));
        hasSong = true;
    }

    void setVisibleRange (double startSeconds, double endSeconds)
    {
        viewState.zoomBounds.set ({ juce::RelativeTime (startSeconds), juce::RelativeTime (endSeconds) }, nullptr);
    }

    std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() override
    {
        if (! hasSong)
            return nullptr;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav.getFile()));
        if (reader == nullptr)
            return nullptr;
        // The options apply once. They are taken and reset here, so a pass that was told to hold
        // or fail is followed by one with a plain reader, unless the test sets them again.
        const auto readerOptions = nextReaderOptions;
        nextReaderOptions = {};
        return std::make_unique<ObservedReader> (
            std::move (reader), readerOptions,
            [this] (juce::int64 start) {
                // Runs on the reading thread while the test may ask for the list, hence the lock.
                std::scoped_lock lock (mutex);
                firstReads.push_back (start);
            },
            holdReached);
    }

    Model::ViewState* getViewState() override { return &viewState; }
    Model::Focus* getFocus() override { return &focus; }
    Model::Analysis* getAnalysis() override { return &analysis; }

    // Returns a copy made under the lock, so the caller can look through it while another pass
    // adds to the list.
    std::vector<juce::int64> getFirstReads()
    {
        std::scoped_lock lock (mutex);
        return firstReads;
    }

    juce::AudioFormatManager formats;
    juce::TemporaryFile wav { ".wav" };
    bool hasSong = false;
    Model::ViewState viewState { juce::ValueTree ("VIEW_STATE"), nullptr };
    Model::Focus focus { juce::ValueTree ("FOCUS"), nullptr };
    Model::Analysis analysis { juce::ValueTree ("ANALYSIS"), nullptr };
    ObservedReader::Options nextReaderOptions; // for the next reader only; set while no pass runs
    juce::WaitableEvent holdReached;
    // Adds up over all passes of a test, so a test with several passes compares it with an earlier
    // count or with the total.
    int numNotifications = 0;

private:
    void highResSpectrogramChanged() override { ++numNotifications; }

    std::mutex mutex;
    std::vector<juce::int64> firstReads;
};

class HighResSpectrogram : public ::testing::Test
{
protected:
    /** Waits for the pass to end, then delivers every message posted so far. */
    void finishPass()
    {
        // The order matters. Once the thread has ended it can post nothing more, so a message
        // posted now lines up behind its result. When that message has run, the result has been
        // delivered or dropped, and a count of 0 is final.
        ASSERT_TRUE (processor.waitForThreadToExit (waitBoundMs));
        bool delivered = false;
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&delivered] { return delivered; }, waitBoundMs));
    }

    /** Starts a pass over the current snapshot and delivers its result. */
    void runPass()
    {
        processor.restart();
        finishPass();
    }

    FakeHost host;
    // Declared after the host, because it refers to it: it is built later and destroyed earlier.
    HighResSpectrogramProcessor processor { host };
};

Song makeStereoTone (double seconds, const std::function<std::vector<float> (std::size_t)>& make)
{
    // Truncates to whole samples. Both channels get identical data, which puts the tone in the
    // centre of the stereo field.
    const auto length = static_cast<std::size_t> (seconds * sampleRate);
    Song song;
    song.left = make (length);
    song.right = song.left;
    return song;
}

//==============================================================================
TEST (HighResSpectrogramRules, ReadWindowAndColumnTimes)
{
    // The window is the visible range plus 8192 samples. It starts 3840 samples early where the
    // song allows: at 10 s, 441000 - 3840 = 437160.
    const auto atZero = HighResSpectrogramProcessor::getReadWindow (juce::RelativeTime (0.0), juce::RelativeTime (2.0), sampleRate);
    EXPECT_EQ (atZero.firstSample, 0);
    EXPECT_EQ (atZero.numSamples, 88200 + 8192);
    const auto atTen = HighResSpectrogramProcessor::getReadWindow (juce::RelativeTime (10.0), juce::RelativeTime (11.0), sampleRate);
    EXPECT_EQ (atTen.firstSample, 10 * 44100 - 3840);
    EXPECT_EQ (atTen.numSamples, 44100 + 8192);
    // 0.05 s is sample 2205, and 2205 - 3840 would be negative, so the start is clamped to 0.
    const auto nearZero = HighResSpectrogramProcessor::getReadWindow (juce::RelativeTime (0.05), juce::RelativeTime (0.1), sampleRate);
    EXPECT_EQ (nearZero.firstSample, 0) << "never before the song";

    // Column k is placed at the first sample + 256 (k + 1) - 1792. Column 0 of a pass from the
    // song's start therefore lies at -1536 samples, about 35 ms before the song; such negative
    // times are valid.
    EXPECT_DOUBLE_EQ (HighResSpectrogramProcessor::getColumnTime (0, 0, sampleRate).inSeconds(), (256.0 - 1792.0) / sampleRate);
    EXPECT_DOUBLE_EQ (HighResSpectrogramProcessor::getColumnTime (1000, 3, sampleRate).inSeconds(), (1000.0 + 1024.0 - 1792.0) / sampleRate);
}

// A range that reaches past -1 or 1 is moved inwards and not cut: 0.6 .. 1.4 is 0.8 wide and
// becomes 0.2 .. 1.0. Only a range wider than the whole field, such as -1.5 .. 1.5, loses width
// and becomes -1 .. 1.
TEST (HighResSpectrogramRules, AzimuthRangeKeepsItsWidthInsideTheStereoField)
{
    struct Case
    {
        double low, high, expectedStart, expectedEnd;
    };
    for (const auto c : { Case { 0.6, 1.4, 0.2, 1.0 }, Case { -1.5, -0.5, -1.0, 0.0 }, Case { -0.5, 0.5, -0.5, 0.5 },
                          Case { -1.0, -0.5, -1.0, -0.5 }, Case { -2.0, 0.0, -1.0, 1.0 }, Case { -1.5, 1.5, -1.0, 1.0 },
                          Case { 0.9, 1.0, 0.9, 1.0 } })
    {
        const auto range = HighResSpectrogramProcessor::getSelectionAzimuthRange (c.low, c.high);
        // Moving the range involves rounding, so the ends are compared with a small tolerance.
        EXPECT_NEAR (range.getStart(), c.expectedStart, 1e-12) << c.low << " .. " << c.high;
        EXPECT_NEAR (range.getEnd(), c.expectedEnd, 1e-12) << c.low << " .. " << c.high;
    }
}

// The limit is 60 Hz inclusive: 60.0 still gives 1 Hz, while 60.5 is kept as it is.
TEST (HighResSpectrogramRules, LowFocusFrequenciesSearchFromOneHertz)
{
    struct Case
    {
        double low, expected;
    };
    for (const auto c : { Case { 40.0, 1.0 }, Case { 60.0, 1.0 }, Case { 0.0, 1.0 }, Case { 60.5, 60.5 }, Case { 100.0, 100.0 } })
        EXPECT_EQ (HighResSpectrogramProcessor::getLowestFundamentalForFocus (c.low), c.expected) << c.low;
}

//==============================================================================
TEST_F (HighResSpectrogram, PassesReadFromBeforeTheVisibleRange)
{
    // Long enough for the later range: its window ends near sample 458600, and the song has
    // 485100.
    host.setSong (makeStereoTone (11.0, [] (std::size_t n) { return makeHarmonicTone (220.0, n, 4); }));
    struct Case
    {
        double start, end;
        juce::int64 firstRead;
    };
    // The first range starts at the song's beginning, where nothing can be read earlier; the
    // second has room for the full lead of 3840 samples.
    for (const auto c : { Case { 0.0, 0.3, 0 }, Case { 10.0, 10.3, 10 * 44100 - 3840 } })
    {
        SCOPED_TRACE (c.start);
        const int before = host.numNotifications;
        host.setVisibleRange (c.start, c.end);
        runPass();
        ASSERT_EQ (host.numNotifications, before + 1);
        ASSERT_FALSE (host.getFirstReads().empty());
        // The host collects the starts of all passes, so the last entry belongs to this one.
        EXPECT_EQ (host.getFirstReads().back(), c.firstRead);

        const auto& peaks = host.analysis.highResSpectrogramPeaks;
        const auto& harmonics = host.analysis.highResSpectrogramHarmonicSums;
        ASSERT_FALSE (peaks.empty());
        ASSERT_EQ (peaks.size(), harmonics.size());
        EXPECT_NEAR (peaks.front().start.inSeconds(), (static_cast<double> (c.firstRead) + 256.0 - 1792.0) / sampleRate, 1e-9);
        // One column per 256 samples of the window (this tone has peaks in every one).
        const auto window = HighResSpectrogramProcessor::getReadWindow (juce::RelativeTime (c.start), juce::RelativeTime (c.end), sampleRate);
        if (c.start > 0.0)
        {
            // For 10.0 .. 10.3 s the window has about 13230 + 8192 = 21422 samples, which makes 84
            // columns with the last one only partly filled.
            EXPECT_EQ (static_cast<juce::int64> (peaks.size()), (window.numSamples + 255) / 256);
        }
        for (std::size_t i = 0; i < peaks.size(); ++i)
        {
            EXPECT_NEAR (peaks[i].length.inSeconds(), 256.0 / sampleRate, 1e-12);
            // Both lists are parallel: the entries at one index describe the same column and have
            // equally many frequencies.
            EXPECT_EQ (harmonics[i].start, peaks[i].start);
            EXPECT_EQ (harmonics[i].frequencies.size(), peaks[i].frequencies.size());
        }
    }
}

// Twenty harmonics give the search many wrong candidates. Every settled column must still rank 220
// Hz first, not an octave or another multiple.
TEST_F (HighResSpectrogram, TheStrongestHarmonicEntryIsTheFundamental)
{
    host.setSong (makeStereoTone (3.0, [] (std::size_t n) { return makeHarmonicTone (220.0, n, 20); }));
    host.setVisibleRange (0.5, 2.0);
    runPass();
    ASSERT_EQ (host.numNotifications, 1);

    const auto& peaks = host.analysis.highResSpectrogramPeaks;
    const auto& harmonics = host.analysis.highResSpectrogramHarmonicSums;
    // The window holds 66150 + 8192 samples, or 291 columns, so the limit leaves room while ruling
    // out a nearly empty result.
    ASSERT_GT (peaks.size(), 250u);
    for (std::size_t i = firstSustainedColumn; i < harmonics.size(); ++i)
    {
        SCOPED_TRACE (harmonics[i].start.inSeconds());
        // Harmonics above 3500 Hz (up to 4400 Hz here) are left out.
        ASSERT_FALSE (peaks[i].frequencies.empty());
        // With 220 Hz spacing, harmonic 15 at 3300 Hz is the highest one kept; harmonic 16 would
        // be at 3520 Hz. Looking only at the last entry relies on the peaks being in rising order.
        EXPECT_LT (peaks[i].frequencies.back(), 3500.0f);
        EXPECT_NEAR (harmonics[i].frequencies.front(), 220.0f, 3.0f);
        EXPECT_GT (harmonics[i].magnitudes.front(), 0.0f);
        int numSalient = 0;
        for (std::size_t k = 0; k < harmonics[i].magnitudes.size(); ++k)
        {
            // Entries that were not chosen stay in the list with magnitude 0, which keeps it as
            // long as the list of peaks. Only the positive ones count towards the limit of eight.
            if (harmonics[i].magnitudes[k] > 0.0f)
                ++numSalient;
            if (k > 0)
            {
                EXPECT_LE (harmonics[i].magnitudes[k], harmonics[i].magnitudes[k - 1]) << "strongest first";
            }
        }
        EXPECT_LE (numSalient, 8);
    }
}

TEST_F (HighResSpectrogram, ColumnsWithoutPeaksAddNothing)
{
    // Half a second of silence, then the tone.
    auto song = makeStereoTone (1.0, [] (std::size_t n) { return makeHarmonicTone (440.0, n, 3); });
    // 0.5 s at 44100 Hz. It is deliberately no multiple of 256, so the tone starts inside a
    // column's step.
    constexpr int toneStart = 22050;
    std::fill (song.left.begin(), song.left.begin() + toneStart, 0.0f);
    std::fill (song.right.begin(), song.right.begin() + toneStart, 0.0f);
    host.setSong (song);
    host.setVisibleRange (0.0, 0.9);
    runPass();
    ASSERT_EQ (host.numNotifications, 1);

    // The first column whose 4096 samples reach the tone: 256 (k + 1) > toneStart.
    const int firstAudible = toneStart / 256;
    const auto& peaks = host.analysis.highResSpectrogramPeaks;
    ASSERT_FALSE (peaks.empty());
    // Here 22050 / 256 gives column 86: its block ends at 256 * 87 = 22272, past the start of the
    // tone, while column 85 ends at 22016, before it. The silent columns are left out altogether,
    // so the first entry carries the time of column 86.
    EXPECT_NEAR (peaks.front().start.inSeconds(), HighResSpectrogramProcessor::getColumnTime (0, firstAudible, sampleRate).inSeconds(), 1e-9);
    // The harmonic sums must skip the same columns, or the two lists would no longer match by
    // index.
    EXPECT_EQ (host.analysis.highResSpectrogramHarmonicSums.size(), peaks.size());
}

TEST_F (HighResSpectrogram, TheFocusShowsTheSelectedSide)
{
    const auto length = static_cast<std::size_t> (2.0 * sampleRate);
    Song song;
    // One tone on each side, equally loud, so any difference between them in the result comes from
    // the focus.
    song.left = lirado::test::makeSine (300.0, sampleRate, length, 0.4f);
    song.right = lirado::test::makeSine (700.0, sampleRate, length, 0.4f);
    host.setSong (song);
    host.setVisibleRange (0.5, 1.5);
    host.focus.state.set (Model::Focus::State::enabled, nullptr);
    // Wide enough for both tones, so only the azimuth range can separate them.
    host.focus.untransposedFrequencyRange.set ({ Frequency (50.0), Frequency (8000.0) }, nullptr);
    // The left quarter of the field, which runs from -1 to 1; the right channel's 700 Hz tone lies
    // outside it.
    host.focus.azimuthRange.set ({ -1.0, -0.5 }, nullptr);

    // Gives the largest magnitude within 10 Hz of the wanted frequency, or 0 when the column has
    // no such peak, so a missing tone adds nothing to the sums.
    const auto strongestNear = [] (const Model::TimedIndexSet& column, float hz) {
        float strongest = 0.0f;
        for (std::size_t i = 0; i < column.frequencies.size(); ++i)
            if (std::abs (column.frequencies[i] - hz) < 10.0f)
                strongest = std::max (strongest, column.magnitudes[i]);
        return strongest;
    };

    runPass();
    ASSERT_EQ (host.numNotifications, 1);
    const auto& peaks = host.analysis.highResSpectrogramPeaks;
    const auto& harmonics = host.analysis.highResSpectrogramHarmonicSums;
    ASSERT_GT (peaks.size(), 150u);
    double at300 = 0.0, at700 = 0.0;
    for (std::size_t i = firstSustainedColumn; i < peaks.size(); ++i)
    {
        at300 += strongestNear (peaks[i], 300.0f);
        at700 += strongestNear (peaks[i], 700.0f);
        // In focus and not inverted, a column keeps only its single strongest fundamental.
        ASSERT_FALSE (harmonics[i].magnitudes.empty());
        EXPECT_NEAR (harmonics[i].frequencies.front(), 300.0f, 3.0f);
        for (std::size_t k = 1; k < harmonics[i].magnitudes.size(); ++k)
            EXPECT_EQ (harmonics[i].magnitudes[k], 0.0f);
    }
    ASSERT_GT (at300, 0.0);
    // The suppressed tone must stay below a hundredth of the other one, which is -40 dB. The small
    // floor keeps the logarithm finite when the tone has vanished completely.
    EXPECT_LT (20.0 * std::log10 (std::max (at700, 1e-30) / at300), -40.0);

    // Without the focus both sides show.
    host.focus.state.set (Model::Focus::State::disabled, nullptr);
    runPass();
    ASSERT_EQ (host.numNotifications, 2);
    double plain300 = 0.0, plain700 = 0.0;
    for (const auto& column : host.analysis.highResSpectrogramPeaks)
    {
        plain300 += strongestNear (column, 300.0f);
        plain700 += strongestNear (column, 700.0f);
    }
    // Equal amplitudes must give nearly equal sums; the tolerance covers how each frequency falls
    // on the analysis grid.
    EXPECT_NEAR (plain700 / plain300, 1.0, 0.1);
}

//==============================================================================
TEST_F (HighResSpectrogram, RestartDuringAPassPostsOnlyTheNewPass)
{
    host.setSong (makeStereoTone (4.0, [] (std::size_t n) { return makeHarmonicTone (220.0, n, 4); }));
    host.setVisibleRange (0.0, 2.0);
    // Holds the first pass after some successful reads, so that it is truly under way when the
    // second one is requested.
    host.nextReaderOptions.holdAtRead = 20;
    processor.restart();
    ASSERT_TRUE (host.holdReached.wait (waitBoundMs));

    host.setVisibleRange (3.0, 3.5);
    // The request to exit that comes with the restart is what frees the held read. The new range
    // was set before it, so the new pass reads from there.
    processor.restart();
    finishPass();

    // One notification although two passes started: the interrupted one must not post what it had
    // so far.
    EXPECT_EQ (host.numNotifications, 1);
    const auto reads = host.getFirstReads();
    // Each pass opened a reader and made its first read, so both really ran; the second began at
    // 132300 - 3840 = 128460.
    ASSERT_EQ (reads.size(), 2u);
    EXPECT_EQ (reads[1], 3 * 44100 - 3840);
    ASSERT_FALSE (host.analysis.highResSpectrogramPeaks.empty());
    EXPECT_NEAR (host.analysis.highResSpectrogramPeaks.front().start.inSeconds(),
                 HighResSpectrogramProcessor::getColumnTime (reads[1], 0, sampleRate).inSeconds(), 1e-9);
}

TEST_F (HighResSpectrogram, StopDuringAPassPostsNothing)
{
    host.setSong (makeStereoTone (3.0, [] (std::size_t n) { return makeHarmonicTone (220.0, n, 4); }));
    host.setVisibleRange (0.0, 2.0);
    host.nextReaderOptions.holdAtRead = 20;
    processor.restart();
    ASSERT_TRUE (host.holdReached.wait (waitBoundMs));
    // Called while the read is held, and its exit request releases it. finishPass() then shows
    // that nothing was posted.
    processor.stop();
    finishPass();

    EXPECT_EQ (host.numNotifications, 0);
    EXPECT_TRUE (host.analysis.highResSpectrogramPeaks.empty());
    EXPECT_TRUE (host.analysis.highResSpectrogramHarmonicSums.empty());
}

TEST_F (HighResSpectrogram, AResultOvertakenByStopIsDropped)
{
    // The pass completes and posts, but the owner stops (to empty the lists) before the message
    // arrives: the stale result must not fill them again.
    host.setSong (makeStereoTone (1.0, [] (std::size_t n) { return makeHarmonicTone (220.0, n, 4); }));
    host.setVisibleRange (0.0, 0.5);
    processor.restart();
    // Waits without pumping, so the finished result is still in the message queue when stop() is
    // called.
    ASSERT_TRUE (processor.waitForThreadToExit (waitBoundMs));
    processor.stop();
    // Only now does the queued message run, and it must find itself out of date.
    finishPass();
    EXPECT_EQ (host.numNotifications, 0);
    EXPECT_TRUE (host.analysis.highResSpectrogramPeaks.empty());
}

TEST_F (HighResSpectrogram, FailedPassesPostNothingAndLaterPassesWork)
{
    // No song: no reader.
    host.setVisibleRange (0.0, 0.5);
    // The host returns no reader at all, so the pass ends before its first read.
    runPass();
    EXPECT_EQ (host.numNotifications, 0);

    // A reader that throws ends the pass inside the thread.
    host.setSong (makeStereoTone (1.0, [] (std::size_t n) { return makeHarmonicTone (220.0, n, 4); }));
    host.nextReaderOptions.throwOnRead = true;
    runPass();
    EXPECT_EQ (host.numNotifications, 0);

    // So does a read that fails halfway.
    host.nextReaderOptions.failFromRead = 30;
    // Read calls 0 to 29 succeed before the first failure. The columns gathered up to then must be
    // discarded, not posted as a partial result.
    runPass();
    EXPECT_EQ (host.numNotifications, 0);

    // The options were used up by the pass before, so this one gets a plain reader. It shows that
    // the same processor still works after three failed passes.
    runPass();
    EXPECT_EQ (host.numNotifications, 1);
    EXPECT_FALSE (host.analysis.highResSpectrogramPeaks.empty());
}
} // namespace
