/*
 * Keeps a focus band in two forms and derives the applied one from the untransposed one.
 * setFocusRanges divides the heard band by the current pitch ratio and stores the result;
 * applyTransposition multiplies it back, and runs again whenever the transposition or octave
 * switch changes.
 */
#include "controllers/FocusController.h"

#include "model/Model.h"

#include <cmath>

namespace velmora::Lirado
{
namespace
{
using velmora::MusicTheory::Frequency;
using FrequencyRange = FocusController::FrequencyRange;

const FrequencyRange focusLimits { Frequency (50.0), Frequency (8000.0) };

/** The ratio of one cent. */
const double oneCent = std::pow (2.0, 1.0 / 1200.0);

bool isEmptyBand (FrequencyRange band)
{
    return band.getStart() == band.getEnd();
}

FrequencyRange emptyBand()
{
    return { Frequency (0.0), Frequency (0.0) };
}

/** lo .. hi with the upper end never below the lower. */
FrequencyRange makeBand (Frequency lo, Frequency hi)
{
    return { lo, std::max (lo, hi) };
}
} // namespace

FocusController::FocusController (ControllerHost& host)
    : ControllerBase (host)
{
    auto& engineState = model.getFile().engineState;
    listenTo (engineState.transpose);
    listenTo (engineState.octaveUp);
}

FocusController::~FocusController() = default;

FrequencyRange FocusController::getFocusLimits()
{
    return focusLimits;
}

FrequencyRange FocusController::clampToFocusLimits (FrequencyRange band)
{
    const auto low = focusLimits.getStart();
    const auto high = focusLimits.getEnd();

    // One cent of width is kept because equal ends would read as no band: 20 .. 40 Hz becomes 50
    // .. about 50.03 Hz.
    if (band.getEnd() < low)
        return { low, low * oneCent };

    if (band.getStart() > high)
        return { high / oneCent, high };

    return makeBand (std::max (band.getStart(), low), std::min (band.getEnd(), high));
}

FrequencyRange FocusController::getTransposedFrequencyRange (FrequencyRange band) const
{
    // Must come before the clamp, which would turn 0 .. 0 into a one-cent band at 50 Hz.
    if (isEmptyBand (band))
        return emptyBand();

    const auto ratio = model.getFile().engineState.getPitchShiftRatio();
    return clampToFocusLimits (makeBand (band.getStart() * ratio, band.getEnd() * ratio));
}

void FocusController::setFocusRanges (FrequencyRange heardBand, juce::Range<double> azimuthRange)
{
    auto& focus = model.getFile().engineState.focus;
    const auto ratio = model.getFile().engineState.getPitchShiftRatio();

    // The limits apply after the division: at ratio 2, a heard 60 .. 1000 Hz gives 30 .. 500, is
    // stored as 50 .. 500 and applied as 100 .. 1000.
    const auto untransposed = isEmptyBand (heardBand) ? emptyBand()
                                                      : clampToFocusLimits (makeBand (heardBand.getStart() / ratio, heardBand.getEnd() / ratio));
    focus.untransposedFrequencyRange = untransposed;
    focus.azimuthRange = azimuthRange;
    // Reads the untransposed band back from the model, so that must be stored first.
    applyTransposition();
}

void FocusController::applyTransposition()
{
    auto& focus = model.getFile().engineState.focus;
    // Cuts only the applied band: 100 .. 5000 Hz at ratio 2 gives 200 .. 8000, and returns whole
    // at ratio 1.
    focus.frequencyRange = getTransposedFrequencyRange (focus.untransposedFrequencyRange.get());
}

void FocusController::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& engineState = model.getFile().engineState;

    if (property == engineState.transpose || property == engineState.octaveUp)
        applyTransposition();
}
} // namespace velmora::Lirado
