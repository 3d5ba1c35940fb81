#pragma once

#include "dsp/vector/Vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/** Harmonic-sum salience of a frame of spectral peaks: how much of the frame's peak energy each peak
    explains as a fundamental.

    Every peak from minF0 up to maxF0 is a candidate fundamental f0. Its harmonics are the peaks within
    toleranceCents of (q + 1) f0 for q = 0 .. numHarmonics-1 (each peak joins at most one harmonic of a
    candidate; the candidate itself is harmonic 0), weighted 1 / floor (sqrt (q + 1)). Iteratively, the
    candidate whose weighted harmonics hold the most remaining magnitude collects subtractFraction of its
    harmonics' remaining magnitude into its salience, until the remainder is at most threshold times the
    frame's total or maxIterations have run. Magnitudes are taken as given (linear).

    Not thread-safe: the calculator's thread owns the object. Init allocates about maxNumPeaks^2 / 2
    list entries (3 bytes each); Process allocates nothing. */
class HarmonicSumPeaks
{
public:
    /** Parameter block; the default constructor gives the defaults listed with each field. */
    struct Params
    {
        std::uint16_t maxNumPeaks = 2048; ///< largest number of peaks per frame
        float minF0 = 20.f;               ///< lowest candidate fundamental, Hz
        float maxF0 = 1000.f;             ///< highest candidate fundamental, Hz
        float maxFrequency = 10000.f;     ///< highest frequency of interest, Hz; harmonics are not limited by it
        float toleranceCents = 29.f;      ///< half width of the harmonic match window, cents
        std::uint8_t numHarmonics = 40;   ///< harmonics per candidate, the fundamental included
        float threshold = 0.01f;          ///< stop when the remainder is at most this fraction of the total
        int maxIterations = 30;           ///< upper bound on iterations per frame
        float subtractFraction = 0.5f;    ///< fraction of a harmonic's remainder that the winner collects
    };

    /** Not initialised; default params; no buffers. [any thread] */
    HarmonicSumPeaks();
    virtual ~HarmonicSumPeaks() = default;

    HarmonicSumPeaks (const HarmonicSumPeaks&) = delete;
    HarmonicSumPeaks& operator= (const HarmonicSumPeaks&) = delete;

    /** Copies the params and builds the weights, the harmonic lists and the work buffer, replacing
        earlier ones. Throws std::bad_alloc when memory runs out (the object then keeps its previous
        state). [one thread at a time] Allocates. */
    void Init (const Params& params);

    /** Salience of the n = peakFrequencies.size peaks (ascending frequencies in Hz) with magnitudes
        peakMagnitudes[0 .. n-1]. When the frame has at least one candidate, salience is zeroed over its
        whole size and salience[i] receives peak i's harmonic-sum salience; otherwise salience is left
        untouched.
        Throws std::logic_error before Init; std::invalid_argument when n exceeds maxNumPeaks, or
        peakMagnitudes or salience holds fewer than n values (nothing is written then).
        [one thread at a time] Does not allocate. */
    void Process (const Vector<float>& peakFrequencies, const Vector<float>& peakMagnitudes, Vector<float>& salience);

private:
    /** First entry of candidate k's list in the shared member arrays; list k has room for
        maxNumPeaks - k members, enough because a peak joins at most one harmonic of a candidate and
        only peaks from k upwards can join. */
    [[nodiscard]] std::size_t getListOffset (int k) const noexcept;

    bool initialised = false;
    Params params;
    Vector<float> harmonicWeights;
    std::vector<int> listSizes;                 // members per candidate list
    std::vector<std::uint16_t> memberPeaks;     // peak index of each member, all lists back to back
    std::vector<std::uint8_t> memberHarmonics;  // harmonic index of each member (0 = fundamental)
    Vector<float> work;                         // remaining magnitudes
};
