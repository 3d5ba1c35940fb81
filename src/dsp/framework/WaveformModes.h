#pragma once

/** How a waveform sample's amplitude range is taken from its block of source samples: the absolute
    maximum as a symmetric range, the minimum and maximum, or the RMS as a symmetric range. The values are
    stored with analysis results. */
enum class AmplitudeMode : int
{
    AbsMax = 0,
    MinAndMax = 1,
    RMS = 2
};

/** How a waveform sample's colour is made: plain white, or red/green/blue from the low (below 150 Hz),
    middle (200 to 2000 Hz) and high (above 2000 Hz) bands. */
enum class ColorMode : int
{
    Monochrome = 0,
    Multicolored = 1
};
