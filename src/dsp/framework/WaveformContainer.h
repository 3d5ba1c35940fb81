#pragma once

#include "dsp/framework/WaveformModes.h"
#include "dsp/framework/WaveformSample.h"

#include <memory>
#include <vector>

class WaveformIterator;

/** The summary of a song for drawing: for every waveform sample (a fixed number of consecutive source
    samples) and every channel, an amplitude range and a colour (WaveformSample::Impl records).

    Layout: one flat vector of records ordered by waveform-sample index and, within one index, by
    channel (record of sample i, channel c at i * channels + c). The container owns its Impl; the
    extractor that fills it keeps a plain pointer to the same Impl to append. Copies are deep.

    Threads: written by one thread; afterwards any number of iterators may read it at once. Appending
    and copying allocate. */
class WaveformContainer
{
public:
    /** The data of a container. Polymorphic so that it is deleted through its own destructor. */
    class Impl
    {
    public:
        /** An empty summary for `sampleRateHz`, `numChannels` channels and `samplesPerWaveformSample`
            source samples per waveform sample, made with `amplitudeMode`. Throws std::invalid_argument
            ("Sample rate must be greater than 0.", "Number of channels must be greater than 0.",
            "Number of source samples per waveform sample must be greater than 0.", tested in this order). */
        Impl (float sampleRateHz, int numChannels, int samplesPerWaveformSample, AmplitudeMode amplitudeMode);

        Impl (const Impl&) = default;
        Impl& operator= (const Impl&) = default;
        virtual ~Impl() = default;

        /** Appends one waveform sample: exactly one record per channel, channel 0 first. Returns false and
            appends nothing when the count is wrong. Throws std::bad_alloc. Allocates when growing. */
        virtual bool append (const std::vector<WaveformSample::Impl>& records);

        /** Number of waveform samples x samples per waveform sample / sample rate: the length in seconds
            that the summary covers. */
        float getDuration() const noexcept;

        /** The record of waveform sample `index`, channel `channel`, by value: the records are stored
            packed (two floats per range, one colour for all while every colour is the same, which holds
            for monochrome summaries), a quarter of their size as WaveformSample::Impl. No bounds check. */
        WaveformSample::Impl getSample (int index, int channel) const noexcept;

        /** The low and the high end of the range of waveform sample `index`, channel `channel`, read in
            place (for loops over a whole song). No bounds check. */
        float getLow (int index, int channel) const noexcept { return ranges[2 * recordIndex (index, channel)]; }
        float getHigh (int index, int channel) const noexcept { return ranges[2 * recordIndex (index, channel) + 1]; }

        /** Number of waveform samples appended so far. */
        int getNumWaveformSamples() const noexcept;

        /** Makes room for `numWaveformSamples` waveform samples in all, so that appending up to them
            neither reallocates nor copies. Throws std::bad_alloc. Allocates. */
        void reserve (int numWaveformSamples);

        /** Exchanges the records with `other`'s, without copying; the settings stay. */
        void swapRecords (Impl& other) noexcept;

        float getSampleRate() const noexcept { return sampleRateHz; }             ///< in Hz
        int getNumChannels() const noexcept { return numChannels; }               ///< channel count
        int getSamplesPerWaveformSample() const noexcept { return samplesPerWaveformSample; } ///< block length
        AmplitudeMode getAmplitudeMode() const noexcept { return amplitudeMode; } ///< how ranges were made

    private:
        std::size_t recordIndex (int index, int channel) const noexcept
        {
            return static_cast<std::size_t> (index) * static_cast<std::size_t> (numChannels) + static_cast<std::size_t> (channel);
        }

        float sampleRateHz;
        int numChannels;
        int samplesPerWaveformSample;
        std::vector<float> ranges;            // low, high per record, records in append order
        std::vector<RGBColor> colors;         // one per record; empty while every colour equals uniformColor
        RGBColor uniformColor {};
        std::size_t numRecords = 0;
        AmplitudeMode amplitudeMode;
    };

    /** Adopts `impl` (must not be null; deleted by this container). */
    explicit WaveformContainer (Impl* impl) noexcept;

    /** A deep copy. Throws std::bad_alloc. Allocates. */
    WaveformContainer (const WaveformContainer& other);

    /** Becomes a deep copy of `other`. Throws std::bad_alloc (this container then stays as it was). */
    WaveformContainer& operator= (const WaveformContainer& other);

    ~WaveformContainer();

    /** Source samples per waveform sample. [any thread] */
    int getSamplesPerWaveformSample() const noexcept;

    /** Seconds per waveform sample: samples per waveform sample / sample rate, in single precision. */
    float getSecondsPerWaveformSample() const noexcept;

    /** Sample rate in Hz. */
    float getSampleRate() const noexcept;

    /** Channel count. */
    int getNumChannels() const noexcept;

    /** Number of waveform samples. */
    int getNumWaveformSamples() const noexcept;

    /** Length covered in seconds (see Impl::getDuration). */
    float getDuration() const noexcept;

    /** An iterator that walks the summary from `startTimeInSeconds` in steps of `stepTimeInSeconds`,
        merging the waveform samples of each step. The container must outlive it. Throws std::bad_alloc.
        [any thread] Allocates. */
    WaveformIterator createIterator (float startTimeInSeconds, float stepTimeInSeconds) const;

    /** The data, for reading records. */
    const Impl& getImpl() const noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};
