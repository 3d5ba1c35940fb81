#pragma once

/** The vertex of the parabola through three points: refines a peak of a sampled curve (here frequency
    in Hz and magnitude) from its highest sample and that sample's two neighbours. The points need not
    be evenly spaced. Stateless; any thread; nothing allocates. */
class QuadraticPeakInterpolation
{
public:
    /** A point {x, y}. */
    struct Point
    {
        float x = 0.f;
        float y = 0.f;
    };

    virtual ~QuadraticPeakInterpolation() = default;

    /** out = the vertex of the parabola through centre, left and right, in single precision:
        x = x0 - ((x0 - xl)^2 (y0 - yr) - (x0 - xr)^2 (y0 - yl)) / (2 ((x0 - xl)(y0 - yr) - (x0 - xr)(y0 - yl))),
        y = the parabola's value at x. For a strict peak (y0 above both neighbours, xl < x0 < xr) x lies
        between xl and xr and y >= y0. Three collinear points have no vertex: out is then the centre. */
    void Process (Point& out, const Point& centre, Point left, Point right) const noexcept;
};
