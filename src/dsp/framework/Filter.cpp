/*
 * Runs a recursive filter sample by sample and keeps its coefficients and state consistent. Both
 * setters follow the same path: copy the list, scale both lists by a0, then fit the state to the
 * new order. The scaling makes call order matter: b = [4] followed by a = [2] ends as b = [2],
 * while the reverse order leaves b = [4], because a0 is already 1 by then.
 */
#include "dsp/framework/Filter.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

Filter::Filter()
{
    vmrfInitDispatch (-1);
    const float one = 1.0f;
    assign (b, &one, 1);
    assign (a, &one, 1);
    resizeState();
}

Filter::~Filter() = default;

int Filter::getOrder() const noexcept
{
    return std::max (a.size, b.size) - 1;
}

float Filter::process (float x) noexcept
{
    // The state always has getOrder() entries; reading its length keeps a filter whose state could not be
    // resized (out of memory) inside its arrays.
    const int order = state.size;
    if (b.size == 0)
    {
        // Without feed-forward coefficients nothing reaches the output.
        return 0.0f;
    }

    // With b = [0.5, 0.5] and a = [1, -0.2], an input of 1 gives y = 0.5 and leaves 0.5 + 0.1 =
    // 0.6 in the state, which is the output for a following 0.
    const float y = b.data[0] * x + (order > 0 ? state.data[0] : 0.0f);
    for (int i = 0; i < order; ++i)
    {
        // Going upwards reads entry i + 1 before it is overwritten, so the update needs no second
        // buffer.
        float s = (i + 1 < order) ? state.data[i + 1] : 0.0f;
        if (i + 1 < b.size)
            s += x * b.data[i + 1];
        if (i + 1 < a.size)
            s -= y * a.data[i + 1];
        state.data[i] = s;
    }
    return y;
}

void Filter::setCoefficientsB (const float* coefficients, int count)
{
    assign (b, coefficients, count);
    normalize();
    resizeState();
}

void Filter::setCoefficientsB (const Vector<float>& coefficients)
{
    setCoefficientsB (coefficients.data, coefficients.size);
}

void Filter::setCoefficientsA (const float* coefficients, int count)
{
    assign (a, coefficients, count);
    normalize();
    resizeState();
}

void Filter::setCoefficientsA (const Vector<float>& coefficients)
{
    setCoefficientsA (coefficients.data, coefficients.size);
}

void Filter::normalize() noexcept
{
    if (a.size == 0 || a.data[0] == 1.0f)
        return;
    const float scale = 1.0f / a.data[0];
    if (b.size > 0)
        vmrfMulC (b.data, scale, b.size);
    vmrfMulC (a.data, scale, a.size);
}

void Filter::resizeState()
{
    // With both lists empty getOrder() is -1, which must not become a vector length.
    const int order = std::max (getOrder(), 0);
    if (state.size == order)
        return;
    state = Vector<float> (order);
}

void Filter::assign (Vector<float>& target, const float* coefficients, int count)
{
    if (count < 0 || (count > 0 && coefficients == nullptr))
        throw std::invalid_argument ("Argument 'count' was invalid. ");

    // The source may be the target's own storage (a copy of getCoefficients...), so copy before freeing.
    if (count != target.size)
    {
        Vector<float> resized (count);
        if (count > 0)
            std::memcpy (resized.data, coefficients, static_cast<std::size_t> (count) * sizeof (float));
        target = std::move (resized);
        return;
    }
    if (count > 0)
        std::memmove (target.data, coefficients, static_cast<std::size_t> (count) * sizeof (float));
}
