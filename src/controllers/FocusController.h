#pragma once

#include "controllers/ControllerBase.h"
#include "model/ModelPropertyListener.h"
#include "musictheory/Frequency.h"

namespace velmora::Lirado
{
/** Keeps the focus band on the same instrument when the transposition changes. The user chooses the
    band as heard (transposed); the model keeps it without the transposition
    (`untransposedFrequencyRange`) and as applied to the transposed sound (`frequencyRange`), both
    within the focus limits. An empty band (equal ends) means no band and is stored as 0 Hz .. 0 Hz.
    [message thread] */
class FocusController : public ControllerBase,
                        private velmora::ModelPropertyListener
{
public:
    using FrequencyRange = juce::Range<velmora::MusicTheory::Frequency>;

    /** Subscribes to the transposition and the octave switch. */
    explicit FocusController (ControllerHost& host);
    ~FocusController() override;

    /** The limits of every focus band: 50 Hz .. 8000 Hz. The focus display reads them too. */
    static FrequencyRange getFocusLimits();

    /** `band` kept within the focus limits: a band wholly below them becomes the lowest cent above
        50 Hz, one wholly above the highest cent below 8000 Hz, any other is cut to the limits. */
    static FrequencyRange clampToFocusLimits (FrequencyRange band);

    /** Sets the focus band as heard (`heardBand`, in the transposed sound) and the stereo range
        (-1 left .. 1 right). Joins the caller's undo step: the caller begins one per gesture (a
        whole drag is one). */
    void setFocusRanges (FrequencyRange heardBand, juce::Range<double> azimuthRange);

    /** The untransposed `band` in the transposed sound, within the limits; 0 .. 0 when empty. */
    FrequencyRange getTransposedFrequencyRange (FrequencyRange band) const;

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void applyTransposition();
};
} // namespace velmora::Lirado
