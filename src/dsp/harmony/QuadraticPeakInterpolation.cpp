/*
 * Fits a parabola through a peak sample and its two neighbours, finding the vertex position first
 * and then its height.
 */
#include "dsp/harmony/QuadraticPeakInterpolation.h"

void QuadraticPeakInterpolation::Process (Point& out, const Point& centre, Point left, Point right) const noexcept
{
    const float dxl = centre.x - left.x;
    const float dxr = centre.x - right.x;
    const float dyl = centre.y - left.y;
    const float dyr = centre.y - right.y;

    const float denominator = 2.f * (dxl * dyr - dxr * dyl);
    // Must come before the division; three points of equal height end here too.
    if (denominator == 0.f)
    {
        out = centre;
        return;
    }

    // For (-1, 1), (0, 3), (1, 2) the denominator is 6 and the offset -1/6, giving x = 0.167 and y
    // = 3.042.
    const float offset = (dxl * dxl * dyr - dxr * dxr * dyl) / denominator;
    const float x = centre.x - offset;

    // Newton form of the parabola through the three points, evaluated at x.
    const float slopeLeft = (centre.y - left.y) / (centre.x - left.x);
    const float slopeRight = (right.y - centre.y) / (right.x - centre.x);
    const float curvature = (slopeRight - slopeLeft) / (right.x - left.x);
    const float y = left.y + slopeLeft * (x - left.x) + curvature * (x - left.x) * (x - centre.x);

    out = { x, y };
}
