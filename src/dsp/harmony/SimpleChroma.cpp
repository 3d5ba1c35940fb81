/*
 * Builds a lookup table from frequency bin to pitch class once, then sums a spectrum through it.
 * Init runs the costly logarithms and stores the table, Process clears and refills the 12 sums on
 * each call, and GetResult copies out the latest sums.
 */
#include "dsp/harmony/SimpleChroma.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

SimpleChroma::SimpleChroma (const Vector<float>& binFrequencies, float tuningFrequency)
{
    Init (binFrequencies, tuningFrequency);
}

int SimpleChroma::getPitchClassOfFrequency (float frequencyHz, float tuningFrequencyHz) noexcept
{
    const float noteNumber = 12.f * (std::log (frequencyHz / tuningFrequencyHz) / std::log (2.0f)) + 69.f;
    // A frequency of 0 gives minus infinity and a negative one NaN; both go to class 0, since
    // casting them to int is undefined.
    if (! std::isfinite (noteNumber))
        return 0;
    const int nearest = static_cast<int> (std::floor (noteNumber + 0.5f));
    // The second modulo handles negative notes: 7.7 Hz at 440 Hz tuning rounds to note -1, and -1
    // + 12 gives class 11.
    return ((nearest % numChroma) + numChroma) % numChroma;
}

void SimpleChroma::Init (const Vector<float>& binFrequencies, float tuningFrequency)
{
    if (! (tuningFrequency > 0.f) || ! std::isfinite (tuningFrequency))
        throw std::invalid_argument ("tuningFrequency");

    std::vector<int> classes (static_cast<size_t> (std::max (0, binFrequencies.size)));
    for (int i = 0; i < binFrequencies.size; ++i)
        classes[static_cast<size_t> (i)] = getPitchClassOfFrequency (binFrequencies.data[i], tuningFrequency);

    // The table replaces the old one only after all that can throw, so a failed Init keeps the
    // earlier mapping.
    pitchClasses = std::move (classes);
    numInputBins = binFrequencies.size;
    std::fill (chroma.data, chroma.data + numChroma, 0.f);
}

int SimpleChroma::Process (const Vector<float>& in)
{
    std::fill (chroma.data, chroma.data + numChroma, 0.f);
    const int count = std::min (numInputBins, in.size);
    for (int i = 0; i < count; ++i)
        chroma.data[pitchClasses[static_cast<size_t> (i)]] += in.data[i];
    return vmrFeatureStatusOk;
}

int SimpleChroma::GetResult (Vector<float>& out)
{
    if (out.size != numChroma)
        out = Vector<float> (numChroma);
    std::copy (chroma.data, chroma.data + numChroma, out.data);
    return vmrFeatureStatusOk;
}
