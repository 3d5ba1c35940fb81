/*
 * Rebuilds a stereo spectrum so that only chosen frequencies and panning positions keep their
 * level. Each block is reduced to channel magnitudes, from which the two estimators derive an
 * azimuth and an amplitude per bin. The amplitude times a gain becomes the bin's weight, the
 * azimuth splits that weight over left and right again, and the input bins lend their phases.
 * Process parameters only change the band, the inversion flag and the attenuation curve, which the
 * next block reads. The per-bin buffers are sized in onPrepare, and the aux output reports from
 * what the last block left in them.
 */
#include "dsp/framework/FrequencyAzimuthSeparator.h"

#include "dsp/framework/IsEqualTo.h"
#include "dsp/framework/IsGreaterThan.h"
#include "dsp/framework/SurroundChannelLayout.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora
{
namespace
{
// The comma expression discards the call's result and yields true, so the dispatch call runs while
// this file's static objects are initialised and processImpl does not have to make it.
[[maybe_unused]] const bool dispatchFilled = (vmrfInitDispatch (-1), true);

constexpr float halfPi = 1.5707964f;

void zero (Vector<float>& vector)
{
    if (vector.size > 0)
        std::memset (vector.data, 0, static_cast<std::size_t> (vector.size) * sizeof (float));
}

/** Element k of `out` = newMagnitudes[k] · (cos phi, sin phi) with phi the phase of element k of `in`.
    (cos phi, sin phi) is in / |in|, so a bin is scaled by the real factor newMagnitude / |in| (with |in| from
    `inMagnitudes`) and keeps its phase exactly, without the phase and the polar form's cosine and sine.
    Bins whose magnitude is 0 or not finite have no such factor: they take atan2 and cos/sin, as the polar
    form would. `out` may be `in`. */
void setMagnitudesKeepingPhases (const ComplexVector& in, const float* inMagnitudes, const float* newMagnitudes,
                                 ComplexVector& out, int n) noexcept
{
    // Comparing against the largest finite float rejects infinity, and a NaN fails both
    // comparisons, so such bins reach the atan2 branch together with the zero ones.
    const float largest = std::numeric_limits<float>::max();
    auto setOne = [&] (int k) noexcept {
        const float re = in.re[2 * k], im = in.im[2 * k], magnitude = inMagnitudes[k];
        if (magnitude > 0.0f && magnitude <= largest)
        {
            // A bin (3, 4) has magnitude 5; a new magnitude of 10 gives scale 2 and the result (6,
            // 8). Both parts were read before either is written, which is what allows out to be
            // in.
            const float scale = newMagnitudes[k] / magnitude;
            out.re[2 * k] = re * scale;
            out.im[2 * k] = im * scale;
            return;
        }
        // For a bin of two positive zeros atan2 gives 0, so the whole new magnitude lands in the
        // real part.
        const float phase = std::atan2 (im, re);
        out.re[2 * k] = std::cos (phase) * newMagnitudes[k];
        out.im[2 * k] = std::sin (phase) * newMagnitudes[k];
    };
    int k = 0;
#if defined(__SSE2__)
    const __m128 zeroes = _mm_setzero_ps();
    const __m128 limit = _mm_set1_ps (largest);
    // Takes four bins per round and leaves the remainder to the scalar loop: with n = 1025 the
    // last bin, k = 1024, is handled there.
    for (; k + 4 <= n; k += 4)
    {
        const __m128 magnitude = _mm_loadu_ps (inMagnitudes + k);
        const __m128 usable = _mm_and_ps (_mm_cmpgt_ps (magnitude, zeroes), _mm_cmple_ps (magnitude, limit));
        // The mask has one bit per bin. A single unusable magnitude sends the whole group through
        // setOne, so the division below never sees a zero or non-finite divisor.
        if (_mm_movemask_ps (usable) != 0xF)
        {
            for (int j = k; j < k + 4; ++j)
                setOne (j);
            continue;
        }
        // Each scale is doubled to (s0, s0, s1, s1) and (s2, s2, s3, s3) to cover real and
        // imaginary parts at once. This relies on the parts being interleaved, with im one float
        // after re, as only the re pointers are used here.
        const __m128 scale = _mm_div_ps (_mm_loadu_ps (newMagnitudes + k), magnitude);
        _mm_storeu_ps (out.re + 2 * k, _mm_mul_ps (_mm_loadu_ps (in.re + 2 * k), _mm_unpacklo_ps (scale, scale)));
        _mm_storeu_ps (out.re + 2 * k + 4, _mm_mul_ps (_mm_loadu_ps (in.re + 2 * k + 4), _mm_unpackhi_ps (scale, scale)));
    }
#endif
    for (; k < n; ++k)
        setOne (k);
}
} // namespace

const Parameter<ReferenceWrapper<const MultiChannelLayout>> FrequencyAzimuthSeparator::channelLayoutParameter (
    "channelLayout",
    std::make_unique<IsEqualTo<ReferenceWrapper<const MultiChannelLayout>>> (
        ReferenceWrapper<const MultiChannelLayout> (SurroundChannelLayout::Stereo)));
const Parameter<float> FrequencyAzimuthSeparator::sampleRateParameter ("sampleRate",
                                                                       std::make_unique<IsGreaterThan<float>> (0.0f));
const Parameter<int> FrequencyAzimuthSeparator::fftLengthParameter ("fftLength", std::make_unique<IsGreaterThan<int>> (0));
const Parameter<SpatialDemixIf::FrequencyAzimuthRectangle> FrequencyAzimuthSeparator::selectionParameter ("selection");
const Parameter<bool> FrequencyAzimuthSeparator::selectionShouldBeInvertedParameter ("selectionShouldBeInverted");
const Parameter<float> FrequencyAzimuthSeparator::attenuationInDbParameter ("attenuationInDb");
const Parameter<float> FrequencyAzimuthSeparator::transitionLengthParameter ("transitionLength");
const Parameter<const FrequencyAzimuthSeparator::PointInfos*>
    FrequencyAzimuthSeparator::pointInfosAuxOutput ("frequencyAndAzimuthPointInfos");

FrequencyAzimuthSeparator::FrequencyAzimuthSeparator() : Algorithm ("FrequencyAzimuthSeparator", "")
{
    addPrepareParameter (channelLayoutParameter);
    addPrepareParameter (sampleRateParameter);
    addPrepareParameter (fftLengthParameter);
    addProcessParameter (selectionParameter);
    addProcessParameter (selectionShouldBeInvertedParameter);
    addProcessParameter (attenuationInDbParameter);
    addProcessParameter (transitionLengthParameter);
    addAuxOutput (pointInfosAuxOutput);
    addChild (azimuthEstimator, ChildOptions::none);
    addChild (amplitudeEstimator, ChildOptions::none);
}

FrequencyAzimuthSeparator::~FrequencyAzimuthSeparator()
{
    // The estimators are members of this object, so they are taken off the child list before
    // member destruction begins.
    removeChild (amplitudeEstimator);
    removeChild (azimuthEstimator);
}

Specification<FrequencyAzimuthSeparator::Spectra> FrequencyAzimuthSeparator::getInputRequirements() const
{
    // binCount is 0 before onPrepare and after releaseResources, so the requirement then asks for
    // zero bins.
    return Specification<Spectra> (SurroundChannelLayout::Stereo, NumElementsSpecification (binCount));
}

Specification<FrequencyAzimuthSeparator::Spectra> FrequencyAzimuthSeparator::getOutputRequirements() const
{
    return getInputRequirements();
}

Parameters FrequencyAzimuthSeparator::amplitudeEstimatorParameters (int fftLength)
{
    Parameters parameters;
    // The estimator is told a bin count, not a transform length: 2048 becomes 1025.
    parameters.set ("magnitudeVectorLength", fftLength / 2 + 1);
    return parameters;
}

ValidationResult FrequencyAzimuthSeparator::validateChildPrepareParameters (const Parameters& parameters,
                                                                            AlgorithmBase& child)
{
    if (&child != &amplitudeEstimator)
        return Algorithm::validateChildPrepareParameters (parameters, child);
    // A missing or invalid "fftLength" is reported by this separator's own check.
    if (! fftLengthParameter.checkValue (parameters, this).isValid())
        return ValidationResult (false);
    // Uses the same translated parameters as prepareChild, so what is checked here is what the
    // estimator is later prepared with. getValue is reached only after checkValue has accepted the
    // length.
    return amplitudeEstimator.checkPrepareParameters (
        amplitudeEstimatorParameters (fftLengthParameter.getValue (parameters, this)));
}

void FrequencyAzimuthSeparator::prepareChild (const Parameters& parameters, AlgorithmBase& child)
{
    // Only the amplitude estimator needs translated parameters; the azimuth estimator takes the
    // base class route.
    if (&child != &amplitudeEstimator)
    {
        Algorithm::prepareChild (parameters, child);
        return;
    }
    amplitudeEstimator.prepare (amplitudeEstimatorParameters (fftLengthParameter.getValue (parameters, this)), true);
}

void FrequencyAzimuthSeparator::onPrepare (const Parameters& parameters)
{
    const float newSampleRate = sampleRateParameter.getValue (parameters, this);
    const int fftLength = fftLengthParameter.getValue (parameters, this);
    const int newBinCount = fftLength / 2 + 1;

    magnitudes.allocate (SurroundChannelLayout::Stereo, NumElementsSpecification (newBinCount));
    azimuths = Vector<float> (newBinCount);
    amplitudes = Vector<float> (newBinCount);
    weights = Vector<float> (newBinCount);
    binFrequencies = Vector<float> (newBinCount);
    // At 48000 Hz and a length of 2048, bin 1 lies at 23.4375 Hz and the last bin, 1024, at 24000
    // Hz.
    for (int k = 0; k < newBinCount; ++k)
        binFrequencies.data[k] = static_cast<float> (k) * newSampleRate / static_cast<float> (fftLength);
    // Sized here so that computeAuxOutput only has to overwrite existing entries.
    pointInfos.resize (static_cast<std::size_t> (newBinCount));
    leftMagnitudes = Vector<float> (newBinCount);
    rightMagnitudes = Vector<float> (newBinCount);
    phases = Vector<float> (newBinCount);

    sampleRate = newSampleRate;
    binCount = newBinCount;
}

ValidationResult FrequencyAzimuthSeparator::onSetProcessParameter (const std::string& name, const any& value,
                                                                   bool& forward)
{
    forward = true;
    if (name == selectionParameter.getName())
    {
        const auto selection = any_cast<SpatialDemixIf::FrequencyAzimuthRectangle> (value);
        const auto& frequencies = selection.m_FrequencyRange;
        const auto& azimuthRange = selection.m_AzimuthRange;
        // Both range checks come before the first assignment, so a rejected selection changes
        // neither band nor azimuth range. Until onPrepare has stored a sample rate the limit is 0,
        // and an end above 0 is refused.
        if (frequencies.start < 0.0f || frequencies.end > sampleRate * 0.5f)
            throw std::invalid_argument ("m_FrequencyRange must lie entirely within [0, sampleRate/2]");
        if (azimuthRange.start < -1.0f || azimuthRange.end > 1.0f)
            throw std::invalid_argument ("m_AzimuthRange must lie entirely within [-1, 1]");
        // A reversed range becomes empty rather than selecting its complement.
        attenuation.setRange ({ azimuthRange.start, std::max (azimuthRange.start, azimuthRange.end) });
        // A range from 4000 down to 1000 becomes [4000, 4000), which contains nothing because the
        // upper bound is exclusive.
        band = { frequencies.start, std::max (frequencies.start, frequencies.end) };
        return ValidationResult (true);
    }
    if (name == selectionShouldBeInvertedParameter.getName())
    {
        // The flag is held twice: the curve inverts the gains inside the band, and processImpl
        // uses this copy for bins outside it. The two must change together, as they also do in
        // reset.
        inverted = any_cast<bool> (value);
        attenuation.setInverted (inverted);
        return ValidationResult (true);
    }
    if (name == attenuationInDbParameter.getName())
    {
        attenuation.setAttenuationInDb (any_cast<float> (value));
        return ValidationResult (true);
    }
    if (name == transitionLengthParameter.getName())
    {
        attenuation.setTransitionLength (any_cast<float> (value));
        return ValidationResult (true);
    }
    return ValidationResult (false);
}

any FrequencyAzimuthSeparator::computeAuxOutput (const std::string& name)
{
    if (name != pointInfosAuxOutput.getName())
        return {};
    const auto selectedAzimuths = attenuation.getRange();
    for (int k = 0; k < binCount; ++k)
    {
        auto& point = pointInfos[static_cast<std::size_t> (k)];
        point.m_Frequency = binFrequencies.data[k];
        point.m_Azimuth = azimuths.data[k];
        // Selection here means lying inside both ranges. The transition and the inversion play no
        // part, so a bin can carry a partial gain and still be reported as unselected.
        point.m_IsSelected = selectedAzimuths.contains (azimuths.data[k]) && band.contains (binFrequencies.data[k]);
        point.m_Amplitude = amplitudes.data[k];
    }
    // The pointer refers to the member list, so a caller that wants to keep the values across the
    // next query has to copy them.
    return any (static_cast<const PointInfos*> (&pointInfos));
}

void FrequencyAzimuthSeparator::reset()
{
    // binFrequencies is left out because onPrepare fills it and processing still needs it. The
    // magnitudes are rewritten by each block before they are read.
    for (auto* buffer : { &azimuths, &amplitudes, &weights, &leftMagnitudes, &rightMagnitudes, &phases })
        zero (*buffer);
    // Reset also discards process parameters set earlier, so a selection meant to last has to be
    // set again afterwards.
    band = { 0.0f, std::max (0.0f, sampleRate / 2.0f) };
    inverted = false;
    attenuation = AttenuationRange ({ -1.0f, 1.0f }, 20.0f, 0.5f, false);
}

void FrequencyAzimuthSeparator::releaseResources()
{
    for (auto* buffer : { &binFrequencies, &azimuths, &amplitudes, &weights, &leftMagnitudes, &rightMagnitudes, &phases })
        *buffer = Vector<float>();
    magnitudes.allocate (MultiChannelLayout::emptyLayout, NumElementsSpecification (0));
    binCount = 0;
}

void FrequencyAzimuthSeparator::processImpl (const Spectra& input, Spectra& output)
{
    const auto leftIn = input.getChannelSection (0);
    const auto rightIn = input.getChannelSection (1);
    auto leftOut = output.getChannelSection (0);
    auto rightOut = output.getChannelSection (1);
    // The work buffers hold binCount entries, so the section length must not exceed what
    // getInputRequirements asks for.
    const int n = input.getSectionLength();

    // Magnitudes are stored before any output is written, because the estimators and the final
    // rescaling both need those of the input.
    leftIn.getMagnitude (magnitudes.getChannel (0));
    rightIn.getMagnitude (magnitudes.getChannel (1));
    azimuthEstimator.process (magnitudes, azimuths);
    amplitudeEstimator.process (magnitudes, amplitudes);

    std::memcpy (weights.data, amplitudes.data, static_cast<std::size_t> (n) * sizeof (float));
    // Inversion selects the complement, so bins outside the band then pass with gain 1.
    const float outsideBand = inverted ? 1.0f : 0.0f;
    for (int k = 0; k < n; ++k)
    {
        // The band excludes its upper bound: with [0, 24000) a bin at exactly 24000 Hz takes
        // outsideBand.
        const float gain = band.contains (binFrequencies.data[k]) ? attenuation.getGainAt (azimuths.data[k]) : outsideBand;
        weights.data[k] *= gain;
    }
    // The panning angle back from the azimuth: theta = atan2 (|R|, |L|), kept in the phases buffer.
    for (int k = 0; k < n; ++k)
        phases.data[k] = (azimuths.data[k] + 1.0f) * 0.5f * halfPi;
    // The sine goes to the right channel and the cosine to the left. Azimuth -1 gives angle 0 and
    // puts everything on the left; azimuth 0 gives a quarter of pi and about 0.7071 for each side,
    // so a weight of 2 becomes about 1.414 per channel.
    vmrfSinCos (rightMagnitudes.data, leftMagnitudes.data, phases.data, n);
    vmrfMul (leftMagnitudes.data, weights.data, n);
    vmrfMul (rightMagnitudes.data, weights.data, n);

    // The stored input magnitudes serve as divisors, so only the level of each bin is replaced and
    // its phase stays.
    setMagnitudesKeepingPhases (leftIn, magnitudes.getChannel (0).data, leftMagnitudes.data, leftOut, n);
    setMagnitudesKeepingPhases (rightIn, magnitudes.getChannel (1).data, rightMagnitudes.data, rightOut, n);
}
} // namespace velmora
