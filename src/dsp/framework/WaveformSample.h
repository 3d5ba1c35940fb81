#pragma once

#include "dsp/framework/RGBColor.h"
#include "dsp/framework/Range.h"

/** One channel of one waveform sample: an amplitude range and a colour, as a handle owning its record on
    the heap. Copies own copies of the record. [any thread; one thread per object] Construction and copies
    allocate. */
class WaveformSample
{
public:
    /** The record of one channel of one waveform sample; default-constructed all zero. */
    struct Impl
    {
        Range<float> amplitude; ///< amplitude range in sample units (full scale 1)
        RGBColor color;         ///< colour, components in [0, 1]
    };

    /** A zero record. Throws std::bad_alloc. */
    WaveformSample();

    /** A handle to a copy of `record`. Throws std::bad_alloc. */
    explicit WaveformSample (const Impl& record);

    WaveformSample (const WaveformSample& other);
    WaveformSample& operator= (const WaveformSample& other);
    ~WaveformSample();

    /** The range's low end. */
    float getMin() const noexcept;

    /** The range's high end. */
    float getMax() const noexcept;

    /** The colour. */
    RGBColor getColor() const noexcept;

    /** Overwrites the record (used by iterators; no allocation). */
    void set (const Range<float>& amplitude, const RGBColor& color) noexcept;

private:
    Impl* impl;
};
