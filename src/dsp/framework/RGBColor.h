#pragma once

/** A colour as red, green and blue intensities, each meant to lie in [0, 1]. [any thread] */
struct RGBColor
{
    float red = 0.0f;   ///< red intensity
    float green = 0.0f; ///< green intensity
    float blue = 0.0f;  ///< blue intensity
};
