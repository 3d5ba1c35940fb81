#include "dsp/vector/PortableFft.h"

#include <cmath>

// The complex part works on m = n/2 values z[j] = x[2j] + i x[2j+1]. Its passes run on data in
// bit-reversed order and give natural order: each radix-4 pass treats blocks of L values, and all
// butterflies of block b share one twiddle e_b (with e_b^2 and e_b^3), where e_b is entry b of a
// bit-reversed table of the first quadrant's roots of unity. That one table serves every pass, because
// the root a block needs at any pass is the table entry with the block's own index.
//
// The forward complex passes compute the positive-exponent transform Z+; the split step then yields the
// negative-exponent real spectrum by writing every imaginary part with the opposite sign. The inverse
// split step leaves conj (Z+), which the inverse passes conjugate while reordering and transform with the
// negative exponent, giving m z.

namespace
{
int log2OfPowerOfTwo (int n) noexcept
{
    int bits = 0;
    while ((n >> (bits + 1)) != 0)
        ++bits;
    return bits;
}

// Puts `count` complex values (a power of two) into bit-reversed order, optionally conjugating them.
// The index bits are split into a low and a high half; `table` receives the reversal of the low half
// (at most sqrt (count) entries) and also serves the high half, which has at most one bit more.
void reverseBits (float* data, int count, int* table, bool conjugate) noexcept
{
    const int bits = log2OfPowerOfTwo (count);
    const int lowBits = bits / 2;
    const int highBits = bits - lowBits;
    const int lowCount = 1 << lowBits;
    const int highCount = 1 << highBits;

    table[0] = 0;
    for (int t = 1; t < lowCount; ++t)
        table[t] = (table[t >> 1] >> 1) | ((t & 1) << (lowBits - 1));

    for (int high = 0; high < highCount; ++high)
    {
        const int reversedHigh = highBits == lowBits ? table[high] : (((high & 1) << lowBits) | table[high >> 1]);
        for (int low = 0; low < lowCount; ++low)
        {
            const int i = (high << lowBits) | low;
            const int j = (table[low] << highBits) | reversedHigh;
            if (i < j)
            {
                float* p = data + 2 * i;
                float* q = data + 2 * j;
                const float pr = p[0], pi = p[1];
                p[0] = q[0];
                p[1] = conjugate ? -q[1] : q[1];
                q[0] = pr;
                q[1] = conjugate ? -pi : pi;
            }
            else if (i == j && conjugate)
            {
                data[2 * i + 1] = -data[2 * i + 1];
            }
        }
    }
}

// One radix-4 pass over blocks of `blockLength` complex values. sign +1: positive exponent, -1: negative.
void radix4Pass (float* data, int count, int blockLength, const float* twiddles, float sign) noexcept
{
    const int quarter = blockLength / 4;
    const int blocks = count / blockLength;

    for (int b = 0; b < blocks; ++b)
    {
        float e1r = 1.0f, e1i = 0.0f, e2r = 1.0f, e2i = 0.0f, e3r = 1.0f, e3i = 0.0f;
        const bool rotate = b != 0; // block 0 needs no rotation (and for n = 8 has no table entry)
        if (rotate)
        {
            e1r = twiddles[2 * b];
            e1i = sign * twiddles[2 * b + 1];
            e2r = e1r * e1r - e1i * e1i;
            e2i = 2.0f * e1r * e1i;
            e3r = e2r * e1r - e2i * e1i;
            e3i = e2r * e1i + e2i * e1r;
        }

        float* block = data + 2 * b * blockLength;
        for (int j = 0; j < quarter; ++j)
        {
            float* p0 = block + 2 * j;
            float* p1 = p0 + 2 * quarter;
            float* p2 = p1 + 2 * quarter;
            float* p3 = p2 + 2 * quarter;

            const float s01r = p0[0] + p1[0], s01i = p0[1] + p1[1];
            const float d01r = p0[0] - p1[0], d01i = p0[1] - p1[1];
            const float s23r = p2[0] + p3[0], s23i = p2[1] + p3[1];
            const float d23r = p2[0] - p3[0], d23i = p2[1] - p3[1];

            // d01 +- i d23, with the sign of the exponent
            const float br = d01r - sign * d23i, bi = d01i + sign * d23r;
            const float cr = s01r - s23r, ci = s01i - s23i;
            const float dr = d01r + sign * d23i, di = d01i - sign * d23r;

            p0[0] = s01r + s23r;
            p0[1] = s01i + s23i;
            if (rotate)
            {
                p1[0] = e1r * br - e1i * bi;
                p1[1] = e1r * bi + e1i * br;
                p2[0] = e2r * cr - e2i * ci;
                p2[1] = e2r * ci + e2i * cr;
                p3[0] = e3r * dr - e3i * di;
                p3[1] = e3r * di + e3i * dr;
            }
            else
            {
                p1[0] = br;
                p1[1] = bi;
                p2[0] = cr;
                p2[1] = ci;
                p3[0] = dr;
                p3[1] = di;
            }
        }
    }
}

// The complex transform of `count` bit-reversed values: radix-4 passes over blocks of 4, 16, ... and, when
// log2 (count) is odd, a last radix-2 pass over the two halves.
void complexPasses (float* data, int count, const float* twiddles, float sign) noexcept
{
    int blockLength = 4;
    for (; blockLength <= count; blockLength *= 4)
        radix4Pass (data, count, blockLength, twiddles, sign);

    if (blockLength / 4 < count)
    {
        const int half = count / 2;
        for (int j = 0; j < half; ++j)
        {
            float* p = data + 2 * j;
            float* q = data + 2 * (j + half);
            const float pr = p[0], pi = p[1];
            p[0] = pr + q[0];
            p[1] = pi + q[1];
            q[0] = pr - q[0];
            q[1] = pi - q[1];
        }
    }
}

// Twiddle table of nw floats: the nw/2 roots e^(i 2 pi k / (2 nw)), k < nw/2, as (cos, sin) pairs, filled
// from the first octant by symmetry and then put into bit-reversed order.
void makeTwiddles (int nw, int* ip, float* w) noexcept
{
    ip[0] = nw;
    ip[1] = 1; // the cosine table follows the twiddles, so it must be rebuilt
    if (nw <= 2)
        return;

    const int nwh = nw / 2;
    const float delta = std::atan (1.0f) / static_cast<float> (nwh);
    w[0] = 1.0f;
    w[1] = 0.0f;
    w[nwh] = std::cos (delta * static_cast<float> (nwh));
    w[nwh + 1] = w[nwh];
    if (nwh > 2)
    {
        for (int j = 2; j < nwh; j += 2)
        {
            const float x = std::cos (delta * static_cast<float> (j));
            const float y = std::sin (delta * static_cast<float> (j));
            w[j] = x;
            w[j + 1] = y;
            w[nw - j] = y;
            w[nw - j + 1] = x;
        }
    }
    reverseBits (w, nw / 2, ip + 2, false);
}

// Cosine table of nc floats: c[k] = cos (pi k / (2 nc)) / 2 for 0 < k < nc, c[0] = cos (pi / 4).
void makeCosines (int nc, int* ip, float* c) noexcept
{
    ip[1] = nc;
    if (nc <= 1)
        return;

    const int nch = nc / 2;
    const float delta = std::atan (1.0f) / static_cast<float> (nch);
    c[0] = std::cos (delta * static_cast<float> (nch));
    c[nch] = 0.5f * c[0];
    for (int j = 1; j < nch; ++j)
    {
        c[j] = 0.5f * std::cos (delta * static_cast<float> (j));
        c[nc - j] = 0.5f * std::sin (delta * static_cast<float> (j));
    }
}

// Bins k and m - k of the real spectrum from bins k and m - k of Z+ (forward), or back (inverse). The
// weights are (1 - sin t) / 2 and cos t / 2 with t = 2 pi k / n.
void splitForward (int n, float* a, int nc, const float* c) noexcept
{
    const int m = n / 2;
    const int ks = 2 * nc / m;
    int kk = 0;
    for (int j = 2; j < m; j += 2)
    {
        const int k = n - j;
        kk += ks;
        const float wkr = 0.5f - c[nc - kk];
        const float wki = c[kk];
        const float xr = a[j] - a[k];
        const float xi = a[j + 1] + a[k + 1];
        const float yr = wkr * xr - wki * xi;
        const float yi = wkr * xi + wki * xr;
        a[j] -= yr;
        a[j + 1] = yi - a[j + 1];
        a[k] += yr;
        a[k + 1] = yi - a[k + 1];
    }
}

void splitInverse (int n, float* a, int nc, const float* c) noexcept
{
    const int m = n / 2;
    const int ks = 2 * nc / m;
    int kk = 0;
    for (int j = 2; j < m; j += 2)
    {
        const int k = n - j;
        kk += ks;
        const float wkr = 0.5f - c[nc - kk];
        const float wki = c[kk];
        const float xr = a[j] - a[k];
        const float xi = a[j + 1] + a[k + 1];
        const float yr = wkr * xr - wki * xi;
        const float yi = wkr * xi + wki * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[k] += yr;
        a[k + 1] -= yi;
    }
}
} // namespace

void vmrfRealFft (int n, int direction, float* a, int* ip, float* w) noexcept
{
    if (n > 4 * ip[0])
        makeTwiddles (n / 4, ip, w);
    const int nw = ip[0];
    if (n > 4 * ip[1])
        makeCosines (n / 4, ip, w + nw);
    const int nc = ip[1];
    const int m = n / 2;

    if (direction >= 0)
    {
        reverseBits (a, m, ip + 2, false);
        complexPasses (a, m, w, 1.0f);
        if (n > 4)
            splitForward (n, a, nc, w + nw);
        const float difference = a[0] - a[1];
        a[0] += a[1];
        a[1] = difference;
        a[m + 1] = -a[m + 1];
    }
    else
    {
        a[m + 1] = -a[m + 1];
        a[1] = 0.5f * (a[0] - a[1]);
        a[0] -= a[1];
        if (n > 4)
        {
            a[1] = -a[1];
            splitInverse (n, a, nc, w + nw);
            a[m + 1] = -a[m + 1];
            reverseBits (a, m, ip + 2, true);
            complexPasses (a, m, w, -1.0f);
        }
        else
        {
            complexPasses (a, m, w, 1.0f);
        }
    }
}
