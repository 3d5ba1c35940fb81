#pragma once

namespace velmora
{
/** A closed-looking pair of float bounds {start, end}; how it is read (inclusive, half-open) is up to its
    user. A plain value type. */
struct FloatRange
{
    float start = 0.0f;
    float end = 0.0f;
};

/** Records of stereo separation by frequency and azimuth. Azimuth runs from -1 (left only) through 0
    (centre) to +1 (right only). */
namespace SpatialDemixIf
{
    /** The selection: a band in Hz (within [0, sampleRate/2]) and a range of azimuths (within [-1, 1]).
        Both are used as half-open ranges [start, end). */
    struct FrequencyAzimuthRectangle
    {
        FloatRange m_FrequencyRange;
        FloatRange m_AzimuthRange;
    };

    /** What the separator saw in one bin of the last processed block. */
    struct FrequencyAzimuthPointInfo
    {
        float m_Frequency = 0.0f;  ///< centre frequency of the bin in Hz
        float m_Azimuth = 0.0f;    ///< -1 ... +1
        bool m_IsSelected = false; ///< inside the selected band and azimuth range (inversion ignored)
        float m_Amplitude = 0.0f;  ///< sqrt (|L|² + |R|²) before any gain, in the scale of the spectra
    };
} // namespace SpatialDemixIf
} // namespace velmora
