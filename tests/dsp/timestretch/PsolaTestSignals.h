#pragma once

// Signals and runners shared by the PSOLA tests: harmonic tones with a known phase, and the analysis
// fed block by block.

#include "dsp/timestretch/PSOLAAnalysis.h"
#include "dsp/timestretch/PitchMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace psola_test
{
/** A tone of ten harmonics (amplitude 1 / sqrt (h), peak near `amplitude`) whose frequency in Hz at sample
    n is frequencyAt (n); the running phase in cycles is returned in phaseOut when given. A bright tone
    like this has the sharp self-similarity of real instruments; a pure sine lets the unnormalised
    correlation pull marks a few samples towards half a window. */
inline std::vector<float> makeHarmonicTone (std::size_t length, double sampleRate,
                                            const std::function<double (double)>& frequencyAt,
                                            double amplitude = 0.3, std::vector<double>* phaseOut = nullptr)
{
    constexpr int harmonics = 10;
    double norm = 0.0;
    for (int h = 1; h <= harmonics; ++h)
        norm += 1.0 / std::sqrt (static_cast<double> (h));
    std::vector<float> tone (length);
    double cycles = 0.0;
    if (phaseOut != nullptr)
        phaseOut->resize (length + 1);
    for (std::size_t n = 0; n < length; ++n)
    {
        if (phaseOut != nullptr)
            (*phaseOut)[n] = cycles;
        double x = 0.0;
        for (int h = 1; h <= harmonics; ++h)
            x += std::sin (2.0 * M_PI * h * cycles + 0.3 * h) / std::sqrt (static_cast<double> (h));
        tone[n] = static_cast<float> (amplitude * x / norm);
        cycles += frequencyAt (static_cast<double> (n)) / sampleRate;
    }
    if (phaseOut != nullptr)
        (*phaseOut)[length] = cycles;
    return tone;
}

struct StoreDeleter
{
    void operator() (CPitchMarksIf* p) const { CPitchMarksIf::DestroyInstance (p); }
};
struct AnalysisDeleter
{
    void operator() (CPSOLAAnalysisIf* p) const { CPSOLAAnalysisIf::DestroyInstance (p); }
};
using StorePtr = std::unique_ptr<CPitchMarksIf, StoreDeleter>;
using AnalysisPtr = std::unique_ptr<CPSOLAAnalysisIf, AnalysisDeleter>;

/** A store sized for `capacity` marks (0: left to grow) and an analysis at sampleRate writing to it. */
struct AnalysisRig
{
    StorePtr store;
    AnalysisPtr analysis;

    AnalysisRig (float sampleRate, int channels = 1, int capacity = 4096)
    {
        CPitchMarksIf* rawStore = nullptr;
        EXPECT_EQ (CPitchMarksIf::CreateInstance (rawStore), 0);
        store.reset (rawStore);
        if (capacity > 0)
        {
            EXPECT_EQ (store->Allocate (capacity), 0);
        }
        CPSOLAAnalysisIf* rawAnalysis = nullptr;
        EXPECT_EQ (CPSOLAAnalysisIf::CreateInstance (rawAnalysis, store.get(), sampleRate, -1, channels, 0, 1, 0), 0);
        analysis.reset (rawAnalysis);
    }

    /** Feeds mono `signal` in blocks of blockSize frames. */
    void feed (const std::vector<float>& signal, int blockSize = 512)
    {
        for (std::size_t at = 0; at < signal.size(); at += static_cast<std::size_t> (blockSize))
        {
            const int count = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (blockSize), signal.size() - at));
            float* channels[] = { const_cast<float*> (signal.data() + at) };
            EXPECT_EQ (analysis->Process (channels, count), 0);
        }
    }

    /** Positions of all marks. */
    std::vector<int> positions() const
    {
        std::vector<int> result;
        for (int i = 0; i < store->GetNumOfMarks(); ++i)
            result.push_back (store->GetPosition (i));
        return result;
    }
};
} // namespace psola_test
